#pragma once

#include "core/utils/thread_sanitizer.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <utility>

// Any thread. Destroys the object on its own thread, from that thread's event loop; an object
// whose thread has already ended is destroyed at once, since no loop is left to run the deletion.
// The deletion goes through Qt's queue, which the thread sanitizer does not see through: what the
// last owner did is released on the object, for a class whose event() acquires it on DeferredDelete.
inline void deleteOnOwnThread(QObject *object)
{
    QThread *thread = object->thread();
    if (thread == nullptr || thread->isFinished())
        delete object;
    else {
        zorbel::tsanRelease(object);
        object->deleteLater();
    }
}

// Any thread. A QObject of class T made with the given constructor arguments, owned by a shared
// pointer whose last owner may be on any thread: the object goes through deleteOnOwnThread.
template<typename T, typename... Args> std::shared_ptr<T> make_shared_delete_later(Args &&...args)
{
    return std::shared_ptr<T>(new T(std::forward<Args>(args)...), [](T *object) { deleteOnOwnThread(object); });
}
