#pragma once

#include "mediaplayer/audio_frame.h"
#include "mediaplayer/audio_sink.h"
#include "mediaplayer/media_decoder_library.h"
#include "mediaplayer/playback_clock.h"

#include <QAbstractVideoSurface>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoFrame>

#include <memory>

// Plays an audio or video item held in memory: hands the bytes to the demuxer, which runs on its own
// thread and comes from the media library, opened when the first item is set; keeps about ten decoded frames a stream,
// writes the audio to a push-mode sink and presents the video frames on a surface, both timed against one wall-clock
// instant (syncTimestamp_, the instant of media time 0). GUI thread: every method and slot, the
// timers included; the demuxer's signals arrive queued.
class MultimediaPlayer : public QObject
{
    Q_OBJECT

public:
    enum State : int {
        Idle = 0, // no media, or the media is being loaded
        Ready = 1, // opened, every stream worker ready
        Playing = 2, // presenting, or waiting for the caches to fill
        Paused = 3,
        Stopped = 4, // by stop, or after the last frame of the item
        Seeking = 5, // waiting for frames from the new position
        Error = 6, // the demuxer or one of its workers failed, or the media library is missing
    };
    Q_ENUM(State)

    // The refill mark: a cache holding this many frames or fewer asks for more, and presentation
    // starts once every stream holds more.
    static constexpr int kRefillFrames = 9;
    // The longest a presentation timer sleeps.
    static constexpr int kMaxTickMs = 10;

    explicit MultimediaPlayer(QObject *parent = nullptr);
    // With the clock and the audio output given, as tests do, and the decoder from the media library
    // unless another source is given.
    MultimediaPlayer(std::unique_ptr<PlaybackClock> clock, AudioSinkFactory sinkFactory, QObject *parent = nullptr,
                     media::MediaDecoderFactory decoderFactory = &media::loadDecoder);
    ~MultimediaPlayer() override;

    // Call setVideoSurface first: the demuxer refuses media while it has no surface formats. The
    // first call opens the media library; when it cannot be opened the state becomes Error and
    // error() says why, and a later call tries again.
    void setMultimedia(const QByteArray &bytes);
    void setVideoSurface(QAbstractVideoSurface *surface);
    void play();
    void pause();
    void stop();
    // Clamped to 0..100.
    void setVolume(int volume);
    // Milliseconds, clamped to 0..duration().
    void setPosition(qint64 position);

    State state() const { return state_; }
    int volume() const { return volume_; }
    qint64 duration() const { return decoder_ ? decoder_->duration() : 0; }
    qint64 position() const { return position_; }
    QAbstractVideoSurface *videoSurface() const { return videoSurface_; }
    bool hasAudio() const { return decoder_ && decoder_->hasAudio(); }
    bool hasVideo() const { return decoder_ && decoder_->hasVideo(); }
    // The loaded item's bytes; the previous item's until the demuxer has taken the new one.
    QByteArray multimediaData() const { return decoder_ ? decoder_->bytes() : QByteArray(); }

signals:
    void stateChanged();
    void volumeChanged();
    void durationChanged();
    void positionChanged();
    void audioCacheCountChanged();
    void videoCacheCountChanged();
    // A media library that cannot be opened; the demuxer's own failures show as the state Error
    // alone.
    void error(const QString &message);

private slots:
    void onStateChanged();
    void presentAudioFrame();
    void presentVideoFrame();
    void onAudioFramesReady();
    void onVideoFramesReady();
    void onCacheCountChanged();
    void onDecoderStateChanged();
    void onSeekSuccess();

private:
    // The decoder, made on first use; false, with the state Error, when the library fails.
    bool ensureDecoder();
    void makeConnections();
    IMediaDecoder::State decoderState() const { return decoder_ ? decoder_->state() : IMediaDecoder::State::Idle; }
    void reset();
    void setState(State state);
    void setDuration(qint64 duration);
    void setCurrentPosition(qint64 position);
    void setAudioOutputVolume();
    void clearFramesCash();
    void startPlayback();
    void stopPlaybackTimers();
    void startPlaybackTimers();
    void stopVideoSurface();
    void initAudioOutput();
    // The due front audio frame is done with: the position follows it and it leaves the cache.
    void passAudioFrame(qint32 delay);
    void checkStopped();
    bool startVideoSurface(const QVideoFrame &frame);
    bool presentationStarted() const { return syncTimestamp_ != 0; }
    void updateSyncTimestamp();
    void updateCurrentPosition();
    bool cachesFullEnough() const;
    // The wait before a frame due in delay ms is looked at again: none at 1 ms or less.
    static int waitBefore(int delay);
    void restartTimer(PlaybackTimer *timer, int milliseconds);

    State state_ = Idle;
    int volume_ = 100;
    qint64 duration_ = 0;
    qint64 position_ = 0;
    std::unique_ptr<PlaybackClock> clock_;
    AudioSinkFactory sinkFactory_;
    media::MediaDecoderFactory decoderFactory_;
    // Set before the demuxer exists, handed to it when it is made.
    QSize maxFrameSize_ {-1, -1};
    QList<QVideoFrame::PixelFormat> surfaceFormats_;
    std::unique_ptr<IMediaDecoder> decoder_;
    qint64 syncTimestamp_ = 0;
    std::unique_ptr<PlaybackTimer> audioTimer_;
    QList<AudioFrame> audioFrames_;
    std::unique_ptr<IAudioSink> audioOutput_;
    // The format the sound device last refused: none is asked for again until the next item.
    QAudioFormat refusedAudioFormat_;
    std::unique_ptr<PlaybackTimer> videoTimer_;
    QList<QVideoFrame> videoFrames_;
    QPointer<QAbstractVideoSurface> videoSurface_;
};
