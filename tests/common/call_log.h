#pragma once

#include <condition_variable>
#include <mutex>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// The calls a fake received, in order, each with its arguments. Any thread.
class CallLog
{
public:
    struct Call
    {
        QString name;
        QVariantList arguments;
        // Whether the call ran on the fake's own thread, as a queued call does.
        bool onOwnThread = false;
    };

    void record(const char *name, QVariantList arguments, bool onOwnThread);

    QList<Call> calls() const;
    QStringList callNames() const;
    // The arguments of each call of that name, in order.
    QList<QVariantList> callsNamed(const QString &name) const;
    // The arguments of the last call of that name; empty when there was none.
    QVariantList lastCall(const QString &name) const;
    int callCount(const QString &name) const;
    void clear();
    // Spins the calling thread's events until `count` calls of that name are logged; false on
    // time-out.
    bool waitForCall(const QString &name, int count, int timeoutMs) const;

private:
    // Standard locks, which the thread sanitizer sees through (Qt's are not instrumented).
    mutable std::mutex lock_;
    mutable std::condition_variable recorded_;
    QList<Call> calls_;
};
