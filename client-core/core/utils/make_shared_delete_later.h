#pragma once

#include <QObject>
#include <QThread>

#include <memory>
#include <utility>

// Any thread. A QObject of class T made with the given constructor arguments, owned by a shared
// pointer whose last owner may be on any thread: the object is destroyed on its own thread, from
// that thread's event loop. An object whose thread has already ended is destroyed at once, since
// no loop is left to run the deferred deletion.
template<typename T, typename... Args> std::shared_ptr<T> make_shared_delete_later(Args &&...args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T *object) {
        QThread *thread = object->thread();
        if (thread == nullptr || thread->isFinished())
            delete object;
        else
            object->deleteLater();
    });
}
