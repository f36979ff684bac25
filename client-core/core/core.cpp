/*
 * Builds the whole core in the constructor, brings it up in two stages, and takes it down or wipes
 * its files on request. createComponents makes the components in dependency order and registers
 * them by name. startCore takes the profile lock and initializes stage 0; a container that opens
 * later leads onOpenContainerResult to initialize stage 1. Start, stop and the destructor wait for
 * lock_, while the container's result just tries it. The static functions keep one shared core
 * behind two mutexes, taken in the order creation, then pointer. Wiping needs a stopped core that
 * holds the profile.
 */
#include "core/core.h"
#include "core/api/calls/call_api.h"
#include "core/api/calls/group_call_api.h"
#include "core/api/calls/group_call_api_interface.h"
#include "core/api/contactsserverapi/contacts_server_api.h"
#include "core/api/errorsreportsapi/errors_reports_api.h"
#include "core/api/groupchatserverapi/group_chat_server_api.h"
#include "core/api/messages/messages_platform_interface.h"
#include "core/api/messages/messagesendreceiveapiv3.h"
#include "core/api/service_info_api/service_info_api.h"

#include "core/container_manager.h"
#include "core/controllers/accounts_controller.h"
#include "core/controllers/audio_recorder_and_player_controller.h"
#include "core/controllers/callcontroller.h"
#include "core/controllers/chatscontroller.h"
#include "core/controllers/contacts_controller.h"
#include "core/controllers/devices_controller.h"
#include "core/controllers/files_controller.h"
#include "core/controllers/import_account_data_controller.h"
#include "core/controllers/service_info_controller.h"
#include "core/controllers/settings_encrypted_controller.h"
#include "core/controllers/settings_unencrypted_controller.h"
#include "core/controllers/state_dispatcher_controller.h"
#include "core/controllers/unencrypted_contacts_controller.h"
#include "core/controllers/url_dispatcher.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/accounts/accounts_model.h"
#include "core/models/calls/call_model.h"
#include "core/models/calls/chat_group_call_key_recipients.h"
#include "core/models/chats/chatsmodel.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/models/device_model/devices_model.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/models/service_info/service_info_model.h"
#include "core/network/frontend_connection.h"
#include "core/network/http/messageserviceclient.h"
#include "core/network/network_manager.h"
#include "core/network/qt_network_bearer.h"
#include "core/placeholder_components.h"
#include "core/platform_interface.h"
#include "core/rtaudio/platform_audio_plug.h"
#include "core/rtaudio/rt_audio_backend.h"
#include "core/state_dispatcher.h"
#include "core/storages/chats_local_storage.h"
#include "core/storages/external_storage_manager.h"
#include "core/storages/local_account_storage.h"
#include "core/storages/local_analytics_storage.h"
#include "core/storages/local_cached_certificates_storage.h"
#include "core/storages/local_cached_requests_storage.h"
#include "core/storages/local_calls_storage.h"
#include "core/storages/local_contacts_storage.h"
#include "core/storages/local_contacts_unencrypted_storage.h"
#include "core/storages/local_messages_storage.h"
#include "core/storages/local_settings_storage.h"
#include "core/storages/push_messages_storage.h"
#include "core/storages/storage_packer.h"
#include "core/storages/storage_restorer.h"
#include "core/utils/debug/debug_tools.h"
#include "core/utils/make_shared_delete_later.h"
#include "core/utils/profile_lock.h"
#include "core/utils/settings/settings.h"

#include <openssl/rand.h>

#include <QDebug>
#include <QFile>

#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcCore, "c.other.  ")

