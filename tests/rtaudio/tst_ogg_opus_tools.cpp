/*
 * Checks the Ogg Opus file class against separate command-line tools, in both directions. One test
 * has opusenc encode a generated tone, takes the expected packet count and final granule from
 * opusinfo's text, and compares them with what the class reads. The other writes a stream with the
 * class and lets opusinfo judge it. The class works on a MemoryFile in both, while the tools need
 * real files in a temporary directory.
 */
#include "tst_ogg_opus_tools.h"
#include "core/rtaudio/ogg_opus_file.h"
#include "core/rtaudio/wav_file.h"
#include "memory_file.h"
#include "test_registry.h"
#include "tst_ogg_opus_pages.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace zorbel::test;

namespace {

struct Reported
{
    // -1 stands for "not found in the output", as 0 is a valid pre-skip.
    qint64 preSkip = -1;
    double seconds = -1.0;
    double packetMs = -1.0;
};

// What opusinfo says of the stream: pre-skip, playback length and the (constant) packet duration.
Reported opusinfoReport(const QString &output)
{
    Reported reported;
    const QRegularExpressionMatch preSkip = QRegularExpression(QStringLiteral("Pre-skip: (\\d+)")).match(output);
    const QRegularExpressionMatch length
        = QRegularExpression(QStringLiteral("Playback length: (\\d+)m:(\\d+\\.\\d+)s")).match(output);
    const QRegularExpressionMatch packet
        = QRegularExpression(QStringLiteral("Packet duration:\\s+([\\d.]+)ms \\(max\\),\\s+([\\d.]+)ms \\(avg\\),"
                                            "\\s+([\\d.]+)ms \\(min\\)"))
              .match(output);
    if (preSkip.hasMatch())
        reported.preSkip = preSkip.captured(1).toLongLong();
    // "0m:02.500s" gives 0 * 60 + 2.5 seconds.
    if (length.hasMatch())
        reported.seconds = length.captured(1).toInt() * 60 + length.captured(2).toDouble();
    // Maximum and minimum are compared as text; if they differ, the duration stays -1 and the
    // caller's check fails, since the packet count below relies on equal packets.
    if (packet.hasMatch() && packet.captured(1) == packet.captured(3))
        reported.packetMs = packet.captured(1).toDouble();
    return reported;
}

} // namespace

