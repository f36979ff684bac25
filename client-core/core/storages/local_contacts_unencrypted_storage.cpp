#include "core/storages/local_contacts_unencrypted_storage.h"

#include "core/utils/corethread.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QVariant>

namespace zorbel {

LocalContactsUnencryptedStorage::LocalContactsUnencryptedStorage(const std::shared_ptr<CoreThread> &thread,
                                                                 QSqlDatabase database)
    : LocalContactsUnencryptedStorageInterface(std::move(database), QStringLiteral("LocalContactsUnencryptedStorage"))
{
    if (thread)
        moveToThread(thread.get());
}

LocalContactsUnencryptedStorage::~LocalContactsUnencryptedStorage() = default;

bool LocalContactsUnencryptedStorage::createTables()
{
    if (!exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Contacts(hash BLOB PRIMARY KEY, status INTEGER)"))) {
        qCCritical(lcLocalStorage) << objectName() << "createTables" << lastError().text();
        return false;
    }
    return migrateIfNeeded();
}

bool LocalContactsUnencryptedStorage::run(const char *operation, const QString &statement, const QByteArray &hash,
                                          int status)
{
    QSqlQuery query(database_);
    bool ok = prepareQuery(query, statement);
    if (ok) {
        query.bindValue(QStringLiteral(":hash"), hash);
        query.bindValue(QStringLiteral(":status"), status);
        ok = execQuery(query);
    }
    if (!ok)
        qCDebug(lcLocalStorage) << objectName() << operation << lastError().text();
    return ok;
}

bool LocalContactsUnencryptedStorage::insertContactP1(const QByteArray &hash)
{
    return run("insertContactP1",
               QStringLiteral("INSERT OR REPLACE INTO Contacts(hash, status) VALUES(:hash, :status)"), hash,
               InsertPending);
}

bool LocalContactsUnencryptedStorage::insertContactP2(const QByteArray &hash)
{
    return run("insertContactP2", QStringLiteral("UPDATE Contacts SET status = :status WHERE hash = :hash"), hash,
               Present);
}

bool LocalContactsUnencryptedStorage::removeContactP1(const QByteArray &hash)
{
    return run("removeContactP1", QStringLiteral("UPDATE Contacts SET status = :status WHERE hash = :hash"), hash,
               RemovalPending);
}

bool LocalContactsUnencryptedStorage::removeContactP2(const QByteArray &hash)
{
    return run("removeContactP2", QStringLiteral("DELETE FROM Contacts WHERE hash = :hash AND status = :status"), hash,
               RemovalPending);
}

bool LocalContactsUnencryptedStorage::insertContact(const QByteArray &hash)
{
    return run("insertContact", QStringLiteral("INSERT OR REPLACE INTO Contacts(hash, status) VALUES(:hash, :status)"),
               hash, Present);
}

void LocalContactsUnencryptedStorage::checkConsistency(const QSet<QByteArray> &saltedHashes)
{
    QSqlQuery query(database_);
    if (!prepareQuery(query, QStringLiteral("SELECT hash, status FROM Contacts WHERE status IS NOT :status"))) {
        qCDebug(lcLocalStorage) << objectName() << "checkConsistency" << lastError().text();
        return;
    }
    query.bindValue(QStringLiteral(":status"), Present);
    if (!execQuery(query)) {
        qCDebug(lcLocalStorage) << objectName() << "checkConsistency" << lastError().text();
        return;
    }
    // Read every unfinished row before changing any, so the changes do not run under an open read.
    QList<QPair<QByteArray, int>> unfinished;
    while (query.next())
        unfinished.append({query.value(0).toByteArray(), query.value(1).toInt()});
    query.finish();
    for (const auto &row : unfinished) {
        if (saltedHashes.contains(row.first)) {
            qCDebug(lcLocalStorage) << "restore contact insert staus:" << row.second;
            insertContactP2(row.first);
        } else {
            qCDebug(lcLocalStorage) << "restore contact remove status:" << row.second;
            removeContactP2(row.first);
        }
    }
}

bool LocalContactsUnencryptedStorage::lookupContact(const QByteArray &hash)
{
    QSqlQuery query(database_);
    if (!prepareQuery(query, QStringLiteral("SELECT 1 FROM Contacts WHERE hash = :hash"))) {
        qCDebug(lcLocalStorage) << objectName() << "lookupContact" << lastError().text();
        return false;
    }
    query.bindValue(QStringLiteral(":hash"), hash);
    if (!execQuery(query)) {
        qCDebug(lcLocalStorage) << objectName() << "lookupContact" << lastError().text();
        return false;
    }
    return query.next();
}

} // namespace zorbel
