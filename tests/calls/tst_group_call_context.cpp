/*
 * Plays the server towards one or two parties of a group call and checks what their contexts do
 * with it: state, session key, death code and requests sent. A test puts a GroupParty on fake
 * timers, takes a context from start() or ringFor(), and emits frontend callbacks in the order a
 * call goes through them: start result, notify, server keys, wrapped key. Two tests bring a tunnel
 * up through the shared relay_ process; the others use keysFor, whose relay refuses connections,
 * or send no server keys. Time moves only by advance() on the fake timers, while tunnel and
 * request checks may wait in real time.
 */
#include "core/api/calls/group_call_key.h"
#include "group_call_rig.h"
#include "test_registry.h"

#include <openssl/pem.h>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallState;

namespace {

// Requests are found by these names. A name that matches no request would still satisfy the checks
// that expect a count of 0, so keep them equal to the frontend's method names.
const QString kServerKeys = QStringLiteral("sendGetGroupCallServerKeys");
const QString kKeyRequest = QStringLiteral("sendRequestGroupCallEncryptionKey");
const QString kKeyAnswer = QStringLiteral("sendGetGroupCallEncryptionKeyResult");
// Written as unsigned hex and cast because the callback's result code is signed. The top hex digit
// is 4, so bit 63 is clear and the value stays positive.
constexpr qlonglong kAlreadyRunning = qlonglong(0x4000000800000005ULL);

const TestAuthority &root()
{
    // Made on the first call and then reused, so alice and bob are issued under the same authority
    // and her trust check on his certificate can succeed.
    static const TestAuthority made = TestAuthority::makeRoot("group call tests");
    return made;
}

// Server keys that name a relay nobody listens on: enough for what happens before the tunnel.
GroupCallServerKeysParams keysFor(quint64 callId, qint64 resultCode = 0, int blockBytes = 64)
{
    GroupCallServerKeysParams params;
    params.resultCode = quint64(resultCode);
    params.groupCallId = callId;
    params.loginKey = 0x77;
    // The length is a parameter so that serverKeysOutcome can go one byte under the accepted 64.
    params.relayKeys = QByteArray(blockBytes, 'r');
    params.relayHost = QStringLiteral("127.0.0.1");
    params.relayPort = refusedPort();
    return params;
}

// The session key wrapped to a party's certificate, as another holder would.
QByteArray wrapTo(const GroupParty &party, const QByteArray &plain)
{
    // The BIO only reads the PEM bytes in place without copying them, so the party must stay alive
    // until the certificate is parsed.
    BIO *bio = BIO_new_mem_buf(party.account->device.certificatePem.constData(),
                               int(party.account->device.certificatePem.size()));
    zorbel::ossl::X509Ptr certificate(PEM_read_bio_X509(bio, nullptr, nullptr, nullptr));
    // Parsing has built an independent X509 object by now, so the BIO can go. The certificate
    // itself is released by its smart pointer, after the borrowed public key below has been used.
    BIO_free(bio);
    return zorbel::calls::wrapSessionKey(X509_get0_pubkey(certificate.get()), plain);
}

} // namespace

class TstGroupCallContext : public QObject
{
    Q_OBJECT

    GroupRelayProcess relay_;
    // Ids for calls registered at the relay, taken with a post-increment so that two tests never
    // share one: the first gets 0x2100, the next 0x2101. Tests without the relay use fixed ids
    // from 0x3000 up.
    quint64 nextCall_ = 0x2100;

