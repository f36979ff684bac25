#include "accounts_test_support.h"
#include "core_log_capture.h"
#include "headless_processes.h"
#include "test_registry.h"

#include "platform/core_start.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/models/device_model/device_model_interface.h"
#include "core/models/service_info/service_info_model_interface.h"
#include "core/network/frontend_connection.h"
#include "core/storages/local_settings_storage.h"
#include "core/utils/crypto/otp_utils.h"

#include <QtTest>

#include <atomic>

using namespace CoreApi;
using zorbel::test::E2eClient;
using zorbel::test::op;
using zorbel::test::accounts::AccountsCore;
using zorbel::test::accounts::Answers;
using zorbel::test::accounts::kAnswerMs;

namespace {

const QString kLogin = QStringLiteral("carol_controller");
const QString kPassword = QStringLiteral("carol's long secret phrase");
const QString kTakenLogin = QStringLiteral("someone_else");
const QString kFreeLogin = QStringLiteral("nobody_yet");
const QString kExportPassword = QStringLiteral("the export's own passphrase");

// The frontend's request code of a login check.
const QString kCheckLoginCode = QStringLiteral("0x08C3");

} // namespace

// The public accounts API through the process's core and the test service, in the order one account lives: the input
// checks, a login check, the sign-up by login and its own contact, the online transitions, a demand to sign in again,
// two-factor sign-in, the keys, and a restart of the core.
class TstAccountsController : public QObject
{
    Q_OBJECT

    AccountsCore core_;
    std::unique_ptr<CoreLogCapture> logs_;
    // Every secret the account's operations were given; none may reach a log line.
    QStringList secrets_;
    qint64 ownContactId_ = 0;

    // Takes the client offline: new connections get no TLS answer and the open one is closed.
    bool goOffline()
    {
        if (core_.service().command(op("config", {{QStringLiteral("tls"), QStringLiteral("silent")}})).isEmpty())
            return false;
        if (core_.service().command(op("close")).isEmpty())
            return false;
        return core_.waitOnline(false);
    }
    bool comeOnline()
    {
        if (core_.service().command(op("config", {{QStringLiteral("tls"), QStringLiteral("on")}})).isEmpty())
            return false;
        // An attempt made while handshakes went unanswered would wait out its own time-out first:
        // closed, it is tried again at once, and now answered. With no such attempt there is
        // nothing to close, and the answer is an error.
        core_.service().command(op("close"));
        return core_.waitOnline(true, 2 * kAnswerMs);
    }

    QString ownContactName()
    {
        QString name;
        core_.onCore([&] { core_.contacts()->getContactName(core_.accounts()->getSelfContactId(), name); });
        return name;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(core_.bringUp(), qPrintable(zorbel::test::ServiceCoreFixture::failure()));
        // One core per process: the account's life starts from none.
        bool registered = true;
        core_.onCore([&] { registered = core_.accounts()->isRegistered(); });
        if (registered)
            QSKIP("needs the process's core without an account: run the class on its own, as CTest does");
        logs_ = std::make_unique<CoreLogCapture>();
        secrets_ << kPassword << kExportPassword;
    }

    void handedOutByTheApiRoot()
    {
        const auto again = core_.fixture().core()->createAccountManager();
        QCOMPARE(again.get(), static_cast<AccountsGeneratedInterface *>(core_.controller().get()));
        QCOMPARE(core_.controller()->thread(), core_.fixture().core()->thread());
        // The container is open: the controller came up with the models it stands on.
        QVERIFY(core_.controller()->isInitialized());
    }

