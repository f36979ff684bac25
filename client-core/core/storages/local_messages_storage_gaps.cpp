/*
 * Stores, lists and removes the gaps in chats' histories, and finds the newest server id a chat
 * holds. Each method is a single statement on the storage's connection.
 */
#include "local_messages_storage.h"

#include <QSqlQuery>
#include <QVariant>

// The runs of messages a chat still misses here, kept until they are fetched, so that a restart or
// the next login asks for them again.

bool LocalMessagesStorage::saveChatGap(const _ChatGap &gap)
{
    // The replace relies on chatId being unique in ChatGaps; a second save overwrites the first
    // and does not merge the two ranges.
    return run("saveChatGap",
               QStringLiteral("INSERT OR REPLACE INTO ChatGaps (chatId, afterServerMessageId, newestSenderHash, "
                              "newestSenderMessageId) VALUES (:chatId, :after, :hash, :senderMessageId)"),
               {{QStringLiteral(":chatId"), gap.chatId},
                {QStringLiteral(":after"), gap.afterServerMessageId},
                {QStringLiteral(":hash"), gap.newestSenderHash},
                {QStringLiteral(":senderMessageId"), gap.newestSenderMessageId}});
}

bool LocalMessagesStorage::removeChatGap(qint64 chatId)
{
    // Removing a gap that is not there succeeds too.
    return run("removeChatGap", QStringLiteral("DELETE FROM ChatGaps WHERE chatId = :chatId"),
               {{QStringLiteral(":chatId"), chatId}});
}

bool LocalMessagesStorage::getChatGaps(QList<_ChatGap> &gaps)
{
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!run(
            query, "getChatGaps",
            QStringLiteral("SELECT chatId, afterServerMessageId, newestSenderHash, newestSenderMessageId FROM ChatGaps "
                           "ORDER BY chatId")))
        return false;
    // Gaps are appended, so what the caller's list already holds stays. The value indexes follow
    // the order of the selected columns.
    while (query.next()) {
        _ChatGap gap;
        gap.chatId = query.value(0).toLongLong();
        gap.afterServerMessageId = query.value(1).toLongLong();
        gap.newestSenderHash = query.value(2).toByteArray();
        gap.newestSenderMessageId = query.value(3).toLongLong();
        gaps.append(gap);
    }
    return true;
}

bool LocalMessagesStorage::getNewestServerMessageId(qint64 chatId, qint64 &serverMessageId)
{
    // Set first, so that a failing statement leaves 0 and not the caller's old value.
    serverMessageId = 0;
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    // Received messages take precedence even over a higher id of the user's own: with incoming
    // 120, 125 from another device and 130 sent from here, the answer is 125. With no received
    // message at all it is 130.
    if (!run(query, "getNewestServerMessageId",
             QStringLiteral(
                 "SELECT COALESCE(MAX(CASE WHEN type IN (:incoming, :fromOtherDevice) THEN serverMessageId END), "
                 "MAX(CASE WHEN type = :sent THEN serverMessageId END)) FROM Messages "
                 "WHERE chatId = :chatId AND pushType = 0"),
             {{QStringLiteral(":chatId"), chatId},
              {QStringLiteral(":incoming"), int(CoreApi::MessageType::Incoming)},
              {QStringLiteral(":fromOtherDevice"), int(CoreApi::MessageType::SentFromOtherDevice)},
              {QStringLiteral(":sent"), int(CoreApi::MessageType::Sent)}}))
        return false;
    // An aggregate without GROUP BY gives one row even for an empty chat, with NULL that reads as
    // 0. The lower bound also turns -1, the default of a message without a server id, into 0.
    if (query.next())
        serverMessageId = qMax<qint64>(0, query.value(0).toLongLong());
    return true;
}
