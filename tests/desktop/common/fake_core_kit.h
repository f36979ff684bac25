#pragma once

#include "fake_accounts_manager.h"
#include "fake_api_root.h"
#include "fake_audio_recorder_and_player.h"
#include "fake_calls_manager.h"
#include "fake_chats_manager.h"
#include "fake_contacts_manager.h"
#include "fake_container_manager.h"
#include "fake_devices_manager.h"
#include "fake_files_manager.h"
#include "fake_import_account_data_manager.h"
#include "fake_service_info_manager.h"
#include "fake_url_dispatcher.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <typeindex>
#include <unordered_map>

// The fakes of the core's public API that the desktop calls, on one worker thread standing in for
// the core's threads. The API root and the container manager are made at once; any other fake is
// made by fake<T>() on first use, so a new area's fake is one file (a class deriving from its
// CoreApi::*GeneratedInterface and FakeCoreObject, with a default constructor). Test thread.
class FakeCoreKit
{
public:
    FakeCoreKit();
    ~FakeCoreKit();

    FakeCoreKit(const FakeCoreKit &) = delete;
    FakeCoreKit &operator=(const FakeCoreKit &) = delete;

    std::shared_ptr<FakeApiRoot> apiRoot() const { return apiRoot_; }
    std::shared_ptr<FakeContainerManager> containerManager() const { return fake<FakeContainerManager>(); }
    std::shared_ptr<FakeChatsManager> chatsManager() const { return fake<FakeChatsManager>(); }
    std::shared_ptr<FakeContactsManager> contactsManager() const { return fake<FakeContactsManager>(); }
    std::shared_ptr<FakeAccountsManager> accountsManager() const { return fake<FakeAccountsManager>(); }
    std::shared_ptr<FakeDevicesManager> devicesManager() const { return fake<FakeDevicesManager>(); }
    std::shared_ptr<FakeImportAccountDataManager> importManager() const { return fake<FakeImportAccountDataManager>(); }
    std::shared_ptr<FakeServiceInfoManager> serviceInfo() const { return fake<FakeServiceInfoManager>(); }
    std::shared_ptr<FakeFilesManager> filesManager() const { return fake<FakeFilesManager>(); }
    std::shared_ptr<FakeCallsManager> callsManager() const { return fake<FakeCallsManager>(); }
    std::shared_ptr<FakeAudioRecorderAndPlayer> recorderAndPlayer() const { return fake<FakeAudioRecorderAndPlayer>(); }
    std::shared_ptr<FakeUrlDispatcher> urlDispatcher() const { return fake<FakeUrlDispatcher>(); }
    QThread *thread() const { return thread_.get(); }

    // Returns once every call posted to the worker so far has run. The worker's calls post their
    // answers to the objects that asked, from the worker: a fixture settles before it destroys
    // those objects, so no post can race with their destruction (what the worker posts to an object
    // that is gone is then dropped with it).
    void settle() const;

    // The kit's one Fake, living on the worker thread.
    template<typename Fake> std::shared_ptr<Fake> fake() const
    {
        auto &slot = fakes_[std::type_index(typeid(Fake))];
        if (!slot)
            slot = adopt(new Fake);
        return std::static_pointer_cast<Fake>(slot);
    }

private:
    // Moves the object to the worker; the last owner's release deletes it there.
    std::shared_ptr<QObject> adopt(QObject *object) const;

    std::unique_ptr<QThread> thread_;
    // Lives on the worker and takes the posted deletions of the fakes; goes after the worker ends.
    std::unique_ptr<QObject> home_;
    mutable std::unordered_map<std::type_index, std::shared_ptr<QObject>> fakes_;
    std::shared_ptr<FakeApiRoot> apiRoot_;
};