    // An initiator whose StartGroupCall was answered 0 and whose call the server announced.
    std::shared_ptr<GroupCallInitiatorContext> startedCall(GroupParty &party, quint64 callId)
    {
        // The order matters. The result must carry this context's own opaque, since a result for
        // another opaque is ignored, and the notify then supplies the call id. Going online first
        // makes a later setOnline(false) a real loss of connection. The context is left in
        // Establishing.
        const auto context = party.start();
        party.setOnline(true);
        emit party.frontend->callbackStartGroupCallResult(context->opaque(), 0, GroupParty::kGroupServerId);
        emit party.frontend->callbackGroupCallInitiatorNotify(callId, GroupParty::kGroupServerId,
                                                              QDateTime::currentDateTimeUtc());
        return context;
    }

private slots:
    void initTestCase()
    {
        // The enum must be known to Qt's meta-type system before a signal argument of this type
        // can be recorded or queued.
        qRegisterMetaType<CoreApi::CalledPartyReturnCode>();
        // A failure here makes Qt Test skip the whole class, including the tests that need no
        // relay.
        QVERIFY2(relay_.start(), qPrintable(relay_.errorText()));
    }
    // Runs after each test and each data row. Objects released with deleteLater() wait for an
    // event loop that may not run between tests, so their deletion is forced here and they cannot
    // reach into the next one.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void initiatorAndMemberReachEstablished()
    {
        QVERIFY(relay_.configure());
        const auto keys = relay_.registerCall(nextCall_++);
        const quint64 callId = keys.groupCallId;
        // Both parties run on one fake clock.
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty alice(timers, root(), QStringLiteral("alice"), 0xA1);
        GroupParty bob(timers, root(), QStringLiteral("bob"), 0xB2);
        // Only alice's chat gets the member list: she holds the key, and she is the one who checks
        // that the requester belongs to the group.
        alice.chats->chat(7)->members = {alice.loginHash, bob.loginHash};

        const auto initiator = startedCall(alice, callId);
        QVERIFY(initiator->isInitiator());
        QCOMPARE(initiator->sessionKey().size(), 48);
        QCOMPARE(alice.spies->results.first().at(0).value<CoreApi::StartNewCallResult>(),
                 CoreApi::StartNewCallResult::Ok);
        QCOMPARE(initiator->state(), CallState::Establishing);
        QCOMPARE(alice.lastSent(kServerKeys).value(0).toULongLong(), callId);
        emit alice.frontend->callbackGroupCallServerKeys(keys);
        QVERIFY(tunnelUp(relay_, alice));
        // The initiator already has a session key, so it never asks for one. Its tunnel alone does
        // not establish the call either; that takes another member connecting, as the end of this
        // test shows.
        QCOMPARE(alice.sent(kKeyRequest), 0);
        QCOMPARE(initiator->state(), CallState::Establishing);

        const auto member = bob.ringFor(callId);
        bob.setOnline(true);
        // Accepting is what makes the member ask for the server keys. Their arrival then makes it
        // ask for the session key.
        member->accept();
        QCOMPARE(bob.lastSent(kServerKeys).value(0).toULongLong(), callId);
        emit bob.frontend->callbackGroupCallServerKeys(keys);
        QCOMPARE(bob.lastSent(kKeyRequest).value(0).toULongLong(), callId);

        // Stands in for the server passing bob's key request on to alice, with the certificate she
        // is to wrap the key to.
        emit alice.frontend->callbackGetGroupCallEncryptionKey(callId, bob.loginHash, bob.device,
                                                               bob.account->device.certificatePem);
        const QVariantList answer = alice.lastSent(kKeyAnswer);
        QCOMPARE(answer.size(), 4);
        QCOMPARE(answer.at(1).toByteArray(), bob.loginHash);
        QCOMPARE(answer.at(2).toULongLong(), bob.device);
        // An RSA ciphertext is as long as the modulus: 2048 / 8 = 256 bytes.
        QCOMPARE(answer.at(3).toByteArray().size(), 256);
        // Bob gets the very bytes alice produced, so equal session keys prove that wrapping and
        // unwrapping fit together.
        emit bob.frontend->callbackRequestGroupCallEncryptionKeyResult(callId, answer.at(3).toByteArray(), 0);
        QCOMPARE(member->sessionKey(), initiator->sessionKey());
        QVERIFY(tunnelUp(relay_, bob));
        // Unlike the initiator, a member is established as soon as it has the key and its tunnel
        // is up.
        QCOMPARE(member->state(), CallState::Established);

        initiator->onGroupCallMemberConnected(callId, GroupParty::kGroupServerId, bob.loginHash);
        QCOMPARE(initiator->state(), CallState::Established);
    }

