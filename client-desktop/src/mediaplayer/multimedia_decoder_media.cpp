// The demuxer's side that faces the media bytes: the I/O context over the buffer, opening the
// container, choosing the streams, the duration, and the statics the whole pipeline shares.
#include "mediaplayer/multimedia_decoder.h"

#include "mediaplayer/playable_formats.h"

#include <QLoggingCategory>
#include <QVector>

Q_DECLARE_LOGGING_CATEGORY(lcMultimediaDecoder)

namespace {

constexpr int kIOBufferSize = 0x10000;
constexpr AVRational kMilliseconds {1, 1000};

bool isUsableTimeBase(const AVStream *stream)
{
    return stream && stream->time_base.num > 0 && stream->time_base.den > 0;
}

// Gives -1 for a null stream or an unknown duration, so that computeDuration can tell "unknown"
// from a real length of 0 and go on to the next stream.
qint64 streamDurationMs(const AVStream *stream)
{
    if (!stream || stream->duration == AV_NOPTS_VALUE || stream->duration < 0)
        return -1;
    return MultimediaDecoder::streamTimeBaseToMilliseconds(stream, stream->duration);
}

} // namespace

// FFmpeg's read callback; opaque is the QBuffer that initIOContext registered. Reading moves the
// same position that seek sets. Short reads are normal: with 100 bytes left and a size of 65536 it
// returns 100, and the next call reports the end.
int MultimediaDecoder::readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *device = static_cast<QBuffer *>(opaque);
    const qint64 read = device->read(reinterpret_cast<char *>(buffer), size);
    // FFmpeg 5.1 takes the end of the bytes only as AVERROR_EOF; 0 would be read as "try again".
    if (read == 0)
        return AVERROR_EOF;
    return read < 0 ? -1 : int(read);
}

// FFmpeg's seek callback. It returns the new absolute position, or for AVSEEK_SIZE the total
// length without moving. An unknown whence or a target outside the bytes gives -1 before anything
// has moved.
int64_t MultimediaDecoder::seek(void *opaque, int64_t offset, int whence)
{
    auto *device = static_cast<QBuffer *>(opaque);
    // AVSEEK_FORCE only asks to seek even where that is slow; in memory nothing is.
    whence &= ~AVSEEK_FORCE;
    qint64 target = 0;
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
    case AVSEEK_SIZE:
        return device->size();
    default:
        return -1;
    }
    // A target equal to the size is allowed and makes the next read report the end. In 1000 bytes,
    // SEEK_END with offset -200 goes to 800, while offset 1 would be 1001 and is refused.
    if (target < 0 || target > device->size() || !device->seek(target))
        return -1;
    return device->pos();
}

