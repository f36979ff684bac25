/*
 * Logs message statuses in MessageStatuses and updates the date and server id columns of Messages.
 * The log names a message by senderHash and senderMessageId together, while Messages is updated by
 * its local id. Status rows are inserted through writeStatus, also by markRead once it has
 * selected the unread messages of one chat and direction. The two updateReadStatus methods give
 * markRead its condition and values and collect the ids of the messages that became read.
 */
#include "local_messages_storage.h"

#include "core/cryptocontainer/schema_migration.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// An invalid time becomes a null, bound as SQL NULL and not as some number. One second past the
// epoch gives 1000, whatever the time's zone.
QVariant statusTimeValue(const QDateTime &time)
{
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant(QVariant::LongLong);
}

} // namespace

// With replace, a row that collides on a unique key is removed and written anew with the new time;
// without it the collision fails the insert and the answer is false.
bool LocalMessagesStorage::writeStatus(qint64 senderMessageId, const QByteArray &senderHash, int status,
                                       const QDateTime &time, bool replace)
{
    return run("writeStatus",
               QStringLiteral("INSERT %1 INTO MessageStatuses (senderHash, senderMessageId, status, lastStatusChange) "
                              "VALUES (:senderHash, :senderMessageId, :status, :lastStatusChange)")
                   .arg(replace ? QStringLiteral("OR REPLACE") : QString()),
               {{QStringLiteral(":senderHash"), senderHash},
                {QStringLiteral(":senderMessageId"), senderMessageId},
                {QStringLiteral(":status"), status},
                {QStringLiteral(":lastStatusChange"), statusTimeValue(time)}});
}

bool LocalMessagesStorage::updateDeliveryStatus(qint64 senderMessageId, QByteArray senderHash, QDateTime time,
                                                CoreApi::MessageDeliveryStatus status)
{
    return writeStatus(senderMessageId, senderHash, deliveryStatusValue(status), time, true);
}

// Written without replace, unlike the delivery status: where the row collides with a stored one,
// the stored time stays and the caller gets false.
bool LocalMessagesStorage::updateContentState(qint64 senderMessageId, QByteArray senderHash, QDateTime time,
                                              CoreApi::MessageContentState state)
{
    return writeStatus(senderMessageId, senderHash, contentStateValue(state), time, false);
}

// The edited mark is a row of its own: false deletes it and ignores time. Deleting a mark that was
// never set is no SQL error.
bool LocalMessagesStorage::updateEdited(qint64 senderMessageId, const QByteArray &senderHash, const QDateTime &time,
                                        bool edited)
{
    if (edited)
        return writeStatus(senderMessageId, senderHash, kEditedStatus, time, true);
    return run("updateEdited",
               QStringLiteral("DELETE FROM MessageStatuses WHERE senderHash = :senderHash "
                              "AND senderMessageId = :senderMessageId AND status = :status"),
               {{QStringLiteral(":senderHash"), senderHash},
                {QStringLiteral(":senderMessageId"), senderMessageId},
                {QStringLiteral(":status"), kEditedStatus}});
}

// An invalid time stores NULL. An id that matches no message is no SQL error, so true does not
// prove that a row changed.
bool LocalMessagesStorage::updateDateTime(qint64 id, QDateTime time)
{
    return run("updateDateTime", QStringLiteral("UPDATE Messages SET dateTime = :dateTime WHERE id = :id"),
               {{QStringLiteral(":dateTime"), statusTimeValue(time)}, {QStringLiteral(":id"), id}});
}

bool LocalMessagesStorage::addServerMessageId(qint64 id, qint64 serverMessageId)
{
    if (run("addServerMessageId",
            QStringLiteral("UPDATE Messages SET serverMessageId = :serverMessageId WHERE id = :id"),
            {{QStringLiteral(":serverMessageId"), serverMessageId}, {QStringLiteral(":id"), id}}))
        return true;
    qCWarning(lcLocalStorage) << objectName() << "addServerMessageId" << id << lastError().text();
    return false;
}

