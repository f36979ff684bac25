#pragma once

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/types/api_result.h"
#include "core/types/chat_activity.h"
#include "core/types/contact_types.h"
#include "core/types/credential_types.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

// How far the restore of the contact list from the server has got; the import of account data
// follows it.
struct ContactRecoveryProgress
{
    enum State : int {
        Idle = 0,
        InProgress = 1,
        Finished = 2,
        ConnectingToServer = 3,
        UnknownError = 4,
    };

    State state = Idle;
    // Entries of the last list answer that were not removed.
    qint64 total = 0;
    // Entries whose card has been fetched.
    qint64 processed = 0;
};

Q_DECLARE_METATYPE(ContactRecoveryProgress)

// The contacts model as the contacts API and the other core services see it. Its operations answer
// the named results below; the numbers are the ones these operations have always answered.
//
// Core execution thread (the model's), called directly, except where an operation says otherwise.
class ContactsModelInterface : public ContactIdHashConverterInterface
{
    Q_OBJECT
public:
    // The answer of a getter that takes a contact id.
    enum class LookupResult : int {
        // The out-parameter is written.
        Found = 0,
        // No contact with that id; the out-parameter is left as it was.
        Unknown = 1,
        // getContactHash: the contact has no registered credential.
        NoRegisteredCredential = 2,
        // getContactBigAvatar: the big avatar is not held here; the small one was given.
        NoBigAvatar = 3,
    };
    Q_ENUM(LookupResult)

    // The answer of an add operation; the id is written with Added and Exists.
    enum class AddResult : int {
        Added = 0,
        // The contact was there already.
        Exists = 1,
        // The storage refused the insert: nothing was added.
        Refused = 2,
    };
    Q_ENUM(AddResult)

    // The answer of addFoundContact.
    enum class AddFoundResult : int {
        Added = 0,
        Unknown = 1,
        // The contact is neither found nor hidden, or is the user's own: nothing changed.
        NotAddable = 2,
    };
    Q_ENUM(AddFoundResult)

    // The answer of an update operation (removeContact included).
    enum class UpdateResult : int {
        Done = 0,
        Unknown = 1,
        // The storage refused the change; memory is unchanged.
        StorageFailed = 2,
    };
    Q_ENUM(UpdateResult)

    // The answer of updateCredentialOriginal, whichever credential it touched.
    enum class CredentialOriginalResult : int {
        Known = 0,
        Unknown = 2,
    };
    Q_ENUM(CredentialOriginalResult)

    using BlockedListContinuation = std::function<void(const QList<qint64> &)>;
    using UpdateFinished = std::function<void(bool)>;

    using ContactIdHashConverterInterface::ContactIdHashConverterInterface;
    using ContactIdHashConverterInterface::isContactBlocked;

    // Any thread: from another thread the call runs on the model's thread and is waited for.
    virtual AddResult addNewContact(const QList<CoreApi::Credential> &credentials, qint64 &id) = 0;
    virtual AddResult addNewRegisteredContact(const CoreApi::Credential &credential, qint64 &id) = 0;
    virtual AddResult addNewRegisteredContactByHash(const QByteArray &hash, qint64 &id) = 0;
    virtual AddResult addRegisteredContactFullData(const CoreApi::Credential &credential, const QString &name,
                                                   const QString &company, const utility::optional<QByteArray> &photo,
                                                   qint64 &id, const utility::optional<QByteArray> &bigPhoto)
        = 0;
    virtual AddResult addCommentatorContact(const QByteArray &hash, const QByteArray &card, qint64 &id) = 0;
    virtual AddFoundResult addFoundContact(qint64 id) = 0;
    virtual void removeFoundContacts(QList<qint64> &removed) = 0;
    virtual UpdateResult removeContact(qint64 id) = 0;
    virtual UpdateResult updateContactNameStrings(qint64 id, const QString &name, const QString &company, bool local)
        = 0;
    virtual UpdateResult updateContactSmallAvatar(qint64 id, const QByteArray &avatar, bool save, bool notify) = 0;
    virtual UpdateResult updateContactBigAvatar(qint64 id, const QByteArray &avatar, bool save, bool notify) = 0;
    virtual UpdateResult updateContactRegistered(const QByteArray &hash, bool registered) = 0;
    virtual UpdateResult updateContactAuthorized(qint64 id, bool authorized) = 0;
    virtual UpdateResult updateContactBlocked(qint64 id, bool blocked, bool localOnly) = 0;
    virtual UpdateResult updateContactFavorites(qint64 id, bool favorites) = 0;
    virtual UpdateResult updateContactInvited(qint64 id, bool invited) = 0;
    virtual UpdateResult updateContactHidden(qint64 id, bool hidden, bool local) = 0;
    virtual UpdateResult updateContactLastQuery(qint64 id) = 0;
    // changed tells whether the stored text was replaced.
    virtual CredentialOriginalResult updateCredentialOriginal(qint64 id, const QByteArray &hash,
                                                              const QString &original, bool &changed)
        = 0;
    virtual void loadContactBigAvatarToCache(qint64 id) = 0;