namespace {

// This reference keeps the shared core alive between create and release. release empties it before
// taking the core down, so areCoreAlive and areCoreStarted already answer false while the stop is
// still running.
std::shared_ptr<Core> sCore;
// Guards only the pointer, for the few instructions it is read or swapped: never held while a core
// is made or taken down, which waits for threads and could run a caller's events.
std::mutex sCorePointerMutex;
// Serialises making and releasing the core, so that one core at a time exists and two never race
// for the profile.
std::mutex sCreationMutex;

// The tail loop of cleanupLocalFile cuts a file down to this size or less, and what remains is
// overwritten from the start.
constexpr qint64 kWipedHeadBytes = 8192;
// Taken off the end of the file in each pass of the tail loop. It must not exceed the head size,
// or the offset of a cut could fall below zero; as it stands, 8193 bytes are cut to 4097.
constexpr qint64 kWipedBlockBytes = 4096;

// The first member list is recorded under stage 0, the rest of stage 1 under stage 1: the
// message-service client comes up with the container but is taken down with the stage-0 services.
const QStringList &stage0Members()
{
    // Brought up in this order without waiting for a container. The strings are looked up among
    // the names given to add(), so a renamed registration must be changed here too.
    // serviceInfoModel_ is in this list although the serviceInfoApi_ it was built with belongs to
    // stage 1.
    static const QStringList names {
        QStringLiteral("stateDispatcher_"),
        QStringLiteral("networkManager_"),
        QStringLiteral("cryptoContainer_"),
        QStringLiteral("externalStorageManager_"),
        QStringLiteral("localContactsUnencryptedStorage_"),
        QStringLiteral("localAnalyticsStorage_"),
        QStringLiteral("pushMessagesStorage_"),
        QStringLiteral("settings_"),
        QStringLiteral("serviceInfoModel_"),
        QStringLiteral("settingsUnencryptedController_"),
        QStringLiteral("unencryptedContactsController_"),
        QStringLiteral("containerManager_"),
        QStringLiteral("statesManager_"),
    };
    return names;
}

const QStringList &stage1Members()
{
    // Brought up in this order once the container opens on a started core: the connection and the
    // storages stand before the models, and the models before the controllers built over them. A
    // name is the registered one, not necessarily the field's: devicesModel_ is registered as
    // deviceModel_ and groupChatServerApi_ as groupChatsServerApi_.
    static const QStringList names {
        QStringLiteral("frontendConnection_"),
        QStringLiteral("messageServiceClient_"),
        QStringLiteral("chatsLocalStorage_"),
        QStringLiteral("localAccountStorage_"),
        QStringLiteral("localCachedRequestsStorage_"),
        QStringLiteral("localCachedCertificatesStorage_"),
        QStringLiteral("localCallsStorage_"),
        QStringLiteral("localContactsStorage_"),
        QStringLiteral("errorsApi_"),
        QStringLiteral("localMessagesStorage_"),
        QStringLiteral("localSettingsStorage_"),
        QStringLiteral("storagePacker_"),
        QStringLiteral("storageRestorer_"),
        QStringLiteral("accountsModel_"),
        QStringLiteral("contactsServerApi_"),
        QStringLiteral("callApi_"),
        QStringLiteral("groupCallApi_"),
        QStringLiteral("contactsModel_"),
        QStringLiteral("callModel_"),
        QStringLiteral("deviceModel_"),
        QStringLiteral("serviceInfoApi_"),
        QStringLiteral("groupChatsServerApi_"),
        QStringLiteral("messageSendReceiverHttpApi_"),
        QStringLiteral("chatsMessagesModel_"),
        QStringLiteral("chatsModel_"),
        QStringLiteral("accountsController_"),
        QStringLiteral("audioRecorderAndPlayerController_"),
        QStringLiteral("callController_"),
        QStringLiteral("chatsController_"),
        QStringLiteral("contactsController_"),
        QStringLiteral("devicesController_"),
        QStringLiteral("filesController_"),
        QStringLiteral("serviceInfoController_"),
        QStringLiteral("settingsEncryptedController_"),
        QStringLiteral("importAccountDataManager_"),
        QStringLiteral("internalUrlDispatcher_"),
    };
    return names;
}

// Shared by the registration in createComponents and the test in initializeStage, which must agree
// for the client to be recorded under stage 0. The entry in stage1Members has to read the same.
const QString kMessageServiceClient = QStringLiteral("messageServiceClient_");

} // namespace

// Returns the existing core if there is one, and then ignores the platform and audio plug given;
// otherwise builds one that still has to be started. The creation mutex covers both the check and
// the building, so two callers at once get the same core.
std::shared_ptr<ApiGeneratedInterface>
ApiGeneratedInterface::create(std::shared_ptr<PlatformInterface> platform,
                              utility::optional<std::shared_ptr<PlatformAudioPlug>> audioPlug)
{
    qCDebug(lcCore) << "create";
    std::lock_guard<std::mutex> creation(sCreationMutex);
    {
        // Let go at the end of this block, so areCoreAlive and areCoreStarted do not wait while a
        // core is being built.
        std::lock_guard<std::mutex> guard(sCorePointerMutex);
        if (sCore)
            return sCore;
    }
    // If the constructor throws, sCore is still empty and a later create starts afresh.
    auto made = std::make_shared<Core>(std::move(platform), QString(), zorbel::kDefaultBlockingCallTimeoutMs,
                                       audioPlug.value_or(nullptr));
    std::lock_guard<std::mutex> guard(sCorePointerMutex);
    sCore = made;
    return made;
}

// True when there was no core or it is gone on return; false when another holder still has a
// reference, which keeps the stopped object alive until that reference goes.
bool ApiGeneratedInterface::release()
{
    std::lock_guard<std::mutex> creation(sCreationMutex);
    std::shared_ptr<Core> core;
    {
        std::lock_guard<std::mutex> guard(sCorePointerMutex);
        core.swap(sCore);
    }
    if (!core)
        return true;
    // A core that is not started goes straight to the destructor, which deinitializes it in either
    // case.
    if (core->isCoreStarted())
        core->stopCore(OpResultDelegate());
    // Taken before the reference is dropped, as nothing else would show afterwards whether the
    // core is gone. With a second holder the count falls from 2 to 1 and expired() is false.
    const std::weak_ptr<Core> watch = core;
    core.reset();
    return watch.expired();
}

bool ApiGeneratedInterface::areCoreAlive()
{
    std::lock_guard<std::mutex> guard(sCorePointerMutex);
    // The pointer mutex stays held during the call, so release cannot take the core away in the
    // middle of the question.
    return sCore && sCore->isCoreStartedAndContainerOpened();
}

bool ApiGeneratedInterface::areCoreStarted()
{
    std::lock_guard<std::mutex> guard(sCorePointerMutex);
    return sCore && sCore->isCoreStarted();
}

