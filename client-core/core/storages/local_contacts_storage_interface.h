#pragma once

#include "core/storages/abstract_local_storage.h"
#include "core/types/credential_types.h"
#include "core/utils/optional.h"
#include "core/utils/text/lower_case_sort_key.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QList>
#include <QString>

// One certificate of a contact, as stored; carried with the contact and read by no one yet.
struct _ContactCertificate
{
    qint64 id = 0;
    qint64 contactId = 0;
    QByteArray certificate;
};

// One credential of a contact. For a login the hash is its login hash.
struct _ContactCredential
{
    qint64 contactId = 0;
    QByteArray hash;
    QString original;
    int type = static_cast<int>(CoreApi::CredentialType::Unknown);
    bool registered = false;
};

// One contact as the storage keeps it; bigPhoto, colorHash and sortKey are the model's to fill.
struct _Contact
{
    qint64 id = 0;
    QString name;
    QString company;
    QByteArray photo;
    QByteArray bigPhoto;
    bool invited = false;
    bool authorized = false;
    bool blocked = false;
    bool favorites = false;
    bool registered = false;
    bool hidden = false;
    bool needUpdate = false;
    bool needUpdateAvatar = false;
    bool found = false;
    bool localName = false;
    bool localCompany = false;
    bool localPhoto = false;
    QDateTime lastRegisteredQuery;
    QList<_ContactCertificate> certificates;
    QList<_ContactCredential> credentials;
    qint64 colorHash = 0;
    // The display name's key in the sorted contact list, made again once the display name is
    // another text.
    LowerCaseSortKey sortKey;
};

// One address-book entry of an import session.
struct _ContactSync
{
    enum Status : int {
        // Sent to the server; no card of its user has arrived.
        Pending = 0,
        Synchronized = 2,
    };

    // How the records of an address-book string are laid out; either way the string holds a
    // multiple of four fields.
    enum Format : int {
        // Two fields: platform id and credential, which stands for the phone and the name too.
        CredentialOnly = 0,
        // Four fields: platform id, credential, the phone as the address book shows it, the name.
        Full = 1,
    };

    QString platformId;
    QString credential;
    QByteArray credentialHash;
    Status status = Pending;
    QString originalPhone;
    QString name;
};

// One stored address-book import session and its entries.
struct ContactsSyncSession
{
    qint64 id = 0;
    qint64 normalizedPhonesCount = 0;
    QList<_ContactSync> contacts;
};

// The contacts, their credentials and certificates, and the address-book import sessions, in the
// encrypted database. Every operation answers false when a statement fails.
// Storage's thread.
class LocalContactsStorageInterface : public AbstractLocalStorage
{
    Q_OBJECT
public:
    // The bits of the "hiddenInContactList" column.
    enum ContactListBit : int {
        HiddenBit = 1,
        NeedUpdateBit = 2,
        NeedUpdateAvatarBit = 4,
        LocalNameBit = 8,
        LocalCompanyBit = 16,
        LocalPhotoBit = 32,
    };

    using AbstractLocalStorage::AbstractLocalStorage;

    // The hash a credential is stored and looked up under: SHA-256 of its lower-cased UTF-8 form.
    static QByteArray credentialHash(const QString &value)
    {
        return QCryptographicHash::hash(value.toLower().toUtf8(), QCryptographicHash::Sha256);
    }

    virtual bool getContactsList(QList<_Contact> &contacts) = 0;
    virtual bool deleteFoundContacts() = 0;

    // All-or-none: the contact and each credential with a value (registered 0).
    virtual bool addNewContact(const QList<CoreApi::Credential> &credentials, qint64 &id) = 0;
    // A hidden contact that needs its card fetched, known by one registered hash.
    virtual bool addNewContactWithCredentialHashOnly(const QByteArray &hash, qint64 &id) = 0;
    // A registered user whose card the caller has; the photo is stored only when given.
    virtual bool addNewContact(const CoreApi::Credential &credential, const QString &name, const QString &company,
                               const utility::optional<QByteArray> &photo, qint64 &id)
        = 0;
    // Name, company and the credential's row; the contact is no longer only a search result.
    virtual bool updateContact(qint64 id, const CoreApi::Credential &credential, const QString &name,
                               const QString &company, const utility::optional<QByteArray> &photo)
        = 0;
    virtual bool updateContactNameStrings(qint64 id, const QString &name, const QString &company) = 0;
    virtual bool updateContactSmallAvatar(qint64 id, const QByteArray &photo) = 0;
    // An empty array clears the stored big avatar.
    virtual bool updateContactBigAvatar(qint64 id, const QByteArray &photo) = 0;
    virtual bool getContactSmallAvatar(QByteArray &out, qint64 id) = 0;
    virtual bool getContactBigAvatar(QByteArray &out, qint64 id) = 0;

    // Emits callbackNeedUpdateOwnVcard when the stored flag changes.
    virtual bool updateContactBlocked(qint64 id, bool blocked) = 0;
    virtual bool updateContactAuthorized(qint64 id, bool authorized) = 0;
    virtual bool updateContactFavorites(qint64 id, bool favorites) = 0;
    virtual bool updateContactInvited(qint64 id, bool invited) = 0;
    virtual bool updateContactFound(qint64 id, bool found) = 0;

    // Each sets or clears its one bit of "hiddenInContactList", leaving the others.
    virtual bool updateContactHidden(qint64 id, bool value) = 0;
    virtual bool updateContactNeedUpdate(qint64 id, bool value) = 0;
    virtual bool updateContactNeedUpdateAvatar(qint64 id, bool value) = 0;
    virtual bool updateContactLocalName(qint64 id, bool value) = 0;
    virtual bool updateContactLocalCompany(qint64 id, bool value) = 0;
    virtual bool updateContactLocalPhoto(qint64 id, bool value) = 0;

    // Now, in milliseconds since the epoch.
    virtual bool updateContactLastQuery(qint64 id) = 0;
    virtual bool updateContactRegistered(const QByteArray &hash, bool registered) = 0;
    // Every credential of the contact.
    virtual bool updateContactRegistered(qint64 id, bool registered) = 0;
    // Only a credential whose hash has a row; nothing is inserted.
    virtual bool updateContactCredential(const _ContactCredential &credential) = 0;
    // The row of the credential's hash, made when there is none. A hash belongs to one contact: a
    // row of another contact passes to the credential's, with its text, type and registered flag.
    virtual bool insertOrUpdateContactCredential(const _ContactCredential &credential) = 0;
    // Its credentials and certificates go with it.
    virtual bool deleteContact(qint64 id) = 0;

    virtual bool getAllContactsSync(QList<_ContactSync> &entries) = 0;
    // All-or-none: the session row and its entries.
    virtual bool addNewContactsSync(const ContactsSyncSession &session) = 0;
    // Whether an import session of that id was started on this device; false too when it cannot
    // be read, so that nothing is taken for a session nobody can vouch for.
    virtual bool hasContactsSyncSession(qint64 sessionId) = 0;
    virtual bool updateContactSyncStatus(const QString &credential, _ContactSync::Status status) = 0;
    virtual bool deleteContactSyncByLoginHash(const QByteArray &hash) = 0;

signals:
    // The user's own card must be published again: the card lists the hashes of every contact that
    // is not blocked, so a change of a blocked flag makes the published one stale.
    void callbackNeedUpdateOwnVcard();
};
