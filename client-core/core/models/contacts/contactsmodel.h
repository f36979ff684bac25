#pragma once

#include "core/api/contactsserverapi/contacts_server_api_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/network/frontend_protocol_records.h"
#include "core/storages/local_contacts_storage_interface.h"

#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

class CoreThread;
class ErrorsReportsApiInterface;
class LocalSettingsStorageInterface;

namespace CoreApi {
class AccountModelInternalInterface;
class CoreStateGeneratedInterface;
class PlatformInterface;
class StateDispatcherInterface;
} // namespace CoreApi

namespace zorbel {
class LocalContactsUnencryptedStorageInterface;
}

Q_DECLARE_LOGGING_CATEGORY(lcContactsModel)

// The user's contacts in memory over the encrypted contacts storage: every contact once by id and
// under each of its credential hashes (a hash two contacts share belongs to the one indexed last),
// both indexes sharing one record per contact. Other core services reach users through the id and
// hash conversion of ContactIdHashConverterInterface.
//
// Core execution thread: every operation, slot and index access runs there. The server API lives
// on ServerConnectionThread; its answers arrive queued. Only addNewContact (and so
// addNewRegisteredContact) may be called from another thread. Nothing here locks.
class ContactsModel : public ContactsModelInterface
{
    Q_OBJECT
public:
    // A session of the address-book import waiting for the server.
    struct ImportContactsFromAddressbookResultData
    {
        qint64 sessionId = 0;
        qint64 importedContactsCount = 0;
        qint64 receivedContactsCount = 0;
        qint64 potentialContactsCount = 0;
    };

    // Any thread; the model moves itself to `thread` when there is one.
    ContactsModel(const std::shared_ptr<CoreThread> &thread,
                  std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
                  std::shared_ptr<ContactsServerApiInterface> contactsServerApi,
                  std::shared_ptr<LocalContactsStorageInterface> localContactsStorage,
                  std::shared_ptr<zorbel::LocalContactsUnencryptedStorageInterface> localContactsUnencryptedStorage,
                  std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
                  std::shared_ptr<LocalSettingsStorageInterface> localSettingsStorage,
                  std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi,
                  std::shared_ptr<CoreApi::PlatformInterface> platform);
    ~ContactsModel() override;

    // Any thread. SHA-256 of the lower-cased login in UTF-8, 32 raw bytes: how the server knows a
    // user, and the hash stored for a login credential. The server API computes it the same way.
    static QByteArray makeLoginHash(const QString &login);

    // --- Id and hash conversion (contactsmodel_conversion.cpp)
    using ContactsModelInterface::isContactBlocked;
    QByteArray getHash(qint64 contactId) override;
    qint64 getId(const QByteArray &loginHash) override;
    QPair<qint64, QString> getIdAndName(const QByteArray &loginHash) override;
    bool isContactBlocked(const QByteArray &loginHash) override;
    utility::optional<qint64> getIdQuery(const ContactByHashQuery &query) override;
    qint64 getMyId() override;
    QByteArray getMyHash() override;
    qint64 getMyDeviceHash() override;
    bool isImportSessionKnown(qint64 sessionId) override;
    LookupResult getContactIdBySaltedHash(const QByteArray &saltedHash, qint64 &id) override;

    // --- Per-contact getters (contactsmodel_queries.cpp)
    LookupResult getContactName(qint64 id, QString &name) override;
    LookupResult getContactDisplayName(qint64 id, QString &name) override;
    LookupResult getContactCompany(qint64 id, QString &company) override;
    LookupResult getContactSmallAvatar(qint64 id, QByteArray &avatar) override;
    LookupResult getContactKnownCredentials(qint64 id, QList<CoreApi::Credential> &credentials) override;
    LookupResult getContactHash(qint64 id, QByteArray &hash) override;
    LookupResult isContactRegistered(qint64 id, bool &value) override;
    LookupResult isContactAuthorized(qint64 id, bool &value) override;
    LookupResult isContactBlocked(qint64 id, bool &value) override;
    LookupResult isContactFavorites(qint64 id, bool &value) override;
    LookupResult isContactInvited(qint64 id, bool &value) override;
    LookupResult isContactHidden(qint64 id, bool &value) override;
    LookupResult isContactNeedUpdate(qint64 id, bool &value) override;
    LookupResult getContactLastQuery(qint64 id, QDateTime &time) override;
    LookupResult getContactInfo(qint64 id, CoreApi::ContactInfo &info) override;
    LookupResult getContactColorId(qint64 id, qint64 &colorId) override;
    utility::optional<qint64> getSupportContactIdInfo() override;
    const ContactRecoveryProgress &getCurrentRecoveryProgress() override;