// Assembles the complete core without bringing it up. The components are built even when another
// process holds the profile, and startCore then asks for the lock again. The platform must be
// present, since its application directory is read here. The thread pool and the lock object have
// to exist before takeProfile and createComponents, which use them.
Core::Core(std::shared_ptr<PlatformInterface> platform, const QString &instanceName, int blockingCallTimeoutMs,
           std::shared_ptr<PlatformAudioPlug> audioPlug)
    : ApiGeneratedInterface(true)
    , platform_(std::move(platform))
    , audioPlug_(std::move(audioPlug))
    , threadPool_(std::make_shared<CoreThreadPool>())
    , instanceName_(instanceName)
    , wipe_(systemWipeOperations())
{
    // Before the debug tools' network manager, the process's first.
    zorbel::leaveQtBearerEnginesUnloaded();
    // Start, stop and the container's result must reach the core in every state.
    disableQueuedCallsFilter();
    setBlockingCallTimeout(blockingCallTimeoutMs);
    // Qt copies the arguments of a queued call by their registered type; without this, a call
    // carrying an OpResultDelegate could not be queued to another thread.
    qRegisterMetaType<OpResultDelegate>("CoreApi::OpResultDelegate");
    // The profile holds the container, the settings and the logs: whatever the core, SQLite or the
    // container's file layer creates from here on is readable and writable by the owner only.
    ::umask(S_IRWXG | S_IRWXO);
    profileLock_ = std::make_unique<ProfileLock>(platform_->getApplicationDirectory() + QLatin1Char('/')
                                                 + QLatin1String(ProfileLock::kFileName));
    CDebugTools::verboseLevel.store(2);
    takeProfile();
    createComponents();
}

// Deinitializes while this is still a whole Core: once a base destructor runs, virtual calls no
// longer reach the overrides here. lock_ is held until the threads have stopped, so a container
// result arriving meanwhile fails its try_lock and returns instead of holding up stopThreads.
Core::~Core()
{
    const std::lock_guard<std::mutex> locker(lock_);
    deinitialize();
    // The members are released below on this thread; none of their threads may still be running
    // an event of theirs (a queued state change, a timer) while they go. The pool releases the
    // threads after them.
    threadPool_->stopThreads();
}

QString Core::defaultContainerPassword()
{
    return QStringLiteral(ZORBEL_DEFAULT_CONTAINER_PASSWORD);
}

// Bundles the system calls a wipe depends on and turns their differing success codes into true:
// RAND_bytes answers 1, fdatasync answers 0. fillRandom and cleanupLocalFile reach them through
// wipe_.
Core::WipeOperations Core::systemWipeOperations()
{
    return {[](char *buffer, int length) { return RAND_bytes(reinterpret_cast<unsigned char *>(buffer), length) == 1; },
            [](int descriptor) { return ::fdatasync(descriptor) == 0; },
            [](const QString &path) { return QFile::remove(path); }};
}

// Makes sure this core holds the profile lock. It can be called repeatedly: a held lock answers
// true at once, and after a refusal the next call tries again. A false answer makes startCore fail
// and cleanupLocalFiles refuse, while the constructor carries on.
bool Core::takeProfile()
{
    if (profileLock_->isHeld())
        return true;
    switch (profileLock_->acquire()) {
    case ProfileLock::Result::Acquired:
        break;
    case ProfileLock::Result::HeldElsewhere:
        qWarning().noquote() << QStringLiteral("The profile is in use by another process; the core stays off it: ")
                + platform_->getApplicationDirectory();
        return false;
    case ProfileLock::Result::Failed:
        qWarning().noquote() << QStringLiteral("The profile cannot be locked (%1); the core stays off it: %2")
                                    .arg(profileLock_->errorString(), platform_->getApplicationDirectory());
        return false;
    }
    // The log file and the debug tools belong to the profile, so they wait for the first
    // successful lock. The flag limits this to one time per core, however often the lock is taken
    // later.
    if (!profileFilesReady_) {
        profileFilesReady_ = true;
        logs_.initLogs(platform_->pathForLogFile());
        debugTools_ = std::make_shared<CDebugTools>(platform_);
    }
    return true;
}

bool Core::ownsProfile() const
{
    return profileLock_->isHeld();
}

QString Core::profileLockPath() const
{
    return profileLock_->path();
}

std::shared_ptr<CoreComponent> Core::placeholder(const QString &name, CoreThreadPool::ThreadId thread,
                                                 const QList<CoreThreadPool::ThreadId> &otherThreads)
{
    QList<std::shared_ptr<CoreThread>> others;
    for (const auto id : otherThreads)
        others.append(coreThread(id));
    return add<CoreComponent>(name, std::make_shared<PlaceholderComponent>(name, coreThread(thread), others));
}

// The suffix goes behind the instance name: an instance named a gives a_callModel, and the shared
// core, created with an empty name, gives _callModel.
void Core::setObjectNameOf(const std::shared_ptr<CoreComponent> &component, const QString &suffix)
{
    component->setObjectName(instanceName_ + suffix);
}

std::shared_ptr<AudioInputOutputInterface> Core::createPlatformAudioInputAudio()
{
    return createRtAudioBackend(audioPlug_);
}

