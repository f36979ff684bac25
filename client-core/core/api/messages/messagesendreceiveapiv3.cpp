/*
 * Builds, starts and stops the send and receive service and follows the online state. The
 * constructor makes what lasts for the object's whole life: the paths and the two tasks on the
 * crypto thread. A start connects the neighbours, restores both queues from the stored requests,
 * clears leftovers and makes the timers; a stop saves what the next start needs and drops the
 * queues and timers again. In between, online_ decides whether work is fetched: a change to online
 * and the end of a retry pause both set the fetches going.
 */
#include "core/api/messages/messagesendreceiveapiv3.h"

#include "core/api/messages/block_dirs.h"
#include "core/api/messages/files_joiner.h"
#include "core/api/messages/message_decryptor_task.h"
#include "core/api/messages/message_encryptor_task.h"
#include "core/api/messages/messages_platform_interface.h"
#include "core/api/messages/queuemanager.h"
#include "core/api/messages/text_road_log.h"
#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/cryptocontainer/filesystem_interface.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/types/errors_reports_api_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/make_shared_delete_later.h"
#include "core/utils/settings/settings.h"

#include <QDir>
#include <QTimer>

Q_LOGGING_CATEGORY(lcMessageSendReceiveHttpApi, "c.mesgs.ap")

namespace CoreApi::ApiV2 {

// May run on a thread other than the service's own. No timer is made here for that reason: a
// QTimer belongs to the thread that creates it, so the timers wait for doInitialize.
MessageSendReceiveHttpApi::MessageSendReceiveHttpApi(
    const std::shared_ptr<CoreThread> &thread, const std::shared_ptr<CoreThread> &cryptoThread,
    const std::shared_ptr<CoreThread> &messageServiceClientThread, std::shared_ptr<MessagesPlatformInterface> platform,
    std::shared_ptr<AccountModelInternalInterface> accountModel,
    std::shared_ptr<FrontendConnectionInterface> frontendConnection,
    std::shared_ptr<LocalCachedRequestsStorageInterface> cachedRequestsStorage,
    std::shared_ptr<LocalCachedCertificatesStorageInterface> cachedCertificatesStorage,
    std::shared_ptr<FileSystemInterface> fileSystem, std::shared_ptr<ServiceInfoApiInterface> serviceInfoApi,
    std::shared_ptr<StateDispatcherInterface> stateDispatcher,
    std::shared_ptr<MessageServiceClientInterface> messageServiceClient, const QHash<QByteArray, QByteArray> &ecKeys,
    std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi, std::shared_ptr<zorbel::settings::Settings> settings)
    : MessageSendReceiverApiInterface(true)
    , frontendConnection_(std::move(frontendConnection))
    , messageServiceClient_(std::move(messageServiceClient))
    , accountModel_(std::move(accountModel))
    , stateDispatcher_(std::move(stateDispatcher))
    , cachedRequestsStorage_(std::move(cachedRequestsStorage))
    , cachedCertificatesStorage_(std::move(cachedCertificatesStorage))
    , fileSystem_(std::move(fileSystem))
    , platform_(std::move(platform))
    , serviceInfoApi_(std::move(serviceInfoApi))
    , errorsReportsApi_(std::move(errorsReportsApi))
    , settings_(std::move(settings))
    , cryptoThread_(cryptoThread)
    , messageServiceClientThread_(messageServiceClientThread)
    , initialEcKeys_(ecKeys)
    , modifiedChatsInfoTimestamp_(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
    setObjectName(QStringLiteral("MessageSendReceiveHttpApi"));
    // With a null thread the object stays on the thread that constructs it.
    if (thread)
        moveToThread(thread.get());
    // Before makeTasks, whose queued connections need their argument types known to Qt.
    registerMetaTypes();
    initPaths();
    makeTasks();
}

MessageSendReceiveHttpApi::~MessageSendReceiveHttpApi() = default;

// Queued calls find an argument's type by the text written in the signal or slot declaration, so
// one type needs an entry for each spelling in use, with and without its namespace. Registering
// the same pair again does no harm. A type added to a queued signal needs its entry here too, or
// Qt cannot deliver the call.
void MessageSendReceiveHttpApi::registerMetaTypes()
{
    using Api = MessageSendReceiverApiInterface;
    qRegisterMetaType<Api::OperationType>("MessageSendReceiverApiInterface::OperationType");
    qRegisterMetaType<Api::OperationType>("OperationType");
    qRegisterMetaType<Api::Result>("MessageSendReceiverApiInterface::Result");
    qRegisterMetaType<Api::Result>("Result");
    qRegisterMetaType<DownloadedMessage>("DownloadedMessage");
    qRegisterMetaType<DownloadedMessage>("CoreApi::ApiV2::DownloadedMessage");
    qRegisterMetaType<QList<FileForDeviceEx2>>("QList<FileForDeviceEx2>");
    qRegisterMetaType<FileForDeviceEx2>("FileForDeviceEx2");
    qRegisterMetaType<QList<_MessageStatusV2>>("QList<MessageStatusV2>");
    qRegisterMetaType<MessageMetaInfo>("MessageMetaInfo");
    qRegisterMetaType<MessageMetaInfo>("CoreApi::ApiV2::MessageMetaInfo");
    qRegisterMetaType<MessageDestinationInfo>("MessageDestinationInfo");
    qRegisterMetaType<MessageDestinationInfo>("CoreApi::ApiV2::MessageDestinationInfo");
    qRegisterMetaType<MessageUploadAttributes>("MessageUploadAttributes");
    qRegisterMetaType<MessageDownloadAttributes>("MessageDownloadAttributes");
    qRegisterMetaType<std::shared_ptr<PendingUpload>>("std::shared_ptr<PendingUpload>");
    qRegisterMetaType<std::shared_ptr<FileForDeviceExInternal2>>("std::shared_ptr<FileForDeviceExInternal2>");
    qRegisterMetaType<ParseResult>("ParseResult");
    qRegisterMetaType<QHash<QByteArray, QByteArray>>("QHash<QByteArray,QByteArray>");
    qRegisterMetaType<QList<QPair<quint32, QByteArray>>>("QList<QPair<quint32,QByteArray>>");
    qRegisterMetaType<FileForDeviceEx2>("CoreApi::ApiV2::FileForDeviceEx2");
    qRegisterMetaType<QList<FileForDeviceEx2>>("QList<CoreApi::ApiV2::FileForDeviceEx2>");
    qRegisterMetaType<QMap<QString, QString>>("QMap<QString,QString>");
    qRegisterMetaType<GetChatMessagesRawResult>("GetChatMessagesRawResult");
    qRegisterMetaType<QList<DownloadedMessage>>("QList<DownloadedMessage>");
    qRegisterMetaType<Api::ChatMessagesApiResult>("ChatMessagesApiResult");
    qRegisterMetaType<ChatChangesInfo>("ChatChangesInfo");
    qRegisterMetaType<QList<ChatChangesInfo>>("QList<ChatChangesInfo>");
    qRegisterMetaType<GetChatMessagesRawResult::MessageData>("GetChatMessagesRawResult::MessageData");
    qRegisterMetaType<ReadPointerData>("ReadPointerData");
    // The space in "> >" is part of the name: it is how Qt's normalized signatures write nested
    // templates, and the lookup compares text.
    qRegisterMetaType<QList<std::shared_ptr<GetMessagesResultData>>>("QList<std::shared_ptr<GetMessagesResultData> >");
    qRegisterMetaType<QList<std::shared_ptr<DownloadedMessage>>>("QList<std::shared_ptr<DownloadedMessage> >");
    qRegisterMetaType<PrepareFileUploadData>("PrepareFileUploadData");
    // The name is only a key and need not be the C++ type's own: here std::optional answers to the
    // experimental spelling, as _MessageStatusV2 above answers to a name without the underscore.
    qRegisterMetaType<std::optional<QList<Messenger::ChatUserInfoData>>>(
        "std::experimental::optional<QList<Messenger::ChatUserInfoData> >");
    qRegisterMetaType<QHash<qint64, QByteArray>>("QHash<qint64,QByteArray>");
    // And under their own names, which the signals of the interface and the neighbours carry.
    qRegisterMetaType<Api::Result>();
    qRegisterMetaType<Api::OperationType>();
    qRegisterMetaType<Api::ChatMessagesApiResult>();
    qRegisterMetaType<Api::PreviewForUrlResult>();
    qRegisterMetaType<Api::IVResult>();
    qRegisterMetaType<Api::MiniBubbleResult>();
    qRegisterMetaType<DownloadedMessage>();
    qRegisterMetaType<std::shared_ptr<DownloadedMessage>>();
    qRegisterMetaType<QList<std::shared_ptr<DownloadedMessage>>>();
    qRegisterMetaType<MessageDownloadAttributes>();
    qRegisterMetaType<std::shared_ptr<PendingUpload>>();
    qRegisterMetaType<std::shared_ptr<FileForDeviceExInternal2>>();
    qRegisterMetaType<ParseResult>();
    qRegisterMetaType<QList<_MessageStatusV2>>();
    qRegisterMetaType<ChatChangesInfo>();
    qRegisterMetaType<QList<ChatChangesInfo>>();
    qRegisterMetaType<IVUrlInfo>();
    qRegisterMetaType<ReadPointerData>();
    qRegisterMetaType<GetChatMessagesRawResult::MessageData>();
    qRegisterMetaType<std::optional<QList<Messenger::ChatUserInfoData>>>();
    qRegisterMetaType<QList<ModifiedChatsInfoV6Item>>();
    qRegisterMetaType<MessageServiceRequestResult>();
    qRegisterMetaType<PrepareFileUploadData>();
    qRegisterMetaType<ApiEndpointInfo>();
    qRegisterMetaType<std::shared_ptr<GetMessagesResultData>>();
    qRegisterMetaType<QList<std::shared_ptr<GetMessagesResultData>>>();
    qRegisterMetaType<QHash<qint64, QByteArray>>();
    qRegisterMetaType<QList<qint64>>();
    qRegisterMetaType<std::shared_ptr<CoreStateGeneratedInterface>>();
}

// With "/data/app" as the application directory the blocks go to "/data/app/uploads" and
// "/data/app/downloads". Without a platform, or with an empty answer from it, the paths are still
// set, as "/uploads" and "/downloads", but no directory is made for them. mkpath also succeeds for
// a directory that exists, so a repeated start of the application needs no check.
void MessageSendReceiveHttpApi::initPaths()
{
    const QString applicationDirectory = platform_ ? platform_->getApplicationDirectory() : QString();
    // Host directories, not container ones: the block files are encrypted already. A failure to
    // make them shows later, when a block file cannot be written.
    uploadsPath_ = applicationDirectory + QStringLiteral("/uploads");
    if (!applicationDirectory.isEmpty())
        QDir().mkpath(uploadsPath_);
    downloadsPath_ = applicationDirectory + QStringLiteral("/downloads");
    if (!applicationDirectory.isEmpty())
        QDir().mkpath(downloadsPath_);
    // A path inside the container, unlike the two above, so it is created through fileSystem_ in
    // doInitialize and not with QDir.
    chatsPath_ = QStringLiteral("/.chats/");
}

void MessageSendReceiveHttpApi::makeTasks()
{
    // The task lives on the crypto thread and may be in the middle of a job when its last owner
    // lets go, so it must be deleted through its own thread's events and not on the spot. It holds
    // the container weakly and does not keep it open.
    encryptorTask_
        = make_shared_delete_later<MessageEncryptorTask>(cryptoThread_, fileSystem_, uploadsPath_, nullptr, nullptr);
    // Queued both ways: the tasks answer from the crypto thread.
    connect(encryptorTask_.get(), &MessageEncryptorTask::callbackSplitResult, this,
            &MessageSendReceiveHttpApi::onSplitFileResult, Qt::QueuedConnection);
    connect(encryptorTask_.get(), &MessageEncryptorTask::reencryptFinished, this,
            &MessageSendReceiveHttpApi::onReencryptFinished, Qt::QueuedConnection);
    // Shares the crypto thread with the encryptor, so a long split delays the decryption queued
    // behind it. The certificate storage is passed weakly, like the container to the encryptor.
    decryptorTask_ = make_shared_delete_later<MessageDecryptorTask>(
        cryptoThread_, fileSystem_, QString(), downloadsPath_, chatsPath_,
        std::weak_ptr<LocalCachedCertificatesStorageInterface>(cachedCertificatesStorage_), nullptr);
    connect(decryptorTask_.get(), &MessageDecryptorTask::callbackProcessAllMessageResult, this,
            &MessageSendReceiveHttpApi::onProcessDownloadedMessageResult, Qt::QueuedConnection);
}

// Needs frontendConnection_, which doInitialize checks first; the state dispatcher may be absent.
// The connections are of Qt's automatic kind: a result emitted on another thread is queued to this
// object's thread, one emitted on the same thread runs its handler at once, inside the emit. Each
// handle is kept in connections_, the list connectMessageServiceClient adds to as well.
void MessageSendReceiveHttpApi::connectServerConnection()
{
    const auto *connection = frontendConnection_.get();
    using F = FrontendConnectionInterface;
    using Self = MessageSendReceiveHttpApi;
    auto &c = connections_;
    c.append(connect(connection, &F::callbackEncryptionCertsV4Result, this, &Self::onCallbackEncryptionCertsV4Result));
    if (stateDispatcher_)
        c.append(stateDispatcher_->connectState(this, &Self::onCoreStateChanged));
    c.append(
        connect(connection, &F::callbackOwnEncryptionCertsV4Result, this, &Self::onCallbackOwnEncryptionCertsV4Result));
    c.append(connect(connection, &F::callbackGetGroupEncryptionCertsV4Result, this,
                     &Self::onCallbackGetGroupEncryptionCertsV4Result));
    c.append(connect(connection, &F::callbackClientSettingsResult, this, &Self::onClientSettingsResult));
    c.append(
        connect(connection, &F::callbackGetPreviewForUrlResult, this, &Self::onCallbackRequestPreviewForUrlResult));
    c.append(connect(connection, &F::callbackWhichUrlResult, this, &Self::onCallbackRequestIVResult));
    c.append(
        connect(connection, &F::callbackGetChatInfoByChatUrlResult, this, &Self::onCallbackGetChatInfoByChatUrlResult));
    c.append(connect(connection, &F::callbackGetChatUnreadMessageCountResult, this,
                     &Self::onGetChatUnreadMessageCountResult));
    c.append(connect(connection, &F::callbackUpdateChatLastReadPtrResult, this, &Self::onUpdateChatLastReadPtrResult));
    c.append(
        connect(connection, &F::callbackGetModifiedChatsInfoV4Result, this, &Self::onGetModifiedChatsInfoV4Result));
    c.append(
        connect(connection, &F::callbackGetModifiedChatsInfoV6Result, this, &Self::onGetModifiedChatsInfoV6Result));
    c.append(connect(connection, &F::callbackGetChatsWithUnreadServiceMessageForDeviceResult, this,
                     &Self::onCallbackGetChatsWithUnreadServiceMessageForDeviceResult));
    c.append(connect(connection, &F::callbackChatMessageNotification, this, &Self::onChatMessageNotification));
    c.append(connect(connection, &F::callbackSmapiAccessTokenRecieved, this, &Self::onSmapiAccessTokenRecieved));
    // Passed on to the interface's member of the same name, with no handler of this class in
    // between.
    c.append(connect(connection, &F::callbackChatReadPtrNotification, this,
                     &MessageSendReceiverApiInterface::callbackChatReadPtrNotification));
    c.append(connect(connection, &F::callbackSMAPIRenewTokenResult, this, &Self::onSMAPIRenewTokenResult));
    c.append(connect(connection, &F::callbackDeleteMessagesResult, this, &Self::on_requestDeleteMessagesResult));
    c.append(connect(connection, &F::callbackGetContentCertResult, this, &Self::onGetContentCertResult));
    c.append(connect(connection, &F::callbacketSetChatsLastReadServiceMessageForDevice, this,
                     &Self::onCallbacketSetChatsLastReadServiceMessageForDevice));
}

// The client is optional: without one nothing is connected here and the rest of the start goes on.
void MessageSendReceiveHttpApi::connectMessageServiceClient()
{
    if (!messageServiceClient_)
        return;
    const auto *client = messageServiceClient_.get();
    using M = MessageServiceClientInterface;
    using Self = MessageSendReceiveHttpApi;
    auto &c = connections_;
    c.append(connect(client, &M::callbackSendMessageResult, this, &Self::onSendMessageResult));
    c.append(connect(client, &M::callbackUploadProgress, this, &Self::onUploadProgress));
    c.append(connect(client, &M::callbackDownloadProgress, this, &Self::onDownloadProgress));
    c.append(connect(client, &M::callbackSendFileResult, this, &Self::onSendFileResult));
    c.append(connect(client, &M::callbackGetChatMessagesResult, this, &Self::onGetChatMessagesResult));
    c.append(connect(client, &M::callbackHeaderDownloadResult, this, &Self::onHeaderDownloadResult));
    c.append(connect(client, &M::callbackGetServiceMessagesResult, this, &Self::onGetServiceMessagesResult));
    c.append(connect(client, &M::callbackPrepareFileUploadDataResult, this, &Self::onPrepareFileUploadDataResult));
    c.append(connect(client, &M::callbackFileDownloadResult, this, &Self::onMessageDownloadResult));
    c.append(connect(client, &M::callbackReady, this, &Self::onMessageServiceClientReady));
    c.append(connect(client, &M::newSessionTicket, this, &Self::onNewSessionTicket));
}

void MessageSendReceiveHttpApi::loadOwnCertificatesFromCache()
{
    // Fills an empty list only, so certificates already held are neither replaced nor doubled by
    // the cached ones.
    if (!ownCertificates_.isEmpty() || !cachedCertificatesStorage_)
        return;
    // The account's own certificates are cached under chat id 0.
    appendOwnCertificates(cachedCertificatesStorage_->getCachedCertificatesInfoByChatId(0).knownCertificates);
}

// The order matters. Handlers are connected first, leftovers in the container are cleared before
// the queues can repeat a download, both queues are loaded before the download folder is swept,
// and only then is work fetched. When a dependency is missing it returns false with nothing
// changed yet, so the start can be tried again.
bool MessageSendReceiveHttpApi::doInitialize()
{
    if (!dependenciesReady(frontendConnection_))
        return false;
    // Read anew at each start, before the history timers below take their intervals from it.
    timings_ = MessageSendReceiveTimings::read(settings_.get());

    connectServerConnection();
    loadOwnCertificatesFromCache();
    connectMessageServiceClient();

    if (fileSystem_ && !fileSystem_->pathExist(chatsPath_))
        fileSystem_->createDirectory(chatsPath_);
    // Before the queues come back: a download they repeat writes its file anew.
    if (fileSystem_)
        FilesJoiner::removeUnfinishedJoins(*fileSystem_);

    // An ended upload's blocks go on the crypto thread, which writes every upload's blocks: a new
    // upload of the same message (an edit, at the same path) is split there only after the
    // removal asked before it, and the next text's post does not wait for the file system
    // meanwhile (freeing a directory's block can cost a discard on the disk).
    MessageEncryptorTask *encryptor = encryptorTask_.get();
    // Holds the bare pointer: the queues that keep this function are dropped in doDeinitialize,
    // which leaves encryptorTask_ in place.
    const auto removeOnCryptoThread = [encryptor](const QString &blocksPath, qint64 senderMessageId) {
        // Path and id are captured by value, because the removal runs later on the crypto thread,
        // when the caller's references may be gone.
        zorbel::invokeMethod(encryptor,
                             [blocksPath, senderMessageId] { removeUploadBlocks(blocksPath, senderMessageId); });
    };
    messagesQueue_ = std::make_unique<QueueManager>(cachedRequestsStorage_, cachedCertificatesStorage_,
                                                    QueueManager::MessageQueue);
    // Set before init, so that a removal made while the rows are being restored already takes this
    // route.
    messagesQueue_->setUploadBlocksRemoval(removeOnCryptoThread);
    const bool messagesRestored = messagesQueue_->init(&priorityUploadIds_);
    takeKeptClearBodiesIntoRows();
    filesQueue_ = std::make_unique<QueueManager>(cachedRequestsStorage_, cachedCertificatesStorage_,
                                                 QueueManager::ContentQueue);
    filesQueue_->setUploadBlocksRemoval(removeOnCryptoThread);
    // The init call stands left of the && on purpose: with messagesRestored first, a failed
    // message queue would keep the content queue from being loaded at all. The flag becomes true
    // only when both queues came back.
    uploadsRestored_ = filesQueue_->init(nullptr) && messagesRestored;
    // A content download is never taken back (its message offers the content again): the block a
    // killed one was receiving would otherwise stay in the download folder for good.
    QSet<QString> restoredBlockDirs;
    // Both queues must be loaded by now. A directory missing from the set counts as a leftover, so
    // leaving one queue out would cost its restored downloads the blocks they already have.
    for (const QueueManager *queue : {messagesQueue_.get(), filesQueue_.get()}) {
        for (const auto &item : queue->waitingDownloads())
            restoredBlockDirs.insert(item->blockDir);
    }
    QueueManager::removeUnfinishedDownloads(downloadsPath_, restoredBlockDirs);

    const auto state = stateDispatcher_ ? stateDispatcher_->getCurrentState() : nullptr;
    // No dispatcher, or no state yet, reads as offline. A change reported later reaches
    // onCoreStateChanged, which ignores it when the flag already agrees.
    online_ = state && state->isOnlineState();

    // Only prepared here: no interval is set, so whoever starts the timer gives the length of the
    // pause. Single shot, so each pause has to be asked for.
    retryTimer_ = std::make_unique<QTimer>();
    retryTimer_->setSingleShot(true);
    connect(retryTimer_.get(), &QTimer::timeout, this, &MessageSendReceiveHttpApi::onRetryTimeout,
            Qt::DirectConnection);
    restTimer_ = std::make_unique<QTimer>();
    restTimer_->setSingleShot(true);
    connect(
        restTimer_.get(), &QTimer::timeout, this,
        [this] {
            // Woken first, so that the fetch right after it can pick them up.
            wakeRestingDownloads();
            fetchDownloads();
        },
        Qt::DirectConnection);

    // When offline the restored work just stays in the queues; onCoreStateChanged fetches it once
    // the state turns online.
    if (online_) {
        fetchUploads();
        fetchDownloads();
        fetchGetChatMessages();
        fetchReadPointersFromCache();
    }

    // The two history timers are prepared but not started: one asks for chat messages again after
    // historyRetryMs, the other ends the wait for an answer after historyTimeoutMs. They are
    // children of this object, unlike the retry and rest timers, which their smart pointers own.
    getChatMessagesTimer_ = new QTimer(this);
    getChatMessagesTimer_->setSingleShot(true);
    getChatMessagesTimer_->setInterval(timings_.historyRetryMs);
    connect(getChatMessagesTimer_, &QTimer::timeout, this, &MessageSendReceiveHttpApi::fetchGetChatMessages);
    getChatMessagesTimeoutTimer_ = new QTimer(this);
    getChatMessagesTimeoutTimer_->setSingleShot(true);
    getChatMessagesTimeoutTimer_->setInterval(timings_.historyTimeoutMs);
    connect(getChatMessagesTimeoutTimer_, &QTimer::timeout, this, &MessageSendReceiveHttpApi::onGetChatMessagesTimeout);

    // The base class comes last, when the queues and timers its users may reach exist; its answer
    // is the result of the start.
    return MessageSendReceiverApiInterface::doInitialize();
}

// Ends the pause that holds both queues back after a failure. Both holds are lifted before the
// fetches, which would otherwise find the queues still waiting.
void MessageSendReceiveHttpApi::onRetryTimeout()
{
    if (!online_) {
        // start() without an argument repeats the last interval: after a pause of 5000 ms that
        // ends offline, the next look comes 5000 ms later. The queues keep their hold until then.
        retryTimer_->start();
        return;
    }
    messagesQueue_->setWaitingForRetry(false);
    filesQueue_->setWaitingForRetry(false);
    logRoadHold("resumed");
    fetchUploads();
    fetchDownloads();
}

// Undoes doInitialize but keeps the tasks, the paths and the dependencies, so the object can be
// started again. What must survive is saved while the queues still exist; everything after that is
// only memory.
void MessageSendReceiveHttpApi::doDeinitialize()
{
    // Called directly and not queued: a running split occupies the crypto thread, so a queued call
    // would reach it only after the work it should cut short.
    encryptorTask_->setStopped(true);
    decryptorTask_->setStopped(true);
    online_ = false;
    dropCertificateWaits(false);
    ownCertificates_.clear();
    ownCertsReady_ = false;
    clientReady_ = false;
    removeAnsweredReadPointerRows();
    unansweredPosts_.clear();
    // Before the queue goes: the rows bring the notified messages back at the next start.
    saveNotifiedDownloads();
    messagesQueue_.reset();
    filesQueue_.reset();
    // Back to false with the queues, so that the next start has to restore them before the flag
    // can be true.
    uploadsRestored_ = false;
    forgetDownloadsInProgress();
    usableHeaderInfos_.clear();
    apiEndpointUrl_.clear();
    // The handlers of both timers use the queues dropped above; removing the timers in the same
    // call keeps them from firing without queues.
    retryTimer_.reset();
    restTimer_.reset();
    failOpenChatMessagesRequests();
    // Deleted by hand because their parent, this object, outlives the stop: otherwise each new
    // start would add another pair. The guarded pointers read null afterwards.
    delete getChatMessagesTimer_.data();
    delete getChatMessagesTimeoutTimer_.data();
    MessageSendReceiverApiInterface::doDeinitialize();
}

// Acts only when the flag really flips: a new state that is still online returns early, so the
// fetches are not started twice. A null state counts as offline.
void MessageSendReceiveHttpApi::onCoreStateChanged(std::shared_ptr<CoreStateGeneratedInterface> state)
{
    const bool online = state && state->isOnlineState();
    if (online == online_)
        return;
    online_ = online;
    logRoadHold(online_ ? "online" : "offline");
    // Going offline ends here. The queues stay in memory with their waiting work, so coming back
    // needs only the fetches below and no reload from storage.
    if (!online_)
        dropCertificateWaits(true);
    if (!online_)
        return;
    fetchUploads();
    fetchDownloads();
    fetchGetChatMessages();
    sheduleSendDeleteMessages();
    fetchReadPointersFromCache();
    fetchServiceMessagesReadPointersFromCache();
}

// The encryptor's name opens its log lines and becomes part of its splitters' names: "enc" gives
// "encFileSplitter".
void MessageSendReceiveHttpApi::setInternalComponentsNames(const QString &encryptorName, const QString &decryptorName)
{
    encryptorTask_->setObjectName(encryptorName);
    decryptorTask_->setObjectName(decryptorName);
}

// Without a connection the answer is 0, which a caller cannot tell from a real value, so ids taken
// then are not unique.
quint64 MessageSendReceiveHttpApi::getUniqueOpaque()
{
    return frontendConnection_ ? frontendConnection_->getUniqueOpaque() : 0;
}

// Without a connection the delta is 0, the same as a clock that agrees with the server.
qint64 MessageSendReceiveHttpApi::getTimeDelta()
{
    return frontendConnection_ ? frontendConnection_->getTimeDelta() : 0;
}

// Hands out shared ownership: a caller that keeps the pointer keeps the container alive, unlike
// the encryptor task, which holds it weakly. Null when the service was made without one.
std::shared_ptr<FileSystemInterface> MessageSendReceiveHttpApi::getFileSystem()
{
    return fileSystem_;
}

} // namespace CoreApi::ApiV2

#include "moc_messagesendreceiveapiv3.cpp"