// A message is read once its log holds the read status; the messages of the direction that match
// `where` and are not read yet get that row, stamped now. The direction's own index is named: left
// to itself the planner walks the chat by server id and reads every message of the other direction
// too, once for every pointer that arrives, which grows with the chat.
bool LocalMessagesStorage::markRead(const QString &where, const QVariantMap &values, QList<qint64> &ids)
{
    // A savepoint, unlike BEGIN, can also be opened inside a transaction the caller already has.
    schemamigration::Savepoint savepoint(database_, QStringLiteral("updateReadStatus"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return false;
    }
    QSqlQuery query(database_);
    query.setForwardOnly(true);
    // SQLite refuses to prepare this statement if MessagesByTypeChatTime is gone or cannot serve
    // it, so keep the index and this query in step. Each placeholder used in where needs its value
    // in the map.
    if (!prepareQuery(query,
                      QStringLiteral("SELECT m.id, m.senderHash, m.senderMessageId FROM Messages m INDEXED BY "
                                     "MessagesByTypeChatTime "
                                     "WHERE m.chatId = :chatId AND m.type IN (:type, :otherType) AND %1 "
                                     "AND NOT EXISTS (SELECT 1 FROM MessageStatuses s WHERE s.senderHash = "
                                     "m.senderHash AND s.senderMessageId = m.senderMessageId AND s.status = "
                                     ":read) ORDER BY m.dateTime, m.id")
                          .arg(where)))
        return false;
    bindValues(query, values);
    query.bindValue(QStringLiteral(":read"), deliveryStatusValue(CoreApi::MessageDeliveryStatus::Read));
    if (!execQuery(query))
        return false;
    struct Unread
    {
        qint64 id;
        QByteArray senderHash;
        qint64 senderMessageId;
    };
    // The matches are collected before the first write, because the select looks into
    // MessageStatuses, the table the loop below writes to.
    QList<Unread> unread;
    while (query.next())
        unread.append({query.value(0).toLongLong(), query.value(1).toByteArray(), query.value(2).toLongLong()});
    query.finish();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const Unread &message : unread) {
        if (!writeStatus(message.senderMessageId, message.senderHash,
                         deliveryStatusValue(CoreApi::MessageDeliveryStatus::Read), now, true))
            return false;
    }
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return false;
    }
    // Handed out after the release, so a failed call adds no ids. The list is appended to, ordered
    // by date, then id.
    for (const Unread &message : unread)
        ids.append(message.id);
    return true;
}

namespace {

// Incoming covers what the user receives: the messages of other senders and the chat's service
// lines, which are counted unread as they are and read by the same pointer. Any other direction
// covers the user's own messages, from this device or another.
QVariantMap directionValues(qint64 chatId, CoreApi::MessageType type)
{
    const bool incoming = type == CoreApi::MessageType::Incoming;
    return {{QStringLiteral(":chatId"), chatId},
            {QStringLiteral(":type"), int(incoming ? CoreApi::MessageType::Incoming : CoreApi::MessageType::Sent)},
            {QStringLiteral(":otherType"),
             int(incoming ? CoreApi::MessageType::Service : CoreApi::MessageType::SentFromOtherDevice)}};
}

} // namespace

// The pointer is inclusive: 50 covers the messages numbered 1 to 50. A repeated 50, or a late 30,
// finds them read already and adds no ids.
bool LocalMessagesStorage::updateReadStatusWithReadPtr(qint64 chatId, const QByteArray &hash, qint64 serverMessageId,
                                                       QList<qint64> &ids, CoreApi::MessageType type)
{
    Q_UNUSED(hash)
    QVariantMap values = directionValues(chatId, type);
    values.insert(QStringLiteral(":serverMessageId"), serverMessageId);
    // Messages the server has not numbered yet (-1 or 0) are not covered by any pointer.
    if (markRead(QStringLiteral("m.serverMessageId > 0 AND m.serverMessageId <= :serverMessageId"), values, ids))
        return true;
    qCWarning(lcLocalStorage) << objectName() << "updateReadStatusWithReadPtr" << lastError().text();
    return false;
}

// Goes by the message's date, so messages without a server number are covered too. An invalid time
// binds NULL, and a comparison with NULL is not true, so no message matches and ids stays
// unchanged.
bool LocalMessagesStorage::updateReadStatusWithDateTime(qint64 chatId, const QDateTime &time, QList<qint64> &ids,
                                                        CoreApi::MessageType type)
{
    QVariantMap values = directionValues(chatId, type);
    values.insert(QStringLiteral(":dateTime"), statusTimeValue(time));
    if (markRead(QStringLiteral("m.dateTime <= :dateTime"), values, ids))
        return true;
    qCWarning(lcLocalStorage) << objectName() << "updateReadStatusWithDateTime" << lastError().text();
    return false;
}
