#pragma once

#include "core/storages/local_contacts_storage_interface.h"

#include <QPair>
#include <QVariant>

#include <memory>

class CoreThread;
class QSqlQuery;

// The contacts storage on the container's database.
// Storage's thread (CoreExecutionThread).
class LocalContactsStorage : public LocalContactsStorageInterface
{
    Q_OBJECT
public:
    LocalContactsStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database);
    ~LocalContactsStorage() override;

    bool getContactsList(QList<_Contact> &contacts) override;
    bool deleteFoundContacts() override;
    bool addNewContact(const QList<CoreApi::Credential> &credentials, qint64 &id) override;
    bool addNewContactWithCredentialHashOnly(const QByteArray &hash, qint64 &id) override;
    bool addNewContact(const CoreApi::Credential &credential, const QString &name, const QString &company,
                       const utility::optional<QByteArray> &photo, qint64 &id) override;
    bool updateContact(qint64 id, const CoreApi::Credential &credential, const QString &name, const QString &company,
                       const utility::optional<QByteArray> &photo) override;
    bool updateContactNameStrings(qint64 id, const QString &name, const QString &company) override;
    bool updateContactSmallAvatar(qint64 id, const QByteArray &photo) override;
    bool updateContactBigAvatar(qint64 id, const QByteArray &photo) override;
    bool getContactSmallAvatar(QByteArray &out, qint64 id) override;
    bool getContactBigAvatar(QByteArray &out, qint64 id) override;

    bool updateContactBlocked(qint64 id, bool blocked) override;
    bool updateContactAuthorized(qint64 id, bool authorized) override;
    bool updateContactFavorites(qint64 id, bool favorites) override;
    bool updateContactInvited(qint64 id, bool invited) override;
    bool updateContactFound(qint64 id, bool found) override;

    bool updateContactHidden(qint64 id, bool value) override;
    bool updateContactNeedUpdate(qint64 id, bool value) override;
    bool updateContactNeedUpdateAvatar(qint64 id, bool value) override;
    bool updateContactLocalName(qint64 id, bool value) override;
    bool updateContactLocalCompany(qint64 id, bool value) override;
    bool updateContactLocalPhoto(qint64 id, bool value) override;

    bool updateContactLastQuery(qint64 id) override;
    bool updateContactRegistered(const QByteArray &hash, bool registered) override;
    bool updateContactRegistered(qint64 id, bool registered) override;
    bool updateContactCredential(const _ContactCredential &credential) override;
    bool insertOrUpdateContactCredential(const _ContactCredential &credential) override;
    bool deleteContact(qint64 id) override;

    bool getAllContactsSync(QList<_ContactSync> &entries) override;
    bool hasContactsSyncSession(qint64 sessionId) override;
    bool addNewContactsSync(const ContactsSyncSession &session) override;
    bool updateContactSyncStatus(const QString &credential, _ContactSync::Status status) override;
    bool deleteContactSyncByLoginHash(const QByteArray &hash) override;

    // The tables of the contacts and their credentials, for the backup's packer and restorer too.
    static QStringList contactTablesStatements();

protected:
    bool createTables() override;

private:
    bool insertContactRow(const char *operation, const Bindings &bindings, qint64 &id);
    bool insertCredential(const char *operation, qint64 contactId, const QByteArray &hash, int type,
                          const QVariant &original, bool registered);
    bool updateFlag(const char *operation, const char *column, qint64 id, bool value);
    bool updateHiddenBit(const char *operation, int bit, qint64 id, bool value);
    bool readPhoto(const char *operation, const char *column, QByteArray &out, qint64 id);
};
