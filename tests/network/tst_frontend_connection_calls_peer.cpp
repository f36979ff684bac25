#include "frontend_connection_probe.h"
#include "login_material.h"
#include "peer_accounts.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;

constexpr int kWaitMs = 5000;
constexpr qint64 kGroup = 4242;
constexpr quint64 kNotFound = 0x400000020000001CULL;

FrontendConnection::Timings quietTimings()
{
    FrontendConnection::Timings timings;
    timings.keepAliveMs = 1000;
    timings.foregroundReconnectMs = 3600000;
    timings.backgroundReconnectMs = 3600000;
    return timings;
}

// The first emission of the signal after send, or nothing once the wait ran out.
template<typename Signal, typename Send>
QList<QVariant> answerOf(FrontendConnectionInterface *sender, Signal signal, Send send)
{
    QSignalSpy spy(sender, signal);
    send();
    if (spy.isEmpty() && !spy.wait(kWaitMs))
        return {};
    return spy.takeFirst();
}

} // namespace

// Calls, group calls, push tokens and the error report against the stateful test peer, the way
// the call layer and the service layer drive them: two users' connections signed in by
// certificate.
class TstFrontendConnectionCallsOverPeer : public PeerTestFixture
{
    Q_OBJECT

    struct Client
    {
        std::unique_ptr<FrontendConnectionProbe> connection;
        QByteArray userHash;
    };

    Client alice_;
    Client bob_;

    Client signIn(const QByteArray &login, quint64 certId, quint64 deviceHash)
    {
        Client client;
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, certId, {});
        const QJsonObject done
            = send({{QStringLiteral("op"), QStringLiteral("account")},
                    {QStringLiteral("cert_id"), QString::number(certId)},
                    {QStringLiteral("certificate_pem"), QString::fromLatin1(material.certificatePem)},
                    {QStringLiteral("login"), QString::fromLatin1(login)}});
        client.userHash = QByteArray::fromHex(done.value(QStringLiteral("user_hash")).toString().toLatin1());
        client.connection = std::make_unique<FrontendConnectionProbe>();
        FrontendConnectionProbe &connection = *client.connection;
        connection.setObjectName(QString::fromLatin1(login));
        if (!connection.doInitialize())
            return client;
        connection.setFrameSink({});
        connection.setTimings(quietTimings());
        connection.setDisconnectWaitMs(2000);
        connection.prepareForCertLogin(deviceHash, "desk", "unique-" + login, "Linux", login, material.privateKeyPem,
                                       material.certificatePem);
        connection.connectToServer();
        if (!QTest::qWaitFor([&connection] { return connection.getClientState() == State::StateOnline; }, kWaitMs))
            qWarning() << login << "not signed in";
        return client;
    }

