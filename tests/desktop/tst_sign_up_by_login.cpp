#include "client_features.h"
#include "headless_processes.h"
#include "real_core_profile.h"
#include "services/account_service.h"
#include "services/contact_service.h"
#include "services/container_service.h"
#include "services/registration_service.h"
#include "test_registry.h"

#include "core/controllers/api/accounts_generated_interface.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// A new user through the services as the wizard drives them, with the real core against the
// stateful test service: the container is made, a free login is signed up, the profile is named,
// and the account becomes ready; the same login is then taken.
class TstSignUpByLogin : public QObject
{
    Q_OBJECT

private slots:
    void newLoginBecomesReady()
    {
        QTemporaryDir state;
        zorbel::test::E2eService service;
        QVERIFY2(service.start(state.path()), "the test service listens");
        RealCoreProfile profile(service.port());
        auto core = profile.core();
        core->startCore(CoreApi::OpResultDelegate());
        QVERIFY(core->isCoreStarted());

        ClientFeatures features;
        ContainerService container([core] { return core->getContainerManager(); });
        AccountService accounts([core] { return core->createAccountManager(); }, [core] { return core->serviceInfo(); });
        ContactService contacts([core] { return core->createContactsManager(); }, &features);
        RegistrationService registration(&accounts, &container, [&contacts] { return &contacts; });
        // As the root wires them.
        connect(&container, &ContainerService::containerOpened, &accounts, &AccountService::scheduleAccountStateUpdate);
        connect(&accounts, &AccountService::accountStateChanged, &contacts, [&contacts](CoreApi::AccountStateResult s) {
            contacts.setSelfContactIdAvailable(s != CoreApi::AccountStateResult::NoAccountPresent);
        });
        accounts.start();
        contacts.start();

        QSignalSpy errors(&registration, &RegistrationService::errorOccurred);
        QSignalSpy free(&registration, &RegistrationService::loginFree);
        QSignalSpy taken(&registration, &RegistrationService::loginTaken);
        QSignalSpy profileNeeded(&registration, &RegistrationService::profileSetupRequired);
        QSignalSpy completed(&registration, &RegistrationService::authorizationCompleted);
        QSignalSpy published(&contacts, &IContactService::callbackPublishContactResult);

        registration.activate();
        QTRY_VERIFY_WITH_TIMEOUT(container.isContainerOpened(), 60000);
        const QString login = QStringLiteral("wizard%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000000);
        registration.checkUsername(login);
        QTRY_COMPARE_WITH_TIMEOUT(free.count(), 1, 30000);
        registration.signUp(login, QStringLiteral("Secret1x"));
        QTRY_COMPARE_WITH_TIMEOUT(profileNeeded.count(), 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(contacts.selfContactId() != 0, 30000);
        registration.submitProfile(QStringLiteral("Wizard User"), QUrl());
        QTRY_COMPARE_WITH_TIMEOUT(completed.count(), 1, 30000);
        QCOMPARE(accounts.accountState(), CoreApi::AccountStateResult::Ready);
        QTRY_VERIFY_WITH_TIMEOUT(!published.isEmpty(), 30000);
        QCOMPARE(published.first().first().value<CoreApi::PublishContactResult>(), CoreApi::PublishContactResult::Ok);

        // The login is somebody's now.
        registration.checkUsername(login);
        QTRY_COMPARE_WITH_TIMEOUT(taken.count(), 1, 30000);
        QCOMPARE(errors.count(), 0);
        QTRY_VERIFY(!registration.busy());

        accounts.stop();
        core->stopCore(CoreApi::OpResultDelegate());
    }
};

ZORBEL_TEST(TstSignUpByLogin)
#include "tst_sign_up_by_login.moc"
