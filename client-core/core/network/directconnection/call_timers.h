#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;

namespace zorbel::calls {

// One timer of a call object (a probe cycle, a resend, a watchdog). Behind an interface so that
// tests run the intervals on a fake clock instead of waiting for them. A timer that is started
// while it runs starts again from now with the new interval.
// The owner's thread only.
class CallTimer
{
public:
    virtual ~CallTimer() = default;
    virtual void start(int msec) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;
};

// Makes the timers of a call object and tells the time they are measured against.
// Any thread; the timers it makes belong to the thread of the parent they are made with.
class CallTimerSource
{
public:
    virtual ~CallTimerSource() = default;
    // singleShot: the timer stops after its first timeout; otherwise it repeats.
    virtual std::unique_ptr<CallTimer> makeTimer(QObject *parent, bool singleShot, std::function<void()> onTimeout) = 0;
    // Milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;
};

// QTimer and the wall clock.
std::shared_ptr<CallTimerSource> qtCallTimers();

} // namespace zorbel::calls
