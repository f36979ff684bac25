/*
 * Checks the recorder from end to end: frames go in through processFrame, and the finished file is
 * read back from a real container as pages, header, comments and raw Opus packets. The usual order
 * is start, feed, stop, then read, since the gain, levels and duration get their final values when
 * the recording ends. Each test builds its own container and recorder, so nothing passes between
 * tests. The container is declared first and therefore destroyed last, because a recorder
 * destroyed while recording still completes its file. A subclass that replaces createEncoder
 * reaches the failure paths.
 */
#include "core/rtaudio/audio_input_opus_recorder.h"
#include "core/rtaudio/ogg_opus_file.h"
#include "test_registry.h"
#include "tst_ogg_opus_pages.h"
#include "tst_opus_recorder_fixture.h"

#include "container_files.h"

#include <QSignalSpy>
#include <QtTest>

#include <opus.h>

using namespace zorbel::test;

namespace {

const QString kOpusRecorderPath = QStringLiteral("/voice/recording.ogg");

// Makes the encoder fail to be created, or makes every encode fail (a 48000 Hz encoder refuses
// 320-sample frames).
class FaultyEncoderRecorder : public AudioInputOpusRecorder
{
public:
    enum Fault { NoEncoder, EncodeFails };
    explicit FaultyEncoderRecorder(Fault fault) : fault_(fault) { }

protected:
    // Called in the course of start, so a null result here makes start itself fail, while a
    // working encoder of the wrong rate lets start succeed and fails at the first frame.
    OpusEncoder *createEncoder(int, int channelCount, int *error) override
    {
        if (fault_ == NoEncoder) {
            *error = OPUS_ALLOC_FAIL;
            return nullptr;
        }
        // At 48000 Hz, 320 samples last 6.67 ms, which is not an Opus frame length; at 16000 Hz
        // the same 320 samples are a valid 20 ms.
        return opus_encoder_create(48000, channelCount, OPUS_APPLICATION_VOIP, error);
    }

private:
    Fault fault_;
};

QByteArray levelsOf(OggOpusFile &ogg)
{
    return ogg.getComment("METER");
}

// Counts non-zero bytes wherever they stand, so it does not show that they come first; levelChunks
// checks the positions one by one.
int setLevels(const QByteArray &levels)
{
    return int(std::count_if(levels.begin(), levels.end(), [](char c) { return c != 0; }));
}

// Reads on from the reader's current position to the end, so a second call on the same reader
// finds no more packets.
QList<QByteArray> audioPackets(OggOpusFile &ogg)
{
    QList<QByteArray> packets;
    QByteArray packet;
    while (ogg.readPacket(packet)) {
        // The stream is closed by an empty end-of-stream packet, which must not count as a
        // recorded frame.
        if (!packet.isEmpty())
            packets.append(packet);
    }
    return packets;
}

// Looks at the raw pages rather than going through OggOpusFile, because the end flag belongs to
// the page header. A file without pages counts as not ended.
bool endsWithEndOfStream(CoreApi::CryptoContainer &container)
{
    const QList<ogg::ParsedPage> pages = ogg::parsePages(readContainerFile(container, kOpusRecorderPath));
    return !pages.isEmpty() && (pages.last().flags & ogg::kEnd);
}

} // namespace

