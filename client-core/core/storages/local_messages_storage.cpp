/*
 * Stores messages with their text, resizes, thumbnails and search entries, and keeps edits that
 * arrive before their message. An insert runs in a savepoint, so a message is stored with its
 * dependent rows or not at all. Between beginProcessingMessagePack and endProcessingMessagePack
 * one outer transaction holds the whole pack: begin and commit calls in between leave it open,
 * rollback is refused, and search entries queue until the end. Message ids come from SQLite's
 * sequence for Messages, which can be seeded for a new container or advanced to reserve an id.
 */
#include "local_messages_storage.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/cryptocontainer/schema_migration.h"
#include "core/types/errors_reports_api_interface.h"
#include "core/utils/corethread.h"

#include <QSqlQuery>
#include <QVariant>

const char LocalMessagesStorage::kSingleChatCreatedType[] = "com.zorbel.service.singlechat.created";
const char LocalMessagesStorage::kRemovedHiddenType[] = "com.zorbel.removedmessagehidden";
const char LocalMessagesStorage::kImageMessageType[] = "com.zorbel.imagemessage";

namespace {

// createTables runs these on every open. IF NOT EXISTS leaves an existing table as it is, so a
// column added to a CREATE TABLE here reaches new databases only, while a new index also reaches
// old ones. AUTOINCREMENT on Messages is what provides the sqlite_sequence table that
// seedMessageIds and reserveNextMessageId write to.
const char *const kTables[] = {
    "CREATE TABLE IF NOT EXISTS Messages ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, chatId INTEGER NOT NULL, contactId INTEGER DEFAULT 0, "
    "type INTEGER DEFAULT 0, dateTime INTEGER, destructionDateTime INTEGER, textEntities BLOB, "
    "contentFileName TEXT, displayName TEXT, contentFileSize INTEGER DEFAULT 0, fileMimeType TEXT, "
    "thumbnailId INTEGER DEFAULT 0, storageFileId INTEGER DEFAULT 0, storageFileName INTEGER DEFAULT 0, "
    "encryptedFileSize INTEGER DEFAULT 0, storageDevId INTEGER DEFAULT 0, storageAddr TEXT, "
    "blocksCount INTEGER DEFAULT 0, senderMessageId INTEGER, senderDevHash INTEGER DEFAULT 0, senderHash BLOB, "
    "attributes INTEGER DEFAULT 0, replyMessageId INTEGER DEFAULT 0, replyMessageSenderHash BLOB, "
    "receiverHash BLOB, serverChatId INTEGER DEFAULT 0, serverMessageId INTEGER DEFAULT -1, downloadUrl TEXT, "
    "pushType INTEGER DEFAULT 0, mentioned INTEGER DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS MessagesText (messageId INTEGER PRIMARY KEY, text TEXT)",
    // A log of changes per sender's message: one row per status value reached (see the header).
    "CREATE TABLE IF NOT EXISTS MessageStatuses (senderHash BLOB, senderMessageId INTEGER, status INTEGER, "
    "lastStatusChange INTEGER, UNIQUE(senderHash, senderMessageId, status))",
    "CREATE TABLE IF NOT EXISTS MessageResizes (messageId INTEGER NOT NULL, resizeNumber INTEGER NOT NULL, "
    "width INTEGER, height INTEGER, format INTEGER, path TEXT, state INTEGER DEFAULT 0, downloadUrl BLOB, "
    "downloadSize INTEGER DEFAULT 0, fileSize INTEGER DEFAULT 0, PRIMARY KEY(messageId, resizeNumber))",
    "CREATE TABLE IF NOT EXISTS MessagePreviews (messageId INTEGER PRIMARY KEY, url TEXT, normalizedUrl TEXT, "
    "title TEXT, scaledImage BLOB, imageWidth INTEGER, imageHeight INTEGER, imageParam INTEGER, imageUrl TEXT, "
    "description TEXT, valid INTEGER, sign BLOB, fullImage BLOB)",
    "CREATE TABLE IF NOT EXISTS ChatGaps (chatId INTEGER PRIMARY KEY, afterServerMessageId INTEGER NOT NULL, "
    "newestSenderHash BLOB, newestSenderMessageId INTEGER NOT NULL)",
    // Edits that came before their message, one per message, until it comes (see the header).
    "CREATE TABLE IF NOT EXISTS EarlyEdits (senderHash BLOB NOT NULL, senderMessageId INTEGER NOT NULL, "
    "keptAt INTEGER NOT NULL, edit BLOB, PRIMARY KEY(senderHash, senderMessageId))",
    // Paging walks a chat by time; the rowid that ends every index breaks ties by id.
    "CREATE INDEX IF NOT EXISTS MessagesByChatTime ON Messages(chatId, dateTime)",
    "CREATE INDEX IF NOT EXISTS MessagesBySender ON Messages(senderHash, senderMessageId)",
    "CREATE INDEX IF NOT EXISTS MessagesByServerId ON Messages(chatId, serverMessageId)",
    "CREATE INDEX IF NOT EXISTS MessagesByReply ON Messages(replyMessageId)",
    "CREATE INDEX IF NOT EXISTS MessagesByFileName ON Messages(contentFileName)",
    // Messages of one direction: in one chat by time (the first unread, the sending ones), or in every
    // chat (the sending ones once online). Made on every open, so containers stored before it get it too.
    "CREATE INDEX IF NOT EXISTS MessagesByTypeChatTime ON Messages(type, chatId, dateTime)",
};

// The placeholders must match the bindValue calls in insertMessage. Every column is listed, so the
// DEFAULT values of the table do not apply here: serverMessageId, for example, gets what the
// message data holds, not the table's -1.
const char kInsertMessage[]
    = "INSERT INTO Messages (id, chatId, contactId, type, dateTime, destructionDateTime, textEntities, "
      "contentFileName, displayName, contentFileSize, fileMimeType, thumbnailId, storageFileId, storageFileName, "
      "encryptedFileSize, storageDevId, storageAddr, blocksCount, senderMessageId, senderDevHash, senderHash, "
      "attributes, replyMessageId, replyMessageSenderHash, receiverHash, serverChatId, serverMessageId, "
      "downloadUrl, pushType, mentioned) VALUES (:id, :chatId, :contactId, :type, :dateTime, "
      ":destructionDateTime, :textEntities, :contentFileName, :displayName, :contentFileSize, :fileMimeType, "
      ":thumbnailId, :storageFileId, :storageFileName, :encryptedFileSize, :storageDevId, :storageAddr, "
      ":blocksCount, :senderMessageId, :senderDevHash, :senderHash, :attributes, :replyMessageId, "
      ":replyMessageSenderHash, :receiverHash, :serverChatId, :serverMessageId, :downloadUrl, :pushType, "
      ":mentioned)";

// Milliseconds since the epoch, or a typed NULL for an invalid time, so that a missing time is not
// stored as a moment in 1970.
QVariant timeValue(const QDateTime &time)
{
    return time.isValid() ? QVariant(time.toMSecsSinceEpoch()) : QVariant(QVariant::LongLong);
}

} // namespace

