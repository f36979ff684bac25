/*
 * Turns queued packets of one video stream into frames, one packet per pass. addPacket queues a
 * packet and schedules onProcess, which decodes the head of the queue under codecMutex_, completes
 * the frames, hands them over with the mutex released and schedules the next pass while input
 * remains. onInit builds the codec from a private copy of the stream's parameters, and
 * clearPending rebuilds it from the same copy. Failures are reported through the worker's state,
 * not through return values.
 */
#include "mediaplayer/decoding/video_decoder.h"

#include "mediaplayer/decoding/codec_pass.h"
#include "mediaplayer/decoding/multimedia_decoder.h"
#include "mediaplayer/decoding/playable_formats.h"

#include <QLoggingCategory>

#include <mutex>

Q_LOGGING_CATEGORY(lcVideoDecoder, "app.VideoDecoder")

VideoDecoder::VideoDecoder(QObject *parent) : MultimediaThreadWorker(parent)
{
    // Queued even when emitted on the worker's own thread: the emit at the end of onProcess
    // returns at once and the next pass starts from the event loop, so passes don't nest however
    // long the queue is.
    connect(this, &VideoDecoder::init, this, &VideoDecoder::onInit, Qt::QueuedConnection);
    connect(this, &VideoDecoder::process, this, &VideoDecoder::onProcess, Qt::QueuedConnection);
}

VideoDecoder::~VideoDecoder()
{
    reset();
}

int VideoDecoder::inQueueCount() const
{
    return queue_.inCount();
}

void VideoDecoder::addPacket(const QSharedPointer<AVPacket> &packet)
{
    if (!packet)
        return;
    queue_.append(packet);
    emit process();
}

QQueue<QSharedPointer<AVFrame>> VideoDecoder::getReadyFrames()
{
    return queue_.takeReady();
}

void VideoDecoder::clearPending()
{
    // A successful rebuild leaves the state as it was, so a worker already in Error stays there
    // until onInit runs again. Without a stream there is nothing to rebuild from.
    queue_.clear();
    if (!stream_)
        return;
    freeCodec();
    initCodec();
}

void VideoDecoder::reset()
{
    setState(Uninitialized);
    freeCodec();
    queue_.clear();
}

void VideoDecoder::freeCodec()
{
    // Waits for a decode in progress, which uses the context under the same mutex. codec_ is
    // merely forgotten, since FFmpeg owns its codec descriptions; the context is freed by its
    // deleter.
    const std::lock_guard<std::mutex> lock(codecMutex_);
    codec_ = nullptr;
    codecContext_.reset();
}

void VideoDecoder::onInit(AVStream *stream)
{
    reset();
    stream_ = stream;
    parameters_.reset();
    if (stream && stream->codecpar) {
        // If the allocation or the copy fails, parameters_ stays null and initCodec turns that
        // into Error.
        AVCodecParameters *copy = avcodec_parameters_alloc();
        if (copy && avcodec_parameters_copy(copy, stream->codecpar) >= 0)
            parameters_.reset(copy, [](AVCodecParameters *p) { avcodec_parameters_free(&p); });
        else
            avcodec_parameters_free(&copy);
    }
    initCodec();
    // initCodec returns nothing, so the state tells how it went: still Uninitialized means
    // success, and an Error it has set must not be overwritten with Ready.
    if (state() == Uninitialized)
        setState(Ready);
}

