/*
 * Drives a VideoDecoder that lives on a worker thread and checks the frames, state and log
 * messages it gives back. A test initialises the decoder for a stream, feeds it packets and then
 * takes the ready frames; feeding before initialising is not a valid order here. Thread and
 * decoder are new for each test function and data row, so an Error state cannot leak into the next
 * one, while the clip folder lasts for the whole class.
 */
#include "media_clips.h"
#include "mediaplayer/decoding/media_pointers.h"
#include "mediaplayer/decoding/multimedia_decoder.h"
#include "mediaplayer/decoding/video_decoder.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>

namespace {

// Sorting makes the comparison with ffprobe independent of the order in which frames were listed.
// Duplicates are kept, so a frame lost or delivered twice still shows as a difference.
QList<qint64> sortedPts(const QQueue<QSharedPointer<AVFrame>> &frames)
{
    QList<qint64> pts;
    for (const QSharedPointer<AVFrame> &frame : frames)
        pts.append(frame->pts);
    std::sort(pts.begin(), pts.end());
    return pts;
}

} // namespace

// The video decoder on its own thread, with clips made by ffmpeg.
class TstMediaVideoDecoder : public QObject
{
    Q_OBJECT

private:
    media_test::ClipFolder clips_;
    std::unique_ptr<media_test::WorkerThread> thread_;
    // Handed to thread_ in init() and never deleted here; not to be used once cleanup() has reset
    // thread_.
    VideoDecoder *decoder_ = nullptr;

    // The frames are taken as soon as feed() returns, so the tests count on feed() waiting for the
    // worker. With endOfStream false the codec is not told to give up frames it still holds.
    QQueue<QSharedPointer<AVFrame>> decode(const QList<QSharedPointer<AVPacket>> &packets, bool endOfStream = true)
    {
        media_test::feed(decoder_, packets, endOfStream);
        return decoder_->getReadyFrames();
    }
    // The clip's video stream, the decoder initialised for it; null on a failure.
    AVStream *openClip(media_test::Media &media, const char *name, const media_test::Arguments &arguments)
    {
        AVStream *stream = media.openStream(clips_.clip(name, arguments), AVMEDIA_TYPE_VIDEO);
        return stream && media_test::initialise(decoder_, stream) ? stream : nullptr;
    }
    // 25 frames a second for 2 seconds make 50 frames, unless the codec arguments cut the clip
    // short with -frames:v. Those arguments come last because ffmpeg applies output options after
    // the input they follow.
    static media_test::Arguments testSource(const char *size, const media_test::Arguments &codec)
    {
        return media_test::Arguments {"-f", "lavfi", "-i", QByteArray("testsrc=rate=25:duration=2:size=") + size}
        + codec;
    }

private slots:
    void init()
    {
        thread_ = std::make_unique<media_test::WorkerThread>(QStringLiteral("VideoDecoderThread"));
        decoder_ = new VideoDecoder;
        thread_->adopt(decoder_);
    }
    void cleanup() { thread_.reset(); }

    // As many frames as ffprobe counts, at its times, the ones the codec held at the end included.
    void decodesEveryFrame_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<media_test::Arguments>("arguments");

