/*
 * Runs the call controller inside a World of its recorded collaborators and checks what it asks of
 * the call model, what it answers the caller and in which order it tells things. A test switches
 * the core online or offline, starts a call or emits a signal of the call model, then compares
 * world.answers, the results handed to the caller, with world.events, the network holds, releases
 * and relayed states in the order they came. Waiting is stepped with world.advance(). Apart from
 * the first test, which takes the controller from the shared core, each test builds its own World,
 * so no call or hold is carried over.
 */
#include "call_controller_world.h"
#include "service_core_fixture.h"
#include "test_registry.h"

#include <QThread>
#include <QtTest>

using CoreApi::CallDirection;
using CoreApi::CalledPartyReturnCode;
using CoreApi::CallError;
using CoreApi::CallState;
using CoreApi::CallState2;
using CoreApi::StartNewCallResult;
using World = CallControllerWorld;

namespace {

// Told for chat 5 when a start ends before the call model was asked. A hang-up during the wait
// gives the same text as a time-out, so only the state2 event that follows tells the two apart.
const QString kTimedOut = QStringLiteral("state 5 NoConnection NoConnection NetworkError");

// The call log holds end points as text, so the expected value is made by the same toString(). A
// group is called by its server id, a single chat by the hash of the other party.
QString groupEndPointText()
{
    return CallEndPoint(World::kGroupServerId).toString();
}

QString peerEndPointText()
{
    return CallEndPoint(World::peerHash()).toString();
}

} // namespace

// The calls API's own side: placing a call once the core is online, the user's answers, the one
// active call with its network hold and thread priority, and the relays of the call model's states.
class TstCallController : public QObject
{
    Q_OBJECT

private slots:
    // Comparing the pointer with the core's own member shows that createCallsManager() hands out
    // the one controller the core holds, not a second one. The cast then proves its class, and a
    // chat with no call gives an empty control code.
    void theCoreHandsOutTheRealController()
    {
        zorbel::test::ServiceCoreFixture *fixture = zorbel::test::ServiceCoreFixture::instance();
        QVERIFY2(fixture, qPrintable(zorbel::test::ServiceCoreFixture::failure()));
        const auto calls = fixture->core()->createCallsManager();
        QVERIFY(calls);
        QVERIFY(calls->isInitialized());
        QCOMPARE(calls.get(), fixture->core()->member(QStringLiteral("callController_")).get());
        QVERIFY(dynamic_cast<CoreApi::CallController *>(calls.get()));
        QVERIFY(calls->objectName().endsWith(QStringLiteral("_callController")));
        QVERIFY(!calls->getCallControlCode(1));
    }