// database is copied, not moved, because searchIndex_ needs it too. Both copies refer to one
// connection, so the index's writes fall inside the savepoints and transactions opened here.
LocalMessagesStorage::LocalMessagesStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database,
                                           std::shared_ptr<CryptoContainerInterface> container,
                                           std::shared_ptr<ErrorsReportsApiInterface> errorsApi,
                                           std::function<qint64()> firstMessageId)
    : AbstractLocalStorage(database, QStringLiteral("LocalMessagesStorage"))
    , container_(std::move(container))
    , errorsApi_(std::move(errorsApi))
    , firstMessageId_(std::move(firstMessageId))
    , searchIndex_(database)
{
    if (thread)
        moveToThread(thread.get());
}

LocalMessagesStorage::~LocalMessagesStorage() = default;

// The order matters: seeding needs the sequence table that creating Messages brings, and migration
// needs the search index table. The first failure stops the rest and returns false.
bool LocalMessagesStorage::createTables()
{
    for (const char *statement : kTables) {
        if (!exec(QString::fromLatin1(statement))) {
            qCCritical(lcLocalStorage) << objectName() << "createTables" << lastError().text();
            return false;
        }
    }
    QSqlError error;
    if (!searchIndex_.createTable(error)) {
        // The index reports through its own error object; recording it makes it the error that
        // lastError() returns.
        recordError(error);
        qCCritical(lcLocalStorage) << objectName() << "createTables" << error.text();
        return false;
    }
    return seedMessageIds() && migrateIfNeeded();
}

