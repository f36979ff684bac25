#include "client.h"
#include "core/utils/crypto/otp_utils.h"
#include "headless_processes.h"
#include "program_over_core.h"
#include "qmlhost/ui_service_qml.h"
#include "services/account_service.h"
#include "settings/navigation.h"
#include "short_import_wait.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace wizard_over_core_test {

constexpr int kWizardOverCoreAnswerMs = ProgramOverCore::kAnswerMs;

const QString kPassword = QStringLiteral("Secret1x");

// The program on a fresh profile of its own.
struct FreshProfile
{
    QTemporaryDir directory;
};

struct Program : FreshProfile, ProgramOverCore
{
    explicit Program(quint16 servicePort) : ProgramOverCore(directory.path(), servicePort) { }
};

} // namespace wizard_over_core_test

// Each step fails the test with the reason it could not be taken.
#define CLICK(objectName) QVERIFY2(program.click(QStringLiteral(objectName)), qPrintable(program.failure))
#define TYPE(objectName, text) QVERIFY2(program.type(QStringLiteral(objectName), text), qPrintable(program.failure))

using namespace wizard_over_core_test;

// The registration wizard as a person goes through it: the real QML window offscreen over the real
// core on a fresh profile and the stateful test service, every step by the items' objectNames.
class TstWizardOverCore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(service_.start(state_.path()), qPrintable(service_.errorText())); }

    void cleanupTestCase() { service_.stop(); }

    // Onboarding, the three-way page's login type, "New account", a new login, its password, the
    // profile's name: the account is ready and the window shows the main view.
    void newAccountFromOnboardingToTheMainWindow()
    {
        Program program(service_.port());
        signUpThroughTheWizard(program, QStringLiteral("wizarduser"));
    }

    // Switched on from the settings side, two-factor sign-in makes a sign-in on a new device ask
    // for the authenticator's code: a wrong one shows its error and leaves the page usable, the
    // service's code signs in. Switched off, the next sign-in asks no code.
    void twoFactorSignInAsksForTheCode()
    {
        const QString login = QStringLiteral("twofauser");
        {
            Program program(service_.port());
            signUpThroughTheWizard(program, login);
            if (QTest::currentTestFailed())
                return;
            AccountService *accounts = program.client.accountService();
            QSignalSpy keys(accounts, &AccountService::newTwoFAKey);
            QSignalSpy enabled(accounts, &AccountService::twoFAEnabled);
            QSignalSpy errors(accounts, &AccountService::enableTwoFAError);
            accounts->requestNewTwoFAKey();
            QTRY_COMPARE_WITH_TIMEOUT(keys.count(), 1, kWizardOverCoreAnswerMs);
            const QString key = keys.first().first().toString();
            QVERIFY(!key.isEmpty());
            // The code the user's authenticator shows for the new key.
            const int code
                = otputils::getValidationCodeForKeyAndTimeslot(key.toLatin1(), 0, QDateTime::currentSecsSinceEpoch());
            accounts->enableTwoFA(key, QString::number(code).rightJustified(6, QLatin1Char('0')));
            QTRY_COMPARE_WITH_TIMEOUT(enabled.count(), 1, kWizardOverCoreAnswerMs);
            QCOMPARE(errors.count(), 0);
            QCOMPARE(enabled.first().first().toBool(), true);
        }
        {
            Program program(service_.port());
            signInThroughTheWizard(program, login);
            QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.enterTwoFACode"),
                                      kWizardOverCoreAnswerMs);
            const QString code = zorbel::test::twoFactorCodeOf(service_, login);
            QCOMPARE(code.size(), 6);
            const QString wrong
                = QString::number((code.toInt() + 500000) % 1000000).rightJustified(6, QLatin1Char('0'));
            TYPE("registration.enterTwoFACode.code", wrong);
            CLICK("registration.enterTwoFACode.next");
            QVERIFY2(program.acceptError(QStringLiteral("Invalid code. Try again.")), qPrintable(program.failure));
            QCOMPARE(program.page(), QStringLiteral("registration.enterTwoFACode"));
            QVERIFY(program.client.accountService()->accountState() != CoreApi::AccountStateResult::Ready);

            // The wrong code selected and typed over.
            CLICK("registration.enterTwoFACode.code");
            program.scene.keyClick(Qt::Key_A, Qt::ControlModifier);
            program.scene.typeText(code);
            CLICK("registration.enterTwoFACode.next");
            QTRY_COMPARE_WITH_TIMEOUT(program.client.accountService()->accountState(),
                                      CoreApi::AccountStateResult::Ready, kWizardOverCoreAnswerMs);
            QTRY_COMPARE_WITH_TIMEOUT(program.destination(), int(Navigation::MainWindow), kWizardOverCoreAnswerMs);

            AccountService *accounts = program.client.accountService();
            QSignalSpy enabled(accounts, &AccountService::twoFAEnabled);
            accounts->disableTwoFA(zorbel::test::twoFactorCodeOf(service_, login));
            QTRY_COMPARE_WITH_TIMEOUT(enabled.count(), 1, kWizardOverCoreAnswerMs);
            QCOMPARE(enabled.first().first().toBool(), false);
        }
        {
            Program program(service_.port());
            signInThroughTheWizard(program, login);
            QTRY_COMPARE_WITH_TIMEOUT(program.client.accountService()->accountState(),
                                      CoreApi::AccountStateResult::Ready, kWizardOverCoreAnswerMs);
            QVERIFY(program.page() != QLatin1String("registration.enterTwoFACode"));
        }
    }

    void newAccountWithACode_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");

        QTest::newRow("phone") << "registration.threeWay.phoneType"
                               << "registration.threeWay.phone"
                               << "401234567";
        QTest::newRow("e-mail") << "registration.threeWay.emailType"
                                << "registration.threeWay.email"
                                << "wizard@example.org";
    }

    // A phone number or an e-mail address, the code the service sent to it (after a wrong one), the
    // profile's name: the account is ready and the window shows the main view.
    void newAccountWithACode()
    {
        QFETCH(QString, type);
        QFETCH(QString, field);
        QFETCH(QString, typed);

        Program program(service_.port());
        QVERIFY2(program.toTheFirstPage(), qPrintable(program.failure));
        QVERIFY2(program.click(type), qPrintable(program.failure));
        QVERIFY2(program.type(field, typed), qPrintable(program.failure));
        CLICK("registration.threeWay.start");
        QPointer<QObject> question = program.popup(QStringLiteral("registration.confirmation"));
        QTRY_VERIFY(question && question->property("opened").toBool());
        QVERIFY2(program.clickButton(question, QStringLiteral("OK")), qPrintable(program.failure));
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.enterCode"), kWizardOverCoreAnswerMs);

        // The code of the newest sign-up for what was typed, as the SMS or the e-mail would bring it.
        const auto sentCode = [&] {
            const QJsonArray codes
                = service_.command(zorbel::test::op("codes")).value(QStringLiteral("codes")).toArray();
            for (int i = codes.size() - 1; i >= 0; --i) {
                if (codes.at(i).toObject().value(QStringLiteral("credential")).toString().endsWith(typed))
                    return codes.at(i).toObject().value(QStringLiteral("code")).toString();
            }
            return QString();
        };
        const QString first = sentCode();
        QVERIFY(!first.isEmpty());
        const QString wrong = first == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
        TYPE("registration.enterCode.code", wrong);
        CLICK("registration.enterCode.next");
        QVERIFY2(program.acceptError(QStringLiteral("Invalid verification code")), qPrintable(program.failure));
        QCOMPARE(program.page(), QStringLiteral("registration.enterCode"));

        CLICK("registration.enterCode.code");
        program.scene.keyClick(Qt::Key_A, Qt::ControlModifier);
        program.scene.typeText(sentCode());
        CLICK("registration.enterCode.next");
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.setupProfile"), kWizardOverCoreAnswerMs);
        TYPE("registration.setupProfile.name", QStringLiteral("Code User"));
        CLICK("registration.setupProfile.next");
        QTRY_COMPARE_WITH_TIMEOUT(program.client.accountService()->accountState(), CoreApi::AccountStateResult::Ready,
                                  kWizardOverCoreAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(program.destination(), int(Navigation::MainWindow), kWizardOverCoreAnswerMs);
    }

    // An account the headless client signed up, on this device: taken as a new login it is
    // refused; signed in, a wrong password first shows its error and leaves the page, the right
    // one makes the account ready.
    void headlessAccountSignsInAfterAWrongPassword()
    {
        QTemporaryDir clientProfile;
        zorbel::test::E2eClient carol(QStringLiteral("carol"), clientProfile.path());
        QVERIFY2(!carol.start(service_.port(), kWizardOverCoreAnswerMs).isEmpty(), qPrintable(carol.errorText()));
        QCOMPARE(carol.signUp(QStringLiteral("carol"), kPassword, kWizardOverCoreAnswerMs),
                 int(CoreApi::SignInResult::Ok));
        carol.quit();

        Program program(service_.port());
        QVERIFY(shortenImportMessageWait(program.client.getImportAccountDataManager()));
        QVERIFY2(program.toTheFirstPage(), qPrintable(program.failure));
        CLICK("registration.threeWay.loginType");

        // Taken as a new login: the error, the page stays, and back to the first page.
        CLICK("registration.threeWay.newAccount");
        TYPE("registration.enterUsername.login", QStringLiteral("carol"));
        CLICK("registration.enterUsername.next");
        QVERIFY2(program.acceptError(QStringLiteral("This login already exists. Try again.")),
                 qPrintable(program.failure));
        QCOMPARE(program.page(), QStringLiteral("registration.enterUsername"));
        CLICK("registration.enterUsername.back");
        QTRY_COMPARE(program.page(), QStringLiteral("registration.threeWay"));

        CLICK("registration.threeWay.loginType");
        TYPE("registration.threeWay.login", QStringLiteral("carol"));
        CLICK("registration.threeWay.start");
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.signInPassword"),
                                  kWizardOverCoreAnswerMs);

        TYPE("registration.signInPassword.password", QStringLiteral("Wrong1x"));
        CLICK("registration.signInPassword.next");
        QVERIFY2(program.acceptError(QStringLiteral("Wrong password. Try again.")), qPrintable(program.failure));
        QCOMPARE(program.page(), QStringLiteral("registration.signInPassword"));
        QVERIFY(program.client.accountService()->accountState() != CoreApi::AccountStateResult::Ready);

        // The wrong one selected and typed over.
        CLICK("registration.signInPassword.password");
        program.scene.keyClick(Qt::Key_A, Qt::ControlModifier);
        program.scene.typeText(kPassword);
        QCOMPARE(
            program.scene.item(QStringLiteral("registration.signInPassword.password"))->property("text").toString(),
            kPassword);
        CLICK("registration.signInPassword.next");
        QTRY_COMPARE_WITH_TIMEOUT(program.client.accountService()->accountState(), CoreApi::AccountStateResult::Ready,
                                  kWizardOverCoreAnswerMs);
        // The import of an existing account's data has no view yet: its chats follow.
        QTRY_COMPARE_WITH_TIMEOUT(program.destination(), int(Navigation::MainWindow), kWizardOverCoreAnswerMs);
        QTRY_VERIFY(!program.scene.item(QStringLiteral("registration.view")));
    }

