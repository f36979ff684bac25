/*
 * Runs the registration service through whole requests and checks its signals, error texts, busy
 * flag and code countdown, and the calls that reach the fake core. A test builds its own Wizard,
 * scripts the fake's answers with tell or keeps them back with hold, and only then sends the
 * request. Answers may come through the event loop, so the tests wait with the QTRY macros. A
 * signal spy sees only what is emitted after it was made, so where it is created decides what its
 * count means.
 */
#include "desktop_test_kit.h"
#include "services/account_service.h"
#include "services/contact_service.h"
#include "services/container_service.h"
#include "services/registration_service.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace registration_service_test {

using Api = CoreApi::AccountsGeneratedInterface;
using namespace CoreApi;

// The contact service without a core, whose own profile update answers as told.
class ProfileStandIn : public ContactService
{
    Q_OBJECT

public:
    // The base gets an empty source and a null pointer; the overrides below answer by themselves
    // and never call it.
    ProfileStandIn() : ContactService({}, nullptr) { }

    // Read at each update, so a test can turn success into failure between two submissions on the
    // same Wizard.
    bool answer = true;
    // Kept in call order, so first() is the first profile submitted.
    QList<Profile> profiles;

    qint64 selfContactId() const override { return 1; }
    // The profile is stored before the delegate runs, so it is already in the list when the
    // service reacts. The delegate is called inside this call, not later from the event loop.
    void updateSelfContactProfile(const Profile &profile, ContactBoolDelegate delegate) override
    {
        profiles << profile;
        delegate(answer);
    }
};

// The service with the account and container services over the fake core, or over no core.
struct Wizard
{
    // Without a core the fakes are still made, but both sources return null, which is how the
    // services see a missing core. The lambdas hold the fakes by shared pointer, so a fake lives
    // at least as long as a source that refers to it. The casts to the interface give both
    // branches of the conditional one common type.
    explicit Wizard(bool withCore = true)
    {
        auto accountsFake = kit.accountsManager();
        auto containerFake = kit.containerManager();
        accounts = std::make_unique<AccountService>(
            [withCore, accountsFake] { return withCore ? std::static_pointer_cast<Api>(accountsFake) : nullptr; },
            AccountService::ServiceInfoSource());
        container = std::make_unique<ContainerService>([withCore, containerFake] {
            return withCore ? std::static_pointer_cast<ContainerGeneratedInterface>(containerFake) : nullptr;
        });
        // The lambda keeps the address of this Wizard. That address stays valid because a struct
        // holding a QObject by value can be neither copied nor moved.
        service = std::make_unique<RegistrationService>(accounts.get(), container.get(), [this] { return &profile; });
    }

    FakeCoreKit kit;
    ProfileStandIn profile;
    std::unique_ptr<AccountService> accounts;
    std::unique_ptr<ContainerService> container;
    std::unique_ptr<RegistrationService> service;
};

// Gives the text of the latest error, or a null string if there was none. A null string compares
// equal to an empty one, so rows that expect no error can use the same comparison.
QString errorText(const QSignalSpy &errors)
{
    return errors.isEmpty() ? QString() : errors.last().first().toMap().value(QStringLiteral("text")).toString();
}

// The wizard's requests by name: what the table's rows call.
void request(RegistrationService &service, const QString &slot)
{
    // The names are the ones used in the slot column of answers_data and in the list of the test
    // without a core, so a new request there needs a branch here too.
    if (slot == QLatin1String("submitPhoneNumber"))
        service.submitPhoneNumber(QStringLiteral("+15550100"));
    else if (slot == QLatin1String("submitEmail"))
        service.submitEmail(QStringLiteral("a@example.org"));
    else if (slot == QLatin1String("submitPhoneCode"))
        service.submitPhoneCode(QStringLiteral("12345"));
    else if (slot == QLatin1String("submitEmailCode"))
        service.submitEmailCode(QStringLiteral("12345"));
    else if (slot == QLatin1String("checkUsername"))
        service.checkUsername(QStringLiteral("alice"));
    else if (slot == QLatin1String("signIn"))
        service.signIn(QStringLiteral("alice"), QStringLiteral("secret"));
    else if (slot == QLatin1String("signUp"))
        service.signUp(QStringLiteral("alice"), QStringLiteral("secret"));
    else
        QFAIL(qPrintable(slot));
}

