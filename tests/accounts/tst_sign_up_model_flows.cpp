/*
 * Runs a model against a scripted connection: a test calls the model, looks up the call this left
 * on the fake, and emits the server's answer itself under that call's opaque value. An answer can
 * therefore be given only after the request it belongs to. init() builds a fresh fixture with an
 * encrypted connection, and each test then calls startModel(), which also begins recording account
 * states. Tests compare the emitted signals, the stored account record and the posted calls, so
 * both what happens and what must not happen are checked.
 */
#include "log_capture.h"
#include "sign_up_model_fixture.h"
#include "test_registry.h"

#include <QSslConfiguration>
#include <QtTest>

#include <memory>

using State = FrontendConnectionInterface::ConnectionState;
using AccountState = CoreApi::AccountStateResult;

namespace {

// Ends a phone sign-up without a result signal but a login sign-up with NetworkError; both flows
// are tested with it.
constexpr quint64 kNotConnected = 0x4000001000000011ULL;
constexpr quint64 kWrongCode = 0x4000000600000025ULL;
constexpr quint64 kTwoFACodeNeeded = 0x400000050000003CULL;
const CoreApi::DeviceIdent kSignUpModelFlowsDevice {42, QStringLiteral("desk"), QByteArrayLiteral("unique")};

} // namespace

// The model's sign-up flows against the fake connection, up to the sign-in that follows an
// accepted code: account states, result signals, and the answers given at once when no sign-up
// runs. The whole way to a signed-in account is walked against the test peer.
class TstSignUpModelFlows : public QObject
{
    Q_OBJECT

private:
    // Owns the model, the fake connection and the storage; init() rebuilds it, so no account or
    // call carries over between tests.
    std::unique_ptr<SignUpModelFixture> world_;
    // Null until startModel() has run, so states() may be called only after that.
    std::unique_ptr<QSignalSpy> states_;

    AccountsModel &model() { return *world_->model; }

    // The contact id 7 passed here is the one the tests expect to find in the stored record.
    void requestSignUp(bool phone, const QString &credential)
    {
        if (phone)
            model().requestNewAccountWithPhone(7, credential, kSignUpModelFlowsDevice);
        else
            model().requestNewAccountWithEmail(7, credential, kSignUpModelFlowsDevice);
    }

    void verify(bool phone, const QString &code)
    {
        if (phone)
            model().verifyConfirmationPhoneCode(code);
        else
            model().verifyConfirmationEmailCode(code);
    }

    // Takes the first argument of each recorded signal, oldest first, so a comparison fixes the
    // number and order of state changes as well as their values.
    QList<AccountState> states() const { return firstArguments<AccountState>(*states_); }

    // Answers the latest sendNewUserV2 call, so requestSignUp() has to come first. A result of 0
    // accepts the sign-up. The interval the tests expect in the result signal is 37, so neither
    // 120 nor 600 is the number reported there.
    void answerNewUser(quint64 result)
    {
        emit world_->fake->callbackNewUserResult(world_->lastOpaque(QStringLiteral("sendNewUserV2")), result, {}, 120,
                                                 QByteArrayLiteral("session"), 600);
    }

    // A stored account whose first key set has a certificate: registered.
    bool storeRegisteredAccount()
    {
        // The account has to exist first: the key update below names no account.
        world_->storage->upsertAccount(7, QStringLiteral("alice"), kSignUpModelFlowsDevice,
                                       CoreApi::CredentialType::Username);
        return world_->storage->updateAccountKeysAndCertificates("login key", "enc key", "login cert", "enc cert", 5);
    }

    void startModel()
    {
        QVERIFY(world_->startModel());
        // Calls made while the model starts are dropped, so a test can compare postedCalls() with
        // an empty list.
        world_->clearCalls();
        // Created after the start, so only state changes caused by the test itself are recorded.
        states_ = std::make_unique<QSignalSpy>(world_->model.get(),
                                               &AccountsModelInterface::callbackCurrentAccountStateChanged);
    }

private slots:
    void init()
    {
        world_ = std::make_unique<SignUpModelFixture>();
        QVERIFY(world_->isReady());
        // With the connection already encrypted, a request reaches the fake at once, and tests can
        // look up its opaque value on the next line.
        world_->fake->setConnectionState(State::ConnectionEncrypted);
    }

