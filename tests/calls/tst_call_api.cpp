/*
 * Tests the call API without a working relay: signals emitted on the party's frontend play the
 * server's notices and answers, and the requests recorded there show what the server would hear.
 * Each test builds its own ApiRig, gets a context by ringing or placing a call, and then checks
 * the context's state, its spies and the recorded requests. An answer finds its context by the
 * opaque number, so a definition can be built only after the context exists. The relay is a
 * listening socket that stays silent, which lets a call get as far as connecting and no further.
 */
#include "call_rig.h"
#include "core/utils/make_shared_delete_later.h"
#include "test_registry.h"

#include <QTcpServer>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallState;

namespace {

// Base of the result codes in the stop-ringing rows; the rows add small offsets, so A+8 is
// 0x4000000300000010.
constexpr quint64 kCrossA = 0x4000000300000008ULL;

// A frontend connection and the real call API on the test thread; no relay.
struct ApiRig
{
    // Members are initialised in the order of their declaration, so the timers exist by the time
    // the party is built from them.
    ApiRig() : timers(std::make_shared<FakeCallTimers>()), party(timers, root(), 0xC0FFEE, QByteArray::fromHex("cc03"))
    {
        // No port is given, so the system picks a free one; definition() reads it back with
        // serverPort().
        silentRelay.listen(QHostAddress::LocalHost);
    }
    static const TestAuthority &root()
    {
        // Made on first use and shared by the rigs of this file, so the root's key is generated
        // once per run.
        static const TestAuthority made = TestAuthority::makeRoot("call api tests");
        return made;
    }
    // An incoming context, rung for the call id.
    std::shared_ptr<CallContext> ring(quint64 callId, quint64 device = 0xD1)
    {
        // The context is fetched right after the signal, which works because the notice is handled
        // before emit returns.
        emit party.frontend->callbackStartRinging(callId, QByteArray::fromHex("dd04"), device);
        return party.context();
    }
    // An outgoing context whose definition named the call id.
    std::shared_ptr<CallContext> place(quint64 callId)
    {
        // The start comes first, since the answer must carry the opaque number of the context it
        // creates.
        party.api->startNewVoiceCall(CallEndPoint(QByteArray::fromHex("ee05")));
        const auto context = party.context();
        emit party.frontend->callbackStartCall(definition(*context, callId));
        return context;
    }
    // The server's answer to the context's start, naming the call and the silent relay.
    CallDefinitionParams definition(const CallContext &context, quint64 callId) const
    {
        // The result code is left as the struct has it; a test that wants a refusal sets it
        // afterwards.
        CallDefinitionParams params;
        params.opaque = context.opaque();
        params.callId = callId;
        // A key of 32 bytes and IVs of 16 are sizes a call accepts. The two IVs differ in content,
        // so the two directions do not look alike.
        params.relayKey = QByteArray(32, 'k');
        params.sendIv = QByteArray(16, 'i');
        params.receiveIv = QByteArray(16, 'j');
        params.relayHost = QStringLiteral("127.0.0.1");
        params.relayPort = silentRelay.serverPort();
        return params;
    }
    // The server requests of the frontend, settled on its thread.
    QStringList requests(int atLeast = 0)
    {
        // The result of the wait is ignored on purpose: after a time-out the caller's comparison
        // fails and shows the list as it is. With atLeast 0 the wait ends at once, and only the
        // settling below gives an unwanted request time to appear.
        CallRig::waitFor([&] { return callRequests().size() >= atLeast; }, 2000);
        CallRig::settle(20);
        return callRequests();
    }
    // Keeps the names that begin with "sendCall", such as sendCallReject, sendCallBusy and
    // sendCallClientError. sendStartCall and sendAcceptCall do not match, so placing or accepting
    // a call leaves the list empty.
    QStringList callRequests() const
    {
        QStringList names;
        for (const QString &name : party.frontend->callNames())
            if (name.startsWith(QLatin1String("sendCall")))
                names << name;
        return names;
    }

    // Takes the relay connection and never answers.
    QTcpServer silentRelay;
    // Declared before party, which uses it, and so destroyed after it.
    std::shared_ptr<FakeCallTimers> timers;
    CallParty party;
};

} // namespace

