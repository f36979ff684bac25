#include "mediaplayer/decoding/ffmpeg_qt_video_adapter.h"

#include "mediaplayer/decoding/multimedia_decoder.h"

#include <QLoggingCategory>

#include <limits>

Q_LOGGING_CATEGORY(lcFFmpegQtVideoAdapter, "app.FFmpegQtVideoAdapter")

namespace {

struct FormatPair
{
    AVPixelFormat ffmpeg;
    QVideoFrame::PixelFormat qt;
};

// Qt names its 32-bit formats after a 32-bit word in the machine's byte order (Format_ARGB32 is
// 0xAARRGGBB), FFmpeg after the bytes in memory; AV_PIX_FMT_RGB32 and its kin are FFmpeg's
// names for such words, so each row holds whatever the byte order. A frame read back by pixel
// checks the rows.
constexpr FormatPair kToQt[] = {
    {AV_PIX_FMT_YUV420P, QVideoFrame::Format_YUV420P}, {AV_PIX_FMT_YUYV422, QVideoFrame::Format_YUYV},
    {AV_PIX_FMT_RGB24, QVideoFrame::Format_RGB24},     {AV_PIX_FMT_BGR24, QVideoFrame::Format_BGR24},
    {AV_PIX_FMT_YUV422P, QVideoFrame::Format_YUV422P}, {AV_PIX_FMT_UYVY422, QVideoFrame::Format_UYVY},
    {AV_PIX_FMT_NV12, QVideoFrame::Format_NV12},       {AV_PIX_FMT_NV21, QVideoFrame::Format_NV21},
    {AV_PIX_FMT_RGB32, QVideoFrame::Format_RGB32}, // 0xAARRGGBB: B, G, R, A in memory here
    {AV_PIX_FMT_BGR32_1, QVideoFrame::Format_BGRA32}, // 0xBBGGRRAA: A, R, G, B
    {AV_PIX_FMT_BGR32, QVideoFrame::Format_ABGR32}, // 0xAABBGGRR: R, G, B, A
    {AV_PIX_FMT_RGB565LE, QVideoFrame::Format_RGB565}, {AV_PIX_FMT_RGB555LE, QVideoFrame::Format_RGB555},
    {AV_PIX_FMT_BGR565LE, QVideoFrame::Format_BGR565}, {AV_PIX_FMT_BGR555LE, QVideoFrame::Format_BGR555},
};

constexpr FormatPair kFromQt[] = {
    {AV_PIX_FMT_RGB32, QVideoFrame::Format_ARGB32},    {AV_PIX_FMT_RGB32, QVideoFrame::Format_RGB32},
    {AV_PIX_FMT_RGB24, QVideoFrame::Format_RGB24},     {AV_PIX_FMT_RGB565LE, QVideoFrame::Format_RGB565},
    {AV_PIX_FMT_RGB555LE, QVideoFrame::Format_RGB555}, {AV_PIX_FMT_BGR32_1, QVideoFrame::Format_BGRA32},
    {AV_PIX_FMT_BGR32_1, QVideoFrame::Format_BGR32}, // 0xBBGGRRff
    {AV_PIX_FMT_BGR24, QVideoFrame::Format_BGR24},     {AV_PIX_FMT_BGR565LE, QVideoFrame::Format_BGR565},
    {AV_PIX_FMT_BGR555LE, QVideoFrame::Format_BGR555}, {AV_PIX_FMT_YUV420P, QVideoFrame::Format_YUV420P},
    {AV_PIX_FMT_UYVY422, QVideoFrame::Format_UYVY},    {AV_PIX_FMT_YUYV422, QVideoFrame::Format_YUYV},
    {AV_PIX_FMT_NV12, QVideoFrame::Format_NV12},       {AV_PIX_FMT_NV21, QVideoFrame::Format_NV21},
    {AV_PIX_FMT_BGR32, QVideoFrame::Format_ABGR32},    {AV_PIX_FMT_YUV422P, QVideoFrame::Format_YUV422P},
};

// Qt 5.15 derives the chroma planes of a subsampled frame (YUV420P, YUV422P, NV12, NV21, YUYV,
// UYVY) from the frame's own width and height and converts two pixels at a time: a subsampled side
// of odd length reads the planes sheared and writes past the image. Such a side is padded to even
// length, the last column or row repeated; the chroma already covers it.
QSize paddedSize(AVPixelFormat format, int width, int height)
{
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    if (!descriptor)
        return QSize(width, height);
    return QSize(descriptor->log2_chroma_w ? width + (width & 1) : width,
                 descriptor->log2_chroma_h ? height + (height & 1) : height);
}

int planeRows(const AVPixFmtDescriptor &descriptor, int plane, int height)
{
    return plane == 1 || plane == 2 ? AV_CEIL_RSHIFT(height, descriptor.log2_chroma_h) : height;
}

// The image into the packed buffer of the padded size: each plane line after line, its last bytes
// and its last line repeated where the padded plane is longer.
void copyPadded(const AVFrame &source, AVPixelFormat format, const QSize &padded, uint8_t *buffer)
{
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    const int planes = av_pix_fmt_count_planes(format);
    for (int plane = 0; plane < planes; ++plane) {
        const int sourceLine = av_image_get_linesize(format, source.width, plane);
        const int line = av_image_get_linesize(format, padded.width(), plane);
        const int sourceRows = planeRows(*descriptor, plane, source.height);
        const int rows = planeRows(*descriptor, plane, padded.height());
        for (int row = 0; row < rows; ++row) {
            const uint8_t *from = source.data[plane] + qint64(qMin(row, sourceRows - 1)) * source.linesize[plane];
            memcpy(buffer, from, size_t(sourceLine));
            const int extra = line - sourceLine;
            if (extra > 0)
                memcpy(buffer + sourceLine, buffer + sourceLine - extra, size_t(extra));
            buffer += line;
        }
    }
}

} // namespace

