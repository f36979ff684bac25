/*
 * Converts timestamps between a stream's time base and milliseconds and turns FFmpeg result codes
 * into text, keeping no state.
 */
#include "mediaplayer/multimedia_decoder.h"

namespace {

constexpr AVRational kMilliseconds {1, 1000};

bool isUsableTimeBase(const AVStream *stream)
{
    return stream && stream->time_base.num > 0 && stream->time_base.den > 0;
}

} // namespace

qint64 MultimediaDecoder::streamTimeBaseToMilliseconds(const AVStream *stream, qint64 timestamp)
{
    if (!isUsableTimeBase(stream))
        return 0;
    // With a time base of 1/90000, 135000 gives 1500 ms; 135089 is 1500.99 ms and also gives 1500.
    return av_rescale_q_rnd(timestamp, stream->time_base, kMilliseconds, AV_ROUND_ZERO);
}

qint64 MultimediaDecoder::millisecondsToStreamTimeBase(const AVStream *stream, qint64 milliseconds)
{
    if (!isUsableTimeBase(stream))
        return 0;
    return av_rescale_q_rnd(milliseconds, kMilliseconds, stream->time_base, AV_ROUND_ZERO);
}

QString MultimediaDecoder::errorText(int result)
{
    char buffer[64] = {};
    av_strerror(result, buffer, sizeof(buffer));
    return QString::fromUtf8(buffer).trimmed();
}
