#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

// A single-shot timer the player re-arms for each frame.
class PlaybackTimer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual void start(int milliseconds) = 0;
    // Starts again with the last interval (0 before any).
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual int interval() const = 0;

signals:
    void timeout();
};

// The wall clock and the timers that time presentation; tests put in a clock they move by hand, so
// that no test waits for a frame's duration. GUI thread.
class PlaybackClock
{
public:
    virtual ~PlaybackClock() = default;

    // Milliseconds since the epoch.
    virtual qint64 nowMs() const = 0;
    virtual std::unique_ptr<PlaybackTimer> createTimer() = 0;
};

// The clock of the application: QDateTime and QTimer.
class SystemPlaybackClock : public PlaybackClock
{
public:
    qint64 nowMs() const override;
    std::unique_ptr<PlaybackTimer> createTimer() override;
};

class SystemPlaybackTimer : public PlaybackTimer
{
    Q_OBJECT

public:
    SystemPlaybackTimer();

    void start(int milliseconds) override { timer_.start(milliseconds); }
    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }
    int interval() const override { return timer_.interval(); }

private:
    QTimer timer_;
};