// The expected texts are spelled out here and in the rows and compared word for word, so a changed
// wording in the service has to be changed here as well.
const QString kNetwork = QStringLiteral("Unable to connect to the server. Please try again.");
const QString kRegistrationServiceUnknown = QStringLiteral("Unknown error");

} // namespace registration_service_test

using namespace registration_service_test;

// The wizard's service over the fake core: each answer becomes its signal or error text and
// clears busy; the code countdown; activation by container and account state; and what happens
// without a core.
class TstRegistrationService : public QObject
{
    Q_OBJECT

private slots:
    // Qt can queue a signal only if its argument types are registered, so this runs once, before
    // the first test.
    void initTestCase() { Api::registerMetaTypes(); }

    void answers_data()
    {
        // A row names the request for request(), the fake's operation behind it, the result that
        // operation answers, the one wizard signal expected and the error text expected. An empty
        // signal or error means that none may come.
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("coreOperation");
        QTest::addColumn<QVariant>("result");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("error");
        const auto row = [](const QByteArray &name, const char *slot, const char *core, QVariant result,
                            const char *signal, const QString &error = QString()) {
            QTest::newRow(name.constData()) << QString::fromLatin1(slot) << QString::fromLatin1(core) << result
                                            << QString::fromLatin1(signal) << error;
        };
        // Wraps a value with its own type kept, so one QVariant column can carry the four
        // different result enums of the rows.
        const auto v = [](auto value) { return QVariant::fromValue(value); };
        const char *phone = "requestNewAccountWithPhone";
        row("phone ok", "submitPhoneNumber", phone, v(NewAccountResult::Ok), "phoneAuthCodeRequested");
        row("phone format", "submitPhoneNumber", phone, v(NewAccountResult::InvalidFormatError), "",
            QStringLiteral("Invalid phone number format"));
        row("phone unknown", "submitPhoneNumber", phone, v(NewAccountResult::UnknownError), "",
            kRegistrationServiceUnknown);
        row("phone network", "submitPhoneNumber", phone, v(NewAccountResult::NetworkError), "", kNetwork);
        // The rows called invalid cast a bare number to the enum. They expect neither a signal nor
        // an error, yet answers() still requires busy to be cleared, so an unexpected value cannot
        // lock the wizard.
        row("phone invalid", "submitPhoneNumber", phone, v(NewAccountResult(9)), "");
        const char *email = "requestNewAccountWithEmail";
        row("email ok", "submitEmail", email, v(NewAccountResult::Ok), "emailAuthCodeRequested");
        // The text depends on the request as well as on the result: InvalidFormatError reads
        // differently for a phone number, an e-mail address and a login.
        row("email format", "submitEmail", email, v(NewAccountResult::InvalidFormatError), "",
            QStringLiteral("Wrong email format"));
        row("email unknown", "submitEmail", email, v(NewAccountResult::UnknownError), "", kRegistrationServiceUnknown);
        row("email network", "submitEmail", email, v(NewAccountResult::NetworkError), "", kNetwork);
        // Both code requests must treat the eight results alike, so they share these rows and
        // differ only in the core operation.
        for (const char *slot : {"submitPhoneCode", "submitEmailCode"}) {
            const char *core = QByteArray(slot) == "submitPhoneCode" ? "verifyConfirmationPhoneCodeV2"
                                                                     : "verifyConfirmationEmailCodeV2";
            const QByteArray p(slot);
            row(p + " ok", slot, core, v(CodeVerificationResult::Ok), "authCodeAcceptedChanged");
            row(p + " wrong", slot, core, v(CodeVerificationResult::WrongCode), "",
                QStringLiteral("Invalid verification code"));
            row(p + " expired", slot, core, v(CodeVerificationResult::TimeoutExpired), "",
                QStringLiteral("The code is expired, please request a new one"));
            // An expired session gets the general text, while an expired code just above asks for
            // a new one.
            row(p + " session", slot, core, v(CodeVerificationResult::TimeoutSessionExpired), "",
                kRegistrationServiceUnknown);
            row(p + " unknown", slot, core, v(CodeVerificationResult::UnknownError), "", kRegistrationServiceUnknown);
            row(p + " network", slot, core, v(CodeVerificationResult::NetworkError), "", kNetwork);
            // The code was right but a second factor is still due. Only twoFARequested may come;
            // authCodeAcceptedChanged would fail the row, since answers() allows no other signal.
            row(p + " two-factor", slot, core, v(CodeVerificationResult::CodeOkTwoFAValidationCodeNeed),
                "twoFARequested");
            row(p + " invalid", slot, core, v(CodeVerificationResult(42)), "");
        }
        const char *check = "checkLogin";
        row("login free", "checkUsername", check, v(CheckLoginResult::Free), "loginFree");
        row("login format", "checkUsername", check, v(CheckLoginResult::InvalidFormat), "",
            QStringLiteral("Invalid format"));
        // A taken name is an ordinary answer with its own signal, so no error box is expected for
        // it.
        row("login taken", "checkUsername", check, v(CheckLoginResult::Taken), "loginTaken");
        row("login often", "checkUsername", check, v(CheckLoginResult::TooOftenError), "",
            QStringLiteral("To many requests"));
        row("login unknown", "checkUsername", check, v(CheckLoginResult::UnknownError), "",
            kRegistrationServiceUnknown);
        row("login network", "checkUsername", check, v(CheckLoginResult::NetworkError), "", kNetwork);
        row("login invalid", "checkUsername", check, v(CheckLoginResult(-1)), "");
        const char *in = "requestSignIn";
        // A successful sign-in gives no signal of its own, and neither does a successful sign-up
        // below. The wizard moves on when the account state changes, which
        // accountStatesMoveTheWizard covers.
        row("sign-in ok", "signIn", in, v(SignInResult::Ok), "");
        row("sign-in login", "signIn", in, v(SignInResult::WrongLogin), "", QStringLiteral("Invalid login"));
        row("sign-in password", "signIn", in, v(SignInResult::WrongPassword), "",
            QStringLiteral("Wrong password. Try again."));
        row("sign-in certificate", "signIn", in, v(SignInResult::CertNotFound), "",
            QStringLiteral("Certificate error"));
        row("sign-in unknown", "signIn", in, v(SignInResult::UnknownError), "", kRegistrationServiceUnknown);
        row("sign-in network", "signIn", in, v(SignInResult::NetworkError), "", kNetwork);
        row("sign-in two-factor", "signIn", in, v(SignInResult::TwoFAValidationCodeNeed), "twoFARequested");
        row("sign-in code wrong", "signIn", in, v(SignInResult::TwoFAValidationCodeWrong), "",
            QStringLiteral("Invalid code"));
        row("sign-in invalid", "signIn", in, v(SignInResult(8)), "");
        const char *up = "requestNewAccountWithLoginWithoutCaptcha";
        row("sign-up ok", "signUp", up, v(NewAccountResult::Ok), "");
        row("sign-up format", "signUp", up, v(NewAccountResult::InvalidFormatError), "",
            QStringLiteral("Wrong login format"));
        row("sign-up unknown", "signUp", up, v(NewAccountResult::UnknownError), "", kRegistrationServiceUnknown);
        row("sign-up network", "signUp", up, v(NewAccountResult::NetworkError), "", kNetwork);
    }

