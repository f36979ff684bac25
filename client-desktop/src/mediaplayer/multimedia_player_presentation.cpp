// The player's two presentation loops: each timer tick looks at the front frame of its cache and
// presents it once it is due, against syncTimestamp_.
#include "mediaplayer/multimedia_player.h"

#include <QLoggingCategory>
#include <QVideoSurfaceFormat>

Q_DECLARE_LOGGING_CATEGORY(lcMultimediaPlayer)

namespace {

bool sameAudioFormat(const QAudioFormat &format, const AudioFrame &frame)
{
    return format.sampleRate() == frame.sampleRate && format.channelCount() == frame.channelCount
        && format.sampleSize() == frame.sampleSize && format.sampleType() == frame.sampleType;
}

} // namespace

int MultimediaPlayer::waitBefore(int delay)
{
    if (delay < 2)
        return 0;
    return delay <= kMaxTickMs ? delay - 1 : kMaxTickMs;
}

void MultimediaPlayer::restartTimer(PlaybackTimer *timer, int milliseconds)
{
    if (state_ == Playing)
        timer->start(qBound(0, milliseconds, kMaxTickMs));
}

void MultimediaPlayer::initAudioOutput()
{
    if (audioOutput_ || audioFrames_.isEmpty())
        return;
    const AudioFrame &frame = audioFrames_.first();
    QAudioFormat format;
    format.setChannelCount(frame.channelCount);
    format.setSampleRate(frame.sampleRate);
    format.setSampleSize(frame.sampleSize);
    format.setSampleType(frame.sampleType);
    format.setCodec(QStringLiteral("audio/pcm"));
    // A format the device refused is not asked for again with every frame.
    if (format == refusedAudioFormat_)
        return;
    audioOutput_ = sinkFactory_ ? sinkFactory_(format) : nullptr;
    if (!audioOutput_) {
        refusedAudioFormat_ = format;
        qCCritical(lcMultimediaPlayer) << "initAudioOutput"
                                       << "Audio output is not set!";
        return;
    }
    setAudioOutputVolume();
}

void MultimediaPlayer::presentAudioFrame()
{
    if (state_ != Playing)
        return;
    if (audioFrames_.isEmpty()) {
        checkStopped();
        restartTimer(audioTimer_.get(), kMaxTickMs);
        return;
    }
    AudioFrame &frame = audioFrames_.first();
    const auto delay = qint32(syncTimestamp_ + frame.startMs - clock_->nowMs());
    if (delay >= 2) {
        restartTimer(audioTimer_.get(), waitBefore(delay));
        return;
    }
    // A frame in another format than the output's (the stream changed its rate or layout) gets an
    // output of its own.
    if (audioOutput_ && !sameAudioFormat(audioOutput_->format(), frame))
        audioOutput_.reset();
    initAudioOutput();
    if (!audioOutput_) {
        // Without a sound device the frame passes in silence when due, so the item still plays
        // to its end on the video's time.
        passAudioFrame(delay);
        return;
    }
    const qint64 left = frame.data.size() - frame.written;
    const qint64 size = qMin<qint64>(left, audioOutput_->bufferSize());
    const qint64 written = audioOutput_->write(frame.data.constData() + frame.written, size);
    if (written == 0) {
        // The buffer is full: the frame waits for the output to play some of it.
        restartTimer(audioTimer_.get(), kMaxTickMs);
        return;
    }
    if (written < 0) {
        // The output failed: it starts afresh and this frame is lost.
        audioOutput_->restart();
    } else {
        frame.written += written;
        if (frame.written < frame.data.size()) {
            restartTimer(audioTimer_.get(), kMaxTickMs);
            return;
        }
    }
    passAudioFrame(delay);
}

void MultimediaPlayer::passAudioFrame(qint32 delay)
{
    const AudioFrame &frame = audioFrames_.first();
    if (frame.startMs > position_)
        setCurrentPosition(frame.startMs);
    qCDebug(lcMultimediaPlayer) << "AUDIO PRESENTATION" << frame.startMs << frame.endMs << delay << audioFrames_.size();
    const qint64 duration = frame.endMs - frame.startMs;
    audioFrames_.removeFirst();
    emit audioCacheCountChanged();
    restartTimer(audioTimer_.get(), int(qBound<qint64>(0, delay + duration, kMaxTickMs)));
    checkStopped();
}

bool MultimediaPlayer::startVideoSurface(const QVideoFrame &frame)
{
    if (!videoSurface_)
        return false;
    if (videoSurface_->isActive())
        return true;
    return videoSurface_->start(QVideoSurfaceFormat(frame.size(), frame.pixelFormat(), QAbstractVideoBuffer::NoHandle));
}

void MultimediaPlayer::presentVideoFrame()
{
    if (!videoSurface_) {
        qCCritical(lcMultimediaPlayer) << "presentVideoFrame"
                                       << "Video surface is not set!";
        return;
    }
    if (state_ != Playing)
        return;
    if (videoFrames_.isEmpty()) {
        checkStopped();
        restartTimer(videoTimer_.get(), kMaxTickMs);
        return;
    }
    if (!videoSurface_->isActive() && !startVideoSurface(videoFrames_.first())) {
        qCCritical(lcMultimediaPlayer) << "presentVideoFrame"
                                       << "Failed to start video surface!" << videoSurface_->error();
        return;
    }
    QVideoFrame frame = videoFrames_.first();
    const qint64 startMs = frame.startTime() / 1000;
    const auto delay = qint32(syncTimestamp_ + startMs - clock_->nowMs());
    if (delay >= 2) {
        restartTimer(videoTimer_.get(), waitBefore(delay));
        return;
    }
    qCDebug(lcMultimediaPlayer) << "VIDEO PRESENTATION" << startMs << frame.endTime() / 1000 << delay
                                << videoFrames_.size();
    if (startMs > position_)
        setCurrentPosition(startMs);
    videoFrames_.removeFirst();
    emit videoCacheCountChanged();
    if (!videoSurface_->present(frame))
        qCWarning(lcMultimediaPlayer) << "presentVideoFrame"
                                      << "Frame failed to present!" << videoSurface_->error();
    const qint64 next = (frame.endTime() - frame.startTime()) / 1000 + delay;
    restartTimer(videoTimer_.get(), next <= 0 ? 0 : int(qMin<qint64>(next, kMaxTickMs)));
    checkStopped();
}