bool LocalMessagesStorage::seedMessageIds()
{
    // Asked when the container is opened, not when the storage is made: one run of the application
    // signs out and in again onto a new container, which must not start where the last one did.
    const qint64 first = firstMessageId_ ? firstMessageId_() : 0;
    // Without a callback, or with a first id of 1 or less, there is nothing to seed, since SQLite
    // starts at 1 by itself.
    if (first <= 1)
        return true;
    // AUTOINCREMENT hands out the stored value plus one, so a first id of 1000 is stored as 999.
    const QVariantMap values {{QStringLiteral(":name"), QStringLiteral("Messages")},
                              {QStringLiteral(":last"), first - 1}};
    // This runs on every open, so both conditions must keep it from moving ids already in use: a
    // sequence row means that ids were given out or seeded before, and an existing message means
    // that the table is not new.
    return run("seedMessageIds",
               QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT :name, :last "
                              "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'Messages') "
                              "AND NOT EXISTS (SELECT 1 FROM Messages)"),
               values);
}

bool LocalMessagesStorage::migrate(int storedVersion)
{
    // The one upgrade step here belongs to version 2: a container stored as 0 or 1 has its search
    // index checked and, if outdated, rebuilt.
    if (storedVersion >= 2)
        return true;
    QSqlError error;
    if (searchIndex_.rebuildIfOutdated(error))
        return true;
    recordError(error);
    qCCritical(lcLocalStorage) << objectName() << "migrate" << error.text();
    return false;
}

// Appends the first column of each result row to ids, keeping what the list already held. When the
// query fails, ids is left unchanged.
bool LocalMessagesStorage::selectIds(const char *operation, const QString &sql, const QVariantMap &values,
                                     QList<qint64> &ids)
{
    QSqlQuery query(database_);
    // The rows are read once from first to last, so Qt need not cache them.
    query.setForwardOnly(true);
    if (!run(query, operation, sql, values))
        return false;
    while (query.next())
        ids.append(query.value(0).toLongLong());
    return true;
}

// id is input and output: with useGivenId it names the row to fill, otherwise it receives the id
// SQLite chose. It is left unchanged on failure.
bool LocalMessagesStorage::addNewMessage(const _MessageData &data, qint64 &id, bool useGivenId)
{
    qint64 thumbnailId = 0;
    if (insertMessage(data, nullptr, id, thumbnailId, useGivenId))
        return true;
    reportInsertFailure(data);
    return false;
}

// Works like addNewMessage, but also stores the content's file fields, resizes and thumbnail.
// thumbnailId receives the id that the row refers to, or 0 if the content has no thumbnail.
bool LocalMessagesStorage::addNewMessageWithContent(const _MessageData &data, const ContentFileInfo &content,
                                                    qint64 &id, qint64 &thumbnailId, bool useGivenId)
{
    if (insertMessage(data, &content, id, thumbnailId, useGivenId))
        return true;
    reportInsertFailure(data);
    return false;
}

