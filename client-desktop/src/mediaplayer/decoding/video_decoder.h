#pragma once

#include "mediaplayer/decoding/ffmpeg.h"
#include "mediaplayer/decoding/handover_queue.h"
#include "mediaplayer/decoding/multimedia_thread_worker.h"

#include <QSharedPointer>

#include <mutex>

// Decodes the packets of the chosen video stream into frames in the codec's own pixel format and
// size, with their timestamps completed. onInit and onProcess run on "VideoDecoderThread", each
// pass a separate event there (queued self-connections); addPacket, inQueueCount, getReadyFrames
// and clearPending are called from the demuxer's thread. codecMutex_ serialises the demuxer's
// codec rebuild on a seek against a decode in progress; it and the queues' mutex are never held
// together.
class VideoDecoder : public MultimediaThreadWorker
{
    Q_OBJECT

public:
    explicit VideoDecoder(QObject *parent = nullptr);
    ~VideoDecoder() override;
    // Packets or frames of the item in its queues, taken output excepted.
    int heldCount() const { return queue_.heldCount(); }
    // Back to Uninitialized with empty queues and no contexts, on the worker's thread (or once it
    // has stopped): the demuxer's release of an item, and onInit's first step.
    void reset();

    int inQueueCount() const;
    // Queues one packet (media::makeEndOfStreamPacket at the end) and schedules a pass.
    void addPacket(const QSharedPointer<AVPacket> &packet);
    QQueue<QSharedPointer<AVFrame>> getReadyFrames();
    // On a seek: empties both queues and decodes on from a brand-new codec context; a failed
    // rebuild is Error.
    void clearPending();

signals:
    void needMoreData();
    void inQueueEmpty();

public slots:
    void onInit(AVStream *stream);
    void onProcess();

private:
    void freeCodec();
    void initCodec();
    void completeFrame(AVFrame &frame, const AVPacket &packet);

    std::mutex codecMutex_;
    const AVCodec *codec_ = nullptr;
    QSharedPointer<AVCodecContext> codecContext_;
    // The decoder's own copy of the stream's parameters: the stream's belong to the demuxer.
    QSharedPointer<AVCodecParameters> parameters_;
    HandoverQueue<QSharedPointer<AVPacket>, QSharedPointer<AVFrame>, QQueue<QSharedPointer<AVFrame>>> queue_;
};
