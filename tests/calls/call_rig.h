/*
 * Runs a call between two real call APIs in one process, with the relay as a separate process
 * between them. The rig plays the server: it registers the call's keys with the relay and emits
 * the frontend signals that carry the ringing and the definitions. Each party records the contexts
 * its API makes and the signals they emit. Call timers follow the shared fake clock while sockets
 * need real time, so advanceUntil alternates the two. The usual order is relay start,
 * registerCall, placeCall, then answerCall.
 */
#pragma once

#include "core/api/calls/call_api.h"
#include "core/api/calls/call_context.h"
#include "core/api/calls/relay_records.h"
#include "core/rtaudio/msec_resolution_timer.h"
#include "core/state_dispatcher.h"
#include "fake_account_model.h"
#include "fake_call_timers.h"
#include "fake_frontend_connection.h"
#include "json_lines_process.h"
#include "test_certificates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

// Drives tests/peer/relay.py, the relay of one-to-one calls (its commands are described at the top
// of the script). Test thread only.
class TestRelay : public zorbel::test::JsonLinesProcess
{
    Q_OBJECT
public:
    explicit TestRelay(QObject *parent = nullptr) : JsonLinesProcess(QStringLiteral("test relay"), parent) { }
    bool start()
    {
        const QJsonObject listening = startScript(QStringLiteral("relay.py"), {}, 15000);
        port = quint16(listening.value(QStringLiteral("port")).toInt());
        udpPort = quint16(listening.value(QStringLiteral("udp_port")).toInt());
        // A reply without a port reads as 0, so a script that did not come up also ends here as
        // false.
        return port != 0;
    }
    // A command that must succeed.
    QJsonObject run(QJsonObject command)
    {
        // The parameter hides the base method of the same name, so the call has to be qualified.
        const QJsonObject done = JsonLinesProcess::command(std::move(command));
        // An empty reply counts as failure. It is only logged and handed back, so the test goes on
        // unless it looks at the result.
        if (done.isEmpty())
            qWarning() << "relay command failed:" << errorText();
        return done;
    }
    // Asks the relay for its state afresh on each call, so two reads may differ while traffic
    // flows.
    QJsonObject side(quint64 callId, const QString &name)
    {
        const QJsonArray calls
            = run({{QStringLiteral("op"), QStringLiteral("state")}}).value(QStringLiteral("calls")).toArray();
        for (const auto &call : calls) {
            const QJsonObject object = call.toObject();
            // Call ids travel as decimal strings, 0x1234 as "4660", because a JSON number read as
            // a double is exact only up to 2^53.
            if (object.value(QStringLiteral("call_id")).toString() == QString::number(callId))
                return object.value(QStringLiteral("sides")).toObject().value(name).toObject();
        }
        return {};
    }
    int count(quint64 callId, const QString &name, const QString &counter)
    {
        // An unknown call, side or counter gives 0 too, so a zero alone does not prove that the
        // relay knows the call.
        return side(callId, name).value(counter).toInt();
    }

    quint16 port = 0;
    quint16 udpPort = 0;
};

// The player's arrival clock on the fake clock of the call's timers.
class FakeTimersClock : public MsecClock
{
public:
    explicit FakeTimersClock(std::shared_ptr<FakeCallTimers> timers) : timers_(std::move(timers)) { }
    // Keeps the low 32 bits of the fake time, which wrap after about 49.7 days of it.
    quint32 now() const override { return quint32(timers_->nowMs()); }

private:
    std::shared_ptr<FakeCallTimers> timers_;
};

// The account model with the device's keys.
class KeyedAccountModel : public FakeAccountModel
{
public:
    QByteArray certificate() override { return device.certificatePem; }
    QByteArray privateKey() override { return device.keyPem; }
    TestDevice device;
};

