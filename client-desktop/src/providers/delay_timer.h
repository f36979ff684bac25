#pragma once

#include <QObject>
#include <QTimer>

// A single-shot delay that a provider starts and stops, so a test can step time by hand instead of
// waiting. GUI thread.
class IDelayTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

// The program's delay: a single-shot QTimer.
class QtDelayTimer : public IDelayTimer
{
    Q_OBJECT

public:
    explicit QtDelayTimer(QObject *parent = nullptr) : IDelayTimer(parent)
    {
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &IDelayTimer::timeout);
    }

    void start(int milliseconds) override { timer_.start(milliseconds); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};