        // With two b-frames in a row packets arrive in decoding order, not display order, and the
        // codec holds frames back. The last ones come out only if the end of the stream drains it.
        QTest::newRow("mpeg4 with b-frames in mkv")
            << "mpeg4.mkv" << testSource("320x240", {"-c:v", "mpeg4", "-bf", "2", "-g", "12"});
        // An odd width such as 641 shows whether a size gets rounded to an even number on the way;
        // the width check at the end of the test would then fail.
        QTest::newRow("mjpeg of an odd size in mp4")
            << "mjpeg.mp4" << testSource("641x481", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"});
    }
    void decodesEveryFrame()
    {
        QFETCH(QString, file);
        QFETCH(media_test::Arguments, arguments);
        const QString path = clips_.clip(qPrintable(file), arguments);
        QVERIFY(!path.isEmpty());
        QString error;
        QList<qint64> probed = media_test::probeFrameTimestamps(path, "v:0", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        std::sort(probed.begin(), probed.end());

        media_test::Media media;
        QVERIFY(media.open(path));
        AVStream *stream = media.stream(AVMEDIA_TYPE_VIDEO);
        QVERIFY(media_test::initialise(decoder_, stream));
        const QQueue<QSharedPointer<AVFrame>> frames = decode(media.readPackets(stream));
        QCOMPARE(decoder_->state(), MultimediaThreadWorker::Ready);
        // The fixed count, 25 * 2, keeps two equally short or empty lists from passing as equal,
        // and makes first() below valid.
        QCOMPARE(frames.size(), 50);
        QCOMPARE(sortedPts(frames), probed);
        QCOMPARE(frames.first()->width, stream->codecpar->width);
    }

    // A packet without pts takes its dts, copied; without either the frame still passes.
    void missingTimestamps_data()
    {
        QTest::addColumn<qint64>("pts");
        QTest::addColumn<qint64>("dts");
        QTest::addColumn<qint64>("framePts");

        QTest::newRow("dts only") << qint64(AV_NOPTS_VALUE) << qint64(40) << qint64(40);
        QTest::newRow("neither") << qint64(AV_NOPTS_VALUE) << qint64(AV_NOPTS_VALUE) << qint64(AV_NOPTS_VALUE);
        // AV_NOPTS_VALUE is the lowest 64-bit number, so being negative does not mean missing: -40
        // is a real time and comes out unchanged.
        QTest::newRow("negative pts") << qint64(-40) << qint64(-40) << qint64(-40);
    }
    void missingTimestamps()
    {
        QFETCH(qint64, pts);
        QFETCH(qint64, dts);
        QFETCH(qint64, framePts);
        media_test::Media media;
        AVStream *stream = openClip(media, "stamps.mkv", testSource("64x48", {"-c:v", "mjpeg", "-frames:v", "1"}));
        QVERIFY(stream);
        QList<QSharedPointer<AVPacket>> packets = media.readPackets(stream);
        QCOMPARE(packets.size(), 1);
        // The stamps are overwritten after demuxing, since the container would give the packet
        // times of its own.
        packets.first()->pts = pts;
        packets.first()->dts = dts;
        // Expected only in the row without either stamp: QTest fails a test whose ignored message
        // never arrives.
        if (framePts == AV_NOPTS_VALUE)
            QTest::ignoreMessage(QtWarningMsg, "onProcess Frame doesn't have presentation timestamp.");
        const QQueue<QSharedPointer<AVFrame>> frames = decode(packets);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first()->pts, framePts);
    }

    // A seek starts decoding over from a new codec context: what came before it is gone, and the
    // whole stream decodes again from the start.
    void seekRebuildsTheCodec()
    {
        media_test::Media media;
        AVStream *stream = openClip(media, "seek.mkv", testSource("160x120", {"-c:v", "mpeg4", "-g", "10"}));
        QVERIFY(stream);
        const QList<QSharedPointer<AVPacket>> packets = media.readPackets(stream);
        // The first 20 of 50 packets, without an end of stream. The frames they finish are taken
        // and thrown away here, so the empty check below is about what clearPending() leaves
        // behind.
        decode(packets.mid(0, 20), false);
        decoder_->clearPending();
        QCOMPARE(decoder_->state(), MultimediaThreadWorker::Ready);
        QVERIFY(decoder_->getReadyFrames().isEmpty());
        // The same packet objects go in again from the start, so the first pass must have left
        // their data intact.
        const QQueue<QSharedPointer<AVFrame>> frames = decode(packets);
        // No b-frames are requested and each packet holds one frame, so the counts must match. A
        // frame left over from before the seek would raise the count or displace time 0 from the
        // front.
        QCOMPARE(frames.size(), packets.size());
        QCOMPARE(frames.first()->pts, qint64(0));
    }

    // A stream without a coded size: the decoder takes the frames' size for itself and leaves the
    // demuxer's stream as it was.
    void streamWithoutSizeIsLeftAlone()
    {
        media_test::Media media;
        AVStream *stream = media.openStream(
            clips_.clip("nosize.mkv", testSource("96x64", {"-c:v", "mjpeg", "-frames:v", "2"})), AVMEDIA_TYPE_VIDEO);
        QVERIFY(stream);
        // Cleared before initialising, so the decoder starts from a size of 0 x 0. Each MJPEG
        // picture carries its size in its own header, which is where 96 x 64 can still come from.
        stream->codecpar->width = 0;
        stream->codecpar->height = 0;
        QVERIFY(media_test::initialise(decoder_, stream));
        const QQueue<QSharedPointer<AVFrame>> frames = decode(media.readPackets(stream));
        QCOMPARE(frames.size(), 2);
        QCOMPARE(QSize(frames.first()->width, frames.first()->height), QSize(96, 64));
        QCOMPARE(QSize(stream->codecpar->width, stream->codecpar->height), QSize(0, 0));
    }