// The constructors take their collaborators as shared pointers, so the order here is the
// dependency order: a component moved above one it is given would receive a null pointer. add()
// registers each under the name the stage lists use. Where two components need each other, one of
// them looks the other up later by name.
void Core::createComponents()
{
    using Id = CoreThreadPool::ThreadId;
    const Id execution = CoreThreadPool::CoreExecutionThread;

    // The core object moves as well, so calls queued to it run on the execution thread.
    moveToThread(coreThread(execution).get());
    // One string serves the crypto container and the container manager, which must mean the same
    // file: cleanupLocalFiles wipes the path the manager reports.
    const QString containerPath = platform_->getApplicationDirectory() + QStringLiteral("/container.bin");

    stateDispatcher_
        = add(QStringLiteral("stateDispatcher_"), std::make_shared<StateDispatcher>(coreThread(execution)));
    setObjectNameOf(stateDispatcher_, QStringLiteral("_stateDispatcher"));
    // Not registered with add(), so neither stage list brings it up; the call model and the audio
    // recorder controller receive it directly.
    audioInputOutput_ = createPlatformAudioInputAudio();
    networkManager_
        = add(QStringLiteral("networkManager_"), std::make_shared<NetworkManager>(coreThread(execution), platform_));
    cryptoContainer_ = add(QStringLiteral("cryptoContainer_"),
                           std::make_shared<CryptoContainer>(coreThread(execution), stateDispatcher_, containerPath));
    externalStorageManager_
        = add(QStringLiteral("externalStorageManager_"),
              std::make_shared<ExternalStorageManager>(coreThread(execution), platform_->pathForUnencryptedDatabase()));
    // getSqlDatabase() is called while the settings are being constructed, so the external storage
    // manager has to exist by now.
    settings_ = add(QStringLiteral("settings_"),
                    std::make_shared<zorbel::settings::Settings>(coreThread(execution), platform_->pathForSettings(),
                                                                 externalStorageManager_->getSqlDatabase()));
    // Made once the settings exist: it reads its time-outs from them whenever it comes up.
    frontendConnection_ = add(QStringLiteral("frontendConnection_"),
                              std::make_shared<FrontendConnection>(coreThread(CoreThreadPool::ServerConnectionThread),
                                                                   networkManager_, stateDispatcher_, settings_));
    setObjectNameOf(frontendConnection_, QStringLiteral("_frontEnd"));
    createStorages();
    // Constructors further down call getInternalInterface() on this model as they are made, so it
    // has to precede them.
    accountsModel_
        = add(QStringLiteral("accountsModel_"),
              std::make_shared<AccountsModel>(coreThread(execution), platform_, storages_.account, storages_.settings,
                                              frontendConnection_, storages_.cachedCertificates, storages_.chats,
                                              stateDispatcher_, errorsReportsApi_));
    // Beside the connection on its thread: it answers the contact commands as they arrive.
    contactsServerApi_ = add(QStringLiteral("contactsServerApi_"),
                             std::make_shared<ContactsServerApi>(coreThread(CoreThreadPool::ServerConnectionThread),
                                                                 frontendConnection_, storages_.cachedRequests));
    contactsModel_ = add(QStringLiteral("contactsModel_"),
                         std::make_shared<ContactsModel>(coreThread(execution), stateDispatcher_, contactsServerApi_,
                                                         storages_.contacts, storages_.contactsUnencrypted,
                                                         accountsModel_->getInternalInterface(), storages_.settings,
                                                         errorsReportsApi_, platform_));
    setObjectNameOf(contactsModel_, QStringLiteral("_contactsModel"));
    // No field keeps this component, nor the group call API below: both live in the registry under
    // their names, and the call model's construction fetches them with member().
    setObjectNameOf(
        add<CoreComponent>(
            QStringLiteral("callApi_"),
            std::make_shared<CallApi>(coreThread(execution), coreThread(CoreThreadPool::DirectConnectionThread),
                                      frontendConnection_, accountsModel_->getInternalInterface(), stateDispatcher_)),
        QStringLiteral("_CallAPI"));
    // The key of a group call goes only to members of its group chat and the account's own devices.
    const auto groupCallKeyRecipients = std::make_shared<ChatGroupCallKeyRecipients>(
        coreThread(execution), LazyPtr<ChatInfoInterface>([this] {
            // Looked up when first needed, because the chats model is made much further down and
            // the name would give null now. The registry returns the base type, so reaching the
            // interface takes a dynamic cast.
            return std::dynamic_pointer_cast<ChatInfoInterface>(member(QStringLiteral("chatsModel_")));
        }),
        accountsModel_->getInternalInterface());
    setObjectNameOf(add<CoreComponent>(QStringLiteral("groupCallApi_"),
                                       std::make_shared<GroupCallApi>(
                                           coreThread(execution), coreThread(CoreThreadPool::DirectConnectionThread),
                                           frontendConnection_, accountsModel_->getInternalInterface(),
                                           stateDispatcher_, groupCallKeyRecipients)),
                    QStringLiteral("_GroupCallAPI"));
    devicesModel_ = add(
        QStringLiteral("deviceModel_"),
        std::make_shared<DevicesModel>(coreThread(execution), platform_, frontendConnection_, storages_.settings));
    {
        // Deleted on its own thread: its last owner may be on any thread.
        auto *client = new ApiV2::MessageServiceClient(coreThread(CoreThreadPool::MessageServiceClientThread),
                                                       errorsReportsApi_, platform_->getUniqueDeviceIdentifier());
        try {
            messageServiceClient_.reset(client,
                                        [](ApiV2::MessageServiceClient *component) { deleteOnOwnThread(component); });
        } catch (...) {
            client->deleteLater();
            throw;
        }
        add(kMessageServiceClient, messageServiceClient_);
    }
    // The message-service client is the analytics sender; the API keeps it and calls nothing on it.
    serviceInfoApi_ = add(QStringLiteral("serviceInfoApi_"),
                          std::make_shared<ServiceInfoApi>(coreThread(execution), frontendConnection_,
                                                           messageServiceClient_, storages_.analytics, platform_));
    groupChatServerApi_ = add(
        QStringLiteral("groupChatsServerApi_"),
        std::make_shared<GroupChatServerAPI>(coreThread(execution), frontendConnection_, storages_.cachedRequests));
    serviceInfoModel_
        = add(QStringLiteral("serviceInfoModel_"),
              std::make_shared<ServiceInfoModel>(coreThread(execution), serviceInfoApi_, storages_.settings,
                                                 networkManager_, stateDispatcher_, settings_));
    // A call API still stood in by a placeholder is not handed over: the model runs without it.
    callModel_ = add(QStringLiteral("callModel_"),
                     std::make_shared<CallModel>(
                         coreThread(execution), stateDispatcher_,
                         std::dynamic_pointer_cast<CallApiInterface>(member(QStringLiteral("callApi_"))),
                         std::dynamic_pointer_cast<GroupCallApiInterface>(member(QStringLiteral("groupCallApi_"))),
                         storages_.calls, storages_.settings, audioInputOutput_, serviceInfoApi_));
    callModel_->setSettings(settings_);
    setObjectNameOf(callModel_, QStringLiteral("_callModel"));
    // No EC keys of its own: it takes the account's from the account model.
    messageSendReceiverHttpApi_
        = add(QStringLiteral("messageSendReceiverHttpApi_"),
              std::make_shared<ApiV2::MessageSendReceiveHttpApi>(
                  coreThread(execution), coreThread(CoreThreadPool::CryptoServiceThread),
                  coreThread(CoreThreadPool::MessageServiceClientThread), platform_,
                  accountsModel_->getInternalInterface(), frontendConnection_, storages_.cachedRequests,
                  storages_.cachedCertificates, cryptoContainer_, serviceInfoApi_, stateDispatcher_,
                  messageServiceClient_, QHash<QByteArray, QByteArray>(), errorsReportsApi_, settings_));
    // The chats model is made next, over the messages model: the messages model resolves it on first
    // use, after the assembly.
    chatsMessagesModel_
        = add(QStringLiteral("chatsMessagesModel_"),
              std::make_shared<UserMessagesModel>(
                  coreThread(execution), messageSendReceiverHttpApi_, storages_.messages, storages_.pushMessages,
                  contactsModel_, cryptoContainer_, accountsModel_->getInternalInterface(), stateDispatcher_,
                  LazyPtr<ChatInfoInterface>([this] {
                      return std::dynamic_pointer_cast<ChatInfoInterface>(member(QStringLiteral("chatsModel_")));
                  }),
                  platform_));
    // From this registration on, the two lazy lookups of chatsModel_ above can find the model.
    chatsModel_ = add(QStringLiteral("chatsModel_"),
                      std::make_shared<ChatsModel>(coreThread(execution), stateDispatcher_, groupChatServerApi_,
                                                   chatsMessagesModel_, storages_.chats, contactsModel_,
                                                   storages_.settings, serviceInfoApi_));
    accountsController_
        = add(QStringLiteral("accountsController_"),
              std::make_shared<AccountsController>(coreThread(execution), stateDispatcher_, storages_.settings,
                                                   accountsModel_->getInternalInterface(), contactsModel_,
                                                   accountsModel_, devicesModel_, serviceInfoModel_));
    audioRecorderAndPlayerController_
        = add(QStringLiteral("audioRecorderAndPlayerController_"),
              std::make_shared<AudioRecorderAndPlayerController>(coreThread(execution), audioInputOutput_,
                                                                 cryptoContainer_, stateDispatcher_));
    // contactsModel_ and chatsModel_ are each passed twice, one object filling two parameters; the
    // chats controller below takes contactsModel_ twice in the same way.
    callController_
        = add(QStringLiteral("callController_"),
              std::make_shared<CallController>(
                  coreThread(execution), platform_, coreThread(CoreThreadPool::DirectConnectionThread),
                  coreThread(CoreThreadPool::UIInterchangeThread), stateDispatcher_, callModel_, chatsModel_,
                  chatsMessagesModel_, contactsModel_, contactsModel_, chatsModel_, networkManager_));
    callController_->setSettings(settings_);
    setObjectNameOf(callController_, QStringLiteral("_callController"));
    chatsController_ = add(QStringLiteral("chatsController_"),
                           std::make_shared<ChatsController>(
                               coreThread(execution), platform_, accountsModel_->getInternalInterface(), contactsModel_,
                               contactsModel_, chatsModel_, chatsMessagesModel_, cryptoContainer_, callModel_,
                               storages_.packer, storages_.restorer, stateDispatcher_));
    contactsController_ = add(
        QStringLiteral("contactsController_"),
        std::make_shared<ContactsController>(coreThread(execution), coreThread(CoreThreadPool::UIInterchangeThread),
                                             accountsModel_->getInternalInterface(), contactsModel_));
    containerManager_
        = add(QStringLiteral("containerManager_"),
              std::make_shared<ContainerManager>(coreThread(execution), cryptoContainer_, serviceInfoModel_, platform_,
                                                 settings_, stateDispatcher_, containerPath));
    devicesController_ = add(QStringLiteral("devicesController_"),
                             std::make_shared<DevicesController>(coreThread(execution), devicesModel_));
    filesController_
        = add(QStringLiteral("filesController_"),
              std::make_shared<FilesController>(coreThread(execution), cryptoContainer_, chatsMessagesModel_));
    serviceInfoController_
        = add(QStringLiteral("serviceInfoController_"),
              std::make_shared<ServiceInfoController>(coreThread(execution), cryptoContainer_, serviceInfoModel_,
                                                      accountsModel_->getInternalInterface(), stateDispatcher_));
    settingsEncryptedController_
        = add(QStringLiteral("settingsEncryptedController_"),
              std::make_shared<SettingsEncryptedController>(coreThread(execution), storages_.settings));
    settingsUnencryptedController_
        = add(QStringLiteral("settingsUnencryptedController_"),
              std::make_shared<SettingsUnencryptedController>(coreThread(execution), settings_));
    unencryptedContactsController_ = add(
        QStringLiteral("unencryptedContactsController_"),
        std::make_shared<zorbel::UnencryptedContactsController>(coreThread(execution), storages_.contactsUnencrypted));
    statesManager_ = add(QStringLiteral("statesManager_"),
                         std::make_shared<StateDispatcherController>(coreThread(execution), stateDispatcher_));
    {
        // Kept in a local of the concrete type, because the connection below needs the address of
        // its slot. That connection is direct: the slot runs inside the emission, before
        // accountSignedIn returns to its sender.
        auto importer
            = std::make_shared<ImportAccountDataController>(coreThread(execution), stateDispatcher_, storages_.settings,
                                                            contactsModel_, messageSendReceiverHttpApi_, chatsModel_);
        // A sign-in of an account that existed before offers the import of its data.
        connect(accountsController_.get(), &AccountsController::accountSignedIn, importer.get(),
                &ImportAccountDataController::onAccountSignedIn, Qt::DirectConnection);
        importAccountDataManager_ = add(QStringLiteral("importAccountDataManager_"), importer);
    }
    internalUrlDispatcher_
        = add(QStringLiteral("internalUrlDispatcher_"),
              std::make_shared<UrlDispatcher>(coreThread(execution), accountsModel_, contactsModel_, devicesModel_));
}