private:
    // From onboarding to the main window with a new login.
    void signUpThroughTheWizard(Program &program, const QString &login)
    {
        QVERIFY2(program.toTheFirstPage(), qPrintable(program.failure));
        CLICK("registration.threeWay.loginType");
        CLICK("registration.threeWay.newAccount");
        QTRY_COMPARE(program.page(), QStringLiteral("registration.enterUsername"));
        TYPE("registration.enterUsername.login", login);
        CLICK("registration.enterUsername.next");
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.signUpPassword"),
                                  kWizardOverCoreAnswerMs);
        TYPE("registration.signUpPassword.password", kPassword);
        TYPE("registration.signUpPassword.confirmation", kPassword);
        CLICK("registration.signUpPassword.next");
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.setupProfile"), kWizardOverCoreAnswerMs);
        TYPE("registration.setupProfile.name", QStringLiteral("Wizard User"));
        CLICK("registration.setupProfile.next");

        QTRY_COMPARE_WITH_TIMEOUT(program.client.accountService()->accountState(), CoreApi::AccountStateResult::Ready,
                                  kWizardOverCoreAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(program.destination(), int(Navigation::MainWindow), kWizardOverCoreAnswerMs);
        // The main view in the wizard's place.
        QTRY_VERIFY(!program.scene.item(QStringLiteral("registration.view")));
    }

    // From onboarding on a fresh profile, the existing login and its password.
    void signInThroughTheWizard(Program &program, const QString &login)
    {
        QVERIFY2(program.toTheFirstPage(), qPrintable(program.failure));
        CLICK("registration.threeWay.loginType");
        TYPE("registration.threeWay.login", login);
        CLICK("registration.threeWay.start");
        QTRY_COMPARE_WITH_TIMEOUT(program.page(), QStringLiteral("registration.signInPassword"),
                                  kWizardOverCoreAnswerMs);
        TYPE("registration.signInPassword.password", kPassword);
        CLICK("registration.signInPassword.next");
    }

    QTemporaryDir state_;
    zorbel::test::E2eService service_;
};

ZORBEL_TEST(TstWizardOverCore)
#include "tst_wizard_over_core.moc"