    void serverKeysOutcome_data()
    {
        QTest::addColumn<qlonglong>("resultCode");
        // Added to the ringing call's id 0x3000, so 1 makes the answer belong to call 0x3001.
        QTest::addColumn<int>("callIdOffset");
        QTest::addColumn<int>("blockBytes");
        QTest::addColumn<int>("death"); // -1: the call goes on
        QTest::newRow("relay unreachable")
            << qlonglong(0x4000001000000007ULL) << 0 << 64 << int(CalledPartyReturnCode::NetworkError);
        QTest::newRow("call gone") << qlonglong(0x4000001000000004ULL) << 0 << 64
                                   << int(CalledPartyReturnCode::NetworkError);
        QTest::newRow("other failure") << qlonglong(1) << 0 << 64 << int(CalledPartyReturnCode::UnknownError);
        // Carries the same failure code as the row above, yet the call lives: an answer for
        // another call is dropped whatever its code says.
        QTest::newRow("another call's") << qlonglong(1) << 1 << 64 << -1;
        QTest::newRow("short key block") << qlonglong(0) << 0 << 63 << int(CalledPartyReturnCode::UnknownError);
        QTest::newRow("ok") << qlonglong(0) << 0 << 64 << -1;
    }
    void serverKeysOutcome()
    {
        QFETCH(qlonglong, resultCode);
        QFETCH(int, callIdOffset);
        QFETCH(int, blockBytes);
        QFETCH(int, death);
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty bob(timers, root(), QStringLiteral("bob"), 0xB2);
        const auto member = bob.ringFor(0x3000);
        member->accept();
        emit bob.frontend->callbackGroupCallServerKeys(keysFor(0x3000 + quint64(callIdOffset), resultCode, blockBytes));
        // Gives queued work a turn before the outcome is read.
        QCoreApplication::processEvents();
        if (death < 0) {
            QVERIFY(member->alive());
            // Of the two surviving rows, "ok" has code 0 and must lead to one key request, while
            // "another call's" has code 1 and must lead to none.
            QTRY_COMPARE(bob.sent(kKeyRequest), resultCode == 0 ? 1 : 0);
        } else {
            QCOMPARE(int(bob.spies->deathCode()), death);
            QCOMPARE(bob.sent(kKeyRequest), 0);
        }
    }

    void wrappedKeyOutcome_data()
    {
        QTest::addColumn<int>("plainBytes"); // 0: bytes that are no ciphertext
        QTest::addColumn<qlonglong>("resultCode");
        QTest::addColumn<bool>("alive");
        // The key must be exactly 48 bytes. The 47 and 49 byte rows are wrapped correctly and do
        // decrypt, so it is the length alone that ends the call.
        QTest::newRow("48 bytes") << 48 << qlonglong(0) << true;
        QTest::newRow("47 bytes") << 47 << qlonglong(0) << false;
        QTest::newRow("49 bytes") << 49 << qlonglong(0) << false;
        QTest::newRow("not decryptable") << 0 << qlonglong(0) << false;
        // The wrapped key is a good one here, which shows that a nonzero result code is enough to
        // end the call.
        QTest::newRow("server failure") << 48 << qlonglong(1) << false;
    }
    void wrappedKeyOutcome()
    {
        QFETCH(int, plainBytes);
        QFETCH(qlonglong, resultCode);
        QFETCH(bool, alive);
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty bob(timers, root(), QStringLiteral("bob"), 0xB2);
        const auto member = bob.ringFor(0x3001);
        member->accept();
        const QByteArray plain(plainBytes, 'k');
        // The undecryptable block has the normal ciphertext length of 256 bytes, so the row
        // exercises failed decryption and not a wrong size.
        const QByteArray wrapped = plainBytes == 0 ? QByteArray(256, 'x') : wrapTo(bob, plain);
        // No server keys were delivered before this: the member takes the session key without
        // waiting for them.
        emit bob.frontend->callbackRequestGroupCallEncryptionKeyResult(0x3001, wrapped, resultCode);
        QCOMPARE(member->alive(), alive);
        if (!alive)
            QCOMPARE(bob.spies->deathCode(), CalledPartyReturnCode::UnknownError);
        else
            QCOMPARE(member->sessionKey(), plain);
    }