// Searches by registered name; the first match wins and an unknown name gives null. The result has
// the base type, so a caller after an interface casts it and gets null from a component that lacks
// it.
std::shared_ptr<CoreComponent> Core::member(const QString &name) const
{
    for (const Member &member : members_) {
        if (member.name == name)
            return member.component;
    }
    return nullptr;
}

// This getter and those after it, down to audioRecorderAndPlayer, hand out the objects made by
// createComponents, also where the name says create, so repeated calls return the same area. They
// test no state: an area whose stage is not up yet is handed out all the same.
std::shared_ptr<ContainerGeneratedInterface> Core::getContainerManager()
{
    return containerManager_;
}

std::shared_ptr<AccountsGeneratedInterface> Core::createAccountManager()
{
    return accountsController_;
}

std::shared_ptr<CallsGeneratedInterface> Core::createCallsManager()
{
    return callController_;
}

std::shared_ptr<ChatsGeneratedInterface> Core::createChatsManager()
{
    return chatsController_;
}

std::shared_ptr<ContactsGeneratedInterface> Core::createContactsManager()
{
    return contactsController_;
}

std::shared_ptr<DevicesGeneratedInterface> Core::createDeviceManager()
{
    return devicesController_;
}

std::shared_ptr<FilesGeneratedInterface> Core::createFilesManager()
{
    return filesController_;
}

