#include "core/storages/chats_local_storage.h"

#include "core/cryptocontainer/schema_migration.h"
#include "core/storages/chats_local_storage_blobs.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

const char kFirstMessagesSavepoint[] = "chats_storage_first_messages";

QVariant timestampValue(const QDateTime &timestamp)
{
    return timestamp.isValid() ? QVariant(timestamp.toMSecsSinceEpoch()) : QVariant(QVariant::LongLong);
}

} // namespace

bool ChatsLocalStorage::updateChatColumn(qint64 chatId, const char *column, const QVariant &value,
                                         const char *operation)
{
    return run(operation,
               QStringLiteral("UPDATE ") + QLatin1String(kChatsTable) + QStringLiteral(" SET ") + QLatin1String(column)
                   + QStringLiteral(" = :value WHERE id = :id"),
               {{QStringLiteral(":value"), value}, {QStringLiteral(":id"), chatId}});
}

ChatFirstMessagesInfo ChatsLocalStorage::getChatFirstMessages(qint64 chatId)
{
    ChatFirstMessagesInfo info;
    QSqlQuery query(database_);
    if (run(query, "getChatFirstMessages",
            QStringLiteral("SELECT idOnServer, firstMessageId, firstServiceMessage FROM ") + QLatin1String(kChatsTable)
                + QStringLiteral(" WHERE id = :id"),
            {{QStringLiteral(":id"), chatId}})
        && query.next()) {
        info.id = query.value(0).toLongLong();
        info.firstMessageId = query.value(1).toLongLong();
        info.firstServiceMessageId = query.value(2).toString();
    }
    return info;
}

bool ChatsLocalStorage::setChatFirstMessages(qint64 chatId, qint64 firstMessageId, const QString &firstServiceMessageId)
{
    return run("setChatFirstMessages",
               QStringLiteral("UPDATE ") + QLatin1String(kChatsTable)
                   + QStringLiteral(" SET firstMessageId = :firstMessageId, firstServiceMessage = :firstServiceMessage "
                                    "WHERE id = :id"),
               {{QStringLiteral(":firstMessageId"), firstMessageId},
                {QStringLiteral(":firstServiceMessage"), firstServiceMessageId},
                {QStringLiteral(":id"), chatId}});
}

QList<ChatFirstMessagesInfo> ChatsLocalStorage::getChatsFirstMessages()
{
    QList<ChatFirstMessagesInfo> list;
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    if (!run(query, "getChatsFirstMessages",
             QStringLiteral("SELECT idOnServer, firstMessageId, firstServiceMessage FROM ") + QLatin1String(kChatsTable)
                 + QStringLiteral(" ORDER BY id")))
        return list;
    while (query.next()) {
        ChatFirstMessagesInfo info;
        info.id = query.value(0).toLongLong();
        info.firstMessageId = query.value(1).toLongLong();
        info.firstServiceMessageId = query.value(2).toString();
        list.append(info);
    }
    return list;
}

bool ChatsLocalStorage::updateChatsFirstMessages(const QList<ChatFirstMessagesInfo> &list)
{
    schemamigration::Savepoint savepoint(database_, QLatin1String(kFirstMessagesSavepoint));
    if (!opened(savepoint, "updateChatsFirstMessages"))
        return false;
    const QString sql = QStringLiteral("UPDATE ") + QLatin1String(kChatsTable)
        + QStringLiteral(" SET firstMessageId = :firstMessageId, firstServiceMessage = :firstServiceMessage "
                         "WHERE idOnServer = :idOnServer AND firstMessageId > :firstMessageId");
    QList<ChatFirstMessagesInfo> applied;
    QSqlQuery query(database_);
    for (const ChatFirstMessagesInfo &info : list) {
        // Server id 0 is every chat the server does not know, never one chat.
        if (info.id == 0)
            continue;
        if (!run(query, "updateChatsFirstMessages", sql,
                 {{QStringLiteral(":firstMessageId"), info.firstMessageId},
                  {QStringLiteral(":firstServiceMessage"), info.firstServiceMessageId},
                  {QStringLiteral(":idOnServer"), info.id}}))
            return false;
        if (query.numRowsAffected() > 0)
            applied.append(info);
    }
    if (!released(savepoint, "updateChatsFirstMessages"))
        return false;
    if (!applied.isEmpty())
        emit callbackChatFirstMessagesUpdatedViaImport(applied);
    return true;
}

bool ChatsLocalStorage::updateChatMuted(qint64 chatId, bool muted)
{
    return run("updateChatMuted",
               QStringLiteral("UPDATE ") + QLatin1String(kChatsTable)
                   + QStringLiteral(" SET options = CASE WHEN :muted THEN (COALESCE(options, 0) | :bit) "
                                    "ELSE (COALESCE(options, 0) & ~:bit) END WHERE id = :id"),
               {{QStringLiteral(":muted"), muted ? 1 : 0},
                {QStringLiteral(":bit"), kMutedOption},
                {QStringLiteral(":id"), chatId}});
}

bool ChatsLocalStorage::updateChatIdOnServer(qint64 chatId, qint64 idOnServer)
{
    return updateChatColumn(chatId, "idOnServer", idOnServer, "updateChatIdOnServer");
}

bool ChatsLocalStorage::updateChatName(qint64 chatId, const QString &name)
{
    return updateChatColumn(chatId, "chatName", name, "updateChatName");
}

bool ChatsLocalStorage::updateChatSmallAvatar(qint64 chatId, const QByteArray &avatar)
{
    return updateChatColumn(chatId, "chatAvatar", avatar, "updateChatSmallAvatar");
}

