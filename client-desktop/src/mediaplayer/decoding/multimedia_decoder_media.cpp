// The demuxer's side that faces the media bytes: the I/O context over the buffer, opening the
// container, choosing the streams, the duration, and the statics the whole pipeline shares.
#include "mediaplayer/decoding/multimedia_decoder.h"

#include "mediaplayer/decoding/playable_formats.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMultimediaDecoder)

namespace {

constexpr int kIOBufferSize = 0x10000;
constexpr AVRational kMilliseconds {1, 1000};

bool isUsableTimeBase(const AVStream *stream)
{
    // Rescaling divides by one part of the fraction or the other, depending on direction, so both
    // must be positive.
    return stream && stream->time_base.num > 0 && stream->time_base.den > 0;
}

qint64 streamDurationMs(const AVStream *stream)
{
    // -1 stands for an unknown length, which keeps 0 a valid one and lets computeDuration go on to
    // the next stream.
    if (!stream || stream->duration == AV_NOPTS_VALUE || stream->duration < 0)
        return -1;
    return MultimediaDecoder::streamTimeBaseToMilliseconds(stream, stream->duration);
}

} // namespace

int MultimediaDecoder::readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *device = static_cast<QBuffer *>(opaque);
    const qint64 read = device->read(reinterpret_cast<char *>(buffer), size);
    // FFmpeg 5.1 takes the end of the bytes only as AVERROR_EOF; 0 would be read as "try again".
    if (read == 0)
        return AVERROR_EOF;
    // The count fits an int because read gives at most size bytes.
    return read < 0 ? -1 : int(read);
}

int64_t MultimediaDecoder::seek(void *opaque, int64_t offset, int whence)
{
    auto *device = static_cast<QBuffer *>(opaque);
    // AVSEEK_FORCE only asks to seek even where that is slow; in memory nothing is.
    whence &= ~AVSEEK_FORCE;
    qint64 target = 0;
    // Offsets may be negative: in a 100-byte item, SEEK_END with -10 leads to 90.
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = offset + device->pos();
        break;
    case SEEK_END:
        target = offset + device->size();
        break;
    // A question about the length, not a move: the read position stays where it is.
    case AVSEEK_SIZE:
        return device->size();
    default:
        return -1;
    }
    // The end itself is a valid target, and the next read there reports AVERROR_EOF. With 100
    // bytes, 100 is accepted and 101 refused.
    if (target < 0 || target > device->size() || !device->seek(target))
        return -1;
    return device->pos();
}

void MultimediaDecoder::initIOContext()
{
    // Must come from FFmpeg's allocator, since FFmpeg may free or replace this buffer itself.
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIOBufferSize));
    if (!buffer) {
        qCCritical(lcMultimediaDecoder) << "initIOContext"
                                        << "IO buffer allocation failed.";
        setState(Error);
        return;
    }
    // The 0 makes the context read-only, hence no write callback. The address of buffer_ comes
    // back to readPacket and seek as their opaque pointer, so buffer_ has to outlive the context;
    // reset() drops the context before onSetMultimedia closes and refills buffer_.
    AVIOContext *context = avio_alloc_context(buffer, kIOBufferSize, 0, &buffer_, &MultimediaDecoder::readPacket,
                                              nullptr, &MultimediaDecoder::seek);
    if (!context) {
        // No context has taken the buffer over yet, so it is freed here.
        av_free(buffer);
        qCCritical(lcMultimediaDecoder) << "initIOContext"
                                        << "IO context initialize failed.";
        setState(Error);
        return;
    }
    // FFmpeg may have replaced the buffer it was given: the context's current one is freed.
    ioContext_.reset(context, [](AVIOContext *io) {
        // avio_context_free leaves the buffer alone, so it is freed first, while the context can
        // still name it.
        av_freep(&io->buffer);
        avio_context_free(&io);
    });
}

