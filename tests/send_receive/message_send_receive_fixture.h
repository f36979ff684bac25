#pragma once

// The send and receive service over the fakes of its neighbours and real storages:
//
//   MessageSendReceiveFixture f;          the storages up, the fake connection
//                                         initialized, the component made (not initialized)
//   f.initialize()                        the component's initialize()
//   f.connection / f.client / f.account / f.dispatcher / f.serviceInfo / f.storages / f.api
//   f.container / f.settings              made when the options ask for them
//   f.applicationDirectory()              where the uploads and downloads directories go
//
// The component lives on the test's thread, as the storages do; the fakes of the server
// connection and the message-service client live on threads of their own, the tasks on a crypto
// thread of the fixture's pool.

#include "../messages/message_crypto_fixture.h"
#include "../storages/container_database_fixture.h"
#include "account_storages_fixture.h"
#include "fake_account_model.h"
#include "fake_frontend_connection.h"
#include "fake_message_service_client.h"
#include "fake_service_info_api.h"

#include "core/api/messages/messages_platform_interface.h"
#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/state_dispatcher.h"
#include "core/utils/corethread.h"
#include "core/utils/settings/settings.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

// The account as the service reads it: its certificate, its key pairs and the tickets it is
// handed. Everything else answers empty.
class FakeMessagesAccountModel : public FakeAccountModel
{
public:
    QByteArray ownCertificate;
    QList<KeyPair> keyPairs;
    QByteArray storedTicket;
    QDateTime storedTicketValidTill;
    int storedTickets = 0;

    QByteArray certificate() override { return ownCertificate; }
    QList<KeyPair> privateKeys() override { return keyPairs; }
    void storeSMApiSessionTicket(const QByteArray &ticket, const QDateTime &validTill) override
    {
        storedTicket = ticket;
        storedTicketValidTill = validTill;
        ++storedTickets;
    }
};

class FakeMessagesPlatform : public CoreApi::MessagesPlatformInterface
{
public:
    explicit FakeMessagesPlatform(QString directory) : directory_(std::move(directory)) { }
    QString getApplicationDirectory() override { return directory_; }

private:
    QString directory_;
};

class MessageSendReceiveFixture
{
public:
    struct Options
    {
        bool withConnection = true;
        bool connectionInitialized = true;
        bool online = false;
        QHash<QByteArray, QByteArray> initialEcKeys;
        // A container file system of its own (the service works without one).
        bool withFileSystem = false;
        // Unencrypted settings, kept in a container of their own, for the timer intervals.
        bool withSettings = false;
    };

    MessageSendReceiveFixture() : MessageSendReceiveFixture(Options()) { }
    explicit MessageSendReceiveFixture(const Options &options)
        : threads(std::make_unique<CoreThreadPool>())
        , connection(std::make_shared<FakeFrontendConnection>())
        , client(std::make_shared<FakeMessageServiceClient>())
        , account(std::make_shared<FakeMessagesAccountModel>())
        , dispatcher(std::make_shared<CoreApi::StateDispatcher>(nullptr))
        , serviceInfo(std::make_shared<FakeServiceInfoApi>())
    {
        if (options.withFileSystem || options.withSettings)
            container = std::make_unique<ContainerDatabaseFixture>();
        if (options.withSettings) {
            settings = std::make_shared<zorbel::settings::Settings>(
                nullptr, application_.filePath(QStringLiteral("settings.json")), container->database());
            settings->initialize();
        }
        dispatcher->initialize();
        dispatcher->setOnlineState(options.online);
        if (options.connectionInitialized)
            connection->setInitialized(true);
        client->initialize();
        account->ownCertificate = message_crypto_test::certificatePem("device_a");
        api = std::make_shared<CoreApi::ApiV2::MessageSendReceiveHttpApi>(
            nullptr, threads->thread(CoreThreadPool::CryptoServiceThread),
            threads->thread(CoreThreadPool::MessageServiceClientThread),
            std::make_shared<FakeMessagesPlatform>(application_.path()), account,
            options.withConnection ? connection : nullptr, storages.cachedRequests, storages.cachedCertificates,
            options.withFileSystem ? container->container() : nullptr, serviceInfo, dispatcher, client,
            options.initialEcKeys, nullptr, settings);
    }

    ~MessageSendReceiveFixture()
    {
        api->deinitialize();
        api.reset();
        threads->dismissThreads();
    }

    bool initialize() { return api->initialize(); }
    QString applicationDirectory() const { return application_.path(); }

    // Declared first so that they go last.
    std::unique_ptr<CoreThreadPool> threads;
    AccountStoragesFixture storages;
    std::unique_ptr<ContainerDatabaseFixture> container;
    std::shared_ptr<FakeFrontendConnection> connection;
    std::shared_ptr<FakeMessageServiceClient> client;
    std::shared_ptr<FakeMessagesAccountModel> account;
    std::shared_ptr<CoreApi::StateDispatcher> dispatcher;
    std::shared_ptr<FakeServiceInfoApi> serviceInfo;
    std::shared_ptr<zorbel::settings::Settings> settings;
    std::shared_ptr<CoreApi::ApiV2::MessageSendReceiveHttpApi> api;

private:
    QTemporaryDir application_;
};