FFmpegQtVideoAdapter::FFmpegQtVideoAdapter(QObject *parent) : MultimediaThreadWorker(parent)
{
    connect(this, &FFmpegQtVideoAdapter::init, this, &FFmpegQtVideoAdapter::onInit);
    connect(this, &FFmpegQtVideoAdapter::process, this, &FFmpegQtVideoAdapter::onProcess);
}

void FFmpegQtVideoAdapter::addFrames(const QQueue<QSharedPointer<AVFrame>> &frames)
{
    queue_.append(frames);
    emit process();
}

QList<QVideoFrame> FFmpegQtVideoAdapter::getReadyFrames()
{
    return queue_.takeReady();
}

void FFmpegQtVideoAdapter::clearPending()
{
    queue_.clear();
}

void FFmpegQtVideoAdapter::reset()
{
    queue_.clear();
    buffers_->clear();
}

QVideoFrame::PixelFormat FFmpegQtVideoAdapter::ffmpegFormatToQt(AVPixelFormat format)
{
    for (const FormatPair &pair : kToQt) {
        if (pair.ffmpeg == format)
            return pair.qt;
    }
    return QVideoFrame::Format_Invalid;
}

AVPixelFormat FFmpegQtVideoAdapter::ffmpegFormatFromQt(QVideoFrame::PixelFormat format)
{
    for (const FormatPair &pair : kFromQt) {
        if (pair.qt == format)
            return pair.ffmpeg;
    }
    return AV_PIX_FMT_NONE;
}

QList<AVPixelFormat> FFmpegQtVideoAdapter::convertQtFormatsToFFmpeg(const QList<QVideoFrame::PixelFormat> &formats)
{
    QList<AVPixelFormat> converted;
    for (QVideoFrame::PixelFormat format : formats) {
        const AVPixelFormat ffmpeg = ffmpegFormatFromQt(format);
        if (ffmpeg != AV_PIX_FMT_NONE)
            converted.append(ffmpeg);
    }
    return converted;
}

