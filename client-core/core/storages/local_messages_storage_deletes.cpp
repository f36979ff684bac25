/*
 * Deletes one message or a whole chat with the rows that depend on them, and gives back the
 * thumbnail references they held. Both public deletes open a savepoint, read the ids they need
 * while the message rows still exist, delete the rows, and release the savepoint last. A single
 * message goes through removeMessageRows, which leaves the status log to its caller; a chat is
 * cleared with set-wide statements instead of a loop over its messages.
 */
#include "local_messages_storage.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/cryptocontainer/schema_migration.h"

#include <QVariant>

// The container counts the users of each thumbnail row and deletes the row with its last user;
// releasing goes through it so that its files never lose a thumbnail they still show. The release
// runs on the storage's connection, inside the caller's savepoint.
void LocalMessagesStorage::releaseThumbnail(qint64 thumbnailId)
{
    // 0 marks a message without a thumbnail, so callers may pass the column's value unchecked.
    if (thumbnailId == 0)
        return;
    // A refused release is only logged: the deletion goes on, and the caller cannot tell.
    if (!container_->decrementRefCountOfThumbnailAndDeleteIfNeed(thumbnailId))
        qCDebug(lcLocalStorage) << objectName() << "releaseThumbnail: thumbnail kept" << thumbnailId;
}

bool LocalMessagesStorage::removeMessageRows(qint64 messageId)
{
    // Read before the delete, as the id is lost with the row. The list also tells whether the
    // message exists: a message without a thumbnail still has a row to select, so an empty list
    // means there is nothing to remove, which counts as success.
    QList<qint64> thumbnailIds;
    const QVariantMap message {{QStringLiteral(":id"), messageId}};
    if (!selectIds("removeMessageRows", QStringLiteral("SELECT thumbnailId FROM Messages WHERE id = :id"), message,
                   thumbnailIds))
        return false;
    if (thumbnailIds.isEmpty())
        return true;
    QSqlError error;
    if (!searchIndex_.remove(messageId, error)) {
        recordError(error);
        return false;
    }
    // The chain stops at the first statement that fails, and the thumbnail is then not released.
    if (!run("removeMessageRows", QStringLiteral("DELETE FROM MessagesText WHERE messageId = :id"), message)
        || !run("removeMessageRows", QStringLiteral("DELETE FROM MessagePreviews WHERE messageId = :id"), message)
        || !run("removeMessageRows", QStringLiteral("DELETE FROM MessageResizes WHERE messageId = :id"), message)
        || !run("removeMessageRows", QStringLiteral("DELETE FROM Messages WHERE id = :id"), message))
        return false;
    releaseThumbnail(thumbnailIds.first());
    return true;
}

bool LocalMessagesStorage::deleteMessage(qint64 senderMessageId, QByteArray senderHash)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("deleteMessage"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return false;
    }
    const QVariantMap sender {{QStringLiteral(":senderHash"), senderHash},
                              {QStringLiteral(":senderMessageId"), senderMessageId}};
    // The sender's pair may match several rows, and each is removed. With no match the loop does
    // nothing, but the status log of the pair is still cleared.
    QList<qint64> ids;
    if (!selectIds("deleteMessage",
                   QStringLiteral("SELECT id FROM Messages WHERE senderHash = :senderHash "
                                  "AND senderMessageId = :senderMessageId"),
                   sender, ids))
        return false;
    for (qint64 id : qAsConst(ids)) {
        if (!removeMessageRows(id))
            return false;
    }
    // The log is keyed by the sender's pair and not by the row id, so it is deleted once, after
    // all rows of that pair.
    if (!run("deleteMessage",
             QStringLiteral("DELETE FROM MessageStatuses WHERE senderHash = :senderHash "
                            "AND senderMessageId = :senderMessageId"),
             sender))
        return false;
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return false;
    }
    return true;
}

bool LocalMessagesStorage::deleteAllChatMessages(qint64 chatId)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("deleteAllChatMessages"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return false;
    }
    const QVariantMap chat {{QStringLiteral(":chatId"), chatId}};
    QList<qint64> thumbnailIds;
    // The query has no DISTINCT on purpose of counting: each message holds its own reference, so
    // three messages showing thumbnail 5 need three releases of 5.
    if (!selectIds("deleteAllChatMessages",
                   QStringLiteral("SELECT thumbnailId FROM Messages WHERE chatId = :chatId AND thumbnailId <> 0"), chat,
                   thumbnailIds))
        return false;
    QSqlError error;
    if (!searchIndex_.removeChat(chatId, error)) {
        recordError(error);
        return false;
    }
    // These deletes find their rows through Messages, and so does the status delete with its join.
    // The chat's message rows must therefore go last; deleted earlier, the subqueries would come
    // back empty and the dependent rows would stay behind.
    const QString ofChat = QStringLiteral(" WHERE messageId IN (SELECT id FROM Messages WHERE chatId = :chatId)");
    if (!run("deleteAllChatMessages", QStringLiteral("DELETE FROM MessagesText") + ofChat, chat)
        || !run("deleteAllChatMessages", QStringLiteral("DELETE FROM MessagePreviews") + ofChat, chat)
        || !run("deleteAllChatMessages", QStringLiteral("DELETE FROM MessageResizes") + ofChat, chat)
        || !run("deleteAllChatMessages",
                QStringLiteral("DELETE FROM MessageStatuses WHERE rowid IN (SELECT s.rowid FROM Messages m "
                               "JOIN MessageStatuses s ON s.senderHash = m.senderHash "
                               "AND s.senderMessageId = m.senderMessageId WHERE m.chatId = :chatId)"),
                chat)
        || !run("deleteAllChatMessages", QStringLiteral("DELETE FROM Messages WHERE chatId = :chatId"), chat))
        return false;
    // The ids were collected above because the rows that named them are gone by now. Releasing
    // before the savepoint ends keeps the reference counts and the deleted rows in step.
    for (qint64 thumbnailId : qAsConst(thumbnailIds))
        releaseThumbnail(thumbnailId);
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return false;
    }
    return true;
}