    // Busy is set for the request and cleared after the answer's signal or error, whatever it was.
    void answers()
    {
        QFETCH(QString, slot);
        QFETCH(QString, coreOperation);
        QFETCH(QVariant, result);
        QFETCH(QString, signal);
        QFETCH(QString, error);
        Wizard wizard;
        // The answer must be in place before the request is sent. The 60 after the result is the
        // wait for a new code in the requests that have one.
        wizard.kit.accountsManager()->tell(coreOperation, {result, 60});
        RegistrationService &service = *wizard.service;
        QSignalSpy busy(&service, &RegistrationService::busyChanged);
        QSignalSpy errors(&service, &RegistrationService::errorOccurred);
        // All eight signals are watched in every row, not only the expected one, so a stray signal
        // fails the row too.
        const QStringList wizardSignals = QStringLiteral("phoneAuthCodeRequested emailAuthCodeRequested "
                                                         "authCodeAcceptedChanged twoFARequested loginFree loginTaken "
                                                         "authorizationCompleted profileSetupRequired")
                                              .split(QLatin1Char(' '));
        // A QSignalSpy cannot be copied, so the list holds shared pointers to the spies.
        QList<std::shared_ptr<QSignalSpy>> spies;
        for (const QString &name : wizardSignals) {
            // indexOfSignal matches the full signature including argument types. Of these signals
            // only authCodeAcceptedChanged has an argument; with the wrong brackets the index
            // would be -1 and the spy would watch nothing.
            const QString signature
                = name + QLatin1String(name == QLatin1String("authCodeAcceptedChanged") ? "(bool)" : "()");
            const int index = service.metaObject()->indexOfSignal(signature.toLatin1().constData());
            spies << std::make_shared<QSignalSpy>(&service, service.metaObject()->method(index));
        }
        // Busy is told only after the answer, whichever signal it ends with.
        bool busyAtSignal = false;
        // The lambda runs during the emit and so sees busy as a receiver of the error does.
        // Reading it after the wait below would give false in any case.
        connect(&service, &RegistrationService::errorOccurred, this, [&] { busyAtSignal = service.busy(); });

        request(service, slot);
        // Busy must already hold when the call returns, so the answer may not be handled inside
        // the request itself.
        QVERIFY(service.busy());
        QCOMPARE(busy.count(), 1);
        QTRY_VERIFY(!service.busy());
        QCOMPARE(busy.count(), 2);
        QCOMPARE(busy.last().first().toBool(), false);
        QCOMPARE(wizard.kit.accountsManager()->callCount(coreOperation), 1);
        QCOMPARE(errorText(errors), error);
        // errorText looks at the last error only, so the count is needed to catch one raised
        // twice.
        QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QVERIFY(busyAtSignal);
        // The expected signal must have come exactly once and the others not at all. For the row
        // "phone ok" that is 1 for phoneAuthCodeRequested and 0 for the other seven.
        for (int i = 0; i < wizardSignals.size(); ++i)
            QVERIFY2(spies.at(i)->count() == (wizardSignals.at(i) == signal ? 1 : 0), qPrintable(wizardSignals.at(i)));
    }

