#pragma once

#include "mediaplayer/decoding/ffmpeg.h"
#include "mediaplayer/decoding/media_pointers.h"
#include "mediaplayer/decoding/multimedia_thread_worker.h"

#include <QByteArray>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Media for the media player's tests, made at test time in a temporary folder with the ffmpeg
// command line, opened with libavformat, and compared with what ffprobe reports. Test thread.
namespace media_test {

// Runs ffmpeg with the arguments, writing the output file last; an empty text on success, else
// what went wrong (the tool missing included).
using Arguments = QList<QByteArray>;
QString generate(const Arguments &arguments, const QString &output);
// ffprobe's timestamps of every frame of the stream ("v:0", "a:0") in the stream's time base, in
// decoding order as ffprobe reads them; an error text instead in *error.
QList<qint64> probeFrameTimestamps(const QString &path, const char *stream, QString *error);

constexpr int kWorkerDeadlineMs = 30000;

// Clips made in a temporary folder of their own.
class ClipFolder
{
public:
    // The clip's path, or empty after a warning saying what went wrong.
    QString clip(const char *name, const Arguments &arguments);
    QString path(const char *name) const;

private:
    QTemporaryDir dir_;
};

// Emits the worker's init for the stream and waits until it has run; whether the worker is Ready.
bool initialise(MultimediaThreadWorker *worker, AVStream *stream);

// Feeds the packets to a decoder, and the end of the stream when asked, until it took every one
// (or failed).
template<typename Decoder> void feed(Decoder *decoder, const QList<QSharedPointer<AVPacket>> &packets, bool endOfStream)
{
    for (const QSharedPointer<AVPacket> &packet : packets)
        decoder->addPacket(packet);
    if (endOfStream)
        decoder->addPacket(media::makeEndOfStreamPacket());
    // The caller judges what came out; a deadline passed shows there as missing frames.
    (void)QTest::qWaitFor(
        [&] { return decoder->inQueueCount() == 0 || decoder->state() == MultimediaThreadWorker::Error; },
        kWorkerDeadlineMs);
}

// An opened media file, or a stream made by hand (no file) whose parameters a test fills.
class Media
{
public:
    Media();
    ~Media();
    Media(const Media &) = delete;
    Media &operator=(const Media &) = delete;

    bool open(const QString &path);
    // Opens the file and gives its best stream of the type, or null.
    AVStream *openStream(const QString &path, AVMediaType type);
    // A hand-made audio stream of the codec, rate and channel count.
    AVStream *addAudioStream(AVCodecID codec, int rate, int channels);
    // A stream of the hand-made context.
    AVStream *addStream(AVMediaType type, AVCodecID codec, AVRational timeBase);
    AVStream *stream(AVMediaType type) const;
    // Every packet of the stream from the current position on.
    QList<QSharedPointer<AVPacket>> readPackets(const AVStream *stream);
    bool seekToStart();

    AVFormatContext *context() const { return context_; }

private:
    AVFormatContext *context_ = nullptr;
    bool opened_ = false;
};

// A packet holding a copy of the bytes.
QSharedPointer<AVPacket> packetOf(const QByteArray &bytes, qint64 pts, qint64 dts, qint64 duration);
// A frame of the size and format with an allocated image, filled by sws from vertical red, green
// and blue stripes. An odd side is converted one longer and cut, so that the subsampled chroma of
// the last column and row holds their own colour.
QSharedPointer<AVFrame> stripedFrame(int width, int height, AVPixelFormat format);

// A named thread that runs a worker and deletes it on its own thread at the end.
class WorkerThread
{
public:
    explicit WorkerThread(const QString &name);
    ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    void adopt(QObject *worker);

private:
    QThread thread_;
    QList<QObject *> workers_;
};

} // namespace media_test
