#include "hold_for_a_look.h"
#include "road_steps.h"
#include "test_registry.h"
#include "tone_wav.h"
#include "voice_file_duration.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QQuickItem>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace desktop_voice_test {

using namespace road_steps;

constexpr int kVoiceRoadAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kVoiceRoadStallMs = zorbel::test::kStallMs;
// How long bob speaks, and how far the duration of what alice receives may be off.
constexpr int kBobSpeaksMs = 2000;
constexpr qint64 kVoiceRoadSlackMs = 200;
// Alice's message, which bob plays to its end.
constexpr int kAliceSpeaksMs = 3000;
// Each start of a File device captures its file from the beginning: longer than every recording.
constexpr int kVoiceRoadCaptureSeconds = 30;
const QString kVoiceRoadPassword = QStringLiteral("V01ceGo");
// VoiceMessageEntry's playback states.
constexpr int kVoicePlaying = 0;
constexpr int kVoiceStopped = 1;
constexpr int kVoiceRead = int(CoreApi::MessageDeliveryStatus::Read);

// The whole length in a voice row's time: after " / " while it plays or pauses, else all of it.
QString wholeOf(const QString &time)
{
    const int slash = time.indexOf(QLatin1String(" / "));
    return slash < 0 ? time : time.mid(slash + 3);
}

// A recording's wave: one level for each of its sixty chunks, the tone's not all silent.
bool isWave(const QVariantList &levels)
{
    constexpr int kLevelCount = 60;
    return levels.size() == kLevelCount
        && std::any_of(levels.cbegin(), levels.cend(), [](const QVariant &level) { return level.toInt() != 0; });
}

} // namespace desktop_voice_test

using namespace desktop_voice_test;