void FFmpegQtVideoAdapter::onInit(AVStream *stream)
{
    queue_.clear();
    buffers_->clear();
    if (!stream) {
        qCCritical(lcFFmpegQtVideoAdapter) << "onInit"
                                           << "Video stream is not set.";
        setState(Error);
        return;
    }
    if (!stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        qCCritical(lcFFmpegQtVideoAdapter) << "onInit"
                                           << "Stream is not valid format.";
        setState(Error);
        return;
    }
    stream_ = stream;
    setState(Ready);
}

void FFmpegQtVideoAdapter::onProcess()
{
    if (!mayProcess(lcFFmpegQtVideoAdapter()))
        return;
    if (!stream_) {
        qCCritical(lcFFmpegQtVideoAdapter) << "onProcess"
                                           << "Video stream is not set.";
        setState(Error);
        return;
    }
    const QSharedPointer<AVFrame> source = queue_.head();
    if (!source)
        return;
    const QVideoFrame frame = adaptFrame(*source);
    if (!frame.isValid())
        return;
    if (queue_.handOver(source, {frame}, true))
        emit ready();
    if (queue_.inCount() > 0)
        emit process();
}

QVideoFrame FFmpegQtVideoAdapter::adaptFrame(const AVFrame &source)
{
    const auto format = static_cast<AVPixelFormat>(source.format);
    const QVideoFrame::PixelFormat qtFormat = ffmpegFormatToQt(format);
    if (qtFormat == QVideoFrame::Format_Invalid) {
        qCCritical(lcFFmpegQtVideoAdapter) << "onProcess"
                                           << "Pixel format is not compatible.";
        setState(Error);
        return {};
    }
    if (source.width <= 0 || source.height <= 0 || !source.data[0]) {
        qCCritical(lcFFmpegQtVideoAdapter) << "onProcess"
                                           << "Frame is empty.";
        setState(Error);
        return {};
    }
    const QSize size = paddedSize(format, source.width, source.height);
    // The first plane's packed line: 3 x width for RGB24, 2 x width for YUYV, the width for the
    // luma plane of planar YUV.
    const int bytesPerLine = av_image_get_linesize(format, size.width(), 0);
    const int bytes = av_image_get_buffer_size(format, size.width(), size.height(), 1);
    if (bytesPerLine <= 0 || bytes <= 0) {
        qCCritical(lcFFmpegQtVideoAdapter) << "onProcess"
                                           << "Frame is empty.";
        setState(Error);
        return {};
    }
    QVideoFrame frame = VideoFrameBuffers::makeFrame(buffers_, bytes, size, bytesPerLine, qtFormat);
    if (!frame.map(QAbstractVideoBuffer::WriteOnly)) {
        qCCritical(lcFFmpegQtVideoAdapter) << "onProcess"
                                           << "Video frame mapping failed.";
        setState(Error);
        return {};
    }
    int copied = 0;
    if (size == QSize(source.width, source.height))
        copied = av_image_copy_to_buffer(frame.bits(), bytes, source.data, source.linesize, format, source.width,
                                         source.height, 1);
    else
        copyPadded(source, format, size, frame.bits());
    frame.unmap();
    if (copied < 0) {
        qCCritical(lcFFmpegQtVideoAdapter).noquote() << "onProcess"
                                                     << "Image copy failed:" << MultimediaDecoder::errorText(copied);
        setState(Error);
        return {};
    }
    // A frame without a time keeps the video frame's "no time" (-1) rather than a product that overflows.
    if (source.pts == AV_NOPTS_VALUE)
        return frame;
    const qint64 startMs = MultimediaDecoder::streamTimeBaseToMilliseconds(stream_, source.pts);
    const qint64 durationMs
        = MultimediaDecoder::streamTimeBaseToMilliseconds(stream_, qMax<int64_t>(0, source.pkt_duration));
    constexpr qint64 kLimitMs = std::numeric_limits<qint64>::max() / 1000 / 2;
    if (qAbs(startMs) > kLimitMs || durationMs > kLimitMs)
        return frame;
    frame.setStartTime(startMs * 1000);
    frame.setEndTime((startMs + durationMs) * 1000);
    return frame;
}

#include "moc_ffmpeg_qt_video_adapter.cpp"