    // Without a core each request answers its network value at once: the wizard shows the error
    // and is usable again.
    void withoutCoreEveryRequestEndsWithTheNetworkError()
    {
        for (const char *slot : {"submitPhoneNumber", "submitEmail", "submitPhoneCode", "submitEmailCode",
                                 "checkUsername", "signIn", "signUp"}) {
            // A new Wizard for each request, so an error left by the one before cannot satisfy the
            // check.
            Wizard wizard(false);
            QSignalSpy errors(wizard.service.get(), &RegistrationService::errorOccurred);
            request(*wizard.service, QLatin1String(slot));
            QTRY_VERIFY2(!wizard.service->busy(), slot);
            QCOMPARE(errorText(errors), kNetwork);
        }
    }

    void countdownStepsToZero()
    {
        Wizard wizard;
        RegistrationService &service = *wizard.service;
        QCOMPARE(service.newCodeTimeout(), -1);
        QCOMPARE(service.codeTimeoutConst(), 60);
        // Before any code the timeout is -1: no new code yet.
        QVERIFY(!service.requestNewPhoneCode());
        QVERIFY(!service.requestNewEmailCode());

        // Two signals write into one list, which records their order: the timeout is set before
        // the request is announced, so a receiver of the announcement already finds the new value.
        QList<QString> order;
        connect(&service, &RegistrationService::newCodeTimeoutChanged, this,
                [&order](int s) { order << QString::number(s); });
        connect(&service, &RegistrationService::phoneAuthCodeRequested, this,
                [&order] { order << QStringLiteral("requested"); });
        QSignalSpy can(&service, &RegistrationService::canRequestNewCodeChanged);
        // Nothing was scripted for this request, so the fake's own default answers, with success
        // and a wait of 60.
        service.submitPhoneNumber(QStringLiteral("+15550100"));
        QTRY_VERIFY(!service.busy());
        QCOMPARE(order, (QList<QString> {QStringLiteral("60"), QStringLiteral("requested")}));
        QVERIFY(service.isCountdownRunning());
        // The ticks are called by hand to save a minute of waiting. No events are processed in the
        // loop, so the real timer cannot add a tick. The steps tell 59 down to 0, which is 60
        // entries; with the first "60" and "requested" that makes 62.
        for (int step = 0; step < 60; ++step)
            service.onCodeResendTimerTriggered();
        QCOMPARE(order.size(), 62);
        QCOMPARE(order.last(), QStringLiteral("0"));
        // One change in the whole run: going from -1 to 60 leaves new codes disallowed, and only
        // reaching 0 allows them.
        QCOMPARE(can.count(), 1);
        QVERIFY(service.canRequestNewCode());
        QVERIFY(!service.isCountdownRunning());

        // A resend with 0: allowed at once, the timer stays stopped; with the same 0 nothing moves.
        wizard.kit.accountsManager()->tell(QStringLiteral("requestNewPhoneCode"),
                                           {QVariant::fromValue(OpResult::Ok), 0});
        // A new spy, so that the steps of the first countdown are not counted.
        QSignalSpy timeouts(&service, &RegistrationService::newCodeTimeoutChanged);
        QVERIFY(service.requestNewPhoneCode());
        QTRY_VERIFY(!service.busy());
        QCOMPARE(timeouts.count(), 0);
        QVERIFY(service.canRequestNewCode());
        QVERIFY(!service.isCountdownRunning());

        // A refused resend keeps the countdown as it was and shows the error.
        QSignalSpy errors(&service, &RegistrationService::errorOccurred);
        wizard.kit.accountsManager()->tell(QStringLiteral("requestNewEmailCode"),
                                           {QVariant::fromValue(OpResult::Fail), 30});
        QVERIFY(service.requestNewEmailCode());
        QTRY_VERIFY(!service.busy());
        QCOMPARE(errorText(errors), kRegistrationServiceUnknown);
        // The refusal carried a wait of 30, which must not be taken over: the value is still the 0
        // from before.
        QCOMPARE(service.newCodeTimeout(), 0);
    }

