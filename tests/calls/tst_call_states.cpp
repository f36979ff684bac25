#include "core/api/calls/call_context_base.h"
#include "core/api/calls/call_end_point.h"
#include "core/api/calls/call_enums.h"
#include "core/api/calls/relay_records.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/make_shared_delete_later.h"
#include "fake_call_timers.h"
#include "test_registry.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallError;
using CoreApi::CallState;
using CoreApi::CallState2;

namespace {

// A context with nothing of its own, which records the relay records it is asked to send.
class ProbeContext : public CallContextBase
{
public:
    using CallContextBase::CallContextBase;
    using CallContextBase::setCallState;
    using CallContextBase::setCallState2;

    void sendToSignalSocket(QByteArray &record, QDataStream &stream) override
    {
        sealRelayRecord(record, stream);
        sentRecords.append(record);
    }
    std::shared_ptr<AudioInputProcessorInterface> inputProcessor() override { return nullptr; }
    std::shared_ptr<AudioPlayerInterface> player() override { return nullptr; }
    bool hasCallDefinition() const override { return false; }
    void deInitialize() override
    {
        ++deInitialized;
        deInitializedOn->store(QThread::currentThread());
        CallContextBase::deInitialize();
    }

    QList<QByteArray> sentRecords;
    int deInitialized = 0;
    // Kept apart from the context, which may be gone when it is read.
    std::shared_ptr<std::atomic<QThread *>> deInitializedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
};

class RecordingCallApi : public CallApiInterface
{
public:
    void startNewVoiceCall(CallEndPoint) override { }
    QString getVoiceCallInternalInfo() override { return {}; }
    void accept(const CallContextPtr &context) override
    {
        calls << QStringLiteral("accept");
        contexts << context;
    }
    void reject(const CallContextPtr &context, CalledPartyReturnCode code) override
    {
        calls << QStringLiteral("reject %1").arg(int(code));
        contexts << context;
    }
    void hangup(const CallContextPtr &context) override
    {
        calls << QStringLiteral("hangup");
        contexts << context;
    }
    QStringList calls;
    QList<CallContextPtr> contexts;
};

} // namespace

class TstCallEndPoint : public QObject
{
    Q_OBJECT
private slots:
    void toStringNamesTheParty_data()
    {
        QTest::addColumn<CallEndPoint>("endPoint");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("user") << CallEndPoint(QByteArray::fromHex("ab01")) << QByteArray("single_user_call:ab01");
        QTest::newRow("group") << CallEndPoint(qint64(42)) << QByteArray("group_call:42");
        QTest::newRow("unset") << CallEndPoint() << QByteArray("\xF0\x9F\xA4\xB7\xE2\x80\x8D");
    }
    void toStringNamesTheParty()
    {
        QFETCH(CallEndPoint, endPoint);
        QFETCH(QByteArray, utf8);
        QCOMPARE(endPoint.toString().toUtf8(), utf8);
    }

    void unsetIsSevenBytes() { QCOMPARE(CallEndPoint().toString().toUtf8().size(), 7); }

    void equalityFollowsKindAndValue()
    {
        const CallEndPoint user(QByteArray("\x00\x2a", 2));
        QVERIFY(CallEndPoint() == CallEndPoint());
        QCOMPARE(qHash(CallEndPoint()), qHash(CallEndPoint()));
        QVERIFY(user != CallEndPoint(qint64(42)));
        QVERIFY(user == CallEndPoint(QByteArray("\x00\x2a", 2)));
        QVERIFY(user != CallEndPoint(QByteArray("\x00", 1)));
        QVERIFY(CallEndPoint(qint64(7)) == CallEndPoint(qint64(7)));
        QCOMPARE(qHash(CallEndPoint(qint64(7))), qHash(qint64(7), 0));
        QCOMPARE(qHash(user), qHash(QByteArray("\x00\x2a", 2), 0));
        QCOMPARE(user.qhash(), qHash(user));
    }

    void debugNamesAndInvalidValues()
    {
        QCOMPARE(CoreApi::callEnumName(CallState::Establishing), QStringLiteral("Establishing"));
        QCOMPARE(CoreApi::callEnumName(CallState2::EstablishingAudioFailed), QStringLiteral("EstablishingAudioFailed"));
        QCOMPARE(CoreApi::callEnumName(CalledPartyReturnCode::AudioFailed), QStringLiteral("AudioFailed"));
        QCOMPARE(CoreApi::callEnumName(CoreApi::StartNewCallResult::PushSent), QStringLiteral("PushSent"));
        QCOMPARE(CoreApi::callEnumName(CallState(9)), QStringLiteral("::CoreApi::CallState(<Invalid>)"));
        QCOMPARE(CoreApi::callEnumName(CallState2(-1)), QStringLiteral("::CoreApi::CallState2(<Invalid>)"));
        QCOMPARE(CoreApi::callEnumName(CoreApi::CallDirection(2)),
                 QStringLiteral("::CoreApi::CallDirection(<Invalid>)"));
        QString printed;
        QDebug(&printed) << CallError::NetworkError;
        QCOMPARE(printed.trimmed(), QStringLiteral("NetworkError"));
    }
};

