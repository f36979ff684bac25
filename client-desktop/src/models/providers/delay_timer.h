#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// A single-shot delay that a provider starts and stops, so a test can step time by hand instead of
// waiting. GUI thread.
class IDelayTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // How long a search or filter input waits before its query.
    static constexpr int kThrottleMs = 1250;

    virtual void start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // A search or filter input's throttle, at each change of its text: an empty text stops the
    // timer; any other starts it unless it runs, so that a burst of typing fires once, 1250 ms
    // after its first change, and the query takes the text of that moment.
    void throttle(const QString &text)
    {
        if (text.isEmpty())
            stop();
        else if (!isActive())
            start(kThrottleMs);
    }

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