    void countdownRunsOnItsTimer()
    {
        Wizard wizard;
        // A small step lets the real timer run from 3 to 0 quickly. Here no tick is called by
        // hand, so this also shows that the timer is connected and started.
        wizard.service->setCountdownStep(1);
        wizard.kit.accountsManager()->tell(QStringLiteral("requestNewAccountWithEmail"),
                                           {QVariant::fromValue(NewAccountResult::Ok), 3});
        wizard.service->submitEmail(QStringLiteral("a@example.org"));
        QTRY_VERIFY(wizard.service->canRequestNewCode());
        QCOMPARE(wizard.service->newCodeTimeout(), 0);
    }

    // A refused address still gets the server's wait; a refused number does not.
    void refusedAddressAppliesTheIntervalRefusedNumberDoesNot()
    {
        Wizard wizard;
        // Both requests get the same refusal with the same 45. After the phone number the timeout
        // is still the initial -1, so the 45 seen later can only come from the e-mail request.
        const QVariant refused = QVariant::fromValue(NewAccountResult::InvalidFormatError);
        wizard.kit.accountsManager()->tell(QStringLiteral("requestNewAccountWithPhone"), {refused, 45});
        wizard.service->submitPhoneNumber(QStringLiteral("12"));
        QTRY_VERIFY(!wizard.service->busy());
        QCOMPARE(wizard.service->newCodeTimeout(), -1);
        wizard.kit.accountsManager()->tell(QStringLiteral("requestNewAccountWithEmail"), {refused, 45});
        wizard.service->submitEmail(QStringLiteral("no"));
        QTRY_VERIFY(!wizard.service->busy());
        QCOMPARE(wizard.service->newCodeTimeout(), 45);
        // Negative: the countdown stops and new codes stay disallowed.
        wizard.kit.accountsManager()->tell(QStringLiteral("requestNewAccountWithEmail"), {refused, -5});
        wizard.service->submitEmail(QStringLiteral("no"));
        QTRY_VERIFY(!wizard.service->busy());
        // The countdown from 45 was still running before this answer. Being stopped is not enough
        // for a new code: 0 allows one, a negative value does not.
        QVERIFY(!wizard.service->isCountdownRunning());
        QVERIFY(!wizard.service->canRequestNewCode());
    }

