/*
 * Reads and empties the PushMessages table over the connection it is given; no code here inserts a
 * row. Statements go through the inherited prepareQuery() and execQuery(), so a failed one leaves
 * its error in lastError(), which the log lines print before the method returns.
 */
#include "core/storages/push_messages_storage.h"

#include "core/utils/corethread.h"

#include <QSqlQuery>
#include <QVariant>

PushMessagesStorage::PushMessagesStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : PushMessagesStorageInterface(std::move(database), QStringLiteral("PushMessagesStorage"))
{
    // Without a thread the object stays on the one that constructs it.
    if (thread)
        moveToThread(thread.get());
}

PushMessagesStorage::~PushMessagesStorage() = default;

// AUTOINCREMENT keeps SQLite from handing out an id again after removeAll() has emptied the table.
// An existing table is left as it is, so changed columns have to come through the migration step.
bool PushMessagesStorage::createTables()
{
    // timestamp: milliseconds since the epoch.
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS PushMessages(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "chatId INTEGER, messageId INTEGER, timestamp INTEGER, data TEXT)"))) {
        qCCritical(lcLocalStorage) << objectName() << "createTables" << lastError().text();
        return false;
    }
    return migrateIfNeeded();
}

QList<PushMessage> PushMessagesStorage::getReceivedPushMessages()
{
    QList<PushMessage> pushes;
    QSqlQuery query(database_);
    // Without an ORDER BY the order of the pushes is not promised.
    if (!prepareQuery(query, QStringLiteral("SELECT id,chatId,messageId,timestamp,data FROM PushMessages"))
        || !execQuery(query)) {
        qCDebug(lcLocalStorage) << objectName() << "getReceivedPushMessages" << lastError().text();
        return pushes;
    }
    while (query.next()) {
        PushMessage push;
        push.id = query.value(0).toLongLong();
        push.chatId = query.value(1).toLongLong();
        push.messageId = query.value(2).toLongLong();
        // A missing time stays a null one, which the reader skips.
        if (!query.value(3).isNull())
            push.timestamp = QDateTime::fromMSecsSinceEpoch(query.value(3).toLongLong());
        push.data = query.value(4).toString();
        pushes.append(push);
    }
    return pushes;
}

bool PushMessagesStorage::removeAll()
{
    QSqlQuery query(database_);
    // An already empty table counts as success.
    if (prepareQuery(query, QStringLiteral("DELETE FROM PushMessages")) && execQuery(query))
        return true;
    qCDebug(lcLocalStorage) << objectName() << "removeAll" << lastError().text();
    return false;
}

#include "moc_push_messages_storage.cpp"
