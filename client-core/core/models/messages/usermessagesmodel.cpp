/*
 * Ties the model to the send and receive service, the hash converter, the container and the state
 * dispatcher through signal connections, and owns three single-shot timers for packs, page retries
 * and catch-ups. The constructor stores dependencies and picks the thread; doInitialize makes the
 * connections and timers, and doDeinitialize deletes the timers and empties the caches. Between
 * the two, the service's signals drive the model's slots, while callbackMessageEditedRawData runs
 * the other way, from the model to the service. messagesCacheMode_ is switched from outside and
 * ends when the core state goes online or the model is de-initialized.
 */
#include "core/models/messages/usermessagesmodel.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/push_messages_storage_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/corethread.h"

#include <QTimer>

#include <utility>

// The model's life: construction, the connections of initialization, what de-initialization
// forgets, and the small notices it takes from the account, the container and the core state.

Q_LOGGING_CATEGORY(lcUserMessagesModel, "c.mesgs.md")

UserMessagesModel::UserMessagesModel(std::shared_ptr<CoreThread> thread,
                                     const std::shared_ptr<Api> &messageSendReceiverApi,
                                     const std::shared_ptr<LocalMessagesStorageInterface> &localMessagesStorage,
                                     const std::shared_ptr<PushMessagesStorageInterface> &pushMessagesStorage,
                                     const std::shared_ptr<ContactIdHashConverterInterface> &contactIdHashConverter,
                                     std::shared_ptr<CryptoContainerInterface> cryptoContainer,
                                     const std::shared_ptr<CoreApi::AccountModelInternalInterface> &accountModel,
                                     const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher,
                                     LazyPtr<ChatInfoInterface> chatInfo,
                                     const std::shared_ptr<CoreApi::PlatformInterface> &platform)
    : UserMessagesModelInterface(true)
    , messageSendReceiverApi_(messageSendReceiverApi)
    , localMessagesStorage_(localMessagesStorage)
    , pushMessagesStorage_(pushMessagesStorage)
    , contactIdHashConverter_(contactIdHashConverter)
    , chatInfo_(std::move(chatInfo))
    , cryptoContainer_(std::move(cryptoContainer))
    , accountModel_(accountModel)
    , stateDispatcher_(stateDispatcher)
    , platform_(platform)
    , serviceMessageHelper_(chatInfo_, contactIdHashConverter_, messageSendReceiverApi_, *this)
{
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    // A service made elsewhere registers these too; the queued connections need them either way.
    qRegisterMetaType<CoreApi::ApiV2::DownloadedMessage>("CoreApi::ApiV2::DownloadedMessage");
    // The name must match the type as the signal's signature spells it, because a queued
    // connection looks its argument types up by name.
    qRegisterMetaType<QList<_MessageStatusV2>>("QList<_MessageStatusV2>");
    // No timer exists yet: doInitialize makes them later as children of the model, so they belong
    // to the thread it has moved to. With a null thread the model stays in the thread that
    // constructed it.
    if (thread)
        moveToThread(thread.get());
}

UserMessagesModel::~UserMessagesModel()
{
    qCCritical(lcUserMessagesModel).noquote() << logName() << "~UserMessagesModel";
}

// Before initialization both timers are null and the value is just kept for doInitialize to use.
// On a running timer, setInterval starts the wait again: changing to 500 ms when 9 of 10 seconds
// have passed means another 500 ms from now.
void UserMessagesModel::setRetryInterval(int milliseconds)
{
    retryIntervalMs_ = milliseconds;
    if (retryTimer_)
        retryTimer_->setInterval(milliseconds);
    if (catchUpRetryTimer_)
        catchUpRetryTimer_->setInterval(milliseconds);
}