// Qt Test runs the private slots; one whose name ends in _data supplies the rows for the slot of
// the same name without the suffix. Since every test has a rig of its own, the order of the tests
// does not matter.
class TstCallApi : public QObject
{
    Q_OBJECT

private slots:
    // A ringing notice makes the context first, already holding the call id, then announces the
    // incoming call.
    void ringingAnnouncesTheContextBeforeTheCall()
    {
        ApiRig rig;
        QStringList order;
        std::shared_ptr<CallContext> announced;
        // Both handlers append to one list, so its final order is the order in which the signals
        // came. The API object is also the connection's context, which ends the connection
        // together with it.
        QObject::connect(rig.party.api.get(), &CallApiInterface::callbackNewCallContextCreated, rig.party.api.get(),
                         [&](const CallContextPtr &context) {
                             order << QStringLiteral("context");
                             announced = std::static_pointer_cast<CallContext>(context);
                             // value_or(0) turns a missing id into 0, so a context announced too
                             // early fails the comparison instead of throwing.
                             QCOMPARE(context->callId().value_or(0), 0x77ULL);
                         });
        QSignalSpy incoming(rig.party.api.get(), &CallApiInterface::callbackIncomingCall);
        QObject::connect(rig.party.api.get(), &CallApiInterface::callbackIncomingCall, rig.party.api.get(),
                         [&] { order << QStringLiteral("incoming"); });
        const auto context = rig.ring(0x77);
        QCOMPARE(order, (QStringList {QStringLiteral("context"), QStringLiteral("incoming")}));
        // The announced context and the one the party holds must be the same object, not two for
        // one call.
        QCOMPARE(announced, context);
        QCOMPARE(context->contextType(), CallContextType::Incoming);
        QCOMPARE(context->state(), CallState::Incoming);
        QCOMPARE(incoming.count(), 1);
        QCOMPARE(incoming[0][0].value<CallEndPoint>(), CallEndPoint(QByteArray::fromHex("dd04")));
        QCOMPARE(incoming[0][1].value<CallId>(), 0x77ULL);
        // Only the presence of the time is checked, as its value depends on the clock.
        QVERIFY(incoming[0][2].value<utility::optional<QDateTime>>().has_value());
    }

    // Placing and accepting ask the server with a fresh opaque each; a context applies only the
    // definition that answers its own request.
    void eachRequestHasItsOwnOpaque()
    {
        ApiRig rig;
        rig.party.api->startNewVoiceCall(CallEndPoint(QByteArray::fromHex("ee05")));
        const auto first = rig.party.context();
        rig.party.api->startNewVoiceCall(CallEndPoint(QByteArray::fromHex("ee06")));
        const auto second = rig.party.context();
        QVERIFY(first != second);
        QVERIFY(first->opaque() != second->opaque());
        // Waits for both requests, so that the list read next holds one entry per call, in the
        // order of placing.
        QVERIFY(rig.party.frontend->waitForCall(QStringLiteral("sendStartCall"), 2));
        const QList<QVariantList> starts = rig.party.frontend->callsNamed(QStringLiteral("sendStartCall"));
        QCOMPARE(starts[0][0].value<quint64>(), first->opaque());
        QCOMPARE(starts[0][1].toByteArray(), QByteArray::fromHex("ee05"));
        QCOMPARE(starts[1][0].value<quint64>(), second->opaque());

        // The refusal carries the opaque number of the second call, so the first, still waiting
        // for its own answer, must live on.
        CallDefinitionParams refused = CallDefinitionParams::failure(second->opaque(), 0x4000000200000014ULL);
        emit rig.party.frontend->callbackStartCall(refused);
        QVERIFY(first->alive());
        QVERIFY(!second->alive());
        // The last spies belong to the context made last, which here is the refused one.
        QCOMPARE(rig.party.spies.last()->results[0][0].value<CoreApi::StartNewCallResult>(),
                 CoreApi::StartNewCallResult::Unreachable);

        const auto incoming = rig.ring(0x99);
        incoming->accept();
        QVERIFY(rig.party.frontend->waitForCall(QStringLiteral("sendAcceptCall")));
        const QVariantList accept = rig.party.frontend->lastCall(QStringLiteral("sendAcceptCall"));
        // An accept sends the opaque number first and the call id second; the answer comes back
        // under the former.
        QCOMPARE(accept[0].value<quint64>(), incoming->opaque());
        QCOMPARE(accept[1].value<quint64>(), 0x99ULL);
        QVERIFY(incoming->opaque() != first->opaque() && incoming->opaque() != second->opaque());
    }