    void unusableStreams_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("message");

        // A negative type stands for a null stream; the test then adds none.
        QTest::newRow("no stream") << -1 << 0 << 0 << "initCodec Video stream is not set.";
        // FLAC is a real codec, so the rejection must come from the stream's type and not from a
        // failed codec lookup.
        QTest::newRow("an audio stream") << int(AVMEDIA_TYPE_AUDIO) << int(AV_CODEC_ID_FLAC) << 0
                                         << "initCodec Stream is not valid format.";
        QTest::newRow("unknown codec") << int(AVMEDIA_TYPE_VIDEO) << int(AV_CODEC_ID_NONE) << 64
                                       << "initCodec Video codec not found.";
        // The codec is found, but 100000 * 100000 is 10^10 pixels, more than a signed 32-bit
        // integer can count, so opening the context must fail.
        QTest::newRow("100000 pixels a side") << int(AVMEDIA_TYPE_VIDEO) << int(AV_CODEC_ID_MJPEG) << 100000
                                              << "initCodec Video codec context not opened!";
    }
    void unusableStreams()
    {
        QFETCH(int, type);
        QFETCH(int, codec);
        QFETCH(int, side);
        QFETCH(QString, message);
        media_test::Media media;
        AVStream *stream = nullptr;
        if (type >= 0) {
            stream = media.addStream(AVMediaType(type), AVCodecID(codec), AVRational {1, 25});
            stream->codecpar->width = side;
            stream->codecpar->height = side;
        }
        // Registered before initialising, because the message is logged during that call. The
        // exact text tells which check refused the stream, as the final state is Error in each
        // row.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
        QVERIFY(!media_test::initialise(decoder_, stream));
        QCOMPARE(decoder_->state(), MultimediaThreadWorker::Error);
    }

    // Broken packets end in Error or are dropped; the decoder never hangs or reads past a packet.
    void badPackets_data()
    {
        QTest::addColumn<QString>("kind");

        // No branch below handles this kind, so the bytes stay empty.
        QTest::newRow("empty") << "empty";
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("50 MB of zeros") << "huge";
    }
    void badPackets()
    {
        QFETCH(QString, kind);
        media_test::Media media;
        AVStream *stream = openClip(media, "bad.mkv", testSource("64x48", {"-c:v", "mjpeg", "-frames:v", "3"}));
        QVERIFY(stream);
        const QList<QSharedPointer<AVPacket>> packets = media.readPackets(stream);
        // A deep copy, so cutting it in half leaves the demuxed packet untouched.
        const QByteArray good(reinterpret_cast<const char *>(packets.first()->data), packets.first()->size);
        QByteArray bytes;
        if (kind == QLatin1String("truncated"))
            bytes = good.left(good.size() / 2);
        else if (kind == QLatin1String("garbage"))
            bytes = QByteArray(4096, '\xA5');
        else if (kind == QLatin1String("huge"))
            bytes = QByteArray(50 * 1024 * 1024, '\0');
        // The bad packet goes first and two intact ones follow, which shows whether the decoder
        // can carry on after it.
        const QList<QSharedPointer<AVPacket>> fed {media_test::packetOf(bytes, 0, 0, 1), packets.at(1), packets.at(2)};
        // Counted on this thread: the decoder signals on its own.
        QObject here;
        int errors = 0;
        QObject::connect(
            decoder_, &MultimediaThreadWorker::error, &here, [&errors] { ++errors; }, Qt::QueuedConnection);
        const QQueue<QSharedPointer<AVFrame>> frames = decode(fed);
        // Either outcome is accepted, since it depends on how the codec takes the bytes; each has
        // its own rules for the queue and the signal.
        if (decoder_->state() == MultimediaThreadWorker::Error) {
            QTRY_COMPARE_WITH_TIMEOUT(errors, 1, 5000);
            // Delivers signals already queued for this thread, so a second error would be counted
            // before the next check.
            QCoreApplication::processEvents();
            QCOMPARE(errors, 1);
            // After an error the decoder stops with packets still waiting instead of working
            // through the rest.
            QVERIFY(decoder_->inQueueCount() > 0);
        } else {
            QCOMPARE(decoder_->inQueueCount(), 0);
            // Both intact packets must give a frame. A third is allowed, because a damaged picture
            // may still decode in part.
            QVERIFY(frames.size() >= 2);
        }
    }
};

ZORBEL_TEST(TstMediaVideoDecoder)
#include "tst_media_video_decoder.moc"