    // --- Lists (contactsmodel_lists.cpp)
    void getContactsList(QList<qint64> &ids) override;
    void getContactsListFiltered(const QString &filter, QList<qint64> &ids) override;
    void getContactsListSorted(QList<qint64> &ids, CoreApi::SortingOrder order, const QString &filter) override;
    // Contacts that are not hidden; blocked ones count.
    qint64 getVisibleContactsCount();

    // --- Adding (contactsmodel_add.cpp)
    AddResult addNewContact(const QList<CoreApi::Credential> &credentials, qint64 &id) override;
    // Any thread, as the form above; 2 also when the call cannot run on the model's thread.
    AddResult addNewContact(const QList<CoreApi::Credential> &credentials, bool registered, qint64 &id);
    AddResult addNewRegisteredContact(const CoreApi::Credential &credential, qint64 &id) override;
    AddResult addNewRegisteredContactByHash(const QByteArray &hash, qint64 &id) override;
    AddResult addRegisteredContactFullData(const CoreApi::Credential &credential, const QString &name,
                                           const QString &company, const utility::optional<QByteArray> &photo,
                                           qint64 &id, const utility::optional<QByteArray> &bigPhoto) override;
    AddFoundResult addFoundContact(qint64 id) override;
    void requestAddContactWithDataByOriginHash(const QByteArray &hash, ContactLoaded onDone, bool keepHidden) override;
    void requestAddContactAndUpdate(const QByteArray &loginHash, ContactLoaded done, bool keepHidden) override;

    // --- Updating (contactsmodel_update.cpp)
    UpdateResult updateContactNameStrings(qint64 id, const QString &name, const QString &company, bool local) override;
    UpdateResult updateContactRegistered(const QByteArray &hash, bool registered) override;
    UpdateResult updateContactAuthorized(qint64 id, bool authorized) override;
    UpdateResult updateContactFavorites(qint64 id, bool favorites) override;
    UpdateResult updateContactInvited(qint64 id, bool invited) override;
    UpdateResult updateContactFound(qint64 id, bool found);
    UpdateResult updateContactHidden(qint64 id, bool hidden, bool local) override;
    UpdateResult updateContactLastQuery(qint64 id) override;
    CredentialOriginalResult updateCredentialOriginal(qint64 id, const QByteArray &hash, const QString &original,
                                                      bool &changed) override;
    bool markContactAsSynchronized(const QString &credential) override;

    // --- Removing (contactsmodel_remove.cpp)
    void removeFoundContacts(QList<qint64> &removed) override;
    UpdateResult removeContact(qint64 id) override;

    // --- Salted hashes (contactsmodel_salted_hashes.cpp): each phase over every credential of the
    // contact in one transaction of the unencrypted storage; false when a table call failed or the
    // contact has no credential.
    bool addContactSaltedHashesBEGIN(qint64 id);
    bool addContactSaltedHashesFINISH(qint64 id);
    bool removeContactSaltedHashesBEGIN(const std::shared_ptr<_Contact> &contact);
    bool removeContactSaltedHashesFINISH(const std::shared_ptr<_Contact> &contact);

    // --- Contact list and card sync (contactsmodel_sync.cpp; the card answers in
    // contactsmodel_cards.cpp)
    void requestGetContactList() override;
    void loadRestoredContacts() override;
    void requestContactUpdate(qint64 id) override;
    void requestContactUpdate(qint64 id, UpdateFinished onFinished) override;

    // --- Search (contactsmodel_search.cpp): the answer is callbackContactSearchResult.
    void requestContactSearch(const QString &credential, bool needIgnoreMyContact) override;
    void requestContactSearchByHash(const QByteArray &hash, const QString &credential) override;

