/*
 * Drives an AudioDecoder that lives on a worker thread and checks the float frames it queues. Each
 * test gives the decoder a stream, feeds it packets and then takes the finished frames. The
 * packets are read from generated clips where real codec behaviour matters, and built by hand
 * where exact samples or times do. Every data row starts with a new thread and decoder, so an
 * error or a leftover frame cannot carry over, while the clip folder is shared by the whole class.
 */
#include "media_clips.h"
#include "mediaplayer/decoding/audio_decoder.h"
#include "mediaplayer/decoding/media_pointers.h"
#include "mediaplayer/decoding/multimedia_decoder.h"
#include "test_registry.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <cstring>

namespace {

// Copies the samples in the machine's own byte order, which matches the little-endian PCM codecs
// used below on a little-endian host.
QByteArray int16Bytes(const QList<qint16> &samples)
{
    QByteArray bytes;
    for (qint16 sample : samples)
        bytes.append(reinterpret_cast<const char *>(&sample), 2);
    return bytes;
}

// Uses memcpy because a byte array's data need not be treated as aligned floats. Up to three
// trailing bytes that do not fill a float are ignored.
QList<float> floats(const QByteArray &data)
{
    QList<float> values;
    for (int i = 0; i + 4 <= data.size(); i += 4) {
        float value;
        memcpy(&value, data.constData() + i, 4);
        values.append(value);
    }
    return values;
}

} // namespace

// The audio decoder on its own thread, with clips made by ffmpeg and packets made by hand.
class TstMediaAudioDecoder : public QObject
{
    Q_OBJECT

private:
    media_test::ClipFolder clips_;
    std::unique_ptr<media_test::WorkerThread> thread_;
    // A plain pointer that is handed to thread_ through adopt() and never deleted here. It is
    // valid from init() until cleanup() resets the thread.
    AudioDecoder *decoder_ = nullptr;

    // Takes the frames directly after feeding, so it relies on feed() returning once the decoder
    // has worked through the packets. With endOfStream set, the codec is also drained of frames it
    // still holds; pass false to look at the packets alone.
    QList<AudioDecoder::Frame> decode(const QList<QSharedPointer<AVPacket>> &packets, bool endOfStream = true)
    {
        media_test::feed(decoder_, packets, endOfStream);
        return decoder_->getReadyFrames();
    }

private slots:
    // QTest calls this before each data row, not just once per test function. A decoder left in
    // the Error state by one row is therefore not reused by the next.
    void init()
    {
        thread_ = std::make_unique<media_test::WorkerThread>(QStringLiteral("AudioDecoderThread"));
        decoder_ = new AudioDecoder;
        thread_->adopt(decoder_);
    }
    // Runs after a failed row too, so the worker thread is gone before the next init() builds
    // another.
    void cleanup() { thread_.reset(); }

    // Every frame of a clip, the codec's last ones included, at ffprobe's times.
    void decodesClipsAsFfprobeReadsThem_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<media_test::Arguments>("arguments");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");

