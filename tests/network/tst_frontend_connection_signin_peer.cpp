/*
 * Lets a probe connection sign in to a test peer and checks both ends: the client through its
 * state and signals, the peer through the events it records. init() resets the peer and makes a
 * fresh connection with short timings. A test then registers an account, prepares the client with
 * matching credentials and connects, in that order. Commands to the peer are JSON objects passed
 * to send(), while takeLogin() and takeEvent() consume its records, so the order of those calls
 * matters. Reconnection is judged by the client's state and by what the peer saw of new
 * connections.
 */
#include "frontend_connection_probe.h"
#include "login_material.h"
#include "peer_accounts.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;

// The limit of one wait, not of a whole test; a wait ends as soon as its condition holds.
constexpr int kSigninPeerWaitMs = 5000;
constexpr quint64 kSigninPeerSerial = 0x0A0B0C0D0E0F1011ULL;
const QByteArray kSigninPeerLogin = "someone@example.org";

QJsonObject signinPeerOp(const char *name)
{
    return {{QStringLiteral("op"), QString::fromUtf8(name)}};
}

// Intervals short enough for a test; the reconnection still waits for its period.
FrontendConnection::Timings signinPeerTestTimings()
{
    FrontendConnection::Timings timings;
    timings.keepAliveMs = 60;
    timings.foregroundReconnectMs = 80;
    // With the random source at 0 this gives the period of 150 that backgroundDropComesBack()
    // expects.
    timings.backgroundReconnectMs = 300;
    // needReconnectWhileOnlineConnectsOnce() runs events for 500 ms to outlast this.
    timings.gateReleaseMs = 400;
    timings.deviceDeletedDisconnectMs = 100;
    return timings;
}

} // namespace

// The client signing in against the peer by itself: by certificate or password, its signature
// verified, and back in after every drop.
class TstFrontendConnectionSignInOverPeer : public PeerTestFixture
{
    Q_OBJECT

    std::unique_ptr<FrontendConnectionProbe> connection_;

    bool waitOnline()
    {
        // Succeeds at once if the client is online already, so after a drop a test first has to
        // see it leave that state.
        return QTest::qWaitFor([this] { return connection_->getClientState() == State::StateOnline; },
                               kSigninPeerWaitMs);
    }

    // A certificate account the peer knows, and the client prepared to sign in with it.
    bool prepareAccount(LoginMaterial::KeyType type)
    {
        const LoginMaterial material = LoginMaterial::make(type, kSigninPeerSerial, "77");
        // The peer must know the certificate before the client tries to sign in with it. The first
        // step that fails ends the preparation, and the caller's QVERIFY reports it.
        if (!peer_.registerAccount(kSigninPeerSerial, material.certificatePem) || !peer_.enableLogin())
            return false;
        connection_->prepareForCertLogin(1, "desk", "unique", "Linux", kSigninPeerLogin, material.privateKeyPem,
                                         material.certificatePem);
        return true;
    }

    // Counts the events without taking them, so tests compare the number before and after a step.
    int acceptedCount() const { return peer_.pendingEvents(QStringLiteral("accepted")).size(); }

private slots:
    void initTestCase()
    {
        startPeer();
        // QSignalSpy keeps arguments as QVariant, so their types have to be known to the meta-type
        // system before it records them.
        qRegisterMetaType<QList<QByteArray>>();
    }

    void init()
    {
        QVERIFY(resetPeer());
        connection_ = std::make_unique<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        connection_->setFrameSink({});
        connection_->setTimings(signinPeerTestTimings());
        connection_->setDisconnectWaitMs(2000);
    }

    void cleanup()
    {
        // The pointer is still null when init() returned at its first check.
        if (connection_)
            connection_->doDeinitialize();
        connection_.reset();
    }

