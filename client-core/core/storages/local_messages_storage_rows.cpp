#include "local_messages_storage.h"

#include "core/cryptocontainer/qsqlite_driver.h"
#include "core/utils/text/text_entity_utils.h"

#include <QHash>
#include <QSqlQuery>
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

QDateTime timeFrom(const zorbel::sql::RowReader &row, int column)
{
    return row.isNull(column) ? QDateTime() : QDateTime::fromMSecsSinceEpoch(row.toLongLong(column), Qt::UTC);
}

LocalMessagesStorage::MessagePtr readRow(const QSqlQuery &query)
{
    const zorbel::sql::RowReader row(query);
    auto message = std::make_shared<LocalMessagesStorage::Message>();
    message->id = row.toLongLong(Id);
    message->chatId = row.toLongLong(ChatId);
    message->contactId = row.toLongLong(ContactId);
    message->text = row.toString(Text);
    message->textEntities = row.toByteArray(TextEntities);
    if (message->textEntities.isEmpty() && !message->text.isEmpty()) {
        const QList<TextEntity> detected = TextEntityUtils::detectEntities(message->text, {});
        if (!detected.isEmpty())
            message->textEntities = TextEntity::listToJson(detected, TextEntity::Compact);
    }
    message->type = CoreApi::MessageType(row.toInt(Type));
    message->dateTime = timeFrom(row, DateTime);
    message->destructionDateTime = timeFrom(row, DestructionDateTime);
    message->content.contentFileName = row.toString(ContentFileName);
    message->content.displayName = row.toString(DisplayName);
    message->content.contentFileSize = row.toLongLong(ContentFileSize);
    message->content.fileMimeType = row.toString(FileMimeType).toUtf8();
    message->content.thumbnailId = row.toLongLong(ThumbnailId);
    message->content.thumbnail = row.toByteArray(Thumbnail);
    message->storageFileId = quint64(row.toLongLong(StorageFileId));
    message->storageFileName = quint64(row.toLongLong(StorageFileName));
    message->encryptedFileSize = quint64(row.toLongLong(EncryptedFileSize));
    message->storageDevId = quint64(row.toLongLong(StorageDevId));
    message->storageAddr = row.toString(StorageAddr);
    message->blocksCount = quint16(row.toUInt(BlocksCount));
    message->senderMessageId = row.toLongLong(SenderMessageId);
    message->senderDevHash = quint64(row.toLongLong(SenderDevHash));
    message->senderHash = row.toByteArray(SenderHash);
    message->attributes = quint64(row.toLongLong(Attributes));
    message->replyMessageId = row.toLongLong(ReplyMessageId);
    message->replyMessageSenderHash = row.toByteArray(ReplyMessageSenderHash);
    message->serverMessageId = row.toLongLong(ServerMessageId);
    message->downloadUrl = row.toString(DownloadUrl);
    const int pushType = row.toInt(PushType);
    message->pushFlag1 = pushType > 0;
    message->pushFlag2 = pushType == 2;
    message->mentioned = row.toBool(Mentioned);
    if (!row.isNull(PreviewMessageId)) {
        auto preview = std::make_shared<CoreApi::MessagePreviewInfo>();
        preview->url = row.toString(PreviewUrl);
        preview->normalizedUrl = row.toString(PreviewNormalizedUrl);
        preview->title = row.toString(PreviewTitle);
        preview->scaledImage = row.toByteArray(PreviewScaledImage);
        preview->imageWidth = row.toInt(PreviewImageWidth);
        preview->imageHeight = row.toInt(PreviewImageHeight);
        preview->imageParam = row.toInt(PreviewImageParam);
        preview->imageUrl = row.toString(PreviewImageUrl);
        preview->description = row.toString(PreviewDescription);
        preview->valid = row.toBool(PreviewValid);
        preview->sign = row.toByteArray(PreviewSign);
        message->preview = preview;
        if (!row.isNull(PreviewFullImage))
            message->previewFullImage = std::make_shared<QByteArray>(row.toByteArray(PreviewFullImage));
    }
    return message;
}

// "?, ?, ..." for `count` values.
QString placeholders(int count)
{
    QString list;
    list.reserve(3 * count);
    for (int i = 0; i < count; ++i)
        list += i == 0 ? QLatin1String("?") : QLatin1String(", ?");
    return list;
}

} // namespace

bool LocalMessagesStorage::runForIds(QSqlQuery &query, const char *operation, const QString &statement,
                                     const QList<MessagePtr> &messages, int from)
{
    const int count = std::min(kIdsPerQuery, int(messages.size()) - from);
    if (prepareQuery(query, statement.arg(placeholders(count)))) {
        for (int i = from; i < from + count; ++i)
            query.addBindValue(messages.at(i)->id);
        if (execQuery(query))
            return true;
    }
    logFailedStatement(operation);
    return false;
}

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
        QSqlQuery query(database_);
        query.setForwardOnly(true);
        if (!runForIds(query, "loadStatuses",
                       QStringLiteral("SELECT m.id, s.status, s.lastStatusChange FROM Messages m "
                                      "JOIN MessageStatuses s ON s.senderHash = m.senderHash "
                                      "AND s.senderMessageId = m.senderMessageId WHERE m.id IN (%1) "
                                      "ORDER BY s.lastStatusChange, s.rowid"),
                       messages, from))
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
        QSqlQuery query(database_);
        query.setForwardOnly(true);
        if (!runForIds(query, "loadResizes",
                       QStringLiteral("SELECT messageId, width, height, format, path, state, downloadUrl, "
                                      "downloadSize, fileSize FROM MessageResizes WHERE messageId IN (%1) "
                                      "ORDER BY messageId, resizeNumber"),
                       images, from))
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