        // The sine source is mono, and -ac 2 turns it into the two channels expected in this row.
        QTest::newRow("pcm_s16le stereo wav")
            << "pcm.wav"
            << media_test::Arguments {"-f",  "lavfi", "-i",   "sine=frequency=440:sample_rate=44100:duration=1",
                                      "-ac", "2",     "-c:a", "pcm_s16le"}
            << 44100 << 2;
        QTest::newRow("flac mono mkv") << "flac.mkv"
                                       << media_test::Arguments {"-f",   "lavfi",
                                                                 "-i",   "sine=sample_rate=48000:duration=1",
                                                                 "-c:a", "flac"}
                                       << 48000 << 1;
        QTest::newRow("opus stereo ogg") << "opus.ogg"
                                         << media_test::Arguments {"-f",   "lavfi",
                                                                   "-i",   "sine=sample_rate=48000:duration=1",
                                                                   "-ac",  "2",
                                                                   "-c:a", "libopus"}
                                         << 48000 << 2;
    }
    void decodesClipsAsFfprobeReadsThem()
    {
        QFETCH(QString, file);
        QFETCH(media_test::Arguments, arguments);
        QFETCH(int, rate);
        QFETCH(int, channels);
        const QString path = clips_.clip(qPrintable(file), arguments);
        QString error;
        const QList<qint64> probed = media_test::probeFrameTimestamps(path, "a:0", &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        media_test::Media media;
        AVStream *stream = media.openStream(path, AVMEDIA_TYPE_AUDIO);
        // The null test comes first, so initialise() is not called when the clip could not be
        // opened.
        QVERIFY(stream && media_test::initialise(decoder_, stream));
        const QList<AudioDecoder::Frame> frames = decode(media.readPackets(stream));
        QCOMPARE(decoder_->state(), MultimediaThreadWorker::Ready);

        // ffprobe's times are in the stream's time base while frames carry milliseconds, so they
        // are converted before the comparison.
        QList<qint64> expected;
        for (qint64 pts : probed)
            expected.append(MultimediaDecoder::streamTimeBaseToMilliseconds(stream, pts));
        QList<qint64> starts;
        for (const AudioDecoder::Frame &frame : frames) {
            starts.append(frame.startMs);
            QCOMPARE(frame.sampleRate, rate);
            QCOMPARE(frame.channelCount, channels);
            // The sample size is in bits. The same sample is the 4 bytes used below, where the
            // data must divide into whole sets of channels, such as 8 bytes for stereo.
            QCOMPARE(frame.sampleSize, 32);
            QCOMPARE(frame.sampleType, QAudioFormat::Float);
            QVERIFY(frame.endMs > frame.startMs);
            QVERIFY(!frame.data.isEmpty());
            QCOMPARE(frame.data.size() % (channels * 4), 0);
        }
        // Comparing the complete lists catches a lost, extra, shifted or reordered frame, which
        // checks on single frames would not.
        QCOMPARE(starts, expected);
    }

    // Packed and planar 16-bit input both come out interleaved float at the same rate.
    void sixteenBitBecomesInterleavedFloat_data()
    {
        QTest::addColumn<int>("codec");
        QTest::addColumn<QList<qint16>>("packetSamples");

        // Left 16384, 32767, right -16384, 0, as each layout stores them.
        QTest::newRow("packed") << int(AV_CODEC_ID_PCM_S16LE) << QList<qint16>({16384, -16384, 32767, 0});
        // Planar data holds all of the left channel and then all of the right, so the same sound
        // has its two middle values swapped compared with the packed row.
        QTest::newRow("planar") << int(AV_CODEC_ID_PCM_S16LE_PLANAR) << QList<qint16>({16384, 32767, -16384, 0});
    }
    void sixteenBitBecomesInterleavedFloat()
    {
        QFETCH(int, codec);
        QFETCH(QList<qint16>, packetSamples);
        media_test::Media media;
        AVStream *stream = media.addAudioStream(AVCodecID(codec), 44100, 2);
        QVERIFY(media_test::initialise(decoder_, stream));
        const QList<AudioDecoder::Frame> frames = decode({media_test::packetOf(int16Bytes(packetSamples), 0, 0, 0)});
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().sampleRate, 44100);
        QCOMPARE(frames.first().channelCount, 2);
        // 16-bit samples are divided by 32768: 16384 gives 0.5 and 32767 gives a value just below
        // 1. The divisor is a power of two, so these results are exact in a float and need no
        // tolerance.
        QCOMPARE(floats(frames.first().data), QList<float>({0.5f, -0.5f, 32767 / 32768.0f, 0.0f}));
    }

    // A frame's end comes from its sample count; a frame without a time starts where the last ended.
    void frameTimes()
    {
        media_test::Media media;
        AVStream *stream = media.addAudioStream(AV_CODEC_ID_PCM_S16LE, 48000, 1);
        QVERIFY(media_test::initialise(decoder_, stream));
        // 1024 mono samples of two bytes each. At 48000 Hz they last 21.33 ms, so the first frame
        // ends at 21.
        const QByteArray samples(1024 * 2, '\0');
        const QList<AudioDecoder::Frame> frames = decode(
            {media_test::packetOf(samples, 0, 0, 0), media_test::packetOf(samples, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0),
             media_test::packetOf(samples, 48000, 48000, 1024)});
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames.at(0).startMs, qint64(0));
        QCOMPARE(frames.at(0).endMs, qint64(21));
        QCOMPARE(frames.at(1).startMs, qint64(21));
        QCOMPARE(frames.at(1).endMs, qint64(42));
        // A time of 48000 at 48000 ticks a second is 1000 ms. The packet's own time replaces the
        // running end of 42, so a gap in the stream is kept rather than closed up.
        QCOMPARE(frames.at(2).startMs, qint64(1000));
        QCOMPARE(frames.at(2).endMs, qint64(1021));
    }

    // 44.1 kHz mono, then 48 kHz stereo in the same stream: each frame is converted in its own shape.
    void shapeChangeMidStreamRebuildsTheResampler()
    {
        // Raw MP2 is a plain run of self-describing frames with no index or file header, so two
        // files can be joined byte by byte. The mono part goes first, so the decoder is set up for
        // mono and has to adapt halfway.
        const QString mono = clips_.clip(
            "mono.mp2",
            {"-f", "lavfi", "-i", "sine=sample_rate=44100:duration=0.5", "-ac", "1", "-c:a", "mp2", "-f", "mp2"});
        const QString stereo = clips_.clip(
            "stereo.mp2",
            {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=0.5", "-ac", "2", "-c:a", "mp2", "-f", "mp2"});
        QVERIFY(!mono.isEmpty() && !stereo.isEmpty());
        const QString joined = clips_.path("joined.mp2");
        QFile out(joined);
        QVERIFY(out.open(QIODevice::WriteOnly));
        for (const QString &part : {mono, stereo}) {
            QFile in(part);
            QVERIFY(in.open(QIODevice::ReadOnly));
            out.write(in.readAll());
        }
        // Closing writes out buffered data. The file is opened again by path below and could
        // otherwise be read short.
        out.close();

        media_test::Media media;
        AVStream *stream = media.openStream(joined, AVMEDIA_TYPE_AUDIO);
        QVERIFY(stream && media_test::initialise(decoder_, stream));
        const QList<AudioDecoder::Frame> frames = decode(media.readPackets(stream));
        QCOMPARE(decoder_->state(), MultimediaThreadWorker::Ready);
        // Half a second is about 19 frames at 44100 Hz and 21 at 48000 Hz, so this is a loose
        // lower bound. The rate and channel sets are what prove that both parts were decoded.
        QVERIFY(frames.size() > 20);
        QSet<int> rates;
        QSet<int> channels;
        for (const AudioDecoder::Frame &frame : frames) {
            // An MP2 frame holds 1152 samples per channel, so mono gives 4608 bytes and stereo
            // 9216. Resampling the second part to the first part's rate would change that count.
            QCOMPARE(frame.data.size(), 1152 * frame.channelCount * 4);
            rates.insert(frame.sampleRate);
            channels.insert(frame.channelCount);
        }
        QCOMPARE(rates, QSet<int>({44100, 48000}));
        QCOMPARE(channels, QSet<int>({1, 2}));
    }

    // After a seek the codec forgets what it held and no frame from before the target comes out.
    void afterASeekNoFrameStartsBeforeTheTarget()
    {
        const QString path
            = clips_.clip("seek.mkv", {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=2", "-c:a", "flac"});
        QVERIFY(!path.isEmpty());
        media_test::Media media;
        AVStream *stream = media.openStream(path, AVMEDIA_TYPE_AUDIO);
        QVERIFY(stream && media_test::initialise(decoder_, stream));
        const QList<QSharedPointer<AVPacket>> packets = media.readPackets(stream);
        QVERIFY(packets.size() > 10);
        // Decoded but not yet taken when the seek comes.
        media_test::feed(decoder_, packets.mid(0, 5), false);
        // This has to discard the waiting frames. If they survived, the next getReadyFrames()
        // would return frames from the start of the clip and the final loop would fail.
        decoder_->clearPending();
        const qint64 target = MultimediaDecoder::millisecondsToStreamTimeBase(stream, 1000);
        // Only packets at or after the target are sent on, so a frame from before 1000 ms can come
        // only from what the decoder kept from before the seek.
        QList<QSharedPointer<AVPacket>> afterTarget;
        for (const QSharedPointer<AVPacket> &packet : packets) {
            if (packet->pts >= target)
                afterTarget.append(packet);
        }
        const QList<AudioDecoder::Frame> frames = decode(afterTarget);
        // The loop below would pass on an empty list, so at least one frame is required first.
        QVERIFY(!frames.isEmpty());
        for (const AudioDecoder::Frame &frame : frames)
            QVERIFY2(frame.startMs >= 1000, qPrintable(QString::number(frame.startMs)));
    }

    // Streams the decoder cannot open: Error after one critical line.
    void unusableStreams_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("message");

        // The type -1 marks the row in which no stream is created and initialise() receives a null
        // pointer.
        QTest::newRow("no stream") << -1 << 0 << 0 << "onInit Audio stream is not set.";
        QTest::newRow("a video stream") << int(AVMEDIA_TYPE_VIDEO) << int(AV_CODEC_ID_MJPEG) << 0
                                        << "onInit Stream is not valid format.";
        QTest::newRow("unknown codec") << int(AVMEDIA_TYPE_AUDIO) << int(AV_CODEC_ID_NONE) << 2
                                       << "onInit Audio codec not found.";
        // Here the codec exists but cannot be opened with 0 channels, so this row gets further
        // than the unknown codec one.
        QTest::newRow("no channels") << int(AVMEDIA_TYPE_AUDIO) << int(AV_CODEC_ID_PCM_S16LE) << 0
                                     << "onInit Audio codec context not opened!";
    }
    void unusableStreams()
    {
        QFETCH(int, type);
        QFETCH(int, codec);
        QFETCH(int, channels);
        QFETCH(QString, message);
        media_test::Media media;
        AVStream *stream = nullptr;
        if (type >= 0) {
            stream = media.addAudioStream(AVCodecID(codec), 48000, channels);
            // The helper makes an audio stream, so the type is overwritten afterwards for the
            // video row.
            stream->codecpar->codec_type = AVMediaType(type);
        }
        // The expected message has to be announced before the call that logs it. QTest also fails
        // the test if the message does not arrive, so this line checks the text as well as
        // silencing it.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
        QVERIFY(!media_test::initialise(decoder_, stream));
        QCOMPARE(decoder_->state(), MultimediaThreadWorker::Error);
    }

    // Packets no codec can use: Error with the codec's text, the packet kept, nothing queued.
    void badPackets_data()
    {
        QTest::addColumn<QByteArray>("bytes");

        QTest::newRow("empty") << QByteArray();
        // One stereo 16-bit sample takes 4 bytes, so 3 bytes cannot hold even one.
        QTest::newRow("truncated sample") << QByteArray(3, '\1');
    }
    void badPackets()
    {
        QFETCH(QByteArray, bytes);
        media_test::Media media;
        AVStream *stream = media.addAudioStream(AV_CODEC_ID_PCM_S16LE, 48000, 2);
        QVERIFY(media_test::initialise(decoder_, stream));
        // The text after the prefix comes from the codec and may differ between its versions, so
        // it only has to be present.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^onProcess Codec context error: .+")));
        // The stream is not ended, so the error comes from the packet itself and not from draining
        // the codec.
        const QList<AudioDecoder::Frame> frames = decode({media_test::packetOf(bytes, 0, 0, 0)}, false);
        QCOMPARE(decoder_->state(), MultimediaThreadWorker::Error);
        QVERIFY(frames.isEmpty());
        // The failed packet is still in the input queue: it is not removed before decoding has
        // succeeded.
        QCOMPARE(decoder_->inQueueCount(), 1);
    }

    // Many channels at once still come out whole.
    void sixtyFourChannels()
    {
        media_test::Media media;
        AVStream *stream = media.addAudioStream(AV_CODEC_ID_PCM_S16LE, 48000, 64);
        QVERIFY(media_test::initialise(decoder_, stream));
        // Ten samples for each of 64 channels are 1280 bytes of 16-bit input. As floats they
        // double to 2560 bytes, which must arrive in a single frame.
        const QList<AudioDecoder::Frame> frames
            = decode({media_test::packetOf(QByteArray(64 * 2 * 10, '\0'), 0, 0, 0)});
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().channelCount, 64);
        QCOMPARE(frames.first().data.size(), 64 * 10 * 4);
    }
};

// The moc output is included after the class for the same reason as in other test sources:
// Q_OBJECT is used in a source file, and the generated code needs the complete class.
ZORBEL_TEST(TstMediaAudioDecoder)
#include "tst_media_audio_decoder.moc"