    // --- Avatars (contactsmodel_avatars.cpp)
    LookupResult getContactBigAvatar(qint64 id, QByteArray &avatar) override;
    void loadContactBigAvatarToCache(qint64 id) override;
    // With save, 2 when the storage refused the avatar; memory then stays as it was.
    UpdateResult updateContactSmallAvatar(qint64 id, const QByteArray &avatar, bool save, bool notify) override;
    UpdateResult updateContactBigAvatar(qint64 id, const QByteArray &avatar, bool save, bool notify) override;
    void requestContactAvatar(qint64 id) override;

    // --- Block list (contactsmodel_blocklist.cpp)
    // The ids blocked here at once; the continuation later gets the server's list.
    void getBlockedContactsList(QList<qint64> &ids, BlockedListContinuation continuation) override;
    // Sends the change to the server's block list unless localOnly; a refusal puts the previous
    // value back.
    UpdateResult updateContactBlocked(qint64 id, bool blocked, bool localOnly) override;

    // --- Own profile (contactsmodel_profile.cpp): the answer is callbackPublishContactResult.
    void requestPublishContactV2(qint64 id) override;

    // --- Activity (contactsmodel_activity.cpp): NoRegisteredCredential, with nothing sent, for a
    // contact no registered credential names.
    CoreApi::APIResult sendMyActivityToContact(qint64 id, CoreApi::ChatActivity activity) override;

    // --- Address-book import (contactsmodel_import.cpp; contactsmodel_phone_number.cpp for the
    // number). False, and callbackImportContactsFromAddressbookResult(false, 0), without an account
    // or for a malformed string; otherwise true, and the result follows once the server has
    // answered and every card it announced has arrived.
    bool sendImportContactsFromAddressbook(qint64 contactsCount, const QString &data, int *newContacts) override;
    // As zorbel::contacts::parseContactsDataString.
    bool parseContactsDataString(const QString &data, QList<_ContactSync> *entries, qint64 *credentials,
                                 _ContactSync::Format format, qint64 *duplicates);
    // Digits of a phone number, with a country prefix when international; empty when the text does
    // not read as one.
    QString normalizePhoneNumber(const QString &phone, bool international);

    // --- Special contacts (contactsmodel_special.cpp)
    qint64 addHiddenContact(const QByteArray &loginHash, const QString &name, const QString &company) override;
    void keepChatMember(qint64 contactId) override;
    // In memory only, under ids from -3 down and outside the hash index: 0 added, 1 a contact or a
    // commentator already has the hash (its id is written), 2 an empty hash.
    AddResult addCommentatorContact(const QByteArray &hash, const QByteArray &card, qint64 &id) override;
    // The deployment's three predefined users, each added once.
    void addPredefinedContacts() override;

public slots:
    void onProfileUpdated(const QByteArray &userHash) override;
    void onProfileUpdatedV2(const QByteArray &userHash, const QByteArray &vCardData) override;
    void onImportContactsFromAddressbookData(qint64 sessionId, const QList<QByteArray> &data,
                                             std::function<void()> onSuccess) override;
    void onContactUpdatedOnOtherDevice() override;
    void onUserJoinedMessenger(const QByteArray &joinedUserLoginHash, const QByteArray &joinedUserVCard) override;
    void onContactListImported() override;

