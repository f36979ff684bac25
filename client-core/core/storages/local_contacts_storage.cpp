#include "core/storages/local_contacts_storage.h"

#include "core/cryptocontainer/schema_migration.h"
#include "core/utils/corethread.h"

#include <QHash>
#include <QSqlQuery>

namespace {

QVariant photoValue(const utility::optional<QByteArray> &photo)
{
    // A photo that is not given stays NULL, so that it reads back empty rather than as a blob.
    return photo ? QVariant(*photo) : QVariant(QVariant::ByteArray);
}

} // namespace

LocalContactsStorage::LocalContactsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database)
    : LocalContactsStorageInterface(std::move(database), QStringLiteral("LocalContactsStorage"))
{
    if (thread)
        moveToThread(thread.get());
}

LocalContactsStorage::~LocalContactsStorage() = default;

QStringList LocalContactsStorage::contactTablesStatements()
{
    // AUTOINCREMENT: chats and messages keep contact ids, so the id of a deleted contact is never
    // handed to a new one.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS Contacts(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
                       "company TEXT, photo BLOB, photo_big BLOB, lastRegisteredQuery INTEGER DEFAULT 0, "
                       "authorized INTEGER DEFAULT 0, blocked INTEGER DEFAULT 0, favorites INTEGER DEFAULT 0, "
                       "invited INTEGER DEFAULT 0, hiddenInContactList INTEGER DEFAULT 0, found INTEGER DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS ContactCredentials(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "contactId INTEGER NOT NULL REFERENCES Contacts(id) ON DELETE CASCADE, "
                       "hash BLOB NOT NULL UNIQUE, type INTEGER, original TEXT, registered INTEGER DEFAULT 0)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ContactCredentialsByContact ON ContactCredentials(contactId)"),
    };
}

bool LocalContactsStorage::createTables()
{
    QStringList statements = contactTablesStatements();
    statements << QStringLiteral("CREATE TABLE IF NOT EXISTS ContactCertificates(id INTEGER PRIMARY KEY "
                                 "AUTOINCREMENT, contactId INTEGER NOT NULL REFERENCES Contacts(id) ON DELETE "
                                 "CASCADE, certificate BLOB)")
               << QStringLiteral("CREATE INDEX IF NOT EXISTS ContactCertificatesByContact ON "
                                 "ContactCertificates(contactId)")
               << QStringLiteral("CREATE TABLE IF NOT EXISTS ContactsSyncSession(id INTEGER PRIMARY KEY, "
                                 "contactsForImportCount INTEGER, normalizedPhonesCount INTEGER)")
               << QStringLiteral("CREATE TABLE IF NOT EXISTS ContactsSync(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "sessionId INTEGER REFERENCES ContactsSyncSession(id) ON DELETE CASCADE, "
                                 "platformId TEXT, credential TEXT, credentialHash BLOB, status INTEGER, "
                                 "originalPhone TEXT, name TEXT)");
    for (const QString &statement : statements) {
        if (!exec(statement)) {
            qCCritical(lcLocalStorage) << objectName() << "createTables" << lastError().text();
            return false;
        }
    }
    return migrateIfNeeded();
}

