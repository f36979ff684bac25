// Download items and messages made from the server's records, and the block directory each gets.

#include "core/api/messages/messagesendreceiveapiv3.h"

#include "core/api/messages/queuemanager.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

namespace CoreApi::ApiV2 {

namespace {

const QString kBlockDirOwnerFile = QString::fromLatin1(QueueManager::kBlockDirOwnerFile);

// Ids are creation times in microseconds made from milliseconds: the 1000 values above one
// belong to the same millisecond.
constexpr qint64 kIdsPerMillisecond = 1000;

qint64 microsecondsOf(const QDateTime &time)
{
    return time.toMSecsSinceEpoch() * kIdsPerMillisecond;
}

bool queueHoldsOtherMessage(const QueueManager *queue, qint64 downloadId, qint64 serverMessageId, bool *holdsOwn)
{
    if (!queue)
        return false;
    const auto items = queue->getDownloads(downloadId);
    for (const auto &item : items) {
        if (item->serverMessageId != serverMessageId)
            return true;
        *holdsOwn = true;
    }
    return false;
}

enum class BlockDirOwner { None, Own, Other };

BlockDirOwner blockDirOwner(const QString &blockDir, qint64 serverMessageId)
{
    const QDir dir(blockDir);
    if (!dir.exists() || dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return BlockDirOwner::None;
    QFile owner(dir.filePath(kBlockDirOwnerFile));
    if (!owner.open(QIODevice::ReadOnly))
        return BlockDirOwner::Other; // files of a message nobody named: not ours to overwrite
    bool isNumber = false;
    const qint64 ownerId = owner.readAll().trimmed().toLongLong(&isNumber);
    return isNumber && ownerId == serverMessageId ? BlockDirOwner::Own : BlockDirOwner::Other;
}

} // namespace

bool MessageSendReceiveHttpApi::writeBlockFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

qint64 MessageSendReceiveHttpApi::uniqueDownloadId(qint64 downloadId, qint64 serverMessageId) const
{
    for (qint64 candidate = downloadId; candidate < downloadId + kIdsPerMillisecond; ++candidate) {
        bool queuedAsOwn = false;
        if (queueHoldsOtherMessage(messagesQueue_.get(), candidate, serverMessageId, &queuedAsOwn)
            || queueHoldsOtherMessage(filesQueue_.get(), candidate, serverMessageId, &queuedAsOwn))
            continue;
        const QString blockDir = downloadsPath_ + QLatin1Char('/') + QString::number(candidate);
        const BlockDirOwner owner = blockDirOwner(blockDir, serverMessageId);
        if (owner == BlockDirOwner::Other && !queuedAsOwn)
            continue;
        // Claimed at once, so that the next message of this millisecond sees the directory taken
        // even before its owner has written block "1".
        if (owner != BlockDirOwner::Own
            && (!QDir().mkpath(blockDir)
                || !writeBlockFile(blockDir + QLatin1Char('/') + kBlockDirOwnerFile,
                                   QByteArray::number(serverMessageId)))) {
            qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "uniqueDownloadId"
                                                             << "unable to claim block dir" << candidate;
        }
        return candidate;
    }
    qCCritical(lcMessageSendReceiveHttpApi).noquote() << logName() << "uniqueDownloadId"
                                                      << "every id of the millisecond is taken" << downloadId;
    return downloadId;
}

std::optional<DownloadedMessage>
MessageSendReceiveHttpApi::createDownloadedMessageFromMessageData(const GetChatMessagesRawResult::MessageData &data)
{
    DownloadedMessage message;
    QDataStream stream(data.serializedMessageData);
    stream.setVersion(QDataStream::Qt_5_4); // version 16, as the sender writes it
    stream >> message;
    if (stream.status() != QDataStream::Ok) {
        // What was read before the fault is not to be trusted; the ids below still are.
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "createDownloadedMessageFromMessageData"
            << "inline body does not read, server message id:" << data.messageId
            << "size:" << data.serializedMessageData.size();
        message = DownloadedMessage();
    }
    // The body is the sender's own word; the record is the service's. Every sender rule of the
    // models stands on the sender, so a body that names someone else is not taken at all.
    if (!message.senderHash.isEmpty() && message.senderHash != data.senderHash) {
        qCWarning(lcMessageSendReceiveHttpApi).noquote()
            << logName() << "createDownloadedMessageFromMessageData"
            << "refused: the body names another sender, server message id:" << data.messageId
            << "sender:" << data.senderHash.toHex() << "named:" << message.senderHash.toHex();
        return std::nullopt;
    }
    message.senderHash = data.senderHash;
    message.senderMessageId = data.senderMessageId;
    message.metaSenderMessageId = data.senderMessageId;
    message.serverMessageId = data.messageId;
    message.serverMessageIdOnServer = data.messageId;
    // The messages model reads the send time from here.
    message.downloadId = microsecondsOf(data.sentTimestamp);
    message.nonSecret = true;
    return message;
}

std::shared_ptr<FileForDeviceExInternal2> MessageSendReceiveHttpApi::getPendingDownloadFromGetMessagesResultData(
    const std::shared_ptr<GetMessagesResultData> &record)
{
    auto item = std::make_shared<FileForDeviceExInternal2>();
    const bool edited = record->changed.isValid() && record->changed.toMSecsSinceEpoch() != 0;
    item->downloadId = uniqueDownloadId(microsecondsOf(edited ? record->changed : record->created), record->messageId);
    item->blockDir = downloadsPath_ + QLatin1Char('/') + QString::number(item->downloadId);
    QDir().mkpath(item->blockDir);
    item->chatId = record->chatId;
    item->serverMessageId = record->messageId;
    item->headerHash = record->message.left(32);
    item->origin = 2;
    item->senderHash = record->senderId;
    item->senderMessageId = record->senderMessageId;
    item->downloadUrl = record->fileUrl.isEmpty() ? QString() : QString::fromUtf8(record->fileUrl);
    item->fileSize = record->fileSize;
    item->files.append(record->files);
    item->messageTime = record->changed;
    if (!writeBlockFile(item->blockDir + QStringLiteral("/1"), record->message)) {
        // The decryption of the item then fails and reports it.
        qCWarning(lcMessageSendReceiveHttpApi).noquote() << logName() << "getPendingDownloadFromGetMessagesResultData"
                                                         << "unable to write block 1 of" << item->serverMessageId;
    }
    return item;
}

std::shared_ptr<DownloadedMessage> MessageSendReceiveHttpApi::getDownloadedMessageFromGetMessagesResultData(
    const std::shared_ptr<GetMessagesResultData> &record)
{
    GetChatMessagesRawResult::MessageData data;
    data.messageId = record->messageId;
    data.senderHash = record->senderId;
    data.sentTimestamp = record->created;
    data.senderMessageId = record->senderMessageId;
    data.serializedMessageData = record->message;
    data.secretChatMessage = false;
    std::optional<DownloadedMessage> made = createDownloadedMessageFromMessageData(data);
    if (!made)
        return nullptr;
    auto message = std::make_shared<DownloadedMessage>(std::move(*made));
    message->chatId = record->chatId;
    message->metaChatId = record->chatId;
    message->serviceMessageId = record->serviceMessageId;
    message->serverMessageId = record->messageId;
    message->messageTime = record->changed;
    return message;
}

QString MessageSendReceiveHttpApi::getHeaderUrl(const QString &url, const QByteArray &name)
{
    const int lastSlash = url.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        return QString();
    const int zero = name.indexOf('\0');
    return url.left(lastSlash + 1) + QString::fromUtf8(zero < 0 ? name : name.left(zero));
}

} // namespace CoreApi::ApiV2
