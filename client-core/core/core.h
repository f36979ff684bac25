#pragma once

#include "core/api_generated_interface.h"
#include "core/core_logs.h"
#include "core/core_storages.h"
#include "core/cryptocontainer/container_results.h"
#include "core/utils/corethread.h"

#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class AccountsModel;
class AudioInputOutputInterface;
class CallModel;
class CDebugTools;
class ChatsModel;
class ContactsModel;
class ContactsServerApi;
class ErrorsReportsApi;
class ExternalStorageManager;
class FrontendConnection;
class GroupChatServerAPI;
class NetworkManager;
class ProfileLock;
class ServiceInfoApi;
class ServiceInfoModel;
class UserMessagesModel;

namespace zorbel::settings {
class Settings;
}

namespace CoreApi {

class AccountsController;
class AudioRecorderAndPlayerController;
class CallController;
class ChatsController;
class ContactsController;
class ContainerManager;
class CryptoContainer;
class DevicesModel;
class PlatformAudioPlug;
namespace ApiV2 {
class MessageSendReceiveHttpApi;
class MessageServiceClient;
} // namespace ApiV2
class StateDispatcher;

Q_DECLARE_LOGGING_CATEGORY(lcCore)

// The root of the core: makes every core service on its thread in one fixed order, initializes the
// services in two stages (stage 0 at start, stage 1 once the container is open), takes them down in
// reverse order and wipes the local files.
//
// Lives on CoreExecutionThread; its public operations are for the application's thread unless said
// otherwise.
class Core : public ApiGeneratedInterface
{
    Q_OBJECT
public:
    // One core service as the core holds it: its member name, as the stage log lines print it.
    struct Member
    {
        QString name;
        std::shared_ptr<CoreComponent> component;
    };

    // Fills a buffer with cryptographically random bytes; false when the generator failed.
    using RandomBytes = std::function<bool(char *buffer, int length)>;
    // Makes what was written through an open descriptor reach the disk; false when it did not.
    using SyncFile = std::function<bool(int descriptor)>;
    using RemoveFile = std::function<bool(const QString &path)>;
    // What the wipe does to the disk, replaceable by tests.
    struct WipeOperations
    {
        RandomBytes randomBytes;
        SyncFile syncFile;
        RemoveFile removeFile;
    };
    // The cryptographic generator, fdatasync and the file system's removal.
    static WipeOperations systemWipeOperations();

    // instanceName prefixes the object names of the services; blockingCallTimeoutMs bounds the wait
    // for CoreExecutionThread to take the start and stop.
    //
    // The core keeps to itself every file it creates from here on (the process's file mode mask
    // loses the group and other bits), and takes the profile's lock before it touches a file of the
    // profile: when another process holds the profile, the logs are left alone and the core does
    // not start until the profile is free. The audio plug chooses the sound device.
    explicit Core(std::shared_ptr<PlatformInterface> platform, const QString &instanceName = QString(),
                  int blockingCallTimeoutMs = zorbel::kDefaultBlockingCallTimeoutMs,
                  std::shared_ptr<PlatformAudioPlug> audioPlug = nullptr);
    ~Core() override;

    // The password a container gets when the user sets none, fixed by the build.
    static QString defaultContainerPassword();

    void startCore() { startCore(OpResultDelegate()); }
    bool cleanupLocalFiles(ContainerWipeMode mode);
    // Any thread. Wipes one file; false when it could not be wiped and deleted completely.
    bool cleanupLocalFile(const QString &path, ContainerWipeMode mode) const;

    // Any thread, once made. Every service in the order it was made.
    const QList<Member> &members() const { return members_; }
    std::shared_ptr<CoreComponent> member(const QString &name) const;
    std::shared_ptr<CoreThreadPool> threadPool() const { return threadPool_; }
    std::shared_ptr<CryptoContainer> cryptoContainer() const { return cryptoContainer_; }
    std::shared_ptr<StateDispatcher> stateDispatcher() const { return stateDispatcher_; }
    std::shared_ptr<NetworkManager> networkManager() const { return networkManager_; }
    std::shared_ptr<FrontendConnection> frontendConnection() const { return frontendConnection_; }
    // The one audio I/O, made once with the core.
    std::shared_ptr<AudioInputOutputInterface> audioInputOutput() const { return audioInputOutput_; }
    const CoreStorages &storages() const { return storages_; }

