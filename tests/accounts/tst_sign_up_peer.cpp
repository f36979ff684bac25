#include "core/models/accounts/accounts_model.h"
#include "core/network/frontend_connection.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/utils/async_utils.h"
#include "core/utils/config/config.h"
#include "core/utils/crypto/otp_utils.h"
#include "fake_platform.h"
#include "sign_in_task_fixture.h"
#include "sign_up_model_fixture.h"
#include "signed_in_peer_connection.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using AccountState = CoreApi::AccountStateResult;

namespace {

constexpr int kSignUpPeerWaitMs = 15000;
const CoreApi::DeviceIdent kSignUpPeerDevice {0x1a2b, QStringLiteral("desk"), QByteArrayLiteral("unique")};

// Whether `openssl verify` takes the certificate as issued by the build's test root.
bool verifiedByTestRoot(const QByteArray &certificatePem)
{
    return SignInTaskFixture::openssl(certificatePem,
                                      {QStringLiteral("verify"), QStringLiteral("-CAfile"),
                                       QStringLiteral(ZORBEL_TEST_ROOT_CA_FILE), QStringLiteral("in.pem")})
        .trimmed()
        .endsWith(": OK");
}

QString codeNow(const QString &secret, int offset = 0)
{
    const int code = otputils::getValidationCodeForKeyAndTimeslot(secret.toUtf8(), offset);
    return QString::number(code).rightJustified(6, QLatin1Char('0'));
}

// An account model over a real connection to the peer and real storages in a temporary container;
// the connection and the model both live on the test thread.
class PeerWorld : public SignUpModelFixture
{
public:
    ~PeerWorld() { stop(); }

    // The core coming up: a new connection, then a model that reads what the storages hold.
    bool start()
    {
        connection = std::make_shared<FrontendConnection>(nullptr, nullptr, nullptr, nullptr);
        FrontendConnection::Timings timings;
        timings.foregroundReconnectMs = 500;
        connection->setTimings(timings);
        return connection->initialize() && startModel(connection);
    }

    // The core going down: nothing of the session stays in memory but what Config keeps.
    void stop()
    {
        if (model && model->isInitialized())
            model->deinitialize();
        model.reset();
        if (connection) {
            connection->disconnectAndStopTrying();
            connection->deinitialize();
        }
        connection.reset();
    }

    bool waitForState(AccountState state) const
    {
        return QTest::qWaitFor([this, state] { return model->getAccountState() == state; }, kSignUpPeerWaitMs);
    }

    std::shared_ptr<FrontendConnection> connection;
};

} // namespace

// The sign-ups of the account model against the stateful test peer over real TLS, the peer signing
// the certificate requests with the test root: by login from an empty container to a signed-in
// account with keys, by phone across a dropped connection, two-factor sign-in switched on and
// proved, and a restart that resumes the TLS session with the stored ticket.
class TstSignUpPeer : public QObject
{
    Q_OBJECT

private:
    TestPeerSession session_;
    std::unique_ptr<PeerWorld> world_;

