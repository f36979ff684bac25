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

// The hidden kinds, as a condition on the Messages row "m" with :created and :removed bound.
const char kShownCondition[] = " AND NOT (m.type = 3 AND m.fileMimeType IS :created)"
                               " AND m.fileMimeType IS NOT :removed ";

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

void bindAll(QSqlQuery &query, const QVariantMap &values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(it.key(), it.value());
}

QVariantMap shownValues()
{
    return {{QStringLiteral(":created"), QString::fromLatin1(LocalMessagesStorage::kSingleChatCreatedType)},
            {QStringLiteral(":removed"), QString::fromLatin1(LocalMessagesStorage::kRemovedHiddenType)}};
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
        if (!prepareQuery(query,
                          QStringLiteral("SELECT m.id, s.status, s.lastStatusChange FROM Messages m "
                                         "JOIN MessageStatuses s ON s.senderHash = m.senderHash "
                                         "AND s.senderMessageId = m.senderMessageId WHERE m.id IN (%1) "
                                         "ORDER BY s.lastStatusChange, s.rowid")
                              .arg(ids)))
            return false;
        bindAll(query, values);
        if (!execQuery(query))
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
        if (!prepareQuery(query,
                          QStringLiteral("SELECT messageId, width, height, format, path, state, downloadUrl, "
                                         "downloadSize, fileSize FROM MessageResizes WHERE messageId IN (%1) "
                                         "ORDER BY messageId, resizeNumber")
                              .arg(ids)))
            return false;
        bindAll(query, values);
        if (!execQuery(query))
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
    bindAll(query, values);
    QList<MessagePtr> messages;
    if (!loadMessages(query, messages)) {
        qCWarning(lcLocalStorage) << objectName() << operation << lastError().text();
        return {};
    }
    return messages.isEmpty() ? MessagePtr() : messages.first();
}

bool LocalMessagesStorage::getChatMessage(qint64 id, MessagePtr &message)
{
    message = loadOne(QStringLiteral("m.id = :id"), {{QStringLiteral(":id"), id}}, "getChatMessage");
    return message != nullptr;
}

bool LocalMessagesStorage::getChatMessageBySenderMessageId(qint64 senderMessageId, const QByteArray &senderHash,
                                                           MessagePtr &message)
{
    message
        = loadOne(QStringLiteral("m.senderHash = :senderHash AND m.senderMessageId = :senderMessageId "
                                 "ORDER BY m.id"),
                  {{QStringLiteral(":senderHash"), senderHash}, {QStringLiteral(":senderMessageId"), senderMessageId}},
                  "getChatMessageBySenderMessageId");
    return message != nullptr;
}

LocalMessagesStorage::MessagePtr LocalMessagesStorage::getChatMessageByServerMessageId(qint64 chatId,
                                                                                       qint64 serverMessageId)
{
    return loadOne(QStringLiteral("m.chatId = :chatId AND m.serverMessageId = :serverMessageId ORDER BY m.id"),
                   {{QStringLiteral(":chatId"), chatId}, {QStringLiteral(":serverMessageId"), serverMessageId}},
                   "getChatMessageByServerMessageId");
}

// One statement over the (chatId, dateTime) index, walked from the newest end.
bool LocalMessagesStorage::getChatMessages(qint64 chatId, int position, int count, QList<MessagePtr> &messages)
{
    if (count <= 0)
        return true;
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepareQuery(query,
                      QString::fromLatin1(kMessageSelect) + QStringLiteral("WHERE m.chatId = :chatId")
                          + QString::fromLatin1(kShownCondition)
                          + QStringLiteral("ORDER BY m.dateTime DESC, m.id DESC LIMIT :count OFFSET :position")))
        return false;
    QVariantMap values = shownValues();
    values.insert(QStringLiteral(":chatId"), chatId);
    values.insert(QStringLiteral(":count"), count);
    values.insert(QStringLiteral(":position"), std::max(position, 0));
    bindAll(query, values);
    QList<MessagePtr> page;
    if (!loadMessages(query, page)) {
        qCWarning(lcLocalStorage) << objectName() << "getChatMessages" << lastError().text();
        return false;
    }
    std::reverse(page.begin(), page.end());
    messages.append(page);
    return true;
}

bool LocalMessagesStorage::getChatMessages(qint64 chatId, QDateTime dateTime, int n, QList<MessagePtr> &messages)
{
    if (n == 0)
        return true;
    const bool before = n > 0;
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepareQuery(query,
                      QString::fromLatin1(kMessageSelect) + QStringLiteral("WHERE m.chatId = :chatId")
                          + (before ? QStringLiteral(" AND m.dateTime < :dateTime")
                                    : QStringLiteral(" AND m.dateTime > :dateTime"))
                          + QString::fromLatin1(kShownCondition)
                          + (before ? QStringLiteral("ORDER BY m.dateTime DESC, m.id DESC LIMIT :count")
                                    : QStringLiteral("ORDER BY m.dateTime, m.id LIMIT :count"))))
        return false;
    QVariantMap values = shownValues();
    values.insert(QStringLiteral(":chatId"), chatId);
    values.insert(QStringLiteral(":dateTime"),
                  dateTime.isValid() ? QVariant(dateTime.toMSecsSinceEpoch()) : QVariant(QVariant::LongLong));
    values.insert(QStringLiteral(":count"), before ? n : -qint64(n));
    bindAll(query, values);
    QList<MessagePtr> page;
    if (!loadMessages(query, page)) {
        qCWarning(lcLocalStorage) << objectName() << "getChatMessages by time" << lastError().text();
        return false;
    }
    if (before)
        std::reverse(page.begin(), page.end());
    messages.append(page);
    return true;
}