    void secondRequestWhileBusyIsDropped()
    {
        Wizard wizard;
        // While the answer is held the service stays busy, so the second code and the sign-in
        // below both meet a busy wizard.
        wizard.kit.accountsManager()->hold(QStringLiteral("verifyConfirmationPhoneCodeV2"));
        wizard.service->submitPhoneCode(QStringLiteral("1"));
        wizard.service->submitPhoneCode(QStringLiteral("2"));
        wizard.service->signIn(QStringLiteral("a"), QStringLiteral("b"));
        // The call may reach the fake only after submitPhoneCode has returned, hence the wait.
        // Once it is there, the count of 1 and the 0 for the sign-in show that the later requests
        // were not sent.
        QTRY_COMPARE(wizard.kit.accountsManager()->callCount(QStringLiteral("verifyConfirmationPhoneCodeV2")), 1);
        QCOMPARE(wizard.kit.accountsManager()->callCount(QStringLiteral("requestSignIn")), 0);
        // Exactly one answer is released, so the second code was not waiting behind the first.
        QCOMPARE(wizard.kit.accountsManager()->releaseHeld(QStringLiteral("verifyConfirmationPhoneCodeV2"),
                                                           {QVariant::fromValue(CodeVerificationResult::Ok)}),
                 1);
        QTRY_VERIFY(wizard.service->authCodeAccepted());
        // The next number clears the accepted code again.
        QSignalSpy accepted(wizard.service.get(), &RegistrationService::authCodeAcceptedChanged);
        wizard.service->submitPhoneNumber(QStringLiteral("+15550100"));
        // Checked without a wait: the accepted code is cleared inside submitPhoneNumber, before
        // the core has answered.
        QCOMPARE(accepted.count(), 1);
        QVERIFY(!wizard.service->authCodeAccepted());
    }

    void activateByContainerAndAccountState_data()
    {
        // The state travels as an int and is cast back in the test, so its enum needs no metatype
        // of its own for the column.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<int>("accountState");
        QTest::addColumn<QString>("signal");
        QTest::newRow("ready") << true << int(AccountStateResult::Ready) << QStringLiteral("authorizationCompleted");
        QTest::newRow("needs a name") << true << int(AccountStateResult::NeedSetUserName)
                                      << QStringLiteral("profileSetupRequired");
        QTest::newRow("no account") << true << int(AccountStateResult::NoAccountPresent) << QString();
        // The account is Ready here, yet no signal is expected: without a container the account
        // state does not count.
        QTest::newRow("no container") << false << int(AccountStateResult::Ready) << QString();
    }

    void activateByContainerAndAccountState()
    {
        QFETCH(bool, exists);
        QFETCH(int, accountState);
        QFETCH(QString, signal);
        Wizard wizard;
        wizard.kit.containerManager()->setExists(exists);
        // Setting the state can itself raise the signals watched below, so it comes before the
        // spies are made. What they count then comes from activate alone.
        wizard.accounts->setAccountState(AccountStateResult(accountState));
        QSignalSpy completed(wizard.service.get(), &RegistrationService::authorizationCompleted);
        QSignalSpy profile(wizard.service.get(), &RegistrationService::profileSetupRequired);
        QSignalSpy errors(wizard.service.get(), &RegistrationService::errorOccurred);
        wizard.service->activate();
        // No wait here: with a container present, activate must signal before it returns.
        QCOMPARE(completed.count(), signal == QLatin1String("authorizationCompleted") ? 1 : 0);
        QCOMPARE(profile.count(), signal == QLatin1String("profileSetupRequired") ? 1 : 0);
        if (exists) {
            // Lets events that are already posted run, so a createContainer call that was merely
            // queued would still be counted. The rest of the test is for the row without a
            // container.
            QTest::qWait(0);
            QCOMPARE(wizard.kit.containerManager()->callCount(QStringLiteral("createContainer")), 0);
            return;
        }
        // Made, then opened with the default password.
        QTRY_COMPARE(wizard.kit.containerManager()->callCount(QStringLiteral("openContainer")), 1);
        // The wait for openContainer comes first, so by now the creation has been recorded as
        // well. Both calls must carry the same password, or the container just made could not be
        // opened.
        QCOMPARE(wizard.kit.containerManager()->calls(QStringLiteral("createContainer")).first().arguments.first(),
                 QVariant(ContainerService::defaultPassword()));
        QCOMPARE(wizard.kit.containerManager()->calls(QStringLiteral("openContainer")).first().arguments.first(),
                 QVariant(ContainerService::defaultPassword()));
        QCOMPARE(errors.count(), 0);
    }

