#pragma once

#include "mediaplayer/decoding/audio_decoder.h"
#include "mediaplayer/decoding/ffmpeg.h"
#include "mediaplayer/decoding/ffmpeg_qt_video_adapter.h"
#include "mediaplayer/decoding/video_decoder.h"
#include "mediaplayer/decoding/video_scaler.h"

#include <QAtomicInt>
#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QSize>
#include <QString>
#include <QThread>
#include <QVideoFrame>

#include <atomic>

#include <mutex>

// The hub of the media pipeline: opens a media item held in memory through an I/O context over a
// QBuffer, picks the best audio and video stream, reads one packet per request into the decoder of
// its stream, passes video frames from decoder to scaler to adapter, seeks, and reports one state
// for the whole pipeline. It owns the four stream workers and their two threads
// ("AudioDecoderThread", "VideoDecoderThread").
//
// Threads: the player moves it to "MultimediaDecoderThread", where every slot runs. From the GUI
// thread the player reads state(), hasAudio(), hasVideo(), duration() and bytes() (atomics or
// copies), sets the surface formats and the maximum frame size before it loads media, and takes
// ready frames from audioDecoder() and videoAdapter() under their own locks. The statics may be
// called from any thread.
class MultimediaDecoder : public QObject
{
    Q_OBJECT

public:
    enum State : int {
        Idle = 0,
        Ready = 1,
        Decoding = 2,
        Finished = 3, // no packet remains to be read; frames still inside the pipeline are delivered
        Error = 4,
    };
    Q_ENUM(State)

    explicit MultimediaDecoder(QObject *parent = nullptr);
    ~MultimediaDecoder() override;

    bool event(QEvent *event) override;

    State state() const { return static_cast<State>(state_.loadAcquire()); }
    bool hasAudio() const { return hasAudio_.loadAcquire() != 0; }
    bool hasVideo() const { return hasVideo_.loadAcquire() != 0; }
    // Milliseconds; 0 without media or when the media says nothing of its length.
    qint64 duration() const { return duration_.load(); }
    // The loaded item's bytes (shared, not copied).
    QByteArray bytes() const;
    // Whether any worker still holds a packet or a frame of the item, delivered frames excepted.
    bool hasFramesInFlight() const;

    AudioDecoder *audioDecoder() { return &audioDecoder_; }
    FFmpegQtVideoAdapter *videoAdapter() { return &videoAdapter_; }
    void setSurfaceFormats(const QList<QVideoFrame::PixelFormat> &formats);
    void setMaxFrameSize(const QSize &size);

    // FFmpeg's I/O callbacks over the QBuffer given as the opaque pointer.
    static int readPacket(void *opaque, uint8_t *buffer, int size);
    static int64_t seek(void *opaque, int64_t offset, int whence);

    // The timestamp in milliseconds, truncated toward zero; 0 for a null stream or a time base that
    // is not a positive fraction. No product can overflow. AV_NOPTS_VALUE is not special: callers
    // test for it first.
    static qint64 streamTimeBaseToMilliseconds(const AVStream *stream, qint64 timestamp);
    // Milliseconds in the stream's time base, truncated toward zero; 0 as above.
    static qint64 millisecondsToStreamTimeBase(const AVStream *stream, qint64 milliseconds);
    // FFmpeg's text for a result code, trimmed, as log lines quote it after their message.
    static QString errorText(int result);

signals:
    void stateChanged();
    // Requests, emitted by the player.
    void setMultimedia(const QByteArray &bytes);
    void requestNextFrame();
    void seekPosition(qlonglong milliseconds);
    // The audio decoder, or the frame adapter, has frames to fetch.
    void audioFramesReady();
    void videoFramesReady();
    // A seek succeeded and every worker was flushed.
    void seekSuccess();

public slots:
    void onStateChanged();
    void decodeNextFrame();
    void processPendingDecodeRequests();
    void onSetMultimedia(const QByteArray &bytes);
    void onSubthreadStateChanged();
    void onSeekPosition(qlonglong milliseconds);
    void onVideoFramesDecoded();
    void onVideoFramesScaled();

private:
    void setState(State state);
    void makeConnections();
    void startSubthreads();
    // Back to Idle without a signal: the workers are reset on their threads first, then the format
    // and I/O contexts, which own the streams the workers read, are released.
    void reset();
    void resetWorkers();
    void initIOContext();
    void initFormatContext();
    void findStreams();
    qint64 computeDuration() const;
    // Whether either decoder still has a packet in its input queue.
    bool decodersHoldPackets() const;
    // A request just counted while only the audio decoder holds a packet: waits a moment for it to
    // take that packet, so the request is served in this turn -> whether the queues are now empty.
    bool waitForAudioPacketTaken();
    // After the last packet: the decoders give back the frames they hold.
    void drainDecoders();

    QAtomicInt state_ {Idle};
    int pendingDecodeRequests_ = 0;
    QSize maxFrameSize_ {-1, -1};
    QBuffer buffer_;
    QByteArray bytes_;
    mutable std::mutex bytesMutex_;
    QSharedPointer<AVIOContext> ioContext_;
    QSharedPointer<AVFormatContext> formatContext_;
    AudioDecoder audioDecoder_;
    VideoDecoder videoDecoder_;
    VideoScaler videoScaler_;
    FFmpegQtVideoAdapter videoAdapter_;
    QThread audioThread_;
    QThread videoThread_;
    AVStream *audioStream_ = nullptr;
    AVStream *videoStream_ = nullptr;
    QAtomicInt hasAudio_ {0};
    QAtomicInt hasVideo_ {0};
    std::atomic<qint64> duration_ {0};
    QList<QVideoFrame::PixelFormat> surfaceFormats_;
    mutable std::mutex settingsMutex_;
    // Held while video frames move from one worker to the next, so that hasFramesInFlight never sees
    // them between the two.
    mutable std::mutex relayMutex_;
};
