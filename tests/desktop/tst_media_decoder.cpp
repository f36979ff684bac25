#include "media_clips.h"
#include "mediaplayer/decoding/moved_object_hand_over.h"
#include "mediaplayer/decoding/multimedia_decoder.h"
#include "mediaplayer/decoding/playable_formats.h"
#include "test_registry.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QtEndian>
#include <QTest>

#include <sys/stat.h>

namespace media_decoder_test {

constexpr int kDeadlineMs = 30000;

const media_test::Arguments kAudioOnly {"-f",  "lavfi", "-i",   "sine=frequency=440:sample_rate=48000:duration=2",
                                        "-ac", "2",     "-c:a", "flac"};
const media_test::Arguments kVideoOnly {
    "-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=4", "-c:v", "mpeg4", "-g", "25", "-bf", "0"};
const media_test::Arguments kAudioAndVideo {"-f",       "lavfi", "-i",   "testsrc=size=160x120:rate=25:duration=2",
                                            "-f",       "lavfi", "-i",   "sine=sample_rate=48000:duration=2",
                                            "-c:v",     "mpeg4", "-c:a", "flac",
                                            "-shortest"};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The demuxer on a thread of its own, as the player runs it, with every frame it delivers taken on
// the test thread.
class DecoderRig
{
public:
    DecoderRig()
    {
        thread_.setObjectName(QStringLiteral("MultimediaDecoderThread"));
        decoder_->moveToThread(&thread_);
        releaseAtItsEnd(&thread_);
        thread_.start();
        decoder_->setSurfaceFormats({QVideoFrame::Format_RGB32});
        decoder_->setMaxFrameSize(QSize(1280, 800));
        // As the player does, frames announced while an item loads are left alone: they may be
        // the previous item's, announced before the load reached the decoder's thread, and the
        // load's reset empties the queues they wait in.
        QObject::connect(decoder_.get(), &MultimediaDecoder::audioFramesReady, &context_, [this] {
            if (!loading_)
                audio.append(decoder_->audioDecoder()->getReadyFrames());
        });
        QObject::connect(decoder_.get(), &MultimediaDecoder::videoFramesReady, &context_, [this] {
            if (!loading_)
                video.append(decoder_->videoAdapter()->getReadyFrames());
        });
    }
    // The decoder is deleted here after its thread ended, as the player deletes it.
    ~DecoderRig() { stopAndWait(&thread_); }

    MultimediaDecoder *operator->() { return decoder_.get(); }
    MultimediaDecoder *get() { return decoder_.get(); }

    // Loads the bytes and waits until the demuxer is Ready or has failed; its state then.
    MultimediaDecoder::State load(const QByteArray &bytes)
    {
        audio.clear();
        video.clear();
        // A load resets to Idle silently; the change it then signals is its answer. Counted on
        // this thread: the decoder signals on its own, where a spy would be written while this
        // thread reads it.
        QObject here;
        int changes = 0;
        QObject::connect(
            decoder_.get(), &MultimediaDecoder::stateChanged, &here, [&changes] { ++changes; }, Qt::QueuedConnection);
        loading_ = true;
        emit decoder_->setMultimedia(bytes);
        // A deadline passed shows in the state the caller compares.
        (void)QTest::qWaitFor([&] { return changes > 0 && settled(); }, kDeadlineMs);
        loading_ = false;
        return decoder_->state();
    }
    // Requests packets until the demuxer has read its last one (or failed), taking what it gives.
    MultimediaDecoder::State readToEnd()
    {
        (void)QTest::qWaitFor(
            [&] {
                const MultimediaDecoder::State state = decoder_->state();
                if (state == MultimediaDecoder::Finished || state == MultimediaDecoder::Error)
                    return true;
                emit decoder_->requestNextFrame();
                return false;
            },
            kDeadlineMs);
        return decoder_->state();
    }

    QList<AudioDecoder::Frame> audio;
    QList<QVideoFrame> video;

private:
    bool settled()
    {
        const MultimediaDecoder::State state = decoder_->state();
        return state == MultimediaDecoder::Ready || state == MultimediaDecoder::Error;
    }

    QThread thread_;
    std::unique_ptr<MultimediaDecoder> decoder_ = std::make_unique<MultimediaDecoder>();
    QObject context_;
    bool loading_ = false;
};

// The first bytes of a box of the type in an ISO file, or -1.
int boxOffset(const QByteArray &bytes, const char *type)
{
    const int at = bytes.indexOf(type);
    return at < 4 ? -1 : at - 4;
}

} // namespace media_decoder_test

namespace mdt = media_decoder_test;

// The demuxer: its I/O over the item's bytes, opening and readiness, reading one packet per
// request, seeking, and what it does with media that is broken or hostile.
class TstMediaDecoder : public QObject
{
    Q_OBJECT

