// Receiving: notifications, header and content downloads and their failed attempts.

#include "core/api/messages/messagesendreceiveapiv3.h"

#include "core/api/messages/message_decryptor_task.h"
#include "core/api/messages/queuemanager.h"
#include "core/api/messages/storage_batch.h"
#include "core/api/messages/text_road_log.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_cached_certificates_storage_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/types/errors_reports_api_interface.h"
#include "core/utils/async_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace CoreApi::ApiV2 {

namespace {

// The encrypted message begins with the hash of its public header.
constexpr int kHeaderHashSize = 32;
// Tries of one transfer before the item is given up.
constexpr qint32 kMaxTransferAttempts = 5;

constexpr qint64 kMicrosecondsPerMillisecond = 1000;
// The road of a chat's history page, whose page waits for its messages.
constexpr quint32 kOriginHistoryPage = 2;

// Answers that say nothing about the message itself: the network, or a token to be renewed.
bool isTransportFailure(MessageServiceRequestResult result)
{
    return result == MessageServiceRequestResult::NetworkProblem
        || result == MessageServiceRequestResult::AuthorizationRequired;
}

} // namespace

void MessageSendReceiveHttpApi::onChatMessageNotification(qlonglong chatId,
                                                          GetChatMessagesRawResult::MessageData message)
{
    const QByteArray &data = message.serializedMessageData;
    // Without its header hash an encrypted message can be neither looked up nor requested.
    if (unusableMessageData(message.secretChatMessage, data)) {
        reportUnusableNotification(message);
        return;
    }

    if (!message.secretChatMessage) {
        const std::optional<DownloadedMessage> downloaded = clearNotificationMessage(chatId, message);
        if (!downloaded)
            return;
        qCDebug(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onChatMessageNotification" << downloaded->mimeType << "chatId:" << chatId;
        keepClearUntilStored(chatId, message);
        emit callbackMessageReceivedNotify(qulonglong(downloaded->senderMessageId), *downloaded, false);
        return;
    }

    if (!messagesQueue_)
        return;
    logTextStage("notified", message.senderMessageId);
    if (awaitingStore_.contains(message.messageId)) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onChatMessageNotification"
                                                       << "already delivered, server message id:" << message.messageId;
        return;
    }
    // Queued already by the report of the changed chats, which names it by another id: one
    // download per message.
    if (messagesQueue_->getDownloadOfServerMessage(message.messageId)) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onChatMessageNotification"
                                                       << "already queued, server message id:" << message.messageId;
        return;
    }
    const qint64 downloadId
        = uniqueDownloadId(message.sentTimestamp.toMSecsSinceEpoch() * kMicrosecondsPerMillisecond, message.messageId);
    // The same message again: its block "1" may be in the decryptor's hands right now.
    if (messagesQueue_->containsDownload(downloadId)) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onChatMessageNotification"
                                                       << "already queued, server message id:" << message.messageId;
        return;
    }
    auto item = std::make_shared<FileForDeviceExInternal2>();
    item->downloadId = downloadId;
    item->blockDir = downloadsPath_ + QLatin1Char('/') + QString::number(downloadId);
    item->chatId = chatId;
    item->serverMessageId = message.messageId;
    item->headerHash = data.left(kHeaderHashSize);
    item->origin = 1;
    item->senderHash = message.senderHash;
    item->senderMessageId = message.senderMessageId;
    if (!message.files.isEmpty()) {
        item->downloadUrl = QString::fromUtf8(message.files.last().first);
        item->fileSize = message.files.last().second;
        item->files = message.files;
    }
    // uniqueDownloadId has made the directory: it is made here only when its claim failed, rather
    // than asked for again, and refused as existing, for every message.
    const QString firstBlock = item->blockDir + QStringLiteral("/1");
    if (!writeBlockFile(firstBlock, data) && !(QDir().mkpath(item->blockDir) && writeBlockFile(firstBlock, data))) {
        qCCritical(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onChatMessageNotification"
            << "unable to write block 1, server message id:" << message.messageId;
        emit callbackErrorOccurred(OperationType::Download, qulonglong(message.messageId), FileIoError, QByteArray());
        return;
    }
    // The notification is not sent again, so the row is what brings the message back after a quit
    // or a crash, until the messages model has stored it.
    if (messagesQueue_->enqueue(item))
        keepNotifiedDownload(item);
    fetchDownloads();
}

