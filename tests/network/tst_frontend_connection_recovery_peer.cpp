#include "frontend_connection_probe.h"
#include "login_material.h"
#include "peer_accounts.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;

constexpr int kRecoveryPeerWaitMs = 5000;
constexpr int kReconnectMs = 80;
// Short, so that a login or a frame that never completes is given up within the test.
constexpr int kCommandTimeoutMs = 400;
constexpr quint64 kRecoveryPeerSerial = 0x0A0B0C0D0E0F1061ULL;
const QByteArray kRecoveryPeerLogin = "someone@example.org";

QJsonObject op(const char *name)
{
    return {{QStringLiteral("op"), QString::fromUtf8(name)}};
}

QJsonObject message(int chatId, int messageId)
{
    return {{QStringLiteral("chat_id"), chatId}, {QStringLiteral("message_id"), messageId}};
}

} // namespace

// A link that stays up but can no longer carry anything is dropped, and the reconnect timer signs
// the client in again by itself: a login the server never answers, a frame it never completes, a
// stream of bytes that are no frames.
class TstFrontendConnectionRecoveryOverPeer : public PeerTestFixture
{
    Q_OBJECT

    std::unique_ptr<FrontendConnectionProbe> connection_;

    bool waitOnline(int timeoutMs = kRecoveryPeerWaitMs)
    {
        return QTest::qWaitFor([this] { return connection_->getClientState() == State::StateOnline; }, timeoutMs);
    }

    int acceptedCount() const { return peer_.pendingEvents(QStringLiteral("accepted")).size(); }

    // Signed in by certificate; the peer's accepted connections counted from here.
    bool signIn()
    {
        const LoginMaterial material = LoginMaterial::make(LoginMaterial::Ec, kRecoveryPeerSerial, "61");
        if (!peer_.registerAccount(kRecoveryPeerSerial, material.certificatePem) || !peer_.enableLogin())
            return false;
        connection_->prepareForCertLogin(1, "desk", "unique", "Linux", kRecoveryPeerLogin, material.privateKeyPem,
                                         material.certificatePem);
        connection_->connectToServer();
        return waitOnline();
    }

    // Written on the signed-in connection as one write.
    bool sendRaw(const QByteArray &bytes)
    {
        QJsonObject command = op("send");
        command.insert(QStringLiteral("frames"),
                       QJsonArray({QJsonObject({{QStringLiteral("raw"), QString::fromLatin1(bytes.toHex())}})}));
        return !send(command).isEmpty();
    }

    // A message notification pushed now reaches the client.
    bool notificationArrives()
    {
        QSignalSpy messages(connection_.get(), &FrontendConnectionInterface::callbackChatMessageNotification);
        QJsonObject notify = op("notify");
        notify.insert(QStringLiteral("notifications"),
                      QJsonArray({QJsonObject({{QStringLiteral("message"), message(5, 9)}})}));
        // The peer's answer may come after the frame, so the spy may have it already.
        return !send(notify).isEmpty()
            && QTest::qWaitFor([&messages] { return !messages.isEmpty(); }, kRecoveryPeerWaitMs);
    }

private slots:
    void initTestCase()
    {
        startPeer();
        qRegisterMetaType<QList<QByteArray>>();
    }

    void init()
    {
        QVERIFY(resetPeer());
        connection_ = std::make_unique<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        FrontendConnection::commandTimeout = kCommandTimeoutMs;
        connection_->setFrameSink({});
        FrontendConnection::Timings timings;
        timings.keepAliveMs = 60000;
        timings.foregroundReconnectMs = kReconnectMs;
        timings.gateReleaseMs = 400;
        connection_->setTimings(timings);
        connection_->setDisconnectWaitMs(2000);
    }

    void cleanup()
    {
        if (connection_)
            connection_->doDeinitialize();
        connection_.reset();
        FrontendConnection::restoreDefaultTimeouts();
    }

    // The first certificate login goes unanswered: the link it came on is dropped after the
    // command time-out, and the next one signs in within a reconnect period.
    void unansweredLoginSignsInOnTheNextLink()
    {
        QJsonObject swallow = op("on");
        swallow.insert(QStringLiteral("code"), 0x084A);
        swallow.insert(QStringLiteral("times"), 1);
        QVERIFY(!send(swallow).isEmpty());
        QSignalSpy errors(connection_.get(), &FrontendConnectionInterface::callbackLoginError);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(signIn());
        QVERIFY2(clock.elapsed() < kCommandTimeoutMs + 10 * kReconnectMs + 1000,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(acceptedCount(), 2);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).value<qulonglong>(), qulonglong(0x4000001000000007ULL));
        QCOMPARE(peer_.takeLogin().value(QStringLiteral("result")).toString(), QStringLiteral("0"));
    }

    // A frame whose declared length never arrives (0xFFFF, then silence) stalls the reader: the
    // link is dropped after the command time-out, and what the server sends afterwards arrives.
    void stalledFrameDropsTheLink()
    {
        QVERIFY(signIn());
        const int accepted = acceptedCount();
        QVERIFY(sendRaw(QByteArray::fromHex("0860ffff") + QByteArray(100, '\x01')));
        QTRY_VERIFY_WITH_TIMEOUT(connection_->isFrameDeadlineRunning(), kRecoveryPeerWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(connection_->getClientState() != State::StateOnline, kRecoveryPeerWaitMs);
        QVERIFY(waitOnline());
        QCOMPARE(acceptedCount(), accepted + 1);
        QVERIFY(notificationArrives());
    }

    // Bytes that are no frame of the server end the link at once, without waiting for a deadline.
    void garbageDropsTheLinkAtOnce()
    {
        QVERIFY(signIn());
        FrontendConnection::commandTimeout = 60000;
        const int accepted = acceptedCount();
        QByteArray garbage(8192, '\0');
        for (int i = 0; i < garbage.size(); ++i)
            garbage[i] = char((i * 131 + 0x3A) & 0xFF);
        QVERIFY(sendRaw(garbage));
        QTRY_VERIFY_WITH_TIMEOUT(acceptedCount() == accepted + 1, kRecoveryPeerWaitMs);
        QVERIFY(waitOnline());
        QVERIFY(notificationArrives());
    }
};

ZORBEL_TEST(TstFrontendConnectionRecoveryOverPeer)
#include "tst_frontend_connection_recovery_peer.moc"
