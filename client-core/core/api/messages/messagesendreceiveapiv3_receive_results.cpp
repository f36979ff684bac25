// Receiving: decryption results and where each road's message goes, content progress, stopping
// and full-content requests.

#include "core/api/messages/messagesendreceiveapiv3.h"

#include "core/api/messages/queuemanager.h"
#include "core/api/messages/storage_batch.h"
#include "core/api/messages/text_road_log.h"
#include "core/cryptocontainer/filesystem_interface.h"
#include "core/network/http/messageserviceclientinterface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/utils/text/text_entity_utils.h"

#include <QDir>

#include <limits>

namespace CoreApi::ApiV2 {

namespace {

// Origins of a download item: which road it came by.
constexpr quint32 kOriginNotification = 1;
constexpr quint32 kOriginHistoryPage = 2;
constexpr quint32 kOriginLastMessage = 3;
constexpr quint32 kOriginEdited = 4;

QString messageType(const QByteArray &mimeType)
{
    const int zero = mimeType.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? mimeType : mimeType.left(zero));
}

MessageSendReceiverApiInterface::Result errorOfParseResult(ParseResult result)
{
    switch (result) {
    case ResultHashFailed:
        return MessageSendReceiverApiInterface::HashError;
    case ResultIOFailed:
    case ResultBodyNotExist:
        return MessageSendReceiverApiInterface::FileIoError;
    default:
        return MessageSendReceiverApiInterface::EncryptionError;
    }
}

} // namespace

void MessageSendReceiveHttpApi::onProcessDownloadedMessageResult(std::shared_ptr<FileForDeviceExInternal2> done,
                                                                 ParseResult result,
                                                                 MessageDownloadAttributes attributes, QString filePath)
{
    if (!done || !messagesQueue_ || !filesQueue_)
        return;
    // Each decryption is answered once; anything else is a leftover of a queue that has gone.
    std::shared_ptr<FileForDeviceExInternal2> item = decryptions_.take(done.get());
    if (!item) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onProcessDownloadedMessageResult"
                                                         << "no decryption" << done->downloadId;
        return;
    }

    // Stopped while its last block was being joined: what was joined goes, as for a stop before.
    if (item->stopped && result == ResultSuccess && !filePath.isEmpty()) {
        removeContainerFile(filePath);
        endStoppedDownload(item);
        fetchDownloads();
        return;
    }

    // A header fetched for this attempt that is not the message's (a garbage answer) is a failed
    // attempt: the message is asked for again later, not dropped.
    if (result == ResultHashFailed && item->headerRequested && !item->fullAtDecryption) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onProcessDownloadedMessageResult"
            << "downloaded header is not the message's, server message id:" << item->serverMessageId;
        processMessageDownloadResult(item, MessageServiceRequestResult::Failed);
        return;
    }
    if (result == ResultUnencryptedHeaderNeedLoaded) {
        if (item->headerRequested) {
            // The header was fetched for this very attempt and still does not serve: asking again
            // would loop.
            qCWarning(lcMessageSendReceiveHttpApi).noquote()
                << logName() << "onProcessDownloadedMessageResult"
                << "downloaded header unusable, server message id:" << item->serverMessageId;
            processMessageDownloadResult(item, MessageServiceRequestResult::Failed);
            return;
        }
        requestHeader(item);
        fetchDownloads();
        return;
    }

    // Only a content download brings the content: a message download's counters are both 0, and a
    // content request's part count is the stored block count, 0 for a notified message, yet either
    // way the record must say whether its file is here.
    logTextStage("decrypted", item->senderMessageId);
    DownloadedMessage message(attributes, MessageMetaInfo(*item), filePath, item->fullAtDecryption,
                              attributes.receivers);
    // The messages model keeps this as the message's server id, as for a message in clear.
    message.serverMessageIdOnServer = item->serverMessageId;
    const bool withContent = haveContent(messageType(attributes.mimeType));
    const QueueManager::RemoveBlockDir mode = !withContent ? QueueManager::RemoveWholeBlockDir
        : item->fullAtDecryption                           ? QueueManager::RemoveBlocksButFirst
                                                           : QueueManager::KeepBlockDir;
    if (result == ResultSuccess && item->origin == kOriginNotification)
        awaitingStore_.insert(item->serverMessageId, AwaitingStore {item, int(mode)});
    else
        messagesQueue_->erase(item, mode);
    messagesQueue_->dequeue(item);
    filesQueue_->dequeue(item);
    // Read once the item has left: whether further messages are on their way.
    const bool haveMore = messagesQueue_->isFetchingDownload();

    if (result != ResultSuccess) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "onProcessDownloadedMessageResult" << result
                                                         << "server message id:" << item->serverMessageId;
        emit callbackErrorOccurred(OperationType::Download, qulonglong(item->serverMessageId),
                                   errorOfParseResult(result), QByteArray());
    } else {
        message.messageTime = item->messageTime;
        switch (item->origin) {
        case kOriginHistoryPage:
            break;
        case kOriginEdited:
            emit callbackMessageEdited(std::make_shared<DownloadedMessage>(message));
            break;
        case kOriginLastMessage:
            emit callbackLastMessageReceivedNotify(qulonglong(item->serverMessageId), message);
            break;
        default:
            if (item->fullAtDecryption && withContent)
                emit callbackDownloaderProgressChanged(qulonglong(item->senderMessageId), 100, item->senderHash,
                                                       item->resizeNumber);
            emit callbackMessageReceivedNotify(qulonglong(item->serverMessageId), message, haveMore);
            break;
        }
    }
    // After the road's own signal: a page that waits for the message is answered behind it.
    processGetChatMessagesResultMessage(item, message, result == ResultSuccess);
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onProcessDownloadedMessageResult"
        << "messagesQueue->canFetchDownloads:" << (messagesQueue_->canFetchDownloads() ? "true" : "false");
    fetchDownloads();
}

