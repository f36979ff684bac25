#include "mediaplayer/multimedia_player.h"

#include "mediaplayer/qt_audio_sink.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

Q_LOGGING_CATEGORY(lcMultimediaPlayer, "app.MultimediaPlayer")

MultimediaPlayer::MultimediaPlayer(QObject *parent)
    : MultimediaPlayer(std::make_unique<SystemPlaybackClock>(), &QtAudioSink::create, parent)
{ }

MultimediaPlayer::MultimediaPlayer(std::unique_ptr<PlaybackClock> clock, AudioSinkFactory sinkFactory, QObject *parent)
    : QObject(parent)
    , clock_(std::move(clock))
    , sinkFactory_(std::move(sinkFactory))
    , audioTimer_(clock_->createTimer())
    , videoTimer_(clock_->createTimer())
{
    startDecodeThread();
    makeConnections();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        decoder_.setMaxFrameSize(screen->geometry().size());
}

MultimediaPlayer::~MultimediaPlayer()
{
    reset();
    decoderThread_.quit();
    decoderThread_.wait();
}

void MultimediaPlayer::startDecodeThread()
{
    if (decoderThread_.isRunning())
        return;
    decoderThread_.setObjectName(QStringLiteral("MultimediaDecoderThread"));
    decoder_.moveToThread(&decoderThread_);
    decoderThread_.start(QThread::InheritPriority);
}

void MultimediaPlayer::makeConnections()
{
    connect(this, &MultimediaPlayer::stateChanged, this, &MultimediaPlayer::onStateChanged);
    connect(this, &MultimediaPlayer::audioCacheCountChanged, this, &MultimediaPlayer::onCacheCountChanged);
    connect(this, &MultimediaPlayer::videoCacheCountChanged, this, &MultimediaPlayer::onCacheCountChanged);
    connect(&decoder_, &MultimediaDecoder::stateChanged, this, &MultimediaPlayer::onDecoderStateChanged);
    connect(&decoder_, &MultimediaDecoder::audioFramesReady, this, &MultimediaPlayer::onAudioFramesReady);
    connect(&decoder_, &MultimediaDecoder::videoFramesReady, this, &MultimediaPlayer::onVideoFramesReady);
    connect(&decoder_, &MultimediaDecoder::seekSuccess, this, &MultimediaPlayer::onSeekSuccess);
    connect(audioTimer_.get(), &PlaybackTimer::timeout, this, &MultimediaPlayer::presentAudioFrame);
    connect(videoTimer_.get(), &PlaybackTimer::timeout, this, &MultimediaPlayer::presentVideoFrame);
}

void MultimediaPlayer::setMultimedia(const QByteArray &bytes)
{
    reset();
    emit decoder_.setMultimedia(bytes);
}

void MultimediaPlayer::setVideoSurface(QAbstractVideoSurface *surface)
{
    if (videoSurface_ == surface)
        return;
    videoSurface_ = surface;
    if (surface)
        decoder_.setSurfaceFormats(surface->supportedPixelFormats(QAbstractVideoBuffer::NoHandle));
}

void MultimediaPlayer::play()
{
    if (state_ != Ready && state_ != Paused) {
        qCWarning(lcMultimediaPlayer) << "play"
                                      << "Play called in insufficient state!";
        return;
    }
    setState(Playing);
}

void MultimediaPlayer::pause()
{
    if (state_ != Playing) {
        qCWarning(lcMultimediaPlayer) << "pause"
                                      << "Pause called in insufficient state!";
        return;
    }
    setState(Paused);
}

void MultimediaPlayer::stop()
{
    if (state_ != Playing) {
        qCWarning(lcMultimediaPlayer) << "stop"
                                      << "Stop called in insufficient state!";
        return;
    }
    setState(Stopped);
}

void MultimediaPlayer::setVolume(int volume)
{
    const int clamped = qBound(0, volume, 100);
    if (clamped == volume_)
        return;
    volume_ = clamped;
    setAudioOutputVolume();
    emit volumeChanged();
}

void MultimediaPlayer::setPosition(qint64 position)
{
    const qint64 target = qMin(qMax<qint64>(position, 0), decoder_.duration());
    setCurrentPosition(target);
    if (state_ != Seeking)
        setState(Seeking);
    clearFramesCash();
    if (audioOutput_)
        audioOutput_->stop();
    emit decoder_.seekPosition(target);
}

void MultimediaPlayer::reset()
{
    setState(Idle);
    setDuration(0);
    setCurrentPosition(0);
    stopPlaybackTimers();
    clearFramesCash();
    audioOutput_.reset();
    refusedAudioFormat_ = QAudioFormat();
}

void MultimediaPlayer::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged();
}

