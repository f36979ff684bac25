/*
 * Backs the call timer interface with QTimer and the system clock. One shared source hands out
 * timers, each owning a QTimer that is a child of the caller's object and runs the given callback
 * on timeout.
 */
#include "core/network/directconnection/call_timers.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

namespace zorbel::calls {

namespace {

class QtCallTimer final : public CallTimer
{
public:
    QtCallTimer(QObject *parent, bool singleShot, std::function<void()> onTimeout) : timer_(new QTimer(parent))
    {
        timer_->setSingleShot(singleShot);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(onTimeout));
    }
    // The QTimer is also a child of the parent, so this object must go before the parent does. A
    // member of the parent qualifies, because members are destroyed before the QObject base
    // deletes its children.
    ~QtCallTimer() override { delete timer_; }

    void start(int msec) override { timer_->start(msec); }
    void stop() override { timer_->stop(); }
    bool isActive() const override { return timer_->isActive(); }
    int interval() const override { return timer_->interval(); }

private:
    QTimer *timer_;
};

class QtCallTimerSource final : public CallTimerSource
{
public:
    std::unique_ptr<CallTimer> makeTimer(QObject *parent, bool singleShot, std::function<void()> onTimeout) override
    {
        return std::make_unique<QtCallTimer>(parent, singleShot, std::move(onTimeout));
    }
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
};

} // namespace

std::shared_ptr<CallTimerSource> qtCallTimers()
{
    static const std::shared_ptr<CallTimerSource> source = std::make_shared<QtCallTimerSource>();
    return source;
}

} // namespace zorbel::calls