void VideoDecoder::initCodec()
{
    // Held through the setState calls below as well. The mutex isn't recursive, so a slot
    // connected directly to the state signals must not call back into anything that locks it.
    const std::lock_guard<std::mutex> lock(codecMutex_);
    if (!stream_) {
        qCCritical(lcVideoDecoder) << "initCodec"
                                   << "Video stream is not set.";
        setState(Error);
        return;
    }
    if (!parameters_ || parameters_->codec_type != AVMEDIA_TYPE_VIDEO) {
        qCCritical(lcVideoDecoder) << "initCodec"
                                   << "Stream is not valid format.";
        setState(Error);
        return;
    }
    codec_ = avcodec_find_decoder(parameters_->codec_id);
    if (!codec_) {
        qCCritical(lcVideoDecoder) << "initCodec"
                                   << "Video codec not found.";
        setState(Error);
        return;
    }
    AVCodecContext *context = avcodec_alloc_context3(nullptr);
    if (!context) {
        qCCritical(lcVideoDecoder) << "initCodec"
                                   << "Video codec context allocation failed.";
        setState(Error);
        return;
    }
    // Owned from here on, so the error returns below need no cleanup. A context that fails to open
    // stays in codecContext_, which is why onProcess also asks avcodec_is_open.
    codecContext_.reset(context, [](AVCodecContext *c) { avcodec_free_context(&c); });
    const int copied = avcodec_parameters_to_context(context, parameters_.data());
    if (copied < 0) {
        qCCritical(lcVideoDecoder).noquote()
            << "initCodec"
            << "Video codec context set parameters failed:" << MultimediaDecoder::errorText(copied);
        setState(Error);
        return;
    }
    // The codec parameters carry no time base, so the decoder is told separately which unit the
    // packets' timestamps are in.
    context->pkt_timebase = stream_->time_base;
    // A frame larger than the player takes on fails to decode rather than being allocated.
    context->max_pixels = media::kMaxVideoPixels;
    // Frame threading with as many threads as FFmpeg chooses.
    av_opt_set(context, "threads", "auto", 0);
    if (avcodec_open2(context, codec_, nullptr) != 0) {
        qCCritical(lcVideoDecoder) << "initCodec"
                                   << "Video codec context not opened!";
        setState(Error);
    }
}

void VideoDecoder::onProcess()
{
    if (!mayProcess(lcVideoDecoder()))
        return;
    // Null is an ordinary case: several passes may be scheduled for packets that clearPending has
    // since removed.
    const QSharedPointer<AVPacket> packet = queue_.head();
    if (!packet)
        return;

    // Lives outside the locked block because the outcome and the frames are used after codecMutex_
    // is released. completeFrame runs inside the block since it may write parameters_, which a
    // rebuild on the demuxer's thread reads under the same mutex.
    media::CodecPass pass;
    {
        const std::lock_guard<std::mutex> lock(codecMutex_);
        // A failed rebuild on a seek leaves no context.
        if (!codecContext_ || !avcodec_is_open(codecContext_.data()))
            return;
        pass = media::runCodecPass(codecContext_.data(), *packet);
        for (const QSharedPointer<AVFrame> &frame : qAsConst(pass.frames))
            completeFrame(*frame, *packet);
    }
    if (pass.outcome == media::CodecPassOutcome::Failed) {
        qCCritical(lcVideoDecoder).noquote() << "onProcess"
                                             << "Codec context error:" << MultimediaDecoder::errorText(pass.error);
        // Frames from a failed pass are not handed over, and in Error mayProcess turns away the
        // passes still scheduled.
        setState(Error);
        return;
    }
    // A packet the codec has kept back stays queued for another pass, although the frames of this
    // one are still delivered.
    const bool consumed = pass.outcome != media::CodecPassOutcome::Kept;
    bool leftEmpty = false;
    // Nothing is announced unless the hand-over succeeds. If the last packet is consumed without
    // yielding a frame, inQueueEmpty is followed by needMoreData; if it yields frames, ready takes
    // the place of needMoreData.
    if (queue_.handOver(packet, pass.frames, consumed, &leftEmpty)) {
        if (leftEmpty)
            emit inQueueEmpty();
        if (!pass.frames.isEmpty())
            emit ready();
        else if (leftEmpty && pass.outcome == media::CodecPassOutcome::Consumed)
            emit needMoreData();
    }
    if (queue_.inCount() > 0)
        emit process();
}

void VideoDecoder::completeFrame(AVFrame &frame, const AVPacket &packet)
{
    frame.pts = media::frameTimestamp(frame, &packet);
    if (frame.pts == AV_NOPTS_VALUE)
        qCWarning(lcVideoDecoder) << "onProcess"
                                  << "Frame doesn't have presentation timestamp.";
    // When the stream declares 0 x 0, the first decoded frame supplies the size. It goes into the
    // private copy, so a later rebuild of the codec starts with it.
    if (parameters_ && parameters_->width == 0 && parameters_->height == 0) {
        parameters_->width = frame.width;
        parameters_->height = frame.height;
    }
}

#include "moc_video_decoder.cpp"
