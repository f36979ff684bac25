/*
 * Makes media with the command line tools and reads, builds or decodes it through FFmpeg's
 * libraries. ClipFolder turns generate()'s error text into a warning and an empty path, which
 * Media::openStream() answers with null. Media owns one format context, read from a file or filled
 * by hand, and the streams it hands out die with it. WorkerThread owns the workers it adopts.
 */
#include "media_clips.h"

#include "core/utils/async_utils.h"
#include "mediaplayer/decoding/media_pointers.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace media_test {

namespace {

constexpr int kToolDeadlineMs = 60000;

// Gives an empty text on success and the reason otherwise. The tool's output is filled in on
// success alone; a null output drops it.
QString runTool(const QString &tool, const QStringList &arguments, QByteArray *output)
{
    if (QStandardPaths::findExecutable(tool).isEmpty())
        return QStringLiteral("the %1 command is missing (scripts/install-deps installs it)").arg(tool);
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(kToolDeadlineMs)) {
        process.kill();
        // The killed process is waited for, so that it has ended before its QProcess is destroyed.
        process.waitForFinished();
        return QStringLiteral("%1 did not finish").arg(tool);
    }
    // The exit code means nothing after a crash, so the exit status is looked at first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("%1 failed: %2").arg(tool, QString::fromUtf8(process.readAllStandardError()));
    if (output)
        *output = process.readAllStandardOutput();
    return {};
}

} // namespace