    void secondKeyAnswerIgnored()
    {
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty bob(timers, root(), QStringLiteral("bob"), 0xB2);
        const auto member = bob.ringFor(0x3002);
        member->accept();
        const QByteArray first(48, 'a');
        emit bob.frontend->callbackRequestGroupCallEncryptionKeyResult(0x3002, wrapTo(bob, first), 0);
        // The second answer is valid and the third is a failure that would end the call if it came
        // first. Once a key is held, neither may replace it or end the call.
        emit bob.frontend->callbackRequestGroupCallEncryptionKeyResult(0x3002, wrapTo(bob, QByteArray(48, 'b')), 0);
        emit bob.frontend->callbackRequestGroupCallEncryptionKeyResult(0x3002, QByteArray(3, 'x'), 1);
        QVERIFY(member->alive());
        QCOMPARE(member->sessionKey(), first);
    }

    void startResult_data()
    {
        QTest::addColumn<qlonglong>("resultCode");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("initiator");
        QTest::addColumn<bool>("alive");
        QTest::newRow("started") << qlonglong(0) << int(CoreApi::StartNewCallResult::Ok) << true << true;
        // Counts as success for the caller, but the context gives up the initiator role and
        // carries on as an ordinary member.
        QTest::newRow("already running") << kAlreadyRunning << int(CoreApi::StartNewCallResult::Ok) << false << true;
        QTest::newRow("refused") << qlonglong(2) << int(CoreApi::StartNewCallResult::Unreachable) << false << false;
    }
    void startResult()
    {
        QFETCH(qlonglong, resultCode);
        QFETCH(int, result);
        QFETCH(bool, initiator);
        QFETCH(bool, alive);
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty alice(timers, root(), QStringLiteral("alice"), 0xA1);
        const auto context = alice.start(0x61);
        // A success for a different opaque must not complete this start. The count of exactly one
        // result below confirms that only 0x61 was taken.
        emit alice.frontend->callbackStartGroupCallResult(0x62, 0, GroupParty::kGroupServerId); // another opaque
        QVERIFY(alice.spies->results.isEmpty());
        emit alice.frontend->callbackStartGroupCallResult(0x61, resultCode, GroupParty::kGroupServerId);
        QCOMPARE(alice.spies->results.size(), 1);
        QCOMPARE(int(alice.spies->results.first().at(0).value<CoreApi::StartNewCallResult>()), result);
        QCOMPARE(context->isInitiator(), initiator);
        QCOMPARE(context->alive(), alive);
        // A refused start reports its result and also dies, so there is no call left to announce.
        if (!alive) {
            QCOMPARE(alice.spies->deathCode(), CalledPartyReturnCode::NetworkError);
            return;
        }
        // A member learns of the call like any other member and then asks for the key.
        emit alice.frontend->callbackGroupCallNotify(0x3003, GroupParty::kGroupServerId, QByteArray("x"),
                                                     QDateTime::currentDateTimeUtc());
        QCOMPARE(context->state(), CallState::Establishing);
        emit alice.frontend->callbackGroupCallServerKeys(keysFor(0x3003));
        // The initiator has its own session key and asks for none; the context that joined a
        // running call has to request it once.
        QTRY_COMPARE(alice.sent(kKeyRequest), initiator ? 0 : 1);
    }

    void initiatorNotEstablishedByItsOwnLogin()
    {
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty alice(timers, root(), QStringLiteral("alice"), 0xA1);
        const auto context = startedCall(alice, 0x3004);
        // Three reports, each differing in one point: the party's own login does not count, nor
        // does another login from a different group server. Only another login on the call's own
        // group server establishes it.
        context->onGroupCallMemberConnected(0x3004, GroupParty::kGroupServerId, alice.loginHash);
        QCOMPARE(context->state(), CallState::Establishing);
        context->onGroupCallMemberConnected(0x3004, GroupParty::kGroupServerId + 1, QByteArray("other"));
        QCOMPARE(context->state(), CallState::Establishing);
        context->onGroupCallMemberConnected(0x3004, GroupParty::kGroupServerId, QByteArray("other"));
        QCOMPARE(context->state(), CallState::Established);
    }

