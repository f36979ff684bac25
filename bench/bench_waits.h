#pragma once

// What the desktop benches share to measure a program in their own process: its resident memory,
// and an event loop run until a condition holds. Main thread.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <functional>

// Of this process, or of the process given; -1 when it cannot be read.
inline double residentMiB(qint64 process = 0)
{
    QFile status(process == 0 ? QStringLiteral("/proc/self/status") : QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Runs the events until the condition holds -> whether it did within the time. The thread sleeps
// between events (processEvents with a time limit would drop the wait and spin a core, which would
// also show in every profile taken of the program); the deadline's timer wakes it at the end.
inline bool runUntil(const std::function<bool()> &done, int timeoutMs = 60000)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!done()) {
        if (!deadline.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