class TstCallContextBase : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeCallTimers> timers_;
    std::shared_ptr<RecordingCallApi> api_;

    std::shared_ptr<ProbeContext> make(CallContextType type)
    {
        return make_shared_delete_later<ProbeContext>(CallEndPoint(QByteArray("peer")), api_, nullptr, type, timers_);
    }

private slots:
    void init()
    {
        timers_ = std::make_shared<FakeCallTimers>();
        api_ = std::make_shared<RecordingCallApi>();
    }
    // A dead context holds itself until its delayed de-initialization: let that time pass, and
    // the deletions it hands to the event loop run.
    void cleanup()
    {
        timers_->advance(1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void deathMovesTheDetailedState_data()
    {
        QTest::addColumn<CallState2>("before");
        QTest::addColumn<CalledPartyReturnCode>("code");
        QTest::addColumn<CallState2>("after");
        QTest::addColumn<bool>("signalled");
        QTest::addColumn<CallError>("error");
        using S = CallState2;
        using C = CalledPartyReturnCode;
        using E = CallError;
        QTest::newRow("connecting, no error") << S::Connecting << C::NoError << S::CallEnded << true << E::NoError;
        QTest::newRow("connecting, busy") << S::Connecting << C::Busy << S::Busy << true << E::NoError;
        QTest::newRow("connecting, network")
            << S::Connecting << C::NetworkError << S::RingingFailed << true << E::NetworkError;
        QTest::newRow("ringing, no error") << S::Ringing << C::NoError << S::CallEnded << true << E::NoError;
        QTest::newRow("ringing, busy") << S::Ringing << C::Busy << S::Busy << true << E::NoError;
        QTest::newRow("ringing, rejected") << S::Ringing << C::Rejected << S::Rejected << true << E::NoError;
        QTest::newRow("ringing, no answer") << S::Ringing << C::NoAnswer << S::NoAnswer << true << E::NoError;
        QTest::newRow("ringing, encryption")
            << S::Ringing << C::EncryptionFailed << S::RingingFailed << true << E::NetworkError;
        QTest::newRow("ringing failed before: another state, untouched")
            << S::RingingFailed << C::EncryptionFailed << S::RingingFailed << false << E::NoError;
        QTest::newRow("incoming, busy") << S::IncomingCall << C::Busy << S::CallEnded << true << E::NoError;
        QTest::newRow("connecting to call, ok")
            << S::ConnectingToCall << C::NoError << S::CallEnded << true << E::NoError;
        QTest::newRow("connecting to call, unknown")
            << S::ConnectingToCall << C::UnknownError << S::ConnectingToCallFailed << true << E::NoError;
        QTest::newRow("establishing, ok") << S::Establishing << C::NoError << S::CallEnded << true << E::NoError;
        QTest::newRow("establishing, audio")
            << S::Establishing << C::AudioFailed << S::EstablishingAudioFailed << true << E::NoError;
        QTest::newRow("establishing, encryption")
            << S::Establishing << C::EncryptionFailed << S::EstablishingEncryptionFailed << true << E::NoError;
        QTest::newRow("establishing, network")
            << S::Establishing << C::NetworkError << S::ConnectingToCallFailed << true << E::NoError;
        QTest::newRow("established, network")
            << S::Established << C::NetworkError << S::CallEnded << true << E::NoError;
        QTest::newRow("reconnecting, ok") << S::Reconnecting << C::NoError << S::CallEnded << true << E::NoError;
        QTest::newRow("reconnecting, network")
            << S::Reconnecting << C::NetworkError << S::CallEnded << true << E::NetworkError;
        QTest::newRow("call ended, untouched")
            << S::CallEnded << C::NetworkError << S::CallEnded << false << E::NoError;
        QTest::newRow("no connection, untouched")
            << S::NoConnection << C::Busy << S::NoConnection << false << E::NoError;
    }
    void deathMovesTheDetailedState()
    {
        QFETCH(CallState2, before);
        QFETCH(CalledPartyReturnCode, code);
        QFETCH(CallState2, after);
        QFETCH(bool, signalled);
        QFETCH(CallError, error);
        const auto context = make(CallContextType::Outgoing);
        context->setCallState2(before, CallError::NoError, true);
        QSignalSpy detailed(context.get(), &CallContextInterface::callbackStateVoiceChanged2);
        QSignalSpy died(context.get(), &CallContextInterface::callbackDied);
        context->die(code);
        QCOMPARE(context->state2(), after);
        QCOMPARE(detailed.count(), signalled ? 1 : 0);
        if (signalled) {
            QCOMPARE(detailed[0][0].value<CallState2>(), after);
            QCOMPARE(detailed[0][1].value<CallState2>(), before);
            QCOMPARE(detailed[0][2].value<CallError>(), error);
        }
        QCOMPARE(died.count(), 1);
        QCOMPARE(died[0][1].value<CalledPartyReturnCode>(), code);
        QVERIFY(!context->alive());
    }

    void stateSignalsFollowChangeOrCode()
    {
        const auto context = make(CallContextType::Outgoing);
        QSignalSpy coarse(context.get(), &CallContextInterface::callbackStateVoiceChanged);
        context->setCallState(CallState::NoConnection, CalledPartyReturnCode::NoError);
        QCOMPARE(coarse.count(), 0);
        context->setCallState(CallState::NoConnection, CalledPartyReturnCode::Busy);
        QCOMPARE(coarse.count(), 1);
        QCOMPARE(coarse[0][2].value<CalledPartyReturnCode>(), CalledPartyReturnCode::Busy);
    }

    void deathIsOnceAndTheLastSignal()
    {
        const auto context = make(CallContextType::Outgoing);
        context->markInitialState(false);
        QSignalSpy coarse(context.get(), &CallContextInterface::callbackStateVoiceChanged);
        QSignalSpy died(context.get(), &CallContextInterface::callbackDied);
        context->die(CalledPartyReturnCode::Busy);
        context->die(CalledPartyReturnCode::NetworkError);
        context->dieSilent(CalledPartyReturnCode::UnknownError);
        QCOMPARE(died.count(), 1);
        QCOMPARE(died[0][1].value<CalledPartyReturnCode>(), CalledPartyReturnCode::Busy);
        QCOMPARE(coarse.count(), 1);
        QCOMPARE(coarse[0][0].value<CallState>(), CallState::NoConnection);
        QCOMPARE(coarse[0][1].value<CallState>(), CallState::Outgoing);
        // Death removed every connection: nobody hears from the context again.
        context->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        QCOMPARE(coarse.count(), 1);
    }

    void silentDeathAndDeathWithoutState()
    {
        const auto silent = make(CallContextType::Outgoing);
        silent->markInitialState(false);
        QSignalSpy silentStates(silent.get(), &CallContextInterface::callbackStateVoiceChanged);
        QSignalSpy silentDied(silent.get(), &CallContextInterface::callbackDied);
        silent->dieSilent(CalledPartyReturnCode::Busy);
        QCOMPARE(silentStates.count(), 0);
        QCOMPARE(silentDied.count(), 1);
        QCOMPARE(silentDied[0][1].value<CalledPartyReturnCode>(), CalledPartyReturnCode::Busy);

        const auto fresh = make(CallContextType::Incoming);
        QSignalSpy freshStates(fresh.get(), &CallContextInterface::callbackStateVoiceChanged);
        QSignalSpy freshDied(fresh.get(), &CallContextInterface::callbackDied);
        fresh->die(CalledPartyReturnCode::NoError);
        QCOMPARE(freshStates.count(), 0);
        QCOMPARE(freshDied.count(), 1);
    }

    void deathTellsTheRelayAndDeInitializesOneSecondLater()
    {
        auto context = make(CallContextType::Outgoing);
        context->initialize();
        QPointer<ProbeContext> watched(context.get());
        context->die(CalledPartyReturnCode::NoError);
        QCOMPARE(context->sentRecords.size(), 1);
        QCOMPARE(context->sentRecords[0].toHex(), QByteArray("4011000c000000000000000000000000"));

        ProbeContext *raw = context.get();
        context.reset();
        timers_->advance(999);
        QCOMPARE(raw->deInitialized, 0);
        timers_->advance(1);
        QCOMPARE(raw->deInitialized, 1);
        // The last owner let go when deInitialize had run; the object goes on its thread's loop.
        QTRY_VERIFY(watched.isNull());
    }

    // The core stops its threads within the delay after a call's death (a program that ends right
    // after a call): the timer of an ended thread never fires, and the hold the dead context has on
    // itself, its only owner by then, must end with the thread instead of keeping it for good.
    void deadContextGoesWithItsThread_data()
    {
        QTest::addColumn<bool>("diesOnItsThread");
        QTest::addColumn<bool>("diesAfterTheEnd");
        QTest::newRow("dies on its thread") << true << false;
        QTest::newRow("dies on another thread") << false << false;
        QTest::newRow("dies after its thread ended") << false << true;
    }
    void deadContextGoesWithItsThread()
    {
        QFETCH(bool, diesOnItsThread);
        QFETCH(bool, diesAfterTheEnd);
        CoreThreadPool pool;
        std::shared_ptr<CoreThread> thread = pool.thread(CoreThreadPool::DirectConnectionThread);
        QVERIFY(thread);
        QThread *const own = thread.get();
        auto context = make_shared_delete_later<ProbeContext>(CallEndPoint(QByteArray("peer")), api_, thread,
                                                              CallContextType::Outgoing, timers_);
        thread.reset();
        const std::weak_ptr<ProbeContext> weak = context;
        const auto deInitializedOn = context->deInitializedOn;
        if (diesAfterTheEnd)
            pool.stopThreads();
        if (diesOnItsThread)
            postSyncCall(context.get(), [&context] { context->die(CalledPartyReturnCode::NoError); });
        else
            context->die(CalledPartyReturnCode::NoError);
        context.reset();
        // The fake clock stands still: the delay never passes.
        pool.stopThreads();
        QVERIFY(weak.expired());
        // A context whose thread had ended before its death held nothing, and nothing ran there.
        QCOMPARE(deInitializedOn->load(), diesAfterTheEnd ? nullptr : own);
    }

    void whenEstablishedRunsOnce_data()
    {
        QTest::addColumn<bool>("establishedFirst");
        QTest::addColumn<bool>("diesFirst");
        QTest::addColumn<int>("runsBeforeEstablished");
        QTest::addColumn<int>("runsAtEnd");
        QTest::newRow("already established") << true << false << 1 << 1;
        QTest::newRow("established later") << false << false << 0 << 1;
        QTest::newRow("died first") << false << true << 0 << 0;
    }
    void whenEstablishedRunsOnce()
    {
        QFETCH(bool, establishedFirst);
        QFETCH(bool, diesFirst);
        QFETCH(int, runsBeforeEstablished);
        QFETCH(int, runsAtEnd);
        const auto context = make(CallContextType::Outgoing);
        context->markInitialState(false);
        if (establishedFirst)
            context->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        int runs = 0;
        context->whenEstablished([&runs] { ++runs; });
        context->setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
        QCOMPARE(runs, runsBeforeEstablished);
        if (diesFirst)
            context->die(CalledPartyReturnCode::NoError);
        context->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        context->setCallState(CallState::Reconnecting, CalledPartyReturnCode::NoError);
        context->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        QCOMPARE(runs, runsAtEnd);
    }

    void markInitialStateByDirection()
    {
        const auto outgoing = make(CallContextType::Outgoing);
        QSignalSpy outgoingDetailed(outgoing.get(), &CallContextInterface::callbackStateVoiceChanged2);
        outgoing->markInitialState(false);
        QCOMPARE(outgoing->state(), CallState::Outgoing);
        QCOMPARE(outgoing->state2(), CallState2::Connecting);
        QCOMPARE(outgoingDetailed.count(), 1);

        const auto incoming = make(CallContextType::Incoming);
        QSignalSpy incomingCoarse(incoming.get(), &CallContextInterface::callbackStateVoiceChanged);
        QSignalSpy incomingDetailed(incoming.get(), &CallContextInterface::callbackStateVoiceChanged2);
        incoming->markInitialState(false);
        QCOMPARE(incoming->state(), CallState::Incoming);
        QCOMPARE(incoming->state2(), CallState2::IncomingCall);
        QCOMPARE(incomingCoarse.count(), 1);
        QCOMPARE(incomingDetailed.count(), 0);

        // Once out of NoConnection, marking again changes nothing.
        incoming->setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        incoming->markInitialState(false);
        QCOMPARE(incoming->state(), CallState::Established);
    }

    void acceptRejectHangupGoThroughTheCallApi()
    {
        const auto outgoing = make(CallContextType::Outgoing);
        outgoing->markInitialState(true);
        outgoing->accept();
        QVERIFY(api_->calls.isEmpty());

        const auto incoming = make(CallContextType::Incoming);
        incoming->markInitialState(true);
        incoming->accept();
        QCOMPARE(incoming->state(), CallState::Establishing);
        QCOMPARE(incoming->state2(), CallState2::ConnectingToCall);
        incoming->reject(CalledPartyReturnCode::Rejected);
        incoming->hangup();
        QCOMPARE(api_->calls,
                 QStringList({QStringLiteral("accept"), QStringLiteral("reject 3"), QStringLiteral("hangup")}));
        QCOMPARE(api_->contexts.first().get(), incoming.get());

        api_->contexts.clear();
        api_.reset();
        const auto orphan = make(CallContextType::Incoming);
        orphan->markInitialState(true);
        orphan->accept();
        orphan->reject(CalledPartyReturnCode::Busy);
        orphan->hangup();
        QCOMPARE(orphan->state(), CallState::Establishing);
    }
};

ZORBEL_TEST(TstCallEndPoint)
ZORBEL_TEST(TstCallContextBase)
#include "tst_call_states.moc"
