#pragma once

#include "core/utils/thread_sanitizer.h"

#include <QEvent>
#include <QObject>
#include <QThread>

// The pipeline's objects are made on one thread, moved to their worker's and then called there
// through Qt's queue, which the thread sanitizer does not see through. Called first in such an
// object's event(): the move releases what the object's making wrote (Qt sends ThreadChange on the
// old thread, once the object is whole), and each event handled on the new thread acquires it.
inline void seeMovedObjectHandOver(const QObject *object, const QEvent *event)
{
    if (event->type() == QEvent::ThreadChange)
        zorbel::tsanRelease(object);
    else
        zorbel::tsanAcquire(object);
}

// Qt's threads are detached, and wait() waits on a lock the thread sanitizer does not see: what a
// thread wrote last is released as it finishes (connected before it starts) and acquired once
// stopAndWait has waited for it.
inline void releaseAtItsEnd(QThread *thread)
{
    QObject::connect(
        thread, &QThread::finished, thread, [thread] { zorbel::tsanRelease(thread); }, Qt::DirectConnection);
}

inline void stopAndWait(QThread *thread)
{
    thread->quit();
    thread->wait();
    zorbel::tsanAcquire(thread);
}