bool ChatsLocalStorage::updateChatBigAvatar(qint64 chatId, const QByteArray &avatar)
{
    return updateChatColumn(chatId, "chatBigAvatar", avatar, "updateChatBigAvatar");
}

bool ChatsLocalStorage::updateChatTemporary(qint64 chatId, bool temporary)
{
    return updateChatColumn(chatId, "temporary", temporary ? 1 : 0, "updateChatTemporary");
}

bool ChatsLocalStorage::updateUnreadMessagesCount(qint64 chatId, int count)
{
    return updateChatColumn(chatId, "unreadMessagesCount", count, "updateUnreadMessagesCount");
}

bool ChatsLocalStorage::updateUnreadMentionsCount(qint64 chatId, int count, QList<qint64> messageIds)
{
    return run("updateUnreadMentionsCount",
               QStringLiteral("UPDATE ") + QLatin1String(kChatsTable)
                   + QStringLiteral(" SET unreadMentionsCount = :count, unreadMentionMessageIds = :ids WHERE id = :id"),
               {{QStringLiteral(":count"), count},
                {QStringLiteral(":ids"), chatsblobs::encodeMessageIds(messageIds)},
                {QStringLiteral(":id"), chatId}});
}

bool ChatsLocalStorage::updateMissedCallsCount(qint64 chatId, int count)
{
    return updateChatColumn(chatId, "missedCallsCount", count, "updateMissedCallsCount");
}

bool ChatsLocalStorage::updateSenderDisplayName(qint64 chatId, const QString &name)
{
    return updateChatColumn(chatId, "senderDisplayName", name, "updateSenderDisplayName");
}

bool ChatsLocalStorage::updateChatDraftV2(qint64 chatId, const CoreApi::ChatDraftV2 &draft)
{
    return run("updateChatDraftV2",
               QStringLiteral("UPDATE ") + QLatin1String(kChatsTable)
                   + QStringLiteral(" SET draft = :draft, draftTextEntities = :entities, draftReplyId = :replyId, "
                                    "draftType = :type WHERE id = :id"),
               {{QStringLiteral(":draft"), draft.text},
                {QStringLiteral(":entities"), draft.textEntities},
                {QStringLiteral(":replyId"), draft.messageId},
                {QStringLiteral(":type"), draft.type},
                {QStringLiteral(":id"), chatId}});
}

bool ChatsLocalStorage::setChatLastReadMessage(qint64 chatId, qint64 serverMessageId)
{
    return updateChatColumn(chatId, "lastReadServerMessageId", serverMessageId, "setChatLastReadMessage");
}

bool ChatsLocalStorage::getChatCachedCertificates(qint64 chatId, QList<QPair<quint32, QByteArray>> &certificates)
{
    QSqlQuery query(database_);
    if (!run(query, "getChatCachedCertificates",
             QStringLiteral("SELECT knownCertificates FROM ") + QLatin1String(kChatsTable)
                 + QStringLiteral(" WHERE id = :id"),
             {{QStringLiteral(":id"), chatId}}))
        return false;
    if (!query.next()) {
        certificates.clear();
        return true;
    }
    if (!chatsblobs::decodeCertificates(query.value(0).toByteArray(), certificates)) {
        qCWarning(lcLocalStorage) << objectName() << "ChatsLocalStorage getChatCachedCertificates"
                                  << "the stored list is damaged, chat" << chatId;
        return false;
    }
    return true;
}

bool ChatsLocalStorage::updateChatCachedCertificates(qint64 chatId,
                                                     const QList<QPair<quint32, QByteArray>> &certificates)
{
    return updateChatColumn(chatId, "knownCertificates", chatsblobs::encodeCertificates(certificates),
                            "updateChatCachedCertificates");
}

bool ChatsLocalStorage::setChatModifiedTimestamp(qint64 chatId, const QDateTime &timestamp)
{
    return updateChatColumn(chatId, "modifiedTimestamp", timestampValue(timestamp), "setChatModifiedTimestamp");
}

QDateTime ChatsLocalStorage::getMaxChatsModifiedTimestamp()
{
    // The login asks the server for the chats changed since this moment: with none stored, or none
    // readable, that is since the very start, so nothing is missed.
    QSqlQuery query(database_);
    const bool read = run(query, "getMaxChatsModifiedTimestamp",
                          QStringLiteral("SELECT MAX(modifiedTimestamp) FROM ") + QLatin1String(kChatsTable))
        && query.next();
    if (!read)
        qCWarning(lcLocalStorage) << objectName() << "getMaxChatsModifiedTimestamp unreadable, asking from the epoch";
    const qint64 latest = read && !query.value(0).isNull() ? query.value(0).toLongLong() : 0;
    return QDateTime::fromMSecsSinceEpoch(latest, Qt::UTC);
}

bool ChatsLocalStorage::setChatLastServiceMessageId(qint64 chatId, const QString &serviceMessageId)
{
    return updateChatColumn(chatId, "lastServiceMessageId", serviceMessageId, "setChatLastServiceMessageId");
}

QString ChatsLocalStorage::getChatLastServiceMessageId(qint64 chatId)
{
    QSqlQuery query(database_);
    if (!run(query, "getChatLastServiceMessageId",
             QStringLiteral("SELECT lastServiceMessageId FROM ") + QLatin1String(kChatsTable)
                 + QStringLiteral(" WHERE id = :id"),
             {{QStringLiteral(":id"), chatId}})
        || !query.next())
        return {};
    return query.value(0).toString();
}
