// A media attachment from another user, as the player opens it: the bytes through the demuxer's
// I/O over a buffer, the restricted open and the stream choice, then up to 200 packets and the end
// of the stream through the four stream workers run inline on this thread (audio decoder; video
// decoder, scaler and frame adapter). FFmpeg's single allocations are capped; run with
// -rss_limit_mb to cap the whole. Whatever comes out must fit what went in: audio frames hold
// whole float samples of their channels, and every video frame is no larger than the scaler's
// limit and in the surface's format, and the reads stay inside the bytes.
#include "mediaplayer/decoding/audio_decoder.h"
#include "mediaplayer/decoding/ffmpeg_qt_video_adapter.h"
#include "mediaplayer/decoding/media_pointers.h"
#include "mediaplayer/decoding/multimedia_decoder.h"
#include "mediaplayer/decoding/playable_formats.h"
#include "mediaplayer/decoding/video_decoder.h"
#include "mediaplayer/decoding/video_scaler.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr int kMaxPackets = 200;
const QSize kMaxFrame(640, 480);

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_media_demux";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *application = new QCoreApplication(argc, argv);
    (void)application;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Workers
{
    AudioDecoder audio;
    VideoDecoder video;
    VideoScaler scaler;
    FFmpegQtVideoAdapter adapter;
    AVStream *audioStream = nullptr;
    AVStream *videoStream = nullptr;

    // The video decoder's passes are queued even on its own thread: they are run here until its
    // packet is used up.
    void runVideo()
    {
        for (int pass = 0; pass < 64 && video.inQueueCount() > 0 && video.state() == MultimediaThreadWorker::Ready;
             ++pass)
            video.onProcess();
        const QQueue<QSharedPointer<AVFrame>> decoded = video.getReadyFrames();
        if (!decoded.isEmpty())
            scaler.addFrames(decoded);
        const QQueue<QSharedPointer<AVFrame>> scaled = scaler.getReadyFrames();
        if (!scaled.isEmpty())
            adapter.addFrames(scaled);
        for (const QVideoFrame &frame : adapter.getReadyFrames()) {
            // The scaler fits one side to the limit (a side of odd length is padded by one).
            check(frame.width() <= kMaxFrame.width() + 1 || frame.height() <= kMaxFrame.height() + 1);
            check(frame.pixelFormat() == QVideoFrame::Format_RGB32);
        }
    }
    void takeAudio()
    {
        for (const AudioDecoder::Frame &frame : audio.getReadyFrames()) {
            check(frame.channelCount > 0 && frame.sampleRate > 0);
            check(frame.data.size() % (frame.channelCount * 4) == 0);
            check(frame.endMs >= frame.startMs);
        }
    }
    void feed(const QSharedPointer<AVPacket> &packet, bool toAudio)
    {
        if (toAudio) {
            audio.addPacket(packet);
            takeAudio();
        } else {
            video.addPacket(packet);
            runVideo();
        }
    }
};

void decode(AVFormatContext *context, AVStream *audioStream, AVStream *videoStream)
{
    Workers workers;
    workers.scaler.setMaxSize(kMaxFrame);
    workers.scaler.setAcceptableFormats(FFmpegQtVideoAdapter::convertQtFormatsToFFmpeg({QVideoFrame::Format_RGB32}));
    if (audioStream)
        workers.audio.onInit(audioStream);
    if (videoStream) {
        workers.video.onInit(videoStream);
        workers.scaler.onInit(videoStream);
        workers.adapter.onInit(videoStream);
    }
    for (int read = 0; read < kMaxPackets; ++read) {
        QSharedPointer<AVPacket> packet = media::makePacket();
        if (av_read_frame(context, packet.data()) < 0)
            break;
        if (audioStream && packet->stream_index == audioStream->index)
            workers.feed(packet, true);
        else if (videoStream && packet->stream_index == videoStream->index)
            workers.feed(packet, false);
    }
    if (audioStream)
        workers.feed(media::makeEndOfStreamPacket(), true);
    if (videoStream)
        workers.feed(media::makeEndOfStreamPacket(), false);
    // The passes the workers queued for themselves find nothing left.
    QCoreApplication::processEvents();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ensureApplication();
    av_log_set_level(AV_LOG_QUIET);
    // The workers log every broken packet; at thousands of inputs a second that is all the run would do.
    QLoggingCategory::setFilterRules(QStringLiteral("app.*=false"));
    // No single allocation of FFmpeg's above 256 MiB, whatever the media claims.
    av_max_alloc(256 * 1024 * 1024);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    auto *ioBuffer = static_cast<unsigned char *>(av_malloc(0x10000));
    AVIOContext *io = avio_alloc_context(ioBuffer, 0x10000, 0, &buffer, &MultimediaDecoder::readPacket, nullptr,
                                         &MultimediaDecoder::seek);
    {
        const media::OpenedContainer opened = media::openContainer(io, media::playableDemuxers());
        AVStream *audio = nullptr;
        AVStream *video = nullptr;
        if (opened.context && opened.streamInfoResult >= 0
            && media::chooseStreams(opened.context.data(), &audio, &video) == media::StreamChoice::Found)
            decode(opened.context.data(), audio, video);
        // Every read stayed inside the bytes.
        check(buffer.pos() >= 0 && buffer.pos() <= bytes.size());
    }
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 0;
}