    // Type -1 means the chat is never added, so the controller meets an id it cannot look up. The
    // other two rows add a chat that exists but is of a type that takes no calls.
    void aChatThatCannotBeCalledFailsTheStartAndLetsTheNetworkGo_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<int>("type");
        QTest::newRow("unknown chat") << qint64(41) << -1;
        QTest::newRow("private chat") << qint64(42) << int(CoreApi::Private);
        QTest::newRow("channel") << qint64(43) << int(CoreApi::Channel);
    }
    void aChatThatCannotBeCalledFailsTheStartAndLetsTheNetworkGo()
    {
        QFETCH(qint64, chatId);
        QFETCH(int, type);
        World world;
        QVERIFY(world.ready);
        if (type >= 0)
            world.chats->addChat(chatId, CoreApi::ChatType(type), {World::kPeer});
        // Being online rules out the wait for the network as the cause of the failure.
        world.setOnline(true);

        world.start(chatId);

        const QString id = QString::number(chatId);
        QCOMPARE(world.answers, QStringList {id + QStringLiteral(" Undefined")});
        // The hold is taken before the chat is checked, so the failing path has to release it
        // again. Only the second state channel tells of this failure; there is no plain state
        // event, unlike after a time-out.
        QCOMPARE(world.events,
                 (QStringList {QStringLiteral("hold calls_") + id, QStringLiteral("release calls_") + id,
                               QStringLiteral("state2 Outgoing NoConnection RingingFailed UnknownError ") + id}));
        QCOMPARE(world.calls->log.callCount(QStringLiteral("startNewVoiceCall")), 0);
        QCOMPARE(world.directThread->priority(), QThread::NormalPriority);
    }

    void anOnlineStartAsksTheCallModelWithTheChatsEndPointAndPassesItsAnswer_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QString>("endPoint");
        QTest::newRow("single chat") << World::kPeerChat << peerEndPointText();
        QTest::newRow("group chat") << World::kGroupChat << groupEndPointText();
    }
    void anOnlineStartAsksTheCallModelWithTheChatsEndPointAndPassesItsAnswer()
    {
        QFETCH(qint64, chatId);
        QFETCH(QString, endPoint);
        World world;
        QVERIFY(world.ready);
        world.setOnline(true);

        world.start(chatId);
        const QList<QVariantList> asked {QVariantList {chatId, endPoint}};
        QCOMPARE(world.calls->log.callsNamed(QStringLiteral("startNewVoiceCall")), asked);
        // The priority goes up with the start itself, before the call model has given any result.
        QCOMPARE(world.directThread->priority(), QThread::HighestPriority);
        QCOMPARE(world.events, QStringList {QStringLiteral("hold calls_%1").arg(chatId)});

        // The first result uses up the caller's delegate. The Ok after it finds nobody waiting, so
        // the answers hold Unreachable alone.
        emit world.calls->callbackStartNewVoiceCallResult(chatId, StartNewCallResult::Unreachable);
        emit world.calls->callbackStartNewVoiceCallResult(chatId, StartNewCallResult::Ok);
        QCOMPARE(world.answers, QStringList {QStringLiteral("%1 Unreachable").arg(chatId)});
    }

    void anOfflineStartIsMadeWhenTheCoreComesOnline()
    {
        World world;
        QVERIFY(world.ready);
        world.start(World::kPeerChat);
        // 3000 is well inside the time limit, so the start is still waiting and the call model has
        // not been asked.
        world.advance(3000);
        QCOMPARE(world.calls->log.callCount(QStringLiteral("startNewVoiceCall")), 0);

        world.setOnline(true);
        QCOMPARE(world.calls->log.callCount(QStringLiteral("startNewVoiceCall")), 1);
        emit world.calls->callbackStartNewVoiceCallResult(World::kPeerChat, StartNewCallResult::Ok);
        // Goes far past the limit to show that coming online stopped the timer: the answer stays
        // Ok and no state event of a time-out appears.
        world.advance(20000);
        QCOMPARE(world.answers, QStringList {QStringLiteral("5 Ok")});
        QVERIFY(world.eventsLike(QStringLiteral("state")).isEmpty());
    }

    void anOfflineStartTimesOutWithANetworkError()
    {
        World world;
        QVERIFY(world.ready);
        world.start(World::kPeerChat);
        // The limit is 10000: at 9999 nothing has been answered, and the single step after it
        // brings the time-out.
        world.advance(9999);
        QVERIFY(world.answers.isEmpty());

        world.advance(1);
        QCOMPARE(world.answers, QStringList {QStringLiteral("5 NetworkError")});
        // The network is released before either state is told, so a listener that reacts to the
        // failed call no longer finds it held.
        QCOMPARE(world.events,
                 (QStringList {QStringLiteral("hold calls_5"), QStringLiteral("release calls_5"), kTimedOut,
                               QStringLiteral("state2 Outgoing NoConnection RingingFailed NetworkError 5")}));
        // The timed-out start is dropped, not kept for later. Otherwise the user would be put into
        // a call already reported as failed.
        world.setOnline(true);
        QCOMPARE(world.calls->log.callCount(QStringLiteral("startNewVoiceCall")), 0);
    }

    void aHangUpWhileTheStartWaitsEndsItAtOnceAndForGood()
    {
        World world;
        QVERIFY(world.ready);
        world.start(World::kPeerChat);
        world.controller->hangup(World::kPeerChat);
        // Both state channels are told at once, without any advance(). The second one carries
        // CallEnded with NoError, since here the user ended the call.
        QCOMPARE(world.eventsLike(QStringLiteral("state")),
                 (QStringList {kTimedOut, QStringLiteral("state2 Outgoing NoConnection CallEnded NoError 5")}));
        // The hang-up still reaches the call model, even though the model was never asked to start
        // this call.
        const QList<QVariantList> hungUp {QVariantList {World::kPeerChat}};
        QCOMPARE(world.calls->log.callsNamed(QStringLiteral("hangup")), hungUp);

        // Neither the old time limit nor the return of the network may bring the start back, and
        // the caller's delegate stays unanswered.
        world.advance(20000);
        world.setOnline(true);
        QCOMPARE(world.calls->log.callCount(QStringLiteral("startNewVoiceCall")), 0);
        QVERIFY(world.answers.isEmpty());
    }

    void aSecondStartOfTheChatIsTheOnlyOneAnswered()
    {
        World world;
        QVERIFY(world.ready);
        world.setOnline(true);
        // The first start gets a delegate of its own, so that an answer to it would land in this
        // list and not in world.answers.
        QStringList first;
        world.controller->startNewVoiceCall(
            World::kPeerChat,
            CoreApi::CallController::StartNewCallDelegate::direct(
                [&first](qint64, StartNewCallResult result) { first << CoreApi::callEnumName(result); }));
        world.start(World::kPeerChat);
        emit world.calls->callbackStartNewVoiceCallResult(World::kPeerChat, StartNewCallResult::PushSent);
        // The second start replaces the delegate kept for the chat, so the one result goes to the
        // later caller and the earlier caller hears nothing.
        QVERIFY(first.isEmpty());
        QCOMPARE(world.answers, QStringList {QStringLiteral("5 PushSent")});
    }

    // Only the start that waits is timed out: one replaced, or one that went on when the core came
    // online, never answers a later time-out.
    void aTimeOutAnswersOnlyTheStartThatWaits()
    {
        World world;
        QVERIFY(world.ready);
        world.start(World::kPeerChat);
        world.advance(4000);
        world.start(World::kOtherChat);
        // The clock is now at 14000. The first start would have been due at 10000 and the second,
        // made at 4000, at 14000, so an answer for chat 5 would show that the replaced start kept
        // its timer.
        world.advance(10000);
        QCOMPARE(world.answers, QStringList {QStringLiteral("9 NetworkError")});

        world.answers.clear();
        world.start(World::kPeerChat);
        // Coming online sends the waiting start to the call model. Going offline again does not
        // put it back in the queue, so only chat 9 is waiting when the next time-out falls due.
        world.setOnline(true);
        world.setOnline(false);
        world.start(World::kOtherChat);
        world.advance(10000);
        QCOMPARE(world.answers, QStringList {QStringLiteral("9 NetworkError")});
    }

    void theEndOfTheCallLetsTheNetworkGoBeforeItIsTold()
    {
        World world;
        QVERIFY(world.ready);
        world.setOnline(true);
        world.start(World::kPeerChat);
        // Drops the hold made by the start, so the comparison below covers only what the end of
        // the call causes.
        world.events.clear();
        emit world.calls->callbackStateVoiceChanged(World::kPeerChat, CallState::Established, CallState::NoConnection,
                                                    CalledPartyReturnCode::Rejected);
        QCOMPARE(world.events,
                 (QStringList {QStringLiteral("release calls_5"),
                               QStringLiteral("state 5 Established NoConnection Rejected")}));
        QCOMPARE(world.directThread->priority(), QThread::NormalPriority);
    }

    void aNewActiveCallLetsThePreviousHoldGoFirst()
    {
        World world;
        QVERIFY(world.ready);
        world.setOnline(true);
        world.start(World::kPeerChat);
        world.start(World::kOtherChat);
        // Chat 5 is released before chat 9 is held, so there are never two holds at once, though
        // the first call was not ended by a hang-up.
        QCOMPARE(world.events,
                 (QStringList {QStringLiteral("hold calls_5"), QStringLiteral("release calls_5"),
                               QStringLiteral("hold calls_9")}));
    }

    void deinitializationLetsTheActiveCallsHoldGo()
    {
        World world;
        QVERIFY(world.ready);
        world.setOnline(true);
        world.start(World::kPeerChat);
        world.controller->deinitialize();
        // No hang-up or end state came before, so deinitialize() itself has to give back the hold
        // and the thread priority.
        QCOMPARE(world.events.last(), QStringLiteral("release calls_5"));
        QCOMPARE(world.directThread->priority(), QThread::NormalPriority);
    }

    void theSecondStateChannelIsSilentForGroupChats()
    {
        World world;
        QVERIFY(world.ready);
        // Chat 0 stands for no known chat. It still passes, because only a chat known to be a
        // group is left out.
        for (const qint64 chat : {World::kGroupChat, World::kPeerChat, qint64(0)})
            emit world.calls->callbackStateVoiceChanged2(CallDirection::Incoming, CallState2::NoConnection,
                                                         CallState2::Connecting, CallError::NoError, chat);
        QCOMPARE(world.events,
                 (QStringList {QStringLiteral("state2 Incoming NoConnection Connecting NoError 5"),
                               QStringLiteral("state2 Incoming NoConnection Connecting NoError 0")}));
    }

    void theUsersAnswersAndSwitchesReachTheCallModel()
    {
        World world;
        QVERIFY(world.ready);
        world.controller->acceptVoiceCall(World::kPeerChat);
        world.controller->rejectVoiceCall(World::kOtherChat);
        world.controller->setMicrophoneMuteForCall(World::kPeerChat, true);
        world.controller->setLoudspeakerForCall(World::kPeerChat, false);
        world.controller->eraseTotalMissedCount();
        QCOMPARE(world.calls->log.callNames(),
                 (QStringList {QStringLiteral("acceptVoiceCall"), QStringLiteral("rejectVoiceCall"),
                               QStringLiteral("setMicrophoneMuteForCall"), QStringLiteral("setLoudspeakerForCall"),
                               QStringLiteral("eraseTotalMissedCount")}));
    }

    void aRejectWithNothingToRejectOnlyLetsTheNetworkGo()
    {
        World world;
        QVERIFY(world.ready);
        // With chat 0 the release is still made, under the name calls_0, but the call model is not
        // asked to reject anything.
        world.controller->rejectVoiceCall(0);
        QCOMPARE(world.events, QStringList {QStringLiteral("release calls_0")});
        QCOMPARE(world.calls->log.calls().size(), 0);
        QCOMPARE(world.directThread->priority(), QThread::NormalPriority);
    }

    void goingOfflineEndsTheRunningGroupCalls()
    {
        World world;
        QVERIFY(world.ready);
        world.chats->addChat(16, CoreApi::Group, {World::kPeer});
        world.chatInfo->addChat(16, 1600);
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(1700000000000);
        world.setOnline(true);
        // A second running call is needed to show that going offline ends more than the first one
        // it finds. Chat 16 is reached through its server id 1600.
        for (const qint64 serverId : {World::kGroupServerId, qint64(1600)})
            emit world.calls->callbackIncomingCall(CallEndPoint(serverId), CallId(serverId), started);
        World::settle();
        QCOMPARE(world.controller->checkIfGroupCallExists(World::kGroupChat), utility::optional<QDateTime>(started));

        world.events.clear();
        world.setOnline(false);
        // The order in which the calls end is not part of the rule, so the events are sorted
        // first. As text, "groupEnded 16" comes before "groupEnded 6".
        QStringList ended = world.events;
        ended.sort();
        QCOMPARE(ended, (QStringList {QStringLiteral("groupEnded 16"), QStringLiteral("groupEnded 6")}));
        QVERIFY(!world.controller->checkIfGroupCallExists(World::kGroupChat));
        QVERIFY(!world.controller->checkIfGroupCallExists(16));
    }

    void theCallControlCodeIsTheCallModels()
    {
        World world;
        QVERIFY(world.ready);
        world.calls->controlCodes.insert(World::kPeerChat, 4321);
        QCOMPARE(world.controller->getCallControlCode(World::kPeerChat), utility::optional<quint16>(4321));
        // A chat for which the call model has no code gives an empty optional, not 0.
        QVERIFY(!world.controller->getCallControlCode(World::kOtherChat));
    }
};

// The class has Q_OBJECT inside a .cpp file, so the moc output must be included here, after the
// class is complete.
ZORBEL_TEST(TstCallController)
#include "tst_call_controller.moc"