// What a context reports, recorded.
struct ContextSpies
{
    // The spies see only what is emitted after this point, so they have to be attached before the
    // context is set going.
    explicit ContextSpies(CallContextInterface *context)
        : states(context, &CallContextInterface::callbackStateVoiceChanged)
        , states2(context, &CallContextInterface::callbackStateVoiceChanged2)
        , results(context, &CallContextInterface::callbackStartNewVoiceCallResult)
        , crossCalls(context, &CallContextInterface::callbackStartNewVoiceCallCrossCallResult)
        , died(context, &CallContextInterface::callbackDied)
        , audio(context, &CallContextInterface::sigRequestAudioDevice)
    { }
    CoreApi::CalledPartyReturnCode deathCode() const
    {
        // The code is the second argument of the death signal, and the last death counts. The
        // value -1 stands for a context that has not died, which keeps it apart from a death with
        // NoError.
        return died.isEmpty() ? CoreApi::CalledPartyReturnCode(-1)
                              : died.last().at(1).value<CoreApi::CalledPartyReturnCode>();
    }
    bool everEntered(CoreApi::CallState state) const
    {
        // Searches the whole history, so a state that was entered and left again still counts.
        for (const auto &arguments : states)
            if (arguments.at(0).value<CoreApi::CallState>() == state)
                return true;
        return false;
    }
    QSignalSpy states;
    QSignalSpy states2;
    QSignalSpy results;
    QSignalSpy crossCalls;
    QSignalSpy died;
    QSignalSpy audio;
};

// One user of a call: a frontend connection that only records, the account with its device
// certificate and the real call API, all on the test thread, on the rig's fake clock.
struct CallParty
{
    CallParty(const std::shared_ptr<FakeCallTimers> &timers, const TestAuthority &root, quint64 device,
              const QByteArray &hash)
        : frontend(std::make_shared<FakeFrontendConnection>())
        , account(std::make_shared<KeyedAccountModel>())
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
        , loginHash(hash)
        , deviceId(device)
        , timers_(timers)
    {
        // The certificate and the root are in place before the API is built and initialized, so
        // they are there whenever it asks for them.
        account->device = root.issue(false, device);
        FakeFrontendConnection::Answers answers;
        answers.serverUntrustedRootCert = root.certificateDer();
        frontend->setAnswers(answers);
        CallContextTiming timing;
        timing.timers = timers;
        // The player's clock reads the same fake time as the timers, so arrival times and timeouts
        // move together.
        timing.playerClock = std::make_shared<FakeTimersClock>(timers);
        api = std::make_shared<CallApi>(nullptr, nullptr, frontend, account, dispatcher, timing);
        api->initialize();
        // The lambda keeps this party's address, so a CallParty must stay where it was built and
        // must not be copied or moved.
        QObject::connect(api.get(), &CallApiInterface::callbackNewCallContextCreated, api.get(),
                         [this](const CallContextPtr &made) {
                             contexts << std::static_pointer_cast<CallContext>(made);
                             // Spies are attached before markInitialState, so whatever that call
                             // emits is recorded. Both lists grow together, so spies at an index
                             // belongs to the context at the same index.
                             spies << std::make_shared<ContextSpies>(contexts.last().get());
                             made->markInitialState(false);
                         });
    }
    // Every context dies and de-initializes, which lets go of what it holds of itself.
    ~CallParty()
    {
        for (const auto &context : contexts)
            context->die(CoreApi::CalledPartyReturnCode::NoError);
        // Fires the delayed de-initialization. The clock is shared, so this also moves the other
        // party's timers by 2 s.
        timers_->advance(2000);
        spies.clear();
        contexts.clear();
        api->deinitialize();
        // Objects released through deleteLater would otherwise wait for an event loop that may not
        // run again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The newest context, or null before the first one is made.
    std::shared_ptr<CallContext> context() const { return contexts.isEmpty() ? nullptr : contexts.last(); }

    std::shared_ptr<FakeFrontendConnection> frontend;
    std::shared_ptr<KeyedAccountModel> account;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<CallApi> api;
    QByteArray loginHash;
    quint64 deviceId;
    QList<std::shared_ptr<CallContext>> contexts;
    QList<std::shared_ptr<ContextSpies>> spies;

private:
    std::shared_ptr<FakeCallTimers> timers_;
};

// A call between two parties through the test relay, on one fake clock: the caller places it, the
// relay learns it, the callee is rung and accepts; definitions come from the fake connections.
class CallRig
{
public:
    static constexpr quint64 kCallId = 0x1234;

    CallRig(TestRelay &relay, const TestAuthority &root)
        : relay_(relay)
        , timers(std::make_shared<FakeCallTimers>())
        , caller(timers, root, 0xA11CE, QByteArray::fromHex("aa01"))
        , callee(timers, root, 0xB0B, QByteArray::fromHex("bb02"))
    {
        // Fresh secrets for each rig; registerCall and definition both draw on them, which is how
        // the relay and the parties come to agree.
        key_ = randomBytes(32);
        callerIv_ = randomBytes(16);
        calleeIv_ = randomBytes(16);
        callerLogin_ = QRandomGenerator::global()->generate64();
        calleeLogin_ = QRandomGenerator::global()->generate64();
    }

