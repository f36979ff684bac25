#pragma once

#include "core/components/corecomponent.h"
#include "core/controllers/api/contacts_listeners.h"
#include "core/types/api_result.h"
#include "core/types/chat_activity.h"
#include "core/types/contact_types.h"
#include "core/types/credential_types.h"
#include "core/utils/cancellation.h"
#include "core/utils/delegate.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace CoreApi {

using AddContactByHashResultDelegate = Delegate<CoreApi::AddContactByHashResult, long long>;
using BlockedContactsListDelegate = Delegate<QList<long long> const &>;
using ImportContactsFromAddressbookDelegate = Delegate<bool, long long>;

// The public contacts API: adding, removing and changing contacts, their lists, getters and search,
// the address-book import and the records that list views show. The contacts themselves live in
// the contacts model; results come back as return values, through the continuations above or as
// the callback signals.
//
// The implementation lives on CoreExecutionThread and every operation is called there, except
// where an operation says otherwise. The signals are emitted there too.
class ContactsGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // Any thread. The largest small and big avatar, in bytes, that updateContactAvatarV2 accepts.
    virtual qint64 getSmallAvatarMaxSize() = 0;
    virtual qint64 getBigAvatarMaxSize() = 0;
    // True, with the getter's code, when the contact's small avatar is empty.
    virtual CoreApi::BoolResult isContactSmallAvatarEmpty(qlonglong contactId) = 0;
    // Any thread. Cancels every contact-record request not yet answered.
    virtual void cancelAllContactsRequests() = 0;
    // Any thread. The record goes to the listener on UIInterchangeThread unless the returned
    // disposer is disposed first.
    virtual std::shared_ptr<CoreApi::Disposer>
    requestContactRecordData(qlonglong contactId, const std::shared_ptr<CoreApi::GetContactRecordListener> &listener)
        = 0;

