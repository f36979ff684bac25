/*
 * Drives playback as a small state machine: setState emits stateChanged, and onStateChanged does
 * the work of the new state. Decoder callbacks move frames into the two caches and call
 * startPlayback, which either asks for more frames or starts the timers that present them.
 * syncTimestamp_ doubles as the running flag: while it is 0 nothing is being presented, and a
 * start is possible only then.
 */
#include "mediaplayer/multimedia_player.h"

#include "mediaplayer/qt_audio_sink.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>

Q_LOGGING_CATEGORY(lcMultimediaPlayer, "app.MultimediaPlayer")

MultimediaPlayer::MultimediaPlayer(QObject *parent)
    : MultimediaPlayer(std::make_unique<SystemPlaybackClock>(), &QtAudioSink::create, parent)
{ }

// The timers are made by clock_, so the declaration order in the class matters: clock_ is
// initialised before both timers and destroyed after them.
MultimediaPlayer::MultimediaPlayer(std::unique_ptr<PlaybackClock> clock, AudioSinkFactory sinkFactory, QObject *parent,
                                   media::MediaDecoderFactory decoderFactory)
    : QObject(parent)
    , clock_(std::move(clock))
    , sinkFactory_(std::move(sinkFactory))
    , decoderFactory_(std::move(decoderFactory))
    , audioTimer_(clock_->createTimer())
    , videoTimer_(clock_->createTimer())
{
    makeConnections();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        maxFrameSize_ = screen->geometry().size();
}

MultimediaPlayer::~MultimediaPlayer()
{
    reset();
    // Its threads stop while every member it reports to is still alive.
    decoder_.reset();
}

bool MultimediaPlayer::ensureDecoder()
{
    if (decoder_)
        return true;
    media::DecoderLoad load = decoderFactory_();
    if (load.result != media::DecoderLoadResult::Loaded || !load.decoder) {
        // The loader has logged what it tried.
        setState(Error);
        emit error(media::describe(load.result));
        return false;
    }
    decoder_ = std::move(load.decoder);
    // The size limit and any formats collected before the decoder existed are handed over here,
    // before load can be called. connectTo also has to precede the first request.
    decoder_->setMaxFrameSize(maxFrameSize_);
    if (!surfaceFormats_.isEmpty())
        decoder_->setSurfaceFormats(surfaceFormats_);
    decoder_->connectTo(this,
                        MediaDecoderCallbacks {
                            [this] { onDecoderStateChanged(); },
                            [this] { onAudioFramesReady(); },
                            [this] { onVideoFramesReady(); },
                            [this] { onSeekSuccess(); },
                        });
    return true;
}

void MultimediaPlayer::makeConnections()
{
    // These connections stay on one thread and so run directly: onStateChanged has finished before
    // setState returns. It is connected first, so it also runs before any listener added from
    // outside.
    connect(this, &MultimediaPlayer::stateChanged, this, &MultimediaPlayer::onStateChanged);
    connect(this, &MultimediaPlayer::audioCacheCountChanged, this, &MultimediaPlayer::onCacheCountChanged);
    connect(this, &MultimediaPlayer::videoCacheCountChanged, this, &MultimediaPlayer::onCacheCountChanged);
    connect(audioTimer_.get(), &PlaybackTimer::timeout, this, &MultimediaPlayer::presentAudioFrame);
    connect(videoTimer_.get(), &PlaybackTimer::timeout, this, &MultimediaPlayer::presentVideoFrame);
}

void MultimediaPlayer::setMultimedia(const QByteArray &bytes)
{
    // Leaves the player in Idle, where the frame callbacks ignore late deliveries, until the
    // decoder reports Ready for the new item.
    reset();
    if (!ensureDecoder())
        return;
    decoder_->load(bytes);
}

void MultimediaPlayer::setVideoSurface(QAbstractVideoSurface *surface)
{
    if (videoSurface_ == surface)
        return;
    videoSurface_ = surface;
    if (!surface)
        return;
    // NoHandle asks for the formats the surface takes from ordinary memory. The list is kept for a
    // decoder made later, and a null surface leaves the last list in place.
    surfaceFormats_ = surface->supportedPixelFormats(QAbstractVideoBuffer::NoHandle);
    if (decoder_)
        decoder_->setSurfaceFormats(surfaceFormats_);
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
    // Compared after clamping: at volume 100, a request for 150 changes nothing and emits nothing.
    const int clamped = qBound(0, volume, 100);
    if (clamped == volume_)
        return;
    volume_ = clamped;
    setAudioOutputVolume();
    emit volumeChanged();
}

void MultimediaPlayer::setPosition(qint64 position)
{
    // In an item of 60000 ms, -500 becomes 0 and 70000 becomes 60000.
    const qint64 target = qMin(qMax<qint64>(position, 0), duration());
    setCurrentPosition(target);
    // Entering Seeking stops the timers through onStateChanged before the caches are emptied
    // below. A further seek while still Seeking finds them stopped already.
    if (state_ != Seeking)
        setState(Seeking);
    clearFramesCash();
    if (audioOutput_)
        audioOutput_->stop();
    if (decoder_)
        decoder_->seek(target);
}