bool LocalContactsStorage::getContactsList(QList<_Contact> &contacts)
{
    QSqlQuery query(database_);
    if (!run(query, "getContactsList",
             QStringLiteral("SELECT id, name, company, photo, lastRegisteredQuery, authorized, blocked, favorites, "
                            "invited, hiddenInContactList, found FROM Contacts ORDER BY id"),
             {}))
        return false;
    QList<_Contact> loaded;
    QHash<qint64, int> indexById;
    while (query.next()) {
        _Contact contact;
        contact.id = query.value(0).toLongLong();
        contact.name = query.value(1).toString();
        contact.company = query.value(2).toString();
        contact.photo = query.value(3).toByteArray();
        contact.lastRegisteredQuery = QDateTime::fromMSecsSinceEpoch(query.value(4).toLongLong());
        contact.authorized = query.value(5).toBool();
        contact.blocked = query.value(6).toBool();
        contact.favorites = query.value(7).toBool();
        contact.invited = query.value(8).toBool();
        const int bits = query.value(9).toInt();
        contact.hidden = bits & HiddenBit;
        contact.needUpdate = bits & NeedUpdateBit;
        contact.needUpdateAvatar = bits & NeedUpdateAvatarBit;
        contact.localName = bits & LocalNameBit;
        contact.localCompany = bits & LocalCompanyBit;
        contact.localPhoto = bits & LocalPhotoBit;
        contact.found = query.value(10).toBool();
        indexById.insert(contact.id, loaded.size());
        loaded.append(contact);
    }

    QSqlQuery credentials(database_);
    if (!run(credentials, "getContactsList",
             QStringLiteral("SELECT contactId, hash, type, original, registered FROM ContactCredentials ORDER BY id"),
             {}))
        return false;
    while (credentials.next()) {
        _ContactCredential credential;
        credential.contactId = credentials.value(0).toLongLong();
        credential.hash = credentials.value(1).toByteArray();
        credential.type = credentials.value(2).toInt();
        credential.original = credentials.value(3).toString();
        credential.registered = credentials.value(4).toBool();
        const auto index = indexById.constFind(credential.contactId);
        if (index == indexById.constEnd())
            continue;
        _Contact &contact = loaded[*index];
        contact.registered = contact.registered || credential.registered;
        contact.credentials.append(credential);
    }

    QSqlQuery certificates(database_);
    if (!run(certificates, "getContactsList",
             QStringLiteral("SELECT id, contactId, certificate FROM ContactCertificates ORDER BY id"), {}))
        return false;
    while (certificates.next()) {
        _ContactCertificate certificate;
        certificate.id = certificates.value(0).toLongLong();
        certificate.contactId = certificates.value(1).toLongLong();
        certificate.certificate = certificates.value(2).toByteArray();
        const auto index = indexById.constFind(certificate.contactId);
        if (index != indexById.constEnd())
            loaded[*index].certificates.append(certificate);
    }
    contacts.append(loaded);
    return true;
}

bool LocalContactsStorage::deleteFoundContacts()
{
    return run("deleteFoundContacts", QStringLiteral("DELETE FROM Contacts WHERE found = 1"), {});
}

bool LocalContactsStorage::insertContactRow(const char *operation, const Bindings &bindings, qint64 &id)
{
    QString columns;
    QString values;
    for (const QString &placeholder : bindings.keys()) {
        columns += (columns.isEmpty() ? QString() : QStringLiteral(", ")) + placeholder.mid(1);
        values += (values.isEmpty() ? QString() : QStringLiteral(", ")) + placeholder;
    }
    const QString statement = bindings.isEmpty()
        ? QStringLiteral("INSERT INTO Contacts DEFAULT VALUES")
        : QStringLiteral("INSERT INTO Contacts(%1) VALUES(%2)").arg(columns, values);
    QSqlQuery query(database_);
    if (!run(query, operation, statement, bindings))
        return false;
    id = query.lastInsertId().toLongLong();
    return true;
}

bool LocalContactsStorage::insertCredential(const char *operation, qint64 contactId, const QByteArray &hash, int type,
                                            const QVariant &original, bool registered)
{
    return run(operation,
               QStringLiteral("INSERT INTO ContactCredentials(contactId, hash, type, original, registered) "
                              "VALUES(:contactId, :hash, :type, :original, :registered)"),
               {{QStringLiteral(":contactId"), contactId},
                {QStringLiteral(":hash"), hash},
                {QStringLiteral(":type"), type},
                {QStringLiteral(":original"), original},
                {QStringLiteral(":registered"), registered ? 1 : 0}});
}