QString generate(const Arguments &arguments, const QString &output)
{
    QStringList all;
    // With no terminal to ask, -nostdin keeps ffmpeg from waiting for input and -y lets it
    // overwrite an earlier clip of the same name.
    for (const QByteArray &argument : Arguments {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments)
        all.append(QString::fromUtf8(argument));
    all.append(output);
    return runTool(QStringLiteral("ffmpeg"), all, nullptr);
}

QList<qint64> probeFrameTimestamps(const QString &path, const char *stream, QString *error)
{
    QByteArray output;
    *error = runTool(QStringLiteral("ffprobe"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                      QString::fromLatin1(stream), QStringLiteral("-show_entries"), QStringLiteral("frame=pts"),
                      QStringLiteral("-of"), QStringLiteral("csv=p=0"), path},
                     &output);
    // The csv=p=0 form prints bare numbers, one frame a line: "0\n512\n" gives 0 and 512, and the
    // empty last piece is skipped. After a failure the output is empty, and so is the list.
    QList<qint64> timestamps;
    for (const QByteArray &line : output.split('\n')) {
        const QByteArray field = line.trimmed();
        if (!field.isEmpty())
            timestamps.append(field.toLongLong());
    }
    return timestamps;
}

QString ClipFolder::clip(const char *name, const Arguments &arguments)
{
    const QString file = path(name);
    const QString error = generate(arguments, file);
    if (!error.isEmpty())
        qWarning().noquote() << error;
    return error.isEmpty() ? file : QString();
}

QString ClipFolder::path(const char *name) const
{
    return dir_.filePath(QString::fromLatin1(name));
}

bool initialise(MultimediaThreadWorker *worker, AVStream *stream)
{
    worker->initFor(stream);
    // Waiting for the worker to leave Uninitialized, not for Ready, lets a failed init end the
    // wait at once.
    return QTest::qWaitFor([&] { return worker->state() != MultimediaThreadWorker::Uninitialized; }, kWorkerDeadlineMs)
        && worker->state() == MultimediaThreadWorker::Ready;
}

Media::Media() = default;

Media::~Media()
{
    // A context opened from a file also holds its input, which avformat_free_context would leave
    // open. Both calls accept null, as after a failed open.
    if (opened_)
        avformat_close_input(&context_);
    else
        avformat_free_context(context_);
}

bool Media::open(const QString &path)
{
    if (avformat_open_input(&context_, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return false;
    // Set before the streams are probed, so the destructor closes the input even if probing fails.
    opened_ = true;
    return avformat_find_stream_info(context_, nullptr) >= 0;
}

AVStream *Media::openStream(const QString &path, AVMediaType type)
{
    return !path.isEmpty() && open(path) ? stream(type) : nullptr;
}

AVStream *Media::addAudioStream(AVCodecID codec, int rate, int channels)
{
    // One tick is one sample: at 48000 Hz a pts of 48000 is one second. A rate of 0 gets the time
    // base 1/1, as a denominator of 0 is not valid, while the parameters keep the 0.
    AVStream *added = addStream(AVMEDIA_TYPE_AUDIO, codec, AVRational {1, rate > 0 ? rate : 1});
    added->codecpar->sample_rate = rate;
    if (channels > 0)
        av_channel_layout_default(&added->codecpar->ch_layout, channels);
    return added;
}

AVStream *Media::addStream(AVMediaType type, AVCodecID codec, AVRational timeBase)
{
    if (!context_)
        context_ = avformat_alloc_context();
    AVStream *stream = avformat_new_stream(context_, nullptr);
    stream->codecpar->codec_type = type;
    stream->codecpar->codec_id = codec;
    stream->time_base = timeBase;
    return stream;
}

AVStream *Media::stream(AVMediaType type) const
{
    const int index = av_find_best_stream(context_, type, -1, -1, nullptr, 0);
    return index < 0 ? nullptr : context_->streams[index];
}

QList<QSharedPointer<AVPacket>> Media::readPackets(const AVStream *stream)
{
    QList<QSharedPointer<AVPacket>> packets;
    for (;;) {
        // A fresh packet for each read, since the list keeps the earlier ones. Other streams'
        // packets are read and dropped, so reading a second stream needs seekToStart() first.
        QSharedPointer<AVPacket> packet = media::makePacket();
        if (av_read_frame(context_, packet.data()) < 0)
            return packets;
        if (packet->stream_index == stream->index)
            packets.append(packet);
    }
}

bool Media::seekToStart()
{
    // Stream -1 counts in AV_TIME_BASE units. The range ends at 0, so the seek may land on a key
    // frame before 0 but not after it.
    return avformat_seek_file(context_, -1, INT64_MIN, 0, 0, 0) >= 0;
}

QSharedPointer<AVPacket> packetOf(const QByteArray &bytes, qint64 pts, qint64 dts, qint64 duration)
{
    QSharedPointer<AVPacket> packet = media::makePacket();
    // Allocates the zeroed padding that decoders may read past the data, which a packet pointing
    // at the bare bytes would lack.
    if (av_new_packet(packet.data(), bytes.size()) < 0)
        return {};
    if (!bytes.isEmpty())
        memcpy(packet->data, bytes.constData(), size_t(bytes.size()));
    packet->pts = pts;
    packet->dts = dts;
    packet->duration = duration;
    return packet;
}

QSharedPointer<AVFrame> stripedFrame(int width, int height, AVPixelFormat format)
{
    const int evenWidth = width + (width & 1);
    const int evenHeight = height + (height & 1);
    QSharedPointer<AVFrame> rgb = media::makeFrame();
    rgb->width = evenWidth;
    rgb->height = evenHeight;
    rgb->format = AV_PIX_FMT_RGB24;
    av_frame_get_buffer(rgb.data(), 0);
    for (int y = 0; y < evenHeight; ++y) {
        // Rows may be padded, so each starts at a multiple of linesize, not of three times the
        // width.
        uint8_t *line = rgb->data[0] + qint64(y) * rgb->linesize[0];
        for (int x = 0; x < evenWidth; ++x) {
            // Stripes are measured by the asked width. For 5 columns made 6, x = 0 and 1 are red,
            // 2 and 3 green, 4 blue; x = 5 gives 3, which qMin brings back to blue.
            const int stripe = qMin(2, x * 3 / width);
            line[x * 3 + 0] = stripe == 0 ? 255 : 0;
            line[x * 3 + 1] = stripe == 1 ? 255 : 0;
            line[x * 3 + 2] = stripe == 2 ? 255 : 0;
        }
    }
    QSharedPointer<AVFrame> converted = rgb;
    if (format != AV_PIX_FMT_RGB24) {
        converted = media::makeFrame();
        converted->width = evenWidth;
        converted->height = evenHeight;
        converted->format = format;
        av_frame_get_buffer(converted.data(), 0);
        SwsContext *scale = sws_getContext(evenWidth, evenHeight, AV_PIX_FMT_RGB24, evenWidth, evenHeight, format,
                                           SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        sws_scale(scale, rgb->data, rgb->linesize, 0, evenHeight, converted->data, converted->linesize);
        sws_freeContext(scale);
    }
    // The cut changes the stated size alone; the image keeps its even allocation.
    converted->width = width;
    converted->height = height;
    return converted;
}

WorkerThread::WorkerThread(const QString &name)
{
    thread_.setObjectName(name);
    thread_.start();
}

WorkerThread::~WorkerThread()
{
    // Must come before quit(): the deletion runs on the worker's thread, which needs its event
    // loop to take the call.
    for (QObject *worker : qAsConst(workers_))
        invokeBlocking(worker, [worker] { delete worker; });
    thread_.quit();
    // Destroying a QThread that still runs aborts the program.
    thread_.wait();
}

void WorkerThread::adopt(QObject *worker)
{
    // Qt moves an object only from the thread it lives on and only without a parent. From here on
    // the worker is this class's to delete.
    worker->moveToThread(&thread_);
    workers_.append(worker);
}

} // namespace media_test
