#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using zorbel::test::E2eClient;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

// Each side's tone; captures are longer than any phase, since each start of the sound device
// captures its file from the beginning.
constexpr int kAliceTone = 440;
constexpr int kBobTone = 1000;
constexpr int kCaptureSeconds = 30;
constexpr int kRate = 48000;
// The voice message alice records.
constexpr int kRecordMs = 2000;
const QString kVoiceFile = QStringLiteral("/voice/hello.ogg");
// Content state of a message present in the container.
constexpr int kAvailable = 3;
constexpr double kHeardShare = 0.9;

qint64 int64(const QJsonObject &object, const char *key)
{
    return qint64(object.value(QLatin1String(key)).toDouble());
}

QString pythonProgram()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

// Runs tests/e2e/audio_check.py -> its JSON answer, empty when it failed.
QJsonObject audioCheck(const QStringList &arguments)
{
    QProcess process;
    process.start(pythonProgram(),
                  QStringList {QStringLiteral(ZORBEL_SOURCE_DIR "/tests/e2e/audio_check.py")} + arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << "audio_check" << arguments << process.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// The voice message file's "DURATION" comment as opusinfo reads it; -1 when opusinfo finds an error
// or does not read the stream to its end. opusinfo exits with 1 on warnings too, and warns of two
// things our voice files are made with: a pre-skip of 0 and the empty packet that ends the stream.
int opusinfoDuration(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("opusinfo"), {path});
    process.waitForFinished(30000);
    const QString output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    const QRegularExpressionMatch duration = QRegularExpression(QStringLiteral("DURATION=(\\d+)")).match(output);
    const bool whole = output.contains(QStringLiteral("Logical stream 1 ended"))
        && !output.contains(QRegularExpression(QStringLiteral("^ERROR"), QRegularExpression::MultilineOption));
    if (!whole || !duration.hasMatch()) {
        qWarning().noquote() << "opusinfo" << process.exitCode() << output;
        return -1;
    }
    return duration.captured(1).toInt();
}

// Lets the sound devices run: they capture and play in real time.
void letAudioRun(int ms)
{
    QTest::qWait(ms);
}

} // namespace

// Voice between two real clients through the whole test service, with WAV files as their sound
// devices: alice captures a 440 Hz tone and bob a 1000 Hz one, each with a 100 ms silence once a
// second. A voice message alice records reaches bob, who plays it; the steps run in order.
class TstTwoClientsCalls : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    QString pathOf(const char *name) const { return root_.filePath(QLatin1String(name)); }

    // How a played file's part since the device's start holds a tone.
    static QJsonObject heard(const QString &played, const QJsonObject &start, int tone, int other,
                             const QStringList &extra)
    {
        return audioCheck(QStringList {QStringLiteral("check"), played, QStringLiteral("--freq"), QString::number(tone),
                                       QStringLiteral("--other"), QString::number(other),
                                       QStringLiteral("--start-frame"),
                                       QString::number(int64(start, "playback_frames"))}
                          + extra);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        for (const auto &[client, name, tone] :
             {std::tuple {alice_.get(), "alice", kAliceTone}, std::tuple {bob_.get(), "bob", kBobTone}}) {
            const QString capture = root_.filePath(QLatin1String(name) + QStringLiteral("-capture.wav"));
            QVERIFY(!audioCheck({QStringLiteral("write"), capture, QStringLiteral("--freq"), QString::number(tone),
                                 QStringLiteral("--seconds"), QString::number(kCaptureSeconds),
                                 QStringLiteral("--rate"), QString::number(kRate)})
                         .isEmpty());
            client->setAudioFiles(capture, root_.filePath(QLatin1String(name) + QStringLiteral("-played.wav")));
            QVERIFY(startClient(*client));
            const int result = client->signUp(QLatin1String(name),
                                              QStringLiteral("a long secret of ") + QLatin1String(name), kStallMs);
            QVERIFY2(result == 0, qPrintable(client->errorText()));
        }
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        bobChat_ = bob_->openChat(QStringLiteral("alice"));
        QVERIFY2(bobChat_ != 0, qPrintable(bob_->errorText()));
    }

    void cleanupTestCase() { stopAll(); }

    // alice records 2 s and sends them; bob downloads and plays the message, hears her tone
    // through it, and his copy is a voice file of that length.
    void aVoiceMessageIsRecordedSentAndPlayed()
    {
        QCOMPARE(run(*alice_, op("record", {{QStringLiteral("file"), kVoiceFile}})).value(QStringLiteral("result")), 0);
        QVERIFY(!alice_->takeEvent(QStringLiteral("audio_start"), kStallMs).isEmpty());
        letAudioRun(kRecordMs);
        QCOMPARE(run(*alice_, op("stop_record")).value(QStringLiteral("result")), 0);
        const QJsonObject sent = run(
            *alice_,
            op("send_voice", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("file"), kVoiceFile}}));
        QVERIFY(int64(sent, "message") != 0);

        const QJsonObject received = bob_->takeMessage(true, kStallMs, bobChat_);
        const qint64 message = int64(received, "id");
        QVERIFY2(message != 0, "no voice message reached bob");
        run(*bob_, op("download", {{QStringLiteral("message"), double(message)}}));
        QVERIFY(!bob_->takeEvent(QStringLiteral("content"), kStallMs,
                                 [message](const QJsonObject &line) {
                                     return int64(line, "id") == message
                                         && line.value(QStringLiteral("state")).toInt() == kAvailable;
                                 })
                     .isEmpty());
        QCOMPARE(run(*bob_, op("play", {{QStringLiteral("message"), double(message)}})).value(QStringLiteral("result")),
                 0);
        const QJsonObject start = bob_->takeEvent(QStringLiteral("audio_start"), kStallMs);
        QVERIFY(!start.isEmpty());
        const QJsonObject played = bob_->takeEvent(QStringLiteral("play_stopped"), kStallMs);
        QCOMPARE(played.value(QStringLiteral("result")), 0);

        const QString copy = pathOf("bob-voice.ogg");
        QVERIFY(
            !run(*bob_, op("export_file", {{QStringLiteral("message"), double(message)}, {QStringLiteral("to"), copy}}))
                 .isEmpty());
        const int duration = opusinfoDuration(copy);
        QVERIFY2(qAbs(duration - kRecordMs) <= 200, qPrintable(QString::number(duration)));

        // The message's windows: from its first tone to its end.
        const QJsonObject check = heard(
            pathOf("bob-played.wav"), start, kAliceTone, kBobTone,
            {QStringLiteral("--from-onset"), QStringLiteral("--seconds"), QString::number((duration - 100) / 1000.0)});
        qInfo().noquote() << "voice message as bob played it:" << QJsonDocument(check).toJson(QJsonDocument::Compact);
        QVERIFY2(check.value(QStringLiteral("fraction")).toDouble() >= kHeardShare,
                 qPrintable(QString::number(check.value(QStringLiteral("fraction")).toDouble())));
    }
};

ZORBEL_TEST(TstTwoClientsCalls)
#include "tst_two_clients_calls.moc"