// Voice messages through the real QML window offscreen, over the real core with the File sound
// device, the test service, and alice, a headless client with WAV files of her own: bob clicks the
// microphone, speaks two seconds from a tone and accepts, and alice receives an Ogg Opus file of
// that length; alice answers with a recording of hers, and bob's click on its button plays it to
// its end.
class TstDesktopVoice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(on_.start(kVoiceRoadPassword), qPrintable(on_.failure));
        QVERIFY(writeToneWav(on_.path(QStringLiteral("bob-capture.wav")), 600, kVoiceRoadCaptureSeconds));
        QVERIFY(writeToneWav(on_.path(QStringLiteral("alice-capture.wav")), 400, kVoiceRoadCaptureSeconds));
        // Alice's next start speaks from her tone.
        QVERIFY2(on_.restartAliceOnAudioFiles(), qPrintable(on_.alice().errorText()));
    }

    void cleanupTestCase() { on_.stop(); }

    void bobRecordsSendsAndPlaysAlicesAnswer()
    {
        std::unique_ptr<ProgramOverCore> program = on_.desktopOnAudioFiles(QStringLiteral("bob"));
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kVoiceRoadPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice's chat");
        const qint64 aliceToBob = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceToBob != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceToBob, QStringLiteral("say something")), on_.alice().errorText());
        CHECK(awaitOnlyRow(*program, 1, kVoiceRoadStallMs), QStringLiteral("alice's chat never came"));
        CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);

        STEP("record");
        CLICK("messageEditor.microphone");
        QQuickItem *bar = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      bar = program->scene.item(road::voiceRecorderBar);
                      return bar && bar->isVisible();
                  },
                  kVoiceRoadAnswerMs),
              QStringLiteral("no recorder bar"));
        // The File device captures in real time from the confirmed start, when the bar's time
        // starts: two steps of it are the two seconds.
        QQuickItem *time = program->scene.item(road::voiceRecorderBarTime);
        CHECK(time, QStringLiteral("no time"));
        CHECK(time->property("text").toString() == QLatin1String("00:00"), time->property("text").toString());
        // A look takes less than the first second; the recording ends by the bar's time all the same.
        roadShot(QStringLiteral("voice-recorder-bar"));
        CHECK(QTest::qWaitFor([&] { return time->property("text").toString() == QLatin1String("00:02"); },
                              kBobSpeaksMs + 1000),
              time->property("text").toString());
        CHECK(program->scene.click(program->scene.item(road::voiceRecorderBarAccept)), QStringLiteral("no accept"));
        CHECK(QTest::qWaitFor([&] { return !bar->isVisible(); }, kVoiceRoadAnswerMs),
              QStringLiteral("the recorder bar stays"));

        STEP("alice receives it");
        const QJsonObject received = on_.alice().takeMessage(true, kVoiceRoadStallMs, aliceToBob);
        const double message = received.value(QStringLiteral("id")).toDouble();
        CHECK(message != 0, QStringLiteral("alice received nothing: ") + on_.alice().errorText());
        on_.alice().command(op("download", {{QStringLiteral("message"), message}}), kVoiceRoadAnswerMs);
        const QString exported = on_.path(QStringLiteral("alice-received.ogg"));
        CHECK(QTest::qWaitFor(
                  [&] {
                      const QJsonObject done = on_.alice().command(
                          op("export_file", {{QStringLiteral("message"), message}, {QStringLiteral("to"), exported}}),
                          kVoiceRoadAnswerMs);
                      return done.value(QStringLiteral("event")).toString() != QLatin1String("error")
                          && QFile::exists(exported);
                  },
                  kVoiceRoadStallMs),
              QStringLiteral("alice has no file: ") + on_.alice().errorText());
        QFile file(exported);
        CHECK(file.open(QIODevice::ReadOnly), exported);
        const QByteArray bytes = file.readAll();
        CHECK(bytes.startsWith("OggS") && bytes.contains("OpusHead"), QStringLiteral("not Ogg Opus"));
        const qint64 duration = voiceFileDuration(bytes);
        qInfo().noquote() << "alice received" << duration << "ms of bob's voice";
        CHECK(std::abs(duration - kBobSpeaksMs) <= kVoiceRoadSlackMs, QString::number(duration));
        CHECK(lastVoiceBubble(*program, 2), QStringLiteral("bob's own voice row is not shown"));

        STEP("alice answers");
        const QJsonObject recording = on_.alice().command(op("record", {}), kVoiceRoadAnswerMs);
        CHECK(recording.value(QStringLiteral("result")).toInt(-1) == 0, on_.alice().errorText());
        QTest::qWait(kAliceSpeaksMs);
        CHECK(on_.alice().command(op("stop_record", {}), kVoiceRoadAnswerMs).value(QStringLiteral("result")).toInt(-1)
                  == 0,
              on_.alice().errorText());
        const QJsonObject sent
            = on_.alice().command(op("send_voice", {{QStringLiteral("chat"), double(aliceToBob)}}), kVoiceRoadAnswerMs);
        CHECK(sent.value(QStringLiteral("message")).toDouble() != 0, on_.alice().errorText());

        STEP("bob plays it");
        QQuickItem *bubble = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      bubble = lastVoiceBubble(*program, 1);
                      return bubble != nullptr;
                  },
                  kVoiceRoadStallMs),
              QStringLiteral("alice's voice message is not shown"));
        // Read as it shows, before its file is asked for: the refreshes of its row that reading
        // brings are over, and only the file's arrival can tell the row its length and wave.
        const double sentId = sent.value(QStringLiteral("message")).toDouble();
        CHECK(!on_.alice()
                   .takeEvent(QStringLiteral("status"), kVoiceRoadStallMs,
                              [sentId](const QJsonObject &event) {
                                  return event.value(QStringLiteral("id")).toDouble() == sentId
                                      && event.value(QStringLiteral("status")).toInt() == kVoiceRead;
                              })
                   .isEmpty(),
              QStringLiteral("alice does not see her voice message read"));
        // Its file is still on the service: the click fetches it, and it plays once here.
        CHECK(program->scene.click(QuickScene::findInVisualTree(bubble, road::messageEntryVoiceButton)),
              QStringLiteral("no play button"));
        CHECK(QTest::qWaitFor([&] { return bubble->property("voiceState").toInt() == kVoicePlaying; },
                              kVoiceRoadAnswerMs),
              QStringLiteral("never playing: state %1, url \"%2\"")
                  .arg(bubble->property("fileContentState").toInt())
                  .arg(bubble->property("voiceUrl").toUrl().toString()));
        QElapsedTimer playing;
        playing.start();
        QQuickItem *voiceTime = QuickScene::findInVisualTree(bubble, road::messageEntryVoiceTime);
        QQuickItem *wave = QuickScene::findInVisualTree(bubble, road::messageEntryVoiceWave);
        CHECK(voiceTime && wave, QStringLiteral("no time or no wave"));
        const auto shown = [voiceTime] { return voiceTime->property("text").toString(); };
        const auto levels = [wave] { return wave->property("levels").toList(); };
        // The click brought the file: while it plays, the receiver's row shows its length and its
        // wave, and the elapsed time moves on.
        CHECK(QTest::qWaitFor([&] { return wholeOf(shown()) != QLatin1String("00:00"); }, kVoiceRoadAnswerMs), shown());
        const QString whole = wholeOf(shown());
        CHECK(QTest::qWaitFor([&] { return isWave(levels()); }, kVoiceRoadAnswerMs),
              QStringLiteral("%1 levels").arg(levels().size()));
        CHECK(QTest::qWaitFor([&] { return shown() == QLatin1String("00:01 / ") + whole; }, kAliceSpeaksMs), shown());
        CHECK(wave->property("progress").toDouble() > 0, QString::number(wave->property("progress").toDouble()));
        roadShot(QStringLiteral("voice-playing"));
        // It shows as playing until its end, whatever refreshes its row meanwhile.
        CHECK(QTest::qWaitFor([&] { return bubble->property("voiceState").toInt() == kVoiceStopped; },
                              kAliceSpeaksMs + kVoiceRoadAnswerMs),
              QStringLiteral("never stopped"));
        CHECK(playing.elapsed() >= kAliceSpeaksMs - kVoiceRoadSlackMs,
              QStringLiteral("stopped after %1 ms").arg(playing.elapsed()));
        CHECK(bubble->property("playbackProgress").toDouble() == 0,
              QStringLiteral("the progress stays at %1").arg(bubble->property("playbackProgress").toDouble()));
        // Played, it shows its whole length again, and its wave stays.
        CHECK(shown() == whole, shown());
        CHECK(isWave(levels()), QStringLiteral("%1 levels").arg(levels().size()));
        // The file's own length, read once it is here.
        CHECK(QTest::qWaitFor(
                  [&] {
                      return std::abs(bubble->property("duration").toLongLong() - kAliceSpeaksMs) <= kVoiceRoadSlackMs;
                  },
                  kVoiceRoadAnswerMs),
              QString::number(bubble->property("duration").toLongLong()));
        QFile played(on_.path(QStringLiteral("bob-played.wav")));
        CHECK(played.exists() && played.size() > 44, QStringLiteral("nothing reached bob's speaker"));
        // For a person's hands on the window (a recording by mouse), when one is asked for.
        holdForALook(QStringLiteral("voice-by-hand"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-voice")};
};

ZORBEL_TEST(TstDesktopVoice)
#include "tst_desktop_voice.moc"