    // The server API's answers, each in its area's file.
    // A user card, first of its two slots: to the refresh and the search that asked for it.
    void onGetUserVCardResultInternal(QByteArray loginHash, ContactsServerApiInterface::GetFromServerResult result,
                                      ContactsServerApiInterface::VCard vCard);
    void onGetUserAvatarResult(QByteArray loginHash, ContactsServerApiInterface::GetFromServerResult result,
                               QByteArray avatar);
    void onPublishMyVCardResultInternal(ContactsServerApiInterface::PublishMyVCardResult result);
    void onUserActivityReceivedInternal(QByteArray senderHash, CoreApi::ChatActivity activity);
    void onBlockedContactsListReceived(qulonglong opaqueData, ContactsServerApiInterface::BlockListResult result,
                                       QList<QByteArray> blockList);
    void onAddContactToBlockListResult(qulonglong opaqueData, ContactsServerApiInterface::BlockListResult result);
    void onRemoveContactFromBlockListResult(qulonglong opaqueData, ContactsServerApiInterface::BlockListResult result);
    // contactsmodel.cpp: follows the core's online and importing flags.
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);
    void ImportContactsFromAddressbookResult(qlonglong sessionId,
                                             ContactsServerApiInterface::GetFromServerResult result,
                                             qlonglong importedContactsCount, qlonglong potentialContactsCount,
                                             qlonglong errorcode);
    void onGetContactListResult(QList<ContactListRecord> contacts,
                                ContactsServerApiInterface::GetFromServerResult result);
    // The user's own card of a contact: the answer to a local list entry.
    void onGetContactVCardResult(QByteArray loginHash, ContactsServerApiInterface::GetFromServerResult result,
                                 ContactsServerApiInterface::VCard vCard);
    // A user card, second of its two slots: moves the list fetch on.
    void onGetUserVCardResult(QByteArray loginHash, ContactsServerApiInterface::GetFromServerResult result,
                              ContactsServerApiInterface::VCard vCard);
    void onGetContactAvatarResult(QByteArray loginHash, ContactsServerApiInterface::GetFromServerResult result,
                                  QByteArray avatar);

protected:
    // contactsmodel.cpp
    bool doInitialize() override;
    void doDeinitialize() override;

    // --- Look-ups for the model's own areas (contactsmodel_queries.cpp); empty when none.
    std::shared_ptr<_Contact> getContactByContactId(qint64 id) const;
    std::shared_ptr<_Contact> getContactByCredentialHash(const QByteArray &hash) const;
    static QString getContactDisplayNameInternal(const std::shared_ptr<_Contact> &contact);
    static QByteArray getContactRegisteredHash(const std::shared_ptr<_Contact> &contact);
    static QString getContactRegisteredOriginal(const std::shared_ptr<_Contact> &contact);
    // contactsmodel_lists.cpp: the contact's sort key, made again first when its display name has
    // become another text since.
    static const LowerCaseSortKey &sortKeyOf(const std::shared_ptr<_Contact> &contact);