bool LocalContactsStorage::addNewContact(const QList<CoreApi::Credential> &credentials, qint64 &id)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("contacts_add"));
    qint64 newId = 0;
    if (!savepoint.isActive() || !insertContactRow("addNewContact", {}, newId))
        return false;
    for (const CoreApi::Credential &credential : credentials) {
        // An empty value names no one, and its hash would be the same for every such contact.
        if (credential.value.isEmpty())
            continue;
        if (!insertCredential("addNewContact", newId, credentialHash(credential.value),
                              static_cast<int>(credential.type), credential.value, false))
            return false;
    }
    if (!savepoint.release())
        return false;
    id = newId;
    return true;
}

bool LocalContactsStorage::addNewContactWithCredentialHashOnly(const QByteArray &hash, qint64 &id)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("contacts_add"));
    qint64 newId = 0;
    if (!savepoint.isActive()
        || !insertContactRow("addNewContactWithCredentialHashOnly",
                             {{QStringLiteral(":hiddenInContactList"), HiddenBit | NeedUpdateBit}}, newId)
        || !insertCredential("addNewContactWithCredentialHashOnly", newId, hash,
                             static_cast<int>(CoreApi::CredentialType::Unknown), QVariant(QVariant::String), true)
        || !savepoint.release())
        return false;
    id = newId;
    return true;
}

bool LocalContactsStorage::addNewContact(const CoreApi::Credential &credential, const QString &name,
                                         const QString &company, const utility::optional<QByteArray> &photo, qint64 &id)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("contacts_add"));
    qint64 newId = 0;
    // The caller has the card of a registered user, so the credential is stored as registered.
    if (!savepoint.isActive()
        || !insertContactRow("addNewContact",
                             {{QStringLiteral(":name"), name},
                              {QStringLiteral(":company"), company},
                              {QStringLiteral(":photo"), photoValue(photo)}},
                             newId)
        || !insertCredential("addNewContact", newId, credentialHash(credential.value),
                             static_cast<int>(credential.type), credential.value, true)
        || !savepoint.release())
        return false;
    id = newId;
    return true;
}

bool LocalContactsStorage::updateContact(qint64 id, const CoreApi::Credential &credential, const QString &name,
                                         const QString &company, const utility::optional<QByteArray> &photo)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("contacts_update"));
    if (!savepoint.isActive())
        return false;
    Bindings bindings {
        {QStringLiteral(":id"), id}, {QStringLiteral(":name"), name}, {QStringLiteral(":company"), company}};
    QString statement = QStringLiteral("UPDATE Contacts SET name = :name, company = :company, found = 0");
    if (photo) {
        statement += QStringLiteral(", photo = :photo");
        bindings.insert(QStringLiteral(":photo"), *photo);
    }
    statement += QStringLiteral(" WHERE id = :id");
    return run("updateContact", statement, bindings)
        && run("updateContact",
               QStringLiteral("UPDATE ContactCredentials SET original = :original, type = :type "
                              "WHERE hash = :hash AND contactId = :contactId"),
               {{QStringLiteral(":original"), credential.value},
                {QStringLiteral(":type"), static_cast<int>(credential.type)},
                {QStringLiteral(":hash"), credentialHash(credential.value)},
                {QStringLiteral(":contactId"), id}})
        && savepoint.release();
}

bool LocalContactsStorage::updateContactNameStrings(qint64 id, const QString &name, const QString &company)
{
    return run("updateContactNameStrings",
               QStringLiteral("UPDATE Contacts SET name = :name, company = :company WHERE id = :id"),
               {{QStringLiteral(":name"), name}, {QStringLiteral(":company"), company}, {QStringLiteral(":id"), id}});
}

bool LocalContactsStorage::updateContactSmallAvatar(qint64 id, const QByteArray &photo)
{
    return run("updateContactSmallAvatar", QStringLiteral("UPDATE Contacts SET photo = :photo WHERE id=:id"),
               {{QStringLiteral(":photo"), photo}, {QStringLiteral(":id"), id}});
}

bool LocalContactsStorage::updateContactBigAvatar(qint64 id, const QByteArray &photo)
{
    return run("updateContactBigAvatar", QStringLiteral("UPDATE Contacts SET photo_big = :photo_big WHERE id=:id"),
               {{QStringLiteral(":photo_big"), photo.isEmpty() ? QVariant(QVariant::ByteArray) : QVariant(photo)},
                {QStringLiteral(":id"), id}});
}

