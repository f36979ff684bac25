#pragma once

#include "mediaplayer/audio_frame.h"
#include "mediaplayer/decoding/ffmpeg.h"
#include "mediaplayer/decoding/handover_queue.h"
#include "mediaplayer/decoding/multimedia_thread_worker.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QSharedPointer>

// Decodes the packets of the chosen audio stream and converts each frame to interleaved 32-bit
// float samples at the stream's own rate and channel layout. onInit, onProcess, the codec context and
// the resampler belong to the audio decoder's thread ("AudioDecoderThread"); addPacket,
// inQueueCount and clearPending are called from the demuxer's thread and getReadyFrames from the
// GUI thread, all under the queues' mutex.
class AudioDecoder : public MultimediaThreadWorker
{
    Q_OBJECT

public:
    using Frame = AudioFrame;

    explicit AudioDecoder(QObject *parent = nullptr);
    ~AudioDecoder() override;
    // Packets or frames of the item in its queues, taken output excepted.
    int heldCount() const { return queue_.heldCount(); }
    // Back to Uninitialized with empty queues and no contexts, on the worker's thread (or once it
    // has stopped): the demuxer's release of an item, and onInit's first step.
    void reset();

    int inQueueCount() const;
    // The same without the queues' lock, for polling while the decoder works.
    int inQueueCountUnlocked() const { return queue_.inCountUnlocked(); }
    // Queues one packet (media::makeEndOfStreamPacket at the end) and schedules a pass. With
    // anotherAsked the demuxer already holds a request for the packet after it, which it reads as
    // soon as this one is taken: the pass then waits a moment for it on this thread rather than
    // going back to sleep in the event loop.
    void addPacket(const QSharedPointer<AVPacket> &packet, bool anotherAsked = false);
    // The demuxer counted a request for the packet after the queued one while this decoder works
    // on it: the pass that takes the packet waits for the next one as addPacket's anotherAsked
    // would have it wait. Demuxer's thread.
    void noteAnotherAsked() { anotherAsked_.storeRelease(1); }
    // Takes every decoded frame, oldest first.
    QList<Frame> getReadyFrames();
    // On a seek: empties both queues, and the codec forgets what it holds before the next packet,
    // so no audio from before the seek comes out after it. The state and lastEndMs_ stay.
    void clearPending();

signals:
    // The input queue became empty through a removal.
    void inQueueEmpty();
    // A packet gave no frame and no packet is waiting.
    void needMoreData();

public slots:
    void onInit(AVStream *stream);
    void onProcess();

private:
    enum class PassEnd {
        Stopped, // nothing to decode, an error, or a packet the item no longer holds
        MoreQueued, // another packet waits in the input queue
        LeftEmpty, // the packet was taken and the input queue is empty
    };
    // One packet through the codec. anotherAsked: the demuxer holds a request for the next one.
    PassEnd processHead(bool *anotherAsked);
    // The frame's record with its samples, or a record without data when the frame is dropped.
    Frame convertFrame(const QSharedPointer<AVFrame> &frame, const AVPacket *packet);
    bool ensureResampler(AVFrame &frame);
    bool initSwrContext(AVFrame &frame, const AVChannelLayout &layout);
    QByteArray resampleFrame(const AVFrame &frame);
    void releaseResampler();

    qint64 lastEndMs_ = 0;
    const AVCodec *codec_ = nullptr;
    QSharedPointer<AVCodecContext> codecContext_;
    QSharedPointer<SwrContext> resampler_;
    // What the resampler was built for; a frame of another shape rebuilds it.
    AVChannelLayout resamplerLayout_ {};
    int resamplerFormat_ = AV_SAMPLE_FMT_NONE;
    int resamplerRate_ = 0;
    QAtomicInt flushPending_ {0};
    QAtomicInt anotherAsked_ {0};
    HandoverQueue<QSharedPointer<AVPacket>, Frame> queue_;
};
