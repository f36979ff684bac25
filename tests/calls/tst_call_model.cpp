/*
 * Drives a CallModel through fake call APIs, an audio fake and a hand-advanced clock, and checks
 * what it tells its controller, what it asks of the APIs and which calls it still counts as
 * active. A test gets a call context from startOutgoing or ringIncoming, makes it change state,
 * speak or die, and then reads signal spies and call logs. The order inside a test matters: spies
 * are created or cleared just before the step under test, so earlier signals do not count. Time
 * moves only through advance, except in the thread tests, which need the real event loop to
 * deliver queued signals.
 */
#include "call_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

using CoreApi::CallDirection;
using CoreApi::CalledPartyReturnCode;
using CoreApi::CallError;
using CoreApi::CallState;
using CoreApi::CallState2;
using CoreApi::StartNewCallResult;

// Lets the enum travel in a QVariant, which the type column of
// aCallNobodyAnswersEndsAfterTheRingingTime needs. The macro has to stand at global scope, outside
// the anonymous namespace.
Q_DECLARE_METATYPE(CallContextType)

namespace {

// The chat ids and the group's server id are deliberately different numbers. A signal that carries
// 7007 where 22 is expected, or the reverse, therefore fails its comparison instead of passing by
// chance.
const qint64 kCallModelChat = 11;
const qint64 kGroupChat = 22;
const qint64 kGroupServerId = 7007;
const CallEndPoint kCallModelPeer(QByteArray::fromHex("a1a2a3"));
const CallEndPoint kGroup(kGroupServerId);

// callbackStateVoiceChanged as (chat, previous, state, code).
QList<QVariantList> stateChanges(const QSignalSpy &spy)
{
    // Copies the recorded emissions into a plain list, so one comparison against expected entries
    // checks their number, their order and all arguments together.
    return QList<QVariantList>(spy.begin(), spy.end());
}

// The order of the values must match the signal's parameters, since entries are compared position
// by position. The previous state comes before the new one; swapping them still compiles because
// both are CallState.
QVariantList stateChange(qint64 chat, CallState previous, CallState state, CalledPartyReturnCode code)
{
    return {chat, QVariant::fromValue(previous), QVariant::fromValue(state), QVariant::fromValue(code)};
}

// The same for callbackStateVoiceChanged2, whose layout differs: the direction comes first and the
// chat last, with the error in between.
QVariantList stateChange2(CallDirection direction, CallState2 previous, CallState2 state, CallError error, qint64 chat)
{
    return {QVariant::fromValue(direction), QVariant::fromValue(previous), QVariant::fromValue(state),
            QVariant::fromValue(error), chat};
}

} // namespace

