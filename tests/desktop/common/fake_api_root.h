#pragma once

#include "core/api_generated_interface.h"
#include "fake_core_object.h"

#include <memory>
#include <mutex>

// The core's API root as the desktop sees it: starts, stops and answers its area objects, which the
// kit makes. Told nothing, its delegates answer Ok and the core is not started until startCore.
// Lives on the kit's worker thread.
class FakeApiRoot : public CoreApi::ApiGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeApiRoot() : CoreApi::ApiGeneratedInterface(false), FakeCoreObject(this) { }

    // Any thread; the kit sets them before the desktop can ask.
    void setContainerManager(std::shared_ptr<CoreApi::ContainerGeneratedInterface> manager)
    {
        containerManager_ = std::move(manager);
    }
    void setChatsManager(std::shared_ptr<CoreApi::ChatsGeneratedInterface> manager)
    {
        chatsManager_ = std::move(manager);
    }
    void setContactsManager(std::shared_ptr<CoreApi::ContactsGeneratedInterface> manager)
    {
        contactsManager_ = std::move(manager);
    }
    void setAccountManager(std::shared_ptr<CoreApi::AccountsGeneratedInterface> manager)
    {
        accountManager_ = std::move(manager);
    }
    void setDeviceManager(std::shared_ptr<CoreApi::DevicesGeneratedInterface> manager)
    {
        deviceManager_ = std::move(manager);
    }
    void setImportAccountDataManager(std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> manager)
    {
        importAccountDataManager_ = std::move(manager);
    }
    void setServiceInfo(std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> serviceInfo)
    {
        serviceInfo_ = std::move(serviceInfo);
    }
    // Null leaves the core without a dispatcher of deep links.
    void setUrlDispatcher(std::shared_ptr<CoreApi::InternalUrlDispatcherGeneratedInterface> dispatcher)
    {
        const std::lock_guard<std::mutex> locker(dispatcherLock_);
        urlDispatcher_ = std::move(dispatcher);
    }
    // Null leaves the core without a calls area.
    void setCallsManager(std::shared_ptr<CoreApi::CallsGeneratedInterface> manager)
    {
        const std::lock_guard<std::mutex> locker(callsLock_);
        callsManager_ = std::move(manager);
    }
    // Null leaves the core without a voice-message recorder and player.
    void setAudioRecorderAndPlayer(std::shared_ptr<CoreApi::AudioRecorderAndPlayerGeneratedInterface> recorder)
    {
        const std::lock_guard<std::mutex> locker(audioLock_);
        audioRecorderAndPlayer_ = std::move(recorder);
    }
    // Null leaves the core without a files area.
    void setFilesManager(std::shared_ptr<CoreApi::FilesGeneratedInterface> manager)
    {
        const std::lock_guard<std::mutex> locker(filesLock_);
        filesManager_ = std::move(manager);
    }

public slots:
    void startCore(CoreApi::OpResultDelegate result) override;
    bool isCoreStarted() override { return started_.load(); }
    void stopCore(CoreApi::OpResultDelegate result) override;
    void destroyCore(CoreApi::OpResultDelegate result) override;
    void cleanupLocalFiles(CoreApi::ContainerWipeMode mode, CoreApi::OpResultDelegate result) override;
    std::shared_ptr<CoreApi::ContainerGeneratedInterface> getContainerManager() override { return containerManager_; }
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> createChatsManager() override { return chatsManager_; }
    std::shared_ptr<CoreApi::ContactsGeneratedInterface> createContactsManager() override { return contactsManager_; }
    std::shared_ptr<CoreApi::AccountsGeneratedInterface> createAccountManager() override { return accountManager_; }
    std::shared_ptr<CoreApi::DevicesGeneratedInterface> createDeviceManager() override { return deviceManager_; }
    std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> serviceInfo() override { return serviceInfo_; }
    std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> getImportAccountDataManager() override
    {
        return importAccountDataManager_;
    }
    std::shared_ptr<CoreApi::FilesGeneratedInterface> createFilesManager() override
    {
        const std::lock_guard<std::mutex> locker(filesLock_);
        return filesManager_;
    }
    std::shared_ptr<CoreApi::CallsGeneratedInterface> createCallsManager() override
    {
        const std::lock_guard<std::mutex> locker(callsLock_);
        return callsManager_;
    }
    // The areas no desktop class calls yet: each gets its fake with the first one that does.
    std::shared_ptr<CoreApi::SettingsEncryptedGeneratedInterface> createSettingsEncryptedManager() override
    {
        return nullptr;
    }
    std::shared_ptr<CoreApi::SettingsUnencryptedGeneratedInterface> createSettingsUnencryptedManager() override
    {
        return nullptr;
    }
    std::shared_ptr<CoreApi::StatesGeneratedInterface> getStateDispatcherManager() override { return nullptr; }
    std::shared_ptr<CoreApi::UnencryptedContactsStorageGeneratedInterface> unencryptedContactsStorage() override
    {
        return nullptr;
    }
    std::shared_ptr<CoreApi::InternalUrlDispatcherGeneratedInterface> internalUrlDispatcher() override
    {
        const std::lock_guard<std::mutex> locker(dispatcherLock_);
        return urlDispatcher_;
    }
    std::shared_ptr<CoreApi::AudioRecorderAndPlayerGeneratedInterface> audioRecorderAndPlayer() override
    {
        const std::lock_guard<std::mutex> locker(audioLock_);
        return audioRecorderAndPlayer_;
    }

    void setLoggingLevels(const QList<qint8> &levels) override;
    QList<qint8> getLoggingLevels() override { return {}; }
    QStringList getLoggingCategories() override { return {}; }
    void setAdditionalFilterRules(const QString &rules) override;
    void setLogsCount(qint8 count) override;
    QString getLog(qint8, qint64) override { return {}; }

private:
    std::atomic<bool> started_ {false};
    std::shared_ptr<CoreApi::ContainerGeneratedInterface> containerManager_;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chatsManager_;
    std::shared_ptr<CoreApi::ContactsGeneratedInterface> contactsManager_;
    std::shared_ptr<CoreApi::AccountsGeneratedInterface> accountManager_;
    std::shared_ptr<CoreApi::DevicesGeneratedInterface> deviceManager_;
    std::shared_ptr<CoreApi::ImportAccountDataManagerGeneratedInterface> importAccountDataManager_;
    std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface> serviceInfo_;
    // A test may take the calls or the files area, or the recorder and player, away while the
    // desktop asks for it.
    mutable std::mutex callsLock_;
    std::shared_ptr<CoreApi::CallsGeneratedInterface> callsManager_;
    mutable std::mutex filesLock_;
    std::shared_ptr<CoreApi::FilesGeneratedInterface> filesManager_;
    mutable std::mutex dispatcherLock_;
    std::shared_ptr<CoreApi::InternalUrlDispatcherGeneratedInterface> urlDispatcher_;
    mutable std::mutex audioLock_;
    std::shared_ptr<CoreApi::AudioRecorderAndPlayerGeneratedInterface> audioRecorderAndPlayer_;
};
