/*
 * Keeps a list of calls behind one mutex, so that any thread can record and read. Readers get
 * copies, which later calls do not change. waitForCall() polls the count while running events, and
 * record() wakes it early.
 */
#include "call_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>

void CallLog::record(const char *name, QVariantList arguments, bool onOwnThread)
{
    const std::lock_guard<std::mutex> locker(lock_);
    calls_.append({QString::fromLatin1(name), std::move(arguments), onOwnThread});
    recorded_.notify_all();
}

QList<CallLog::Call> CallLog::calls() const
{
    const std::lock_guard<std::mutex> locker(lock_);
    return calls_;
}

QStringList CallLog::callNames() const
{
    const std::lock_guard<std::mutex> locker(lock_);
    QStringList names;
    for (const Call &call : calls_)
        names.append(call.name);
    return names;
}

QList<QVariantList> CallLog::callsNamed(const QString &name) const
{
    const std::lock_guard<std::mutex> locker(lock_);
    QList<QVariantList> found;
    for (const Call &call : calls_) {
        if (call.name == name)
            found.append(call.arguments);
    }
    return found;
}

QVariantList CallLog::lastCall(const QString &name) const
{
    // callsNamed() takes the lock itself. The mutex is not recursive, so taking it here as well
    // would deadlock.
    const QList<QVariantList> found = callsNamed(name);
    // A last call without arguments also gives an empty list; callCount() tells the two apart.
    return found.isEmpty() ? QVariantList() : found.last();
}

int CallLog::callCount(const QString &name) const
{
    return callsNamed(name).size();
}

void CallLog::clear()
{
    const std::lock_guard<std::mutex> locker(lock_);
    calls_.clear();
}

bool CallLog::waitForCall(const QString &name, int count, int timeoutMs) const
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // The component under test may live on the waiting thread and post its request from there.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (callCount(name) >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        std::unique_lock<std::mutex> locker(lock_);
        // The wait is cut to 5 ms because events posted to this thread do not signal the
        // condition. It also bounds the delay when a call is recorded between the count above and
        // this lock.
        recorded_.wait_for(locker, std::chrono::milliseconds(qMin<qint64>(5, deadline.remainingTime())));
    }
}
