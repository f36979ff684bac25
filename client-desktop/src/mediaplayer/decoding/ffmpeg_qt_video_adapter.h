#pragma once

#include "mediaplayer/decoding/ffmpeg.h"
#include "mediaplayer/decoding/handover_queue.h"
#include "mediaplayer/decoding/multimedia_thread_worker.h"
#include "mediaplayer/decoding/video_frame_buffers.h"

#include <QSharedPointer>
#include <QVideoFrame>

// The last stage of the video chain: turns each scaled frame into a QVideoFrame that owns a tightly
// packed copy of the image and carries its start and end time in microseconds. Also the pixel
// format mapping between FFmpeg and Qt Multimedia. onInit and onProcess run on
// "VideoDecoderThread"; addFrames and clearPending are called from the demuxer's thread and
// getReadyFrames from the GUI thread, under the queues' mutex; the statics from any thread.
class FFmpegQtVideoAdapter : public MultimediaThreadWorker
{
    Q_OBJECT

public:
    explicit FFmpegQtVideoAdapter(QObject *parent = nullptr);
    // Packets or frames of the item in its queues, taken output excepted.
    int heldCount() const { return queue_.heldCount(); }

    void addFrames(const QQueue<QSharedPointer<AVFrame>> &frames);
    QList<QVideoFrame> getReadyFrames();
    void clearPending();
    // Empties both queues and lets the idle image buffers go; the state stays.
    void reset();
    // The image buffers that released frames gave back.
    const VideoFrameBuffers &buffers() const { return *buffers_; }

    // Format_Invalid for a format the surface cannot show.
    static QVideoFrame::PixelFormat ffmpegFormatToQt(AVPixelFormat format);
    // AV_PIX_FMT_NONE for a format FFmpeg has no match for.
    static AVPixelFormat ffmpegFormatFromQt(QVideoFrame::PixelFormat format);
    // The surface's formats as FFmpeg's, in order, without those FFmpeg has no match for.
    static QList<AVPixelFormat> convertQtFormatsToFFmpeg(const QList<QVideoFrame::PixelFormat> &formats);

public slots:
    void onInit(AVStream *stream);
    void onProcess();

private:
    // The packed copy with its times, or an invalid frame after a failure that set Error.
    QVideoFrame adaptFrame(const AVFrame &frame);

    HandoverQueue<QSharedPointer<AVFrame>, QVideoFrame> queue_;
    // Shared with every frame made, which gives its buffer back when released, also after the adapter.
    QSharedPointer<VideoFrameBuffers> buffers_ = QSharedPointer<VideoFrameBuffers>::create();
};