std::shared_ptr<ServiceInfoGeneratedInterface> Core::serviceInfo()
{
    return serviceInfoController_;
}

std::shared_ptr<SettingsEncryptedGeneratedInterface> Core::createSettingsEncryptedManager()
{
    return settingsEncryptedController_;
}

std::shared_ptr<SettingsUnencryptedGeneratedInterface> Core::createSettingsUnencryptedManager()
{
    return settingsUnencryptedController_;
}

std::shared_ptr<StatesGeneratedInterface> Core::getStateDispatcherManager()
{
    return statesManager_;
}

std::shared_ptr<UnencryptedContactsStorageGeneratedInterface> Core::unencryptedContactsStorage()
{
    return unencryptedContactsController_;
}

std::shared_ptr<ImportAccountDataManagerGeneratedInterface> Core::getImportAccountDataManager()
{
    return importAccountDataManager_;
}

std::shared_ptr<InternalUrlDispatcherGeneratedInterface> Core::internalUrlDispatcher()
{
    return internalUrlDispatcher_;
}

std::shared_ptr<AudioRecorderAndPlayerGeneratedInterface> Core::audioRecorderAndPlayer()
{
    return audioRecorderAndPlayerController_;
}

// The started flag is read first and without lock_, so the question can be asked during a start or
// stop. The answer is false from the moment stopCore clears the flag, even if the container still
// counts as open.
bool Core::isCoreStartedAndContainerOpened()
{
    return coreStarted_.load() && containerManager_->isContainerOpened();
}

