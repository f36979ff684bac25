#include "call_log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>

void CallLog::record(const char *name, QVariantList arguments, bool onOwnThread)
{
    QMutexLocker locker(&lock_);
    calls_.append({QString::fromLatin1(name), std::move(arguments), onOwnThread});
    recorded_.wakeAll();
}

QList<CallLog::Call> CallLog::calls() const
{
    QMutexLocker locker(&lock_);
    return calls_;
}

QStringList CallLog::callNames() const
{
    QMutexLocker locker(&lock_);
    QStringList names;
    for (const Call &call : calls_)
        names.append(call.name);
    return names;
}

QList<QVariantList> CallLog::callsNamed(const QString &name) const
{
    QMutexLocker locker(&lock_);
    QList<QVariantList> found;
    for (const Call &call : calls_) {
        if (call.name == name)
            found.append(call.arguments);
    }
    return found;
}

QVariantList CallLog::lastCall(const QString &name) const
{
    const QList<QVariantList> found = callsNamed(name);
    return found.isEmpty() ? QVariantList() : found.last();
}

int CallLog::callCount(const QString &name) const
{
    return callsNamed(name).size();
}

void CallLog::clear()
{
    QMutexLocker locker(&lock_);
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
        QMutexLocker locker(&lock_);
        recorded_.wait(&lock_, QDeadlineTimer(qMin<qint64>(5, deadline.remainingTime())));
    }
}