bool UserMessagesModel::doInitialize()
{
    // The storage is a component too, behind its narrow interface.
    const std::shared_ptr<CoreComponent> storage = std::dynamic_pointer_cast<CoreComponent>(localMessagesStorage_);
    // Checked before any connection or timer is made, so a false return leaves nothing of this
    // method to undo.
    if (!dependenciesReady(messageSendReceiverApi_, storage, contactIdHashConverter_))
        return false;

    if (const auto chatInfo = chatInfo_.get())
        messageSendReceiverApi_->setModifiedChatsInfoTimestamp(chatInfo->getMaxChatsModifiedTimestamp());

    Api *api = messageSendReceiverApi_.get();
    // The received messages and the delivery statuses are queued: their slots run on a later turn
    // of the event loop, not inside the service's emit. The other connections are automatic and
    // run at once when the signal is emitted in the model's thread. An upload's completion can
    // therefore be handled before a message that was notified earlier.
    connections_
        << connect(api, &Api::callbackMessageReceivedNotify, this, &UserMessagesModel::onMessageReceivedNotify,
                   Qt::QueuedConnection)
        << connect(api, &Api::callbackLastMessageReceivedNotify, this, &UserMessagesModel::onLastMessageReceivedNotify,
                   Qt::QueuedConnection)
        << connect(api, &Api::callbackUploadingComplete, this, &UserMessagesModel::onUploadingComplete)
        << connect(api, &Api::callbackErrorOccurred, this, &UserMessagesModel::onErrorOccurred)
        << connect(api, &Api::callbackDownloadGivenUp, this, &UserMessagesModel::onDownloadGivenUp)
        << connect(api, &Api::callbackMessageStatusesReceivedNotify, this,
                   &UserMessagesModel::onMessageStatusesReceivedNotify, Qt::QueuedConnection)
        << connect(api, &Api::callbackDownloaderProgressChanged, this, &UserMessagesModel::onDownloaderProgressChanged)
        << connect(api, &Api::callbackUploaderProgressChanged, this, &UserMessagesModel::onUploaderProgressChanged)
        << connect(api, &Api::callbackPreviewForUrlResult, this, &UserMessagesModel::onPreviewForUrlResult)
        << connect(api, &Api::callbackIVResult, this, &UserMessagesModel::onIVResult)
        << connect(api, &Api::callbackMiniBubbleInfoResult, this, &UserMessagesModel::onMiniBubbleInfoResult)
        << connect(contactIdHashConverter_.get(), &ContactIdHashConverterInterface::callbackMyProfileUpdated, this,
                   &UserMessagesModel::onMyProfileUpdated)
        << connect(api, &Api::callbackModifiedChatsInfo, this, &UserMessagesModel::onModifiedChatsInfo)
        << connect(api, &Api::callbackChatsWithUnreadServiceMessageForDeviceResult, this,
                   &UserMessagesModel::onCallbackChatsWithUnreadServiceMessageForDeviceResult)
        << connect(api, &Api::callbackGetChatMessagesResult, this, &UserMessagesModel::onCallbackGetChatMessagesResult)
        << connect(api, &Api::callbackChatReadPtrNotification, this, &UserMessagesModel::onReadPointerNotified)
        << connect(api, &Api::callbackServerMessageIdRecieved, this, &UserMessagesModel::onServerMessageIdRecieved)
        << connect(api, &Api::callbackGetServiceMessagesResult, this, &UserMessagesModel::onGetServiceMessagesResult)
        << connect(api, &Api::callbackMessageEdited, this, &UserMessagesModel::onChatMessageEdited)
        << connect(api, &Api::callbackContentCertReceived, this, &UserMessagesModel::onContentCertReceived)
        << connect(this, &UserMessagesModel::callbackMessageEditedRawData, api, &Api::processMessageEditedRawData);
    // Without a dispatcher onStateChanged is not connected, and going online does not end the
    // cache mode.
    if (stateDispatcher_)
        connections_ << stateDispatcher_->connectState(this, &UserMessagesModel::onStateChanged);

    // Deleting first keeps a repeated initialization from leaving a second timer that still fires;
    // for a null pointer the delete does nothing.
    delete packTimer_;
    packTimer_ = new QTimer(this);
    packTimer_->setSingleShot(true);
    connections_ << connect(packTimer_, &QTimer::timeout, this, [this] { processPack(false); });

    delete retryTimer_;
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    retryTimer_->setInterval(retryIntervalMs_);
    // The action is looked up when the timer fires, so the latest one set is run. Calling an empty
    // std::function would throw, hence the test.
    connections_ << connect(retryTimer_, &QTimer::timeout, this, [this] {
        if (retryAction_)
            retryAction_();
    });

    delete catchUpRetryTimer_;
    catchUpRetryTimer_ = new QTimer(this);
    catchUpRetryTimer_->setSingleShot(true);
    catchUpRetryTimer_->setInterval(retryIntervalMs_);
    // A timeout while offline passes without effect, and a single-shot timer does not start itself
    // again.
    connections_ << connect(catchUpRetryTimer_, &QTimer::timeout, this, [this] {
        if (isOnline())
            resumeCatchUps();
    });
    loadChatGaps();

    if (cryptoContainer_)
        connections_ << connect(cryptoContainer_.get(), &CoreApi::FileSystemInterface::callbackFileRemoved, this,
                                &UserMessagesModel::onFileRemoved);

    // The service restored its queues when it was initialized, before the model.
    settleSendsWithoutUpload();
    return UserMessagesModelInterface::doInitialize();
}