// Succeeds when the profile is held and initialize(), which leads to doInitialize, agrees; after a
// failure a new call repeats both steps. lock_ is held until the delegate has been called and is
// not recursive, so code running under it must not call startCore, stopCore or
// deinitializeContainerDependedComponents directly.
void Core::startCore(OpResultDelegate result)
{
    static std::atomic<bool> editionLogged {false};
    qCDebug(lcCore).noquote() << objectName()
            + QStringLiteral("#################### Start core #######################");
    // exchange returns the former value: false on the first start in the process and true on later
    // ones, whichever core is started, so the line is logged once.
    if (!editionLogged.exchange(true))
        qCDebug(lcCore).noquote() << objectName()
                + QStringLiteral("################### Zorbel edition ####################");

    const std::lock_guard<std::mutex> locker(lock_);
    stateDispatcher_->setCoreIsStartingState();
    // Nothing of stage 0 opens a file of the profile before the profile is this core's.
    if (takeProfile() && initialize()) {
        // Set once stage 0 has been gone through and before the started state is announced, so
        // whoever hears of that state finds the flag raised.
        coreStarted_.store(true);
        qCDebug(lcCore).noquote() << objectName()
                + QStringLiteral("#################### Core Started #######################");
        stateDispatcher_->setCoreStartedState();
        result(OpSuccess);
        return;
    }
    result(OpFailure);
    stateDispatcher_->setCoreStoppedState();
}

// Brings up the named members in list order and carries on past a failure, which is logged. One
// service that does not come up leaves the others running, and code that needs a particular member
// has to ask its isInitialized().
void Core::initializeStage(int stage, const QStringList &names, const char *operation)
{
    for (const QString &name : names) {
        // In stage 1, frontendConnection_ is recorded under 1 but messageServiceClient_ under 0,
        // so deinitializeStagedComponents(1) passes the client over.
        const int recordedStage = name == kMessageServiceClient ? 0 : stage;
        // Told before the attempt, so the observer also hears of a member that then fails.
        if (memberInitializeObserver_)
            memberInitializeObserver_(name);
        if (!initializeStagedComponent(recordedStage, member(name)))
            qDebug().noquote() << operation << "Unable to initialize" << name;
    }
}

// A stage 0 member that fails does not fail the start: the answer is the base class's alone.
bool Core::doInitialize()
{
    initializeStage(0, stage0Members(), "doInitialize");
    // Connected after the container manager has connected to the same signal, so that the manager
    // has marked the container open before stage 1 runs and its members see it open.
    connections_.append(connect(cryptoContainer_.get(), &CryptoContainerInterface::callbackOpenContainerResult, this,
                                &Core::onOpenContainerResult, Qt::DirectConnection));
    return ApiGeneratedInterface::doInitialize();
}

// Called by onOpenContainerResult with lock_ held and coreStarted_ true.
bool Core::initializeContainerDependedComponents()
{
    initializeStage(1, stage1Members(), "initializeContainerDependedComponents");
    // initializeStage goes on past failures, so the model may be down at this point; the test
    // keeps push messages from a model that did not come up.
    if (chatsMessagesModel_->isInitialized())
        chatsMessagesModel_->processPushMessages();
    // Once every service of the container is up, so the sign-in finds them ready.
    if (accountsModel_->isInitialized())
        accountsModel_->processAutologin();
    return true;
}

// The connection is direct, so this runs inside the container's emission, on the emitting thread,
// and the signal returns once stage 1 has been attempted. A result other than Ok leaves the stage
// 1 services as they are.
void Core::onOpenContainerResult(OpenContainerResult result)
{
    if (result != Ok)
        return;
    // Waiting here would block this thread, which a running start or stop needs for its services.
    if (!lock_.try_lock()) {
        qCDebug(lcCore) << "The container opened while the core is starting or stopping: its services stay down";
        return;
    }
    // Tested under the lock, because a stop may have finished between the emission and the
    // try_lock.
    if (coreStarted_.load())
        initializeContainerDependedComponents();
    else
        qCDebug(lcCore) << "The container opened on a stopped core: its services stay down";
    // Released by hand, since try_lock took it without a guard. A return added between the two
    // would leave the lock held and block the next start or stop.
    lock_.unlock();
}

// Takes down what was recorded under stage 1 and leaves stage 0 running, the crypto container and
// its manager included, so a container opened again brings the services back through
// onOpenContainerResult. It takes lock_ itself and must not be called from startCore or stopCore.
void Core::deinitializeContainerDependedComponents()
{
    const std::lock_guard<std::mutex> locker(lock_);
    deinitializeStagedComponents(1);
}

// Nothing tests coreStarted_ first: a stopped core goes through the same steps and also answers
// OpSuccess, which lets destroyCore call this in either state.
void Core::stopCore(OpResultDelegate result)
{
    const std::lock_guard<std::mutex> locker(lock_);
    stateDispatcher_->setCoreIsStoppingState();
    qCDebug(lcCore).noquote() << objectName()
            + QStringLiteral("#################### Stop core #######################");
    // Cleared before the services go down, so isCoreStartedAndContainerOpened() stops answering
    // true while they are being taken apart.
    coreStarted_.store(false);
    deinitialize();
    qCDebug(lcCore).noquote() << objectName()
            + QStringLiteral("#################### Core stopped #######################");
    stateDispatcher_->setCoreStoppedState();
    result(OpSuccess);
}

