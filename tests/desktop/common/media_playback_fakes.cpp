/*
 * Stands in for the player's time, sound output and picture output, so that a test steps time by
 * hand and reads back what was played. advance() moves the clock from one due timer to the next,
 * and the timeouts drive the player. Sinks write into a SinkRecord shared with the test, which can
 * outlive them; the surface keeps its own list of frames.
 */
#include "media_playback_fakes.h"

#include <QVideoSurfaceFormat>

#include <limits>

namespace media_test {

FakePlaybackTimer::~FakePlaybackTimer()
{
    // The clock holds its timers by bare pointer, so one that goes first has to tell it.
    if (clock_)
        clock_->forget(this);
}

void FakePlaybackTimer::start(int milliseconds)
{
    interval_ = milliseconds;
    due_ = clock_->nowMs() + milliseconds;
    active_ = true;
    everStarted_ = true;
}

void FakePlaybackTimer::fire()
{
    // Cleared before the signal, so that a slot calling start() leaves the timer running.
    active_ = false;
    emit timeout();
}

FakePlaybackClock::~FakePlaybackClock()
{
    // The player outlives its clock only in its destructor's last steps, where no timer fires.
    timers_.clear();
}

std::unique_ptr<PlaybackTimer> FakePlaybackClock::createTimer()
{
    auto timer = std::make_unique<FakePlaybackTimer>(this);
    timers_.append(timer.get());
    return timer;
}

// Timers fire in order of due time, those started on the way included. From 0, advance(100) with
// timers due at 30 and 50 fires both; if the first restarts itself for 40, it fires again at 70,
// and the clock ends at 100.
void FakePlaybackClock::advance(qint64 milliseconds)
{
    const qint64 target = now_ + milliseconds;
    // A timer restarted with 0 by its own timeout fires again at the same instant; the bound keeps a
    // fault in the player from spinning here for ever.
    for (int fired = 0; fired < 100000; ++fired) {
        FakePlaybackTimer *next = nullptr;
        // Searched afresh after each firing, since a timeout may start, stop, make or destroy
        // timers. On equal due times the one made first wins.
        for (FakePlaybackTimer *timer : qAsConst(timers_)) {
            if (timer->isActive() && timer->due() <= target && (!next || timer->due() < next->due()))
                next = timer;
        }
        if (!next)
            break;
        now_ = qMax(now_, next->due());
        next->fire();
    }
    now_ = target;
}

namespace {

class RecordingSink : public IAudioSink
{
public:
    RecordingSink(const std::shared_ptr<SinkRecord> &record, const QAudioFormat &format)
        : record_(record), format_(format)
    { }

    QAudioFormat format() const override { return format_; }
    qint64 write(const char *data, qint64 size) override
    {
        qint64 taken = qMin<qint64>(size, record_->bufferSize);
        // A negative room means no limit. With room 300, a write of 1000 into a 4096 byte buffer
        // takes 300, and the next takes 0, as a full device would.
        if (record_->room >= 0) {
            taken = qMin(taken, record_->room);
            record_->room -= taken;
        }
        record_->written.append(data, int(taken));
        if (taken > 0 && record_->clock)
            record_->writeTimes.append(record_->clock->nowMs());
        return taken;
    }
    int bufferSize() const override { return record_->bufferSize; }
    void setVolume(qreal volume) override { record_->volume = volume; }
    void stop() override { ++record_->stops; }
    void restart() override { ++record_->restarts; }

private:
    std::shared_ptr<SinkRecord> record_;
    QAudioFormat format_;
};

} // namespace

AudioSinkFactory recordingSinkFactory(const std::shared_ptr<SinkRecord> &record)
{
    return [record](const QAudioFormat &format) -> std::unique_ptr<IAudioSink> {
        record->formats.append(format);
        return std::make_unique<RecordingSink>(record, format);
    };
}

QList<QVideoFrame::PixelFormat> RecordingSurface::supportedPixelFormats(QAbstractVideoBuffer::HandleType type) const
{
    // Frames are taken in plain memory only, so that present() can map them.
    if (type != QAbstractVideoBuffer::NoHandle)
        return {};
    return {QVideoFrame::Format_RGB32};
}

bool RecordingSurface::start(const QVideoSurfaceFormat &format)
{
    // Counted even when the base class refuses the format.
    ++starts;
    return QAbstractVideoSurface::start(format);
}

void RecordingSurface::stop()
{
    ++stops;
    QAbstractVideoSurface::stop();
}

bool RecordingSurface::present(const QVideoFrame &frame)
{
    Shown entry;
    entry.startUs = frame.startTime();
    entry.size = frame.size();
    if (keepImages) {
        QVideoFrame copy(frame);
        if (copy.map(QAbstractVideoBuffer::ReadOnly)) {
            // The inner QImage merely points at the mapped bytes; copy() gives the entry pixels of
            // its own before unmap() ends their life.
            entry.image
                = QImage(copy.bits(), copy.width(), copy.height(), copy.bytesPerLine(), QImage::Format_RGB32).copy();
            copy.unmap();
        }
    }
    shown.append(entry);
    return true;
}

} // namespace media_test

#include "moc_media_playback_fakes.cpp"
