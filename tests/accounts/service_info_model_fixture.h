#pragma once

#include "../storages/sqlite_fixture.h"
#include "core/models/service_info/service_info_model.h"
#include "core/state_dispatcher.h"
#include "core/storages/local_settings_storage.h"
#include "core/utils/settings/settings.h"
#include "fake_network_manager.h"
#include "service_info_model_fake_api.h"

#include <memory>

// A service-information model on the test's thread over real unencrypted settings, a real settings
// storage (on a plain SQLite file) and a real state dispatcher, with a fake API and network manager.
struct ServiceInfoModelFixture
{
    SqliteFixture unencryptedDatabase;
    SqliteFixture containerDatabase;
    std::shared_ptr<zorbel::settings::Settings> settings;
    std::shared_ptr<LocalSettingsStorage> storage;
    std::shared_ptr<CoreApi::StateDispatcher> states = std::make_shared<CoreApi::StateDispatcher>(nullptr);
    std::shared_ptr<FakeNetworkManager> network = std::make_shared<FakeNetworkManager>();
    std::shared_ptr<ServiceInfoModelFakeApi> api = std::make_shared<ServiceInfoModelFakeApi>();
    std::shared_ptr<ServiceInfoModel> model;

    // Everything up but the model, which makeModel brings up.
    bool start(bool openContainer = true)
    {
        if (!openSettings() || !states->initialize())
            return false;
        storage = std::make_shared<LocalSettingsStorage>(nullptr, containerDatabase.database());
        return !openContainer || storage->initialize();
    }

    // The unencrypted settings anew on the same file, as at the next start.
    bool openSettings()
    {
        settings = std::make_shared<zorbel::settings::Settings>(
            nullptr, unencryptedDatabase.directory() + QStringLiteral("/settings.json"),
            unencryptedDatabase.database());
        return settings->initialize();
    }

    bool makeModel(bool withNetworkManager = true)
    {
        model = std::make_shared<ServiceInfoModel>(nullptr, api, storage, withNetworkManager ? network : nullptr,
                                                   states, settings);
        model->setObjectName(QStringLiteral("serviceInfoModel"));
        return model->initialize();
    }

    QString setting(const QString &key) { return settings->getValue<QString>(key, QString()); }
    bool inBackgroundState() { return states->getCurrentState()->isApplicationInBackgroundState(); }
};
