#include "local_messages_storage.h"

#include "core/utils/text/text_entity_utils.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

const char LocalMessagesStorage::kMessageSelect[]
    = "SELECT m.id, m.chatId, m.contactId, t.text, m.textEntities, m.type, m.dateTime, m.destructionDateTime, "
      "m.contentFileName, m.displayName, m.contentFileSize, m.fileMimeType, m.thumbnailId, th.thumbnail, "
      "m.storageFileId, m.storageFileName, m.encryptedFileSize, m.storageDevId, m.storageAddr, m.blocksCount, "
      "m.senderMessageId, m.senderDevHash, m.senderHash, m.attributes, m.replyMessageId, "
      "m.replyMessageSenderHash, m.serverMessageId, m.downloadUrl, m.pushType, m.mentioned, "
      "p.messageId, p.url, p.normalizedUrl, p.title, p.scaledImage, p.imageWidth, p.imageHeight, p.imageParam, "
      "p.imageUrl, p.description, p.valid, p.sign, p.fullImage "
      "FROM Messages m LEFT JOIN MessagesText t ON t.messageId = m.id "
      "LEFT JOIN thumbnails th ON th.Id = m.thumbnailId "
      "LEFT JOIN MessagePreviews p ON p.messageId = m.id ";

namespace {

// Ids of one status or resize query; SQLite's smallest limit of bound values is 999.
const int kIdsPerQuery = 500;

enum Column {
    Id,
    ChatId,
    ContactId,
    Text,
    TextEntities,
    Type,
    DateTime,
    DestructionDateTime,
    ContentFileName,
    DisplayName,
    ContentFileSize,
    FileMimeType,
    ThumbnailId,
    Thumbnail,
    StorageFileId,
    StorageFileName,
    EncryptedFileSize,
    StorageDevId,
    StorageAddr,
    BlocksCount,
    SenderMessageId,
    SenderDevHash,
    SenderHash,
    Attributes,
    ReplyMessageId,
    ReplyMessageSenderHash,
    ServerMessageId,
    DownloadUrl,
    PushType,
    Mentioned,
    PreviewMessageId,
    PreviewUrl,
    PreviewNormalizedUrl,
    PreviewTitle,
    PreviewScaledImage,
    PreviewImageWidth,
    PreviewImageHeight,
    PreviewImageParam,
    PreviewImageUrl,
    PreviewDescription,
    PreviewValid,
    PreviewSign,
    PreviewFullImage,
};

QDateTime timeFrom(const QVariant &value)
{
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

LocalMessagesStorage::MessagePtr readRow(const QSqlQuery &query)
{
    auto message = std::make_shared<LocalMessagesStorage::Message>();
    message->id = query.value(Id).toLongLong();
    message->chatId = query.value(ChatId).toLongLong();
    message->contactId = query.value(ContactId).toLongLong();
    message->text = query.value(Text).toString();
    message->textEntities = query.value(TextEntities).toByteArray();
    if (message->textEntities.isEmpty() && !message->text.isEmpty()) {
        const QList<TextEntity> detected = TextEntityUtils::detectEntities(message->text, {});
        if (!detected.isEmpty())
            message->textEntities = TextEntity::listToJson(detected, TextEntity::Compact);
    }
    message->type = CoreApi::MessageType(query.value(Type).toInt());
    message->dateTime = timeFrom(query.value(DateTime));
    message->destructionDateTime = timeFrom(query.value(DestructionDateTime));
    message->content.contentFileName = query.value(ContentFileName).toString();
    message->content.displayName = query.value(DisplayName).toString();
    message->content.contentFileSize = query.value(ContentFileSize).toLongLong();
    message->content.fileMimeType = query.value(FileMimeType).toString().toUtf8();
    message->content.thumbnailId = query.value(ThumbnailId).toLongLong();
    message->content.thumbnail = query.value(Thumbnail).toByteArray();
    message->storageFileId = quint64(query.value(StorageFileId).toLongLong());
    message->storageFileName = quint64(query.value(StorageFileName).toLongLong());
    message->encryptedFileSize = quint64(query.value(EncryptedFileSize).toLongLong());
    message->storageDevId = quint64(query.value(StorageDevId).toLongLong());
    message->storageAddr = query.value(StorageAddr).toString();
    message->blocksCount = quint16(query.value(BlocksCount).toUInt());
    message->senderMessageId = query.value(SenderMessageId).toLongLong();
    message->senderDevHash = quint64(query.value(SenderDevHash).toLongLong());
    message->senderHash = query.value(SenderHash).toByteArray();
    message->attributes = quint64(query.value(Attributes).toLongLong());
    message->replyMessageId = query.value(ReplyMessageId).toLongLong();
    message->replyMessageSenderHash = query.value(ReplyMessageSenderHash).toByteArray();
    message->serverMessageId = query.value(ServerMessageId).toLongLong();
    message->downloadUrl = query.value(DownloadUrl).toString();
    const int pushType = query.value(PushType).toInt();
    message->pushFlag1 = pushType > 0;
    message->pushFlag2 = pushType == 2;
    message->mentioned = query.value(Mentioned).toBool();
    if (!query.value(PreviewMessageId).isNull()) {
        auto preview = std::make_shared<CoreApi::MessagePreviewInfo>();
        preview->url = query.value(PreviewUrl).toString();
        preview->normalizedUrl = query.value(PreviewNormalizedUrl).toString();
        preview->title = query.value(PreviewTitle).toString();
        preview->scaledImage = query.value(PreviewScaledImage).toByteArray();
        preview->imageWidth = query.value(PreviewImageWidth).toInt();
        preview->imageHeight = query.value(PreviewImageHeight).toInt();
        preview->imageParam = query.value(PreviewImageParam).toInt();
        preview->imageUrl = query.value(PreviewImageUrl).toString();
        preview->description = query.value(PreviewDescription).toString();
        preview->valid = query.value(PreviewValid).toBool();
        preview->sign = query.value(PreviewSign).toByteArray();
        message->preview = preview;
        if (!query.value(PreviewFullImage).isNull())
            message->previewFullImage = std::make_shared<QByteArray>(query.value(PreviewFullImage).toByteArray());
    }
    return message;
}

// ":i0, :i1, ..." for the messages [from, from + count), bound into `values`.
QString idPlaceholders(const QList<LocalMessagesStorage::MessagePtr> &messages, int from, int count,
                       QVariantMap &values)
{
    QStringList names;
    for (int i = from; i < from + count; ++i) {
        const QString name = QStringLiteral(":i%1").arg(i - from);
        names.append(name);
        values.insert(name, messages.at(i)->id);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

bool LocalMessagesStorage::loadMessages(QSqlQuery &query, QList<MessagePtr> &messages)
{
    if (!execQuery(query))
        return false;
    QList<MessagePtr> loaded;
    while (query.next())
        loaded.append(readRow(query));
    query.finish();
    if (!loadStatuses(loaded) || !loadResizes(loaded))
        return false;
    messages.append(loaded);
    return true;
}

// Replays each message's status log in the order it was written, so the latest change of each
// kind is what the message shows.
bool LocalMessagesStorage::loadStatuses(const QList<MessagePtr> &messages)
{
    QHash<qint64, Message *> byId;
    for (const MessagePtr &message : messages)
        byId.insert(message->id, message.get());
    for (int from = 0; from < messages.size(); from += kIdsPerQuery) {
        QVariantMap values;
        const QString ids = idPlaceholders(messages, from, std::min(kIdsPerQuery, int(messages.size()) - from), values);
        QSqlQuery query(database_);
        query.setForwardOnly(true);
        if (!run(query, "loadStatuses",
                 QStringLiteral("SELECT m.id, s.status, s.lastStatusChange FROM Messages m "
                                "JOIN MessageStatuses s ON s.senderHash = m.senderHash "
                                "AND s.senderMessageId = m.senderMessageId WHERE m.id IN (%1) "
                                "ORDER BY s.lastStatusChange, s.rowid")
                     .arg(ids),
                 values))
            return false;
        while (query.next()) {
            Message *message = byId.value(query.value(0).toLongLong());
            const int status = query.value(1).toInt();
            if (!message)
                continue;
            if (status >= deliveryStatusValue(CoreApi::MessageDeliveryStatus::Uploaded)
                && status <= deliveryStatusValue(CoreApi::MessageDeliveryStatus::Error)) {
                message->deliveryStatus = CoreApi::MessageDeliveryStatus(status - 1);
            } else if (status >= contentStateValue(CoreApi::MessageContentState::Uploading)
                       && status <= contentStateValue(CoreApi::MessageContentState::AvailableForUpload)
                       && (status & 0xff) == 0) {
                message->contentState = CoreApi::MessageContentState((status >> 8) - 1);
            } else if (status == kEditedStatus) {
                message->edited = true;
                message->editedDateTime = timeFrom(query.value(2));
            }
        }
    }
    return true;
}

bool LocalMessagesStorage::loadResizes(const QList<MessagePtr> &messages)
{
    QList<MessagePtr> images;
    QHash<qint64, Message *> byId;
    for (const MessagePtr &message : messages) {
        if (message->content.fileMimeType == kImageMessageType) {
            images.append(message);
            byId.insert(message->id, message.get());
        }
    }
    for (int from = 0; from < images.size(); from += kIdsPerQuery) {
        QVariantMap values;
        const QString ids = idPlaceholders(images, from, std::min(kIdsPerQuery, int(images.size()) - from), values);
        QSqlQuery query(database_);
        query.setForwardOnly(true);
        if (!run(query, "loadResizes",
                 QStringLiteral("SELECT messageId, width, height, format, path, state, downloadUrl, "
                                "downloadSize, fileSize FROM MessageResizes WHERE messageId IN (%1) "
                                "ORDER BY messageId, resizeNumber")
                     .arg(ids),
                 values))
            return false;
        while (query.next()) {
            ResizeInfoInternal resize;
            resize.width = query.value(1).toInt();
            resize.height = query.value(2).toInt();
            resize.format = qint8(query.value(3).toInt());
            resize.path = query.value(4).toString();
            resize.state = query.value(5).toInt();
            resize.downloadUrl = query.value(6).toByteArray();
            resize.downloadSize = query.value(7).toLongLong();
            resize.fileSize = query.value(8).toLongLong();
            if (Message *message = byId.value(query.value(0).toLongLong()))
                message->content.resizes.append(resize);
        }
    }
    return true;
}

LocalMessagesStorage::MessagePtr LocalMessagesStorage::loadOne(const QString &where, const QVariantMap &values,
                                                               const char *operation)
{
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepareQuery(
            query, QString::fromLatin1(kMessageSelect) + QStringLiteral("WHERE ") + where + QStringLiteral(" LIMIT 1")))
        return {};
    bindValues(query, values);
    QList<MessagePtr> messages;
    if (!loadMessages(query, messages)) {
        qCWarning(lcLocalStorage) << objectName() << operation << lastError().text();
        return {};
    }
    return messages.isEmpty() ? MessagePtr() : messages.first();
}
