/*
 * Brings decoded frames to a size and pixel format the receiver accepts, one frame per pass. A
 * frame that already suits is passed on as it is, without a copy; the others go through a scaling
 * context and into a pooled buffer. The fitted size, the context and the pool are each kept from
 * frame to frame and renewed when the values they are compared by change. reset drops all three,
 * and a failure puts the worker into Error until the next onInit.
 */
#include "mediaplayer/decoding/video_scaler.h"

#include "mediaplayer/decoding/media_pointers.h"
#include "mediaplayer/decoding/multimedia_decoder.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcVideoScaler, "app.VideoScaler")

namespace {

// Each line of a scaled plane starts at this alignment, as the scaling library's vector code wants.
constexpr int kLineAlignment = 64;
// Bytes past the image's end that vector code may touch, as FFmpeg's own frame buffers allow.
constexpr int kBufferPadding = 64;

// numerator / denominator rounded up, for positive operands.
int ceilDivide(qint64 numerator, qint64 denominator)
{
    // Adding denominator - 1 before the truncating division rounds up: 7 / 2 becomes 8 / 2 = 4,
    // while 6 / 2 becomes 7 / 2 = 3.
    return int((numerator + denominator - 1) / denominator);
}

} // namespace

VideoScaler::VideoScaler(QObject *parent) : MultimediaThreadWorker(parent)
{
    // Default connections: an emit from another thread is queued to the worker's, one made on the
    // worker's own thread calls the slot directly.
    connect(this, &VideoScaler::init, this, &VideoScaler::onInit);
    connect(this, &VideoScaler::process, this, &VideoScaler::onProcess);
}

VideoScaler::~VideoScaler()
{
    reset();
}

void VideoScaler::addFrames(const QQueue<QSharedPointer<AVFrame>> &frames)
{
    queue_.append(frames);
    emit process();
}

QQueue<QSharedPointer<AVFrame>> VideoScaler::getReadyFrames()
{
    return queue_.takeReady();
}

void VideoScaler::clearPending()
{
    queue_.clear();
}

// One side is set to its limit and the other follows in proportion; a source within both limits
// comes back unchanged, so nothing is enlarged. 1920 x 1080 with a limit of 1280 x 1280 goes by
// width: 1080 * 1280 / 1920 gives 1280 x 720. 1080 x 1920 with 720 x 720 goes by height and gives
// 405 x 720. Rounding up keeps the computed side at 1 or more, even for very long, thin images. A
// limit that isn't positive counts as no limit.
QSize VideoScaler::fitSize(const QSize &source, const QSize &maxSize)
{
    const qint64 w = source.width();
    const qint64 h = source.height();
    const qint64 maxW = maxSize.width();
    const qint64 maxH = maxSize.height();
    if (w <= 0 || h <= 0 || maxW <= 0 || maxH <= 0)
        return source;
    // Whole-number arithmetic: in doubles, w / (w / maxW) may come out a hair above maxW and round
    // up to one pixel more.
    const bool byHeight = (w > maxW && h > maxH && w <= h) || (w <= maxW && h > maxH);
    if (byHeight)
        return QSize(ceilDivide(w * maxH, h), int(maxH));
    if (w > maxW)
        return QSize(int(maxW), ceilDivide(h * maxW, w));
    return source;
}

void VideoScaler::reset()
{
    setState(Uninitialized);
    queue_.clear();
    targetFormat_ = AV_PIX_FMT_NONE;
    scaledSize_ = QSize(-1, -1);
    // An invalid size equals no real frame's size, so the first frame after a reset has its fit
    // computed anew.
    scaledFrom_ = QSize();
    scaleContext_.reset();
    contextSource_ = QSize();
    contextFormat_ = AV_PIX_FMT_NONE;
    outputPool_.reset();
    outputPoolBytes_ = 0;
}

void VideoScaler::onInit(AVStream *stream)
{
    reset();
    if (!stream) {
        qCCritical(lcVideoScaler) << "onInit"
                                  << "Video stream is not set.";
        setState(Error);
        return;
    }
    if (!stream->codecpar || stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) {
        qCCritical(lcVideoScaler) << "onInit"
                                  << "Stream is not valid format.";
        setState(Error);
        return;
    }
    // initScaleContext takes the first entry of this list as its fallback, so it must not be empty
    // once the worker is Ready.
    if (acceptableFormats_.isEmpty()) {
        qCCritical(lcVideoScaler) << "onInit"
                                  << "Acceptable formats are not set.";
        setState(Error);
        return;
    }
    stream_ = stream;
    setState(Ready);
}

bool VideoScaler::needScaling(const AVFrame &frame)
{
    if (!stream_)
        return false;
    const QSize source(frame.width, frame.height);
    // The fit is computed once for a run of frames of equal size and reused until the source size
    // changes.
    if (source != scaledFrom_) {
        scaledFrom_ = source;
        scaledSize_ = fitSize(source, maxSize_);
    }
    return source != scaledSize_;
}

