#include "local_messages_storage.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

// The hidden kinds, as a condition on the Messages row "m" with :created and :removed bound.
const char kShownCondition[] = " AND NOT (m.type = 3 AND m.fileMimeType IS :created)"
                               " AND m.fileMimeType IS NOT :removed ";

QVariantMap shownValues()
{
    return {{QStringLiteral(":created"), QString::fromLatin1(LocalMessagesStorage::kSingleChatCreatedType)},
            {QStringLiteral(":removed"), QString::fromLatin1(LocalMessagesStorage::kRemovedHiddenType)}};
}

} // namespace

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
    static const QString statement = QString::fromLatin1(kMessageSelect) + QStringLiteral("WHERE m.chatId = :chatId")
        + QString::fromLatin1(kShownCondition)
        + QStringLiteral("ORDER BY m.dateTime DESC, m.id DESC LIMIT :count OFFSET :position");
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepareQuery(query, statement))
        return false;
    QVariantMap values = shownValues();
    values.insert(QStringLiteral(":chatId"), chatId);
    values.insert(QStringLiteral(":count"), count);
    values.insert(QStringLiteral(":position"), std::max(position, 0));
    bindValues(query, values);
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
    bindValues(query, values);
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

// Walked from the newest end of the (chatId, dateTime) index, the walk stops where it may.
bool LocalMessagesStorage::getChatMessageTimesBefore(qint64 chatId, qint64 newest, qint64 oldest,
                                                     QList<QPair<qint64, qint64>> &idsAndTimes)
{
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepareQuery(query,
                      QStringLiteral("SELECT m.id, m.dateTime FROM Messages m WHERE m.chatId = :chatId"
                                     " AND m.dateTime < :dateTime")
                          + QString::fromLatin1(kShownCondition)
                          + QStringLiteral("ORDER BY m.dateTime DESC, m.id DESC")))
        return false;
    QVariantMap values = shownValues();
    values.insert(QStringLiteral(":chatId"), chatId);
    values.insert(QStringLiteral(":dateTime"), newest);
    bindValues(query, values);
    if (!execQuery(query)) {
        qCWarning(lcLocalStorage) << objectName() << "getChatMessageTimesBefore" << lastError().text();
        return false;
    }
    while (query.next()) {
        const qint64 time = query.value(1).toLongLong();
        idsAndTimes.append({query.value(0).toLongLong(), time});
        if (time < oldest)
            break;
    }
    return true;
}

bool LocalMessagesStorage::getIncomingMessageIdBeforeThisMessageId(qint64 chatId, qint64 &messageId)
{
    QList<qint64> ids;
    if (!selectIds("getIncomingMessageIdBeforeThisMessageId",
                   QStringLiteral("SELECT id FROM Messages WHERE chatId = :chatId AND type = :type AND id < :id "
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

// Asked at every post's answer. The chat's messages above that server id are those the service
// numbered after the post, a few: the range of the index by chat and server id holds them. The
// highest server id of the chat's incoming messages, compared afterwards, walked that index down
// from the top past every message without a match, all of a chat's sent texts when nothing came in.
bool LocalMessagesStorage::incomingStoredBeforeAboveServerId(qint64 chatId, qint64 messageId, qint64 serverMessageId)
{
    QList<qint64> found;
    return selectIds("incomingStoredBeforeAboveServerId",
                     QStringLiteral("SELECT EXISTS(SELECT 1 FROM Messages WHERE chatId = :chatId "
                                    "AND serverMessageId > :serverMessageId AND type = :type AND id < :id)"),
                     {{QStringLiteral(":chatId"), chatId},
                      {QStringLiteral(":serverMessageId"), serverMessageId},
                      {QStringLiteral(":type"), int(CoreApi::MessageType::Incoming)},
                      {QStringLiteral(":id"), messageId}},
                     found)
        && !found.isEmpty() && found.first() != 0;
}

bool LocalMessagesStorage::getChatSendingMessages(qint64 chatId, QList<MessagePtr> &messages)
{
    return loadSending(chatId, messages);
}

bool LocalMessagesStorage::getSendingMessages(QList<MessagePtr> &messages)
{
    return loadSending(0, messages);
}

// Chat 0 stands for every chat. Each case has a query of its own, as a condition that holds for
// either would keep the planner off the index by type and chat.
bool LocalMessagesStorage::loadSending(qint64 chatId, QList<MessagePtr> &messages)
{
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!prepareQuery(
            query,
            QString::fromLatin1(kMessageSelect)
                + (chatId == 0 ? QStringLiteral("WHERE m.type = :type ")
                               : QStringLiteral("WHERE m.type = :type AND m.chatId = :chatId "))
                + QStringLiteral("AND NOT EXISTS (SELECT 1 FROM MessageStatuses s "
                                 "WHERE s.senderHash = m.senderHash AND s.senderMessageId = m.senderMessageId "
                                 "AND s.status IN (:uploaded, :delivered, :read, :error)) "
                                 "ORDER BY m.dateTime, m.id")))
        return false;
    QVariantMap values {{QStringLiteral(":type"), int(CoreApi::MessageType::Sent)},
                        {QStringLiteral(":uploaded"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Uploaded)},
                        {QStringLiteral(":delivered"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Delivered)},
                        {QStringLiteral(":read"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Read)},
                        {QStringLiteral(":error"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Error)}};
    if (chatId != 0)
        values.insert(QStringLiteral(":chatId"), chatId);
    bindValues(query, values);
    if (!loadMessages(query, messages)) {
        qCWarning(lcLocalStorage) << objectName() << "getChatSendingMessages" << chatId << lastError().text();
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
    return selectIds("GetMsgsIdsByFileName",
                     QStringLiteral("SELECT id FROM Messages WHERE contentFileName = :contentFileName;"),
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
    return selectIds("getReplyIds",
                     QStringLiteral("SELECT id FROM Messages WHERE replyMessageId = :replyMessageId ORDER BY id"),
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
    return selectIds("getChatMessagesWithMimeType",
                     QStringLiteral("SELECT id FROM Messages WHERE chatId = :chatId AND fileMimeType = :fileMimeType "
                                    "AND id > :fromMessageId ORDER BY dateTime, id LIMIT :limit"),
                     {{QStringLiteral(":chatId"), chatId},
                      {QStringLiteral(":fileMimeType"), QString::fromUtf8(fileMimeType)},
                      {QStringLiteral(":fromMessageId"), fromMessageId},
                      {QStringLiteral(":limit"), limit}},
                     ids);
}