void MultimediaPlayer::setDuration(qint64 duration)
{
    if (duration_ == duration)
        return;
    duration_ = duration;
    emit durationChanged();
}

void MultimediaPlayer::setCurrentPosition(qint64 position)
{
    if (position_ == position)
        return;
    position_ = position;
    emit positionChanged();
}

void MultimediaPlayer::setAudioOutputVolume()
{
    if (audioOutput_)
        audioOutput_->setVolume(volume_ / 100.0);
}

void MultimediaPlayer::clearFramesCash()
{
    audioFrames_.clear();
    videoFrames_.clear();
}

void MultimediaPlayer::onStateChanged()
{
    switch (state_) {
    case Ready:
        emit durationChanged();
        emit decoder_.requestNextFrame();
        break;
    case Playing:
        startPlayback();
        break;
    case Paused:
    case Seeking:
        stopPlaybackTimers();
        break;
    case Stopped:
        stopVideoSurface();
        break;
    case Idle:
    case Error:
        break;
    }
}

void MultimediaPlayer::onDecoderStateChanged()
{
    switch (decoder_.state()) {
    case MultimediaDecoder::Error:
        setState(Error);
        break;
    case MultimediaDecoder::Finished:
        startPlayback();
        break;
    case MultimediaDecoder::Ready:
        setState(Ready);
        setDuration(decoder_.duration());
        break;
    case MultimediaDecoder::Idle:
    case MultimediaDecoder::Decoding:
        break;
    }
}

void MultimediaPlayer::onSeekSuccess()
{
    audioOutput_.reset();
    clearFramesCash();
    startPlayback();
}

void MultimediaPlayer::onAudioFramesReady()
{
    if (state_ == Idle || state_ == Error)
        return;
    audioFrames_.append(decoder_.audioDecoder()->getReadyFrames());
    emit audioCacheCountChanged();
    initAudioOutput();
    startPlayback();
}

void MultimediaPlayer::onVideoFramesReady()
{
    if (state_ == Idle || state_ == Error)
        return;
    videoFrames_.append(decoder_.videoAdapter()->getReadyFrames());
    emit videoCacheCountChanged();
    startPlayback();
}

void MultimediaPlayer::onCacheCountChanged()
{
    if (!presentationStarted())
        return;
    if (hasAudio() && audioFrames_.size() <= kRefillFrames)
        emit decoder_.requestNextFrame();
    if (hasVideo() && videoFrames_.size() <= kRefillFrames)
        emit decoder_.requestNextFrame();
}

bool MultimediaPlayer::cachesFullEnough() const
{
    const bool audio = hasAudio();
    const bool video = hasVideo();
    if (!audio && !video)
        return false;
    return (!audio || audioFrames_.size() > kRefillFrames) && (!video || videoFrames_.size() > kRefillFrames);
}

void MultimediaPlayer::startPlayback()
{
    if (presentationStarted())
        return;
    // A pause holds until play or a seek, also when frames asked for before it arrive after it.
    if (state_ != Playing && state_ != Seeking)
        return;
    if (!cachesFullEnough() && decoder_.state() != MultimediaDecoder::Finished) {
        emit decoder_.requestNextFrame();
        return;
    }
    if (state_ == Seeking)
        updateCurrentPosition();
    updateSyncTimestamp();
    startPlaybackTimers();
    setState(Playing);
}

void MultimediaPlayer::stopPlaybackTimers()
{
    syncTimestamp_ = 0;
    audioTimer_->stop();
    videoTimer_->stop();
}

void MultimediaPlayer::startPlaybackTimers()
{
    if (hasAudio())
        audioTimer_->start();
    if (hasVideo())
        videoTimer_->start();
}

void MultimediaPlayer::stopVideoSurface()
{
    if (videoSurface_)
        videoSurface_->stop();
    syncTimestamp_ = 0;
}

void MultimediaPlayer::updateSyncTimestamp()
{
    syncTimestamp_ = clock_->nowMs() - position_;
}

void MultimediaPlayer::updateCurrentPosition()
{
    const qint64 audioStart = audioFrames_.isEmpty() ? 0 : audioFrames_.first().startMs;
    qint64 position = audioStart;
    if (!videoFrames_.isEmpty()) {
        const qint64 videoStart = videoFrames_.first().startTime() / 1000;
        position = audioStart != 0 && videoStart >= audioStart ? audioStart : videoStart;
    }
    setCurrentPosition(position);
}

void MultimediaPlayer::checkStopped()
{
    // Frames still inside the workers after the last packet (a decoder drained at the end) are
    // waited for.
    if (decoder_.state() == MultimediaDecoder::Finished && audioFrames_.isEmpty() && videoFrames_.isEmpty()
        && !decoder_.hasFramesInFlight() && state_ != Stopped)
        setState(Stopped);
}
