#pragma once

#include "account_storages_fixture.h"
#include "fake_errors_reports_api.h"
#include "fake_frontend_connection.h"
#include "fake_platform.h"

#include "core/models/accounts/accounts_model.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/clock.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QStringList>

#include <memory>

// A clock the test sets; the real time until it does.
class FakeClock : public zorbel::Clock
{
public:
    QDateTime currentDateTimeUtc() const override { return now_.isValid() ? now_ : QDateTime::currentDateTimeUtc(); }
    void set(const QDateTime &now) { now_ = now; }

private:
    QDateTime now_;
};

// The account model on the test's thread over real storages in a fresh container and a real state
// dispatcher, talking to a fake connection on its own thread. Nothing is initialized until the test
// calls initialize(), so each test first puts what it needs into the storages.
class AccountsModelFixture
{
public:
    explicit AccountsModelFixture(bool withErrorReports = true)
        : platform(std::make_shared<FakePlatform>())
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
        , connection(std::make_shared<FakeFrontendConnection>())
        , reports(withErrorReports ? std::make_shared<FakeErrorsReportsApi>() : nullptr)
        , clock(std::make_shared<FakeClock>())
    {
        dispatcher->initialize();
        model = std::make_shared<AccountsModel>(nullptr, platform, storages.account, storages.settings, connection,
                                                storages.cachedCertificates, storages.chats, dispatcher, reports);
        model->setClock(clock);
        states = std::make_unique<QSignalSpy>(model.get(), &AccountsModel::callbackCurrentAccountStateChanged);
    }

    ~AccountsModelFixture()
    {
        if (model->isInitialized())
            model->deinitialize();
    }

    LocalAccountStorageInterface &account() { return *storages.account; }
    LocalSettingsStorageInterface &settings() { return *storages.settings; }

    // The account row, as a sign-up leaves it.
    void storeAccount(qint64 deviceHash = 77, const QString &credential = QStringLiteral("alice"))
    {
        account().upsertAccount(5, credential, CoreApi::DeviceIdent {deviceHash, QStringLiteral("desk"), "unique"},
                                CoreApi::CredentialType::Username);
    }
    // A key set; an empty login certificate leaves the account unregistered.
    void storeKeySet(const QByteArray &loginCertificate)
    {
        account().updateAccountKeysAndCertificates("login key", "enc key", loginCertificate, "enc cert", 10);
    }
    void storeRegisteredAccount(bool namePublished)
    {
        storeAccount();
        storeKeySet("login cert");
        if (namePublished)
            account().setAccountNamePublished();
    }
    void startRegisterSession(const QDateTime &end)
    {
        account().startRegisterSession("session", end, end, end);
        account().setRegSessionTmpPassword(QStringLiteral("temporary"));
    }

    bool initialize() { return model->initialize(); }
    void reinitialize()
    {
        model->deinitialize();
        connection->clearCalls();
        model->initialize();
    }

    // The states announced so far, in order.
    QList<CoreApi::AccountStateResult> announced() const
    {
        QList<CoreApi::AccountStateResult> list;
        for (const QList<QVariant> &arguments : *states)
            list.append(arguments.at(0).value<CoreApi::AccountStateResult>());
        return list;
    }

    // The setters the model called on the connection, in order, without their arguments.
    QStringList setterCalls() const
    {
        QStringList names;
        for (const QString &name : connection->callNames()) {
            if (name.startsWith(QLatin1String("set")))
                names.append(name);
        }
        return names;
    }

    static QDateTime hoursFromNow(int hours) { return QDateTime::currentDateTimeUtc().addSecs(qint64(hours) * 3600); }

    AccountStoragesFixture storages;
    std::shared_ptr<FakePlatform> platform;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<FakeFrontendConnection> connection;
    std::shared_ptr<FakeErrorsReportsApi> reports;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<AccountsModel> model;
    std::unique_ptr<QSignalSpy> states;
};