void MultimediaDecoder::initFormatContext()
{
    if (!ioContext_) {
        qCCritical(lcMultimediaDecoder) << "initFormatContext"
                                        << "IO context is empty.";
        setState(Error);
        return;
    }
    media::OpenedContainer opened = media::openContainer(ioContext_.data(), media::playableDemuxers());
    if (opened.openResult != 0) {
        qCCritical(lcMultimediaDecoder).noquote() << "initFormatContext"
                                                  << "Failed to open multimedia:" << errorText(opened.openResult);
        setState(Error);
        return;
    }
    // Kept before the stream info is checked: when that check fails, the opened container stays in
    // the member until the next reset().
    formatContext_ = opened.context;
    if (opened.streamInfoResult < 0) {
        qCCritical(lcMultimediaDecoder).noquote() << "initFormatContext"
                                                  << "Failed to get stream info:" << errorText(opened.streamInfoResult);
        setState(Error);
        return;
    }
    AVFormatContext *context = formatContext_.data();
    av_dump_format(context, 0, nullptr, 0);
}

void MultimediaDecoder::findStreams()
{
    if (!formatContext_) {
        qCCritical(lcMultimediaDecoder) << "findStreams"
                                        << "Format context isn't initialized.";
        setState(Error);
        return;
    }
    AVStream *audio = nullptr;
    AVStream *video = nullptr;
    // The choice goes into locals, so a failure leaves both stream members null, as reset() set
    // them, and onSubthreadStateChanged then waits for no worker.
    switch (media::chooseStreams(formatContext_.data(), &audio, &video)) {
    case media::StreamChoice::NoStreams:
        qCCritical(lcMultimediaDecoder) << "findStreams"
                                        << "No multimedia streams found.";
        setState(Error);
        return;
    case media::StreamChoice::VideoTooLarge:
        qCCritical(lcMultimediaDecoder) << "findStreams"
                                        << "Video frame size is too large.";
        setState(Error);
        return;
    case media::StreamChoice::Found:
        break;
    }
    // Both point into formatContext_, which owns the streams; reset() nulls them before it
    // releases the context.
    audioStream_ = audio;
    videoStream_ = video;
    hasAudio_.storeRelease(audioStream_ ? 1 : 0);
    hasVideo_.storeRelease(videoStream_ ? 1 : 0);
    // Comes after the stream members are set, because computeDuration falls back on them.
    duration_.store(computeDuration());
}

qint64 MultimediaDecoder::computeDuration() const
{
    if (!formatContext_)
        return 0;
    // The container counts in microseconds: 2500999 gives 2500 ms.
    if (formatContext_->duration != AV_NOPTS_VALUE && formatContext_->duration >= 0)
        return formatContext_->duration / 1000;
    // Audio is asked first; video decides only when there is no audio stream or its length is
    // unknown.
    for (const AVStream *stream :
         {static_cast<const AVStream *>(audioStream_), static_cast<const AVStream *>(videoStream_)}) {
        const qint64 ms = streamDurationMs(stream);
        if (ms >= 0)
            return ms;
    }
    qCWarning(lcMultimediaDecoder) << "duration"
                                   << "Multimedia duration not found.";
    return 0;
}

qint64 MultimediaDecoder::streamTimeBaseToMilliseconds(const AVStream *stream, qint64 timestamp)
{
    if (!isUsableTimeBase(stream))
        return 0;
    // With a time base of 1/44100, timestamp 1000 is 22.67 ms and gives 22; -1000 gives -22.
    return av_rescale_q_rnd(timestamp, stream->time_base, kMilliseconds, AV_ROUND_ZERO);
}

qint64 MultimediaDecoder::millisecondsToStreamTimeBase(const AVStream *stream, qint64 milliseconds)
{
    if (!isUsableTimeBase(stream))
        return 0;
    // Truncation makes the round trip lossy: at 1/44100, the 22 ms obtained from timestamp 1000
    // turn back into 970.
    return av_rescale_q_rnd(milliseconds, kMilliseconds, stream->time_base, AV_ROUND_ZERO);
}

QString MultimediaDecoder::errorText(int result)
{
    char buffer[64] = {};
    // Cuts the text to the buffer and terminates it; an unknown code gets a generic text, so the
    // result needs no check.
    av_strerror(result, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer).trimmed();
}