// The early returns below leave the savepoint unreleased, which undoes the rows written so far. A
// null content means a message without a file.
bool LocalMessagesStorage::insertMessage(const _MessageData &data, const ContentFileInfo *content, qint64 &id,
                                         qint64 &thumbnailId, bool useGivenId)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("addNewMessage"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return false;
    }
    // The row under a given id is a placeholder that this message replaces; its sender's status log
    // belongs to the same message and stays.
    if (useGivenId && !removeMessageRows(id))
        return false;

    qint64 newThumbnailId = 0;
    // An existing thumbnail id wins over image bytes: the row shares that thumbnail, so its
    // reference count must go up. Otherwise non-empty bytes become a new thumbnail, and with
    // neither the column stays 0. A thumbnail that cannot be referred to or stored fails the whole
    // insert, so no message points to a missing one.
    if (content && content->thumbnailId != 0) {
        if (!container_ || !container_->incrementRefCountOfThumbnail(content->thumbnailId)) {
            qCWarning(lcLocalStorage) << objectName() << "addNewMessageWithContent"
                                      << "no thumbnail to refer to:" << content->thumbnailId;
            return false;
        }
        newThumbnailId = content->thumbnailId;
    } else if (content && !content->thumbnail.isEmpty()) {
        newThumbnailId = container_ ? container_->createNewThumbnailAndReturnId(content->thumbnail) : 0;
        if (newThumbnailId == 0) {
            qCWarning(lcLocalStorage) << objectName() << "addNewMessageWithContent"
                                      << "the thumbnail could not be stored";
            return false;
        }
    }

    QSqlQuery query(database_);
    if (!prepareQuery(query, QString::fromLatin1(kInsertMessage)))
        return false;
    // A NULL id makes SQLite assign the next AUTOINCREMENT value.
    query.bindValue(QStringLiteral(":id"), useGivenId ? QVariant(id) : QVariant(QVariant::LongLong));
    query.bindValue(QStringLiteral(":chatId"), data.chatId);
    query.bindValue(QStringLiteral(":contactId"), data.contactId);
    query.bindValue(QStringLiteral(":type"), int(data.type));
    query.bindValue(QStringLiteral(":dateTime"), timeValue(data.dateTime));
    query.bindValue(QStringLiteral(":destructionDateTime"), timeValue(data.destructionDateTime));
    query.bindValue(QStringLiteral(":textEntities"), data.textEntities);
    query.bindValue(QStringLiteral(":contentFileName"), content ? content->contentFileName : QString());
    query.bindValue(QStringLiteral(":displayName"), content ? content->displayName : QString());
    query.bindValue(QStringLiteral(":contentFileSize"), content ? content->contentFileSize : 0);
    // Text, so that the kind compares with the type strings the queries bind.
    query.bindValue(QStringLiteral(":fileMimeType"), content ? QString::fromUtf8(content->fileMimeType) : QString());
    query.bindValue(QStringLiteral(":thumbnailId"), newThumbnailId);
    query.bindValue(QStringLiteral(":storageFileId"), qint64(data.storageFileId));
    query.bindValue(QStringLiteral(":storageFileName"), qint64(data.storageFileName));
    query.bindValue(QStringLiteral(":encryptedFileSize"), qint64(data.encryptedFileSize));
    query.bindValue(QStringLiteral(":storageDevId"), qint64(data.storageDevId));
    query.bindValue(QStringLiteral(":storageAddr"), data.storageAddr);
    query.bindValue(QStringLiteral(":blocksCount"), int(data.blocksCount));
    // A senderMessageId of 0 stands for the row's own id. With a given id that is known already;
    // otherwise 0 goes in here and is replaced once the insert has produced the id.
    query.bindValue(QStringLiteral(":senderMessageId"),
                    data.senderMessageId == 0 && useGivenId ? id : data.senderMessageId);
    query.bindValue(QStringLiteral(":senderDevHash"), qint64(data.senderDevHash));
    query.bindValue(QStringLiteral(":senderHash"), data.senderHash);
    query.bindValue(QStringLiteral(":attributes"), qint64(data.attributes));
    query.bindValue(QStringLiteral(":replyMessageId"), data.replyMessageId);
    query.bindValue(QStringLiteral(":replyMessageSenderHash"), data.replyMessageSenderHash);
    query.bindValue(QStringLiteral(":receiverHash"), data.receiverHash);
    query.bindValue(QStringLiteral(":serverChatId"), data.serverChatId);
    query.bindValue(QStringLiteral(":serverMessageId"), data.serverMessageId);
    query.bindValue(QStringLiteral(":downloadUrl"), data.downloadUrl);
    // pushFlag2 takes precedence: the column gets 2 whatever pushType says.
    query.bindValue(QStringLiteral(":pushType"), data.pushFlag2 ? 2 : int(data.pushType));
    query.bindValue(QStringLiteral(":mentioned"), data.mentioned);
    if (!execQuery(query))
        return false;
    const qint64 newId = useGivenId ? id : query.lastInsertId().toLongLong();

    // Second half of the rule for senderMessageId 0: if SQLite chose id 57, the row's
    // senderMessageId becomes 57 too. It runs inside the savepoint, so a row still holding 0 is
    // not kept if the update fails.
    if (data.senderMessageId == 0 && !useGivenId
        && !run("insertMessage",
                QStringLiteral("UPDATE Messages SET senderMessageId = :senderMessageId WHERE id = :id"),
                {{QStringLiteral(":senderMessageId"), newId}, {QStringLiteral(":id"), newId}}))
        return false;
    if (!run("insertMessage", QStringLiteral("INSERT INTO MessagesText (messageId, text) VALUES (:messageId, :text)"),
             {{QStringLiteral(":messageId"), newId}, {QStringLiteral(":text"), data.text}}))
        return false;
    // Service messages get a text row but no search entry.
    const bool indexed = data.type != CoreApi::MessageType::Service;
    // In a pack the entry waits for the pack's end, once the message is kept.
    if (indexed && !packInProgress_) {
        // Outside a pack the entry is written before the release, so a failure here takes the
        // message with it and no stored message is missing from the index.
        QSqlError error;
        if (!searchIndex_.setText(newId, data.text, error)) {
            recordError(error);
            return false;
        }
    }
    if (content && !insertResizes(newId, content->resizes))
        return false;
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return false;
    }
    // Queued after the release, so a message that failed leaves no entry waiting for the pack's
    // end.
    if (indexed && packInProgress_)
        searchIndex_.setTextLater(newId, data.chatId, data.text);
    // The outputs are set last, so a failed insert leaves the caller's variables as they were.
    id = newId;
    thumbnailId = newThumbnailId;
    return true;
}

