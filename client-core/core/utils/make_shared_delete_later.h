#pragma once

#include <QObject>
#include <QThread>

#include <memory>
#include <utility>

// Any thread. Destroys the object on its own thread, from that thread's event loop; an object
// whose thread has already ended is destroyed at once, since no loop is left to run the deletion.
inline void deleteOnOwnThread(QObject *object)
{
    QThread *thread = object->thread();
    if (thread == nullptr || thread->isFinished())
        delete object;
    else
        object->deleteLater();
}

// Any thread. A QObject of class T made with the given constructor arguments, owned by a shared
// pointer whose last owner may be on any thread: the object goes through deleteOnOwnThread.
template<typename T, typename... Args> std::shared_ptr<T> make_shared_delete_later(Args &&...args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T *object) { deleteOnOwnThread(object); });
}
