// Receiving in clear: a notified message of a chat that is not secret is handed on at once, and
// kept as a stored download until the messages model has stored it, so that a quit or a crash in
// between does not lose it (the service does not notify it again). Its body is kept in the row,
// inside the encrypted container: never as a file beside it.

#include "core/api/messages/messagesendreceiveapiv3.h"

#include "core/api/messages/queuemanager.h"

#include <QFile>

namespace CoreApi::ApiV2 {

namespace {

constexpr quint32 kNotificationOrigin = 1;
constexpr qint64 kMicrosecondsPerMs = 1000;

} // namespace

std::optional<DownloadedMessage>
MessageSendReceiveHttpApi::clearNotificationMessage(qint64 chatId, const GetChatMessagesRawResult::MessageData &data)
{
    std::optional<DownloadedMessage> message = createDownloadedMessageFromMessageData(data);
    if (!message)
        return std::nullopt;
    message->chatId = chatId;
    message->metaChatId = chatId;
    message->serviceMessageId = data.serviceMessageId.isNull() ? QString() : QString::fromUtf8(data.serviceMessageId);
    return message;
}

void MessageSendReceiveHttpApi::keepClearUntilStored(qint64 chatId, const GetChatMessagesRawResult::MessageData &data)
{
    // Delivered already and waiting for the model: its row is there.
    if (!messagesQueue_ || awaitingStore_.contains(data.messageId))
        return;
    auto item = std::make_shared<FileForDeviceExInternal2>();
    item->downloadId = uniqueDownloadId(data.sentTimestamp.toMSecsSinceEpoch() * kMicrosecondsPerMs, data.messageId);
    item->blockDir = downloadsPath_ + QLatin1Char('/') + QString::number(item->downloadId);
    item->chatId = chatId;
    item->serverMessageId = data.messageId;
    item->origin = kNotificationOrigin;
    item->senderHash = data.senderHash;
    item->senderMessageId = data.senderMessageId;
    // No header hash: the body is in clear. The row keeps what the record said of it.
    item->messageTime = data.sentTimestamp;
    item->extraText1 = data.serviceMessageId.isNull() ? QString() : QString::fromUtf8(data.serviceMessageId);
    item->headerRequested = false;
    item->clearBody = data.serializedMessageData;
    messagesQueue_->save(item);
    if (item->rowId == 0) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "onChatMessageNotification"
            << "unable to keep the message in clear, server message id:" << data.messageId;
        return;
    }
    awaitingStore_.insert(item->serverMessageId, AwaitingStore {item, int(QueueManager::RemoveWholeBlockDir)});
}

void MessageSendReceiveHttpApi::deliverKeptClearMessage(const std::shared_ptr<FileForDeviceExInternal2> &item)
{
    messagesQueue_->dequeue(item);
    GetChatMessagesRawResult::MessageData data;
    data.messageId = item->serverMessageId;
    data.senderHash = item->senderHash;
    data.sentTimestamp = item->messageTime;
    data.senderMessageId = item->senderMessageId;
    data.serviceMessageId = item->extraText1.isNull() ? QByteArray() : item->extraText1.toUtf8();
    data.serializedMessageData = item->clearBody;
    std::optional<DownloadedMessage> message
        = data.serializedMessageData.isEmpty() ? std::nullopt : clearNotificationMessage(item->chatId, data);
    if (!message) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "fetchDownloads"
            << "kept message in clear unusable, server message id:" << item->serverMessageId;
        messagesQueue_->erase(item, QueueManager::RemoveWholeBlockDir);
        return;
    }
    qCDebug(lcMessageSendReceiveHttpApi).noquote()
        << logName() << "fetchDownloads"
        << "kept message in clear delivered again, server message id:" << item->serverMessageId;
    awaitingStore_.insert(item->serverMessageId, AwaitingStore {item, int(QueueManager::RemoveWholeBlockDir)});
    emit callbackMessageReceivedNotify(qulonglong(message->senderMessageId), *message, false);
}

void MessageSendReceiveHttpApi::takeKeptClearBodiesIntoRows()
{
    for (const std::shared_ptr<FileForDeviceExInternal2> &item : messagesQueue_->waitingDownloads()) {
        if (!item->headerHash.isEmpty() || !item->clearBody.isEmpty() || item->blockDir.isEmpty())
            continue;
        QFile body(item->blockDir + QStringLiteral("/1"));
        if (body.open(QIODevice::ReadOnly))
            item->clearBody = body.readAll();
        body.close();
        // Without a body it is dropped as unusable when it is delivered, and its directory with it.
        if (item->clearBody.isEmpty())
            continue;
        const qint64 previousRowId = item->rowId;
        messagesQueue_->save(item);
        if (item->rowId == previousRowId) {
            qCWarning(lcMessageSendReceiveHttpApi).noquote()
                << logName() << "the kept message in clear stays beside the container for now, server message id:"
                << item->serverMessageId;
            continue;
        }
        QueueManager::removeBlockDir(item->blockDir, QueueManager::RemoveWholeBlockDir);
    }
}

} // namespace CoreApi::ApiV2