// resizeNumber is the position in the list, counted from 0, and forms the primary key with
// messageId, so the order of the list is part of what is stored. It relies on the caller's
// savepoint to undo earlier rows when a later one fails. An empty list succeeds.
bool LocalMessagesStorage::insertResizes(qint64 messageId, const QList<ResizeInfoInternal> &resizes)
{
    QSqlQuery query(database_);
    if (!prepareQuery(query,
                      QStringLiteral("INSERT INTO MessageResizes (messageId, resizeNumber, width, height, format, "
                                     "path, state, downloadUrl, downloadSize, fileSize) VALUES (:messageId, "
                                     ":resizeNumber, :width, :height, :format, :path, :state, :downloadUrl, "
                                     ":downloadSize, :fileSize)")))
        return false;
    // One prepared statement serves all rows, so each pass must bind every placeholder again or a
    // value of the previous resize would carry over.
    for (int i = 0; i < resizes.size(); ++i) {
        const ResizeInfoInternal &resize = resizes.at(i);
        query.bindValue(QStringLiteral(":messageId"), messageId);
        query.bindValue(QStringLiteral(":resizeNumber"), i);
        query.bindValue(QStringLiteral(":width"), resize.width);
        query.bindValue(QStringLiteral(":height"), resize.height);
        query.bindValue(QStringLiteral(":format"), int(resize.format));
        query.bindValue(QStringLiteral(":path"), resize.path);
        query.bindValue(QStringLiteral(":state"), resize.state);
        query.bindValue(QStringLiteral(":downloadUrl"), resize.downloadUrl);
        query.bindValue(QStringLiteral(":downloadSize"), resize.downloadSize);
        query.bindValue(QStringLiteral(":fileSize"), resize.fileSize);
        if (!execQuery(query))
            return false;
    }
    return true;
}