    // Any thread. Whether the core is started and its container open.
    bool isCoreStartedAndContainerOpened();

    // The application's thread. Whether this core holds its profile's lock, which it keeps from
    // the first time it gets it until it is destroyed; and the lock file's path.
    bool ownsProfile() const;
    QString profileLockPath() const;

    // The application's thread. Takes down the stage-1 services only.
    void deinitializeContainerDependedComponents();

    // For tests, before a wipe runs.
    void setWipeOperations(WipeOperations operations) { wipe_ = std::move(operations); }
    // For tests, before the core starts: runs on the initializing thread just before each member of
    // a stage is initialized, with the member's name.
    void setMemberInitializeObserver(std::function<void(const QString &)> observer)
    {
        memberInitializeObserver_ = std::move(observer);
    }

public slots:
    void startCore(CoreApi::OpResultDelegate result) override;
    bool isCoreStarted() override { return coreStarted_.load(); }
    void stopCore(CoreApi::OpResultDelegate result) override;
    void destroyCore(CoreApi::OpResultDelegate result) override;
    void cleanupLocalFiles(CoreApi::ContainerWipeMode mode, CoreApi::OpResultDelegate result) override;

    std::shared_ptr<ContainerGeneratedInterface> getContainerManager() override;
    std::shared_ptr<AccountsGeneratedInterface> createAccountManager() override;
    std::shared_ptr<CallsGeneratedInterface> createCallsManager() override;
    std::shared_ptr<ContactsGeneratedInterface> createContactsManager() override;
    std::shared_ptr<ChatsGeneratedInterface> createChatsManager() override;
    std::shared_ptr<DevicesGeneratedInterface> createDeviceManager() override;
    std::shared_ptr<FilesGeneratedInterface> createFilesManager() override;
    std::shared_ptr<ServiceInfoGeneratedInterface> serviceInfo() override;
    std::shared_ptr<SettingsEncryptedGeneratedInterface> createSettingsEncryptedManager() override;
    std::shared_ptr<SettingsUnencryptedGeneratedInterface> createSettingsUnencryptedManager() override;
    std::shared_ptr<StatesGeneratedInterface> getStateDispatcherManager() override;
    std::shared_ptr<UnencryptedContactsStorageGeneratedInterface> unencryptedContactsStorage() override;
    std::shared_ptr<ImportAccountDataManagerGeneratedInterface> getImportAccountDataManager() override;
    std::shared_ptr<InternalUrlDispatcherGeneratedInterface> internalUrlDispatcher() override;
    std::shared_ptr<AudioRecorderAndPlayerGeneratedInterface> audioRecorderAndPlayer() override;

    void setLoggingLevels(const QList<qint8> &levels) override { logs_.setLoggingLevels(levels); }
    QList<qint8> getLoggingLevels() override { return logs_.getLoggingLevels(); }
    QStringList getLoggingCategories() override { return logs_.getLoggingCategories(); }
    void setAdditionalFilterRules(const QString &rules) override { logs_.setAdditionalFilterRules(rules); }
    void setLogsCount(qint8 count) override { logs_.setLogsCount(count); }
    QString getLog(qint8 index, qint64 maxSize) override { return logs_.getLog(index, maxSize); }

protected:
    // CoreExecutionThread: stage 0.
    bool doInitialize() override;

private slots:
    // The container's thread (CoreExecutionThread), inside the container's emission.
    void onOpenContainerResult(CoreApi::OpenContainerResult result);

protected:
    // The constructing thread, once: the audio I/O on the device the audio plug chooses.
    virtual std::shared_ptr<AudioInputOutputInterface> createPlatformAudioInputAudio();

private:
    // The constructing thread.
    void createComponents();
    // Part of createComponents: the local storages, once the container and the unencrypted
    // database exist.
    void createStorages();
    template<typename T> std::shared_ptr<T> add(const QString &name, std::shared_ptr<T> component);
    std::shared_ptr<CoreComponent> placeholder(const QString &name, CoreThreadPool::ThreadId thread,
                                               const QList<CoreThreadPool::ThreadId> &otherThreads = {});
    std::shared_ptr<CoreThread> coreThread(CoreThreadPool::ThreadId id) const { return threadPool_->thread(id); }
    void setObjectNameOf(const std::shared_ptr<CoreComponent> &component, const QString &suffix);

