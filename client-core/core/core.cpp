#include "core/core.h"

#include "core/container_manager.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/placeholder_components.h"
#include "core/platform_interface.h"
#include "core/state_dispatcher.h"
#include "core/storages/external_storage_manager.h"
#include "core/utils/debug_tools.h"
#include "core/utils/settings.h"

#include <openssl/rand.h>

#include <QDebug>
#include <QFile>
#include <QReadLocker>
#include <QWriteLocker>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcCore, "c.other.  ")

namespace {

std::shared_ptr<Core> sCore;
std::atomic<char> sCoreLock {0};

// Released also when the construction of the core throws.
class CoreLockGuard
{
public:
    CoreLockGuard()
    {
        while (sCoreLock.exchange(1, std::memory_order_acquire) != 0) { }
    }
    ~CoreLockGuard() { sCoreLock.store(0, std::memory_order_release); }
    CoreLockGuard(const CoreLockGuard &) = delete;
    CoreLockGuard &operator=(const CoreLockGuard &) = delete;
};

constexpr qint64 kWipedHeadBytes = 8192;
constexpr qint64 kWipedBlockBytes = 4096;

// The first member list is recorded under stage 0, the rest of stage 1 under stage 1: the
// message-service client comes up with the container but is taken down with the stage-0 services.
const QStringList &stage0Members()
{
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

const QString kMessageServiceClient = QStringLiteral("messageServiceClient_");

} // namespace

std::shared_ptr<ApiGeneratedInterface> ApiGeneratedInterface::create(std::shared_ptr<PlatformInterface> platform)
{
    qCDebug(lcCore) << "create";
    CoreLockGuard guard;
    if (!sCore)
        sCore = std::make_shared<Core>(std::move(platform));
    return sCore;
}

bool ApiGeneratedInterface::areCoreAlive()
{
    CoreLockGuard guard;
    return sCore && sCore->isCoreStartedAndContainerOpened();
}

bool ApiGeneratedInterface::areCoreStarted()
{
    CoreLockGuard guard;
    return sCore && sCore->isCoreStarted();
}

Core::Core(std::shared_ptr<PlatformInterface> platform, const QString &instanceName, int blockingCallTimeoutMs)
    : ApiGeneratedInterface(true)
    , platform_(std::move(platform))
    , threadPool_(std::make_shared<CoreThreadPool>())
    , instanceName_(instanceName)
    , randomBytes_(
          [](char *buffer, int length) { return RAND_bytes(reinterpret_cast<unsigned char *>(buffer), length) == 1; })
    , removeFile_([](const QString &path) { return QFile::remove(path); })
{
    // Start, stop and the container's result must reach the core in every state.
    disableQueuedCallsFilter();
    setBlockingCallTimeout(blockingCallTimeoutMs);
    qRegisterMetaType<OpResultDelegate>("CoreApi::OpResultDelegate");
    CDebugTools::verboseLevel.store(2);
    logs_.initLogs(platform_->pathForLogFile());
    createComponents();
}

Core::~Core()
{
    QWriteLocker locker(&lock_);
    deinitialize();
}

QString Core::defaultContainerPassword()
{
    return QStringLiteral(ZORBEL_DEFAULT_CONTAINER_PASSWORD);
}

template<typename T> std::shared_ptr<T> Core::add(const QString &name, std::shared_ptr<T> component)
{
    members_.append({name, component});
    return component;
}

std::shared_ptr<CoreComponent> Core::placeholder(const QString &name, CoreThreadPool::ThreadId thread,
                                                 const QList<CoreThreadPool::ThreadId> &otherThreads)
{
    QList<std::shared_ptr<CoreThread>> others;
    for (const auto id : otherThreads)
        others.append(coreThread(id));
    return add<CoreComponent>(name, std::make_shared<PlaceholderComponent>(name, coreThread(thread), others));
}

void Core::setObjectNameOf(const std::shared_ptr<CoreComponent> &component, const QString &suffix)
{
    component->setObjectName(instanceName_ + suffix);
}

void Core::createComponents()
{
    using Id = CoreThreadPool::ThreadId;
    const Id execution = CoreThreadPool::CoreExecutionThread;

    moveToThread(coreThread(execution).get());
    debugTools_ = std::make_shared<CDebugTools>(platform_);
    const QString containerPath = platform_->getApplicationDirectory() + QStringLiteral("/container.bin");

    stateDispatcher_
        = add(QStringLiteral("stateDispatcher_"), std::make_shared<StateDispatcher>(coreThread(execution)));
    setObjectNameOf(stateDispatcher_, QStringLiteral("_stateDispatcher"));
    placeholder(QStringLiteral("networkManager_"), execution);
    setObjectNameOf(placeholder(QStringLiteral("frontendConnection_"), CoreThreadPool::ServerConnectionThread),
                    QStringLiteral("_frontEnd"));
    cryptoContainer_ = add(QStringLiteral("cryptoContainer_"),
                           std::make_shared<CryptoContainer>(coreThread(execution), stateDispatcher_, containerPath));
    externalStorageManager_
        = add(QStringLiteral("externalStorageManager_"),
              std::make_shared<ExternalStorageManager>(coreThread(execution), platform_->pathForUnencryptedDatabase()));
    settings_ = add(QStringLiteral("settings_"),
                    std::make_shared<zorbel::settings::Settings>(coreThread(execution), platform_->pathForSettings(),
                                                                 externalStorageManager_->getSqlDatabase()));
    for (const char *name :
         {"localSettingsStorage_", "chatsLocalStorage_", "localAccountStorage_", "localCachedRequestsStorage_",
          "localCachedCertificatesStorage_", "localCallsStorage_", "localContactsStorage_",
          "localContactsUnencryptedStorage_", "localAnalyticsStorage_", "pushMessagesStorage_", "errorsApi_",
          "localMessagesStorage_", "storagePacker_", "storageRestorer_", "accountsModel_"})
        placeholder(QLatin1String(name), execution);
    placeholder(QStringLiteral("contactsServerApi_"), CoreThreadPool::ServerConnectionThread);
    placeholder(QStringLiteral("contactsModel_"), execution);
    setObjectNameOf(placeholder(QStringLiteral("callApi_"), execution, {CoreThreadPool::DirectConnectionThread}),
                    QStringLiteral("_CallAPI"));
    placeholder(QStringLiteral("groupCallApi_"), execution, {CoreThreadPool::DirectConnectionThread});
    placeholder(QStringLiteral("deviceModel_"), execution);
    {
        // Deleted on its own thread: its last owner may be on any thread.
        auto *client
            = new PlaceholderComponent(kMessageServiceClient, coreThread(CoreThreadPool::MessageServiceClientThread));
        std::shared_ptr<CoreComponent> shared;
        try {
            shared.reset(client, [](CoreComponent *component) { component->deleteLater(); });
        } catch (...) {
            client->deleteLater();
            throw;
        }
        add(kMessageServiceClient, shared);
    }
    placeholder(QStringLiteral("serviceInfoApi_"), execution);
    placeholder(QStringLiteral("groupChatsServerApi_"), execution);
    const auto serviceInfoModel = placeholder(QStringLiteral("serviceInfoModel_"), execution);
    setObjectNameOf(placeholder(QStringLiteral("callModel_"), execution), QStringLiteral("_callModel"));
    placeholder(QStringLiteral("messageSendReceiverHttpApi_"), execution,
                {CoreThreadPool::CryptoServiceThread, CoreThreadPool::MessageServiceClientThread});
    placeholder(QStringLiteral("chatsMessagesModel_"), execution);
    placeholder(QStringLiteral("chatsModel_"), execution);
    placeholder(QStringLiteral("accountsController_"), execution);
    placeholder(QStringLiteral("audioRecorderAndPlayerController_"), execution);
    setObjectNameOf(placeholder(QStringLiteral("callController_"), execution,
                                {CoreThreadPool::DirectConnectionThread, CoreThreadPool::UIInterchangeThread}),
                    QStringLiteral("_callController"));
    placeholder(QStringLiteral("chatsController_"), execution);
    placeholder(QStringLiteral("contactsController_"), execution, {CoreThreadPool::UIInterchangeThread});
    containerManager_
        = add(QStringLiteral("containerManager_"),
              std::make_shared<ContainerManager>(coreThread(execution), cryptoContainer_, serviceInfoModel, platform_,
                                                 settings_, stateDispatcher_, containerPath));
    for (const char *name :
         {"devicesController_", "filesController_", "serviceInfoController_", "settingsEncryptedController_",
          "settingsUnencryptedController_", "unencryptedContactsController_", "statesManager_",
          "importAccountDataManager_", "internalUrlDispatcher_"})
        placeholder(QLatin1String(name), execution);

    connect(cryptoContainer_.get(), &CryptoContainerInterface::callbackOpenContainerResult, this,
            &Core::onOpenContainerResult, Qt::DirectConnection);
}

std::shared_ptr<CoreComponent> Core::member(const QString &name) const
{
    for (const Member &member : members_) {
        if (member.name == name)
            return member.component;
    }
    return nullptr;
}

std::shared_ptr<ContainerGeneratedInterface> Core::getContainerManager()
{
    return containerManager_;
}

bool Core::isCoreStartedAndContainerOpened()
{
    return coreStarted_.load() && containerManager_->isContainerOpened();
}

void Core::startCore(OpResultDelegate result)
{
    static std::atomic<bool> editionLogged {false};
    qCDebug(lcCore).noquote() << objectName()
            + QStringLiteral("#################### Start core #######################");
    if (!editionLogged.exchange(true))
        qCDebug(lcCore).noquote() << objectName()
                + QStringLiteral("################### Zorbel edition ####################");

    QWriteLocker locker(&lock_);
    stateDispatcher_->setCoreIsStartingState();
    if (initialize()) {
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

void Core::initializeStage(int stage, const QStringList &names, const char *operation)
{
    for (const QString &name : names) {
        const int recordedStage = name == kMessageServiceClient ? 0 : stage;
        if (!initializeStagedComponent(recordedStage, member(name)))
            qDebug().noquote() << operation << "Unable to initialize" << name;
    }
}

bool Core::doInitialize()
{
    initializeStage(0, stage0Members(), "doInitialize");
    return ApiGeneratedInterface::doInitialize();
}

bool Core::initializeContainerDependedComponents()
{
    initializeStage(1, stage1Members(), "initializeContainerDependedComponents");
    return true;
}

void Core::onOpenContainerResult(OpenContainerResult result)
{
    if (result != Ok)
        return;
    // Waiting here would block this thread, which a running start or stop needs for its services.
    if (!lock_.tryLockForWrite()) {
        qCDebug(lcCore) << "The container opened while the core is starting or stopping: its services stay down";
        return;
    }
    if (coreStarted_.load())
        initializeContainerDependedComponents();
    else
        qCDebug(lcCore) << "The container opened on a stopped core: its services stay down";
    lock_.unlock();
}

void Core::deinitializeContainerDependedComponents()
{
    QWriteLocker locker(&lock_);
    deinitializeStagedComponents(1);
}

void Core::stopCore(OpResultDelegate result)
{
    QWriteLocker locker(&lock_);
    stateDispatcher_->setCoreIsStoppingState();
    qCDebug(lcCore).noquote() << objectName()
            + QStringLiteral("#################### Stop core #######################");
    coreStarted_.store(false);
    deinitialize();
    qCDebug(lcCore).noquote() << objectName()
            + QStringLiteral("#################### Core stopped #######################");
    stateDispatcher_->setCoreStoppedState();
    result(OpSuccess);
}

void Core::destroyCore(OpResultDelegate result)
{
    stopCore(OpResultDelegate());
    cleanupLocalFiles(WipeHead, std::move(result));
}

void Core::cleanupLocalFiles(ContainerWipeMode mode, OpResultDelegate result)
{
    result(cleanupLocalFiles(mode) ? OpSuccess : OpFailure);
}

bool Core::cleanupLocalFiles(ContainerWipeMode mode)
{
    if (coreStarted_.load())
        return false;
    const QStringList paths {platform_->pathForContainer(), containerManager_->getContainerPath(),
                             platform_->pathForUnencryptedDatabase(), platform_->pathForLogFile(),
                             platform_->pathForSettings()};
    bool wiped = true;
    for (const QString &path : paths)
        wiped = cleanupLocalFile(path, mode) && wiped;
    return wiped;
}

void Core::setWipeOperations(RandomBytes randomBytes, RemoveFile removeFile)
{
    randomBytes_ = std::move(randomBytes);
    removeFile_ = std::move(removeFile);
}

bool Core::fillRandom(QByteArray &buffer) const
{
    return randomBytes_(buffer.data(), buffer.size());
}

bool Core::cleanupLocalFile(const QString &path, ContainerWipeMode mode) const
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadWrite))
        return false;

    bool wiped = true;
    if (mode == WipeTruncateTail || mode == WipeOverwriteTail) {
        while (file.size() > kWipedHeadBytes) {
            const qint64 tail = file.size() - kWipedBlockBytes;
            if (mode == WipeOverwriteTail) {
                QByteArray block(int(kWipedBlockBytes), '\0');
                wiped = fillRandom(block) && wiped;
                if (!file.seek(tail) || file.write(block) != block.size() || !file.flush()) {
                    file.resize(0);
                    file.close();
                    removeFile_(path);
                    return false;
                }
            }
            if (!file.resize(tail)) {
                wiped = false;
                break;
            }
        }
    }

    QByteArray head(int(qMin(file.size(), kWipedHeadBytes)), '\0');
    if (!head.isEmpty()) {
        wiped = fillRandom(head) && wiped;
        wiped = file.seek(0) && file.write(head) == head.size() && file.flush() && wiped;
    }
    wiped = file.resize(0) && wiped;
    file.close();
    return removeFile_(path) && wiped;
}

} // namespace CoreApi
