#pragma once

#include "mediaplayer/decoding/ffmpeg.h"
#include "mediaplayer/decoding/handover_queue.h"
#include "mediaplayer/decoding/multimedia_thread_worker.h"

#include <QSharedPointer>
#include <QSize>

// Fits every decoded video frame to the screen and to a pixel format the video surface accepts. A
// frame that already fits, in an accepted format, passes through as the very same shared frame.
// onInit, onProcess and the scale context belong to "VideoDecoderThread"; the setters are called
// from the demuxer's thread just before it emits the queued init, and addFrames, getReadyFrames and
// clearPending from the demuxer's thread under the queues' mutex.
class VideoScaler : public MultimediaThreadWorker
{
    Q_OBJECT

public:
    explicit VideoScaler(QObject *parent = nullptr);
    ~VideoScaler() override;
    // Packets or frames of the item in its queues, taken output excepted.
    int heldCount() const { return queue_.heldCount(); }
    // Back to Uninitialized with empty queues and no contexts, on the worker's thread (or once it
    // has stopped): the demuxer's release of an item, and onInit's first step.
    void reset();

    // The largest size to present: the primary screen's. Not positive means no limit.
    void setMaxSize(const QSize &size) { maxSize_ = size; }
    // The surface's formats in its order of preference; the first is the target of a conversion
    // whose source format is not among them.
    void setAcceptableFormats(const QList<AVPixelFormat> &formats) { acceptableFormats_ = formats; }

    void addFrames(const QQueue<QSharedPointer<AVFrame>> &frames);
    QQueue<QSharedPointer<AVFrame>> getReadyFrames();
    // On a seek: empties both queues; the target and the scale context stay, the stream being the same.
    void clearPending();

    // The size a frame is presented at: scaled down with its aspect ratio kept when larger than the
    // limit, never enlarged. When both sides are too large, the width decides for a landscape frame
    // and the height for a portrait or square one, so a landscape frame may end up taller than the
    // limit.
    static QSize fitSize(const QSize &source, const QSize &maxSize);

public slots:
    void onInit(AVStream *stream);
    void onProcess();

private:
    bool needScaling(const AVFrame &frame);
    bool initScaleContext(const AVFrame &frame);
    QSharedPointer<AVFrame> scaleFrame(const AVFrame &frame);
    // The scaled image's planes from the output pool, built again for another size or format.
    int getOutputBuffer(AVFrame &scaled);

    QSize maxSize_ {-1, -1};
    // The target size, and the source size it was computed for: a frame of another size (the
    // stream's size changed) gets a target of its own.
    QSize scaledSize_ {-1, -1};
    QSize scaledFrom_;
    AVPixelFormat targetFormat_ = AV_PIX_FMT_NONE;
    QList<AVPixelFormat> acceptableFormats_;
    QSharedPointer<SwsContext> scaleContext_;
    // What the scale context reads; a frame of another size or format rebuilds it.
    QSize contextSource_;
    int contextFormat_ = AV_PIX_FMT_NONE;
    HandoverQueue<QSharedPointer<AVFrame>, QSharedPointer<AVFrame>, QQueue<QSharedPointer<AVFrame>>> queue_;
    // The scaled frames' images, each given back when its frame is freed: a megabyte-sized buffer
    // allocated afresh per frame comes from the kernel zeroed, page by page. Freed buffers stay in the
    // pool until it is released; a pool released while frames still hold buffers goes with the last.
    QSharedPointer<AVBufferPool> outputPool_;
    int outputPoolBytes_ = 0;
};