class TstOpusRecorder : public QObject
{
    Q_OBJECT

private slots:
    // The 60 level bytes come from chunks of about n / 60 frames. The first 60 frames (at 0.1, the
    // loudest) give 127, the later ones (0.05) 63, and frames past the last chunk are left out.
    void levelChunks_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("set");
        // 100 / 60 is 1.67, rounded to chunks of 2, so 50 levels are set and the last 10 bytes
        // stay zero.
        QTest::newRow("100 frames: chunks of 2") << 100 << 2 << 50;
        // 89 / 60 is 1.48, rounded down to 1: the 60 levels are used up by the first 60 frames.
        QTest::newRow("89 frames: chunks of 1, 29 left out") << 89 << 1 << 60;
        // 91 / 60 is 1.52, rounded to 2. The last chunk holds a single frame and must still give
        // 63, not half of it.
        QTest::newRow("91 frames: 45 chunks of 2 and one of 1") << 91 << 2 << 46;
        QTest::newRow("59 frames: too few") << 59 << 0 << 0;
    }
    void levelChunks()
    {
        QFETCH(int, frames);
        QFETCH(int, chunk);
        QFETCH(int, set);
        RecorderContainer store;
        AudioInputOpusRecorder recorder;
        QSignalSpy finished(&recorder, &AudioInputOpusRecorder::finished);
        QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
        QCOMPARE(recorder.fileName(), kOpusRecorderPath);
        // Later frames are quieter: were they taken into the chunks, some levels would be lower.
        feed(recorder, frameOfEnergy(0.1), std::min(frames, 60));
        // With 59 frames the count here is 0 and nothing more is fed.
        feed(recorder, frameOfEnergy(0.05), frames - std::min(frames, 60));
        recorder.stop(false);
        // No event loop runs in between, so the signal has to be emitted inside stop. Its
        // arguments are success, then cancelled.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QVariantList {true, false}));

        auto ogg = store.reader(kOpusRecorderPath);
        QVERIFY(ogg->isOpen());
        const QByteArray levels = levelsOf(*ogg);
        QCOMPARE(levels.size(), 60);
        QCOMPARE(setLevels(levels), set);
        // Chunk i begins at frame i * chunk. For 100 frames, levels 0 to 29 cover the loud frames
        // (127), 30 to 49 the quieter ones (63), and 50 to 59 are unset.
        for (int i = 0; i < 60; ++i)
            QCOMPARE(int(levels[i]), i >= set ? 0 : i * chunk < 60 ? 127 : 63);
        // A frame lasts 20 ms, so 91 frames give "0000001820": milliseconds, padded with zeros to
        // ten digits.
        QCOMPARE(ogg->getComment("DURATION"), QByteArray::number(frames * 20).rightJustified(10, '0'));
        // The gain comes from the loudest frame and not from the levels, so the 59-frame row gets
        // +8 dB as well, although its levels are all zero.
        QCOMPARE(ogg->head().outputGain, qint16(2048));
        QCOMPARE(ogg->tags().vendor, QByteArray("Zorbel"));
        QCOMPARE(ogg->tags().comments.first().left(6), QByteArray("METER="));
        QCOMPARE(audioPackets(*ogg).size(), frames);
    }

    // The gain lifts the loudest frame to -12 dBFS within +-20 dB, stored in Q7.8; the levels are
    // scaled so that the loudest chunk gives 127.
    void gainAndLevels_data()
    {
        QTest::addColumn<double>("loudest");
        QTest::addColumn<double>("others");
        QTest::addColumn<qint16>("gain");
        QTest::addColumn<int>("firstLevel");
        QTest::addColumn<float>("decoderGain");
        // An energy of 0.1 is -20 dBFS, so +8 dB reaches -12, and 8 * 256 = 2048. The scale is 127
        // / 0.1 = 1270, and 0.05 * 1270 = 63.5 is cut to 63.
        QTest::newRow("loudest 0.1: +8 dB, scale 1270") << 0.1 << 0.05 << qint16(2048) << 63 << 8.0f;
        // 0.01 is -40 dBFS and would need +28 dB. The level scale is limited too: 127 / 0.01 would
        // be 12700, but a level of 50 means a scale of about 5000, so a faint recording does not
        // show as a loud one.
        QTest::newRow("loudest 0.01: limited to +20 dB") << 0.01 << 0.01 << qint16(5120) << 50 << 20.0f;
        QTest::newRow("full scale: -12 dB") << 1.0 << 1.0 << qint16(-3072) << 127 << -12.0f;
        // Silence has no finite level in dB, so it needs its own case: zero gain and zero levels.
        QTest::newRow("silence: no gain") << 0.0 << 0.0 << qint16(0) << 0 << 0.0f;
    }
    void gainAndLevels()
    {
        QFETCH(double, loudest);
        QFETCH(double, others);
        QFETCH(qint16, gain);
        QFETCH(int, firstLevel);
        QFETCH(float, decoderGain);
        RecorderContainer store;
        AudioInputOpusRecorder recorder;
        QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
        // The loudest frame comes last, so the scale of the first level depends on a frame that
        // arrives 99 frames later. Levels can therefore be scaled only once the recording ends.
        feed(recorder, frameOfEnergy(others), 99);
        feed(recorder, frameOfEnergy(loudest));
        QCOMPARE(recorder.calculateDecoderGain(), decoderGain);
        recorder.stop(false);

        auto ogg = store.reader(kOpusRecorderPath);
        QCOMPARE(ogg->head().outputGain, gain);
        QCOMPARE(int(levelsOf(*ogg)[0]), firstLevel);
        QCOMPARE(ogg->getComment("DURATION"), QByteArray("0000002000"));
    }

    // Float samples beyond -1..1 saturate at full scale instead of wrapping around.
    void floatSamplesBeyondFullScaleSaturate()
    {
        RecorderContainer store;
        AudioInputOpusRecorder recorder;
        QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
        std::vector<float> frame(kRecorderFrame);
        for (int i = 0; i < kRecorderFrame; ++i)
            frame[size_t(i)] = i % 2 ? -1.5f : 1.5f;
        for (int n = 0; n < 60; ++n)
            recorder.processFrame(frame.data(), kRecorderFrame);
        // Every sample at 32767 or -32768: the loudest frame is at full scale (or a hair over).
        QVERIFY(recorder.calculateDecoderGain() <= -12.0f);
        // The mean of 32767 and 32768 over 32767 is slightly above 1, which puts the gain just
        // below -12 dB. Wrapping would turn 1.5 into about -16386, half of full scale, and give a
        // gain near -6 dB.
        QVERIFY(recorder.calculateDecoderGain() > -12.01f);
        recorder.stop(false);
        QCOMPARE(store.reader(kOpusRecorderPath)->head().outputGain, qint16(-3072));
    }

    void cancelLeavesTheMetadata()
    {
        RecorderContainer store;
        AudioInputOpusRecorder recorder;
        QSignalSpy finished(&recorder, &AudioInputOpusRecorder::finished);
        QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
        feed(recorder, frameOfEnergy(0.1), 100);
        recorder.stop(true);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QVariantList {true, true}));
        // A second stop while idle emits nothing.
        recorder.stop(false);
        QCOMPARE(finished.size(), 1);

        QVERIFY(endsWithEndOfStream(store.container()));
        auto ogg = store.reader(kOpusRecorderPath);
        // The placeholders have the sizes of the final values, 60 bytes and ten digits. A
        // cancelled file keeps them together with its 100 packets.
        QCOMPARE(levelsOf(*ogg), QByteArray(60, '\0'));
        QCOMPARE(ogg->getComment("DURATION"), QByteArray("0000000000"));
        QCOMPARE(ogg->head().outputGain, qint16(0));
        QCOMPARE(audioPackets(*ogg).size(), 100);
    }

    void encodingErrorStopsAsCancel()
    {
        RecorderContainer store;
        FaultyEncoderRecorder recorder(FaultyEncoderRecorder::EncodeFails);
        QSignalSpy finished(&recorder, &AudioInputOpusRecorder::finished);
        QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
        // The first frame already fails and ends the recording; the other two arrive while the
        // recorder is idle and must not emit finished again.
        feed(recorder, frameOfEnergy(0.1), 3);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), (QVariantList {false, true}));
        QVERIFY(endsWithEndOfStream(store.container()));
        auto ogg = store.reader(kOpusRecorderPath);
        QVERIFY(ogg->isOpen());
        QCOMPARE(audioPackets(*ogg).size(), 0);
        // Idle again: a new recording may start.
        QVERIFY(recorder.start(store.file(QStringLiteral("/voice/second.ogg"))));
    }

    // Without an encoder the message would be empty: start fails and the file is closed.
    void startFailsWithoutEncoder()
    {
        RecorderContainer store;
        FaultyEncoderRecorder recorder(FaultyEncoderRecorder::NoEncoder);
        QSignalSpy finished(&recorder, &AudioInputOpusRecorder::finished);
        QVERIFY(!recorder.start(store.file(kOpusRecorderPath)));
        // Closed: a file still being written would not open for reading.
        auto reader = store.file(kOpusRecorderPath);
        QCOMPARE(reader->open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        reader->close();
        recorder.stop(false);
        // A recording that never started has no end to report, neither from the failed start nor
        // from the later stop.
        QCOMPARE(finished.size(), 0);
    }

    void startWhileRecordingIsRefused()
    {
        RecorderContainer store;
        AudioInputOpusRecorder recorder;
        QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
        feed(recorder, frameOfEnergy(0.1), 10);
        QVERIFY(!recorder.start(store.file(QStringLiteral("/voice/other.ogg"))));
        feed(recorder, frameOfEnergy(0.1), 10);
        recorder.stop(false);
        QCOMPARE(recorder.fileName(), kOpusRecorderPath);
        // 10 + 10 frames of 20 ms make 400 ms: the refused start neither ended nor reset the
        // running recording.
        QCOMPARE(store.reader(kOpusRecorderPath)->getComment("DURATION"), QByteArray("0000000400"));
        // Asking the container for a descriptor does not create the file, so its absence shows
        // that the refused start never opened it.
        QVERIFY(!store.container().fileExist(QStringLiteral("/voice/other.ogg")));
    }

    // While muted the packets carry silence, but the levels follow what was captured.
    void mutedRecordsSilenceWithLevels()
    {
        RecorderContainer store;
        AudioInputOpusRecorder recorder;
        recorder.setMicMuted(true);
        QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
        feedTone(recorder, 100);
        recorder.stop(false);

        auto ogg = store.reader(kOpusRecorderPath);
        QCOMPARE(setLevels(levelsOf(*ogg)), 50);
        int error = 0;
        // Bare packets are decoded here, so the header's output gain is not applied and cannot
        // hide or amplify what was encoded.
        OpusDecoder *decoder = opus_decoder_create(16000, 1, &error);
        QVERIFY(decoder);
        int loudest = 0;
        // 960 samples are 60 ms at 16000 Hz, more than the 320 that each packet should give.
        short pcm[960];
        for (const QByteArray &packet : audioPackets(*ogg)) {
            const int samples = opus_decode(decoder, reinterpret_cast<const unsigned char *>(packet.constData()),
                                            packet.size(), pcm, 960, 0);
            QCOMPARE(samples, kRecorderFrame);
            for (int i = 0; i < samples; ++i)
                loudest = std::max(loudest, std::abs(int(pcm[i])));
        }
        opus_decoder_destroy(decoder);
        // Lossy coding need not return exact zeros, so a small remainder is allowed; the tone
        // itself peaks at about 16000.
        QVERIFY2(loudest < 64, qPrintable(QString::number(loudest)));
    }

    // Frames that arrive in pieces are put together in the ring before they are encoded.
    void partialFramesAreJoined()
    {
        RecorderContainer store;
        AudioInputOpusRecorder recorder;
        QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
        std::vector<short> frame = frameOfEnergy(0.1);
        for (int n = 0; n < 10; ++n) {
            // 100 + 220 samples make one frame of 320, so the 20 calls must yield 10 packets.
            recorder.processFrame(frame.data(), 100);
            recorder.processFrame(frame.data() + 100, 220);
        }
        recorder.stop(false);
        auto ogg = store.reader(kOpusRecorderPath);
        QCOMPARE(audioPackets(*ogg).size(), 10);
        QCOMPARE(ogg->head().outputGain, qint16(2048));
    }

    void destructionFinishesTheMessage()
    {
        RecorderContainer store;
        {
            AudioInputOpusRecorder recorder;
            QVERIFY(recorder.start(store.file(kOpusRecorderPath)));
            feed(recorder, frameOfEnergy(0.1), 100);
        }
        // The full 2000 ms shows that destruction completes the file like stop(false); a cancel
        // would have left ten zeros.
        QCOMPARE(store.reader(kOpusRecorderPath)->getComment("DURATION"), QByteArray("0000002000"));
    }
};

ZORBEL_TEST(TstOpusRecorder)
#include "tst_opus_recorder.moc"
