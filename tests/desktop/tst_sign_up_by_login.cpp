#include "live_core_session.h"
#include "test_registry.h"

#include "core/controllers/api/accounts_generated_interface.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace sign_up_test {

constexpr int kSignUpByLoginAnswerMs = 30000;

} // namespace sign_up_test

using namespace sign_up_test;

// A new user through the services as the wizard drives them, with the real core against the
// stateful test service: the container is made, the login or phone number is signed up, the
// profile is named, and the account becomes ready.
class TstSignUpByLogin : public QObject
{
    Q_OBJECT

private slots:
    void newLoginBecomesReadyAndIsTakenAfter()
    {
        LiveCoreSession session;
        QString failure;
        QVERIFY2(session.bringUp(&failure), qPrintable(failure));
        RegistrationService &registration = *session.registration;
        QSignalSpy errors(&registration, &RegistrationService::errorOccurred);
        QSignalSpy free(&registration, &RegistrationService::loginFree);
        QSignalSpy taken(&registration, &RegistrationService::loginTaken);
        QSignalSpy profileNeeded(&registration, &RegistrationService::profileSetupRequired);
        QSignalSpy completed(&registration, &RegistrationService::authorizationCompleted);
        QSignalSpy published(session.contacts.get(), &IContactService::callbackPublishContactResult);

        registration.activate();
        QTRY_VERIFY_WITH_TIMEOUT(session.container->isContainerOpened(), 60000);
        const QString login = QStringLiteral("wizard%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
        registration.checkUsername(login);
        QTRY_COMPARE_WITH_TIMEOUT(free.count(), 1, kSignUpByLoginAnswerMs);
        registration.signUp(login, QStringLiteral("Secret1x"));
        QTRY_COMPARE_WITH_TIMEOUT(profileNeeded.count(), 1, kSignUpByLoginAnswerMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.contacts->selfContactId() != 0, kSignUpByLoginAnswerMs);
        // The sign-up's own answer may come after the account's new state: until then the wizard
        // is busy and takes no profile, as its page's button says.
        QTRY_VERIFY_WITH_TIMEOUT(!registration.busy(), kSignUpByLoginAnswerMs);
        registration.submitProfile(QStringLiteral("Wizard User"), QUrl());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kSignUpByLoginAnswerMs);
        QCOMPARE(session.accounts->accountState(), CoreApi::AccountStateResult::Ready);
        QTRY_VERIFY_WITH_TIMEOUT(!published.isEmpty(), kSignUpByLoginAnswerMs);
        QCOMPARE(published.first().first().value<CoreApi::PublishContactResult>(), CoreApi::PublishContactResult::Ok);

        // The login is somebody's now.
        registration.checkUsername(login);
        QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, kSignUpByLoginAnswerMs);
        QCOMPARE(errors.count(), 0);
        QTRY_VERIFY(!registration.busy());
    }

    void newPhoneNumberBecomesReadyWithTheServicesCode()
    {
        LiveCoreSession session;
        QString failure;
        QVERIFY2(session.bringUp(&failure), qPrintable(failure));
        const QJsonObject configured = session.service.command(zorbel::test::op(
            "stateful", {{QStringLiteral("on"), true}, {QStringLiteral("code"), QStringLiteral("246810")}}));
        QVERIFY2(!configured.contains(QStringLiteral("error")), QJsonDocument(configured).toJson().constData());
        RegistrationService &registration = *session.registration;
        QSignalSpy errors(&registration, &RegistrationService::errorOccurred);
        QSignalSpy requested(&registration, &RegistrationService::phoneAuthCodeRequested);
        QSignalSpy profileNeeded(&registration, &RegistrationService::profileSetupRequired);
        QSignalSpy completed(&registration, &RegistrationService::authorizationCompleted);

        registration.activate();
        QTRY_VERIFY_WITH_TIMEOUT(session.container->isContainerOpened(), 60000);
        registration.submitPhoneNumber(
            QStringLiteral("+1555%1").arg(QDateTime::currentMSecsSinceEpoch() % 10000000, 7, 10, QLatin1Char('0')));
        QTRY_COMPARE_WITH_TIMEOUT(requested.count(), 1, kSignUpByLoginAnswerMs);
        QVERIFY(registration.newCodeTimeout() > 0);
        registration.submitPhoneCode(QStringLiteral("246810"));
        QTRY_VERIFY_WITH_TIMEOUT(registration.authCodeAccepted(), kSignUpByLoginAnswerMs);
        QTRY_COMPARE_WITH_TIMEOUT(profileNeeded.count(), 1, kSignUpByLoginAnswerMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.contacts->selfContactId() != 0, kSignUpByLoginAnswerMs);
        QTRY_VERIFY_WITH_TIMEOUT(!registration.busy(), kSignUpByLoginAnswerMs);
        registration.submitProfile(QStringLiteral("Phone User"), QUrl());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, kSignUpByLoginAnswerMs);
        QCOMPARE(errors.count(), 0);
    }
};

ZORBEL_TEST(TstSignUpByLogin)
#include "tst_sign_up_by_login.moc"