void LocalMessagesStorage::reportInsertFailure(const _MessageData &data)
{
    // Read at once, because the report is sent later and another statement may have changed
    // lastError() by then.
    const QString errorText = lastError().text();
    qCWarning(lcLocalStorage) << objectName() << "addNewMessage failed:" << errorText;
    if (!errorsApi_)
        return;
    // The queued call holds its own reference to the API object and copies of the data and the
    // error text. It does not capture this, so it can run after the storage is gone.
    const std::shared_ptr<ErrorsReportsApiInterface> errorsApi = errorsApi_;
    zorbel::invokeMethod(
        errorsApi.get(),
        [errorsApi, data, errorText] {
            errorsApi->reportLocalStorageSqlError(data.senderHash, data.senderDevHash, qulonglong(data.senderMessageId),
                                                  data.receiverHash, data.serverChatId, errorText);
        },
        Qt::QueuedConnection);
}

// Takes an id out of the sequence without inserting a message; the caller can later pass it with
// useGivenId. If seq is 41, it becomes 42, 42 is returned, and the next automatic id is 43. 0
// means failure.
qint64 LocalMessagesStorage::reserveNextMessageId()
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("reserveNextMessageId"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return 0;
    }
    const QVariantMap table {{QStringLiteral(":name"), QStringLiteral("Messages")}};
    QSqlQuery bump(database_);
    if (!run(bump, "reserveNextMessageId",
             QStringLiteral("UPDATE sqlite_sequence SET seq = seq + 1 WHERE name = :name"), table))
        return 0;
    // The sequence row appears with the table's first row; before it, ids start after the largest.
    if (bump.numRowsAffected() == 0
        && !run("reserveNextMessageId",
                QStringLiteral("INSERT INTO sqlite_sequence (name, seq) "
                               "SELECT :name, COALESCE(MAX(id), 0) + 1 FROM Messages"),
                table))
        return 0;
    // Read back inside the same savepoint, so the value is the one this call has just set.
    QList<qint64> reserved;
    if (!selectIds("reserveNextMessageId", QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = :name"), table,
                   reserved)
        || reserved.isEmpty())
        return 0;
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return 0;
    }
    return reserved.first();
}

// A second edit for the same message replaces the first and counts as newly kept. Then the newest
// rows up to limit stay and the rest go: with a limit of 100 and 100 rows present, storing one for
// another message deletes the one with the smallest keptAt. rowid settles equal times in favour of
// the later row. Both statements share a savepoint, so a failed trim also undoes the new edit.
bool LocalMessagesStorage::keepEarlyEdit(const QByteArray &senderHash, qint64 senderMessageId, const QByteArray &edit,
                                         qint64 keptAtMs, int limit)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("keepEarlyEdit"));
    if (!savepoint.isActive()) {
        recordError(savepoint.lastError());
        return false;
    }
    if (!run("keepEarlyEdit",
             QStringLiteral("INSERT OR REPLACE INTO EarlyEdits (senderHash, senderMessageId, keptAt, edit) "
                            "VALUES (:hash, :id, :keptAt, :edit)"),
             {{QStringLiteral(":hash"), senderHash},
              {QStringLiteral(":id"), senderMessageId},
              {QStringLiteral(":keptAt"), keptAtMs},
              {QStringLiteral(":edit"), edit}}))
        return false;
    // The earliest kept make room: by the time they are the oldest, their messages are not coming.
    if (!run("keepEarlyEdit",
             QStringLiteral("DELETE FROM EarlyEdits WHERE rowid NOT IN "
                            "(SELECT rowid FROM EarlyEdits ORDER BY keptAt DESC, rowid DESC LIMIT :limit)"),
             {{QStringLiteral(":limit"), limit}}))
        return false;
    if (!savepoint.release()) {
        recordError(savepoint.lastError());
        return false;
    }
    return true;
}