private slots:
    void initTestCase() { startPeer(); }

    void init()
    {
        QVERIFY(resetPeer());
        QVERIFY(peer_.enableStatefulMode());
        alice_ = signIn("alice", 0xA11CE, 0xD1);
        bob_ = signIn("bob", 0xB0B, 0xD2);
        QCOMPARE(alice_.connection->getClientState(), State::StateOnline);
        QCOMPARE(bob_.connection->getClientState(), State::StateOnline);
        QCOMPARE(alice_.userHash.size(), 32);
        QCOMPARE(bob_.userHash.size(), 32);
    }

    void cleanup()
    {
        for (Client *client : {&alice_, &bob_}) {
            if (client->connection)
                client->connection->doDeinitialize();
            client->connection.reset();
        }
    }

    // alice rings bob, her start answered at once, bob accepts: both get the same relay with
    // crossed IVs, and alice's break reaches bob. No request is left waiting on either side.
    void twoClientsAcceptACall()
    {
        FrontendConnection &alice = *alice_.connection;
        FrontendConnection &bob = *bob_.connection;
        QSignalSpy aliceStarts(&alice, &FrontendConnectionInterface::callbackStartCall);
        const QList<QVariant> ring = answerOf(&bob, &FrontendConnectionInterface::callbackStartRinging,
                                              [&] { alice.sendStartCall(0x11, bob_.userHash); });
        QCOMPARE(ring.size(), 3);
        const quint64 callId = ring.at(0).value<quint64>();
        QCOMPARE(ring.at(1).toByteArray(), alice_.userHash);
        // The start is answered while bob's side rings: alice waits at the relay, not for the server.
        QVERIFY(aliceStarts.size() == 1 || aliceStarts.wait(kWaitMs));
        QVERIFY(!alice.hasWatchDog(0x11));

        const QList<QVariant> accepted = answerOf(&bob, &FrontendConnectionInterface::callbackAcceptCall,
                                                  [&] { bob.sendAcceptCall(0x22, callId); });
        QCOMPARE(accepted.size(), 1);
        QVERIFY(aliceStarts.size() == 1 || aliceStarts.wait(kWaitMs));
        const auto callee = accepted.at(0).value<CallDefinitionParams>();
        const auto caller = aliceStarts.at(0).at(0).value<CallDefinitionParams>();
        QCOMPARE(caller.opaque, 0x11ULL);
        QCOMPARE(callee.opaque, 0x22ULL);
        for (const CallDefinitionParams *side : {&caller, &callee}) {
            QCOMPARE(side->resultCode, 0ULL);
            QCOMPARE(side->callId, callId);
            QCOMPARE(side->relayKey.size(), 32);
            QCOMPARE(side->sendIv.size(), 16);
            QVERIFY(!side->relayHost.isEmpty());
            QVERIFY(side->relayPort != 0);
        }
        QCOMPARE(caller.relayKey, callee.relayKey);
        QCOMPARE(caller.sendIv, callee.receiveIv);
        QCOMPARE(caller.receiveIv, callee.sendIv);

        const QList<QVariant> broken
            = answerOf(&bob, &FrontendConnectionInterface::callbackBreakCall, [&] { alice.sendBreakCall(callId, 5); });
        QCOMPARE(broken, QVariantList({QVariant::fromValue(callId)}));
        QCOMPARE(alice.watchDogCount(), 0);
        QCOMPARE(bob.watchDogCount(), 0);
    }

    // One connection runs a request of every family of calls; every watched one ends in its
    // answer, none in a time-out, and no watchdog is left.
    void everyFamilyOnOneConnection()
    {
        const auto member = [](const QByteArray &hash) {
            return QJsonObject {{QStringLiteral("hash"), QString::fromLatin1(hash.toHex())}};
        };
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("group")},
                       {QStringLiteral("group_id"), QString::number(kGroup)},
                       {QStringLiteral("members"), QJsonArray {member(alice_.userHash), member(bob_.userHash)}}})
                     .isEmpty());
        FrontendConnection &alice = *alice_.connection;

        QList<QVariant> answer = answerOf(&alice, &FrontendConnectionInterface::callbackSaveAppleVoipTokenResult,
                                          [&] { alice.sendSaveAppleVoipToken(0x31, "voip-token", 9); });
        QCOMPARE(answer, QVariantList({QVariant::fromValue(0x31ULL), QVariant::fromValue(0ULL)}));
        answer = answerOf(&alice, &FrontendConnectionInterface::callbackSaveTokenV2Result, [&] {
            alice.sendSaveDeviceTokenV2(0x32, FrontendConnectionInterface::PushTokenHuawei, "token", 9);
        });
        QCOMPARE(answer, QVariantList({QVariant::fromValue(0x32ULL), QVariant::fromValue(0ULL)}));

        MessagingErrorInfo report;
        report.type = MessagingErrorInfo::DownloadError;
        report.senderHash = QByteArray::fromHex("ab01");
        report.blockIndex = 300;
        answer = answerOf(&alice, &FrontendConnectionInterface::callbackSendMessagingErrorInfoResult,
                          [&] { alice.sendMessagingErrorInfo(0x33, report); });
        QCOMPARE(answer, QVariantList({QVariant::fromValue(0x33ULL), QVariant::fromValue(0ULL)}));
        const QJsonObject kept = peer_.takeEvent(QStringLiteral("call"), kWaitMs, [](const QJsonObject &event) {
            return event.contains(QStringLiteral("document_faults"));
        });
        QCOMPARE(kept.value(QStringLiteral("document_faults")).toArray(), QJsonArray());

        // Nobody else signed in as alice: calling herself finds no one to ring.
        answer = answerOf(&alice, &FrontendConnectionInterface::callbackStartCall,
                          [&] { alice.sendStartCall(0x34, alice_.userHash); });
        QCOMPARE(answer.value(0).value<CallDefinitionParams>().opaque, 0x34ULL);
        QCOMPARE(answer.value(0).value<CallDefinitionParams>().resultCode, kNotFound);

        QSignalSpy initiated(&alice, &FrontendConnectionInterface::callbackGroupCallInitiatorNotify);
        answer = answerOf(&alice, &FrontendConnectionInterface::callbackStartGroupCallResult,
                          [&] { alice.sendStartGroupCall(0x35, kGroup); });
        QCOMPARE(answer.value(1).value<qlonglong>(), 0LL);
        QVERIFY(initiated.size() == 1 || initiated.wait(kWaitMs));
        const quint64 groupCall = initiated.at(0).at(0).value<quint64>();
        QCOMPARE(initiated.at(0).at(1).value<qlonglong>(), kGroup);

        answer = answerOf(&alice, &FrontendConnectionInterface::callbackGroupCallServerKeys,
                          [&] { alice.sendGetGroupCallServerKeys(groupCall); });
        const auto keys = answer.value(0).value<GroupCallServerKeysParams>();
        QCOMPARE(keys.resultCode, 0ULL);
        QCOMPARE(keys.groupCallId, groupCall);
        QCOMPARE(keys.relayKeys.size(), 64);

        answer = answerOf(&alice, &FrontendConnectionInterface::callbackGroupCallActiveMembers,
                          [&] { alice.sendGetGroupCallActiveMembers(0x36, groupCall); });
        QCOMPARE(answer.value(0).value<quint64>(), 0x36ULL);
        QCOMPARE(answer.value(2).value<QList<QByteArray>>(), QList<QByteArray>({alice_.userHash}));

        // Alone in the call, nobody holds a key to hand over: a refusal, which ends the watchdog.
        answer = answerOf(&alice, &FrontendConnectionInterface::callbackRequestGroupCallEncryptionKeyResult,
                          [&] { alice.sendRequestGroupCallEncryptionKey(groupCall); });
        QCOMPARE(answer.value(0).value<quint64>(), groupCall);
        QCOMPARE(answer.value(2).value<qlonglong>(), qlonglong(kNotFound));

        alice.sendCallBusy(0x77);
        alice.sendGroupCallReject(groupCall);
        QVERIFY(!peer_
                     .takeEvent(
                         QStringLiteral("call"), kWaitMs,
                         [](const QJsonObject &event) { return event.value(QStringLiteral("code")).toInt() == 0x0B30; })
                     .isEmpty());
        QCOMPARE(alice.watchDogCount(), 0);
    }

    // bob joins alice's group call and asks for its key; alice's connection hears the question
    // with bob's certificate and hands the key over; bob's request ends in the key.
    void groupCallKeyHandOver()
    {
        const auto member = [](const QByteArray &hash) {
            return QJsonObject {{QStringLiteral("hash"), QString::fromLatin1(hash.toHex())}};
        };
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("group")},
                       {QStringLiteral("group_id"), QString::number(kGroup)},
                       {QStringLiteral("members"), QJsonArray {member(alice_.userHash), member(bob_.userHash)}}})
                     .isEmpty());
        FrontendConnection &alice = *alice_.connection;
        FrontendConnection &bob = *bob_.connection;
        QList<QVariant> notice = answerOf(&bob, &FrontendConnectionInterface::callbackGroupCallNotify,
                                          [&] { alice.sendStartGroupCall(0x41, kGroup); });
        QCOMPARE(notice.size(), 4);
        const quint64 groupCall = notice.at(0).value<quint64>();
        QCOMPARE(notice.at(2).toByteArray(), alice_.userHash);
        QVERIFY(!answerOf(&alice, &FrontendConnectionInterface::callbackGroupCallServerKeys, [&] {
                     alice.sendGetGroupCallServerKeys(groupCall);
                 }).isEmpty());
        QVERIFY(!answerOf(&bob, &FrontendConnectionInterface::callbackGroupCallServerKeys, [&] {
                     bob.sendGetGroupCallServerKeys(groupCall);
                 }).isEmpty());

        // The question carries the asking device's RSA encryption certificate, one issued for the
        // device the service knows bob's connection by (a certificate login names none: 0).
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("device_certificate")},
                       {QStringLiteral("login"), QStringLiteral("bob")},
                       {QStringLiteral("device_id"), QStringLiteral("0")},
                       {QStringLiteral("rsa"), true}})
                     .isEmpty());
        // The key holder answers the question as the call layer does, straight from the signal.
        QObject::connect(&alice, &FrontendConnectionInterface::callbackGetGroupCallEncryptionKey, &alice,
                         [&alice](qulonglong id, QByteArray loginHash, qulonglong deviceHash, QByteArray certPem) {
                             alice.sendGetGroupCallEncryptionKeyResult(id, loginHash, deviceHash,
                                                                       "wrapped-for-" + certPem.left(10));
                         });
        QSignalSpy asked(&alice, &FrontendConnectionInterface::callbackGetGroupCallEncryptionKey);
        const QList<QVariant> key
            = answerOf(&bob, &FrontendConnectionInterface::callbackRequestGroupCallEncryptionKeyResult,
                       [&] { bob.sendRequestGroupCallEncryptionKey(groupCall); });
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).at(1).toByteArray(), bob_.userHash);
        QVERIFY(asked.at(0).at(3).toByteArray().startsWith("-----BEGIN"));
        QCOMPARE(key.value(0).value<quint64>(), groupCall);
        QCOMPARE(key.value(1).toByteArray(), "wrapped-for-" + asked.at(0).at(3).toByteArray().left(10));
        QCOMPARE(key.value(2).value<qlonglong>(), 0LL);
        QCOMPARE(alice.watchDogCount(), 0);
        QCOMPARE(bob.watchDogCount(), 0);
    }
};

ZORBEL_TEST(TstFrontendConnectionCallsOverPeer)
#include "tst_frontend_connection_calls_peer.moc"