bool LocalMessagesStorage::getIncomingMessageIdBeforeThisMessageId(qint64 chatId, qint64 &messageId)
{
    QList<qint64> ids;
    if (!selectIds(QStringLiteral("SELECT id FROM Messages WHERE chatId = :chatId AND type = :type AND id < :id "
                                  "ORDER BY dateTime DESC, id DESC LIMIT 1"),
                   {{QStringLiteral(":chatId"), chatId},
                    {QStringLiteral(":type"), int(CoreApi::MessageType::Incoming)},
                    {QStringLiteral(":id"), messageId}},
                   ids)
        || ids.isEmpty())
        return false;
    messageId = ids.first();
    return true;
}

bool LocalMessagesStorage::getChatSendingMessages(qint64 chatId, QList<MessagePtr> &messages)
{
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepareQuery(query,
                      QString::fromLatin1(kMessageSelect)
                          + QStringLiteral("WHERE m.chatId = :chatId AND m.type = :type AND NOT EXISTS ("
                                           "SELECT 1 FROM MessageStatuses s WHERE s.senderHash = m.senderHash "
                                           "AND s.senderMessageId = m.senderMessageId "
                                           "AND s.status IN (:uploaded, :delivered, :read, :error)) "
                                           "ORDER BY m.dateTime, m.id")))
        return false;
    bindAll(query,
            {{QStringLiteral(":chatId"), chatId},
             {QStringLiteral(":type"), int(CoreApi::MessageType::Sent)},
             {QStringLiteral(":uploaded"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Uploaded)},
             {QStringLiteral(":delivered"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Delivered)},
             {QStringLiteral(":read"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Read)},
             {QStringLiteral(":error"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Error)}});
    if (!loadMessages(query, messages)) {
        qCWarning(lcLocalStorage) << objectName() << "getChatSendingMessages" << lastError().text();
        return false;
    }
    return true;
}

LocalMessagesStorage::MessagePtr LocalMessagesStorage::getChatFirstUnreadMessage(qint64 chatId)
{
    return loadOne(QStringLiteral("m.chatId = :chatId AND m.type = :type AND NOT EXISTS (SELECT 1 FROM "
                                  "MessageStatuses s WHERE s.senderHash = m.senderHash AND s.senderMessageId = "
                                  "m.senderMessageId AND s.status = :read) ORDER BY m.dateTime, m.id"),
                   {{QStringLiteral(":chatId"), chatId},
                    {QStringLiteral(":type"), int(CoreApi::MessageType::Incoming)},
                    {QStringLiteral(":read"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Read)}},
                   "getChatFirstUnreadMessage");
}

LocalMessagesStorage::MessagePtr LocalMessagesStorage::getChatFirstUnreadMentionMessage(qint64 chatId)
{
    return loadOne(QStringLiteral("m.chatId = :chatId AND m.type = :type AND m.mentioned = :mentioned AND NOT "
                                  "EXISTS (SELECT 1 FROM MessageStatuses s WHERE s.senderHash = m.senderHash AND "
                                  "s.senderMessageId = m.senderMessageId AND s.status = :read) "
                                  "ORDER BY m.dateTime, m.id"),
                   {{QStringLiteral(":chatId"), chatId},
                    {QStringLiteral(":type"), int(CoreApi::MessageType::Incoming)},
                    {QStringLiteral(":mentioned"), true},
                    {QStringLiteral(":read"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Read)}},
                   "getChatFirstUnreadMentionMessage");
}

bool LocalMessagesStorage::GetMsgsIdsByFileName(const QString &fileName, QList<qint64> &ids)
{
    return selectIds(QStringLiteral("SELECT id FROM Messages WHERE contentFileName = :contentFileName;"),
                     {{QStringLiteral(":contentFileName"), fileName}}, ids);
}

bool LocalMessagesStorage::getMessageDownloadUrl(QString &url, qint64 id)
{
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (prepareQuery(query, QStringLiteral("SELECT downloadUrl FROM Messages WHERE id = :id;"))) {
        query.bindValue(QStringLiteral(":id"), id);
        if (execQuery(query) && query.next()) {
            url = query.value(0).toString();
            return true;
        }
    }
    qCWarning(lcLocalStorage) << objectName() << "unable to load message dowloadUrl" << id << lastError().text();
    return false;
}

bool LocalMessagesStorage::getReplyIds(qint64 replyId, QList<qint64> &ids)
{
    return selectIds(QStringLiteral("SELECT id FROM Messages WHERE replyMessageId = :replyMessageId ORDER BY id"),
                     {{QStringLiteral(":replyMessageId"), replyId}}, ids);
}

bool LocalMessagesStorage::searchChatMessages(qint64 chatId, const QString &text, qint64 fromMessageId, qint64 limit,
                                              QList<qint64> &ids)
{
    QSqlError error;
    if (searchIndex_.search(chatId, text, fromMessageId, limit, ids, error))
        return true;
    recordError(error);
    qCWarning(lcLocalStorage) << objectName() << "searchChatMessages" << error.text();
    return false;
}

bool LocalMessagesStorage::getChatMessagesWithMimeType(qint64 chatId, const QByteArray &fileMimeType,
                                                       qint64 fromMessageId, qint64 limit, QList<qint64> &ids)
{
    if (limit <= 0)
        return true;
    return selectIds(QStringLiteral("SELECT id FROM Messages WHERE chatId = :chatId AND fileMimeType = :fileMimeType "
                                    "AND id > :fromMessageId ORDER BY dateTime, id LIMIT :limit"),
                     {{QStringLiteral(":chatId"), chatId},
                      {QStringLiteral(":fileMimeType"), QString::fromUtf8(fileMimeType)},
                      {QStringLiteral(":fromMessageId"), fromMessageId},
                      {QStringLiteral(":limit"), limit}},
                     ids);
}
