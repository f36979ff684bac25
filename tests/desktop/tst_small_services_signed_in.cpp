#include "services/container_service.h"
#include "services/device_service.h"
#include "services/import_account_data_service.h"
#include "short_import_wait.h"
#include "signed_in_core.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/controllers/api/accounts_generated_interface.h"
#include "core/core.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using zorbel::test::op;

namespace small_services_signed_in_test {

const QString kNewPassword = "a container password of the user's own"_s;
const QString kBackupPassword = "the backup's password"_s;

// The container service over the fixture's core.
ContainerService containerOver(const std::shared_ptr<CoreApi::ApiGeneratedInterface> &api)
{
    return ContainerService([api] { return api->getContainerManager(); },
                            [api] { return api->createAccountManager(); });
}

} // namespace small_services_signed_in_test

using namespace small_services_signed_in_test;

// The container password, the keys' backup, the device list and the import of the account's data
// through the services over the real core of a signed-in account against the test service; the
// last steps sign the account in on a fresh profile, as a new device of the user's does.
class TstSmallServicesSignedIn : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(core_.bringUp(), qPrintable(core_.failure())); }

    void containerPasswordChanged()
    {
        const auto api = core_.api();
        ContainerService service([api] { return api->getContainerManager(); });
        const QString original = CoreApi::Core::defaultContainerPassword();
        QVERIFY(service.isContainerPasswordValid(original));
        QVERIFY(service.changePassword(original, kNewPassword));
        QVERIFY(!service.isContainerPasswordValid(original));
        QVERIFY(service.isContainerPasswordValid(kNewPassword));
        // A wrong old password changes nothing.
        QVERIFY(!service.changePassword(original, "anything"_s));
        // Back again through the posted form, checked the same way.
        QObject receiver;
        int changed = -1;
        service.changePassword(kNewPassword, original,
                               ContainerService::PasswordChangeDelegate(&receiver, [&](bool ok) { changed = ok; }));
        QTRY_VERIFY_WITH_TIMEOUT(changed >= 0, SignedInCore::kAnswerMs);
        QCOMPARE(changed, 1);
        QHash<QString, bool> checked;
        for (const QString &password : {original, kNewPassword})
            service.checkPassword(password,
                                  ContainerService::PasswordCheckDelegate(
                                      &receiver, [&](const QString &p, bool valid) { checked[p] = valid; }));
        QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 2, SignedInCore::kAnswerMs);
        QVERIFY(checked.value(original));
        QVERIFY(!checked.value(kNewPassword));
    }

    void keysExportedToAFileOfTheUsersAlone()
    {
        ContainerService service = containerOver(core_.api());
        QSignalSpy exported(&service, &ContainerService::keysExportSuccess);
        QSignalSpy failed(&service, &ContainerService::keysExportError);
        service.exportKeys(QUrl::fromLocalFile(backupPath()), kBackupPassword);
        QTRY_VERIFY_WITH_TIMEOUT(exported.count() + failed.count() > 0, SignedInCore::kAnswerMs);
        QCOMPARE(exported.count(), 1);
        QFile file(backupPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.size() > 0);
        QVERIFY(file.permissions().testFlag(QFileDevice::ReadOwner));
        QVERIFY(file.permissions().testFlag(QFileDevice::WriteOwner));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(file.permissions() & others, QFileDevice::Permissions());
        QVERIFY(!file.readAll().contains(kBackupPassword.toUtf8()));
    }

    // A second device signed in to the account is listed after this one, then removed.
    void aSecondDeviceListedThenRemoved()
    {
        auto other = std::make_unique<zorbel::test::E2eClient>("second"_s, core_.newDirectory("second"_s));
        QVERIFY2(!other->start(core_.service().port(), SignedInCore::kAnswerMs).isEmpty(),
                 qPrintable(other->errorText()));
        const QJsonObject signedIn = other->command(
            op("sign_in", {{QStringLiteral("login"), core_.login()}, {QStringLiteral("password"), core_.password()}}),
            SignedInCore::kAnswerMs);
        QCOMPARE(signedIn.value(QStringLiteral("result")).toInt(-1), 0);

        const auto api = core_.api();
        DeviceService service([api] { return api->createDeviceManager(); });
        QSignalSpy current(&service, &IDeviceService::currentDeviceId);
        service.requestCurrentDeviceId();
        QTRY_COMPARE_WITH_TIMEOUT(current.count(), 1, SignedInCore::kAnswerMs);
        const qint64 thisDevice = current.first().first().toLongLong();
        const QList<Device> both = listed(service);
        QCOMPARE(both.size(), 2);
        QCOMPARE(both.first().id(), thisDevice);
        QVERIFY(both.last().id() != thisDevice);
        QCOMPARE(both.last().os(), Device::Os::Linux);
        QCOMPARE(both.last().ip(), "127.0.0.1"_s);
        QVERIFY(both.last().registered().isValid());

        QSignalSpy removed(&service, &IDeviceService::deviceRemoved);
        service.requestRemoveDevice(both.last().id());
        QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, SignedInCore::kAnswerMs);
        QCOMPARE(removed.first().first().toLongLong(), both.last().id());
        QVERIFY2(!other->takeEvent(QStringLiteral("device_deleted"), SignedInCore::kAnswerMs).isEmpty(),
                 qPrintable(other->errorText()));
        const QList<Device> left = listed(service);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().id(), thisDevice);

        // Removed already: the service knows no such device.
        QSignalSpy refused(&service, &IDeviceService::deviceRemovedError);
        service.requestRemoveDevice(both.last().id());
        QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, SignedInCore::kAnswerMs);
        QCOMPARE(refused.first().first().toString(), "Invalid ID."_s);
        other->stop();
    }

    // On a fresh profile the account is offered its data, which the import brings in whole.
    void aFreshSignInImportsTheAccountsData()
    {
        QVERIFY2(core_.signInOnNewProfile(), qPrintable(core_.failure()));
        // The account has no messages: the import ends when its wait for the next one runs out.
        QVERIFY(shortenImportMessageWait(core_.api()->getImportAccountDataManager()));
        ImportAccountDataService service(core_.api());
        QCOMPARE(service.getCurrentState(), CoreApi::ImportAccountDataState::NotStarted);
        QCOMPARE(service.getTotalContactsCount(), qint64(100));
        QCOMPARE(service.getTotalMessagesCount(), qint64(100));
        QList<CoreApi::ImportAccountDataState> states;
        connect(&service, &IImportAccountDataService::callbackStateChanged, this,
                [&states](CoreApi::ImportAccountDataState state) { states << state; });
        service.requestStart();
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(CoreApi::ImportAccountDataState::ImportFinished),
                                 3 * SignedInCore::kAnswerMs);
        QVERIFY(!states.contains(CoreApi::ImportAccountDataState::ErrorState));
        QCOMPARE(service.getCurrentState(), CoreApi::ImportAccountDataState::ImportFinished);
        QObject receiver;
        qint64 contacts = -1;
        qint64 messages = -1;
        service.requestCurrentContactsCount(Delegate<qint64>(&receiver, [&](qint64 count) { contacts = count; }));
        service.requestCurrentMessagesCount(Delegate<qint64>(&receiver, [&](qint64 count) { messages = count; }));
        QTRY_VERIFY_WITH_TIMEOUT(contacts >= 0 && messages >= 0, SignedInCore::kAnswerMs);
        QCOMPARE(contacts, qint64(100));
        QCOMPARE(messages, qint64(100));
    }

    // The backup made on the first profile restores the keys on the fresh one, with its password.
    void keysImportedOnTheFreshProfile_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer");
        QTest::newRow("a wrong password") << "not the backup's password"_s
                                          << "error: The password does not match"_s;
        QTest::newRow("the backup's password") << kBackupPassword << "imported"_s;
    }

    void keysImportedOnTheFreshProfile()
    {
        QFETCH(QString, password);
        QFETCH(QString, answer);
        QFile file(backupPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        ContainerService service = containerOver(core_.api());
        QString got;
        connect(&service, &ContainerService::keysImportSuccess, this, [&got] { got = "imported"_s; });
        connect(&service, &ContainerService::keysImportError, this,
                [&got](const QString &error) { got = "error: "_s + error; });
        service.importKeys(file.readAll(), password);
        QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), SignedInCore::kAnswerMs);
        QCOMPARE(got, answer);
    }

private:
    QString backupPath() const { return backups_.filePath("keys.backup"_s); }
    // The device list the service emits next.
    static QList<Device> listed(DeviceService &service)
    {
        QSignalSpy list(&service, &IDeviceService::deviceList);
        QSignalSpy failed(&service, &IDeviceService::deviceListError);
        service.requestDeviceList();
        if (!QTest::qWaitFor([&] { return list.count() + failed.count() > 0; }, SignedInCore::kAnswerMs)
            || list.isEmpty())
            return {};
        return list.first().first().value<QList<Device>>();
    }

    SignedInCore core_;
    QTemporaryDir backups_;
};

ZORBEL_TEST(TstSmallServicesSignedIn)
#include "tst_small_services_signed_in.moc"
