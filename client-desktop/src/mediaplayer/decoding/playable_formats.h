#pragma once

#include "mediaplayer/decoding/ffmpeg.h"

#include <QSharedPointer>

// Which media the player opens, and the limits an opened item lives under. Media arrives from chat
// partners, so it is untrusted: only the demuxers of the playable containers may probe or open it,
// nothing inside it may open another resource (playlists, concat lists and references to outside
// files are refused), and probing reads a bounded amount. Any thread.
namespace media {

// The demuxers that may open media, as FFmpeg's comma-separated whitelist.
const char *playableDemuxers();

// Readies a freshly allocated context for opening untrusted bytes through its own I/O context:
// the demuxer whitelist, no protocols, an opener that refuses every nested resource, and bounded
// probing. False when FFmpeg is out of memory.
bool restrictFormatContext(AVFormatContext *context, const char *demuxers);

// A container opened from an I/O context, probed and with its streams analysed.
struct OpenedContainer
{
    // Null when the open failed; kept (and closed as it was opened) when only the analysis did.
    QSharedPointer<AVFormatContext> context;
    int openResult = 0; // avformat_open_input's
    int streamInfoResult = 0; // avformat_find_stream_info's
};
// Opens the container behind the I/O context with the restrictions above; the demuxers named may
// open it.
OpenedContainer openContainer(AVIOContext *io, const char *demuxers);

enum class StreamChoice {
    Found,
    NoStreams, // neither an audio nor a video stream
    VideoTooLarge, // the video stream declares more than kMaxVideoPixels
};
// The best audio and the best video stream, either null when the media has none.
StreamChoice chooseStreams(AVFormatContext *context, AVStream **audio, AVStream **video);

// How many nested opens the refusing opener has turned down in this process, for the tests and the
// fuzzer's accounting.
int refusedNestedOpens();

// The largest video frame the player takes on, in pixels (8192 x 8192): a stream that declares more
// is refused before any decoder allocates a frame of its size.
constexpr qint64 kMaxVideoPixels = qint64(8192) * 8192;
// The bytes and time spent probing the container and its streams.
constexpr int kProbeBytes = 2 * 1024 * 1024;
constexpr qint64 kAnalyseMicroseconds = 5 * qint64(AV_TIME_BASE);

} // namespace media