// QtTest runs the private slots as tests and pairs a slot with the one of the same name ending in
// _data, which supplies its rows. Each test builds its own fixture, so no call, log entry or clock
// value carries over to another test or row. Renaming a test means renaming its _data slot too,
// otherwise QFETCH finds no data.
class TstCallModel : public QObject
{
    Q_OBJECT
private slots:
    // The checks in order: the first dependency missing or not up fails the initialization, and
    // the model then hears nothing. A call API the core does not have yet is simply left out.
    void initializationChecks_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<bool>("comesUp");
        QTest::newRow("call api down") << "callApi" << false;
        QTest::newRow("group call api down") << "groupCallApi" << false;
        QTest::newRow("calls storage missing") << "calls" << false;
        QTest::newRow("settings storage missing") << "settings" << false;
        QTest::newRow("state dispatcher missing") << "dispatcher" << false;
        QTest::newRow("no call apis yet") << "apis" << true;
    }
    // Builds a second model from the fixture's parts with one of them swapped out, and leaves the
    // fixture's own model alone. Whether the new model listens is probed through the storage: a
    // record is inserted and deleted, and only a model that came up passes the deletion on.
    void initializationChecks()
    {
        QFETCH(QString, broken);
        QFETCH(bool, comesUp);
        CallModelFixture f;
        QVERIFY(f.ready);
        auto callApi = std::static_pointer_cast<CallApiInterface>(f.api);
        auto groupApi = std::static_pointer_cast<GroupCallApiInterface>(f.groupApi);
        std::shared_ptr<LocalCallsStorageInterface> calls = f.calls;
        std::shared_ptr<LocalSettingsStorageInterface> settings = f.storages.settings;
        std::shared_ptr<CoreApi::StateDispatcherInterface> dispatcher = f.dispatcher;
        // There are two ways to break a part. A freshly made fake stands for an API that exists
        // but is not up, which fails the initialization. A null pointer means the part is absent,
        // which is fatal for the storages and the dispatcher but accepted for the two call APIs.
        if (broken == QLatin1String("callApi"))
            callApi = std::make_shared<FakeCallApi>();
        else if (broken == QLatin1String("groupCallApi"))
            groupApi = std::make_shared<FakeGroupCallApi>();
        else if (broken == QLatin1String("calls"))
            calls = nullptr;
        else if (broken == QLatin1String("settings"))
            settings = nullptr;
        else if (broken == QLatin1String("dispatcher"))
            dispatcher = nullptr;
        else if (broken == QLatin1String("apis"))
            callApi = nullptr, groupApi = nullptr;
        CallModel model(nullptr, dispatcher, callApi, groupApi, calls, settings, f.audio, nullptr);
        // The fixture's timers go in before initialize, so that nothing the model starts runs on
        // real time.
        model.setTimers(f.timers);
        QCOMPARE(model.initialize(), comesUp);

        QSignalSpy deleted(&model, &CallModelInterface::callbackCallHistoryRecordDeleted);
        CacheCallInfo record;
        record.callId = QStringLiteral("ab");
        // Uses the fixture's storage and not the local pointer, which is null in the row with the
        // calls storage missing. In that row the record is still written and deleted, and the
        // model must stay silent.
        QVERIFY(f.calls->insertCall(record));
        QVERIFY(f.calls->deleteCall(record.id));
        QCOMPARE(deleted.count(), comesUp ? 1 : 0);

        if (broken == QLatin1String("apis")) {
            // A start of a kind of call the core cannot make yet is answered at once.
            QSignalSpy started(&model, &CallModelInterface::callbackStartNewVoiceCallResult);
            // With no API to ask, the answer arrives inside this call, so the spy is read without
            // running the event loop. The starting state must not stay set and no call may be
            // registered for the peer, or the chat would look occupied by a call that never began.
            model.startNewVoiceCall(kCallModelChat, kCallModelPeer);
            QCOMPARE(started.count(), 1);
            QCOMPARE(started.at(0).at(1).value<StartNewCallResult>(), StartNewCallResult::Undefined);
            QVERIFY(!f.state()->isStartingNewCallState());
            QVERIFY(!model.checkCallActiveByEndPoint(kCallModelPeer));
        }
        model.deinitialize();
    }

    void outgoingStartGoesToTheApiOfItsKind_data()
    {
        QTest::addColumn<CallEndPoint>("endPoint");
        QTest::addColumn<QByteArray>("analytics");
        QTest::newRow("single") << kCallModelPeer << QByteArray("{\"Call Type\": \"Single\"}");
        QTest::newRow("group") << kGroup << QByteArray("{\"Call Type\": \"Group\"}");
    }
    // The kind of the end point picks the API. For the single row the one-to-one log must hold the
    // start with the peer's text form and the group log none; for the group row it is the other
    // way round. The two starting states follow the same split.
    void outgoingStartGoesToTheApiOfItsKind()
    {
        QFETCH(CallEndPoint, endPoint);
        QFETCH(QByteArray, analytics);
        CallModelFixture f;
        QVERIFY(f.ready);
        f.model->startNewVoiceCall(kCallModelChat, endPoint);

        const bool single = endPoint.kind() == SingleUserCall;
        CallLog &asked = single ? f.api->log : f.groupApi->log;
        CallLog &other = single ? f.groupApi->log : f.api->log;
        QCOMPARE(asked.callsNamed(QStringLiteral("startNewVoiceCall")), {QVariantList {endPoint.toString()}});
        QCOMPARE(other.callCount(QStringLiteral("startNewVoiceCall")), 0);
        QCOMPARE(f.state()->isStartingNewCallState(), single);
        QCOMPARE(f.state()->isStartingNewGroupCallState(), !single);
        // Asking the API does not make a call yet. The end point only counts as active once there
        // is a context for it, which this test never supplies.
        QVERIFY(f.model->checkCallActiveByEndPoint(endPoint) == false);

        // One start gives exactly one analytics event, with the kind of call in its JSON text. The
        // text is compared byte for byte, so even a changed space after the colon fails.
        const QList<QVariantList> events = f.serviceInfo->log.callsNamed(QStringLiteral("addAnalyticsEvent"));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.at(0).at(0).toInt(), 12);
        QCOMPARE(events.at(0).at(1).toString().toUtf8(), analytics);
        QCOMPARE(events.at(0).at(2).toString(), QString());
    }

    // Two parties calling each other at once: an incoming call of the peer we are calling.
    void crossingCalls_data()
    {
        QTest::addColumn<bool>("definition");
        QTest::newRow("ours not yet defined: theirs is taken") << false;
        QTest::newRow("ours defined: theirs is busy") << true;
    }
    // The definition flag of our own context decides which call survives. While it is false, ours
    // is dropped and theirs is accepted without asking the user; once it is true, ours stays and
    // theirs is ended. In neither row does the user hear a ring or see an incoming call.
    void crossingCalls()
    {
        QFETCH(bool, definition);
        CallModelFixture f;
        QVERIFY(f.ready);
        auto ours = f.startOutgoing(kCallModelChat, kCallModelPeer);
        ours->definition = definition;
        QSignalSpy states(f.model.get(), &CallModelInterface::callbackStateVoiceChanged);
        QSignalSpy incoming(f.model.get(), &CallModelInterface::callbackIncomingCall);

        auto theirs = f.ringIncoming(kCallModelChat, kCallModelPeer, 0x51);

        QCOMPARE(incoming.count(), 0);
        QVERIFY(!f.state()->isRingingState());
        if (!definition) {
            QVERIFY(!ours->alive());
            QVERIFY(theirs->alive());
            // Theirs is taken by a single accept through the API, and the context's own autoAccept
            // flag stays false. A second accept, or a switch to the flag, would show up here.
            QCOMPARE(f.api->log.callCount(QStringLiteral("accept")), 1);
            QCOMPARE(theirs->state(), CallState::Establishing);
            QVERIFY(!theirs->autoAccept());
            QCOMPARE(f.model->checkCallStillActiveByCallId(kCallModelChat, 0x51), true);
            // Ours ended silently: the first thing the controller hears is the taken call going on.
            QCOMPARE(stateChanges(states),
                     {stateChange(kCallModelChat, CallState::Incoming, CallState::Establishing,
                                  CalledPartyReturnCode::NoError)});
        } else {
            QVERIFY(ours->alive());
            QVERIFY(!theirs->alive());
            QCOMPARE(f.api->log.callCount(QStringLiteral("accept")), 0);
            QCOMPARE(f.model->checkCallStillActiveByCallId(kCallModelChat, 0x51), false);
            QCOMPARE(states.count(), 0);
            // Ours is ended before the history is read, so both calls are over by then and an
            // empty list means that neither of them left a record.
            ours->die(CalledPartyReturnCode::NoError);
            // The busy call never reached the history (nor did ours, which had no server id).
            QCOMPARE(f.calls->getLocalCallIds(CoreApi::CallSelectType::All, 10), QList<qint64>());
        }
    }

    // A call the controller refuses (busy in another call, a blocked caller) stops the ringing its
    // announcement started, unless another call still rings.
    void aRefusedCallStopsItsRinging_data()
    {
        QTest::addColumn<bool>("anotherRings");
        QTest::newRow("alone") << false;
        QTest::newRow("another call rings") << true;
    }
    // Ringing is one state shared by all calls, so ending a ringing call may clear it only if no
    // other call rings. With the second caller on chat 12 still waiting, the state has to outlive
    // the refusal.
    void aRefusedCallStopsItsRinging()
    {
        QFETCH(bool, anotherRings);
        CallModelFixture f;
        QVERIFY(f.ready);
        const CallEndPoint other(QByteArray::fromHex("b1b2b3"));
        std::shared_ptr<DrivenCallContext> ringing;
        if (anotherRings)
            ringing = f.ringIncoming(kCallModelChat + 1, other, 0x65);
        auto refused = f.ringIncoming(kCallModelChat, kCallModelPeer, 0x66);
        // Makes sure the state was really set before the refusal. Without this check the row with
        // a single call would also pass if ringing had never started.
        QVERIFY(f.state()->isRingingState());
        f.model->rejectPeerIncomingConnection(kCallModelPeer, CalledPartyReturnCode::Busy);
        QVERIFY(!refused->alive());
        QCOMPARE(f.state()->isRingingState(), anotherRings);
    }

    void aSecondIncomingCallIsBusy()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto first = f.ringIncoming(kCallModelChat, kCallModelPeer, 0x61);
        // Created after the first call rang, so the first call's own announcement is not counted
        // and the expected number is zero.
        QSignalSpy incoming(f.model.get(), &CallModelInterface::callbackIncomingCall);
        auto second = f.ringIncoming(kCallModelChat, kCallModelPeer, 0x62);
        QVERIFY(!second->alive());
        QVERIFY(first->alive());
        QCOMPARE(f.model->checkCallStillActiveByCallId(kCallModelChat, 0x61), true);
        // The refused call's ringing, which the call API still tells, is not announced.
        QCOMPARE(incoming.count(), 0);
    }

    // Our start crossed theirs at the server: their call is awaited for five seconds.
    void crossCallWait_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("nothing arrives") << "nothing";
        QTest::newRow("their call arrives") << "arrives";
        QTest::newRow("hang-up during the wait") << "hangup";
        QTest::newRow("hang-up, then their call") << "hangupThenCall";
    }
    // Each row first lets one second of the wait pass and then takes its own path. A wait that
    // runs out fails as a network error, their call ends the wait by being accepted, and a hang-up
    // is reported at once and turns a call of theirs that still arrives into a rejection.
    void crossCallWait()
    {
        QFETCH(QString, then);
        CallModelFixture f;
        QVERIFY(f.ready);
        auto ours = f.startOutgoing(kCallModelChat, kCallModelPeer);
        QSignalSpy states(f.model.get(), &CallModelInterface::callbackStateVoiceChanged);
        QSignalSpy states2(f.model.get(), &CallModelInterface::callbackStateVoiceChanged2);
        QSignalSpy incoming(f.model.get(), &CallModelInterface::callbackIncomingCall);
        // The crossing notice must come before the silent death. The notice is what starts the
        // wait; the death then removes our call without telling the controller, so the chat has no
        // active call while the wait runs.
        emit ours->callbackStartNewVoiceCallCrossCallResult();
        ours->dieSilent(CalledPartyReturnCode::NoError);
        QVERIFY(!f.model->checkCallStillActive(kCallModelChat));
        f.advance(1000);

        // The two endings differ only in the return code: NetworkError when the wait runs out,
        // NoError when the user hung up. The second callback reports RingingFailed with
        // NetworkError in both cases.
        const QVariantList failed = stateChange(kCallModelChat, CallState::Outgoing, CallState::NoConnection,
                                                CalledPartyReturnCode::NetworkError);
        const QVariantList hungUp
            = stateChange(kCallModelChat, CallState::Outgoing, CallState::NoConnection, CalledPartyReturnCode::NoError);
        const QVariantList ringingFailed
            = stateChange2(CallDirection::Outgoing, CallState2::Connecting, CallState2::RingingFailed,
                           CallError::NetworkError, kCallModelChat);
        if (then == QLatin1String("nothing")) {
            // The clock already stands at 1000 ms, so this brings it to 4999 ms and nothing may be
            // told yet. One more millisecond reaches 5000 ms and the failure must appear in both
            // callbacks.
            f.advance(3999);
            QCOMPARE(states.count(), 0);
            f.advance(1);
            QCOMPARE(stateChanges(states), {failed});
            QCOMPARE(stateChanges(states2), {ringingFailed});
        } else if (then == QLatin1String("arrives")) {
            auto theirs = f.ringIncoming(kCallModelChat, kCallModelPeer, 0x71);
            QCOMPARE(incoming.count(), 0);
            QCOMPARE(f.api->log.callCount(QStringLiteral("accept")), 1);
            QCOMPARE(theirs->state(), CallState::Establishing);
            // Goes well past the five seconds, to show that taking their call also ended the wait.
            // A timer left running would report the failure over a call that is already being set
            // up.
            f.advance(10000);
            // Searches for the failure instead of comparing the whole list, because the taken call
            // reports state changes of its own.
            QVERIFY(!stateChanges(states).contains(failed));
        } else {
            // The hang-up finds no context, as ours is already gone, and still has to be reported
            // from Outgoing to NoConnection. To the user the chat was calling all along.
            f.model->hangup(kCallModelChat);
            QCOMPARE(stateChanges(states), {hungUp});
            QCOMPARE(stateChanges(states2), {ringingFailed});
            states.clear();
            states2.clear();
            if (then == QLatin1String("hangupThenCall")) {
                // Puts the clock at 2999 ms, still inside the five seconds. Their call has to be
                // rejected with Rejected and must not ring, since the user has already given up.
                f.advance(1999);
                auto theirs = f.ringIncoming(kCallModelChat, kCallModelPeer, 0x72);
                QCOMPARE(incoming.count(), 0);
                QCOMPARE(f.api->log.callsNamed(QStringLiteral("reject")),
                         {QVariantList {int(CalledPartyReturnCode::Rejected)}});
                QVERIFY(!theirs->alive());
                // Drops whatever the rejected call reported about its own end, so the counts below
                // concern nothing but the end of the wait.
                states.clear();
                states2.clear();
            }
            // The wait's end only clears it: the hang-up was reported already.
            f.advance(10000);
            // The clock is now at 11000 ms, or at 12999 ms in the row where their call came, so
            // the wait has run out in both.
            QCOMPARE(states.count(), 0);
            QCOMPARE(states2.count(), 0);
            QVERIFY(!f.model->checkCallStillActive(kCallModelChat));
        }
    }

    // Starting a call in a chat whose peer is ringing has to become one accept of that call. No
    // start reaches the API, and no analytics event is sent because no new call begins.
    void aRingingCallIsAnsweredByCallingFromItsChat()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto ringing = f.ringIncoming(kCallModelChat, kCallModelPeer, 0x81);
        QVERIFY(f.state()->isRingingState());
        f.model->startNewVoiceCall(kCallModelChat, kCallModelPeer);
        QCOMPARE(f.api->log.callCount(QStringLiteral("accept")), 1);
        QCOMPARE(f.api->log.callCount(QStringLiteral("startNewVoiceCall")), 0);
        QCOMPARE(ringing->state(), CallState::Establishing);
        QVERIFY(!f.state()->isRingingState());
        QVERIFY(f.state()->isCallInProcessState());
        QCOMPARE(f.serviceInfo->log.callCount(QStringLiteral("addAnalyticsEvent")), 0);
    }

    void incomingStatesAsTheControllerSeesThem_data()
    {
        QTest::addColumn<CalledPartyReturnCode>("ending");
        QTest::addColumn<CalledPartyReturnCode>("reported");
        QTest::newRow("busy") << CalledPartyReturnCode::Busy << CalledPartyReturnCode::NoError;
        QTest::newRow("rejected") << CalledPartyReturnCode::Rejected << CalledPartyReturnCode::NoError;
        QTest::newRow("no answer") << CalledPartyReturnCode::NoAnswer << CalledPartyReturnCode::NoError;
        QTest::newRow("network error") << CalledPartyReturnCode::NetworkError << CalledPartyReturnCode::NetworkError;
    }
    // An incoming call's ending code is softened for the controller: Busy, Rejected and NoAnswer
    // are all reported as NoError, while NetworkError passes unchanged. The state change itself is
    // always told, from Incoming to NoConnection.
    void incomingStatesAsTheControllerSeesThem()
    {
        QFETCH(CalledPartyReturnCode, ending);
        QFETCH(CalledPartyReturnCode, reported);
        CallModelFixture f;
        QVERIFY(f.ready);
        QSignalSpy states(f.model.get(), &CallModelInterface::callbackStateVoiceChanged);
        QSignalSpy incoming(f.model.get(), &CallModelInterface::callbackIncomingCall);
        auto call = f.ringIncoming(kCallModelChat, kCallModelPeer, 0x91);
        // Its change to Incoming is not told: the ringing is.
        QCOMPARE(call->state(), CallState::Incoming);
        QCOMPARE(states.count(), 0);
        QCOMPARE(incoming.count(), 1);
        QCOMPARE(incoming.at(0).at(0).value<CallEndPoint>(), kCallModelPeer);
        QCOMPARE(incoming.at(0).at(1).value<CallId>(), CallId(0x91));

        call->die(ending);
        QCOMPARE(stateChanges(states),
                 {stateChange(kCallModelChat, CallState::Incoming, CallState::NoConnection, reported)});
        QVERIFY(!f.model->checkCallStillActive(kCallModelChat));
    }

    // A one-to-one call rings for the ringing time at most: the caller's end is NoAnswer (the
    // relay then tells the server), the callee's a missed call; an answer before stops the clock.
    void aCallNobodyAnswersEndsAfterTheRingingTime_data()
    {
        QTest::addColumn<CallContextType>("type");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<CalledPartyReturnCode>("ending");
        // Kept as an int so the answered rows can carry -1, which is no result at all. Those rows
        // return before the value is turned into a CallResult.
        QTest::addColumn<int>("result");
        QTest::newRow("ours rings") << CallContextType::Outgoing << false << CalledPartyReturnCode::NoAnswer
                                    << int(CoreApi::CallResult::OutgoingNotAnswered);
        QTest::newRow("theirs rings") << CallContextType::Incoming << false << CalledPartyReturnCode::NoError
                                      << int(CoreApi::CallResult::IncomingMissed);
        QTest::newRow("ours answered") << CallContextType::Outgoing << true << CalledPartyReturnCode::NoError << -1;
        QTest::newRow("theirs answered") << CallContextType::Incoming << true << CalledPartyReturnCode::NoError << -1;
    }
    // Tests the ringing time to the millisecond. The clock goes to 1000 ms before the limit, where
    // the answered rows pick up, then to 1 ms before it, where the call must still live, and then
    // to the limit itself.
    void aCallNobodyAnswersEndsAfterTheRingingTime()
    {
        QFETCH(CallContextType, type);
        QFETCH(bool, answered);
        QFETCH(CalledPartyReturnCode, ending);
        QFETCH(int, result);
        CallModelFixture f;
        QVERIFY(f.ready);
        QSignalSpy states(f.model.get(), &CallModelInterface::callbackStateVoiceChanged);
        QSignalSpy stored(f.model.get(), &CallModelInterface::callbackNewCallHistoryItem);
        std::shared_ptr<DrivenCallContext> call;
        if (type == CallContextType::Outgoing) {
            call = f.startOutgoing(kCallModelChat, kCallModelPeer);
            // Our own call needs a server id here, because a call without one leaves no history
            // record and the test expects exactly one. An incoming call gets its id from
            // ringIncoming.
            call->setCallId(0xa1);
            call->setCallState2(CallState2::Ringing, CallError::NoError);
        } else {
            call = f.ringIncoming(kCallModelChat, kCallModelPeer, 0xa1);
        }
        f.advance(CallModel::kRingingMs - 1000);
        if (answered)
            call->setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
        f.advance(999);
        QVERIFY(call->alive());
        // Clears changes made so far, such as the move to Establishing, so the list compared below
        // holds only what the limit itself caused.
        states.clear();
        f.advance(1);
        QCOMPARE(call->alive(), answered);
        if (answered)
            return;
        // The previous state in the report depends on the side: an unanswered call of ours ends
        // from Outgoing although it is ringing, and one of theirs ends from Incoming.
        const CallState ringing = type == CallContextType::Outgoing ? CallState::Outgoing : CallState::Incoming;
        QCOMPARE(stateChanges(states), {stateChange(kCallModelChat, ringing, CallState::NoConnection, ending)});
        QCOMPARE(stored.count(), 1);
        QCOMPARE(stored.at(0).at(2).value<CoreApi::CallResult>(), CoreApi::CallResult(result));
        QVERIFY(!f.model->checkCallStillActive(kCallModelChat));
    }

    // The audio objects are put into the audio I/O when the context asks for them, and its death
    // has to take both out and stop the audio. If they stayed, the audio I/O would go on holding
    // parts of a finished call.
    void theCallsAudioIsInstalledAndTakenOut()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kCallModelChat, kCallModelPeer);
        call->setMicrophoneMute(true);
        emit call->sigRequestAudioDevice();
        QVERIFY(call->isAudioDeviceSet());
        QVERIFY(f.audio->hasInputProcessor());
        QVERIFY(f.audio->hasPlayer());
        QVERIFY(f.audio->isActive());

        call->die(CalledPartyReturnCode::NoError);
        QVERIFY(!f.audio->hasInputProcessor());
        QVERIFY(!f.audio->hasPlayer());
        QVERIFY(!f.audio->isActive());
        QVERIFY(!f.model->checkCallStillActive(kCallModelChat));
        QVERIFY(!f.state()->isCallInProcessState());
        QVERIFY(!f.state()->isStartingNewCallState());
    }

    void refusedAudioEndsTheCall()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kCallModelChat, kCallModelPeer);
        // Without a player the audio I/O takes neither object.
        call->voicePlayer = nullptr;
        QSignalSpy states(f.model.get(), &CallModelInterface::callbackStateVoiceChanged);
        emit call->sigRequestAudioDevice();
        // A refusal ends the whole call with AudioFailed instead of leaving it connected without
        // sound. The input processor is checked as well, so that half an installation is not left
        // behind.
        QVERIFY(!call->alive());
        QVERIFY(!call->isAudioDeviceSet());
        QVERIFY(!f.audio->hasInputProcessor());
        QCOMPARE(stateChanges(states),
                 {stateChange(kCallModelChat, CallState::Outgoing, CallState::NoConnection,
                              CalledPartyReturnCode::AudioFailed)});
    }

    // The code is handed out only in the Established state. It is already present in the context
    // during Establishing, yet the model returns an empty optional then, and again while
    // reconnecting, after the call's death and when the chat has no call.
    void controlCodeOnlyWhileEstablished()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        QVERIFY(!f.model->callControlCode(kCallModelChat));
        auto call = f.startOutgoing(kCallModelChat, kCallModelPeer);
        call->code = 0x1dd4;
        call->setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
        QVERIFY(!f.model->callControlCode(kCallModelChat));
        call->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        QCOMPARE(f.model->callControlCode(kCallModelChat), utility::optional<quint16>(0x1dd4));
        QVERIFY(f.state()->isCallInProcessState());
        call->setCallState(CallState::Reconnecting, CalledPartyReturnCode::NoError);
        QVERIFY(!f.model->callControlCode(kCallModelChat));
        call->die(CalledPartyReturnCode::NoError);
        QVERIFY(!f.model->callControlCode(kCallModelChat));
    }

    // The user's switches reach the call and the audio I/O; after a reconnect the audio I/O gets the
    // call's switches again.
    void switchesOfTheCallAndAfterAReconnect()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kCallModelChat, kCallModelPeer);
        f.model->setLoudspeakerForCall(kCallModelChat, true);
        f.model->setMicrophoneMuteForCall(kCallModelChat, true);
        QVERIFY(call->isLoudspeaker());
        QVERIFY(call->isMicrophoneMute());
        QCOMPARE(f.audio->loudSpeaker, QList<bool> {true});
        QCOMPARE(f.audio->micMuted, QList<bool> {true});

        call->setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
        call->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        // The first time the call is established nothing is sent again, so the list still has its
        // single entry. Only a return from Reconnecting repeats the switches.
        QCOMPARE(f.audio->loudSpeaker.size(), 1);
        call->setCallState(CallState::Reconnecting, CalledPartyReturnCode::NoError);
        // Set on the context directly and not through the model, so the audio I/O does not hear of
        // it yet. The false that arrives after the reconnect therefore has to come from the call's
        // current value and not from a remembered one.
        call->setMicrophoneMute(false);
        call->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        // The additional parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(f.audio->loudSpeaker, (QList<bool> {true, true}));
        QCOMPARE(f.audio->micMuted, (QList<bool> {true, false}));
    }

    void startResults_data()
    {
        QTest::addColumn<StartNewCallResult>("result");
        QTest::addColumn<bool>("callLives");
        QTest::addColumn<bool>("told");
        QTest::newRow("ok") << StartNewCallResult::Ok << true << true;
        QTest::newRow("push sent") << StartNewCallResult::PushSent << true << false;
        QTest::newRow("unreachable") << StartNewCallResult::Unreachable << false << true;
        QTest::newRow("undefined") << StartNewCallResult::Undefined << false << true;
    }
    // Ok and PushSent leave the call alive, but PushSent is kept from the controller. The other
    // two results are passed on and also end the call, with UnknownError as the code whichever of
    // them it was.
    void startResults()
    {
        QFETCH(StartNewCallResult, result);
        QFETCH(bool, callLives);
        QFETCH(bool, told);
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kCallModelChat, kCallModelPeer);
        QSignalSpy started(f.model.get(), &CallModelInterface::callbackStartNewVoiceCallResult);
        QSignalSpy states(f.model.get(), &CallModelInterface::callbackStateVoiceChanged);
        emit call->callbackStartNewVoiceCallResult(result);
        QCOMPARE(call->alive(), callLives);
        QCOMPARE(started.count(), told ? 1 : 0);
        if (told)
            QCOMPARE(started.at(0), (QVariantList {kCallModelChat, QVariant::fromValue(result)}));
        if (!callLives)
            QCOMPARE(stateChanges(states),
                     {stateChange(kCallModelChat, CallState::Outgoing, CallState::NoConnection,
                                  CalledPartyReturnCode::UnknownError)});
    }

    void userOperationsReachTheChatsCall()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.ringIncoming(kCallModelChat, kCallModelPeer, 0xa1);
        // The chat has an active call, but under another id. A lookup by id must match both the
        // chat and the id.
        QVERIFY(!f.model->checkCallStillActiveByCallId(kCallModelChat, 0xa2));

        f.model->acceptVoiceCall(kCallModelChat);
        QCOMPARE(call->state(), CallState::Establishing);
        QVERIFY(!f.state()->isRingingState());
        QVERIFY(f.state()->isCallInProcessState());
        f.model->hangup(kCallModelChat);
        QCOMPARE(f.api->log.callCount(QStringLiteral("hangup")), 1);
        QVERIFY(!call->alive());
        QVERIFY(!f.model->checkCallStillActive(kCallModelChat));

        // Nothing of an unknown chat is touched.
        f.model->acceptVoiceCall(kCallModelChat + 1);
        f.model->rejectVoiceCall(kCallModelChat + 1);
        f.model->hangup(kCallModelChat + 1);
        // Covers everything up to here: the hang-up of the accepted call went out as a hangup and
        // not as a reject, and the operations on the unknown chat sent nothing.
        QCOMPARE(f.api->log.callCount(QStringLiteral("reject")), 0);

        // A new call of the same peer can ring in the same chat once the earlier one is over, and
        // this one is turned down by its end point instead of its chat.
        auto second = f.ringIncoming(kCallModelChat, kCallModelPeer, 0xa3);
        f.model->rejectVoiceCallByCallEndPoint(kCallModelPeer);
        QCOMPARE(f.api->log.callsNamed(QStringLiteral("reject")),
                 {QVariantList {int(CalledPartyReturnCode::Rejected)}});
        QVERIFY(!second->alive());
        QCOMPARE(f.model->getVoiceCallInternalInfo(), QStringLiteral("\U0001F47A"));
    }

    void aCallWithoutServerIdIsNotActiveById()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kCallModelChat, kCallModelPeer);
        QVERIFY(f.model->checkCallStillActive(kCallModelChat));
        // An id that was never set is not the same as an id of zero. Asking for 0 finds nothing
        // until the context is really given 0, so the comparison must not treat a missing id as
        // zero.
        QVERIFY(!f.model->checkCallStillActiveByCallId(kCallModelChat, 0));
        call->setCallId(0);
        QVERIFY(f.model->checkCallStillActiveByCallId(kCallModelChat, 0));
    }

    // The group call's members: asked of the group call API once the call has its server id,
    // otherwise answered at once with nobody, under the group's server id either way.
    void groupCallMembers_data()
    {
        QTest::addColumn<bool>("withCallId");
        QTest::newRow("call without server id") << false;
        QTest::newRow("call with server id") << true;
    }
    void groupCallMembers()
    {
        QFETCH(bool, withCallId);
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kGroupChat, kGroup);
        if (withCallId)
            call->setCallId(0x5a);
        QSignalSpy members(f.model.get(), &CallModelInterface::callbackGroupCallActiveMembers);
        f.model->getGroupCallMembers(kGroupChat);
        if (withCallId) {
            QCOMPARE(f.groupApi->log.callsNamed(QStringLiteral("getGroupCallMembers")),
                     {(QVariantList {qulonglong(0x5a), qlonglong(kGroupServerId)})});
            QCOMPARE(members.count(), 0);
            // The fake only logs the request, so the test sends the API's answer itself, and the
            // model has to pass it on unchanged. Until then the controller has heard nothing.
            emit f.groupApi->callbackGroupCallActiveMembers(kGroupServerId, {QByteArray("m1")});
            QCOMPARE(members.count(), 1);
            QCOMPARE(members.at(0).at(1).value<QList<QByteArray>>(), QList<QByteArray> {QByteArray("m1")});
        } else {
            QCOMPARE(f.groupApi->log.callCount(QStringLiteral("getGroupCallMembers")), 0);
            QCOMPARE(members.count(), 1);
            QCOMPARE(members.at(0).at(1).value<QList<QByteArray>>(), QList<QByteArray>());
        }
        // The first argument is the group's server id, 7007, and not the chat, 22, although the
        // request was made with the chat.
        QCOMPARE(members.at(0).at(0).toLongLong(), kGroupServerId);

        // A chat no call was ever paired with is left to the controller.
        members.clear();
        f.model->getGroupCallMembers(kGroupChat + 1);
        QCOMPARE(members.count(), 0);
    }

    // A context speaks from its own thread: what it says reaches the model queued, bound to it.
    void aContextsSignalsFromAnotherThreadArriveQueued()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kCallModelChat, kCallModelPeer);
        QSignalSpy states(f.model.get(), &CallModelInterface::callbackStateVoiceChanged);
        // Runs the work on a thread of its own and waits for it to finish. On return all signals
        // have been emitted, but this thread has not yet run its event loop, so none that are
        // queued have been delivered.
        const auto onOtherThread = [](std::function<void()> work) {
            std::unique_ptr<QThread> thread(QThread::create(std::move(work)));
            thread->start();
            thread->wait();
        };
        onOtherThread([call] {
            call->setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
            call->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
            emit call->sigRequestAudioDevice();
        });
        // Zero here is the proof that the signals are queued: a direct connection would have run
        // the model's code on the other thread and already counted two. The next line runs the
        // event loop until both have arrived.
        QCOMPARE(states.count(), 0);
        QTRY_COMPARE(states.count(), 2);
        QCOMPARE(states.at(1),
                 stateChange(kCallModelChat, CallState::Establishing, CallState::Established,
                             CalledPartyReturnCode::NoError));
        QVERIFY(f.state()->isCallInProcessState());
        QVERIFY(f.audio->hasPlayer());

        // The lambda holds its own shared pointer, so the context lives for as long as the thread
        // uses it.
        onOtherThread([call] { call->die(CalledPartyReturnCode::NoError); });
        QTRY_VERIFY(!f.model->checkCallStillActive(kCallModelChat));
        QVERIFY(!f.audio->hasPlayer());
        QCOMPARE(states.count(), 3);
    }

    // A death told late, after a new call of the same party took the entry, leaves the new call.
    void aLateDeathLeavesTheNewerCall()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto first = f.startOutgoing(kCallModelChat, kCallModelPeer);
        // The first call dies on another thread, so its death waits in this thread's event queue.
        // The second call has to start before processEvents delivers it, as that order is the
        // whole case.
        std::unique_ptr<QThread> thread(QThread::create([first] { first->die(CalledPartyReturnCode::NetworkError); }));
        thread->start();
        thread->wait();
        auto second = f.startOutgoing(kCallModelChat, kCallModelPeer);
        QCoreApplication::processEvents();
        QVERIFY(second->alive());
        QVERIFY(f.model->checkCallActiveByEndPoint(kCallModelPeer));
        // Only the second context gets this id, so finding the chat active under it shows that the
        // entry belongs to the newer call and not to the dead one.
        second->setCallId(0x33);
        QVERIFY(f.model->checkCallStillActiveByCallId(kCallModelChat, 0x33));
    }

    // The group call API names a group by its server id, and the model turns that into the chat of
    // the call it holds: 7007 goes in and 22 comes out. The notice for 7008 matches no call and is
    // dropped, so the connected count stays at one.
    void groupCallNoticesNameTheChat()
    {
        CallModelFixture f;
        QVERIFY(f.ready);
        auto call = f.startOutgoing(kGroupChat, kGroup);
        QSignalSpy connected(f.model.get(), &CallModelInterface::callbackGroupCallMemberConnected);
        QSignalSpy disconnected(f.model.get(), &CallModelInterface::callbackGroupCallMemberDisconnected);
        QSignalSpy initiator(f.model.get(), &CallModelInterface::callbackWeAreGroupCallInitiator);
        QSignalSpy ended(f.model.get(), &CallModelInterface::callbackGroupCallEnded);
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(1234);
        emit f.groupApi->callbackGroupCallMemberConnected(1, kGroupServerId, QByteArray("m1"));
        emit f.groupApi->callbackGroupCallMemberDisconnected(1, kGroupServerId, QByteArray("m2"));
        emit f.groupApi->callbackWeAreGroupCallInitiator(kGroupServerId, date);
        emit f.groupApi->callbackGroupCallMemberConnected(1, kGroupServerId + 1, QByteArray("m3"));
        QCOMPARE(connected.count(), 1);
        QCOMPARE(connected.at(0), (QVariantList {kGroupChat, QByteArray("m1")}));
        QCOMPARE(disconnected.at(0), (QVariantList {kGroupChat, QByteArray("m2")}));
        QCOMPARE(initiator.at(0), (QVariantList {kGroupChat, date}));

        emit f.groupApi->callbackGroupCallEnded(kGroupServerId);
        // Waits with the event loop running, so the test does not depend on the end being told
        // inside the emit. Unlike the notices above, this signal keeps the server id, and the call
        // must be gone as well.
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).toLongLong(), kGroupServerId);
        QVERIFY(!call->alive());
        QVERIFY(!f.model->checkCallStillActive(kGroupChat));
    }
};

ZORBEL_TEST(TstCallModel)
#include "tst_call_model.moc"
