#include "core/rtaudio/audio_input_opus_recorder.h"
#include "core/rtaudio/wav_file.h"
#include "test_registry.h"
#include "tst_ogg_opus_tools.h"
#include "tst_opus_recorder_fixture.h"

#include "container_files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace zorbel::test;

// A recorded 2 s tone of 440 Hz, copied out of the container, as other clients' tools see it.
class TstOpusRecorderTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(out_.isValid());
        RecorderContainer store;
        AudioInputOpusRecorder recorder;
        QVERIFY(recorder.start(store.file(QStringLiteral("/voice/tone.ogg"))));
        feedTone(recorder, 100);
        recorder.stop(false);
        const QByteArray bytes = readContainerFile(store.container(), QStringLiteral("/voice/tone.ogg"));
        QVERIFY(!bytes.isEmpty());
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

    // opusinfo reads the header values. It prints the binary "METER" comment as text up to its
    // first zero byte (the levels of a tone, 125 each, show as "}"), and warns only of the pre-skip
    // of 0 and the empty end-of-stream packet.
    void opusinfoReadsTheHeaders()
    {
        ZORBEL_REQUIRE_TOOL("opusinfo");
        const ToolRun info = runTool(QStringLiteral("opusinfo"), {path()});
        QVERIFY2(info.ran, qPrintable(info.output));
        QVERIFY2(unexpectedOpusinfoWarnings(info.output).isEmpty(), qPrintable(info.output));
        QVERIFY2(info.output.contains(QStringLiteral("METER=}")), qPrintable(info.output));
        for (const char *expected :
             {"Pre-skip: 0", "Channels: 1", "Original sample rate: 16000 Hz", "Playback length: 0m:02.000s",
              "DURATION=0000002000", "Zorbel", "Packet duration:   20.0ms (max),   20.0ms (avg),   20.0ms (min)"}) {
            QVERIFY2(info.output.contains(QLatin1String(expected)),
                     qPrintable(QLatin1String(expected) + QLatin1Char('\n') + info.output));
        }
        // The tone's loudest frame is about 0.32 of full scale: about -2 dB of gain.
        QVERIFY2(info.output.contains(QRegularExpression(QStringLiteral("Playback gain: -[12]\\.\\d+ dB"))),
                 qPrintable(info.output));
    }

    void ffprobeSeesOneOpusStream()
    {
        ZORBEL_REQUIRE_TOOL("ffprobe");
        const ToolRun probe = runTool(QStringLiteral("ffprobe"),
                                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"),
                                       QStringLiteral("json"), QStringLiteral("-show_format"),
                                       QStringLiteral("-show_streams"), path()});
        QVERIFY2(probe.ran && probe.exitCode == 0, qPrintable(probe.output));
        const QJsonObject root = QJsonDocument::fromJson(probe.output.toUtf8()).object();
        const QJsonArray streams = root.value(QStringLiteral("streams")).toArray();
        QCOMPARE(streams.size(), 1);
        const QJsonObject stream = streams.first().toObject();
        QCOMPARE(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("opus"));
        QCOMPARE(stream.value(QStringLiteral("channels")).toInt(), 1);
        const double duration
            = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble();
        QVERIFY2(std::abs(duration - 2.0) < 0.05, qPrintable(probe.output));
        // ffprobe lists the comments as tags of the stream (or of the file), keys in any case.
        QJsonObject tags = stream.value(QStringLiteral("tags")).toObject();
        if (tags.isEmpty())
            tags = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
        QStringList keys;
        for (const QString &key : tags.keys())
            keys.append(key.toUpper());
        QVERIFY2(keys.contains(QStringLiteral("DURATION")) && keys.contains(QStringLiteral("METER")),
                 qPrintable(probe.output));
    }

    // The decoded file is the tone again: 440 Hz far above a frequency that is not in it.
    void opusdecGivesBackTheTone()
    {
        ZORBEL_REQUIRE_TOOL("opusdec");
        const QString wav = out_.filePath(QStringLiteral("decoded.wav"));
        const ToolRun decoded
            = runTool(QStringLiteral("opusdec"),
                      {QStringLiteral("--quiet"), QStringLiteral("--rate"), QStringLiteral("16000"), path(), wav});
        QVERIFY2(decoded.ran && decoded.exitCode == 0, qPrintable(decoded.output));
        CoreApi::WavSound sound;
        QString error;
        QVERIFY2(CoreApi::readWavFile(wav, &sound, &error), qPrintable(error));
        QCOMPARE(sound.sampleRate, 16000);
        QVERIFY2(std::abs(sound.frames() - 32000) <= 320, qPrintable(QString::number(sound.frames())));
        // The middle second, left channel (a mono file is on both).
        std::vector<float> middle;
        for (int i = 8000; i < 24000 && i < sound.frames(); ++i)
            middle.push_back(sound.stereo[size_t(2 * i)]);
        const double tone = goertzelPower(middle, 440.0, 16000);
        const double other = goertzelPower(middle, 1250.0, 16000);
        QVERIFY2(tone > 1000.0 * other, qPrintable(QStringLiteral("%1 %2").arg(tone).arg(other)));
        // The header's gain brings the loudest frame to about -12 dBFS: a sine of about 0.39.
        float peak = 0.0f;
        for (float sample : middle)
            peak = std::max(peak, std::abs(sample));
        QVERIFY2(peak > 0.3f && peak < 0.5f, qPrintable(QString::number(double(peak))));
    }

private:
    QString path() const { return out_.filePath(QStringLiteral("tone.opus")); }

    QTemporaryDir out_;
};

ZORBEL_TEST(TstOpusRecorderTools)
#include "tst_opus_recorder_tools.moc"