void MessageSendReceiveHttpApi::keepNotifiedDownload(const std::shared_ptr<FileForDeviceExInternal2> &item)
{
    // Saved once the notifications already waiting on this thread are in: those that arrive
    // together share one commit. Every answer about the item (its header, its decryption) is
    // posted after this save, so the row is on disk before the message can be stored.
    const bool first = unsavedNotified_.isEmpty();
    unsavedNotified_.append(item);
    if (first)
        postCall(
            this, [this] { saveNotifiedDownloads(); }, "saveNotifiedDownloads");
}

void MessageSendReceiveHttpApi::saveNotifiedDownloads()
{
    const QList<std::shared_ptr<FileForDeviceExInternal2>> items = std::exchange(unsavedNotified_, {});
    if (!messagesQueue_ || items.isEmpty())
        return;
    const StorageBatch batch(cachedRequestsStorage_.get());
    for (const std::shared_ptr<FileForDeviceExInternal2> &item : items) {
        // A failed attempt saves the item itself; one that has left for good keeps nothing.
        const bool held = messagesQueue_->getDownload(item->downloadId) == item
            || std::any_of(awaitingStore_.cbegin(), awaitingStore_.cend(),
                           [&item](const AwaitingStore &entry) { return entry.item == item; });
        if (item->rowId == 0 && held)
            messagesQueue_->save(item);
    }
}

void MessageSendReceiveHttpApi::reportUnusableNotification(const GetChatMessagesRawResult::MessageData &message)
{
    qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "onChatMessageNotification"
                                                      << "messageData.serializedMessageData.isEmpty"
                                                      << "size:" << message.serializedMessageData.size();
    ErrorsReportsApiInterface *reports = errorsReportsApi_.get();
    if (!reports)
        return;
    const QString text = QStringLiteral("onChatMessageNotification messageData.serializedMessageData.isEmpty, "
                                        "secret chat message: ")
        + QString::number(message.secretChatMessage ? 1 : 0) + QStringLiteral(" sent timestamp: ")
        + message.sentTimestamp.toUTC().toString(Qt::TextDate) + QStringLiteral(" server message id: ")
        + QString::number(message.messageId);
    const QByteArray senderHash = message.senderHash;
    const qulonglong senderMessageId = qulonglong(message.senderMessageId);
    zorbel::invokeMethod(reports, [reports, text, senderHash, senderMessageId] {
        reports->reportDownloadError(text, senderHash, senderMessageId, QByteArray(), 0, 0, 0);
    });
}

void MessageSendReceiveHttpApi::fetchDownloads()
{
    if (!messagesQueue_ || !filesQueue_)
        return;
    if (stateDispatcher_) {
        stateDispatcher_->setReceivingMessagesState(messagesQueue_->isFetchingDownload());
        stateDispatcher_->setReceivingFilesState(filesQueue_->isFetchingDownload());
    }
    // Before the message-service client has its endpoint and token every request would fail and
    // use up the item's attempts; the client's readiness fetches the queues.
    if (!clientReady_)
        return;

    std::shared_ptr<FileForDeviceExInternal2> item;
    // Messages in clear kept from before a restart need no header and no decryption.
    while (messagesQueue_->canFetchDownloads() && (item = messagesQueue_->fetchDownload())->headerHash.isEmpty()) {
        deliverKeptClearMessage(item);
        item.reset();
    }
    if (item) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "MessageSendReceiveHttpApi::fetchDownloads()"
                                                       << "fetching download";
        if (headerRequests_.value(item->downloadId) == item || decryptions_.contains(item.get())) {
            // Put back by a retry pause while its answer was still to come: it waits for that.
            messagesQueue_->setDownloadBusy(item, true);
        } else {
            const CachedPublicHeaderInfo cached = cachedHeaderInfo(item->headerHash);
            if (cached.isUsable()) {
                qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "fetchDownloads"
                                                               << "using cached header info";
                // No header was fetched for this attempt.
                item->headerRequested = false;
                // The decryptor takes it from the item rather than wait for the storage's thread,
                // this one, to look it up again.
                item->cachedHeader = cached;
                processMessageDownloadResult(item, MessageServiceRequestResult::Success);
            } else {
                qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "fetchDownloads"
                                                               << "need to download header";
                requestHeader(item);
            }
        }
    }

    if (filesQueue_->canFetchDownloads()) {
        item = filesQueue_->fetchDownload();
        filesQueue_->setDownloadBusy(item, true);
        // Put back by a retry pause while its transfer, header or decryption was still to come.
        if (contentTransfer_ == item || headerRequests_.value(item->downloadId) == item
            || decryptions_.contains(item.get()))
            return;
        contentTransfer_ = item;
        // No header was fetched for this attempt.
        item->headerRequested = false;
        MessageServiceClientInterface *client = messageServiceClient_.get();
        if (!client)
            return;
        const quint64 downloadId = quint64(item->downloadId);
        const signed char resizeNumber = item->resizeNumber;
        const QString url = item->downloadUrl;
        const QString target = item->blockDir + QStringLiteral("/2");
        const qint64 declaredSize = item->fileSize;
        zorbel::invokeMethod(client, [client, downloadId, resizeNumber, url, target, declaredSize] {
            client->downloadFile(downloadId, resizeNumber, url, target, declaredSize);
        });
    }
}

