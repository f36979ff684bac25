// The address-book import sessions of the contacts storage.
#include "core/storages/local_contacts_storage.h"

#include "core/cryptocontainer/schema_migration.h"

#include <QSqlQuery>

// Appends to entries without clearing it, in order of row id. sessionId is not selected, so the
// contacts of different sessions come back as one list. A failed query returns false before
// anything is appended, while an empty table returns true and adds nothing.
bool LocalContactsStorage::getAllContactsSync(QList<_ContactSync> &entries)
{
    QSqlQuery query(database_);
    if (!run(query, "getAllContactsSync",
             QStringLiteral("SELECT platformId, credential, credentialHash, status, originalPhone, name "
                            "FROM ContactsSync ORDER BY id"),
             {}))
        return false;
    while (query.next()) {
        _ContactSync entry;
        // The indexes follow the column order of the SELECT above, so a column added or moved
        // there needs the same change here.
        entry.platformId = query.value(0).toString();
        entry.credential = query.value(1).toString();
        entry.credentialHash = query.value(2).toByteArray();
        entry.status = static_cast<_ContactSync::Status>(query.value(3).toInt());
        entry.originalPhone = query.value(4).toString();
        entry.name = query.value(5).toString();
        entries.append(entry);
    }
    return true;
}

// Stores the session row and its contacts as one unit inside a savepoint. A session without
// contacts stores just its own row, which is enough for hasContactsSyncSession to find it.
bool LocalContactsStorage::addNewContactsSync(const ContactsSyncSession &session)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("contacts_sync_add"));
    bool ok = savepoint.isActive()
        && run("addNewContactsSync",
               QStringLiteral("INSERT INTO ContactsSyncSession(id, contactsForImportCount, normalizedPhonesCount) "
                              "VALUES(:id, :contactsForImportCount, :normalizedPhonesCount)"),
               {{QStringLiteral(":id"), session.id},
                {QStringLiteral(":contactsForImportCount"), static_cast<qint64>(session.contacts.size())},
                {QStringLiteral(":normalizedPhonesCount"), session.normalizedPhonesCount}});
    // ok is tested first, so the loop does not start when the savepoint or the session row failed,
    // and it ends at the first contact that cannot be inserted.
    for (auto entry = session.contacts.cbegin(); ok && entry != session.contacts.cend(); ++entry) {
        ok = run("addNewContactsSync",
                 QStringLiteral("INSERT INTO ContactsSync(sessionId, platformId, credential, credentialHash, status, "
                                "originalPhone, name) VALUES(:sessionId, :platformId, :credential, "
                                ":credentialHash, :status, :originalPhone, :name)"),
                 {{QStringLiteral(":sessionId"), session.id},
                  {QStringLiteral(":platformId"), entry->platformId},
                  {QStringLiteral(":credential"), entry->credential},
                  {QStringLiteral(":credentialHash"), entry->credentialHash},
                  {QStringLiteral(":status"), static_cast<int>(entry->status)},
                  {QStringLiteral(":originalPhone"), entry->originalPhone},
                  {QStringLiteral(":name"), entry->name}});
    }
    // Releasing is what keeps the rows. If the third of five contacts fails, the release is
    // skipped and the session row and the first two contacts are not kept either.
    if (ok && savepoint.release())
        return true;
    // A savepoint that could not open or release carries its own error; otherwise the cause is the
    // one left by the failed run().
    const QSqlError error = savepoint.lastError().isValid() ? savepoint.lastError() : lastError();
    qCCritical(lcLocalStorage) << "addNewContactsSync" << error.text();
    return false;
}

// False means that the session is unknown or that the query failed; the two are not told apart.
bool LocalContactsStorage::hasContactsSyncSession(qint64 sessionId)
{
    QSqlQuery query(database_);
    return run(query, "hasContactsSyncSession", QStringLiteral("SELECT 1 FROM ContactsSyncSession WHERE id = :id"),
               {{QStringLiteral(":id"), sessionId}})
        && query.next();
}

// Matches by credential alone, so a credential imported in several sessions changes in each of
// them.
bool LocalContactsStorage::updateContactSyncStatus(const QString &credential, _ContactSync::Status status)
{
    return run("updateContactSyncStatus",
               QStringLiteral("UPDATE ContactsSync SET status = :status WHERE credential = :credential"),
               {{QStringLiteral(":status"), static_cast<int>(status)}, {QStringLiteral(":credential"), credential}});
}

// Deletes the matching contacts of every session. Their ContactsSyncSession rows stay, so
// hasContactsSyncSession still answers true after a session's last contact is gone.
bool LocalContactsStorage::deleteContactSyncByLoginHash(const QByteArray &hash)
{
    return run("deleteContactSyncByLoginHash",
               QStringLiteral("DELETE FROM ContactsSync WHERE credentialHash = :credentialHash"),
               {{QStringLiteral(":credentialHash"), hash}});
}
