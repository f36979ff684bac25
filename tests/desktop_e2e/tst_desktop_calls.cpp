#include "../e2e/call_audio.h"
#include "call_steps.h"
#include "hold_for_a_look.h"
#include "road_steps.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace desktop_calls_test {

using namespace call_steps;
using namespace road_steps;
using zorbel::test::int64;
using zorbel::test::kAliceTone;
using zorbel::test::kBobTone;

constexpr int kCallsRoadAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kCallsRoadStallMs = zorbel::test::kStallMs;
// How long each call talks once both sides are established.
constexpr int kTalkMs = 3000;
// Each start of a File device captures its file from the beginning: longer than every call.
constexpr int kCallsRoadCaptureSeconds = 30;
const QString kCallsRoadPassword = QStringLiteral("Ca11sGo");
// The headless client's CallState2 of an established call, and CallState's end of a call.
constexpr int kEstablished2 = 9;
constexpr int kNoConnection = 0;
// CalledPartyReturnCode of a call the callee declined.
constexpr int kRejectedCode = 3;
// Of the played windows judged, the share that must hold the other side's tone (a quiet machine
// shows about all of them; a loaded one lets a few come late).
constexpr double kHeardShare = 0.85;
// What alice's played file is judged on: from this long after the device's start to the hang-up.
constexpr double kCallsRoadSettleSeconds = 0.5;

// The next change of alice's call into that state (CallState2), empty when none came.
QJsonObject awaitAliceState2(E2eClient &alice, int state)
{
    return alice.takeEvent(
        QStringLiteral("call_callbackStateVoiceChanged2"), kCallsRoadStallMs,
        [state](const QJsonObject &line) { return line.value(QStringLiteral("state")).toInt() == state; });
}

QJsonObject awaitAliceEnd(E2eClient &alice)
{
    return alice.takeEvent(
        QStringLiteral("call_callbackStateVoiceChanged"), kCallsRoadStallMs,
        [](const QJsonObject &line) { return line.value(QStringLiteral("state")).toInt() == kNoConnection; });
}

} // namespace desktop_calls_test

using namespace desktop_calls_test;