// Must succeed before initFormatContext, which refuses to run without ioContext_. The context
// keeps the address of buffer_, so buffer_ has to outlive it.
void MultimediaDecoder::initIOContext()
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIOBufferSize));
    if (!buffer) {
        qCCritical(lcMultimediaDecoder) << "initIOContext"
                                        << "IO buffer allocation failed.";
        setState(Error);
        return;
    }
    // The 0 makes the context read-only, which is why the write callback is null. Only a
    // successful call ties the buffer to the context; on failure it is still this method's to
    // free.
    AVIOContext *context = avio_alloc_context(buffer, kIOBufferSize, 0, &buffer_, &MultimediaDecoder::readPacket,
                                              nullptr, &MultimediaDecoder::seek);
    if (!context) {
        av_free(buffer);
        qCCritical(lcMultimediaDecoder) << "initIOContext"
                                        << "IO context initialize failed.";
        setState(Error);
        return;
    }
    // FFmpeg may have replaced the buffer it was given: the context's current one is freed.
    ioContext_.reset(context, [](AVIOContext *io) {
        // avio_context_free releases only the context, so the buffer has to go first, while io can
        // still be followed to it.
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
    AVFormatContext *context = avformat_alloc_context();
    // The restriction has to be in place before avformat_open_input, which picks the demuxer. One
    // branch serves both failures, because avformat_free_context accepts null.
    if (!context || !media::restrictFormatContext(context, media::playableDemuxers())) {
        avformat_free_context(context);
        qCCritical(lcMultimediaDecoder) << "initFormatContext"
                                        << "Format context allocation failed.";
        setState(Error);
        return;
    }
    context->flags |= AVFMT_FLAG_GENPTS;
    // With pb set beforehand, avformat_open_input reads through the callbacks above and needs no
    // URL. FFmpeg then treats the I/O as the caller's: closing the format context leaves
    // ioContext_ to its own deleter, and ioContext_ must live as long as the format context uses
    // it.
    context->pb = ioContext_.data();
    // A failed open frees the context itself; only an opened one is kept, and closed as it was opened.
    const int opened = avformat_open_input(&context, nullptr, nullptr, nullptr);
    if (opened != 0) {
        qCCritical(lcMultimediaDecoder).noquote() << "initFormatContext"
                                                  << "Failed to open multimedia:" << errorText(opened);
        setState(Error);
        return;
    }
    formatContext_.reset(context, [](AVFormatContext *c) { avformat_close_input(&c); });
    av_format_inject_global_side_data(context);
    // The decoders that probe the streams refuse frames larger than the player takes on, so that a
    // stream claiming a huge size cannot make them allocate it.
    QVector<AVDictionary *> codecOptions(int(context->nb_streams), nullptr);
    // avformat_find_stream_info expects one dictionary per stream, in stream order. It may replace
    // them with the options it did not use, so all are freed after the call and before its result
    // is examined, on success and failure alike.
    for (AVDictionary *&options : codecOptions)
        av_dict_set_int(&options, "max_pixels", media::kMaxVideoPixels, 0);
    const int found = avformat_find_stream_info(context, codecOptions.data());
    for (AVDictionary *&options : codecOptions)
        av_dict_free(&options);
    if (found < 0) {
        qCCritical(lcMultimediaDecoder).noquote() << "initFormatContext"
                                                  << "Failed to get stream info:" << errorText(found);
        setState(Error);
        return;
    }
    av_dump_format(context, 0, nullptr, 0);
}

// Takes at most one stream of each kind; either alone is enough. The members are written only
// after every check has passed, so a refusal leaves the stream pointers, the flags and the
// duration as they were.
void MultimediaDecoder::findStreams()
{
    if (!formatContext_) {
        qCCritical(lcMultimediaDecoder) << "findStreams"
                                        << "Format context isn't initialized.";
        setState(Error);
        return;
    }
    AVFormatContext *context = formatContext_.data();
    const int audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (audio < 0 && video < 0) {
        qCCritical(lcMultimediaDecoder) << "findStreams"
                                        << "No multimedia streams found.";
        setState(Error);
        return;
    }
    AVStream *videoStream = video >= 0 ? context->streams[video] : nullptr;
    // The sides are widened to 64 bits before multiplying: 65536 by 65536 does not fit a 32-bit
    // int. A frame of exactly kMaxVideoPixels is still accepted.
    if (videoStream
        && qint64(videoStream->codecpar->width) * qint64(videoStream->codecpar->height) > media::kMaxVideoPixels) {
        qCCritical(lcMultimediaDecoder) << "findStreams"
                                        << "Video frame size is too large:" << videoStream->codecpar->width << "x"
                                        << videoStream->codecpar->height;
        setState(Error);
        return;
    }
    audioStream_ = audio >= 0 ? context->streams[audio] : nullptr;
    videoStream_ = videoStream;
    hasAudio_.storeRelease(audioStream_ ? 1 : 0);
    hasVideo_.storeRelease(videoStream_ ? 1 : 0);
    // Has to follow the assignments above, because computeDuration falls back on audioStream_ and
    // videoStream_.
    duration_.store(computeDuration());
}

qint64 MultimediaDecoder::computeDuration() const
{
    if (!formatContext_)
        return 0;
    // The container's duration is in FFmpeg's AV_TIME_BASE units, microseconds, so 2500999 becomes
    // 2500 ms.
    if (formatContext_->duration != AV_NOPTS_VALUE && formatContext_->duration >= 0)
        return formatContext_->duration / 1000;
    // Audio is asked before video. A missing stream reports -1 and is passed over; if neither
    // knows its length, the result is 0 with a warning.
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

bool MultimediaDecoder::isSupportedMultimedia(const QString &fileName)
{
    return media::isPlayableExtension(fileName);
}

qint64 MultimediaDecoder::streamTimeBaseToMilliseconds(const AVStream *stream, qint64 timestamp)
{
    if (!isUsableTimeBase(stream))
        return 0;
    // Truncation applies to negative timestamps too: with a time base of 1/90000, -135 is -1.5 ms
    // and gives -1.
    return av_rescale_q_rnd(timestamp, stream->time_base, kMilliseconds, AV_ROUND_ZERO);
}

qint64 MultimediaDecoder::millisecondsToStreamTimeBase(const AVStream *stream, qint64 milliseconds)
{
    if (!isUsableTimeBase(stream))
        return 0;
    // With a time base of 1/44100, 5 ms is 220.5 units and becomes 220, so a converted
    // non-negative position is never later than the one asked for.
    return av_rescale_q_rnd(milliseconds, kMilliseconds, stream->time_base, AV_ROUND_ZERO);
}

QString MultimediaDecoder::errorText(int result)
{
    // av_strerror writes a generic text for a code it does not know and always terminates it
    // within the given size, so its result can be ignored.
    char buffer[64] = {};
    av_strerror(result, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer).trimmed();
}