// Hands out the edit and deletes its row. An empty result means that none was kept, that the
// stored edit was empty, or that a statement failed.
QByteArray LocalMessagesStorage::takeEarlyEdit(const QByteArray &senderHash, qint64 senderMessageId)
{
    const Bindings key {{QStringLiteral(":hash"), senderHash}, {QStringLiteral(":id"), senderMessageId}};
    QSqlQuery query(database_);
    if (!run(query, "takeEarlyEdit",
             QStringLiteral("SELECT edit FROM EarlyEdits WHERE senderHash = :hash AND senderMessageId = :id"), key)
        || !query.next())
        return QByteArray();
    const QByteArray edit = query.value(0).toByteArray();
    // Ends the read before the same table is changed.
    query.finish();
    // If the row cannot be deleted, the edit is held back, so it is not handed out now and again
    // on a later call.
    if (!run("takeEarlyEdit",
             QStringLiteral("DELETE FROM EarlyEdits WHERE senderHash = :hash AND senderMessageId = :id"), key))
        return QByteArray();
    return edit;
}

// The bound is exclusive: an edit kept exactly at timeMs stays.
bool LocalMessagesStorage::dropEarlyEditsKeptBefore(qint64 timeMs)
{
    return run("dropEarlyEditsKeptBefore", QStringLiteral("DELETE FROM EarlyEdits WHERE keptAt < :time"),
               {{QStringLiteral(":time"), timeMs}});
}

bool LocalMessagesStorage::beginProcessingMessagePack()
{
    if (packInProgress_) {
        qCWarning(lcLocalStorage) << objectName() << "beginProcessingMessagePack: a pack is already in progress";
        return false;
    }
    if (!AbstractLocalStorage::doBeginTransaction())
        return false;
    // Set only once the transaction is open. Were it set after a failed begin, later commits would
    // report success with no transaction behind them.
    packInProgress_ = true;
    return true;
}

bool LocalMessagesStorage::endProcessingMessagePack()
{
    if (!packInProgress_) {
        qCWarning(lcLocalStorage) << objectName() << "endProcessingMessagePack: no pack in progress";
        return false;
    }
    // Cleared first, so whichever way this ends, the next pack can begin and ordinary transactions
    // work again.
    packInProgress_ = false;
    // The pack's search entries go in its own transaction, together.
    QSqlError error;
    // If the transaction has already ended, the pack's messages went with it, and writing their
    // queued entries would index messages that do not exist.
    if (!transactionStillOpen()) {
        searchIndex_.dropPending();
    } else if (!searchIndex_.writePending(error)) {
        qCWarning(lcLocalStorage) << objectName() << "endProcessingMessagePack: the search entries are not stored"
                                  << error.text();
        // The pack goes whole, as a kill before its commit would take it: its messages come again.
        AbstractLocalStorage::doRollbackTransaction();
        return false;
    }
    // Until this commit succeeds, nothing from the pack is permanent, although the calls that
    // stored its messages have already returned true.
    return AbstractLocalStorage::doCommitTransaction();
}

// The pack's own transaction holds every message it stores; a caller's begin and commit inside it
// must neither nest (SQLite has no nested BEGIN) nor end the pack early.
bool LocalMessagesStorage::doBeginTransaction()
{
    if (!packInProgress_)
        return AbstractLocalStorage::doBeginTransaction();
    // A pack the engine rolled back on an I/O error stores nothing more: each write would commit
    // on its own, kept while the pack's end reports it lost.
    if (transactionStillOpen())
        return true;
    qCWarning(lcLocalStorage) << objectName() << "beginTransaction: the pack's transaction has ended";
    return false;
}

// Inside a pack this returns true without committing, so a caller must not take it as proof that
// its data is on disk; that depends on endProcessingMessagePack.
bool LocalMessagesStorage::doCommitTransaction()
{
    return packInProgress_ || AbstractLocalStorage::doCommitTransaction();
}

// Rolling back would take the pack's earlier messages with it; a failed operation has already
// undone its own statements.
bool LocalMessagesStorage::doRollbackTransaction()
{
    // Returning false tells the caller that nothing was undone and that the pack is still in
    // progress.
    if (packInProgress_) {
        qCWarning(lcLocalStorage) << objectName() << "rollbackTransaction refused inside a message pack";
        return false;
    }
    return AbstractLocalStorage::doRollbackTransaction();
}

#include "moc_local_messages_storage.cpp"
