#include "core/utils/config/config.h"
#include "core/utils/crypto/otp_utils.h"
#include "raw_peer_client.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDataStream>
#include <QJsonObject>
#include <QtTest>

#include <memory>

using zorbel::test::TestPeer;
using namespace rawpeer;

namespace {

constexpr quint64 kTestPeerTwoFactorCertId = 0x1122334455667788ULL;
constexpr quint64 kTestPeerTwoFactorOpaque = 0x0102030405060708ULL;
constexpr quint64 kCodeNeeded = 0x400000050000003CULL;
constexpr quint64 kCodeWrong = 0x400000050000003DULL;
const QByteArray kSecret = QByteArrayLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEH");
// The moment the peer checks codes at, fixed so no step boundary falls inside a test.
constexpr qint64 kTotpClock = 1700000015;

// A password login of the raw client's device that carries a two-factor code.
QByteArray passwordLoginWithCode(const QByteArray &loginHash, const QByteArray &password, const QByteArray &code)
{
    return frame(0x0865,
                 streamed(qint32(1), qint8(0), qint16(18), qint8(3), QByteArray("os"), qint8(0x58), qint8(0x58),
                          loginHash, kDefaultDeviceHash, QByteArray("unique"), QByteArray("desk"), kLoginOpaque,
                          password, qint32(9), quint64(0), QByteArray("de"), QByteArray("de"), code));
}

quint64 loginResultOf(const QByteArray &answer)
{
    QDataStream stream(answer.mid(4));
    quint64 opaque = 0, result = ~0ULL;
    stream >> opaque >> result;
    return result;
}

} // namespace

// The peer's two-factor check of password logins against the secret a user set, with its own
// RFC 6238 codes, and its TLS session tickets: a handshake that offers one resumes, and the peer
// says so.
class TstTestPeerTwoFactor : public QObject
{
    Q_OBJECT

private:
    // alice sets the two-factor secret over a certificate session and may sign in by password.
    void aliceWithSecret()
    {
        QVERIFY(peer_.enableStatefulMode({{QStringLiteral("totp_clock"), kTotpClock}}));
        QVERIFY(peer_.registerPasswordAccount(sha256("alice"), "pw"));
        auto online = signInByCertificate(peer_, "alice", kTestPeerTwoFactorCertId);
        const QByteArray code = QByteArray::number(otputils::getValidationCodeForKeyAndTimeslot(kSecret, 0, kTotpClock))
                                    .rightJustified(6, '0');
        online->socket().write(frame(0x0864, streamed(kTestPeerTwoFactorOpaque, kSecret, code, QByteArray())));
        QCOMPARE(online->receiveOne(), frame(0x8864, streamed(kTestPeerTwoFactorOpaque, quint64(0))));
    }