    // What the server hears of a context's death.
    void deathsTellTheServer_data()
    {
        // An empty request in a row means that the server must hear nothing.
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<CalledPartyReturnCode>("code");
        QTest::addColumn<QString>("request");
        QTest::newRow("incoming rejected")
            << true << CalledPartyReturnCode::Rejected << QStringLiteral("sendCallReject");
        QTest::newRow("incoming busy") << true << CalledPartyReturnCode::Busy << QStringLiteral("sendCallBusy");
        QTest::newRow("incoming network error")
            << true << CalledPartyReturnCode::NetworkError << QStringLiteral("sendCallClientError");
        QTest::newRow("incoming unknown error")
            << true << CalledPartyReturnCode::UnknownError << QStringLiteral("sendCallClientError");
        QTest::newRow("incoming hung up") << true << CalledPartyReturnCode::NoError << QString();
        QTest::newRow("incoming encryption failed") << true << CalledPartyReturnCode::EncryptionFailed << QString();
        QTest::newRow("outgoing rejected") << false << CalledPartyReturnCode::Rejected << QString();
        QTest::newRow("outgoing busy") << false << CalledPartyReturnCode::Busy << QString();
        // The direction decides too: a network error is reported from both sides, while rejected
        // and busy are reported only by the incoming one.
        QTest::newRow("outgoing network error")
            << false << CalledPartyReturnCode::NetworkError << QStringLiteral("sendCallClientError");
        QTest::newRow("outgoing unknown error")
            << false << CalledPartyReturnCode::UnknownError << QStringLiteral("sendCallClientError");
    }
    void deathsTellTheServer()
    {
        QFETCH(bool, incoming);
        QFETCH(CalledPartyReturnCode, code);
        QFETCH(QString, request);
        ApiRig rig;
        // Both ways give the context the call id 0x55 before it dies; without an id there would be
        // nothing to report.
        const auto context = incoming ? rig.ring(0x55) : rig.place(0x55);
        context->reject(code);
        QVERIFY(!context->alive());
        const QStringList requests = rig.requests(request.isEmpty() ? 0 : 1);
        // The whole list is compared, so a second request, or one of another kind, fails as well.
        QCOMPARE(requests, request.isEmpty() ? QStringList() : QStringList {request});
        if (!request.isEmpty())
            QCOMPARE(rig.party.frontend->lastCall(request)[0].value<quint64>(), 0x55ULL);
    }

    // An outgoing context without a call id has nothing to tell the server.
    void aDeathBeforeTheCallIdSendsNothing()
    {
        // callbackStartCall is never emitted here. The same death after a definition sends
        // sendCallClientError, as the "outgoing network error" row shows.
        ApiRig rig;
        rig.party.api->startNewVoiceCall(CallEndPoint(QByteArray::fromHex("ee05")));
        const auto context = rig.party.context();
        context->reject(CalledPartyReturnCode::NetworkError);
        QVERIFY(!context->alive());
        QCOMPARE(rig.requests(), QStringList());
    }

