#pragma once

#include "core/utils/thread_sanitizer.h"

#include <QEvent>
#include <QObject>
#include <QThread>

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