    TestPeer peer_;

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
    }

    void init()
    {
        QVERIFY(!commandOrWarn(peer_, op("reset")).isEmpty());
        peer_.discardEvents();
        Config::setTlsTicketFrontend({}, {});
    }

    void cleanupTestCase() { Config::setTlsTicketFrontend({}, {}); }

    // offset: the step of the code sent, from now; none: no code at all.
    void passwordLoginNeedsTheSecretsCode_data()
    {
        QTest::addColumn<bool>("withCode");
        QTest::addColumn<int>("offset");
        QTest::addColumn<quint64>("result");
        QTest::newRow("no code") << false << 0 << kCodeNeeded;
        QTest::newRow("code of now") << true << 0 << quint64(0);
        QTest::newRow("code of the step before") << true << -1 << quint64(0);
        QTest::newRow("code of the step after") << true << 1 << quint64(0);
        QTest::newRow("code of three minutes ago") << true << -6 << kCodeWrong;
    }

    void passwordLoginNeedsTheSecretsCode()
    {
        QFETCH(bool, withCode);
        QFETCH(int, offset);
        QFETCH(quint64, result);
        aliceWithSecret();

        // The client's own codes: the two implementations must agree on every step.
        const int number = otputils::getValidationCodeForKeyAndTimeslot(kSecret, offset, kTotpClock);
        const QByteArray code = QByteArray::number(number).rightJustified(6, '0');
        QCOMPARE(peer_.twoFactorCode(QStringLiteral("alice"), offset), QString::fromLatin1(code));

        auto client = connectClient(peer_);
        client->socket().write(passwordLoginWithCode(sha256("alice"), "pw", withCode ? code : QByteArray()));
        QCOMPARE(loginResultOf(client->receiveOne()), result);
    }

    void loginWithoutSecretTakesNoCode()
    {
        QVERIFY(peer_.enableStatefulMode());
        QVERIFY(peer_.registerPasswordAccount(sha256("bob"), "pw"));
        auto client = connectClient(peer_);
        client->socket().write(passwordLoginWithCode(sha256("bob"), "pw", QByteArray()));
        QCOMPARE(loginResultOf(client->receiveOne()), quint64(0));
        QCOMPARE(peer_.twoFactorCode(QStringLiteral("bob")), QString());
    }

    void clearedSecretNeedsNoCode()
    {
        aliceWithSecret();
        auto online = signInByCertificate(peer_, "alice", kTestPeerTwoFactorCertId);
        const QByteArray code = peer_.twoFactorCode(QStringLiteral("alice")).toLatin1();
        online->socket().write(frame(0x0864, streamed(kTestPeerTwoFactorOpaque, QByteArray(), QByteArray(), code)));
        QCOMPARE(online->receiveOne(), frame(0x8864, streamed(kTestPeerTwoFactorOpaque, quint64(0))));

        auto client = connectClient(peer_);
        client->socket().write(passwordLoginWithCode(sha256("alice"), "pw", QByteArray()));
        QCOMPARE(loginResultOf(client->receiveOne()), quint64(0));
    }

    // A secret given from outside, as a test or a person at the running program gives it: the
    // password login then needs its code; an empty one clears it; a text that is no base32 is
    // refused and changes nothing.
    void secretGivenByTheUserCommand()
    {
        QVERIFY(peer_.enableStatefulMode({{QStringLiteral("totp_clock"), kTotpClock}}));
        QVERIFY(peer_.registerPasswordAccount(sha256("alice"), "pw"));
        const auto setSecret = [this](const QString &secret) {
            return peer_.command(op(
                "user",
                {{QStringLiteral("login"), QStringLiteral("alice")}, {QStringLiteral("two_factor_secret"), secret}}));
        };
        QVERIFY(!setSecret(QString::fromLatin1(kSecret)).isEmpty());
        const QString code = peer_.twoFactorCode(QStringLiteral("alice"));
        QCOMPARE(code.size(), 6);
        {
            auto client = connectClient(peer_);
            client->socket().write(passwordLoginWithCode(sha256("alice"), "pw", QByteArray()));
            QCOMPARE(loginResultOf(client->receiveOne()), kCodeNeeded);
        }
        {
            auto client = connectClient(peer_);
            client->socket().write(passwordLoginWithCode(sha256("alice"), "pw", code.toLatin1()));
            QCOMPARE(loginResultOf(client->receiveOne()), quint64(0));
        }
        QVERIFY(setSecret(QStringLiteral("not base32!")).isEmpty());
        QCOMPARE(peer_.twoFactorCode(QStringLiteral("alice")), code);

        QVERIFY(!setSecret(QString()).isEmpty());
        QCOMPARE(peer_.twoFactorCode(QStringLiteral("alice")), QString());
        auto client = connectClient(peer_);
        client->socket().write(passwordLoginWithCode(sha256("alice"), "pw", QByteArray()));
        QCOMPARE(loginResultOf(client->receiveOne()), quint64(0));
    }

    void handshakeWithTicketResumes()
    {
        QVERIFY(peer_.enableLogin());
        auto first = connectClient(peer_);
        bool resumed = true;
        // The peer's tickets come before its nonce, which connectClient waited for.
        const QSslConfiguration used = first->socket().sslConfiguration();
        QVERIFY(!used.sessionTicket().isEmpty());
        QVERIFY(used.sessionTicketLifeTimeHint() > 0);

        Config::setTlsTicketFrontend(used.sessionTicket(), QDateTime::currentDateTime().addSecs(60));
        peer_.discardEvents();
        auto second = std::make_unique<FrameClient>();
        second->socket().setSslConfiguration(Config::getSslConfigurationFrontend());
        second->socket().connectToHostEncrypted(QStringLiteral("127.0.0.1"), peer_.port());
        QVERIFY(peer_.takeHandshake(&resumed));
        QVERIFY(resumed);

        // Without a ticket the handshake is a full one.
        Config::setTlsTicketFrontend({}, {});
        auto third = std::make_unique<FrameClient>();
        third->socket().setSslConfiguration(Config::getSslConfigurationFrontend());
        third->socket().connectToHostEncrypted(QStringLiteral("127.0.0.1"), peer_.port());
        QVERIFY(peer_.takeHandshake(&resumed));
        QVERIFY(!resumed);
    }
};

ZORBEL_TEST(TstTestPeerTwoFactor)

#include "tst_test_peer_two_factor.moc"