    void ringingWatchdog_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("left ringing") << false;
        QTest::newRow("accepted") << true;
    }
    void ringingWatchdog()
    {
        QFETCH(bool, accepted);
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty bob(timers, root(), QStringLiteral("bob"), 0xB2);
        const auto member = bob.ringFor(0x3005);
        QVERIFY(member->isRinging());
        // The limit is hit exactly: 29999 leaves the call ringing and one more step, 30000 in all,
        // ends it. Accepting at 29999 has to disarm the watchdog, or the same step would end an
        // accepted call.
        timers->advance(29999);
        QVERIFY(member->alive());
        if (accepted) {
            member->accept();
            QVERIFY(!member->isRinging());
        }
        timers->advance(1);
        QCOMPARE(member->alive(), accepted);
        // Ringing out is an ordinary end, so the code is NoError.
        if (!accepted)
            QCOMPARE(bob.spies->deathCode(), CalledPartyReturnCode::NoError);
    }

    void firstOfflineSnapshotChangesNothing()
    {
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty alice(timers, root(), QStringLiteral("alice"), 0xA1);
        const auto context = alice.start();
        emit alice.frontend->callbackStartGroupCallResult(context->opaque(), 0, GroupParty::kGroupServerId);
        emit alice.frontend->callbackGroupCallInitiatorNotify(0x3006, GroupParty::kGroupServerId, QDateTime());
        // No setOnline(true) came before, so this is the first status the context sees and not a
        // loss of connection. The same call after startedCall would end it.
        alice.setOnline(false);
        QVERIFY(context->alive());
        QCOMPARE(context->state(), CallState::Establishing);
    }

    void offlineWhileEstablishing()
    {
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty alice(timers, root(), QStringLiteral("alice"), 0xA1);
        const auto context = startedCall(alice, 0x3007);
        // startedCall went online earlier, so this is a real loss. A call that is still
        // establishing is not resumed but ends.
        alice.setOnline(false);
        QCOMPARE(alice.spies->deathCode(), CalledPartyReturnCode::NetworkError);
    }

    void offlineWhileEstablishedReconnects()
    {
        QVERIFY(relay_.configure());
        const auto keys = relay_.registerCall(nextCall_++);
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty alice(timers, root(), QStringLiteral("alice"), 0xA1);
        const auto context = startedCall(alice, keys.groupCallId);
        emit alice.frontend->callbackGroupCallServerKeys(keys);
        QVERIFY(tunnelUp(relay_, alice));
        // Needed before going offline: from Establishing the loss would end the call and not start
        // a reconnect.
        context->onGroupCallMemberConnected(keys.groupCallId, GroupParty::kGroupServerId, QByteArray("other"));
        QCOMPARE(context->state(), CallState::Established);
        const QByteArray key = context->sessionKey();

        alice.setOnline(false);
        QCOMPARE(context->state(), CallState::Reconnecting);
        // The old connection has to be stopped during the outage, so the tunnelUp further down can
        // only succeed through a new start.
        QVERIFY(!context->connection()->isStarted());
        alice.setOnline(true);
        QVERIFY(tunnelUp(relay_, alice));
        QCOMPARE(context->state(), CallState::Established);
        QCOMPARE(context->sessionKey(), key);
        // The count is still the one request from the call's start: reconnecting reuses the server
        // keys and session key already held and asks for neither again.
        QTRY_COMPARE(alice.sent(kServerKeys), 1);
        QCOMPARE(alice.sent(kKeyRequest), 0);
    }

    void endNoticeOfTheGroupEndsTheCall()
    {
        const auto timers = std::make_shared<FakeCallTimers>();
        GroupParty bob(timers, root(), QStringLiteral("bob"), 0xB2);
        const auto member = bob.ringFor(0x3008);
        // The group server id decides, not the call id. The right call id with a different group
        // server changes nothing, while the unknown call id 0x9999 with the right group server
        // ends the call.
        emit bob.frontend->callbackGroupCallEndNotify(0x3008, GroupParty::kGroupServerId + 1);
        QVERIFY(member->alive());
        emit bob.frontend->callbackGroupCallEndNotify(0x9999, GroupParty::kGroupServerId);
        QCOMPARE(bob.spies->deathCode(), CalledPartyReturnCode::NoError);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
ZORBEL_TEST(TstGroupCallContext)
#include "tst_group_call_context.moc"