class TstOggOpusTools : public QObject
{
    Q_OBJECT

private slots:
    // Files that opusenc made from 2.5 s WAV files at 16000 and 48000 Hz are read packet by packet:
    // the packet count and the final granule agree with what opusinfo reports, and seeks land.
    void readsFilesOfAnotherEncoder_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("16000 Hz") << 16000;
        QTest::newRow("48000 Hz") << 48000;
    }
    void readsFilesOfAnotherEncoder()
    {
        // The macro skips by returning from the function it stands in, so it belongs in the test
        // body itself.
        ZORBEL_REQUIRE_TOOL("opusenc");
        ZORBEL_REQUIRE_TOOL("opusinfo");
        QFETCH(int, rate);
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("tone.wav"));
        const QString opus = dir.filePath(QStringLiteral("tone.opus"));
        {
            // The scope destroys the appender before opusenc opens the WAV file, so anything its
            // destructor still writes is there.
            CoreApi::WavAppender appender;
            QString error;
            QVERIFY2(appender.open(wav, rate, &error), qPrintable(error));
            std::vector<float> samples(size_t(rate) * 5 / 2);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = float(0.4 * std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
            appender.append(samples.data(), int(samples.size()));
        }
        // The tag states the same 2500 ms that the samples last, so the duration expected below
        // agrees with both.
        const ToolRun encoded = runTool(
            QStringLiteral("opusenc"),
            {QStringLiteral("--quiet"), QStringLiteral("--comment"), QStringLiteral("DURATION=0000002500"), wav, opus});
        QVERIFY2(encoded.ran && encoded.exitCode == 0, qPrintable(encoded.output));
        const ToolRun info = runTool(QStringLiteral("opusinfo"), {opus});
        QVERIFY2(info.ran && info.exitCode == 0, qPrintable(info.output));
        const Reported reported = opusinfoReport(info.output);
        QVERIFY2(reported.preSkip >= 0 && reported.seconds > 0 && reported.packetMs > 0, qPrintable(info.output));
        // Granules count 48000 Hz samples whatever the input rate, and include the pre-skip. With
        // a pre-skip of 312, 2.5 s end at 120312; packets of 960 samples then round up to 126.
        const qint64 finalGranule = qint64(std::llround(reported.seconds * 48000.0)) + reported.preSkip;
        const auto packetSamples = qint64(std::llround(reported.packetMs * 48.0));
        const qint64 packets = (finalGranule + packetSamples - 1) / packetSamples;

        QFile source(opus);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        OggOpusFile ogg(std::make_shared<MemoryFile>(QStringLiteral("tone.opus"), bytes));
        QCOMPARE(ogg.open(CoreApi::FileOpenRead), CoreApi::FileSuccess);
        QCOMPARE(ogg.head().inputSampleRate, quint32(rate));
        QCOMPARE(qint64(ogg.head().preSkip), reported.preSkip);
        QCOMPARE(ogg.getDuration(), 2500);
        qint64 count = 0;
        QByteArray packet;
        while (ogg.readPacket(packet))
            ++count;
        QCOMPARE(count, packets);
        QCOMPARE(ogg.lastGranule(), finalGranule);
        // The position counts whole packets, pre-skip and final padding included: 126 packets of
        // 960 samples give 2520 ms, past the duration of 2500.
        QCOMPARE(qint64(ogg.pos()), packets * packetSamples / 48);
        QVERIFY(ogg.atEnd());

        // A seek lands at or before the target, on a packet boundary, and reading goes on from there.
        for (int target : {1000, 0, 2200, 400}) {
            QVERIFY(ogg.seek(target));
            QVERIFY(ogg.pos() <= target);
            QCOMPARE(ogg.pos() % int(reported.packetMs), 0);
            const int from = ogg.pos();
            qint64 left = 0;
            while (ogg.readPacket(packet))
                ++left;
            // Landing on 900 ms with 20 ms packets means 45 packets lie before, so 81 of 126 must
            // be left. The casts need a packet duration of whole milliseconds.
            QCOMPARE(left, packets - from / qint64(reported.packetMs));
        }
    }

    // What this class writes, opusinfo reads with no complaint beyond the layout's own two.
    void writtenFileSatisfiesOpusinfo()
    {
        ZORBEL_REQUIRE_TOOL("opusinfo");
        auto file = std::make_shared<MemoryFile>(QStringLiteral("written.ogg"));
        {
            OggOpusFile ogg(file);
            // The headers come before the audio in the stream, so rate, channels, vendor and tags
            // are given before open.
            ogg.initOpusLogicalStream(16000, 1);
            ogg.setVendor("Zorbel");
            ogg.addComment("DURATION", "0000001000");
            QCOMPARE(ogg.open(CoreApi::FileOpenWrite), CoreApi::FileSuccess);
            // 50 packets of 320 samples at 16000 Hz make the one second expected below. Only the
            // first byte of a packet sets its duration, so filler bytes will do for audio. The
            // variable ogg does not hide the namespace, as a name before :: is looked up among
            // namespaces and types only.
            for (int i = 0; i < 50; ++i)
                ogg.writePacket(ogg::packet20ms(i, 60), 320);
        }
        QTemporaryDir dir;
        QFile out(dir.filePath(QStringLiteral("written.opus")));
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The writer is gone by now, so the bytes include whatever its destructor added; the
        // shared pointer keeps the memory file alive.
        out.write(file->bytes());
        out.close();
        const ToolRun info = runTool(QStringLiteral("opusinfo"), {out.fileName()});
        // The exit code is not checked here, because the two accepted warnings alone make opusinfo
        // end with status 1.
        QVERIFY2(info.ran, qPrintable(info.output));
        QVERIFY2(unexpectedOpusinfoWarnings(info.output).isEmpty(), qPrintable(info.output));
        QVERIFY2(info.output.contains(QStringLiteral("Playback length: 0m:01.000s")), qPrintable(info.output));
        QVERIFY2(info.output.contains(QStringLiteral("DURATION=0000001000")), qPrintable(info.output));
    }
};

ZORBEL_TEST(TstOggOpusTools)
#include "tst_ogg_opus_tools.moc"