// Calls through the real QML window offscreen, over the real core with the File sound device, the
// test service's call relay, and alice, a headless client with WAV files of her own: bob clicks the
// phone icon of alice's chat, sees "Outgoing call", then the running time once she answers, hangs
// up after 3 s and finds the call in "Calls" as an outgoing call of about 3 s; then alice calls,
// bob's incoming window rings, his accept starts the call, and alice's played file holds bob's tone.
class TstDesktopCalls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(on_.start(kCallsRoadPassword), qPrintable(on_.failure));
        // A call's key agreement checks the peer's certificate up to the root that the service
        // hands over at each login: alice logs in again, now speaking from her tone.
        QVERIFY(on_.service().handOverRootCertificate());
        QVERIFY(zorbel::test::writeToneCapture(on_.path(QStringLiteral("bob-capture.wav")), kBobTone,
                                               kCallsRoadCaptureSeconds));
        QVERIFY(zorbel::test::writeToneCapture(on_.path(QStringLiteral("alice-capture.wav")), kAliceTone,
                                               kCallsRoadCaptureSeconds));
        QVERIFY2(on_.restartAliceOnAudioFiles(), qPrintable(on_.alice().errorText()));
    }

    void cleanupTestCase() { on_.stop(); }

    void bobCallsAliceThenAnswersHer()
    {
        std::unique_ptr<ProgramOverCore> program = on_.desktopOnAudioFiles(QStringLiteral("bob"));
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kCallsRoadPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice's chat");
        const qint64 aliceToBob = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceToBob != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceToBob, QStringLiteral("call me")), on_.alice().errorText());
        CHECK(awaitOnlyRow(*program, 1, kCallsRoadStallMs), QStringLiteral("alice's chat never came"));
        const qint64 bobToAlice = onlyChatId(*program);
        CHECK(program->click(road::chatListRow(bobToAlice)), program->failure);

        STEP("bob calls");
        on_.alice().discardEvents();
        CHECK(program->click(road::chatWorkspaceHeaderCallButton), program->failure);
        CHECK(QTest::qWaitFor([] { return callWindowLine(road::callWindowState) == QLatin1String("Outgoing call"); },
                              kCallsRoadAnswerMs),
              QStringLiteral("the window shows \"%1\"").arg(callWindowLine(road::callWindowState)));
        CHECK(callWindowItem(road::callWindowProgressFooter)->isVisible(), QStringLiteral("no hang-up footer"));
        roadShot(QStringLiteral("call-outgoing"));

        STEP("alice answers");
        const QJsonObject incoming
            = on_.alice().takeEvent(QStringLiteral("call_callbackIncomingCall"), kCallsRoadStallMs);
        CHECK(!incoming.isEmpty(), QStringLiteral("alice was not called: ") + on_.alice().errorText());
        on_.alice().command(op("answer", {{QStringLiteral("call"), incoming.value(QStringLiteral("chat"))}}),
                            kCallsRoadAnswerMs);
        CHECK(QTest::qWaitFor([&] { return presenterState(*program) == QLatin1String("Call in progress"); },
                              kCallsRoadAnswerMs),
              presenterState(*program));
        CHECK(awaitRunningTimer(), callWindowLine(road::callWindowState));
        CHECK(!awaitAliceState2(on_.alice(), kEstablished2).isEmpty(), QStringLiteral("alice never talked"));
        QTest::qWait(kTalkMs - 1000);
        roadShot(QStringLiteral("call-in-progress"));

        STEP("bob hangs up");
        CHECK(clickInCallWindow(road::callWindowHangup), QStringLiteral("no hang-up button"));
        CHECK(
            QTest::qWaitFor([] { return callWindowLine(road::callWindowState).endsWith(QLatin1String("Call ended")); },
                            kCallsRoadAnswerMs),
            callWindowLine(road::callWindowState));
        roadShot(QStringLiteral("call-ended"));
        CHECK(!awaitAliceEnd(on_.alice()).isEmpty(), QStringLiteral("alice's call did not end"));
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kCallsRoadAnswerMs),
              QStringLiteral("the call window stays"));

        STEP("the call in Calls");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("calls")), program->failure);
        CallListModel *history = awaitNewestCallWith(*program, bobToAlice, kCallsRoadAnswerMs);
        CHECK(history, QStringLiteral("no call listed"));
        const QModelIndex call = history->index(0);
        const int duration = call.data(CallListModel::Duration).toInt();
        qInfo().noquote() << "the history shows a call of" << duration << "ms";
        CHECK(call.data(CallListModel::State).toInt() == CallListModel::OutgoingSuccessful,
              QString::number(call.data(CallListModel::State).toInt()));
        CHECK(duration >= kTalkMs - 1000 && duration <= kTalkMs + 2000, QString::number(duration));
        const qint64 recordId = call.data(CallListModel::CoreId).value<Int64>().value();
        QQuickItem *row = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      row = program->scene.item(road::callListRow(recordId));
                      return row && row->isVisible();
                  },
                  kCallsRoadAnswerMs),
              QStringLiteral("the call's row is not drawn"));
        QQuickItem *name = QuickScene::findInVisualTree(row, road::callListRowName);
        CHECK(name && !name->property("text").toString().isEmpty(), QStringLiteral("the row names nobody"));
        roadShot(QStringLiteral("call-list"));
        CLICK("dialogHeader.close");
        CHECK(QTest::qWaitFor([&] { return shownCallList(*program) == nullptr; }, kCallsRoadAnswerMs),
              QStringLiteral("the calls dialog stays"));

        STEP("alice calls");
        on_.alice().discardEvents();
        on_.alice().command(op("call", {{QStringLiteral("chat"), double(aliceToBob)}}), kCallsRoadAnswerMs);
        CHECK(QTest::qWaitFor([] { return callWindowLine(road::callWindowState) == QLatin1String("Incoming call"); },
                              kCallsRoadAnswerMs),
              QStringLiteral("the window shows \"%1\"").arg(callWindowLine(road::callWindowState)));
        CHECK(callWindowItem(road::callWindowIncomingFooter)->isVisible(), QStringLiteral("no incoming footer"));
        roadShot(QStringLiteral("call-incoming"));

        STEP("bob accepts");
        CHECK(clickInCallWindow(road::callWindowAccept), QStringLiteral("no accept button"));
        CHECK(awaitRunningTimer(), callWindowLine(road::callWindowState));
        CHECK(callWindowItem(road::callWindowProgressFooter)->isVisible(), QStringLiteral("no hang-up footer"));
        CHECK(!awaitAliceState2(on_.alice(), kEstablished2).isEmpty(), QStringLiteral("alice never talked"));
        const QJsonObject aliceStart = on_.alice().takeEvent(QStringLiteral("audio_start"), kCallsRoadStallMs);
        CHECK(!aliceStart.isEmpty(), QStringLiteral("alice's sound device did not start"));
        QTest::qWait(kTalkMs);
        const qint64 talkedMs = zorbel::test::steadyMs() - int64(aliceStart, "monotonic_ms");

        STEP("alice hangs up");
        on_.alice().command(op("hangup", {{QStringLiteral("call"), double(aliceToBob)}}), kCallsRoadAnswerMs);
        CHECK(
            QTest::qWaitFor([] { return callWindowLine(road::callWindowState).endsWith(QLatin1String("Call ended")); },
                            kCallsRoadAnswerMs),
            callWindowLine(road::callWindowState));
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kCallsRoadAnswerMs),
              QStringLiteral("the call window stays"));

        STEP("alice heard bob");
        const QJsonObject heard = zorbel::test::runAudioCheck(
            {QStringLiteral("check"), on_.path(QStringLiteral("alice-played.wav")), QStringLiteral("--freq"),
             QString::number(kBobTone), QStringLiteral("--other"), QString::number(kAliceTone),
             QStringLiteral("--start-frame"), QString::number(int64(aliceStart, "playback_frames")),
             QStringLiteral("--skip"), QString::number(kCallsRoadSettleSeconds), QStringLiteral("--seconds"),
             QString::number(talkedMs / 1000.0 - kCallsRoadSettleSeconds - 0.5)});
        qInfo().noquote() << "alice played:" << QJsonDocument(heard).toJson(QJsonDocument::Compact);
        CHECK(heard.value(QStringLiteral("counted")).toInt() > 0
                  && heard.value(QStringLiteral("fraction")).toDouble() >= kHeardShare,
              QString::fromUtf8(QJsonDocument(heard).toJson(QJsonDocument::Compact)));
        CHECK(heard.value(QStringLiteral("others")).toObject().value(QString::number(kAliceTone)).toInt() == 0,
              QStringLiteral("alice heard herself"));
        // For a person's hands on the window (the calls list by mouse), when one is asked for.
        holdForALook(QStringLiteral("calls-by-hand"));
    }

    // The calls that are not answered, through erin's window: alice calls and gives up while it
    // rings, and erin's window stops ringing and goes; erin calls and alice declines, and erin's
    // window says so; alice calls and erin declines in the window, and alice hears it. "Calls"
    // then says how each ended.
    void callsThatAreNotAnswered()
    {
        std::unique_ptr<ProgramOverCore> program = on_.desktopOnAudioFiles(QStringLiteral("erin"));
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("erin"), kCallsRoadPassword, QStringLiteral("Erin")),
              program->failure);
        const qint64 aliceToErin = on_.alice().openChat(QStringLiteral("erin"));
        CHECK(aliceToErin != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceToErin, QStringLiteral("can we talk")), on_.alice().errorText());
        CHECK(awaitOnlyRow(*program, 1, kCallsRoadStallMs), QStringLiteral("alice's chat never came"));
        const qint64 erinToAlice = onlyChatId(*program);
        CHECK(program->click(road::chatListRow(erinToAlice)), program->failure);
        // A call is placed in a chat and then named by it.
        const QJsonObject aliceChat {{QStringLiteral("chat"), double(aliceToErin)}};
        const QJsonObject aliceCall {{QStringLiteral("call"), double(aliceToErin)}};

        STEP("alice calls and gives up");
        on_.alice().discardEvents();
        on_.alice().command(op("call", aliceChat), kCallsRoadAnswerMs);
        CHECK(QTest::qWaitFor([] { return callWindowLine(road::callWindowState) == QLatin1String("Incoming call"); },
                              kCallsRoadAnswerMs),
              QStringLiteral("the window shows \"%1\"").arg(callWindowLine(road::callWindowState)));
        QTest::qWait(1000);
        on_.alice().command(op("hangup", aliceCall), kCallsRoadAnswerMs);
        CHECK(QTest::qWaitFor([] { return callWindowLine(road::callWindowState) == QLatin1String("Call ended"); },
                              kCallsRoadAnswerMs),
              callWindowLine(road::callWindowState));
        CHECK(!callWindowItem(road::callWindowAccept)->isEnabled(), QStringLiteral("the ended call can be accepted"));
        roadShot(QStringLiteral("call-cancelled"));
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kCallsRoadAnswerMs),
              QStringLiteral("the cancelled call's window stays"));

        STEP("erin calls, alice declines");
        on_.alice().discardEvents();
        CHECK(program->click(road::chatWorkspaceHeaderCallButton), program->failure);
        CHECK(!on_.alice().takeEvent(QStringLiteral("call_callbackIncomingCall"), kCallsRoadStallMs).isEmpty(),
              QStringLiteral("alice was not called: ") + on_.alice().errorText());
        on_.alice().command(op("reject", aliceCall), kCallsRoadAnswerMs);
        CHECK(QTest::qWaitFor([] { return callWindowLine(road::callWindowState) == QLatin1String("Rejected"); },
                              kCallsRoadAnswerMs),
              callWindowLine(road::callWindowState));
        roadShot(QStringLiteral("call-declined-by-alice"));
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kCallsRoadAnswerMs),
              QStringLiteral("the declined call's window stays"));

        STEP("alice calls, erin declines");
        on_.alice().discardEvents();
        on_.alice().command(op("call", aliceChat), kCallsRoadAnswerMs);
        CHECK(clickInCallWindow(road::callWindowReject), QStringLiteral("no reject button"));
        CHECK(!on_.alice()
                   .takeEvent(QStringLiteral("call_callbackStateVoiceChanged"), kCallsRoadStallMs,
                              [](const QJsonObject &line) {
                                  return line.value(QStringLiteral("state")).toInt() == kNoConnection
                                      && line.value(QStringLiteral("code")).toInt() == kRejectedCode;
                              })
                   .isEmpty(),
              QStringLiteral("alice did not hear the refusal"));
        CHECK(QTest::qWaitFor([] { return shownCallWindow() == nullptr; }, kCallsRoadAnswerMs),
              QStringLiteral("the window erin declined in stays"));

        STEP("the calls in Calls");
        CHECK(clickSideMenuEntry(*program, QStringLiteral("calls")), program->failure);
        CallListModel *history = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      history = awaitNewestCallWith(*program, erinToAlice, 100);
                      return history && history->rowCount() == 3
                          && !history->index(2).data(CallListModel::ResultText).toString().isEmpty();
                  },
                  kCallsRoadAnswerMs),
              QStringLiteral("the three calls are not listed"));
        // Newest first: declined here, declined by alice, given up by alice.
        const QStringList expected {QStringLiteral("Missed"), QStringLiteral("Declined"), QStringLiteral("Missed")};
        for (int row = 0; row < expected.size(); ++row) {
            const QModelIndex call = history->index(row);
            const qint64 recordId = call.data(CallListModel::CoreId).value<Int64>().value();
            QQuickItem *drawn = nullptr;
            CHECK(QTest::qWaitFor(
                      [&] {
                          drawn = program->scene.item(road::callListRow(recordId));
                          return drawn && drawn->isVisible();
                      },
                      kCallsRoadAnswerMs),
                  QStringLiteral("row %1 is not drawn").arg(row));
            QQuickItem *duration = QuickScene::findInVisualTree(drawn, road::callListRowDuration);
            CHECK(duration && duration->property("text").toString() == expected.at(row),
                  QStringLiteral("row %1 says \"%2\"")
                      .arg(row)
                      .arg(duration ? duration->property("text").toString() : QString()));
        }
        roadShot(QStringLiteral("call-list-not-answered"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-calls")};
};

ZORBEL_TEST(TstDesktopCalls)
#include "tst_desktop_calls.moc"