bool LocalContactsStorage::readPhoto(const char *operation, const char *column, QByteArray &out, qint64 id)
{
    QSqlQuery query(database_);
    if (!run(query, operation, QStringLiteral("SELECT %1 FROM Contacts WHERE id = :id").arg(QLatin1String(column)),
             {{QStringLiteral(":id"), id}}))
        return false;
    // No such contact: nothing was read.
    if (!query.next())
        return false;
    out = query.value(0).toByteArray();
    return true;
}

bool LocalContactsStorage::getContactSmallAvatar(QByteArray &out, qint64 id)
{
    return readPhoto("getContactSmallAvatar", "photo", out, id);
}

bool LocalContactsStorage::getContactBigAvatar(QByteArray &out, qint64 id)
{
    return readPhoto("getContactBigAvatar", "photo_big", out, id);
}

bool LocalContactsStorage::updateContactLastQuery(qint64 id)
{
    return run(
        "updateContactLastQuery",
        QStringLiteral("UPDATE Contacts SET lastRegisteredQuery = :lastRegisteredQuery WHERE id = :id"),
        {{QStringLiteral(":lastRegisteredQuery"), QDateTime::currentMSecsSinceEpoch()}, {QStringLiteral(":id"), id}});
}

bool LocalContactsStorage::updateContactRegistered(const QByteArray &hash, bool registered)
{
    return run("updateContactRegistered",
               QStringLiteral("UPDATE ContactCredentials SET registered = :registered WHERE hash = :hash"),
               {{QStringLiteral(":registered"), registered ? 1 : 0}, {QStringLiteral(":hash"), hash}});
}

bool LocalContactsStorage::updateContactRegistered(qint64 id, bool registered)
{
    return run("updateContactRegistered",
               QStringLiteral("UPDATE ContactCredentials SET registered = :registered WHERE contactId = :contactId"),
               {{QStringLiteral(":registered"), registered ? 1 : 0}, {QStringLiteral(":contactId"), id}});
}

bool LocalContactsStorage::updateContactCredential(const _ContactCredential &credential)
{
    return run("updateContactCredential",
               QStringLiteral("UPDATE ContactCredentials SET original = :original, type = :type, "
                              "registered = :registered WHERE hash = :hash"),
               {{QStringLiteral(":original"), credential.original},
                {QStringLiteral(":type"), credential.type},
                {QStringLiteral(":registered"), credential.registered ? 1 : 0},
                {QStringLiteral(":hash"), credential.hash}});
}

bool LocalContactsStorage::insertOrUpdateContactCredential(const _ContactCredential &credential)
{
    schemamigration::Savepoint savepoint(database_, QStringLiteral("contacts_credential"));
    if (!savepoint.isActive())
        return false;
    QSqlQuery query(database_);
    if (!run(query, "insertOrUpdateContactCredential",
             QStringLiteral("UPDATE ContactCredentials SET contactId = :contactId, original = :original, type = :type, "
                            "registered = :registered WHERE hash = :hash"),
             {{QStringLiteral(":contactId"), credential.contactId},
              {QStringLiteral(":original"), credential.original},
              {QStringLiteral(":type"), credential.type},
              {QStringLiteral(":registered"), credential.registered ? 1 : 0},
              {QStringLiteral(":hash"), credential.hash}}))
        return false;
    if (query.numRowsAffected() == 0
        && !insertCredential("insertOrUpdateContactCredential", credential.contactId, credential.hash, credential.type,
                             credential.original, credential.registered))
        return false;
    return savepoint.release();
}

bool LocalContactsStorage::deleteContact(qint64 id)
{
    return run("deleteContact", QStringLiteral("DELETE FROM Contacts WHERE id = :id"), {{QStringLiteral(":id"), id}});
}

#include "moc_local_contacts_storage.cpp"