    // Signs up by login and waits for the account to be signed in by its new certificate.
    void signUpByLogin(const QString &login, const QString &password)
    {
        QSignalSpy checked(world_->model.get(), &AccountsModelInterface::callbackCheckLoginResult);
        world_->model->checkLogin(login, kSignUpPeerDevice);
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(checked.first().value(0).value<CoreApi::CheckLoginResult>(), CoreApi::CheckLoginResult::Free);

        QSignalSpy made(world_->model.get(), &AccountsModelInterface::callbackNewAccountWithLoginWithoutCaptchaResult);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->requestNewAccountWithLoginWithoutCaptcha(3, login, password, kSignUpPeerDevice);
        QTRY_COMPARE_WITH_TIMEOUT(made.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(made.first().value(0).value<CoreApi::NewAccountResult>(), CoreApi::NewAccountResult::Ok);
        QCOMPARE(firstSignIn(signedIn), CoreApi::SignInResult::Ok);
        QCOMPARE(world_->model->getAccountState(), AccountState::NeedSetUserName);
        QCOMPARE(world_->connection->getClientState(), FrontendConnectionInterface::StateOnline);
    }

    static CoreApi::SignInResult firstSignIn(QSignalSpy &spy)
    {
        if (!QTest::qWaitFor([&spy] { return spy.count() > 0; }, kSignUpPeerWaitMs))
            return CoreApi::SignInResult::UnknownError;
        return spy.first().value(0).value<CoreApi::SignInResult>();
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(session_.start());
    }

    void cleanupTestCase()
    {
        session_.stop();
        Config::setTlsTicketFrontend({}, {});
    }

    void init()
    {
        QVERIFY(session_.reset());
        QVERIFY(session_.peer.enableStatefulMode());
        Config::setTlsTicketFrontend({}, {});
        world_ = std::make_unique<PeerWorld>();
        QVERIFY(world_->isReady());
        QVERIFY(world_->start());
    }

    void cleanup() { world_.reset(); }

    void signUpByLoginEndsSignedInWithKeys()
    {
        signUpByLogin(QStringLiteral("NewUser"), QStringLiteral("Pass word"));
        const AccountModelData account = world_->storage->loadAccount();
        // The record keeps the login as typed; the credential it signs in with is lower-cased.
        QCOMPARE(account.credentialOrigin, QStringLiteral("NewUser"));
        QCOMPARE(world_->storage->currentCredOrigin(), QStringLiteral("newuser"));
        QCOMPARE(account.loginKeyPairs.size(), 1);
        QCOMPARE(account.loginKeyPairs.first().state, CoreApi::CertificateState::Current);
        QVERIFY(verifiedByTestRoot(account.loginKeyPairs.first().certificate));
        QVERIFY(verifiedByTestRoot(account.encKeyPairs.first().certificate));

        // The login is taken from now on.
        QSignalSpy checked(world_->model.get(), &AccountsModelInterface::callbackCheckLoginResult);
        world_->model->checkLogin(QStringLiteral("NEWUSER"), kSignUpPeerDevice);
        QTRY_COMPARE_WITH_TIMEOUT(checked.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(checked.first().value(0).value<CoreApi::CheckLoginResult>(), CoreApi::CheckLoginResult::Taken);
    }

    void phoneSignUpSurvivesADroppedConnection()
    {
        const QString phone = QStringLiteral("+4915550001");
        QSignalSpy sent(world_->model.get(), &AccountsModelInterface::callbackNewAccountWithPhoneResult);
        QSignalSpy verified(world_->model.get(), &AccountsModelInterface::callbackPhoneCodeVerificationResultV2);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->requestNewAccountWithPhone(3, phone, kSignUpPeerDevice);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(sent.first().value(1).toInt(), 37);

        // The connection falls between the code sent and the code submitted: the session is
        // continued, and with no code submitted yet a new one is sent.
        QVERIFY(
            !session_.peer.command({{QStringLiteral("op"), QStringLiteral("close")}, {QStringLiteral("abort"), true}})
                 .isEmpty());
        const auto withCode = [](quint16 code) {
            return [code](const QJsonObject &event) { return event.value(QStringLiteral("code")).toInt() == code; };
        };
        QVERIFY(!session_.peer.takeEvent(QStringLiteral("state"), kSignUpPeerWaitMs, withCode(0x08C4)).isEmpty());
        QVERIFY(!session_.peer.takeEvent(QStringLiteral("state"), kSignUpPeerWaitMs, withCode(0x08B7)).isEmpty());
        const QString code = session_.peer.verificationCode(phone);
        QVERIFY(!code.isEmpty());

        world_->model->verifyConfirmationPhoneCode(code);
        QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(verified.first().value(0).value<CoreApi::CodeVerificationResult>(),
                 CoreApi::CodeVerificationResult::Ok);
        QCOMPARE(verified.first().value(1).toByteArray(), QByteArray());
        QCOMPARE(firstSignIn(signedIn), CoreApi::SignInResult::Ok);
        QVERIFY(world_->waitForState(AccountState::NeedSetUserName));
        QCOMPARE(world_->storage->loadAccount().loginKeyPairs.size(), 1);
        QVERIFY(!world_->storage->hasRegisterSession());
    }

    // An address whose user already has a profile: its vCard comes back and the account is ready.
    void emailSignUpOfAUserWithAProfileEndsReady()
    {
        const QString email = QStringLiteral("erin@example.com");
        QVERIFY(!session_.peer
                     .command({{QStringLiteral("op"), QStringLiteral("user")},
                               {QStringLiteral("login"), email},
                               {QStringLiteral("vcard"), QStringLiteral("76636172642d65")}})
                     .isEmpty());
        QSignalSpy sent(world_->model.get(), &AccountsModelInterface::callbackNewAccountWithEmailResult);
        QSignalSpy verified(world_->model.get(), &AccountsModelInterface::callbackEmailCodeVerificationResultV2);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->requestNewAccountWithEmail(3, QStringLiteral("Erin@Example.com"), kSignUpPeerDevice);
        QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, kSignUpPeerWaitMs);
        world_->model->verifyConfirmationEmailCode(session_.peer.verificationCode(email));
        QTRY_COMPARE_WITH_TIMEOUT(verified.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(verified.first().value(0).value<CoreApi::CodeVerificationResult>(),
                 CoreApi::CodeVerificationResult::Ok);
        QCOMPARE(verified.first().value(1).toByteArray(), QByteArrayLiteral("vcard-e"));
        QCOMPARE(firstSignIn(signedIn), CoreApi::SignInResult::Ok);
        QVERIFY(world_->waitForState(AccountState::Ready));
    }

    void twoFactorSignInAsksForTheSecretsCode()
    {
        signUpByLogin(QStringLiteral("carol"), QStringLiteral("pw"));
        const QString secret = world_->model->getNew2FASecretKeyAndUrl().first;
        QSignalSpy keySet(world_->model.get(), &AccountsModelInterface::callbackAccountSet2FAKeyResultReceived);
        world_->model->setAccount2FAKey(secret, codeNow(secret), QString());
        QTRY_COMPARE_WITH_TIMEOUT(keySet.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(keySet.first().value(0).value<CoreApi::Set2FAKeyResult>(), CoreApi::Set2FAKeyResult::Ok);
        QSignalSpy enabled(world_->model.get(), &AccountsModelInterface::callbackTwoFAEnabledResultReceived);
        world_->model->twoFAEnabled();
        QTRY_COMPARE_WITH_TIMEOUT(enabled.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(enabled.first().value(0).value<CoreApi::TwoFAEnabledResult>(), CoreApi::TwoFAEnabledResult::Enabled);

        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        QSignalSpy submitted(world_->model.get(),
                             &AccountsModelInterface::callbackSubmit2FAValidationCodeResultReceived);
        world_->model->requestSignIn(3, QStringLiteral("carol"), QStringLiteral("pw"), kSignUpPeerDevice);
        QCOMPARE(firstSignIn(signedIn), CoreApi::SignInResult::TwoFAValidationCodeNeed);

        // Three minutes old: outside every window the server allows.
        world_->model->submit2FAValidationCode(codeNow(secret, -6));
        QTRY_COMPARE_WITH_TIMEOUT(submitted.count(), 1, kSignUpPeerWaitMs);
        QCOMPARE(submitted.first().value(0).value<CoreApi::TwoFAValidationCodeCheckResult>(),
                 CoreApi::TwoFAValidationCodeCheckResult::WrongCode);

        signedIn.clear();
        world_->model->submit2FAValidationCode(codeNow(secret));
        QTRY_COMPARE_WITH_TIMEOUT(submitted.count(), 2, kSignUpPeerWaitMs);
        QCOMPARE(submitted.at(1).value(0).value<CoreApi::TwoFAValidationCodeCheckResult>(),
                 CoreApi::TwoFAValidationCodeCheckResult::Ok);
        QTRY_VERIFY_WITH_TIMEOUT(
            !signedIn.isEmpty() && signedIn.last().value(0).value<CoreApi::SignInResult>() == CoreApi::SignInResult::Ok,
            kSignUpPeerWaitMs);
    }

private:
    // The service's own codes for a key at its fixed clock; kNotACode gives six digits that are none of the codes
    // the service takes at that moment.
    static constexpr int kNotACode = 1000;
    QString serviceCode(const QString &secret, int offset)
    {
        const auto codeAt = [&](int step) {
            return session_.peer
                .command({{QStringLiteral("op"), QStringLiteral("totp")},
                          {QStringLiteral("secret"), secret},
                          {QStringLiteral("offset"), step}})
                .value(QStringLiteral("code"))
                .toString();
        };
        if (offset != kNotACode)
            return codeAt(offset);
        const QStringList taken {codeAt(-1), codeAt(0), codeAt(1)};
        QString other = taken.at(1);
        while (taken.contains(other))
            other = QString::number((other.toInt() + 111111) % 1000000).rightJustified(6, QLatin1Char('0'));
        return other;
    }

    CoreApi::Set2FAKeyResult setKey(const QString &secret, const QString &code, const QString &oldCode)
    {
        QSignalSpy set(world_->model.get(), &AccountsModelInterface::callbackAccountSet2FAKeyResultReceived);
        world_->model->setAccount2FAKey(secret, code, oldCode);
        if (!QTest::qWaitFor([&set] { return set.count() > 0; }, kSignUpPeerWaitMs))
            return CoreApi::Set2FAKeyResult::InvalidParams;
        return set.first().value(0).value<CoreApi::Set2FAKeyResult>();
    }

    CoreApi::TwoFAEnabledResult askEnabled()
    {
        QSignalSpy enabled(world_->model.get(), &AccountsModelInterface::callbackTwoFAEnabledResultReceived);
        world_->model->twoFAEnabled();
        if (!QTest::qWaitFor([&enabled] { return enabled.count() > 0; }, kSignUpPeerWaitMs))
            return CoreApi::TwoFAEnabledResult::UnknownError;
        return enabled.first().value(0).value<CoreApi::TwoFAEnabledResult>();
    }

private slots:
    // The code that comes with a new key must be one of that key's, and the code that switches two-factor sign-in
    // off one of the kept key's, within a step either side; a refused code changes nothing.
    void twoFactorSwitchTakesOnlyTheKeysCodes_data()
    {
        QTest::addColumn<bool>("switchingOff");
        QTest::addColumn<int>("offset");
        QTest::addColumn<CoreApi::Set2FAKeyResult>("result");
        using R = CoreApi::Set2FAKeyResult;
        QTest::newRow("on, code of now") << false << 0 << R::Ok;
        QTest::newRow("on, code of the step before") << false << -1 << R::Ok;
        QTest::newRow("on, code of the step after") << false << 1 << R::Ok;
        QTest::newRow("on, code of two steps before") << false << -2 << R::NewKeyVerificationCodeNotMatch;
        QTest::newRow("on, code of two steps after") << false << 2 << R::NewKeyVerificationCodeNotMatch;
        QTest::newRow("on, digits of no step") << false << kNotACode << R::NewKeyVerificationCodeNotMatch;
        QTest::newRow("off, code of now") << true << 0 << R::Ok;
        QTest::newRow("off, code of the step before") << true << -1 << R::Ok;
        QTest::newRow("off, code of the step after") << true << 1 << R::Ok;
        QTest::newRow("off, code of three minutes ago") << true << -6 << R::OldKeyVerificationCodeNotMatch;
        QTest::newRow("off, digits of no step") << true << kNotACode << R::OldKeyVerificationCodeNotMatch;
    }

    void twoFactorSwitchTakesOnlyTheKeysCodes()
    {
        QFETCH(bool, switchingOff);
        QFETCH(int, offset);
        QFETCH(CoreApi::Set2FAKeyResult, result);
        // A moment well inside its step, so that no step boundary falls inside the test.
        QVERIFY(session_.peer.enableStatefulMode({{QStringLiteral("totp_clock"), 1700000015}}));
        signUpByLogin(QStringLiteral("erin"), QStringLiteral("pw"));
        const QString secret = world_->model->getNew2FASecretKeyAndUrl().first;
        using R = CoreApi::Set2FAKeyResult;
        using Enabled = CoreApi::TwoFAEnabledResult;

        if (!switchingOff) {
            QCOMPARE(setKey(secret, serviceCode(secret, offset), QString()), result);
            QCOMPARE(askEnabled(), result == R::Ok ? Enabled::Enabled : Enabled::Disabled);
            return;
        }
        QCOMPARE(setKey(secret, serviceCode(secret, 0), QString()), R::Ok);
        QCOMPARE(setKey(QString(), QString(), serviceCode(secret, offset)), result);
        QCOMPARE(askEnabled(), result == R::Ok ? Enabled::Disabled : Enabled::Enabled);
    }

    void restartResumesTheTlsSessionWithTheStoredTicket()
    {
        signUpByLogin(QStringLiteral("dave"), QStringLiteral("pw"));
        QTRY_VERIFY_WITH_TIMEOUT(!world_->storage->getFrontendSessionTicket().isEmpty(), kSignUpPeerWaitMs);
        // The ticket holds for the lifetime hint it came with, counted from its arrival.
        const int hint = world_->connection->getSocketSslConfiguration().sessionTicketLifeTimeHint();
        QVERIFY(hint > 0);
        QCOMPARE(world_->storage->getFrontendSessionTicketValidTill(),
                 world_->clock->currentDateTimeUtc().addSecs(hint));

        world_->stop();
        // A new process knows no ticket until the model installs the stored one.
        Config::setTlsTicketFrontend({}, {});
        session_.peer.discardEvents();
        QVERIFY(world_->start());
        QCOMPARE(world_->model->getAccountState(), AccountState::NeedSetUserName);
        QSignalSpy signedIn(world_->model.get(), &AccountsModelInterface::callbackSignInResult);
        world_->model->processAutologin();
        bool resumed = false;
        QVERIFY(session_.peer.takeHandshake(&resumed, kSignUpPeerWaitMs));
        QVERIFY(resumed);
        QCOMPARE(firstSignIn(signedIn), CoreApi::SignInResult::Ok);
    }
};

ZORBEL_TEST(TstSignUpPeer)

#include "tst_sign_up_peer.moc"