private:
    using SaltedHashStep = bool (zorbel::LocalContactsUnencryptedStorageInterface::*)(const QByteArray &);
    using FlagWrite = bool (LocalContactsStorageInterface::*)(qint64, bool);
    using GetFromServerResult = ContactsServerApiInterface::GetFromServerResult;
    using VCard = ContactsServerApiInterface::VCard;

    // A block or unblock request waiting for the server.
    struct BlockRequest
    {
        qint64 contactId = 0;
        bool previous = false;
    };

    // contactsmodel.cpp
    void loadContacts();
    // Puts the stored contacts that memory does not hold into the indexes -> their ids. The salted
    // hashes of the blocked ones go into `blockedSaltedHashes` when it is given.
    QList<qint64> adoptStoredContacts(QSet<QByteArray> *blockedSaltedHashes);
    // contactsmodel_add.cpp
    void markNeedUpdateAvatar(const std::shared_ptr<_Contact> &contact);
    // contactsmodel_salted_hashes.cpp
    bool applySaltedHashes(const char *operation, const std::shared_ptr<_Contact> &contact, SaltedHashStep step);

    // contactsmodel_sync.cpp
    void fetchContact();
    // Asks for the user's card unless a refresh or a search of the hash already did: one answer
    // serves both.
    void sendUserVCardRequest(const QByteArray &hash, const QString &original);
    // The recovery state of a failed list or card answer, announced.
    void setRecoveryFailed(GetFromServerResult result);
    // contactsmodel_cards.cpp
    // The contact as a card: name, company, small avatar and every credential.
    static VCard cardOf(const _Contact &contact);
    void processAsUpdateResult(qint64 contactId, const VCard &vCard, GetFromServerResult result);
    // The contact that owns the first of the card's credentials found; empty when none is.
    std::shared_ptr<_Contact> getContactByCard(const VCard &vCard) const;
    // The card's credentials become the contact's, registered, stored and indexed.
    void replaceCredentials(const std::shared_ptr<_Contact> &contact, const VCard &vCard);
    // A card's small avatar replaces the contact's, set locally when local, and the big one is
    // dropped; false when the storage refused it, and memory is then as it was.
    bool storeCardPhoto(const std::shared_ptr<_Contact> &contact, const QByteArray &photo, bool local);
    // The flag in storage, then in memory when the write succeeded.
    bool storeFlag(const std::shared_ptr<_Contact> &contact, bool _Contact::*field, FlagWrite write, bool value);
    // Ends the fetching-contact-data state once no search, card, avatar or publication is left.
    void finishFetchingContactData();
    // contactsmodel_search.cpp
    void processAsSearchResult(const VCard &vCard, GetFromServerResult result);
    // contactsmodel_blocklist.cpp
    void onBlockListRequestAnswered(const char *operation, qulonglong opaqueData,
                                    ContactsServerApiInterface::BlockListResult result);
    // contactsmodel_profile.cpp: the own avatars as stored, announced.
    void restoreOwnAvatar(const std::shared_ptr<_Contact> &own);
    // contactsmodel_import.cpp
    // The server's card of an imported entry's user: the contact added or shown, and the card and
    // the address book's pictures applied.
    void takeImportedCard(const VCard &vCard, const QList<_ContactSync> &stored);
    // Reports the session, answers the caller and forgets the session.
    void completeImportSession(qint64 sessionId);

    std::shared_ptr<ContactsServerApiInterface> contactsServerApi_;
    std::shared_ptr<LocalContactsStorageInterface> localContactsStorage_;
    std::shared_ptr<zorbel::LocalContactsUnencryptedStorageInterface> localContactsUnencryptedStorage_;
    std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel_;
    std::shared_ptr<LocalSettingsStorageInterface> localSettingsStorage_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;
    QHash<qint64, std::shared_ptr<_Contact>> contactsById_;
    QHash<QByteArray, std::shared_ptr<_Contact>> contactsByHash_;
    QHash<qint64, QByteArray> bigAvatarCache_;
    // Searches in flight: login hash to the text searched.
    QHash<QByteArray, QString> searchRequests_;
    // Card refreshes and avatar requests in flight: login hash to contact id.
    QHash<QByteArray, qint64> updateRequests_;
    // The hashes whose user card was asked for and has not been answered: a refresh and a search
    // of one hash share its request.
    QSet<QByteArray> userVCardRequests_;
    QHash<qint64, int> updateRetries_;
    QHash<qint64, std::shared_ptr<ImportContactsFromAddressbookResultData>> importSessions_;
    QList<qint64> blockedContactIds_;
    BlockedListContinuation blockedListCallback_;
    // Block and unblock requests by their opaque; 0 is the block list's own request.
    QHash<quint64, BlockRequest> blockRequests_;
    quint64 lastBlockRequestOpaque_ = 0;
    bool publishInProgress_ = false;
    bool online_ = false;
    // Set by the contacts storage from whichever thread it emits on, read here: shared with the
    // handler, so a late emission never writes into a model that is gone.
    std::shared_ptr<std::atomic<bool>> ownVCardPublishPending_;
    bool supportContactKnown_ = false;
    qint64 supportContactId_ = -1;
    // Commentator contacts take ids counting down from -3.
    qint64 nextCommentatorContactId_ = -2;
    // Each commentator's id under its hash, so that an author met again is the same contact.
    QHash<QByteArray, qint64> commentatorContactsByHash_;
    std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi_;
    std::shared_ptr<CoreApi::PlatformInterface> platform_;
    // Contacts whose avatar must be refreshed, one card request at a time.
    QList<qint64> avatarUpdateQueue_;
    utility::optional<ContactListRecord> fetchedContactRecord_;
    QSet<QByteArray> serverContactHashes_;
    QList<ContactListRecord> pendingContactRecords_;
    ContactRecoveryProgress recoveryProgress_;
    bool importingAccountData_ = false;
    bool contactListImported_ = false;
    // Refreshes asked for while offline, replayed once online and not importing account data.
    QList<qint64> deferredUpdates_;
};