void VideoScaler::onProcess()
{
    if (!mayProcess(lcVideoScaler()))
        return;
    const QSharedPointer<AVFrame> source = queue_.head();
    if (!source)
        return;

    QSharedPointer<AVFrame> result = source;
    // Called before the format is looked at, because it also sets scaledSize_, which
    // initScaleContext and scaleFrame read. When just the format is unacceptable, scaledSize_
    // equals the source size and the context converts without resizing.
    const bool resize = needScaling(*source);
    if (resize || !acceptableFormats_.contains(static_cast<AVPixelFormat>(source->format))) {
        const bool contextFits = scaleContext_ && contextSource_ == QSize(source->width, source->height)
            && contextFormat_ == source->format;
        // initScaleContext has entered Error by the time it returns false, so no further pass is
        // scheduled here.
        if (!contextFits && !initScaleContext(*source))
            return;
        result = scaleFrame(*source);
    }
    if (!result)
        return;
    if (queue_.handOver(source, {result}, true))
        emit ready();
    if (queue_.inCount() > 0)
        emit process();
}

bool VideoScaler::initScaleContext(const AVFrame &frame)
{
    scaleContext_.reset();
    // The first frame to need a context decides the output format: its own if that is acceptable,
    // otherwise the first on the list. The choice holds until reset, so a later change of the
    // source's format doesn't change what scaled frames come out as.
    if (targetFormat_ == AV_PIX_FMT_NONE)
        targetFormat_ = static_cast<AVPixelFormat>(frame.format);
    if (!acceptableFormats_.contains(targetFormat_))
        targetFormat_ = acceptableFormats_.first();
    // Stays null for an empty source or target size, which then takes the same error path as a
    // conversion the library refuses.
    SwsContext *context = nullptr;
    if (frame.width > 0 && frame.height > 0 && scaledSize_.width() > 0 && scaledSize_.height() > 0)
        context
            = sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), scaledSize_.width(),
                             scaledSize_.height(), targetFormat_, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!context) {
        qCCritical(lcVideoScaler) << "initScaleContext"
                                  << "Scale context initialization failed.";
        setState(Error);
        return false;
    }
    scaleContext_.reset(context, sws_freeContext);
    contextSource_ = QSize(frame.width, frame.height);
    contextFormat_ = frame.format;
    return true;
}

QSharedPointer<AVFrame> VideoScaler::scaleFrame(const AVFrame &frame)
{
    if (!scaleContext_)
        return {};
    QSharedPointer<AVFrame> scaled = media::makeFrame();
    int result = scaled ? 0 : AVERROR(ENOMEM);
    if (scaled) {
        // Size and format are set by hand because av_frame_copy_props copies metadata such as
        // timestamps, not the image's layout. getOutputBuffer reads all three, so they have to be
        // in place before it is called.
        scaled->width = scaledSize_.width();
        scaled->height = scaledSize_.height();
        scaled->format = targetFormat_;
        av_frame_copy_props(scaled.data(), &frame);
        result = getOutputBuffer(*scaled);
    }
    if (result < 0) {
        qCCritical(lcVideoScaler).noquote()
            << "scaleFrame"
            << "Failed to acquire image buffer:" << MultimediaDecoder::errorText(result);
        setState(Error);
        return {};
    }
    sws_scale(scaleContext_.data(), frame.data, frame.linesize, 0, frame.height, scaled->data, scaled->linesize);
    return scaled;
}

int VideoScaler::getOutputBuffer(AVFrame &scaled)
{
    const auto format = static_cast<AVPixelFormat>(scaled.format);
    // The size includes the padding of each line to kLineAlignment. For 405 x 720 in YUV 4:2:0 the
    // lines take 448 and 256 bytes, so 448 * 720 + 2 * 256 * 360 = 506880 bytes. Zero is turned
    // into an error, as the caller tests for negative results.
    const int bytes = av_image_get_buffer_size(format, scaled.width, scaled.height, kLineAlignment);
    if (bytes <= 0)
        return bytes < 0 ? bytes : AVERROR(EINVAL);
    // The pool is replaced when the byte size changes. Frames still held elsewhere keep their
    // buffers: uninitialising marks the old pool for release, and FFmpeg frees it once its last
    // buffer has come back.
    if (!outputPool_ || outputPoolBytes_ != bytes) {
        AVBufferPool *pool = av_buffer_pool_init(size_t(bytes) + kBufferPadding, nullptr);
        if (!pool)
            return AVERROR(ENOMEM);
        outputPool_.reset(pool, [](AVBufferPool *p) { av_buffer_pool_uninit(&p); });
        outputPoolBytes_ = bytes;
    }
    AVBufferRef *buffer = av_buffer_pool_get(outputPool_.data());
    if (!buffer)
        return AVERROR(ENOMEM);
    // The frame owns the buffer from here, so it returns to the pool with the frame's last
    // reference, also when filling the plane pointers fails.
    scaled.buf[0] = buffer;
    const int filled = av_image_fill_arrays(scaled.data, scaled.linesize, buffer->data, format, scaled.width,
                                            scaled.height, kLineAlignment);
    // On success av_image_fill_arrays returns a byte count, reduced here to 0 for the caller.
    return filled < 0 ? filled : 0;
}

#include "moc_video_scaler.cpp"