// The stop has to come first, because cleanupLocalFiles refuses a started core. stopCore gets an
// empty delegate, so the caller hears one result, that of the wipe.
void Core::destroyCore(OpResultDelegate result)
{
    stopCore(OpResultDelegate());
    cleanupLocalFiles(WipeHead, std::move(result));
}

void Core::cleanupLocalFiles(ContainerWipeMode mode, OpResultDelegate result)
{
    result(cleanupLocalFiles(mode) ? OpSuccess : OpFailure);
}

// Refuses, touching none of the files, while the core is started or the profile is not this
// core's. Otherwise it goes through the whole list and answers true if every file was either wiped
// and removed or not there.
bool Core::cleanupLocalFiles(ContainerWipeMode mode)
{
    // A profile that another process holds is that process's to wipe.
    if (coreStarted_.load() || !takeProfile())
        return false;
    // An interrupted creation's leftover holds a wrapped key and part of a database too.
    const QString containerPath = containerManager_->getContainerPath();
    // The container's path comes once from the platform and once from the manager. If both name
    // the same file, the second pass finds it already removed and counts as a success. An empty
    // path counts as a failure.
    const QStringList paths {platform_->pathForContainer(),
                             containerPath,
                             CryptoContainer::creationPath(containerPath),
                             platform_->pathForUnencryptedDatabase(),
                             platform_->pathForLogFile(),
                             platform_->pathForSettings()};
    bool wiped = true;
    // The call stands left of the && so that it runs even after an earlier failure: with the
    // results true, false, true, the third file is still wiped and the answer ends up false.
    for (const QString &path : paths)
        wiped = cleanupLocalFile(path, mode) && wiped;
    return wiped;
}

// Fills the buffer in place at its present size, so the caller sets the length by allocating it.
bool Core::fillRandom(QByteArray &buffer) const
{
    return wipe_.randomBytes(buffer.data(), buffer.size());
}

// Overwrites, cuts and removes one file. The modes differ in what lies beyond the first 8192
// bytes: WipeHead leaves it to the final cut, WipeTruncateTail cuts it off block by block, and
// WipeOverwriteTail overwrites each block before cutting it.
bool Core::cleanupLocalFile(const QString &path, ContainerWipeMode mode) const
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    // A file that is not there counts as wiped, so repeating a cleanup succeeds.
    if (!file.exists())
        return true;
    // A file that cannot be opened for writing is left as it is, without an attempt to remove it.
    if (!file.open(QIODevice::ReadWrite))
        return false;

    // Turns false at the first failed step and stays false, while later steps still run where they
    // can.
    bool wiped = true;
    // The random bytes reach the disk before the truncation or removal that follows gives the
    // blocks back: pages not yet written when their file is cut are dropped, and the old bytes
    // would stay on the disk.
    const auto overwrite = [&](qint64 offset, qint64 length) {
        // The length is 4096 for a tail block and at most 8192 for the head, so the cast to int
        // loses nothing. A failed random fill lowers the result but does not stop the write.
        QByteArray buffer(int(length), '\0');
        wiped = fillRandom(buffer) && wiped;
        // The order matters: flush() hands QFile's own buffer to the system, and syncFile then
        // waits until the system has put it on the disk. A sync without the flush could miss bytes
        // QFile still holds. The chain ends at the first step that fails.
        return file.seek(offset) && file.write(buffer) == buffer.size() && file.flush()
            && wipe_.syncFile(file.handle());
    };
    if (mode == WipeTruncateTail || mode == WipeOverwriteTail) {
        // Works from the end towards the head. A file of 20000 bytes is cut to 15904, 11808 and
        // then 7712, where the loop ends and the remaining 7712 bytes are left to the head step. A
        // file of exactly 8192 bytes skips the loop.
        while (file.size() > kWipedHeadBytes) {
            const qint64 tail = file.size() - kWipedBlockBytes;
            if (mode == WipeOverwriteTail && !overwrite(tail, kWipedBlockBytes)) {
                // A block that could not be overwritten ends the wipe: the file is emptied and
                // removed without further overwriting, and the caller gets false.
                file.resize(0);
                file.close();
                wipe_.removeFile(path);
                return false;
            }
            // A failed cut leaves the size unchanged, so going on would repeat the same pass
            // without end. After the break the head is still overwritten.
            if (!file.resize(tail)) {
                wiped = false;
                break;
            }
        }
    }

    // After completed tail cuts this is the whole remaining file, between 4097 and 8192 bytes. In
    // WipeHead mode a file of 20000 bytes gives 8192, and the 11808 bytes behind them stay as they
    // are until the cut.
    const qint64 head = qMin(file.size(), kWipedHeadBytes);
    // An empty file has nothing to overwrite and goes on to removal. The overwrite stands left of
    // the && so that it runs even when cutting the tail failed.
    if (head > 0)
        wiped = overwrite(0, head) && wiped;
    wiped = file.resize(0) && wiped;
    file.close();
    // Removal is tried whatever happened before, so a partly failed wipe still takes the file away
    // while answering false.
    return wipe_.removeFile(path) && wiped;
}

} // namespace CoreApi

#include "moc_core.cpp"