    void inputChecksAnswerAtOnce_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("input");
        // The answer's values; an optional byte array counts 1 when engaged, 0 when empty.
        QTest::addColumn<QList<int>>("answer");
        const QString phone = QStringLiteral("+14155550123");
        const QString email = QStringLiteral("carol@example.org");
        QTest::newRow("sign-in with a phone number") << "signIn" << phone << QList<int> {1};
        QTest::newRow("sign-in with an e-mail address") << "signIn" << email << QList<int> {1};
        QTest::newRow("sign-in with no login") << "signIn" << QString() << QList<int> {1};
        QTest::newRow("login check of an e-mail address") << "checkLogin" << email << QList<int> {1};
        QTest::newRow("login check of a login too short") << "checkLogin"
                                                          << "ab" << QList<int> {1};
        QTest::newRow("login check of a login too long")
            << "checkLogin" << QString(300, QLatin1Char('c')) << QList<int> {1};
        QTest::newRow("login sign-up with a phone number") << "newAccountWithLogin" << phone << QList<int> {1, 0, -1};
        QTest::newRow("login sign-up without captcha, e-mail")
            << "newAccountWithLoginWithoutCaptcha" << email << QList<int> {1};
        QTest::newRow("phone sign-up with letters") << "newAccountWithPhone"
                                                    << "+1415555abcd" << QList<int> {1, -1};
        QTest::newRow("phone sign-up without the plus") << "newAccountWithPhone"
                                                        << "14155550123" << QList<int> {1, -1};
        QTest::newRow("phone sign-up with a login") << "newAccountWithPhone" << kLogin << QList<int> {1, -1};
        QTest::newRow("e-mail sign-up without an at") << "newAccountWithEmail"
                                                      << "carol.example.org" << QList<int> {1, -1};
        QTest::newRow("e-mail sign-up with a phone number") << "newAccountWithEmail" << phone << QList<int> {1, -1};
    }

    // A refused input is answered inside the call; the model is not asked (the account state stays), no own contact is
    // made and no account flag changes.
    void inputChecksAnswerAtOnce()
    {
        QFETCH(QString, operation);
        QFETCH(QString, input);
        QFETCH(QList<int>, answer);
        const auto &controller = core_.controller();
        QList<QList<int>> answers;
        AccountStateResult before {};
        AccountStateResult after {};
        bool flagsBefore[2] {};
        bool flagsAfter[2] {};
        const auto readFlags = [&](bool *flags) {
            flags[0] = controller->getValue(AccountsController::kNeedUpdateSelfTag).toBool();
            flags[1] = controller->getValue(AccountsController::kNeedCheckPublishMyDataWithCredentialAsName).toBool();
        };
        core_.onCore([&] {
            before = core_.accounts()->getAccountState();
            readFlags(flagsBefore);
            const auto one = [&answers](auto result) { answers.append({int(result)}); };
            const auto two = [&answers](auto result, int interval) { answers.append({int(result), interval}); };
            if (operation == QLatin1String("signIn"))
                controller->requestSignIn(input, kPassword,
                                          AccountsGeneratedInterface::SignInResultDelegate::direct(one));
            else if (operation == QLatin1String("checkLogin"))
                controller->checkLogin(input, AccountsGeneratedInterface::CheckLoginResultDelegate::direct(one));
            else if (operation == QLatin1String("newAccountWithLogin"))
                controller->requestNewAccountWithLogin(
                    input, kPassword,
                    AccountsGeneratedInterface::NewAccountWithLoginResultDelegate::direct(
                        [&answers](NewAccountResult result, const utility::optional<QByteArray> &captcha,
                                   int interval) {
                            answers.append({int(result), captcha ? 1 : 0, interval});
                        }));
            else if (operation == QLatin1String("newAccountWithLoginWithoutCaptcha"))
                controller->requestNewAccountWithLoginWithoutCaptcha(
                    input, kPassword,
                    AccountsGeneratedInterface::NewAccountWithLoginWithoutCaptchaResultDelegate::direct(one));
            else if (operation == QLatin1String("newAccountWithPhone"))
                controller->requestNewAccountWithPhone(
                    input, AccountsGeneratedInterface::NewAccountWithPhoneResultDelegate::direct(two));
            else if (operation == QLatin1String("newAccountWithEmail"))
                controller->requestNewAccountWithEmail(
                    input, AccountsGeneratedInterface::NewAccountWithEmailResultDelegate::direct(two));
            after = core_.accounts()->getAccountState();
            readFlags(flagsAfter);
        });
        QCOMPARE(answers, QList<QList<int>> {answer});
        QCOMPARE(after, before);
        QCOMPARE(flagsAfter[0], flagsBefore[0]);
        QCOMPARE(flagsAfter[1], flagsBefore[1]);
        utility::optional<qint64> contact;
        core_.onCore([&] {
            contact = core_.contacts()->getIdQuery({zorbel::vcard::credentialHash(input), {}, {}, {}});
        });
        QVERIFY2(!contact, "a refused input made a contact");
    }

    // The first check's answer comes only after the second was asked: it belongs to no caller any more, the first
    // delegate is never called and the second gets its own answer.
    void aNewerLoginCheckTakesTheAnswer()
    {
        QVERIFY(!core_.service().command(op("user", {{QStringLiteral("login"), kTakenLogin}})).isEmpty());
        QVERIFY(!core_.service()
                     .command(op("stateful", {{QStringLiteral("late"), QJsonObject {{kCheckLoginCode, 1}}}}))
                     .isEmpty());
        Answers<CheckLoginResult> first;
        Answers<CheckLoginResult> second;
        core_.onCore([&] {
            core_.controller()->checkLogin(kTakenLogin, first.posted());
            core_.controller()->checkLogin(kFreeLogin, second.posted());
        });
        // Whichever request came first is answered late.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QJsonArray held
                    = core_.service().command(op("groups_state")).value(QStringLiteral("held")).toArray();
                return !held.isEmpty();
            },
            kAnswerMs));
        QCOMPARE(core_.service()
                     .command(op("release", {{QStringLiteral("code"), kCheckLoginCode}}))
                     .value(QStringLiteral("parts"))
                     .toInt(),
                 1);
        QVERIFY(second.waitFor());
        // A third check, answered after the late one on the same connection, closes the window.
        Answers<CheckLoginResult> third;
        core_.onCore([&] { core_.controller()->checkLogin(kTakenLogin, third.posted()); });
        QVERIFY(third.waitFor());
        QCOMPARE(third.values, (QList<std::tuple<CheckLoginResult>> {std::make_tuple(CheckLoginResult::Taken)}));
        QCOMPARE(second.values, (QList<std::tuple<CheckLoginResult>> {std::make_tuple(CheckLoginResult::Free)}));
        QVERIFY(first.values.isEmpty());
    }

    // The own contact is made hidden before the model is asked and both flags are set. At the next online the own
    // contact is refreshed from the server: while the server has no card for the new user the refresh fails and
    // everything stays for the next transition; once it has one without a name, the contact is named after the login
    // and published.
    void loginSignUpPublishesTheOwnContactNamedAfterTheLogin()
    {
        QList<UpdateContactResult> ownUpdates;
        connect(core_.contacts().get(), &ContactsModelInterface::callbackContactUpdateResult, this,
                [this, &ownUpdates](qlonglong contact, UpdateContactResult result) {
                    if (contact == ownContactId_)
                        ownUpdates.append(result);
                });
        Answers<NewAccountResult> signedUp;
        bool hidden = false;
        bool flags[2] {};
        core_.onCore([&] {
            core_.controller()->requestNewAccountWithLoginWithoutCaptcha(kLogin, kPassword, signedUp.posted());
            ownContactId_ = core_.accounts()->getSelfContactId();
            core_.contacts()->isContactHidden(ownContactId_, hidden);
            flags[0] = core_.controller()->getValue(AccountsController::kNeedUpdateSelfTag).toBool();
            flags[1] = core_.controller()
                           ->getValue(AccountsController::kNeedCheckPublishMyDataWithCredentialAsName)
                           .toBool();
        });
        QVERIFY(ownContactId_ != 0);
        QVERIFY(hidden);
        QVERIFY(flags[0]);
        QVERIFY(flags[1]);
        QVERIFY(signedUp.waitFor(1, 2 * kAnswerMs));
        QCOMPARE(signedUp.values, (QList<std::tuple<NewAccountResult>> {std::make_tuple(NewAccountResult::Ok)}));
        QVERIFY(core_.waitOnline(true));

        QVERIFY(QTest::qWaitFor([&] { return !ownUpdates.isEmpty(); }, kAnswerMs));
        QCOMPARE(ownUpdates.first(), UpdateContactResult::NotFound);
        QVERIFY(core_.accountFlag(AccountsController::kNeedUpdateSelfTag));
        QVERIFY(core_.accountFlag(AccountsController::kNeedCheckPublishMyDataWithCredentialAsName));
        QVERIFY(ownContactName().isEmpty());
        QVERIFY(core_.serviceUser(kLogin).value(QStringLiteral("vcard")).toString().isEmpty());

        zorbel::vcard::VCard unnamed;
        unnamed.credentials.append({kLogin, {}, 0});
        QVERIFY(
            !core_.service()
                 .command(op("user",
                             {{QStringLiteral("login"), kLogin},
                              {QStringLiteral("vcard"), QString::fromLatin1(zorbel::vcard::pack(unnamed).toHex())}}))
                 .isEmpty());
        QVERIFY(goOffline());
        QVERIFY(comeOnline());
        QVERIFY(QTest::qWaitFor([&] { return !core_.accountFlag(AccountsController::kNeedUpdateSelfTag); }, kAnswerMs));
        QVERIFY(!core_.accountFlag(AccountsController::kNeedCheckPublishMyDataWithCredentialAsName));
        // The flags are read on the core's thread, while the model's answer comes to this thread
        // through its event queue: it may still wait there when the flags read cleared.
        QVERIFY(QTest::qWaitFor([&] { return ownUpdates.last() == UpdateContactResult::Ok; }, kAnswerMs));
        QCOMPARE(ownContactName(), kLogin);
        // Published: the service holds the card named after the login, and the account knows it.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QByteArray card = QByteArray::fromHex(
                    core_.serviceUser(kLogin).value(QStringLiteral("vcard")).toString().toLatin1());
                return zorbel::vcard::parse(card, false).name == kLogin;
            },
            kAnswerMs));
        QVERIFY(QTest::qWaitFor(
            [&] {
                bool published = false;
                core_.onCore([&] { published = core_.accounts()->isAccountNamePublished(); });
                return published;
            },
            kAnswerMs));
        disconnect(core_.contacts().get(), nullptr, this, nullptr);
    }

    void onLoginedDelegateWhileOnlineIsAnsweredAtOnce()
    {
        QVERIFY(core_.online());
        Answers<SignInResult> logined;
        core_.onCore([&] { core_.controller()->setOnLoginedDelegate(logined.direct()); });
        QCOMPARE(logined.values, (QList<std::tuple<SignInResult>> {std::make_tuple(SignInResult::Ok)}));
    }

    // Offline, an on-logined delegate waits for the next transition to online, and a newer one replaces it; that
    // transition runs the own-contact housekeeping again.
    void theNextOnlineAnswersTheNewestOnLoginedDelegate()
    {
        QVERIFY(goOffline());
        Answers<SignInResult> replaced;
        Answers<SignInResult> newest;
        core_.onCore([&] {
            core_.controller()->setOnLoginedDelegate(replaced.posted());
            core_.controller()->setOnLoginedDelegate(newest.posted());
        });
        core_.setAccountFlag(AccountsController::kNeedUpdateSelfTag, true);
        QVERIFY(comeOnline());
        QVERIFY(newest.waitFor());
        QCOMPARE(newest.values, (QList<std::tuple<SignInResult>> {std::make_tuple(SignInResult::Ok)}));
        // The refresh ran again and cleared its flag.
        QVERIFY(QTest::qWaitFor([&] { return !core_.accountFlag(AccountsController::kNeedUpdateSelfTag); }, kAnswerMs));
        QVERIFY(replaced.values.isEmpty());
        // Staying online is no transition: an answered delegate is not answered again.
        QCOMPARE(newest.values.size(), 1);
    }

    // A demand to sign in again shows as state 6 from the call on, until the renewal's new certificates arrive; the
    // model's own state then comes back.
    void expiredCertificatesShowUntilTheRenewalsCertificates()
    {
        const auto &controller = core_.controller();
        QList<AccountStateResult> announced;
        connect(controller.get(), &AccountsGeneratedInterface::callbackCurrentAccountStateChanged, this,
                [&announced](AccountStateResult state) { announced.append(state); });
        std::atomic<int> stateAtUpdate {-1};
        std::atomic<int> updates {0};
        const auto watch = connect(
            controller.get(), &AccountsGeneratedInterface::callbackCertificatesUpdated, controller.get(),
            [&] {
                stateAtUpdate.store(int(controller->getAccountState()));
                ++updates;
            },
            Qt::DirectConnection);
        AccountStateResult rightAfter {};
        core_.onCore([&] {
            controller->simulateDisconnectAndCertificateExpired();
            rightAfter = controller->getAccountState();
        });
        QCOMPARE(rightAfter, AccountStateResult::NeedRepeatAuthorization);
        QVERIFY(QTest::qWaitFor([&] { return updates.load() > 0; }, 2 * kAnswerMs));
        disconnect(watch);
        // The API's listeners heard of the certificates while the state still said so.
        QCOMPARE(stateAtUpdate.load(), int(AccountStateResult::NeedRepeatAuthorization));
        AccountStateResult model {};
        AccountStateResult shown {};
        core_.onCore([&] {
            model = core_.accounts()->getAccountState();
            shown = controller->getAccountState();
        });
        QCOMPARE(shown, model);
        QVERIFY(model != AccountStateResult::NeedRepeatAuthorization);
        QVERIFY(QTest::qWaitFor([&] { return announced.size() >= 2; }, kAnswerMs));
        QCOMPARE(announced.first(), AccountStateResult::NeedRepeatAuthorization);
        QCOMPARE(announced.last(), model);
        disconnect(controller.get(), nullptr, this, nullptr);
    }

    // A demand to sign in again answered by a password sign-in: the new certificates come in the middle of it, and no
    // state that says the sign-in still runs follows them; the account ends Ready.
    void aPasswordSignInAnswersTheDemand()
    {
        const auto &controller = core_.controller();
        QStringList heard;
        // Heard on this thread, in the order the core said them, while the test runs.
        QObject listening;
        connect(controller.get(), &AccountsGeneratedInterface::callbackCurrentAccountStateChanged, &listening,
                [&heard](AccountStateResult state) { heard << QString::number(int(state)); });
        connect(controller.get(), &AccountsGeneratedInterface::callbackCertificatesUpdated, &listening,
                [&heard] { heard << QStringLiteral("certificates"); });
        const auto info = core_.fixture().member<ServiceInfoModelInterface>("serviceInfoModel_");
        core_.onCore([&] { emit info->callbackNeedRepeatAuthorization(ReauthorizeReason::CertificatesExpired); });
        Answers<SignInResult> signedIn;
        core_.onCore([&] { controller->requestSignIn(kLogin, kPassword, signedIn.posted()); });
        QVERIFY(signedIn.waitFor(1, 2 * kAnswerMs));
        QCOMPARE(signedIn.values, (QList<std::tuple<SignInResult>> {std::make_tuple(SignInResult::Ok)}));
        const QString ready = QString::number(int(AccountStateResult::Ready));
        QVERIFY2(
            QTest::qWaitFor([&] { return heard.contains(QStringLiteral("certificates")) && heard.last() == ready; },
                            kAnswerMs),
            qPrintable(heard.join(QLatin1Char(' '))));
        const QStringList afterCertificates = heard.mid(heard.indexOf(QStringLiteral("certificates")) + 1);
        QVERIFY2(
            !afterCertificates.contains(QString::number(int(AccountStateResult::AccountRepeatAuthorizationInProcess))),
            qPrintable(heard.join(QLatin1Char(' '))));
        QCOMPARE(heard.first(), QString::number(int(AccountStateResult::NeedRepeatAuthorization)));
        AccountStateResult shown {};
        core_.onCore([&] { shown = controller->getAccountState(); });
        QCOMPARE(shown, AccountStateResult::Ready);
    }

    // Two-factor sign-in switched on with a new secret and a code of it (RFC 6238): set, and then reported on by the
    // server.
    void twoFactorSignInSwitchedOn()
    {
        QPair<QString, QString> made;
        core_.onCore([&] { made = core_.controller()->getNew2FASecretKeyAndUrl(); });
        QVERIFY(!made.first.isEmpty());
        QVERIFY(made.second.startsWith(QStringLiteral("otpauth://totp/")));
        const int code = otputils::getValidationCodeForKeyAndTimeslot(made.first.toLatin1(), 0);
        QVERIFY(code >= 0);
        const QString codeText = QStringLiteral("%1").arg(code, 6, 10, QLatin1Char('0'));
        secrets_ << made.first << made.second << codeText;

        Answers<Set2FAKeyResult> set;
        core_.onCore([&] { core_.controller()->setAccount2FAKey(made.first, codeText, QString(), set.posted()); });
        QVERIFY(set.waitFor());
        QCOMPARE(set.values, (QList<std::tuple<Set2FAKeyResult>> {std::make_tuple(Set2FAKeyResult::Ok)}));
        QVERIFY(core_.serviceUser(kLogin).value(QStringLiteral("two_factor")).toBool());

        Answers<TwoFAEnabledResult> enabled;
        core_.onCore([&] { core_.controller()->requestTwoFAEnabled(enabled.posted()); });
        QVERIFY(enabled.waitFor());
        QCOMPARE(enabled.values,
                 (QList<std::tuple<TwoFAEnabledResult>> {std::make_tuple(TwoFAEnabledResult::Enabled)}));
    }

    // The account's own export goes back in; another account's is refused as that account's.
    void keysOfAnotherAccountAreRefused()
    {
        QByteArray own;
        core_.onCore([&] { own = core_.controller()->exportKeysAndChatsHorizonsIntoEncryptedData(kExportPassword); });
        QVERIFY(!own.isEmpty());
        secrets_ << QString::fromLatin1(own.toHex()) << QString::fromLatin1(own.toBase64());

        const QString daveLogin = QStringLiteral("dave_controller");
        const QString davePassword = QStringLiteral("dave's own long secret");
        E2eClient dave(QStringLiteral("dave"), core_.fixture().newDirectory(QStringLiteral("dave")));
        QVERIFY2(!dave.start(core_.service().port()).isEmpty(), qPrintable(dave.errorText()));
        QCOMPARE(dave.signUp(daveLogin, davePassword, 2 * kAnswerMs), 0);
        const QByteArray theirs = QByteArray::fromHex(
            dave.command(op("export_keys", {{QStringLiteral("password"), kExportPassword}}), kAnswerMs)
                .value(QStringLiteral("blob"))
                .toString()
                .toLatin1());
        QVERIFY(dave.quit());
        QVERIFY(!theirs.isEmpty());

        KeysImportResult ownResult {};
        KeysImportResult theirResult {};
        KeysImportResult wrongPassword {};
        KeysImportResult empty {};
        KeysImportResult tooShort {};
        core_.onCore([&] {
            theirResult = core_.controller()->importKeyPairsAndChatsHorizons(theirs, kExportPassword);
            wrongPassword = core_.controller()->importKeyPairsAndChatsHorizons(own, kPassword);
            // Any bytes get the model's answer.
            empty = core_.controller()->importKeyPairsAndChatsHorizons(QByteArray(), kExportPassword);
            tooShort = core_.controller()->importKeyPairsAndChatsHorizons(own.left(79), kExportPassword);
            ownResult = core_.controller()->importKeyPairsAndChatsHorizons(own, kExportPassword);
        });
        QCOMPARE(theirResult, KeysImportResult::AccountMismatch);
        QCOMPARE(wrongPassword, KeysImportResult::PasswordMismatch);
        QCOMPARE(empty, KeysImportResult::DataCorrupted);
        QCOMPARE(tooShort, KeysImportResult::DataCorrupted);
        QCOMPARE(ownResult, KeysImportResult::Ok);
    }

    // Taken down and brought up again, the controller starts offline: its first online state is a transition, which
    // answers the on-logined delegate and runs the housekeeping.
    void afterARestartTheFirstOnlineIsATransition()
    {
        const auto &core = core_.fixture().core();
        core->stopCore(OpResultDelegate());
        QVERIFY(!core_.controller()->isInitialized());
        core_.setAccountFlag(AccountsController::kNeedUpdateSelfTag, true);
        // Kept offline until the delegate is in place.
        QVERIFY(!core_.service().command(op("config", {{QStringLiteral("tls"), QStringLiteral("silent")}})).isEmpty());
        core->startCore();
        QVERIFY(core->isCoreStarted());
        QCOMPARE(desktop::openOrCreateContainer(*core, Core::defaultContainerPassword(), 2 * kAnswerMs), int(Ok));
        core_.fixture().afterContainerOpened();
        QVERIFY(core_.controller()->isInitialized());
        Answers<SignInResult> logined;
        core_.onCore([&] { core_.controller()->setOnLoginedDelegate(logined.posted()); });
        QVERIFY(!core_.online());
        // The core comes back with no window in front: the reconnection after the service's close
        // would wait the background period, 5 to 10 s, that nothing here is about.
        const auto connection = core->frontendConnection();
        QVERIFY(connection);
        QVERIFY(QMetaObject::invokeMethod(
            connection.get(),
            [connection] {
                FrontendConnection::Timings timings = connection->timings();
                timings.backgroundReconnectMs = 200;
                connection->setTimings(timings);
            },
            Qt::BlockingQueuedConnection));
        QVERIFY(comeOnline());
        QVERIFY(logined.waitFor());
        QCOMPARE(logined.values, (QList<std::tuple<SignInResult>> {std::make_tuple(SignInResult::Ok)}));
        QVERIFY(QTest::qWaitFor([&] { return !core_.accountFlag(AccountsController::kNeedUpdateSelfTag); }, kAnswerMs));
    }

    // A controller that is gone takes no more of the models' answers: the sign-in-type step it connected ends with it.
    void aControllerGoneHearsNoMoreOfTheModel()
    {
        const auto &core = core_.fixture().core();
        const QString name = QStringLiteral("ExtraAccountsController");
        Answers<CodeVerificationResult, AccountSignInType> answered;
        core_.onCore([&] {
            auto extra = std::make_shared<AccountsController>(
                nullptr, core->stateDispatcher(), core->storages().settings, core_.accounts()->getInternalInterface(),
                core_.contacts(), core_.accounts(), core_.fixture().member<DeviceModelInterface>("deviceModel_"),
                core_.fixture().member<ServiceInfoModelInterface>("serviceInfoModel_"));
            extra->setObjectName(name);
            // No sign-up runs: the model answers at once, through the extra controller's step.
            extra->verifyConfirmationPhoneCodeV2(QStringLiteral("123456"), answered.direct());
            extra.reset();
            core_.accounts()->verifyConfirmationPhoneCode(QStringLiteral("123456"));
        });
        QCOMPARE(answered.values,
                 (QList<std::tuple<CodeVerificationResult, AccountSignInType>> {
                     std::make_tuple(CodeVerificationResult::UnknownError, AccountSignInType::Unknown)}));
        // The step's line of the answer it took while it lived, and no other.
        QCOMPARE(logs_->linesHolding({name}).size(), 1);
    }

    // No password, code, two-factor secret or export reached a log line of the whole run.
    void noSecretIsLogged()
    {
        QVERIFY(!logs_->taken().isEmpty());
        const QStringList leaked = logs_->linesHolding(secrets_);
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        logs_.reset();
        if (!core_.controller())
            return;
        // Whatever a failed step left, the next class finds the service answering.
        core_.service().command(op("config", {{QStringLiteral("tls"), QStringLiteral("on")}}));
    }
};

ZORBEL_TEST(TstAccountsController)
#include "tst_accounts_controller.moc"