CachedPublicHeaderInfo MessageSendReceiveHttpApi::cachedHeaderInfo(const QByteArray &headerHash)
{
    // Bounded: a long-running client meets many chats' headers.
    constexpr int kMostKeptHeaderInfos = 64;
    const auto kept = usableHeaderInfos_.constFind(headerHash);
    if (kept != usableHeaderInfos_.constEnd())
        return *kept;
    const CachedPublicHeaderInfo stored = cachedCertificatesStorage_
        ? cachedCertificatesStorage_->getPublicHeaderInfoByHeaderHash(headerHash)
        : CachedPublicHeaderInfo();
    if (stored.isUsable()) {
        if (usableHeaderInfos_.size() >= kMostKeptHeaderInfos)
            usableHeaderInfos_.clear();
        usableHeaderInfos_.insert(headerHash, stored);
    }
    return stored;
}

void MessageSendReceiveHttpApi::requestHeader(const std::shared_ptr<FileForDeviceExInternal2> &item)
{
    item->headerRequested = true;
    headerRequests_.insert(item->downloadId, item);
    (item->fullMessage ? filesQueue_ : messagesQueue_)->setDownloadBusy(item, true);
    MessageServiceClientInterface *client = messageServiceClient_.get();
    if (!client)
        return;
    GetHeaderRequestData request;
    request.chatId = item->chatId;
    request.serverMessageId = quint64(item->downloadId);
    request.hash = item->headerHash;
    zorbel::invokeMethod(client, [client, request] { client->downloadHeader(request); });
}

void MessageSendReceiveHttpApi::onHeaderDownloadResult(qulonglong downloadId, MessageServiceRequestResult result,
                                                       QByteArray header)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onHeaderDownloadResult" << result << "size:" << header.size();
    std::shared_ptr<FileForDeviceExInternal2> item = headerRequests_.take(qint64(downloadId));
    if (!item) {
        qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "onHeaderDownloadResult"
                                                          << "no download" << downloadId;
        return;
    }
    if (result == MessageServiceRequestResult::Success) {
        // A block that cannot be written shows as a missing header at decryption.
        if (!writeBlockFile(item->blockDir + QStringLiteral("/0"), header))
            qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "onHeaderDownloadResult"
                                                              << "unable to write block 0" << downloadId;
    } else if (!isTransportFailure(result)) {
        qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "onHeaderDownloadResult"
                                                          << "FAILED!";
    }
    processMessageDownloadResult(item, result);
}

void MessageSendReceiveHttpApi::onMessageDownloadResult(qulonglong downloadId, signed char resizeNumber,
                                                        MessageServiceRequestResult result)
{
    if (!filesQueue_)
        return;
    // Only the content queue starts transfers; an answer for anything but its transfer is stale.
    std::shared_ptr<FileForDeviceExInternal2> item = filesQueue_->getDownload(qint64(downloadId), resizeNumber);
    if (!item || item != contentTransfer_) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "onMessageDownloadResult"
                                                       << "no transfer" << downloadId << resizeNumber;
        return;
    }
    contentTransfer_.reset();
    processMessageDownloadResult(item, result);
    fetchDownloads();
}

void MessageSendReceiveHttpApi::processMessageDownloadResult(std::shared_ptr<FileForDeviceExInternal2> &item,
                                                             MessageServiceRequestResult result)
{
    if (isTransportFailure(result) && !(item->stopped && item->fullMessage)) {
        waitForRetry(item, result);
    } else if (result != MessageServiceRequestResult::Success) {
        if (item->stopped && item->fullMessage) {
            endStoppedDownload(item);
        } else if (!item->fullMessage && item->origin != kOriginHistoryPage) {
            restAfterFailedAttempt(item);
        } else if (++item->retryCount >= kMaxTransferAttempts) {
            giveUpDownload(item);
        } else {
            // Behind the others, so that one failing message does not hold up the rest.
            QueueManager *queue = item->fullMessage ? filesQueue_.get() : messagesQueue_.get();
            queue->save(item);
            queue->dequeue(item);
            queue->enqueue(item);
        }
    } else {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "processMessageDownloadResult"
                                                       << "preparing Decryptor";
        logTextStage("header", item->senderMessageId);
        startDecryption(item);
    }
    fetchDownloads();
}