public slots:
    // The add operations return the contact's id, 0 when none was made or found.
    virtual qlonglong addNewContact(QList<CoreApi::Credential> credentials) = 0;
    virtual qlonglong addNewRegisteredContact(QString credentialOriginal) = 0;
    virtual bool addFoundContact(qlonglong contactId) = 0;
    virtual qlonglong addRegisteredContactFullData(const CoreApi::Credential &credential, QString name, QString company,
                                                   utility::optional<QByteArray> encodedImage)
        = 0;
    virtual qlonglong addRegisteredContactFullDataV2(const CoreApi::Credential &credential, QString name,
                                                     QString company, utility::optional<QByteArray> encodedBigAvatar,
                                                     utility::optional<QByteArray> encodedSmallAvatar)
        = 0;
    virtual void addContactByHash(QByteArray hash, CoreApi::AddContactByHashResultDelegate delegate) = 0;
    virtual bool removeContact(qlonglong contactId) = 0;
    virtual bool updateContactNameStrings(qlonglong contactId, QString name, QString company) = 0;
    virtual bool updateContactPhoto(qlonglong contactId, utility::optional<QByteArray> encodedImage) = 0;
    virtual CoreApi::UpdateAvatarResult updateContactAvatarV2(qlonglong contactId,
                                                              utility::optional<QByteArray> encodedBigAvatar,
                                                              utility::optional<QByteArray> encodedSmallAvatar)
        = 0;
    virtual bool updateContactAuthorized(qlonglong contactId, bool value) = 0;
    virtual bool updateContactBlocked(qlonglong contactId, bool value) = 0;
    virtual bool updateContactFavorites(qlonglong contactId, bool value) = 0;
    virtual bool updateContactInvited(qlonglong contactId, bool value) = 0;

    // Neither hidden nor blocked contacts appear in these lists.
    virtual QList<qint64> getContactsList() = 0;
    virtual QList<qint64> getContactsListFiltered(QString filter) = 0;
    virtual QList<qint64> getContactsListSorted(CoreApi::SortingOrder order) = 0;
    virtual QList<qint64> getContactsListFilteredSorted(QString filter, CoreApi::SortingOrder order) = 0;
    // The block list held here at once; the server's list later goes to the continuation, once.
    virtual QList<qint64> getBlockedContactsList(CoreApi::BlockedContactsListDelegate blockedListDelegate) = 0;
    // The server's list comes as callbackBlockedContactsListResult.
    virtual void requestBlockedContactsList() = 0;
    // 0 without an account.
    virtual qlonglong getMyContactId() = 0;
    virtual CoreApi::StringResult getContactName(qlonglong contactId) = 0;
    virtual CoreApi::StringResult getContactCompany(qlonglong contactId) = 0;
    virtual CoreApi::StringResult getContactDisplayName(qlonglong contactId) = 0;
    virtual CoreApi::ByteArrayResult getContactPhoto(qlonglong contactId) = 0;
    // The small avatar while the big one is fetched from the server.
    virtual CoreApi::ByteArrayResult getContactBigAvatarV2(qlonglong contactId) = 0;
    virtual CoreApi::ByteArrayResult getContactSmallAvatarV2(qlonglong contactId) = 0;
    virtual CoreApi::CredentialListResult getContactKnownCredentials(qlonglong contactId) = 0;
    virtual CoreApi::ByteArrayResult getContactHash(qlonglong contactId) = 0;
    virtual CoreApi::BoolResult isContactRegistered(qlonglong contactId) = 0;
    virtual CoreApi::BoolResult isContactAuthorized(qlonglong contactId) = 0;
    virtual CoreApi::BoolResult isContactBlocked(qlonglong contactId) = 0;
    virtual CoreApi::BoolResult isContactFavorites(qlonglong contactId) = 0;
    virtual CoreApi::BoolResult isContactInvited(qlonglong contactId) = 0;
    // True for a contact that is not hidden.
    virtual CoreApi::BoolResult inContactsList(qlonglong contactId) = 0;
    virtual CoreApi::ContactInfoResult getContactInfo(qlonglong contactId) = 0;
    // The answer comes as callbackContactSearchResult.
    virtual void requestContactSearch(QString credential) = 0;
    // With needIgnoreMyContact, the user's own credential is not found.
    virtual void requestContactSearchV2(QString credential, bool needIgnoreMyContact) = 0;
    virtual CoreApi::APIResult sendMyActivityToContact(qlonglong contactId, CoreApi::ChatActivity activity) = 0;
    // The answer comes as callbackPublishContactResult.
    virtual void requestPublishMyContactV2() = 0;
    // The answer comes as callbackContactUpdateResult.
    virtual void requestContactUpdate(qlonglong contactId) = 0;
    // The view model goes to the listener on UIInterchangeThread.
    virtual void
    requestSortedByNameContactsRecordsDataVM(std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> callback)
        = 0;
    // Any thread. The continuation learns whether the address book was taken and how many entries
    // the server reported.
    virtual void sendImportContactsFromAddressbook(qlonglong contactsCount, QString contactsData,
                                                   CoreApi::ImportContactsFromAddressbookDelegate delegate)
        = 0;
    // The argument is a contact id.
    virtual CoreApi::Int64Result getContactColorId(qlonglong chatId) = 0;
    // InvalidId and -1 until a support contact is known.
    virtual CoreApi::Int64Result getSupportContactId() = 0;

signals:
    void callbackContactAdded(qlonglong contactId);
    void callbackContactRemoved(qlonglong contactId);
    void callbackContactChanged(qlonglong contactId, CoreApi::ContactChangedField changeDetails);
    void callbackUserActivityReceived(qlonglong contactId, CoreApi::ChatActivity activity);
    void callbackContactSearchResult(qlonglong contactId, CoreApi::SearchContactResult result);
    void callbackPublishContactResult(CoreApi::PublishContactResult result);
    void callbackContactUpdateResult(qlonglong contactId, CoreApi::UpdateContactResult result);
    void callbackBlockedContactsListResult(QList<qint64> blockedContacts);
    void callbackUserJoinedMessenger(QString credential);
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::AddContactByHashResultDelegate)
Q_DECLARE_METATYPE(CoreApi::BlockedContactsListDelegate)
Q_DECLARE_METATYPE(CoreApi::ImportContactsFromAddressbookDelegate)
