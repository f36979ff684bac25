#pragma once

#include "mediaplayer/audio_sink.h"
#include "mediaplayer/playback_clock.h"

#include <QAbstractVideoSurface>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QVideoFrame>

#include <memory>

// The player's outside world for its tests: a clock that moves only when the test moves it, an
// audio sink that records what it takes, and a video surface that records what it is shown. Test
// thread.
namespace media_test {

class FakePlaybackClock;

class FakePlaybackTimer : public PlaybackTimer
{
    Q_OBJECT

public:
    explicit FakePlaybackTimer(FakePlaybackClock *clock) : clock_(clock) { }
    ~FakePlaybackTimer() override;

    void start(int milliseconds) override;
    void start() override { start(interval_); }
    // Whether it was ever started.
    bool everStarted() const { return everStarted_; }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }
    int interval() const override { return interval_; }
    qint64 due() const { return due_; }
    // Fires when due: single shot, so it is inactive before its timeout.
    void fire();

private:
    FakePlaybackClock *clock_;
    bool active_ = false;
    bool everStarted_ = false;
    int interval_ = 0;
    qint64 due_ = 0;
};

// Starts at a fixed instant; timers fire only inside advance.
class FakePlaybackClock : public PlaybackClock
{
public:
    static constexpr qint64 kStartMs = 1700000000000;

    ~FakePlaybackClock() override;

    qint64 nowMs() const override { return now_; }
    std::unique_ptr<PlaybackTimer> createTimer() override;

    // Moves the clock by the milliseconds, firing every timer that falls due on the way at its
    // instant, the earliest first.
    void advance(qint64 milliseconds);
    // Sets the time without firing anything.
    void jumpTo(qint64 nowMs) { now_ = nowMs; }
    // The timers in the order the player made them (audio, then video).
    const QList<FakePlaybackTimer *> &timers() const { return timers_; }
    void forget(FakePlaybackTimer *timer) { timers_.removeAll(timer); }

private:
    qint64 now_ = kStartMs;
    QList<FakePlaybackTimer *> timers_;
};

// What every sink made by a recording factory saw, kept past the sinks' own lives.
struct SinkRecord
{
    QList<QAudioFormat> formats; // one per sink made
    QByteArray written;
    int stops = 0;
    int restarts = 0;
    qreal volume = -1;
    // Bytes the sink takes before the test frees room with drain(); negative is unlimited.
    qint64 room = -1;
    int bufferSize = 0x8000;
    // Written bytes in the order of writes, with the clock's time of each.
    QList<qint64> writeTimes;
    const FakePlaybackClock *clock = nullptr;
};

// A factory whose sinks append to the record.
AudioSinkFactory recordingSinkFactory(const std::shared_ptr<SinkRecord> &record);

// Takes RGB32 frames and records each one it is shown, with its image when asked.
class RecordingSurface : public QAbstractVideoSurface
{
    Q_OBJECT

public:
    struct Shown
    {
        qint64 startUs = 0;
        QSize size;
        QImage image;
    };

    QList<QVideoFrame::PixelFormat> supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const override;
    bool present(const QVideoFrame &frame) override;
    bool start(const QVideoSurfaceFormat &format) override;
    void stop() override;

    bool keepImages = false;
    QList<Shown> shown;
    int starts = 0;
    int stops = 0;
};

} // namespace media_test
