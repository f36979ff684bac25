/*
 * Keeps one row per contact hash with a status, so that a change to the encrypted contacts can be
 * followed from outside them. A change takes two calls: P1 marks the row before the encrypted
 * commit, and P2 settles it afterwards. If the second call is lost, checkConsistency compares the
 * leftover rows with the hashes that really exist and repeats the P2 step that fits. insertContact
 * skips the phases and writes a settled row at once.
 */
#include "core/storages/local_contacts_unencrypted_storage.h"

#include "core/utils/corethread.h"

#include <QList>
#include <QPair>
#include <QSqlQuery>
#include <QVariant>

namespace zorbel {

namespace {

// The bindings of every statement that writes one contact's row.
QVariantMap row(const QByteArray &hash, int status)
{
    // The statements that take these bindings must name both :hash and :status.
    return {{QStringLiteral(":hash"), hash}, {QStringLiteral(":status"), status}};
}

} // namespace

LocalContactsUnencryptedStorage::LocalContactsUnencryptedStorage(const std::shared_ptr<CoreThread> &thread,
                                                                 QSqlDatabase database)
    : LocalContactsUnencryptedStorageInterface(std::move(database), QStringLiteral("LocalContactsUnencryptedStorage"))
{
    // Without a thread the object stays on the thread that created it.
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
    // Runs last, so a migration finds the Contacts table in place.
    return migrateIfNeeded();
}

// hash is the primary key, so inserting a known hash replaces its row: one that was Present
// becomes InsertPending again until P2 runs.
bool LocalContactsUnencryptedStorage::insertContactP1(const QByteArray &hash)
{
    return run("insertContactP1",
               QStringLiteral("INSERT OR REPLACE INTO Contacts(hash, status) VALUES(:hash, :status)"),
               row(hash, InsertPending));
}

// Does not look at the old status, which lets checkConsistency use it to take back an unfinished
// removal as well as to finish an insert. It does not create a missing row.
bool LocalContactsUnencryptedStorage::insertContactP2(const QByteArray &hash)
{
    return run("insertContactP2", QStringLiteral("UPDATE Contacts SET status = :status WHERE hash = :hash"),
               row(hash, Present));
}

bool LocalContactsUnencryptedStorage::removeContactP1(const QByteArray &hash)
{
    return run("removeContactP1", QStringLiteral("UPDATE Contacts SET status = :status WHERE hash = :hash"),
               row(hash, RemovalPending));
}

// The status condition protects a contact that was inserted again after P1: its row is no longer
// RemovalPending, so a late P2 leaves it alone.
bool LocalContactsUnencryptedStorage::removeContactP2(const QByteArray &hash)
{
    return run("removeContactP2", QStringLiteral("DELETE FROM Contacts WHERE hash = :hash AND status = :status"),
               row(hash, RemovalPending));
}

bool LocalContactsUnencryptedStorage::insertContact(const QByteArray &hash)
{
    return run("insertContact", QStringLiteral("INSERT OR REPLACE INTO Contacts(hash, status) VALUES(:hash, :status)"),
               row(hash, Present));
}

void LocalContactsUnencryptedStorage::checkConsistency(const QSet<QByteArray> &saltedHashes)
{
    QSqlQuery query(database_);
    // IS NOT, unlike <>, is also true for a NULL status, which the column allows, so such a row is
    // examined too.
    if (!run(query, "checkConsistency", QStringLiteral("SELECT hash, status FROM Contacts WHERE status IS NOT :status"),
             {{QStringLiteral(":status"), Present}}))
        return;
    // Read every unfinished row before changing any, so the changes do not run under an open read.
    QList<QPair<QByteArray, int>> unfinished;
    while (query.next())
        unfinished.append({query.value(0).toByteArray(), query.value(1).toInt()});
    query.finish();
    for (const auto &row : unfinished) {
        // The set decides the direction, not the status. A RemovalPending row whose hash is still
        // in the set means that the removal did not reach the encrypted contacts, so the row
        // becomes Present; if the hash is absent, the row is deleted.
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
    return run(query, "lookupContact", QStringLiteral("SELECT 1 FROM Contacts WHERE hash = :hash"),
               {{QStringLiteral(":hash"), hash}})
        && query.next();
}

} // namespace zorbel

#include "moc_local_contacts_unencrypted_storage.cpp"