    void cleanup()
    {
        // The spy watches a model that belongs to world_, so it goes first.
        states_.reset();
        world_.reset();
    }

    // These rows also serve refusedCodeIsReported().
    void codeSentIsReportedWithItsInterval_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone") << true;
        QTest::newRow("e-mail") << false;
    }

    void codeSentIsReportedWithItsInterval()
    {
        QFETCH(bool, phone);
        startModel();
        // The conditional compiles only because both signals have the same signature; changing the
        // arguments of one means splitting this choice.
        QSignalSpy sent(world_->model.get(),
                        phone ? &AccountsModelInterface::callbackNewAccountWithPhoneResult
                              : &AccountsModelInterface::callbackNewAccountWithEmailResult);
        requestSignUp(phone, phone ? QStringLiteral("+4912345") : QStringLiteral("Bob@Example.com"));
        // The state changes on the request itself, and the record is stored by then too: no answer
        // has been emitted yet.
        QCOMPARE(states(), QList<AccountState> {AccountState::AccountRegistrationInProcess});
        QCOMPARE(world_->storage->loadAccount().contactId, qint64(7));
        QCOMPARE(world_->storage->loadAccount().credentialType,
                 phone ? CoreApi::CredentialType::Phone : CoreApi::CredentialType::Email);
        answerNewUser(0);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.first().value(0).value<CoreApi::NewAccountResult>(), CoreApi::NewAccountResult::Ok);
        QCOMPARE(sent.first().value(1).toInt(), 37);
        // A code that was sent does not finish the sign-up; the state stays in process until the
        // code is dealt with.
        QCOMPARE(model().getAccountState(), AccountState::AccountRegistrationInProcess);
    }

    // A refusal shows only in the account states, in process and then no account;
    // callbackNewAccountWithPhoneResult stays silent.
    void refusedNewUserFallsBackWithoutAResultSignal()
    {
        startModel();
        QSignalSpy sent(world_->model.get(), &AccountsModelInterface::callbackNewAccountWithPhoneResult);
        requestSignUp(true, QStringLiteral("+4912345"));
        answerNewUser(kNotConnected);
        QCOMPARE(states(),
                 (QList<AccountState> {AccountState::AccountRegistrationInProcess, AccountState::NoAccountPresent}));
        QCOMPARE(sent.count(), 0);

        // The released task answers nothing more: a code now finds no sign-up.
        QSignalSpy verified(world_->model.get(), &AccountsModelInterface::callbackPhoneCodeVerificationResultV2);
        verify(true, QStringLiteral("123456"));
        QCOMPARE(firstArguments<CoreApi::CodeVerificationResult>(verified),
                 QList<CoreApi::CodeVerificationResult> {CoreApi::CodeVerificationResult::UnknownError});
    }

    void refusedCodeIsReported_data() { codeSentIsReportedWithItsInterval_data(); }

    void refusedCodeIsReported()
    {
        QFETCH(bool, phone);
        startModel();
        QSignalSpy verified(world_->model.get(),
                            phone ? &AccountsModelInterface::callbackPhoneCodeVerificationResultV2
                                  : &AccountsModelInterface::callbackEmailCodeVerificationResultV2);
        // The phone row gets this text as well, so the test does not depend on the form of the
        // credential.
        requestSignUp(phone, QStringLiteral("x@y.z"));
        answerNewUser(0);
        verify(phone, QStringLiteral("111111"));
        emit world_->fake->callbackNewUserVerifyResult(world_->lastOpaque(QStringLiteral("sendNewUserVerify")),
                                                       kWrongCode, {}, {});
        QCOMPARE(verified.count(), 1);
        QCOMPARE(verified.first().value(0).value<CoreApi::CodeVerificationResult>(),
                 CoreApi::CodeVerificationResult::WrongCode);
        // A refused code brings no vCard bytes with it.
        QCOMPARE(verified.first().value(1).toByteArray(), QByteArray());
    }

    // Follows an accepted code through the password sign-in: the verification result is held back
    // until that sign-in has an outcome, here a request for a second factor.
    void acceptedCodeSignsInWithTheTemporaryPassword()
    {
        startModel();
        QSignalSpy verified(world_->model.get(), &AccountsModelInterface::callbackPhoneCodeVerificationResultV2);
        requestSignUp(true, QStringLiteral("+4912345"));
        // Argument 2 of the sign-up call is kept to be compared with argument 5 of
        // prepareForPasswordLogin, which proves that both use the same password hash.
        const QByteArray passwordHash = world_->lastCall(QStringLiteral("sendNewUserV2")).value(2).toByteArray();
        answerNewUser(0);
        verify(true, QStringLiteral("123456"));
        emit world_->fake->callbackNewUserVerifyResult(world_->lastOpaque(QStringLiteral("sendNewUserVerify")), 0, {},
                                                       QByteArrayLiteral("vcard"));
        // The code is accepted but not reported yet, since the sign-in may still change the
        // result.
        QCOMPARE(verified.count(), 0);

        // The password sign-in drops the session the user was made in and logs in with the
        // temporary password; a server that wants a second factor stops it there.
        QTRY_VERIFY(world_->postedCalls().contains(QStringLiteral("disconnectAndStopTrying")));
        // The login is prepared only after the old connection is down, so the test has to report
        // the disconnect itself.
        world_->moveTo(State::ConnectionDisconnected);
        QTRY_VERIFY(world_->postedCalls().contains(QStringLiteral("prepareForPasswordLogin")));
        const QVariantList login = world_->lastCall(QStringLiteral("prepareForPasswordLogin"));
        QCOMPARE(login.value(4).toByteArray(), QByteArrayLiteral("+4912345"));
        QCOMPARE(login.value(5).toByteArray(), passwordHash);

        // This error does not fail the sign-up: it becomes CodeOkTwoFAValidationCodeNeed, together
        // with the vCard kept from the verify answer.
        emit world_->fake->callbackLoginError(kTwoFACodeNeeded, {});
        QCOMPARE(verified.count(), 1);
        QCOMPARE(verified.first().value(0).value<CoreApi::CodeVerificationResult>(),
                 CoreApi::CodeVerificationResult::CodeOkTwoFAValidationCodeNeed);
        QCOMPARE(verified.first().value(1).toByteArray(), QByteArrayLiteral("vcard"));
        QCOMPARE(model().getAccountState(), AccountState::AccountRegistrationInProcess);
    }

    // Nothing to take a code or send one: answered at once, nothing sent, no task left behind.
    void codeOperationsWithoutASignUpAnswerAtOnce()
    {
        startModel();
        QSignalSpy verified(world_->model.get(), &AccountsModelInterface::callbackEmailCodeVerificationResultV2);
        QSignalSpy newCode(world_->model.get(), &AccountsModelInterface::callbackNewSMSCode);
        verify(false, QStringLiteral("123456"));
        model().requestNewPhoneVerificationCode();
        QCOMPARE(firstArguments<CoreApi::CodeVerificationResult>(verified),
                 QList<CoreApi::CodeVerificationResult> {CoreApi::CodeVerificationResult::UnknownError});
        QCOMPARE(newCode.count(), 1);
        QCOMPARE(newCode.first().value(0).value<CoreApi::OpResult>(), CoreApi::OpResult::Fail);
        // The interval is reported even with a failed request.
        QCOMPARE(newCode.first().value(1).toInt(), 37);
        QCOMPARE(world_->postedCalls(), QStringList());

        // Still nothing once the connection comes up.
        world_->moveTo(State::ConnectionDisconnected);
        // init() left the connection encrypted, so it has to go down first for this to be a real
        // change; a request queued earlier would be sent now.
        world_->moveTo(State::ConnectionEncrypted);
        QCOMPARE(world_->postedCalls(), QStringList());
    }

    void newCodeIsReportedWithItsInterval()
    {
        startModel();
        QSignalSpy newCode(world_->model.get(), &AccountsModelInterface::callbackNewEmailCode);
        requestSignUp(false, QStringLiteral("bob@example.com"));
        answerNewUser(0);
        model().requestNewEmailVerificationCode();
        // Answers the sendRepeatCode call made by the request above; 0 becomes OpResult::Ok.
        emit world_->fake->callbackCodeResent(world_->lastOpaque(QStringLiteral("sendRepeatCode")), 0);
        QCOMPARE(newCode.count(), 1);
        QCOMPARE(newCode.first().value(0).value<CoreApi::OpResult>(), CoreApi::OpResult::Ok);
        QCOMPARE(newCode.first().value(1).toInt(), 37);
    }

    void loginSignUpIsRefusedWhileRegistered()
    {
        // Stored before the model starts, so that the model finds a registered account when it
        // comes up.
        QVERIFY(storeRegisteredAccount());
        startModel();
        const AccountState before = model().getAccountState();
        QSignalSpy result(world_->model.get(),
                          &AccountsModelInterface::callbackNewAccountWithLoginWithoutCaptchaResult);
        model().requestNewAccountWithLoginWithoutCaptcha(8, QStringLiteral("bob"), QStringLiteral("pw"),
                                                         kSignUpModelFlowsDevice);
        QCOMPARE(firstArguments<CoreApi::NewAccountResult>(result),
                 QList<CoreApi::NewAccountResult> {CoreApi::NewAccountResult::UnknownError});
        QCOMPARE(model().getAccountState(), before);
        QCOMPARE(states_->count(), 0);
        QCOMPARE(world_->postedCalls(), QStringList());
        // The refusal must come before anything is written: the record still names alice, not bob.
        QCOMPARE(world_->storage->loadAccount().credentialOrigin, QStringLiteral("alice"));
    }

    // Maps the server's code to the reported result: 1 gives UnknownError, and the two connection
    // codes give NetworkError.
    void loginSignUpFailureIsReportedAsItCame_data()
    {
        QTest::addColumn<quint64>("code");
        QTest::addColumn<CoreApi::NewAccountResult>("result");
        QTest::newRow("taken") << quint64(1) << CoreApi::NewAccountResult::UnknownError;
        QTest::newRow("no answer") << 0x4000001000000007ULL << CoreApi::NewAccountResult::NetworkError;
        QTest::newRow("not connected") << kNotConnected << CoreApi::NewAccountResult::NetworkError;
    }

    void loginSignUpFailureIsReportedAsItCame()
    {
        QFETCH(quint64, code);
        QFETCH(CoreApi::NewAccountResult, result);
        startModel();
        QSignalSpy results(world_->model.get(),
                           &AccountsModelInterface::callbackNewAccountWithLoginWithoutCaptchaResult);
        model().requestNewAccountWithLoginWithoutCaptcha(8, QStringLiteral("Bob"), QStringLiteral("pw"),
                                                         kSignUpModelFlowsDevice);
        QCOMPARE(world_->storage->loadAccount().credentialType, CoreApi::CredentialType::Username);
        emit world_->fake->callbackNewUserWithoutCaptchaResult(
            world_->lastOpaque(QStringLiteral("sendNewUserLoginWithoutCaptcha")), code);
        // Unlike a refused phone sign-up, a failed login sign-up sends exactly one result signal,
        // and the state falls back as well.
        QCOMPARE(firstArguments<CoreApi::NewAccountResult>(results), QList<CoreApi::NewAccountResult> {result});
        QCOMPARE(states(),
                 (QList<AccountState> {AccountState::AccountRegistrationInProcess, AccountState::NoAccountPresent}));
    }

    void loginCheckReachesTheCaller()
    {
        startModel();
        QSignalSpy results(world_->model.get(), &AccountsModelInterface::callbackCheckLoginResult);
        model().checkLogin(QStringLiteral("Alice"), kSignUpModelFlowsDevice);
        emit world_->fake->callbackCheckLoginResult(world_->lastOpaque(QStringLiteral("sendCheckLoginV2")), 1);
        QCOMPARE(firstArguments<CoreApi::CheckLoginResult>(results),
                 QList<CoreApi::CheckLoginResult> {CoreApi::CheckLoginResult::Taken});
        model().checkLogin(QStringLiteral("bob"), kSignUpModelFlowsDevice);
        // The opaque value is looked up again, so this answer goes to the second check and not the
        // first.
        emit world_->fake->callbackCheckLoginResult(world_->lastOpaque(QStringLiteral("sendCheckLoginV2")), 2);
        // One spy covers both checks: answer 1 gives Taken and answer 2 gives Free, with one
        // signal for each.
        QCOMPARE(
            firstArguments<CoreApi::CheckLoginResult>(results),
            (QList<CoreApi::CheckLoginResult> {CoreApi::CheckLoginResult::Taken, CoreApi::CheckLoginResult::Free}));
    }

    // Pushes a password hash, codes, a two-factor key, login passwords and a session ticket
    // through the model, then searches the captured log for each of them.
    void secretsNeverReachTheLog()
    {
        startModel();
        LogCapture log(QStringLiteral("c.accnt.*=true"));
        requestSignUp(true, QStringLiteral("+4912345"));
        const QByteArray passwordHash = world_->lastCall(QStringLiteral("sendNewUserV2")).value(2).toByteArray();
        answerNewUser(0);
        verify(true, QStringLiteral("975310"));
        emit world_->fake->callbackNewUserVerifyResult(world_->lastOpaque(QStringLiteral("sendNewUserVerify")), 0, {},
                                                       {});
        model().setAccount2FAKey(QStringLiteral("KEEPTHISSECRETKEY"), QStringLiteral("864200"), QString());
        model().requestChangeLoginPassword(QStringLiteral("OldPassWord1"), QStringLiteral("NewPassWord2"));
        QSslConfiguration socket;
        socket.setSessionTicket(QByteArrayLiteral("TICKETBYTES"));
        // The signal below carries no ticket, so the configuration that holds it has to be in
        // place first.
        world_->fake->setSocketSslConfiguration(socket);
        emit world_->fake->newSessionTicketReceived();
        // Waiting for the stored ticket makes sure its handling has run before the log is
        // searched.
        QTRY_COMPARE(world_->storage->getFrontendSessionTicket(), QByteArrayLiteral("TICKETBYTES"));

        // Without this check an empty capture would pass, as there would be no lines to search.
        QVERIFY(log.lines.size() > 5);
        // The ticket and the hash are listed in hex because bytes may be logged that way; a new
        // secret used above needs an entry here too.
        const QStringList secrets {QStringLiteral("975310"),
                                   QStringLiteral("KEEPTHISSECRETKEY"),
                                   QStringLiteral("864200"),
                                   QStringLiteral("OldPassWord1"),
                                   QStringLiteral("NewPassWord2"),
                                   QStringLiteral("TICKETBYTES"),
                                   QString::fromLatin1(QByteArrayLiteral("TICKETBYTES").toHex()),
                                   QString::fromLatin1(passwordHash.toHex())};
        // Case is ignored, so upper-case hex is found as well. An empty hash would fail the test
        // rather than pass it, since every line contains the empty string.
        for (const QString &line : log.lines) {
            for (const QString &secret : secrets)
                QVERIFY2(!line.contains(secret, Qt::CaseInsensitive), qPrintable(line));
        }
    }

    void captchaAndFamilyOperationsDoNothing()
    {
        startModel();
        QSignalSpy captcha(world_->model.get(), &AccountsModelInterface::callbackNewCaptcha);
        QSignalSpy login(world_->model.get(), &AccountsModelInterface::callbackNewAccountWithLoginResult);
        model().requestNewAccountWithLogin(1, QStringLiteral("a"), QStringLiteral("b"), kSignUpModelFlowsDevice);
        model().verifyCaptchaCode(QStringLiteral("c"));
        model().requestNewCaptcha();
        model().successfullRepeatFAMAuth(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
        QVERIFY(!model().authorizeFAMUser(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                          QStringLiteral("d"), 1, kSignUpModelFlowsDevice));
        // Counts cannot be negative, so a sum of 0 means that none of the three signals was
        // emitted.
        QCOMPARE(captcha.count() + login.count() + states_->count(), 0);
        QCOMPARE(world_->postedCalls(), QStringList());
    }
};

// The .moc include below is needed because a Q_OBJECT class is defined in this source file rather
// than in a header.
ZORBEL_TEST(TstSignUpModelFlows)

#include "tst_sign_up_model_flows.moc"
