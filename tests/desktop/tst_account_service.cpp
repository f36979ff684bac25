/*
 * Checks AccountService from both ends: what it passes to a fake core, and what comes back to its
 * callers as delegate answers or signals. A shared table of requests drives one test over the fake
 * core and one over a source that yields a null API, so a row added there is checked both ways.
 * The two-factor tests tell the fake which answer to give, call the service and compare the texts
 * its signals produced. Core answers arrive while events run, so those tests wait with the QTRY
 * macros, and an answer has to be told before the call it is meant for.
 */
#include "desktop_test_kit.h"
#include "services/account_service.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>

namespace account_service_test {

using Api = CoreApi::AccountsGeneratedInterface;

// One request as a caller makes it: the delegate, bound to receiver, counts its answers and keeps
// the first value (the result enum as an int).
struct Request
{
    // The name under which the fake takes told answers and records calls. It can differ from the
    // service's method: checkUsername is recorded as checkLogin.
    const char *coreOperation;
    // What the fake must have recorded, in the core's parameter order. Empty for operations that
    // take nothing from the caller.
    QVariantList coreArguments;
    // Makes the request on the given service. The answers list is written to when the answer
    // comes, so it has to live until then.
    std::function<void(AccountService &, QObject *receiver, QList<int> &answers)> make;
    QVariant failure; // what it answers at once without the accounts API
    // Every result enum of the accounts API is int-sized.
    int failureValue() const { return *static_cast<const int *>(failure.constData()); }
};

// Result is named at the call, and Rest lists whatever else the operation's delegate carries, such
// as a captcha image or a number, so one helper fits every signature in the table. The extra
// values are dropped.
template<typename Result, typename... Rest> auto counting(QObject *receiver, QList<int> &answers)
{
    // The list is captured by reference and gets one entry per answer, so a request answered twice
    // shows up as a size of 2.
    return Delegate<Result, Rest...>(receiver, [&answers](Result result, Rest...) { answers << int(result); });
}

// One row per core operation, each with a distinct name. The failure value serves twice: it is
// told to the fake as the core's answer in one test and expected without a core in the other.
QList<Request> requests()
{
    using namespace CoreApi;
    // Chosen to expose any change on the way: the password has non-ASCII letters and a trailing
    // space, the code a leading space. Trimming or a lossy conversion would make the recorded
    // arguments differ.
    const QString a = QStringLiteral("alice"), p = QStringLiteral("pässwörd "), c = QStringLiteral(" 12345");
    using Opt = const utility::optional<QByteArray> &;
    // The lambdas capture by value because they are called after this function has returned and
    // its local strings are gone.
    return {
        {"requestSignIn",
         {a, p},
         [=](AccountService &s, QObject *r, QList<int> &n) { s.requestSignIn(a, p, counting<SignInResult>(r, n)); },
         QVariant::fromValue(SignInResult::NetworkError)},
        {"requestNewAccountWithLoginWithoutCaptcha",
         {a, p},
         [=](AccountService &s, QObject *r, QList<int> &n) { s.requestSignUp(a, p, counting<NewAccountResult>(r, n)); },
         QVariant::fromValue(NewAccountResult::NetworkError)},
        {"checkLogin",
         {a},
         [=](AccountService &s, QObject *r, QList<int> &n) { s.checkUsername(a, counting<CheckLoginResult>(r, n)); },
         QVariant::fromValue(CheckLoginResult::NetworkError)},
        {"requestNewAccountWithPhone",
         {c},
         [=](AccountService &s, QObject *r, QList<int> &n) {
             s.requestNewAccountWithPhone(c, counting<NewAccountResult, int>(r, n));
         },
         QVariant::fromValue(NewAccountResult::NetworkError)},
        {"verifyConfirmationPhoneCodeV2",
         {c},
         [=](AccountService &s, QObject *r, QList<int> &n) {
             s.verifyConfirmationPhoneCode(c, counting<CodeVerificationResult, AccountSignInType>(r, n));
         },
         QVariant::fromValue(CodeVerificationResult::NetworkError)},
        {"requestNewPhoneCode",
         {},
         [=](AccountService &s, QObject *r, QList<int> &n) { s.requestNewPhoneCode(counting<OpResult, int>(r, n)); },
         QVariant::fromValue(OpResult::Fail)},
        {"requestNewAccountWithLogin",
         {a, p},
         [=](AccountService &s, QObject *r, QList<int> &n) {
             s.requestNewAccountWithLogin(a, p, counting<NewAccountResult, Opt, int>(r, n));
         },
         QVariant::fromValue(NewAccountResult::NetworkError)},
        {"changeLoginPassword",
         {p, a},
         [=](AccountService &s, QObject *r, QList<int> &n) {
             // The old password goes first. Using two different strings makes a swap of old and
             // new visible in the recorded arguments.
             s.changeAccountPassword(p, a, counting<ChangeLoginPasswordResult>(r, n));
         },
         QVariant::fromValue(ChangeLoginPasswordResult::NetworkError)},
        {"verifyCaptchaCode",
         {c},
         [=](AccountService &s, QObject *r, QList<int> &n) {
             s.verifyCaptchaCode(c, counting<CodeVerificationResult, Opt, int>(r, n));
         },
         QVariant::fromValue(CodeVerificationResult::NetworkError)},
        {"requestNewCaptcha",
         {},
         [=](AccountService &s, QObject *r, QList<int> &n) { s.requestNewCaptcha(counting<OpResult, Opt, int>(r, n)); },
         QVariant::fromValue(OpResult::Fail)},
        {"requestNewAccountWithEmail",
         {a},
         [=](AccountService &s, QObject *r, QList<int> &n) {
             s.requestNewAccountWithEmail(a, counting<NewAccountResult, int>(r, n));
         },
         QVariant::fromValue(NewAccountResult::NetworkError)},
        {"verifyConfirmationEmailCodeV2",
         {c},
         [=](AccountService &s, QObject *r, QList<int> &n) {
             s.verifyConfirmationEmailCode(c, counting<CodeVerificationResult, AccountSignInType>(r, n));
         },
         QVariant::fromValue(CodeVerificationResult::NetworkError)},
        {"requestNewEmailCode",
         {},
         [=](AccountService &s, QObject *r, QList<int> &n) { s.requestNewEmailCode(counting<OpResult, int>(r, n)); },
         QVariant::fromValue(OpResult::Fail)},
        {"disconnectFromServer",
         {},
         [=](AccountService &s, QObject *r, QList<int> &n) { s.disconnectFromServer(counting<OpResult>(r, n)); },
         QVariant::fromValue(OpResult::Fail)},
    };
}

// Builds a service whose API source hands out the kit's accounts manager. The source keeps its own
// shared pointer, so the manager stays alive as long as the service does, and calls seen through
// the kit are those the service made.
std::unique_ptr<AccountService> serviceOn(const FakeCoreKit &kit)
{
    // Kept as the fake's own type for now; the source casts it to the interface at each call.
    auto accounts = kit.accountsManager();
    return std::make_unique<AccountService>([accounts] { return std::static_pointer_cast<Api>(accounts); },
                                            AccountService::ServiceInfoSource());
}

// What the two-factor signals said, in order: "on", "off", "accepted", or the error text.
struct TwoFAAnswers
{
    // The lambdas capture this, so the object must stay where it was built: a copy or a moved
    // object would not be the one that receives the texts.
    explicit TwoFAAnswers(AccountService &service)
    {
        QObject::connect(&service, &AccountService::twoFAEnabled, &service,
                         [this](bool on) { said << QLatin1String(on ? "on" : "off"); });
        QObject::connect(&service, &AccountService::enableTwoFAError, &service,
                         [this](const QString &e) { said << e; });
        QObject::connect(&service, &AccountService::twoFACodeAccepted, &service,
                         [this] { said << QStringLiteral("accepted"); });
        QObject::connect(&service, &AccountService::twoFACodeError, &service, [this](const QString &e) { said << e; });
    }
    // One list for all four signals, so comparing it checks the order and the absence of extra
    // signals as well as the texts.
    QStringList said;
};

// The service over the fake core with its two-factor signals heard.
struct TwoFAFixture
{
    // The core's next answers of operation: the result enum R of that value.
    template<typename R> void tell(const char *operation, int result)
    {
        // The cast accepts numbers that have no enumerator, which is how the "unknown value" rows
        // reach the service.
        kit.accountsManager()->tell(QLatin1String(operation), {QVariant::fromValue(R(result))});
    }