    static QByteArray randomBytes(int size)
    {
        QByteArray bytes(size, '\0');
        for (char &byte : bytes)
            byte = char(QRandomGenerator::global()->bounded(256));
        return bytes;
    }

    void registerCall(quint64 callId = kCallId)
    {
        // The initialization vectors are crossed: what one side sends with, the other receives
        // with. The caller sends with callerIv_ and the callee receives with it.
        const auto side = [](quint64 login, const QByteArray &send, const QByteArray &receive, const CallParty &party) {
            return QJsonObject {
                {QStringLiteral("login_key"), QString::number(login)},
                {QStringLiteral("send_iv"), QString::fromLatin1(send.toHex())},
                {QStringLiteral("receive_iv"), QString::fromLatin1(receive.toHex())},
                {QStringLiteral("certificate"), QString::fromLatin1(party.account->device.certificatePem.toHex())}};
        };
        relay_.run({{QStringLiteral("op"), QStringLiteral("register_call")},
                    {QStringLiteral("call_id"), QString::number(callId)},
                    {QStringLiteral("key"), QString::fromLatin1(key_.toHex())},
                    {QStringLiteral("caller"), side(callerLogin_, callerIv_, calleeIv_, caller)},
                    {QStringLiteral("callee"), side(calleeLogin_, calleeIv_, callerIv_, callee)}});
    }

    // The same values that registerCall gave the relay, seen from one side. The opaque has to come
    // from the context that is waiting for this definition.
    CallDefinitionParams definition(bool forCaller, quint64 opaque, quint64 callId = kCallId) const
    {
        CallDefinitionParams params;
        params.opaque = opaque;
        params.callId = callId;
        params.loginKey = forCaller ? callerLogin_ : calleeLogin_;
        params.relayKey = key_;
        params.sendIv = forCaller ? callerIv_ : calleeIv_;
        params.receiveIv = forCaller ? calleeIv_ : callerIv_;
        params.relayHost = QStringLiteral("127.0.0.1");
        params.relayPort = relay_.port;
        return params;
    }

    // The caller's outgoing context, ringing at the relay.
    std::shared_ptr<CallContext> placeCall(quint64 callId = kCallId)
    {
        // Does not register the call: registerCall with the same id is left to the test. The
        // context must exist as soon as startNewVoiceCall returns, since its opaque is read on the
        // next lines.
        caller.api->startNewVoiceCall(CallEndPoint(callee.loginHash));
        const auto context = caller.context();
        emit caller.frontend->callbackStartCall(definition(true, context->opaque(), callId));
        return context;
    }

    // The callee's incoming context, rung with the given device and accepted.
    std::shared_ptr<CallContext> answerCall(quint64 ringingDevice, quint64 callId = kCallId)
    {
        // The ringing signal makes the context within the emit, so callee.context() is already the
        // new one. The definition follows accept(), as the answer to it.
        emit callee.frontend->callbackStartRinging(callId, caller.loginHash, ringingDevice);
        const auto context = callee.context();
        context->accept();
        emit callee.frontend->callbackAcceptCall(definition(false, context->opaque(), callId));
        return context;
    }

    // Lets the sockets and the relay work for a moment of real time.
    static void settle(int ms = 5) { QTest::qWait(ms); }

    // Moves the fake clock in steps, letting the network work between them, until done holds.
    bool advanceUntil(const std::function<bool()> &done, int stepMs = 100, int maxMs = 30000, int settleMs = 5)
    {
        // The condition is tested before each step and once more at the end. With the defaults
        // that is at most 301 steps, or 30.1 s of fake time and at least 1.5 s of real time. A
        // larger stepMs lets more timers fire before the sockets get a turn.
        for (int elapsed = 0; elapsed <= maxMs; elapsed += stepMs) {
            if (done())
                return true;
            timers->advance(stepMs);
            settle(settleMs);
        }
        return done();
    }
    // Waits in real time, the clock standing still.
    static bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        return QTest::qWaitFor(done, timeoutMs);
    }

    TestRelay &relay_;
    // Declared before the parties because their constructors take it, and members are built in
    // this order.
    std::shared_ptr<FakeCallTimers> timers;
    CallParty caller;
    CallParty callee;

private:
    QByteArray key_;
    QByteArray callerIv_;
    QByteArray calleeIv_;
    quint64 callerLogin_ = 0;
    quint64 calleeLogin_ = 0;
};