void MultimediaPlayer::reset()
{
    // Idle comes first, so listeners see the old item gone before its values are cleared.
    // onStateChanged does nothing for Idle, which is why the timers are stopped explicitly below.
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
    // Stored before the signal, because onStateChanged reads state_ and can lead to another
    // setState from inside the emit.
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
    // Scales 0..100 to a factor, so 40 becomes 0.4. Without a sink the value simply stays in
    // volume_.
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
        // duration() already reads the decoder's value here, although duration_ is stored only
        // after setState has returned to onDecoderStateChanged. The request below starts decoding
        // before play is called.
        emit durationChanged();
        decoder_->requestNextFrame();
        break;
    case Playing:
        startPlayback();
        break;
    case Paused:
    case Seeking:
        // This also zeroes syncTimestamp_; without that, startPlayback would return at its first
        // check and playback could not resume after a pause or a seek.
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
    switch (decoderState()) {
    case IMediaDecoder::State::Error:
        setState(Error);
        break;
    case IMediaDecoder::State::Finished:
        // A short item may never fill its caches past the refill mark. Once no packet remains,
        // startPlayback accepts whatever is there, so it has to be tried again now.
        startPlayback();
        break;
    case IMediaDecoder::State::Ready:
        setState(Ready);
        setDuration(duration());
        break;
    case IMediaDecoder::State::Idle:
    case IMediaDecoder::State::Decoding:
        break;
    }
}

void MultimediaPlayer::onSeekSuccess()
{
    // Frames delivered between the seek request and its success can belong to the old position, so
    // the caches are emptied a second time and the sink is dropped too.
    audioOutput_.reset();
    clearFramesCash();
    startPlayback();
}

void MultimediaPlayer::onAudioFramesReady()
{
    if (state_ == Idle || state_ == Error)
        return;
    audioFrames_.append(decoder_->takeAudioFrames());
    // Runs onCacheCountChanged directly. Until presentation has started that slot does nothing,
    // and startPlayback does the asking instead.
    emit audioCacheCountChanged();
    initAudioOutput();
    startPlayback();
}

void MultimediaPlayer::onVideoFramesReady()
{
    if (state_ == Idle || state_ == Error)
        return;
    videoFrames_.append(decoder_->takeVideoFrames());
    emit videoCacheCountChanged();
    startPlayback();
}

void MultimediaPlayer::onCacheCountChanged()
{
    if (!presentationStarted())
        return;
    // Each stream asks for itself, so one change can send two requests: 9 audio and 4 video frames
    // trigger both.
    if (hasAudio() && audioFrames_.size() <= kRefillFrames)
        decoder_->requestNextFrame();
    if (hasVideo() && videoFrames_.size() <= kRefillFrames)
        decoder_->requestNextFrame();
}

bool MultimediaPlayer::cachesFullEnough() const
{
    const bool audio = hasAudio();
    const bool video = hasVideo();
    if (!audio && !video)
        return false;
    // A stream the item lacks does not hold back the start. With both present, 10 and 10 frames
    // are enough, 10 and 9 are not.
    return (!audio || audioFrames_.size() > kRefillFrames) && (!video || videoFrames_.size() > kRefillFrames);
}

void MultimediaPlayer::startPlayback()
{
    if (presentationStarted())
        return;
    // A pause holds until play or a seek, also when frames asked for before it arrive after it.
    if (state_ != Playing && state_ != Seeking)
        return;
    // Asking and returning forms a loop through the callbacks: the frames that arrive call
    // startPlayback again, until the caches are full enough or the decoder has finished.
    if (!cachesFullEnough() && decoderState() != IMediaDecoder::State::Finished) {
        decoder_->requestNextFrame();
        return;
    }
    // The first frames after a seek need not start exactly at the requested position, so it is
    // taken from them. This must come before updateSyncTimestamp, which computes from position_.
    if (state_ == Seeking)
        updateCurrentPosition();
    updateSyncTimestamp();
    startPlaybackTimers();
    // Coming from Seeking, this makes onStateChanged call startPlayback again, which returns at
    // once because syncTimestamp_ is set. A seek made during a pause therefore ends in Playing.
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
    // Clears the running flag, so that a later seek can start presentation again.
    syncTimestamp_ = 0;
}

void MultimediaPlayer::updateSyncTimestamp()
{
    // At clock time 50000 and position 12000 this gives 38000, so a frame starting at 12040 is due
    // at 50040.
    syncTimestamp_ = clock_->nowMs() - position_;
}

void MultimediaPlayer::updateCurrentPosition()
{
    const qint64 audioStart = audioFrames_.isEmpty() ? 0 : audioFrames_.first().startMs;
    qint64 position = audioStart;
    if (!videoFrames_.isEmpty()) {
        // QVideoFrame counts in microseconds. The earlier start wins: audio 5000 with video 5040
        // gives 5000, with video 4960 it gives 4960. An audio start of 0 leaves the choice to the
        // video.
        const qint64 videoStart = videoFrames_.first().startTime() / 1000;
        position = audioStart != 0 && videoStart >= audioStart ? audioStart : videoStart;
    }
    setCurrentPosition(position);
}

// Ends the item only when nothing remains to be read, cached or in the workers. Without a decoder,
// decoderState gives Idle and the first condition already fails.
void MultimediaPlayer::checkStopped()
{
    // Frames still inside the workers after the last packet (a decoder drained at the end) are
    // waited for.
    if (decoderState() == IMediaDecoder::State::Finished && audioFrames_.isEmpty() && videoFrames_.isEmpty()
        && !(decoder_ && decoder_->hasFramesInFlight()) && state_ != Stopped)
        setState(Stopped);
}

#include "moc_multimedia_player.cpp"