    // A call hung up before its side reached the relay: before the server's answer to its start,
    // or to the accept of a ringing call, came, or while it connects to the relay the answer
    // named. Its other side waits at the relay for this one, and the server hears that it failed
    // here once the answer named the call. One whose login went to the relay first (the relay hears
    // of the death), one refused, or one that lives tells the server nothing more.
    void aCallGivenUpBeforeTheRelayEndsAtTheServer_data()
    {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QString>("hangUp");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<QStringList>("requests");
        const QStringList clientError {QStringLiteral("sendCallClientError")};
        // Five rows for each direction, ten in all, because starting and accepting wait for
        // different answers but must end alike.
        for (const bool incoming : {false, true}) {
            const char *const side = incoming ? "accepted" : "started";
            QTest::addRow("%s, hung up, then defined", side)
                << incoming << QStringLiteral("before the answer") << quint64(0) << clientError;
            QTest::addRow("%s, hung up, then refused", side)
                << incoming << QStringLiteral("before the answer") << quint64(0x4000000200000014ULL) << QStringList();
            QTest::addRow("%s, defined, hung up while it connects to the relay", side)
                << incoming << QStringLiteral("connecting") << quint64(0) << clientError;
            QTest::addRow("%s, defined, hung up at the relay", side)
                << incoming << QStringLiteral("at the relay") << quint64(0) << QStringList();
            QTest::addRow("%s, defined while it lives", side)
                << incoming << QStringLiteral("never") << quint64(0) << QStringList();
        }
    }
    void aCallGivenUpBeforeTheRelayEndsAtTheServer()
    {
        QFETCH(bool, incoming);
        QFETCH(QString, hangUp);
        QFETCH(quint64, result);
        QFETCH(QStringList, requests);
        ApiRig rig;
        std::shared_ptr<CallContext> context;
        // At the end of either branch the request is out and its answer has not come.
        if (incoming) {
            context = rig.ring(0x57);
            context->accept();
        } else {
            rig.party.api->startNewVoiceCall(CallEndPoint(QByteArray::fromHex("ee05")));
            context = rig.party.context();
        }
        if (hangUp == QLatin1String("before the answer"))
            context->hangup();
        // The shared pointer keeps the context readable after the hang-up, so the late answer can
        // still carry its opaque number.
        CallDefinitionParams params = rig.definition(*context, 0x57);
        // A result other than 0 makes the answer a refusal: the server has then ended the call
        // itself and needs no report.
        params.resultCode = result;
        // The two signals have the same signature, so one member pointer can hold either.
        const auto answer = incoming ? &FrontendConnectionInterface::callbackAcceptCall
                                     : &FrontendConnectionInterface::callbackStartCall;
        // The inner parentheses are needed because ->* binds more loosely than a call.
        emit(rig.party.frontend.get()->*answer)(params);
        // A second answer of the same opaque is not watched any more.
        emit(rig.party.frontend.get()->*answer)(params);
        if (hangUp == QLatin1String("at the relay")) {
            // A pending connection proves only that the socket is connected; the settling after it
            // lets the context send its login too.
            QVERIFY(CallRig::waitFor([&] { return rig.silentRelay.hasPendingConnections(); }, 2000));
            CallRig::settle(20);
        }
        // In the "connecting" row nothing runs between the answer and this hang-up, so the
        // connection has had no turn of the event loop to complete.
        if (hangUp == QLatin1String("connecting") || hangUp == QLatin1String("at the relay"))
            context->hangup();
        QCOMPARE(context->alive(), hangUp == QLatin1String("never"));
        // Waits for as many requests as expected and then compares the full list, which also
        // catches a report sent twice because of the repeated answer.
        QCOMPARE(rig.requests(requests.size()), requests);
        if (!requests.isEmpty())
            QCOMPARE(rig.party.frontend->lastCall(requests.first())[0].value<quint64>(), 0x57ULL);
    }

    // The server's stop-ringing notice reaches only the context of its call id.
    void stopRingingByCallId_data()
    {
        QTest::addColumn<quint64>("callId");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("code"); // -1: alive
        QTest::newRow("another call") << quint64(0x43) << quint64(0) << -1;
        QTest::newRow("answered elsewhere") << quint64(0x42) << quint64(0) << int(CalledPartyReturnCode::NoError);
        // The addition binds tighter than the stream operator, so the sum goes into the row as one
        // value.
        QTest::newRow("A+8, incoming") << quint64(0x42) << kCrossA + 8 << int(CalledPartyReturnCode::NoAnswer);
        QTest::newRow("A+6, incoming") << quint64(0x42) << kCrossA + 6 << int(CalledPartyReturnCode::NoAnswer);
    }
    void stopRingingByCallId()
    {
        QFETCH(quint64, callId);
        QFETCH(quint64, result);
        QFETCH(int, code);
        ApiRig rig;
        const auto context = rig.ring(0x42);
        emit rig.party.frontend->callbackStopRinging(callId, result);
        // A negative code stands for survival: the row with id 0x43 must leave the context rung
        // for 0x42 alive.
        QCOMPARE(context->alive(), code < 0);
        if (code >= 0)
            QCOMPARE(int(rig.party.spies.last()->deathCode()), code);
    }

    // The text is compared as UTF-8 bytes, so the check does not depend on the encoding of this
    // source file.
    void internalInfoIsAPlaceholder()
    {
        ApiRig rig;
        QCOMPARE(rig.party.api->getVoiceCallInternalInfo().toUtf8(), QByteArray("\xF0\x9F\xA4\xA1"));
    }
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
ZORBEL_TEST(TstCallApi)
#include "tst_call_api.moc"