void MessageSendReceiveHttpApi::onDownloadProgress(qulonglong downloadId, signed char resizeNumber, qlonglong received,
                                                   qlonglong total)
{
    if (!filesQueue_)
        return;
    const std::shared_ptr<FileForDeviceExInternal2> item = filesQueue_->getDownload(qint64(downloadId), resizeNumber);
    // Nothing sensible can be shown of a report outside 0 to 100 percent.
    if (!item || total <= 0 || received < 0 || received > total)
        return;
    constexpr qint64 kSafeFactor = std::numeric_limits<qint64>::max() / 100;
    const qint64 percent
        = qMin<qint64>(100, received <= kSafeFactor ? received * 100 / total : received / (total / 100));
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "onDownloadProgress" << downloadId << "percent:" << percent;
    if (!item->stopped)
        emit callbackDownloaderProgressChanged(qulonglong(item->senderMessageId), uchar(percent), item->senderHash,
                                               item->resizeNumber);
}

void MessageSendReceiveHttpApi::requestStopDownloadOperation(quint64 downloadId, qint8 resizeNumber, quint64)
{
    if (!filesQueue_)
        return;
    std::shared_ptr<FileForDeviceExInternal2> item = filesQueue_->getDownload(qint64(downloadId), resizeNumber);
    if (!item || item->stopped)
        return;
    item->stopped = true;
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "requestStopDownloadOperation" << downloadId << resizeNumber;
    if (item == contentTransfer_) {
        // Its cancelled result ends it.
        if (MessageServiceClientInterface *client = messageServiceClient_.get()) {
            const signed char resize = item->resizeNumber;
            zorbel::invokeMethod(client, [client, downloadId, resize] { client->stopDownload(downloadId, resize); });
        }
        return;
    }
    // The content is here already: its decryption ends the item.
    if (decryptions_.contains(item.get()) || headerRequests_.value(item->downloadId) == item)
        return;
    endStoppedDownload(item);
    fetchDownloads();
}

void MessageSendReceiveHttpApi::removeContainerFile(const QString &path)
{
    const std::shared_ptr<FileSystemInterface> fileSystem = fileSystem_;
    if (!fileSystem)
        return;
    // On the container's own thread, where its statements serve.
    auto *object = dynamic_cast<QObject *>(fileSystem.get());
    if (!object) {
        fileSystem->removeFile(path);
        return;
    }
    QMetaObject::invokeMethod(object, [fileSystem, path] { fileSystem->removeFile(path); });
}

void MessageSendReceiveHttpApi::endStoppedDownload(const std::shared_ptr<FileForDeviceExInternal2> &item)
{
    qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "requestStopDownloadOperation"
                                                   << "stopped, server message id:" << item->serverMessageId;
    messagesQueue_->dequeue(item);
    filesQueue_->dequeue(item);
    // Block "1" stays for a later request of the same content.
    filesQueue_->erase(item, QueueManager::RemoveBlocksButFirst);
    emit callbackErrorOccurred(OperationType::Download, qulonglong(item->serverMessageId), Stopped, item->senderHash);
}