    // The lists append to what the list holds.
    virtual void getContactsList(QList<qint64> &ids) = 0;
    virtual void getContactsListFiltered(const QString &filter, QList<qint64> &ids) = 0;
    virtual void getContactsListSorted(QList<qint64> &ids, CoreApi::SortingOrder order, const QString &filter) = 0;
    virtual void getBlockedContactsList(QList<qint64> &ids, BlockedListContinuation continuation) = 0;

    virtual LookupResult getContactName(qint64 id, QString &name) = 0;
    virtual LookupResult getContactDisplayName(qint64 id, QString &name) = 0;
    virtual LookupResult getContactCompany(qint64 id, QString &company) = 0;
    virtual LookupResult getContactSmallAvatar(qint64 id, QByteArray &avatar) = 0;
    virtual LookupResult getContactBigAvatar(qint64 id, QByteArray &avatar) = 0;
    virtual LookupResult getContactKnownCredentials(qint64 id, QList<CoreApi::Credential> &credentials) = 0;
    virtual LookupResult getContactHash(qint64 id, QByteArray &hash) = 0;
    // Found and the id when a contact owns the unsalted hash, Unknown otherwise.
    virtual LookupResult getContactIdBySaltedHash(const QByteArray &saltedHash, qint64 &id) = 0;
    virtual LookupResult isContactRegistered(qint64 id, bool &value) = 0;
    virtual LookupResult isContactAuthorized(qint64 id, bool &value) = 0;
    virtual LookupResult isContactBlocked(qint64 id, bool &value) = 0;
    virtual LookupResult isContactFavorites(qint64 id, bool &value) = 0;
    virtual LookupResult isContactInvited(qint64 id, bool &value) = 0;
    virtual LookupResult isContactHidden(qint64 id, bool &value) = 0;
    virtual LookupResult isContactNeedUpdate(qint64 id, bool &value) = 0;
    virtual LookupResult getContactLastQuery(qint64 id, QDateTime &time) = 0;
    virtual LookupResult getContactInfo(qint64 id, CoreApi::ContactInfo &info) = 0;

    virtual CoreApi::APIResult sendMyActivityToContact(qint64 id, CoreApi::ChatActivity activity) = 0;
    virtual void requestContactAvatar(qint64 id) = 0;
    virtual void requestContactSearch(const QString &credential, bool needIgnoreMyContact) = 0;
    virtual void requestContactSearchByHash(const QByteArray &hash, const QString &credential) = 0;
    virtual void requestPublishContactV2(qint64 id) = 0;
    // The outcome arrives as callbackContactUpdateResult; offline the refresh waits for the next
    // time the core is online and not importing account data.
    virtual void requestContactUpdate(qint64 id) = 0;
    // The same; onFinished learns once whether the refresh succeeded, possibly before returning.
    virtual void requestContactUpdate(qint64 id, UpdateFinished onFinished) = 0;
    virtual bool sendImportContactsFromAddressbook(qint64 contactsCount, const QString &data, int *newContacts) = 0;
    virtual bool markContactAsSynchronized(const QString &credential) = 0;
    // As requestAddContactAndUpdate.
    virtual void requestAddContactWithDataByOriginHash(const QByteArray &hash, ContactLoaded onDone, bool keepHidden)
        = 0;
    virtual void addPredefinedContacts() = 0;
    virtual LookupResult getContactColorId(qint64 id, qint64 &colorId) = 0;
    virtual utility::optional<qint64> getSupportContactIdInfo() = 0;
    virtual const ContactRecoveryProgress &getCurrentRecoveryProgress() = 0;
    virtual void requestGetContactList() = 0;
    // Takes in the contacts the storage holds and memory does not, as a restore of the contact
    // backup leaves them, and announces each with callbackContactAdded.
    virtual void loadRestoredContacts() = 0;

signals:
    void callbackImportContactsFromAddressbookResult(bool ok, qlonglong importedContactsCount);
    void callbackContactSearchResult(qlonglong contactId, CoreApi::SearchContactResult result);
    void callbackContactUpdateResult(qlonglong contactId, CoreApi::UpdateContactResult result);
    void callbackPublishContactResult(CoreApi::PublishContactResult result);
    void callbackUserActivityReceived(qlonglong contactId, CoreApi::ChatActivity activity);
    void callbackContactChanged(qlonglong contactId, CoreApi::ContactChangedField changeDetails);
    void callbackContactAdded(qlonglong contactId);
    void callbackContactRemoved(qlonglong contactId);
    void callbackContactsRecoveryProgressChanged(ContactRecoveryProgress progress);
    void callbackUserJoinedMessenger(QString userCredential);
};