    media_test::ClipFolder clips_;

private slots:
    void seekCallback_data()
    {
        QTest::addColumn<int>("whence");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("result");
        // The buffer holds 100 bytes and stands at 10.
        QTest::newRow("from the start") << int(SEEK_SET) << qint64(20) << qint64(20);
        QTest::newRow("from the current position") << int(SEEK_CUR) << qint64(5) << qint64(15);
        QTest::newRow("back from the current position") << int(SEEK_CUR) << qint64(-10) << qint64(0);
        QTest::newRow("from the end") << int(SEEK_END) << qint64(-10) << qint64(90);
        QTest::newRow("to the very end") << int(SEEK_END) << qint64(0) << qint64(100);
        QTest::newRow("the size") << int(AVSEEK_SIZE) << qint64(0) << qint64(100);
        QTest::newRow("forced, from the start") << int(SEEK_SET | AVSEEK_FORCE) << qint64(30) << qint64(30);
        QTest::newRow("forced, from the end") << int(SEEK_END | AVSEEK_FORCE) << qint64(-1) << qint64(99);
        QTest::newRow("before the start") << int(SEEK_SET) << qint64(-1) << qint64(-1);
        QTest::newRow("past the end") << int(SEEK_END) << qint64(1) << qint64(-1);
        QTest::newRow("unknown whence") << 7 << qint64(0) << qint64(-1);
    }
    void seekCallback()
    {
        QFETCH(int, whence);
        QFETCH(qint64, offset);
        QFETCH(qint64, result);
        QByteArray bytes(100, 'x');
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(buffer.seek(10));
        QCOMPARE(MultimediaDecoder::seek(&buffer, offset, whence), result);
        QCOMPARE(buffer.pos(), result >= 0 && whence != AVSEEK_SIZE ? result : qint64(10));
    }

    // The reads return what is left, then the end of the bytes; never a byte outside them.
    void readCallbackStopsAtTheEnd()
    {
        QByteArray bytes("0123456789");
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QVERIFY(buffer.seek(6));
        QByteArray out(16, '.');
        auto *target = reinterpret_cast<uint8_t *>(out.data());
        QCOMPARE(MultimediaDecoder::readPacket(&buffer, target, 16), 4);
        QCOMPARE(out, QByteArray("6789............"));
        QCOMPARE(MultimediaDecoder::readPacket(&buffer, target, 16), AVERROR_EOF);
    }

    void readiness_data()
    {
        QTest::addColumn<media_test::Arguments>("arguments");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("video");
        QTest::newRow("audio only") << mdt::kAudioOnly << "audio.mkv" << true << false;
        QTest::newRow("video only") << mdt::kVideoOnly << "video.mp4" << false << true;
        QTest::newRow("audio and video") << mdt::kAudioAndVideo << "both.mkv" << true << true;
    }
    // Ready once the workers of the item's streams are; the length is the container's.
    void readiness()
    {
        QFETCH(media_test::Arguments, arguments);
        QFETCH(QString, name);
        QFETCH(bool, audio);
        QFETCH(bool, video);
        const QString path = clips_.clip(name.toLatin1().constData(), arguments);
        QVERIFY(!path.isEmpty());
        media_test::Media reference;
        QVERIFY(reference.open(path));

        mdt::DecoderRig rig;
        QCOMPARE(rig.load(mdt::readFile(path)), MultimediaDecoder::Ready);
        QCOMPARE(rig->hasAudio(), audio);
        QCOMPARE(rig->hasVideo(), video);
        QCOMPARE(rig->duration(), reference.context()->duration / 1000);
        QCOMPARE(rig.readToEnd(), MultimediaDecoder::Finished);
        QCOMPARE(rig.audio.isEmpty(), !audio);
        QCOMPARE(rig.video.isEmpty(), !video);
    }

    // Requests that come while a decoder holds its packet wait and are replayed one by one: each
    // request puts exactly one packet into the pipeline.
    void pendingRequestsAreReplayed()
    {
        const QString path = clips_.clip("replay.mkv", mdt::kAudioOnly);
        QVERIFY(!path.isEmpty());
        mdt::DecoderRig rig;
        QCOMPARE(rig.load(mdt::readFile(path)), MultimediaDecoder::Ready);
        for (int i = 0; i < 4; ++i)
            emit rig->requestNextFrame();
        // Once nothing is in flight, exactly the asked packets came out: the waiting requests may
        // be read in one turn of the demuxer, never one more.
        QTRY_VERIFY_WITH_TIMEOUT(rig.audio.size() >= 4 && !rig->hasFramesInFlight(), mdt::kDeadlineMs);
        QCoreApplication::processEvents();
        QCOMPARE(rig.audio.size(), 4);
        emit rig->requestNextFrame();
        QTRY_VERIFY_WITH_TIMEOUT(rig.audio.size() >= 5 && !rig->hasFramesInFlight(), mdt::kDeadlineMs);
        QCoreApplication::processEvents();
        QCOMPARE(rig.audio.size(), 5);
        QCOMPARE(rig->state(), MultimediaDecoder::Decoding);
    }