void MessageSendReceiveHttpApi::requestReceiveFullMessage(const MessageMetaInfo &metaInfo)
{
    if (!filesQueue_)
        return;
    if (filesQueue_->containsDownload(metaInfo.downloadId, metaInfo.resizeNumber)) {
        qCDebug(lcMessageSendReceiveHttpApi).noquote() << logName() << "requestReceiveFullMessage"
                                                       << "already queued" << metaInfo.downloadId;
        // Asked again while its stop is still on its way: the stopped item would end with its
        // cancelled transfer and take this request with it. Kept instead, the cancelled transfer
        // counts as a failed attempt and is fetched again.
        const std::shared_ptr<FileForDeviceExInternal2> queued
            = filesQueue_->getDownload(metaInfo.downloadId, metaInfo.resizeNumber);
        if (queued && queued->stopped)
            queued->stopped = false;
        return;
    }
    auto item = std::make_shared<FileForDeviceExInternal2>();
    item->downloadId = metaInfo.downloadId;
    item->blockDir = downloadsPath_ + QLatin1Char('/') + QString::number(metaInfo.downloadId);
    QDir().mkpath(item->blockDir);
    item->serverMessageId = metaInfo.serverMessageId;
    item->fileSize = metaInfo.fileSize;
    item->chatId = metaInfo.chatId;
    item->senderHash = metaInfo.senderHash;
    item->senderMessageId = metaInfo.senderMessageId;
    item->storageDevId = metaInfo.storageDevId;
    item->senderDevHash = metaInfo.senderDevHash;
    item->storageAddr = metaInfo.storageAddr;
    item->downloadUrl = metaInfo.downloadUrl;
    item->files = metaInfo.files;
    item->extraText1 = metaInfo.extraText1;
    item->extraText2 = metaInfo.extraText2;
    item->resizeNumber = metaInfo.resizeNumber;
    item->partCount = metaInfo.partNumber;
    item->partNumber = 1;
    item->fullMessage = true;
    item->headerRequested = false;
    // The content comes as the one block "2". Its count of downloaded blocks stays below, so that
    // the decryptor leaves the directory, and block "1" in it, to the erase after delivery.
    item->blocksCount = 1;
    filesQueue_->enqueue(item);
    fetchDownloads();
}

void MessageSendReceiveHttpApi::messagesStored(const QList<qint64> &serverMessageIds)
{
    QList<AwaitingStore> released;
    bool committedHere = false;
    {
        // A whole pack's rows go in one commit: the model's own, when it tells from inside the
        // transaction that stores the pack.
        const StorageBatch batch(cachedRequestsStorage_.get());
        committedHere = batch.commitsAtEnd();
        for (const qint64 serverMessageId : serverMessageIds) {
            const QList<AwaitingStore> delivered = awaitingStore_.values(serverMessageId);
            awaitingStore_.remove(serverMessageId);
            for (const AwaitingStore &entry : delivered) {
                if (messagesQueue_)
                    messagesQueue_->erase(entry.item, QueueManager::KeepBlockDir);
                released.append(entry);
            }
        }
    }
    // The block files go only once the rows' removal is on disk: a kill before that brings the
    // rows back, and with them the messages, which are read again from their blocks. Inside the
    // caller's transaction that is after the caller's step, which ends it.
    if (committedHere) {
        removeReleasedBlockDirs(released);
        return;
    }
    zorbel::invokeMethod(
        this, [this, released] { removeReleasedBlockDirs(released); }, Qt::QueuedConnection);
}

void MessageSendReceiveHttpApi::removeReleasedBlockDirs(const QList<AwaitingStore> &released)
{
    // The caller's transaction was rolled back: the rows are there again, and the next start
    // delivers their messages once more from these blocks. A read that fails says nothing of any
    // row, so every block stays, as for a row still there.
    std::optional<QSet<qint64>> rowsLeft = QSet<qint64>();
    if (cachedRequestsStorage_) {
        QList<qint64> rowIds;
        for (const AwaitingStore &entry : released) {
            if (entry.item->rowId != 0)
                rowIds.append(entry.item->rowId);
        }
        if (!rowIds.isEmpty())
            rowsLeft = cachedRequestsStorage_->existingRequests(rowIds);
    }
    if (!rowsLeft) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "removeReleasedBlockDirs"
                                                         << "rows do not read, blocks kept:" << released.size();
        return;
    }
    for (const AwaitingStore &entry : released) {
        // The same message notified again meanwhile works in the same directory.
        const qint64 downloadId = entry.item->downloadId;
        if ((messagesQueue_ && messagesQueue_->containsDownload(downloadId))
            || (filesQueue_ && filesQueue_->containsDownload(downloadId)))
            continue;
        if (entry.item->rowId != 0 && rowsLeft->contains(entry.item->rowId))
            continue;
        QueueManager::removeBlockDir(entry.item->blockDir, QueueManager::RemoveBlockDir(entry.removeBlockDir));
    }
}

void MessageSendReceiveHttpApi::forgetDownloadsInProgress()
{
    // Their rows stay: the next start delivers them again.
    awaitingStore_.clear();
    headerRequests_.clear();
    decryptions_.clear();
    contentTransfer_.reset();
}

} // namespace CoreApi::ApiV2