    // Members are built in declaration order, and the order matters: the service needs the kit,
    // and the answers connect to the service.
    FakeCoreKit kit;
    std::unique_ptr<AccountService> service = serviceOn(kit);
    TwoFAAnswers answers {*service};
};

// The exact texts expected from the error signals. The result tables below map core values to
// them, so a changed wording in the service has to be changed here too.
const QString kInvalidCode = QStringLiteral("Invalid code. Try again.");
const QString kInternal = QStringLiteral("Internal error.");
const QString kNetwork = QStringLiteral("Network error.");
const QString kUnknown = QStringLiteral("Unknown error.");

} // namespace account_service_test

using namespace account_service_test;

// The account service over the fake core: every request reaches the core's operation with the
// caller's strings untouched and the core's answer reaches the caller; the account state; the
// idle rules; and the answers when there is no core.
class TstAccountService : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the first test function, so the core's types are registered before any of
    // them travels in a QVariant or a signal.
    void initTestCase() { Api::registerMetaTypes(); }

    void everyRequestReachesItsCoreOperationAndIsAnswered()
    {
        // One kit and one service serve all rows. The check for exactly one recorded call still
        // holds, as no two rows share an operation name.
        FakeCoreKit kit;
        auto service = serviceOn(kit);
        QObject receiver;
        for (const Request &request : requests()) {
            // A told answer that differs from the fake's default shows the core's value comes through.
            kit.accountsManager()->tell(QLatin1String(request.coreOperation), {request.failure});
            // Fresh for each row, so an answer counted here belongs to this request.
            QList<int> answers;
            request.make(*service, &receiver, answers);
            // The answer needs the event loop, so this runs events until it arrives and fails if
            // none has come after 5 s.
            QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 5000);
            QCOMPARE(answers.first(), request.failureValue());
            const auto calls = kit.accountsManager()->calls(QLatin1String(request.coreOperation));
            QVERIFY2(calls.size() == 1, request.coreOperation);
            QCOMPARE(calls.first().arguments, request.coreArguments);
        }
        // Takes no delegate, so the only thing to check is that the call reached the core, under
        // its longer name there.
        service->simulateCertificateExpired();
        QTRY_COMPARE(kit.accountsManager()->callCount(QStringLiteral("simulateDisconnectAndCertificateExpired")), 1);
    }

    // Without a core a caller waiting for its answer would wait for good: it gets its network or
    // failure value at once instead, and nothing else runs.
    void withoutCoreEveryRequestAnswersItsFailureAtOnce()
    {
        // The source returns a null pointer, which is how the service finds out that there is no
        // core.
        AccountService service([] { return std::shared_ptr<Api>(); }, AccountService::ServiceInfoSource());
        QSignalSpy states(&service, &AccountService::accountStateChanged);
        QObject receiver;
        for (const Request &request : requests()) {
            QList<int> answers;
            request.make(service, &receiver, answers);
            // Allows for an answer delivered through the event loop, but with a shorter limit than
            // over the fake core.
            QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 1000);
            QVERIFY2(answers.first() == request.failureValue(), request.coreOperation);
        }
        // These three have no caller to answer. Without a core they must return without harm and
        // leave the account state unreported.
        service.simulateCertificateExpired();
        service.updateAccountState();
        service.scheduleAccountStateUpdate();
        // Two rounds, so that work posted by the first round also gets its chance to emit before
        // the count is checked.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(states.count(), 0);
    }

    // Setting a state is a report, not just a change: the same value set twice gives two signals.
    // The idle flag further down behaves the other way and emits on change only.
    void accountStateIsStoredAndAlwaysEmitted()
    {
        AccountService service([] { return std::shared_ptr<Api>(); }, AccountService::ServiceInfoSource());
        // The state before anything has been read from a core or set.
        QCOMPARE(service.accountState(), CoreApi::AccountStateResult::NoAccountPresent);
        QSignalSpy states(&service, &AccountService::accountStateChanged);
        service.setAccountState(CoreApi::AccountStateResult::Ready);
        service.setAccountState(CoreApi::AccountStateResult::Ready);
        QCOMPARE(states.count(), 2);

        // The message must appear: QTest fails the test if an ignored message never comes. It
        // shows that a value without an enumerator is logged as invalid.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("AccountStateResult\\(<Invalid>\\)$")));
        // The unknown value is neither refused nor mapped to a known state; it is stored and
        // emitted as 7.
        service.setAccountState(CoreApi::AccountStateResult(7));
        QCOMPARE(int(service.accountState()), 7);
        QCOMPARE(states.count(), 3);
        QCOMPARE(int(states.last().first().value<CoreApi::AccountStateResult>()), 7);
    }

    // Each scheduled update is one read of the core's state, applied on the GUI thread.
    void scheduledUpdatesAreNotMerged()
    {
        FakeCoreKit kit;
        kit.accountsManager()->setAccountState(CoreApi::AccountStateResult::NeedSetUserName);
        auto service = serviceOn(kit);
        QSignalSpy states(service.get(), &AccountService::accountStateChanged);
        service->scheduleAccountStateUpdate();
        service->scheduleAccountStateUpdate();
        // Nothing may be emitted inside the calls themselves; both reports come later, once events
        // run.
        QCOMPARE(states.count(), 0);
        QTRY_COMPARE(states.count(), 2);
        QCOMPARE(service->accountState(), CoreApi::AccountStateResult::NeedSetUserName);
        // Two reports could also come from a single read, so the core's own count is checked too.
        QCOMPARE(kit.accountsManager()->callCount(QStringLiteral("getAccountState")), 2);
    }

    // The core's callbacks turn into service signals between start() and stop(), and the state
    // callback also updates the stored state.
    void coreSignalsArriveWhileStarted()
    {
        FakeCoreKit kit;
        auto service = serviceOn(kit);
        QSignalSpy states(service.get(), &AccountService::accountStateChanged);
        QSignalSpy certificates(service.get(), &AccountService::certificatesUpdated);
        service->start();
        QVERIFY(kit.accountsManager()->emitCallback("callbackCurrentAccountStateChanged",
                                                    {QVariant::fromValue(CoreApi::AccountStateResult::Ready)}));
        QVERIFY(kit.accountsManager()->emitCallback("callbackCertificatesUpdated"));
        QTRY_COMPARE(states.count(), 1);
        QTRY_COMPARE(certificates.count(), 1);
        QCOMPARE(service->accountState(), CoreApi::AccountStateResult::Ready);

        // From here on the fake still emits both callbacks, but the counts must stay at 1. Their
        // absence cannot be waited for directly, so a later request marks the point by which they
        // would have shown.
        service->stop();
        kit.accountsManager()->emitCallback("callbackCertificatesUpdated");
        QVERIFY(
            kit.accountsManager()->emitCallback("callbackCurrentAccountStateChanged",
                                                {QVariant::fromValue(CoreApi::AccountStateResult::NoAccountPresent)}));
        // A request after them is answered after them: by then they would have arrived.
        QList<int> answers;
        QObject receiver;
        service->checkUsername(QStringLiteral("x"), counting<CoreApi::CheckLoginResult>(&receiver, answers));
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(states.count(), 1);
        QCOMPARE(certificates.count(), 1);
    }

    // The result column holds the raw number of the core's query result, turned into the enum by
    // tell().
    void twoFAQueryResults_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("said");
        // A failed query is no "off": the switch keeps its state and the user sees why.
        QTest::newRow("failed") << 0 << kNetwork;
        QTest::newRow("off") << 1 << QStringLiteral("off");
        QTest::newRow("on") << 2 << QStringLiteral("on");
        // Unlike 0, which is an error, a value the service does not know counts as "off".
        QTest::newRow("unknown value") << 7 << QStringLiteral("off");
    }
    void twoFAQueryResults()
    {
        QFETCH(int, result);
        QFETCH(QString, said);
        TwoFAFixture f;
        f.tell<CoreApi::TwoFAEnabledResult>("requestTwoFAEnabled", result);
        f.service->updateTwoFAEnabled();
        QTRY_COMPARE(f.answers.said, QStringList {said});
    }

    // The queries column is how many times the service asks for the two-factor state after the
    // switch. In the "ok" row it is 1, and that query's answer is what produces "on"; the other
    // rows give one error text and no query.
    void twoFASwitchResults_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<int>("queries");
        QTest::newRow("ok") << 0 << QStringList {QStringLiteral("on")} << 1;
        QTest::newRow("invalid params") << 1 << QStringList {kInternal} << 0;
        QTest::newRow("new key code wrong") << 2 << QStringList {kInvalidCode} << 0;
        QTest::newRow("old key code wrong") << 3 << QStringList {kInvalidCode} << 0;
        QTest::newRow("server error") << 4 << QStringList {kInternal} << 0;
        // An unknown result is treated as a failure, with the internal error text and no query.
        QTest::newRow("unknown value") << 9 << QStringList {kInternal} << 0;
    }
    // Only a switch that went through asks anew, once; a failed one leaves the last report.
    void twoFASwitchResults()
    {
        QFETCH(int, result);
        QFETCH(QStringList, said);
        QFETCH(int, queries);
        TwoFAFixture f;
        f.tell<CoreApi::Set2FAKeyResult>("setAccount2FAKey", result);
        // Told in every row, so a query wrongly made after a failed switch would add an "on"
        // behind the error text.
        f.tell<CoreApi::TwoFAEnabledResult>("requestTwoFAEnabled", int(CoreApi::TwoFAEnabledResult::Enabled));
        f.service->enableTwoFA(QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("123456"));
        QTRY_COMPARE(f.answers.said, said);
        // QTRY_COMPARE returns at the first match and would miss a signal that comes later.
        // Letting the kit settle and running events before comparing again catches it.
        f.kit.settle();
        QCoreApplication::processEvents();
        QCOMPARE(f.answers.said, said);
        QCOMPARE(f.kit.accountsManager()->callCount(QStringLiteral("requestTwoFAEnabled")), queries);
        const auto calls = f.kit.accountsManager()->calls(QStringLiteral("setAccount2FAKey"));
        QCOMPARE(calls.size(), 1);
        // The code is second and the third string is empty when a key is set. The third place is
        // for the code that proves an old key.
        QCOMPARE(calls.first().arguments,
                 QVariantList({QStringLiteral("JBSWY3DPEHPK3PXP"), QStringLiteral("123456"), QString()}));
    }

    // Switching off is a switch with no key, the code proving the old one.
    void enablingWithoutKeyIsDisabling()
    {
        // Nothing is told here: the fake's default answers let both switches succeed and both
        // queries report "off".
        TwoFAFixture f;
        f.service->enableTwoFA(QString(), QStringLiteral("654321"));
        f.service->disableTwoFA(QStringLiteral("654321"));
        QTRY_COMPARE(f.answers.said, QStringList({QStringLiteral("off"), QStringLiteral("off")}));
        const auto calls = f.kit.accountsManager()->calls(QStringLiteral("setAccount2FAKey"));
        QCOMPARE(calls.size(), 2);
        // With an empty key the code moves from the second place to the third. disableTwoFA() must
        // produce exactly the same call as enableTwoFA() with no key.
        QCOMPARE(calls.at(0).arguments, QVariantList({QString(), QString(), QStringLiteral("654321")}));
        QCOMPARE(calls.at(1).arguments, calls.at(0).arguments);
    }

    // Not the same mapping as for the switch: here 1 is the wrong code, 3 is the network error,
    // and 2, 4 and numbers without a meaning share the unknown error.
    void twoFACodeResults_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("said");
        QTest::newRow("accepted") << 0 << QStringLiteral("accepted");
        QTest::newRow("wrong") << 1 << kInvalidCode;
        QTest::newRow("two") << 2 << kUnknown;
        QTest::newRow("network") << 3 << kNetwork;
        QTest::newRow("four") << 4 << kUnknown;
        QTest::newRow("unknown value") << 9 << kUnknown;
    }
    void twoFACodeResults()
    {
        QFETCH(int, result);
        QFETCH(QString, said);
        TwoFAFixture f;
        f.tell<CoreApi::TwoFAValidationCodeCheckResult>("submit2FAValidationCode", result);
        // The leading zero matters: a code handled as a number would reach the core as 12345.
        f.service->submitTwoFACode(QStringLiteral("012345"));
        QTRY_COMPARE(f.answers.said, QStringList {said});
        QCOMPARE(f.kit.accountsManager()->calls(QStringLiteral("submit2FAValidationCode")).first().arguments,
                 QVariantList {QStringLiteral("012345")});
    }

    // Two submissions in one turn both reach the core and are answered in order.
    void twoCodesInOneTurnAreAnsweredInOrder()
    {
        TwoFAFixture f;
        auto fake = f.kit.accountsManager();
        const QString name = QStringLiteral("submit2FAValidationCode");
        // The hook sets the answer from inside the call, so each submission gets its own. The
        // first call tells WrongCode and installs the next hook, which tells Ok: 111111 gives the
        // invalid code text, then 222222 gives "accepted".
        fake->runInside(name, [fake, name] {
            fake->tell(name, {QVariant::fromValue(CoreApi::TwoFAValidationCodeCheckResult::WrongCode)});
            fake->runInside(name, [fake, name] {
                fake->tell(name, {QVariant::fromValue(CoreApi::TwoFAValidationCodeCheckResult::Ok)});
            });
        });
        // No events run between the two calls, so the second is made before the first has been
        // reported.
        f.service->submitTwoFACode(QStringLiteral("111111"));
        f.service->submitTwoFACode(QStringLiteral("222222"));
        QTRY_COMPARE(f.answers.said, QStringList({kInvalidCode, QStringLiteral("accepted")}));
        const auto calls = fake->calls(name);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(1).arguments, QVariantList {QStringLiteral("222222")});
    }

    // The key is made on the core's thread but handed over on the GUI thread, one per request, in
    // order; an empty key comes as it is.
    void newKeysArriveInOrderOnTheGuiThread()
    {
        FakeCoreKit kit;
        auto service = serviceOn(kit);
        auto fake = kit.accountsManager();
        const QString name = QStringLiteral("gevIkr4ISFgqidxQkfDjrJpq");
        // The same chained hooks as for the codes: the first request is answered with KEYONE, the
        // second with KEYTWO and an empty URL.
        fake->runInside(name, [fake, name] {
            fake->tell(name, {QStringLiteral("KEYONE"), QStringLiteral("otpauth://totp/a?secret=KEYONE")});
            fake->runInside(name, [fake, name] { fake->tell(name, {QStringLiteral("KEYTWO"), QString()}); });
        });
        QStringList keys;
        QList<QThread *> threads;
        // A direct connection runs the lambda on the thread that emits. With a queued or automatic
        // one it could be moved to this thread first, and the check below would pass even if the
        // service emitted on the core's thread.
        connect(
            service.get(), &AccountService::newTwoFAKey, this,
            [&](const QString &key) {
                keys << key;
                threads << QThread::currentThread();
            },
            Qt::DirectConnection);
        service->requestNewTwoFAKey();
        service->requestNewTwoFAKey();
        QTRY_COMPARE(keys, QStringList({QStringLiteral("KEYONE"), QStringLiteral("KEYTWO")}));
        // Both entries must be the test's thread, which is the GUI thread here.
        QCOMPARE(threads, QList<QThread *>({QThread::currentThread(), QThread::currentThread()}));

        // Told after the first two keys have arrived, so it applies to the third request alone.
        // The wait is on the list's size, because an empty key says little by itself.
        fake->tell(name, {QString(), QString()});
        service->requestNewTwoFAKey();
        QTRY_COMPARE(keys.size(), 3);
        QCOMPARE(keys.last(), QString());
    }

    // A settings switch or the code page waiting for an answer gets one at once without a core.
    void withoutCoreTwoFAOperationsAnswerNetworkError()
    {
        AccountService service([] { return std::shared_ptr<Api>(); }, AccountService::ServiceInfoSource());
        TwoFAAnswers answers(service);
        QSignalSpy keys(&service, &AccountService::newTwoFAKey);
        service.updateTwoFAEnabled();
        service.requestNewTwoFAKey();
        service.enableTwoFA(QStringLiteral("KEY"), QStringLiteral("123456"));
        service.disableTwoFA(QStringLiteral("123456"));
        service.submitTwoFACode(QStringLiteral("123456"));
        // Compared without waiting: the five calls must have answered before they returned, one
        // network error each.
        QCOMPARE(answers.said, QStringList({kNetwork, kNetwork, kNetwork, kNetwork, kNetwork}));
        QCoreApplication::processEvents();
        // The key request reports its failure through the error signal, never as an empty key,
        // which a core may really send.
        QCOMPARE(keys.count(), 0);
    }

    // Walks one service through active, idle, active and idle again, with a running count of
    // userIdleChanged. Each step builds on the state and count left by the one before, so the
    // order cannot be changed freely.
    void idleRules()
    {
        AccountService service([] { return std::shared_ptr<Api>(); }, AccountService::ServiceInfoSource());
        QCOMPARE(service.userIdleInterval(), 3000);
        QSignalSpy idle(&service, &AccountService::userIdleChanged);
        // The wait does not start by itself; the first user action starts it.
        QVERIFY(!service.isUserIdleTimerActive());

        // An action while active says nothing and (re)starts the wait.
        service.onUserLastActionTimeChanged(1);
        QCOMPARE(idle.count(), 0);
        QVERIFY(service.isUserIdleTimerActive());

        // Focus lost while active: idle at once, and the wait is over, so no second emission.
        service.onUserFocusLost();
        QCOMPARE(idle.count(), 1);
        QCOMPARE(idle.last().first().toBool(), true);
        QVERIFY(!service.isUserIdleTimerActive());
        service.onUserFocusLost();
        QCOMPARE(idle.count(), 1);

        // An action while idle: active again before the wait restarts.
        service.setUserIdleInterval(1);
        // The interval was cut to 1 beforehand, so the wait started by this action ends quickly
        // instead of after the default 3000.
        service.onUserLastActionTimeChanged(2);
        QCOMPARE(idle.count(), 2);
        QCOMPARE(idle.last().first().toBool(), false);
        // No events have run since the action, so even an interval of 1 cannot have ended yet.
        QVERIFY(service.isUserIdleTimerActive());

        // The wait runs out: idle, once.
        QTRY_COMPARE(idle.count(), 3);
        QCOMPARE(idle.last().first().toBool(), true);
        QVERIFY(service.userIsIdle());
        // A timer firing when the user is already idle adds no signal.
        service.onUserIdleTimerFire();
        QCOMPARE(idle.count(), 3);

        // Setting the flag to its current value is silent, so the count stays at 3; the real
        // change to false brings it to 4.
        service.setUserIdle(true);
        QCOMPARE(idle.count(), 3);
        service.setUserIdle(false);
        QCOMPARE(idle.count(), 4);
    }
};

ZORBEL_TEST(TstAccountService)
#include "tst_account_service.moc"