void MessageSendReceiveHttpApi::waitForRetry(const std::shared_ptr<FileForDeviceExInternal2> &item,
                                             MessageServiceRequestResult result)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "processMessageDownloadResult"
        << "retry after the pause, server message id:" << item->serverMessageId << "result:" << result;
    if (result == MessageServiceRequestResult::AuthorizationRequired)
        requestTokenRenewal();
    // Released from its answer, the item goes back to the front when the pause begins, so that it
    // is the first fetched again once the pause is over.
    (item->fullMessage ? filesQueue_ : messagesQueue_)->setDownloadBusy(item, false);
    holdQueuesAndStartRetryTimer();
}

qint64 MessageSendReceiveHttpApi::failedAttemptPauseMs(qint32 failedAttempts) const
{
    // Doubled at each failed attempt from the retry pause, up to five minutes.
    constexpr qint64 kLongestPauseMs = 5 * 60 * 1000;
    const int doublings = qBound(0, failedAttempts - 1, 16);
    const quint64 r = QRandomGenerator::global()->generate();
    const qint64 jitter = qint64((r * quint64(timings_.retryJitterMs)) >> 32);
    return qMin(kLongestPauseMs, (qint64(timings_.retryBaseMs) << doublings) + jitter);
}

void MessageSendReceiveHttpApi::restAfterFailedAttempt(const std::shared_ptr<FileForDeviceExInternal2> &item)
{
    // A message that came by a notification or a chat's report comes by no other road: it is never
    // given up, it waits longer after each failed attempt, and the others go on meanwhile. Its row
    // keeps the count, so after a restart it is asked for at once and then waits on from there.
    ++item->retryCount;
    const qint64 pauseMs = failedAttemptPauseMs(item->retryCount);
    qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "processMessageDownloadResult"
                                                     << "attempt" << item->retryCount << "failed, next in" << pauseMs
                                                     << "ms, server message id:" << item->serverMessageId;
    messagesQueue_->save(item);
    messagesQueue_->restDownload(item, QDateTime::currentMSecsSinceEpoch() + pauseMs);
    wakeRestingDownloads();
}

void MessageSendReceiveHttpApi::wakeRestingDownloads()
{
    if (!messagesQueue_ || !restTimer_)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 next = messagesQueue_->wakeRestingDownloads(now);
    if (next < 0)
        restTimer_->stop();
    else
        restTimer_->start(int(qBound<qint64>(1, next - now, std::numeric_limits<int>::max())));
}

void MessageSendReceiveHttpApi::startDecryption(const std::shared_ptr<FileForDeviceExInternal2> &item)
{
    (item->fullMessage ? filesQueue_ : messagesQueue_)->setDownloadBusy(item, true);
    decryptorTask_->setStopped(false);
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "processMessageDownloadResult"
                                                   << "invoke Decryptor";
    item->fullAtDecryption = item->fullMessage;
    decryptorTask_->setECKeys(getECKeys());
    decryptions_.insert(item.get(), item);
    MessageDecryptorTask *task = decryptorTask_.get();
    zorbel::invokeMethod(task, [task, item] { task->onProcessAllMessage(item); });
}

void MessageSendReceiveHttpApi::giveUpDownload(const std::shared_ptr<FileForDeviceExInternal2> &item)
{
    qCWarning(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "processMessageDownloadResult"
        << "giving up, server message id:" << item->serverMessageId << "attempts:" << item->retryCount;
    messagesQueue_->dequeue(item);
    filesQueue_->dequeue(item);
    messagesQueue_->erase(item, QueueManager::KeepBlockDir);
    processGetChatMessagesResultMessage(item, DownloadedMessage(), false);
    if (item->origin == kOriginHistoryPage)
        return;
    emit callbackErrorOccurred(OperationType::Download, qulonglong(item->serverMessageId), NetworkError, QByteArray());
    emit callbackDownloadGivenUp(item->chatId, qulonglong(item->serverMessageId), item->senderHash);
}

} // namespace CoreApi::ApiV2