    // A seek lands on a key frame at most 3 s before the target, never after it, and brings a
    // finished demuxer back to reading.
    void seekAfterTheEndReadsOnFromTheKeyFrame()
    {
        const QString path = clips_.clip("seek.mp4", mdt::kVideoOnly);
        QVERIFY(!path.isEmpty());
        mdt::DecoderRig rig;
        QCOMPARE(rig.load(mdt::readFile(path)), MultimediaDecoder::Ready);
        QCOMPARE(rig.readToEnd(), MultimediaDecoder::Finished);
        QTRY_COMPARE_WITH_TIMEOUT(rig.video.size(), 100, mdt::kDeadlineMs);

        // Answered from the decoder's thread, maybe before a wait would begin: counted on this one.
        QObject here;
        int seeks = 0;
        QObject::connect(
            rig.get(), &MultimediaDecoder::seekSuccess, &here, [&seeks] { ++seeks; }, Qt::QueuedConnection);
        rig.video.clear();
        emit rig->seekPosition(2500);
        QTRY_VERIFY_WITH_TIMEOUT(seeks > 0, mdt::kDeadlineMs);
        QCOMPARE(rig->state(), MultimediaDecoder::Decoding);
        emit rig->requestNextFrame();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.video.isEmpty(), mdt::kDeadlineMs);
        // Key frames every second: the one at 2 s.
        QCOMPARE(rig.video.first().startTime(), qint64(2000000));
        QCOMPARE(rig.readToEnd(), MultimediaDecoder::Finished);
        QTRY_COMPARE_WITH_TIMEOUT(rig.video.size(), 50, mdt::kDeadlineMs);
    }

    // A second item replaces the first and is read from its first byte, whatever the first left
    // behind: unread packets, or a failure.
    void secondItemIsReadFromItsStart()
    {
        const QString both = clips_.clip("first.mkv", mdt::kAudioAndVideo);
        const QString audio = clips_.clip("second.mkv", mdt::kAudioOnly);
        QVERIFY(!both.isEmpty() && !audio.isEmpty());
        mdt::DecoderRig rig;
        QCOMPARE(rig.load(mdt::readFile(both)), MultimediaDecoder::Ready);
        QVERIFY(QTest::qWaitFor(
            [&] {
                emit rig->requestNextFrame();
                return !rig.video.isEmpty();
            },
            mdt::kDeadlineMs));

        QCOMPARE(rig.load(mdt::readFile(audio)), MultimediaDecoder::Ready);
        QVERIFY(rig->hasAudio());
        QVERIFY(!rig->hasVideo());
        QCOMPARE(rig->bytes(), mdt::readFile(audio));
        emit rig->requestNextFrame();
        QTRY_VERIFY_WITH_TIMEOUT(!rig.audio.isEmpty(), mdt::kDeadlineMs);
        QCOMPARE(rig.audio.first().startMs, qint64(0));

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^initFormatContext Failed to open")));
        QCOMPARE(rig.load(QByteArray(4096, 'z')), MultimediaDecoder::Error);
        QCOMPARE(rig.load(mdt::readFile(both)), MultimediaDecoder::Ready);
        QCOMPARE(rig.readToEnd(), MultimediaDecoder::Finished);
    }

    void hostileMedia_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("opens");

        const QByteArray mp4
            = mdt::readFile(clips_.clip("hostile.mp4",
                                        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi",
                                         "-i", "sine=sample_rate=48000:duration=2", "-c:v", "mpeg4", "-c:a", "aac",
                                         "-shortest", "-movflags", "+faststart"}));
        const QByteArray mkv = mdt::readFile(clips_.clip("hostile.mkv", mdt::kAudioAndVideo));
        QVERIFY(!mp4.isEmpty() && !mkv.isEmpty());
        QByteArray random(64 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(66);
        for (char &byte : random)
            byte = char(generator.generate());

        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("one byte") << QByteArray(1, '\x1a') << false;
        QTest::newRow("random") << random << false;
        QTest::newRow("zeros, 20 MB") << QByteArray(20 * 1024 * 1024, '\0') << false;
        QTest::newRow("header, then junk") << mkv.left(200) + random << false;
        // The index is whole, the packets it names are not all there.
        QTest::newRow("truncated") << mp4.left(mp4.size() * 2 / 3) << true;

        // The sample table claims 2^32 - 1 samples in a file of a few kilobytes.
        QByteArray claims = mp4;
        const int stsz = mdt::boxOffset(claims, "stsz");
        QVERIFY(stsz > 0);
        qToBigEndian<quint32>(0xffffffffu, claims.data() + stsz + 16);
        QTest::newRow("sample count beyond the file") << claims << false;

        // The playlists name a local file and a local server; neither may be reached.
        QByteArray targets = "file:///etc/passwd\nhttp://127.0.0.1:" + QByteArray::number(listenerPort_)
            + "/segment.ts\n" + QFile::encodeName(fifoPath_) + "\n";
        QTest::newRow("HLS playlist") << "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n"
                + targets.replace("\n", "\n#EXTINF:10,\n")
                + "#EXT-X-ENDLIST\n" << false;
        QTest::newRow("concat list") << "ffconcat version 1.0\nfile 'file:///etc/passwd'\nfile 'http://127.0.0.1:"
                + QByteArray::number(listenerPort_) + "/a.mp4'\nfile '" + QFile::encodeName(fifoPath_)
                + "'\n" << false;
    }
    // Broken or hostile bytes end in Error, or are read to their end, without a hang, a read outside
    // the bytes (the sanitizers' builds see those) or any access to a file or the network.
    void hostileMedia()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, opens);
        const int refusedBefore = media::refusedNestedOpens();
        mdt::DecoderRig rig;
        const MultimediaDecoder::State loaded = rig.load(bytes);
        QCOMPARE(loaded == MultimediaDecoder::Ready, opens);
        if (opens)
            QVERIFY(QList<MultimediaDecoder::State>({MultimediaDecoder::Finished, MultimediaDecoder::Error})
                        .contains(rig.readToEnd()));
        QCOMPARE(listener_.hasPendingConnections(), false);
        QCOMPARE(media::refusedNestedOpens(), refusedBefore);
    }

    // A huge frame size is refused before a decoder allocates a frame of it.
    void hugeVideoIsRefused()
    {
        QByteArray bytes = mdt::readFile(
            clips_.clip("huge.mkv", {"-f", "lavfi", "-i", "testsrc=size=320x256:rate=5:duration=1", "-c:v", "ffv1"}));
        QVERIFY(!bytes.isEmpty());
        // Matroska's pixel width and height, 320 and 256 as two-byte numbers, become 16384.
        const int width = bytes.indexOf(QByteArray::fromHex("b0820140"));
        const int height = bytes.indexOf(QByteArray::fromHex("ba820100"));
        QVERIFY(width > 0 && height > 0);
        bytes.replace(width, 4, QByteArray::fromHex("b0824000"));
        bytes.replace(height, 4, QByteArray::fromHex("ba824000"));
        mdt::DecoderRig rig;
        QCOMPARE(rig.load(bytes), MultimediaDecoder::Error);
    }

    // Were a playlist demuxer let in, its entries would meet the opener that refuses them all.
    void nestedOpensAreRefused()
    {
        QByteArray playlist
            = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:" + QByteArray::number(listenerPort_)
            + "/a.ts\n#EXTINF:1,\n" + QFile::encodeName(fifoPath_) + "\n#EXT-X-ENDLIST\n";
        QBuffer buffer(&playlist);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        auto *ioBuffer = static_cast<unsigned char *>(av_malloc(4096));
        AVIOContext *io = avio_alloc_context(ioBuffer, 4096, 0, &buffer, &MultimediaDecoder::readPacket, nullptr,
                                             &MultimediaDecoder::seek);
        AVFormatContext *context = avformat_alloc_context();
        QVERIFY(media::restrictFormatContext(context, "hls"));
        context->pb = io;
        const int before = media::refusedNestedOpens();
        // With the custom I/O the name is only the base the playlist's relative entries would resolve against.
        const int opened = avformat_open_input(&context, "playlist.m3u8", nullptr, nullptr);
        if (opened == 0) {
            avformat_find_stream_info(context, nullptr);
            avformat_close_input(&context);
        }
        av_freep(&io->buffer);
        avio_context_free(&io);
        QVERIFY(media::refusedNestedOpens() > before);
        QCOMPARE(listener_.hasPendingConnections(), false);
    }

    void initTestCase()
    {
        QVERIFY(listener_.listen(QHostAddress::LocalHost));
        listenerPort_ = listener_.serverPort();
        // Opening a named pipe for reading blocks until a writer comes: a demuxer that reached for it
        // would hang, and the test's deadline would show it.
        fifoPath_ = clips_.path("segment.ts");
        QCOMPARE(::mkfifo(QFile::encodeName(fifoPath_).constData(), 0600), 0);
    }

private:
    QTcpServer listener_;
    quint16 listenerPort_ = 0;
    QString fifoPath_;
};

ZORBEL_TEST(TstMediaDecoder)
#include "tst_media_decoder.moc"
