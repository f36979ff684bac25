#pragma once

#include <QDeadlineTimer>

#include <atomic>
#include <functional>
#include <QFile>
#include <QThread>
#include <thread>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

// The kernel's id of the calling thread.
inline pid_t currentTid()
{
    return pid_t(::syscall(SYS_gettid));
}

// Waits until the thread is asleep in the kernel (state S), as a thread blocked on a condition is.
// A preempted thread counts as running, so this does not mistake a descheduled thread for a
// waiting one.
inline bool waitUntilAsleep(pid_t tid, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    const QString path = QStringLiteral("/proc/self/task/%1/stat").arg(tid);
    while (!deadline.hasExpired()) {
        QFile stat(path);
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const int close = line.lastIndexOf(')');
            if (close > 0 && close + 2 < line.size() && line.at(close + 2) == 'S')
                return true;
        }
        QThread::usleep(200);
    }
    return false;
}

// Starts a thread that runs the call and returns once that thread has gone to sleep in it, as a
// blocking wait does; false in `asleep` when it never did.
inline std::thread startAndWaitUntilAsleep(std::function<void()> call, bool *asleep)
{
    std::atomic<pid_t> tid {0};
    std::thread thread([&tid, call = std::move(call)] {
        tid = currentTid();
        call();
    });
    while (tid == 0)
        std::this_thread::yield();
    *asleep = waitUntilAsleep(tid);
    return thread;
}