    // Signed in by certificate, a notification arrives; after a drop the client connects and
    // signs in again by itself.
    void signsInAgainAfterADrop()
    {
        QVERIFY(prepareAccount(LoginMaterial::Ec));
        // The spies exist before the connection starts, so signals emitted during the sign-in
        // itself are counted too.
        QSignalSpy ownCerts(connection_.get(), &FrontendConnectionInterface::callbackOwnEncryptionCertsV4Result);
        QSignalSpy contentCert(connection_.get(), &FrontendConnectionInterface::callbackGetContentCertResult);
        QSignalSpy errors(connection_.get(), &FrontendConnectionInterface::callbackLoginError);
        QSignalSpy modifiedSinceLogin(connection_.get(),
                                      &FrontendConnectionInterface::callbackGetModifiedChatsInfoV6Result);
        QSignalSpy modified(connection_.get(), &FrontendConnectionInterface::callbackGetModifiedChatsInfoV4Result);
        QSignalSpy messages(connection_.get(), &FrontendConnectionInterface::callbackChatMessageNotification);
        connection_->connectToServer();
        QVERIFY(waitOnline());
        // Taking this login leaves the one after the drop as the next to be read, further below.
        const QJsonObject login = peer_.takeLogin();
        QCOMPARE(login.value(QStringLiteral("variant")).toString(), QStringLiteral("certificate"));
        QCOMPARE(login.value(QStringLiteral("result")).toString(), QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(ownCerts.size(), 1, kSigninPeerWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(contentCert.size(), 1, kSigninPeerWaitMs);

        // The login's own question about modified chats is answered in parts.
        QTRY_COMPARE_WITH_TIMEOUT(modifiedSinceLogin.size(), 1, kSigninPeerWaitMs);
        QCOMPARE(modifiedSinceLogin.at(0).at(1).value<quint64>(), 0ULL);

        const auto message = [](int chatId, int messageId) {
            return QJsonObject({{QStringLiteral("chat_id"), chatId}, {QStringLiteral("message_id"), messageId}});
        };
        QJsonObject notify = signinPeerOp("notify");
        // The second notification travels in 3 chunks with a whole message between them, and
        // counts as received after its last chunk. Hence the expected order of chats 5, 7, 6,
        // although 6 was begun before 7.
        notify.insert(QStringLiteral("notifications"),
                      QJsonArray({QJsonObject({{QStringLiteral("message"), message(5, 9)}}),
                                  QJsonObject({{QStringLiteral("message"), message(6, 10)},
                                               {QStringLiteral("chunks"), 3},
                                               {QStringLiteral("between"), message(7, 11)}})}));
        QVERIFY(!send(notify).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 3, kSigninPeerWaitMs);
        QList<QPair<qlonglong, qint64>> received;
        for (const QList<QVariant> &arguments : messages)
            received.append({arguments.at(0).toLongLong(),
                             arguments.at(1).value<GetChatMessagesRawResult::MessageData>().messageId});
        QCOMPARE(received, (QList<QPair<qlonglong, qint64>>({{5, 9}, {7, 11}, {6, 10}})));

        QJsonObject answers = signinPeerOp("answers");
        answers.insert(QStringLiteral("modified_chats"), QStringLiteral("1c7b00007d"));
        QVERIFY(!send(answers).isEmpty());
        connection_->getModifiedChatsInfoV4(0x77, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
        QTRY_COMPARE_WITH_TIMEOUT(modified.size(), 1, kSigninPeerWaitMs);
        QCOMPARE(modified.at(0).at(0).value<quint64>(), 0x77ULL);
        QCOMPARE(modified.at(0).at(1).value<quint64>(), 0ULL);
        const auto chats = modified.at(0).at(2).value<std::optional<QList<Messenger::ChatUserInfoData>>>();
        // The optional tells a list without entries from no list at all; the answer must be the
        // former.
        QVERIFY(chats.has_value());
        QVERIFY(chats->isEmpty());

        const int accepted = acceptedCount();
        QJsonObject drop = signinPeerOp("close");
        drop.insert(QStringLiteral("abort"), true);
        QVERIFY(!send(drop).isEmpty());
        // Without this wait, waitOnline() could succeed on the old connection, before the client
        // has noticed the drop.
        QTRY_VERIFY_WITH_TIMEOUT(connection_->getClientState() != State::StateOnline, kSigninPeerWaitMs);
        QVERIFY(waitOnline());
        QCOMPARE(acceptedCount(), accepted + 1);
        QCOMPARE(peer_.takeLogin().value(QStringLiteral("result")).toString(), QStringLiteral("0"));
        // The second sign-in asks about modified chats again, which makes the total 2, and the
        // drop in between has not raised a login error.
        QTRY_COMPARE_WITH_TIMEOUT(modifiedSinceLogin.size(), 2, kSigninPeerWaitMs);
        QCOMPARE(errors.size(), 0);
    }

    void signaturesThePeerVerifies_data()
    {
        QTest::addColumn<int>("keyType");
        QTest::newRow("EC") << int(LoginMaterial::Ec);
        QTest::newRow("RSA") << int(LoginMaterial::Rsa);
    }

    void signaturesThePeerVerifies()
    {
        QFETCH(int, keyType);
        QVERIFY(prepareAccount(LoginMaterial::KeyType(keyType)));
        connection_->connectToServer();
        QVERIFY(waitOnline());
        const QJsonObject login = peer_.takeLogin();
        // A fault in the login event carries the peer's reason, so it is printed when the check
        // fails.
        QVERIFY2(!login.contains(QStringLiteral("fault")), qPrintable(login.value(QStringLiteral("fault")).toString()));
        QCOMPARE(login.value(QStringLiteral("embedded")).toArray().size(), 4);
    }

    void keepAliveFramesWhileConnected()
    {
        QVERIFY(prepareAccount(LoginMaterial::Ec));
        connection_->connectToServer();
        QVERIFY(waitOnline());
        QVERIFY(!peer_.takeEvent(QStringLiteral("keepalive"), kSigninPeerWaitMs).isEmpty());
        // A second event shows that the frames repeat; with keepAliveMs at 60 it is due well
        // within the wait.
        const QJsonObject second = peer_.takeEvent(QStringLiteral("keepalive"), kSigninPeerWaitMs);
        QCOMPARE(second.value(QStringLiteral("length")).toInt(), 0);
    }

    // In the background the drop is followed by a randomized wait, then the same sign-in.
    void backgroundDropComesBack()
    {
        QVERIFY(prepareAccount(LoginMaterial::Ec));
        // A fixed 0 makes the randomized wait predictable: 150, half of backgroundReconnectMs
        // (300).
        connection_->setRandomSource([] { return quint32(0); });
        connection_->connectToServer();
        QVERIFY(waitOnline());
        connection_->backgroundReconnectiongMode();
        QJsonObject drop = signinPeerOp("close");
        drop.insert(QStringLiteral("abort"), true);
        QVERIFY(!send(drop).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(connection_->isReconnectPending(), kSigninPeerWaitMs);
        QCOMPARE(connection_->reconnectPeriod(), 150);
        QVERIFY(waitOnline());
    }

    // The network went down: the socket is aborted and the client comes back by itself.
    void networkDownAbortsAndComesBack()
    {
        QVERIFY(prepareAccount(LoginMaterial::Ec));
        connection_->connectToServer();
        QVERIFY(waitOnline());
        const QJsonObject first = peer_.takeLogin();
        connection_->onNetworkDown();
        // No events run between the call and this check, so the state has to change inside
        // onNetworkDown() itself.
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        QVERIFY(!peer_.takeEvent(QStringLiteral("closed"), kSigninPeerWaitMs).isEmpty());
        QVERIFY(waitOnline());
        // A different connection number proves a sign-in on a new connection.
        QVERIFY(peer_.takeLogin().value(QStringLiteral("conn")).toInt() != first.value(QStringLiteral("conn")).toInt());
    }

    void stopTryingStaysDisconnected()
    {
        QVERIFY(prepareAccount(LoginMaterial::Ec));
        connection_->connectToServer();
        QVERIFY(waitOnline());
        const int accepted = acceptedCount();
        connection_->disconnectAndStopTrying();
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        // 400 ms is five foreground periods of 80, long enough for a leftover reconnection to show
        // itself.
        runEventsFor(400);
        QVERIFY(!connection_->isReconnectPending());
        QCOMPARE(acceptedCount(), accepted);

        // The client still has the credentials from prepareAccount(), so it signs in again without
        // being prepared anew.
        connection_->connectAndStartReconnectingIfNeed();
        QCOMPARE(connection_->reconnectPeriod(), 80);
        QVERIFY(waitOnline());
    }

    // Online, the network change reconnects once through the disconnection; a later
    // disconnection does not connect through that path again.
    void needReconnectWhileOnlineConnectsOnce()
    {
        QVERIFY(prepareAccount(LoginMaterial::Ec));
        connection_->connectToServer();
        QVERIFY(waitOnline());
        // Outlasts gateReleaseMs (400), so that the network change below starts from
        // ConnectingFree and not from a gate still held by the first connect.
        runEventsFor(500);
        QCOMPARE(connection_->connectingControlState(), FrontendConnection::ConnectingFree);
        const int accepted = acceptedCount();
        connection_->onNeedReconnect();
        QVERIFY(waitOnline());
        QCOMPARE(acceptedCount(), accepted + 1);

        connection_->disconnectAndStopTrying();
        runEventsFor(400);
        // The reconnect asked for above is used up: this disconnection adds no accepted connection
        // to the one already counted.
        QCOMPARE(acceptedCount(), accepted + 1);
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
    }

    void passwordLoginOpensTheRestrictedConnection()
    {
        const QByteArray hash = FrontendConnection::loginHash(kSigninPeerLogin);
        QVERIFY(peer_.registerPasswordAccount(hash, "pass word"));
        QVERIFY(peer_.enableLogin());
        connection_->prepareForPasswordLogin(1, "desk", "unique", "Linux", kSigninPeerLogin, "pass word", {});
        connection_->connectToServer();
        // A password login ends in a state of its own, so waitOnline() would run into its limit
        // here.
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getClientState(), State::StatePasswordLogin, kSigninPeerWaitMs);
        QCOMPARE(peer_.takeLogin().value(QStringLiteral("variant")).toString(), QStringLiteral("password"));
        // A network change does not touch a password login.
        connection_->onNeedReconnect();
        QCOMPARE(connection_->getClientState(), State::StatePasswordLogin);
    }
};

ZORBEL_TEST(TstFrontendConnectionSignInOverPeer)
#include "tst_frontend_connection_signin_peer.moc"