// The notified read pointers are applied first, while the cached records are still there; clearing
// comes after.
void UserMessagesModel::doDeinitialize()
{
    // The server does not send them again.
    applyNotifiedReadPointers();
    // Deleting a timer also drops a timeout it still had waiting. The null pointers tell
    // setRetryInterval and onStateChanged that there is no timer to touch.
    delete packTimer_;
    packTimer_ = nullptr;
    delete retryTimer_;
    retryTimer_ = nullptr;
    delete catchUpRetryTimer_;
    catchUpRetryTimer_ = nullptr;
    // What a catch-up held stays unannounced, as after a kill; its gap is stored.
    catchUps_.clear();
    catchUpRequests_.clear();
    // Reset silently: onlineMessagesModeRestored is not emitted, since the model is ending rather
    // than coming online.
    messagesCacheMode_ = false;
    // Fetches still out would never be answered: their callers hear of the end now.
    answerPendingFetches();

    // The two lookups and the order list describe the same cached records and are emptied
    // together. Whoever still holds a MessagePtr keeps its record alive.
    messagesById_.clear();
    messagesBySender_.clear();
    cacheOrder_.clear();
    unknownGroupChatMessages_.clear();
    pendingVoiceMessages_.clear();
    chatLastMessages_.clear();
    lastMessageChats_.clear();
    pendingStatuses_.clear();
    // Messages collected but not processed are dropped here; this relies on the service keeping a
    // notified message until it is told the model is done.
    receivedPack_.clear();
    // No answer will come for them any more: each waiting caller hears so once. Taken out first,
    // as a continuation may ask again.
    const QHash<quint64, MiniBubbleDelegate> miniBubbles = std::exchange(miniBubbleRequests_, {});
    // With two requests waiting, both delegates get Failed and empty values. A request made from
    // inside the first goes into the emptied member, so it neither disturbs this loop nor is
    // answered by it.
    for (const MiniBubbleDelegate &delegate : miniBubbles)
        delegate(CoreApi::MessageMiniBubbleInfoResult::Failed, QString(), QString(), QByteArray());

    UserMessagesModelInterface::doDeinitialize();
}

void UserMessagesModel::onStateChanged(const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> &state)
{
    // The flag makes this act once per cache mode: of two online reports in a row, the first
    // clears it and emits, the second returns here.
    if (!state || !state->isOnlineState() || !messagesCacheMode_)
        return;
    // Stopped before the signal, so a retry that a listener starts in answer to it is not
    // cancelled.
    if (retryTimer_)
        retryTimer_->stop();
    // Cleared before the emit, so a directly connected listener that asks for a page already finds
    // the cache mode off.
    messagesCacheMode_ = false;
    emit onlineMessagesModeRestored();
    qCDebug(lcUserMessagesModel).noquote() << logName() << "onlineMessagesModeRestored";
}

void UserMessagesModel::setMessagesCacheMode(bool enabled)
{
    messagesCacheMode_ = enabled;
}

void UserMessagesModel::setRetryGetMessagesOnNetworkError(bool retry)
{
    retryGetMessagesOnNetworkError_ = retry;
}

int UserMessagesModel::getRetryGetMessagesTimerValue()
{
    // Milliseconds, 10000 unless setRetryInterval changed it; the catch-up timer uses the same
    // value.
    return retryIntervalMs_;
}

bool UserMessagesModel::isPackInProgress()
{
    return packInProgress_;
}

// The user's other devices learn that the profile changed.
void UserMessagesModel::onMyProfileUpdated()
{
    const QByteArray myHash = contactIdHashConverter_->getMyHash();
    // Receiver and content are both the user's own hash, the content as hex text: the bytes 0A FF
    // would be sent as "0aff".
    sendSingleServiceMessage(myHash, myHash.toHex(), QByteArrayLiteral("com.zorbel.service.profileupdated.v2"));
}

void UserMessagesModel::onContentCertReceived(const QByteArray &cert)
{
    // Anything that does not begin with the PEM header, empty bytes included, is ignored and the
    // certificate held so far stays.
    if (!cert.startsWith("-----BEGIN CERTIFICATE-----"))
        return;
    // A certificate that cannot be parsed does not replace the one held.
    if (SharedX509 certificate = makeSharedX509(cert))
        contentCertificate_ = std::move(certificate);
}

// Messages are found by file name alone, and one file may belong to several of them; each one
// found becomes downloadable again.
void UserMessagesModel::onFileRemoved(const QString &dir, const QString &fileName)
{
    Q_UNUSED(dir)
    QList<qint64> ids;
    // When the lookup fails no message is touched: their states stay as they were.
    if (!localMessagesStorage_->GetMsgsIdsByFileName(fileName, ids)) {
        qCCritical(lcUserMessagesModel).noquote() << logName() << "onFileRemoved"
                                                  << "unable to clear messages contentfilename...";
        return;
    }
    for (const qint64 id : qAsConst(ids)) {
        const MessagePtr message = getMessageById(id);
        if (!message)
            continue;
        // Reset before the signal below, so a listener that reads the record finds 0 and not the
        // progress of the removed file.
        message->progress = 0;
        setContentState(message, CoreApi::MessageContentState::AvailableForDownload);
        emit callbackMessageContentProgressChanged(message->chatId, id);
    }
}

#include "moc_usermessagesmodel.cpp"
