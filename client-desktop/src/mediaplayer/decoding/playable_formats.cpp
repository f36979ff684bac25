#include "mediaplayer/decoding/playable_formats.h"

#include "mediaplayer/playable_extensions.h"

#include <QAtomicInt>
#include <QVector>

namespace media {

namespace {

QAtomicInt refusedOpens;

// A nested resource (a playlist entry, a concat list's file, a reference to an outside track)
// would reach the file system or the network on the media's say: always refused.
int refuseNestedOpen(AVFormatContext *, AVIOContext **pb, const char *, int, AVDictionary **)
{
    *pb = nullptr;
    refusedOpens.fetchAndAddOrdered(1);
    return AVERROR(EPERM);
}

} // namespace

const char *playableDemuxers()
{
    return kPlayableDemuxers;
}

bool restrictFormatContext(AVFormatContext *context, const char *demuxers)
{
    context->format_whitelist = av_strdup(demuxers);
    // No protocol is on the list, so nothing the media names can be opened through one.
    context->protocol_whitelist = av_strdup(",");
    context->io_open = refuseNestedOpen;
    context->probesize = kProbeBytes;
    context->format_probesize = kProbeBytes;
    context->max_analyze_duration = kAnalyseMicroseconds;
    return context->format_whitelist && context->protocol_whitelist;
}

OpenedContainer openContainer(AVIOContext *io, const char *demuxers)
{
    OpenedContainer opened;
    AVFormatContext *context = avformat_alloc_context();
    if (!context || !restrictFormatContext(context, demuxers)) {
        avformat_free_context(context);
        opened.openResult = AVERROR(ENOMEM);
        return opened;
    }
    context->flags |= AVFMT_FLAG_GENPTS;
    context->pb = io;
    // A failed open frees the context itself; only an opened one is kept, and closed as it was opened.
    opened.openResult = avformat_open_input(&context, nullptr, nullptr, nullptr);
    if (opened.openResult != 0)
        return opened;
    opened.context.reset(context, [](AVFormatContext *c) { avformat_close_input(&c); });
    av_format_inject_global_side_data(context);
    // The decoders that probe the streams refuse frames larger than the player takes on, so that a
    // stream claiming a huge size cannot make them allocate it.
    QVector<AVDictionary *> codecOptions(int(context->nb_streams), nullptr);
    for (AVDictionary *&options : codecOptions)
        av_dict_set_int(&options, "max_pixels", kMaxVideoPixels, 0);
    opened.streamInfoResult = avformat_find_stream_info(context, codecOptions.data());
    for (AVDictionary *&options : codecOptions)
        av_dict_free(&options);
    return opened;
}

StreamChoice chooseStreams(AVFormatContext *context, AVStream **audio, AVStream **video)
{
    *audio = nullptr;
    *video = nullptr;
    const int audioIndex = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const int videoIndex = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (audioIndex < 0 && videoIndex < 0)
        return StreamChoice::NoStreams;
    AVStream *videoStream = videoIndex >= 0 ? context->streams[videoIndex] : nullptr;
    if (videoStream && qint64(videoStream->codecpar->width) * videoStream->codecpar->height > kMaxVideoPixels)
        return StreamChoice::VideoTooLarge;
    *audio = audioIndex >= 0 ? context->streams[audioIndex] : nullptr;
    *video = videoStream;
    return StreamChoice::Found;
}

int refusedNestedOpens()
{
    return refusedOpens.loadAcquire();
}

} // namespace media
