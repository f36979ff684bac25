#include "mediaplayer/playable_formats.h"

#include <QAtomicInt>
#include <QStringList>
#include <QVector>

namespace media {

namespace {

QAtomicInt refusedOpens;

// The extensions known to play whatever demuxers the library was built with.
const QStringList &knownExtensions()
{
    static const QStringList extensions {
        QStringLiteral("3ga"),  QStringLiteral("mp2"),  QStringLiteral("mp3"), QStringLiteral("wma"),
        QStringLiteral("wav"),  QStringLiteral("flac"), QStringLiteral("m4r"), QStringLiteral("m4p"),
        QStringLiteral("opus"), QStringLiteral("avi"),  QStringLiteral("mp4"), QStringLiteral("wmv"),
        QStringLiteral("mov"),  QStringLiteral("qt"),   QStringLiteral("vob"), QStringLiteral("mpg"),
        QStringLiteral("mpeg"), QStringLiteral("3gp"),  QStringLiteral("flv"), QStringLiteral("webm"),
        QStringLiteral("ogg"),  QStringLiteral("ogv"),  QStringLiteral("mkv"), QStringLiteral("mts"),
    };
    return extensions;
}

// The containers behind those extensions, by FFmpeg's demuxer names: MPEG audio, ASF (wma, wmv),
// WAV, FLAC, the ISO family (mp4, mov, qt, m4r, m4p, 3gp, 3ga), Ogg (opus, ogv), AVI, MPEG program
// streams (vob, mpg), FLV, Matroska and WebM, MPEG transport streams (mts).
constexpr char kDemuxers[] = "mp3,asf,wav,flac,mov,mp4,m4a,3gp,3g2,mj2,ogg,avi,mpeg,flv,matroska,webm,mpegts";

// A nested resource (a playlist entry, a concat list's file, a reference to an outside track)
// would reach the file system or the network on the media's say: always refused.
int refuseNestedOpen(AVFormatContext *, AVIOContext **pb, const char *, int, AVDictionary **)
{
    *pb = nullptr;
    refusedOpens.fetchAndAddOrdered(1);
    return AVERROR(EPERM);
}

} // namespace

bool isPlayableExtension(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = fileName.mid(dot + 1);
    if (extension.isEmpty())
        return false;
    if (knownExtensions().contains(extension))
        return true;
    // The library knows the extension as a demuxer's name: only a playable container counts, not
    // a raw stream or a data format that shares a name with an extension (bin, tty).
    const AVInputFormat *format = av_find_input_format(extension.toLatin1().constData());
    return format && av_match_list(format->name, kDemuxers, ',') > 0;
}

const char *playableDemuxers()
{
    return kDemuxers;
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