    // CoreExecutionThread: stage 1.
    bool initializeContainerDependedComponents();
    void initializeStage(int stage, const QStringList &names, const char *operation);
    bool fillRandom(QByteArray &buffer) const;

    // The constructing or the application's thread. Takes the profile's lock when this core does
    // not hold it yet; the first success also sets up the logs, which rotate and replace files of
    // the profile. False, with a line saying why, when the profile is not this core's.
    bool takeProfile();

    // Declared first, so that it is released last: after every service, file and thread is gone.
    std::unique_ptr<ProfileLock> profileLock_;
    bool profileFilesReady_ = false;
    std::shared_ptr<PlatformInterface> platform_;
    std::shared_ptr<PlatformAudioPlug> audioPlug_;
    std::shared_ptr<CoreThreadPool> threadPool_;
    QString instanceName_;
    CoreLogs logs_;

    // Taken by start, stop and stage 1, so none of them overlaps another.
    std::mutex lock_;
    std::atomic<bool> coreStarted_ {false};

    WipeOperations wipe_;
    std::function<void(const QString &)> memberInitializeObserver_;

    std::shared_ptr<CDebugTools> debugTools_;
    std::shared_ptr<StateDispatcher> stateDispatcher_;
    std::shared_ptr<AudioInputOutputInterface> audioInputOutput_;
    std::shared_ptr<NetworkManager> networkManager_;
    std::shared_ptr<FrontendConnection> frontendConnection_;
    std::shared_ptr<CryptoContainer> cryptoContainer_;
    std::shared_ptr<ExternalStorageManager> externalStorageManager_;
    std::shared_ptr<zorbel::settings::Settings> settings_;
    std::shared_ptr<ContainerManager> containerManager_;
    // Other services take its narrow view through getInternalInterface.
    std::shared_ptr<AccountsModel> accountsModel_;
    std::shared_ptr<ErrorsReportsApi> errorsReportsApi_;
    std::shared_ptr<ContactsServerApi> contactsServerApi_;
    std::shared_ptr<ContactsModel> contactsModel_;
    std::shared_ptr<DevicesModel> devicesModel_;
    std::shared_ptr<ApiV2::MessageServiceClient> messageServiceClient_;
    std::shared_ptr<ApiV2::MessageSendReceiveHttpApi> messageSendReceiverHttpApi_;
    std::shared_ptr<UserMessagesModel> chatsMessagesModel_;
    std::shared_ptr<ChatsModel> chatsModel_;
    std::shared_ptr<ServiceInfoApi> serviceInfoApi_;
    std::shared_ptr<ServiceInfoModel> serviceInfoModel_;
    std::shared_ptr<GroupChatServerAPI> groupChatServerApi_;
    // The public API's controllers, handed out by their accessors.
    std::shared_ptr<AccountsController> accountsController_;
    std::shared_ptr<AudioRecorderAndPlayerController> audioRecorderAndPlayerController_;
    std::shared_ptr<CallController> callController_;
    std::shared_ptr<ContactsController> contactsController_;
    std::shared_ptr<CallModel> callModel_;
    std::shared_ptr<ChatsController> chatsController_;
    std::shared_ptr<DevicesGeneratedInterface> devicesController_;
    std::shared_ptr<FilesGeneratedInterface> filesController_;
    std::shared_ptr<ServiceInfoGeneratedInterface> serviceInfoController_;
    std::shared_ptr<SettingsEncryptedGeneratedInterface> settingsEncryptedController_;
    std::shared_ptr<SettingsUnencryptedGeneratedInterface> settingsUnencryptedController_;
    std::shared_ptr<UnencryptedContactsStorageGeneratedInterface> unencryptedContactsController_;
    std::shared_ptr<StatesGeneratedInterface> statesManager_;
    std::shared_ptr<ImportAccountDataManagerGeneratedInterface> importAccountDataManager_;
    std::shared_ptr<InternalUrlDispatcherGeneratedInterface> internalUrlDispatcher_;
    CoreStorages storages_;
    QList<Member> members_;
};

template<typename T> std::shared_ptr<T> Core::add(const QString &name, std::shared_ptr<T> component)
{
    members_.append({name, component});
    return component;
}

} // namespace CoreApi