    // A failed creation or opening, and a failed profile update, reach the error box as well as
    // the log: the wizard would otherwise wait for good.
    void failuresWhileTheWizardWaitsRaiseTheErrorBox()
    {
        {
            // Each block has its own Wizard, so the scripted failure and the error count of one
            // case do not reach the next.
            Wizard wizard;
            wizard.kit.containerManager()->tell(QStringLiteral("createContainer"),
                                                {QVariant::fromValue(CoreApi::NotEnoughtSpace)});
            QSignalSpy errors(wizard.service.get(), &RegistrationService::errorOccurred);
            // Must be set before the message is logged. QtTest fails the test if the message never
            // comes, so this line also checks that the failure is logged.
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("onContainerCreated")));
            wizard.service->activate();
            QTRY_COMPARE(errors.count(), 1);
            QCOMPARE(errorText(errors), kRegistrationServiceUnknown);
            // After a failed creation there is nothing to open, so the second step must not be
            // tried.
            QCOMPARE(wizard.kit.containerManager()->callCount(QStringLiteral("openContainer")), 0);
        }
        {
            Wizard wizard;
            // Only the opening is scripted to fail; the creation keeps the fake's default answer
            // and succeeds, which is what leads on to the opening.
            wizard.kit.containerManager()->tell(QStringLiteral("openContainer"),
                                                {QVariant::fromValue(CoreApi::WrongPass)});
            QSignalSpy errors(wizard.service.get(), &RegistrationService::errorOccurred);
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("handleOpenContainerResult")));
            wizard.service->activate();
            QTRY_COMPARE(errors.count(), 1);
            QCOMPARE(errorText(errors), kRegistrationServiceUnknown);
        }
        {
            Wizard wizard;
            QSignalSpy errors(wizard.service.get(), &RegistrationService::errorOccurred);
            wizard.service->submitProfile(QStringLiteral("Alice"), QUrl(QStringLiteral("file:///a.png")));
            QTRY_COMPARE(wizard.profile.profiles.size(), 1);
            QCOMPARE(wizard.profile.profiles.first().displayName(), QStringLiteral("Alice"));
            QCOMPARE(wizard.profile.profiles.first().avatarUrl(), QUrl(QStringLiteral("file:///a.png")));
            QVERIFY(!wizard.service->busy());
            // Gives a late error the chance to arrive before the count is checked.
            QTest::qWait(0);
            QCOMPARE(errors.count(), 0);
            wizard.profile.answer = false;
            QTest::ignoreMessage(QtCriticalMsg,
                                 QRegularExpression(QStringLiteral("Unable to update self contact name")));
            wizard.service->submitProfile(QStringLiteral("Alice"), QUrl());
            QTRY_COMPARE(errors.count(), 1);
            QCOMPARE(errorText(errors), kRegistrationServiceUnknown);
        }
    }

    void accountStatesMoveTheWizard()
    {
        Wizard wizard;
        QSignalSpy completed(wizard.service.get(), &RegistrationService::authorizationCompleted);
        QSignalSpy profile(wizard.service.get(), &RegistrationService::profileSetupRequired);
        // Feeds the states 0 to 7 one after the other. Each of the two signals must come once over
        // the whole run, so a further state that also raised one would push its count to 2.
        for (int state = 0; state <= 7; ++state)
            wizard.accounts->setAccountState(AccountStateResult(state));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(profile.count(), 1);
    }

    // The code goes on while another request keeps the wizard busy, and busy stays as it was; a
    // refused code reaches the error box.
    void twoFACodeGoesOnWhileBusyAndItsErrorReachesTheErrorBox()
    {
        Wizard wizard;
        auto fake = wizard.kit.accountsManager();
        // The sign-in stays unanswered, which keeps the wizard busy for the whole two-factor
        // exchange.
        fake->hold(QStringLiteral("requestSignIn"));
        wizard.service->signIn(QStringLiteral("alice"), QStringLiteral("secret"));
        QVERIFY(wizard.service->busy());
        fake->tell(QStringLiteral("submit2FAValidationCode"),
                   {QVariant::fromValue(CoreApi::TwoFAValidationCodeCheckResult::WrongCode)});
        QSignalSpy errors(wizard.service.get(), &RegistrationService::errorOccurred);
        // Made after the sign-in has set busy, so a count of 0 means that the two-factor code
        // neither set nor cleared it.
        QSignalSpy busy(wizard.service.get(), &RegistrationService::busyChanged);
        wizard.service->submitTwoFACode(QStringLiteral("123456"));
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errorText(errors), QStringLiteral("Invalid code. Try again."));
        QCOMPARE(fake->calls(QStringLiteral("submit2FAValidationCode")).first().arguments,
                 QVariantList {QStringLiteral("123456")});
        QVERIFY(wizard.service->busy());
        QCOMPARE(busy.count(), 0);
        // The held sign-in must have reached the fake before it is released, so that there is a
        // call to answer.
        QTRY_COMPARE(fake->callCount(QStringLiteral("requestSignIn")), 1);
        fake->releaseHeld(QStringLiteral("requestSignIn"), {QVariant::fromValue(CoreApi::SignInResult::Ok)});
        wizard.kit.settle();
    }

    // Neither the phone number, a password, the two-factor key nor a code reaches the log.
    void secretsStayOutOfTheLog()
    {
        // The message handler is a plain function pointer, so the lambda can capture nothing and
        // has to write to static storage. The list outlives a run of the test and is therefore
        // cleared first.
        static QStringList messages;
        messages.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; });
        {
            // The inner block destroys the Wizard while the handler is still installed, so
            // messages logged during its destruction are collected too.
            Wizard wizard;
            wizard.service->submitPhoneNumber(QStringLiteral("+15550199"));
            QTRY_VERIFY(!wizard.service->busy());
            wizard.service->signIn(QStringLiteral("alice"), QStringLiteral("hunter2-secret"));
            QTRY_VERIFY(!wizard.service->busy());
            wizard.service->signUp(QStringLiteral("alice"), QStringLiteral("hunter2-secret"));
            QTRY_VERIFY(!wizard.service->busy());
            // The key is in both parts of the answer, alone and inside the URL, so one search for
            // it covers both.
            wizard.kit.accountsManager()->tell(QStringLiteral("gevIkr4ISFgqidxQkfDjrJpq"),
                                               {QStringLiteral("SECRETKEYZ"), QStringLiteral("otpauth://SECRETKEYZ")});
            QSignalSpy keys(wizard.accounts.get(), &AccountService::newTwoFAKey);
            wizard.accounts->requestNewTwoFAKey();
            // The three codes sent from here on differ only in their last digit, so the search for
            // 91827 finds any of them.
            wizard.accounts->enableTwoFA(QStringLiteral("SECRETKEYZ"), QStringLiteral("918273"));
            wizard.accounts->disableTwoFA(QStringLiteral("918274"));
            QSignalSpy errors(wizard.service.get(), &RegistrationService::errorOccurred);
            // A refused code takes the error path as well, so what is logged there is checked too.
            wizard.kit.accountsManager()->tell(
                QStringLiteral("submit2FAValidationCode"),
                {QVariant::fromValue(CoreApi::TwoFAValidationCodeCheckResult::WrongCode)});
            wizard.service->submitTwoFACode(QStringLiteral("918275"));
            QTRY_COMPARE(errors.count(), 1);
            QTRY_COMPARE(keys.count(), 1);
            wizard.kit.settle();
        }
        qInstallMessageHandler(previous);
        // With no messages the loop below would pass without checking anything, so this makes sure
        // that the handler did collect some.
        QVERIFY(!messages.isEmpty());
        for (const QString &message : qAsConst(messages)) {
            // The number is searched without its plus sign, so it is found in either spelling.
            QVERIFY2(!message.contains(QLatin1String("15550199")), qPrintable(message));
            QVERIFY2(!message.contains(QLatin1String("hunter2")), qPrintable(message));
            QVERIFY2(!message.contains(QLatin1String("SECRETKEYZ")), qPrintable(message));
            QVERIFY2(!message.contains(QLatin1String("91827")), qPrintable(message));
        }
    }
};

ZORBEL_TEST(TstRegistrationService)
#include "tst_registration_service.moc"
