#pragma once

// The contacts model as the calls controller asks it, over a FakeContactIdHashConverter that holds
// the contacts: the converter's operations are the converter's, contact additions by hash go to
// its requestAddContactAndUpdate (and answer as its loadMode says), a contact's login hash and
// block flag are the converter's record of it. Salted hashes are the test's table.
//
//   auto converter = std::make_shared<FakeContactIdHashConverter>();
//   auto contacts = std::make_shared<FakeContactsModel>(converter);   call initialize()
//   contacts->saltedHashes.insert(salted, 7)     getContactIdBySaltedHash finds contact 7
//   contacts->log                                each request with its arguments
// Every other operation answers nothing, or 1 (unknown). The test's thread, which the controller
// shares.

#include "call_log.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "fake_contact_id_hash_converter.h"

#include <QHash>

#include <memory>

class FakeContactsModel : public ContactsModelInterface
{
    Q_OBJECT
public:
    explicit FakeContactsModel(std::shared_ptr<FakeContactIdHashConverter> converter);

    CallLog log;
    QHash<QByteArray, qint64> saltedHashes;

    LookupResult getContactIdBySaltedHash(const QByteArray &saltedHash, qint64 &id) override;
    LookupResult getContactHash(qint64 id, QByteArray &hash) override;
    LookupResult isContactBlocked(qint64 id, bool &value) override;
    void requestAddContactWithDataByOriginHash(const QByteArray &hash, ContactLoaded onDone, bool keepHidden) override;
    LookupResult getContactDisplayName(qint64 id, QString &name) override;

    // The converter's.
    QByteArray getHash(qint64 contactId) override { return converter_->getHash(contactId); }
    qint64 getId(const QByteArray &loginHash) override { return converter_->getId(loginHash); }
    QPair<qint64, QString> getIdAndName(const QByteArray &loginHash) override
    {
        return converter_->getIdAndName(loginHash);
    }
    bool isContactBlocked(const QByteArray &loginHash) override { return converter_->isContactBlocked(loginHash); }
    utility::optional<qint64> getIdQuery(const ContactByHashQuery &query) override
    {
        return converter_->getIdQuery(query);
    }
    qint64 getMyId() override { return converter_->getMyId(); }
    QByteArray getMyHash() override { return converter_->getMyHash(); }
    qint64 getMyDeviceHash() override { return converter_->getMyDeviceHash(); }
    bool isImportSessionKnown(qint64 sessionId) override { return converter_->isImportSessionKnown(sessionId); }
    void requestAddContactAndUpdate(const QByteArray &loginHash, ContactLoaded done, bool keepHidden) override
    {
        converter_->requestAddContactAndUpdate(loginHash, std::move(done), keepHidden);
    }
    qint64 addHiddenContact(const QByteArray &loginHash, const QString &name, const QString &company) override
    {
        return converter_->addHiddenContact(loginHash, name, company);
    }
    void keepChatMember(qint64 contactId) override { converter_->keepChatMember(contactId); }
    void onProfileUpdated(const QByteArray &) override { }
    void onProfileUpdatedV2(const QByteArray &, const QByteArray &) override { }
    void onImportContactsFromAddressbookData(qint64, const QList<QByteArray> &, std::function<void()>) override { }
    void onContactUpdatedOnOtherDevice() override { }
    void onUserJoinedMessenger(const QByteArray &, const QByteArray &) override { }
    void onContactListImported() override { }

    // Not asked by the calls controller.
    AddResult addNewContact(const QList<CoreApi::Credential> &, qint64 &) override { return AddResult::Exists; }
    AddResult addNewRegisteredContact(const CoreApi::Credential &, qint64 &) override { return AddResult::Exists; }
    AddResult addNewRegisteredContactByHash(const QByteArray &, qint64 &) override { return AddResult::Exists; }
    AddResult addRegisteredContactFullData(const CoreApi::Credential &, const QString &, const QString &,
                                           const utility::optional<QByteArray> &, qint64 &,
                                           const utility::optional<QByteArray> &) override
    {
        return AddResult::Exists;
    }
    AddResult addCommentatorContact(const QByteArray &, const QByteArray &, qint64 &) override
    {
        return AddResult::Exists;
    }
    AddFoundResult addFoundContact(qint64) override { return AddFoundResult::Unknown; }
    void removeFoundContacts(QList<qint64> &) override { }
    UpdateResult removeContact(qint64) override { return UpdateResult::Unknown; }
    UpdateResult updateContactNameStrings(qint64, const QString &, const QString &, bool) override
    {
        return UpdateResult::Unknown;
    }
    UpdateResult updateContactSmallAvatar(qint64, const QByteArray &, bool, bool) override
    {
        return UpdateResult::Unknown;
    }
    UpdateResult updateContactBigAvatar(qint64, const QByteArray &, bool, bool) override
    {
        return UpdateResult::Unknown;
    }
    UpdateResult updateContactRegistered(const QByteArray &, bool) override { return UpdateResult::Unknown; }
    UpdateResult updateContactAuthorized(qint64, bool) override { return UpdateResult::Unknown; }
    UpdateResult updateContactBlocked(qint64, bool, bool) override { return UpdateResult::Unknown; }
    UpdateResult updateContactFavorites(qint64, bool) override { return UpdateResult::Unknown; }
    UpdateResult updateContactInvited(qint64, bool) override { return UpdateResult::Unknown; }
    UpdateResult updateContactHidden(qint64, bool, bool) override { return UpdateResult::Unknown; }
    UpdateResult updateContactLastQuery(qint64) override { return UpdateResult::Unknown; }
    CredentialOriginalResult updateCredentialOriginal(qint64, const QByteArray &, const QString &, bool &) override
    {
        return CredentialOriginalResult::Unknown;
    }
    void loadContactBigAvatarToCache(qint64) override { }
    void getContactsList(QList<qint64> &) override { }
    void getContactsListFiltered(const QString &, QList<qint64> &) override { }
    void getContactsListSorted(QList<qint64> &, CoreApi::SortingOrder, const QString &) override { }
    void getBlockedContactsList(QList<qint64> &, BlockedListContinuation) override { }
    LookupResult getContactName(qint64, QString &) override { return LookupResult::Unknown; }
    LookupResult getContactCompany(qint64, QString &) override { return LookupResult::Unknown; }
    LookupResult getContactSmallAvatar(qint64, QByteArray &) override { return LookupResult::Unknown; }
    LookupResult getContactBigAvatar(qint64, QByteArray &) override { return LookupResult::Unknown; }
    LookupResult getContactKnownCredentials(qint64, QList<CoreApi::Credential> &) override
    {
        return LookupResult::Unknown;
    }
    LookupResult isContactRegistered(qint64, bool &) override { return LookupResult::Unknown; }
    LookupResult isContactAuthorized(qint64, bool &) override { return LookupResult::Unknown; }
    LookupResult isContactFavorites(qint64, bool &) override { return LookupResult::Unknown; }
    LookupResult isContactInvited(qint64, bool &) override { return LookupResult::Unknown; }
    LookupResult isContactHidden(qint64, bool &) override { return LookupResult::Unknown; }
    LookupResult isContactNeedUpdate(qint64, bool &) override { return LookupResult::Unknown; }
    LookupResult getContactLastQuery(qint64, QDateTime &) override { return LookupResult::Unknown; }
    LookupResult getContactInfo(qint64, CoreApi::ContactInfo &) override { return LookupResult::Unknown; }
    CoreApi::APIResult sendMyActivityToContact(qint64, CoreApi::ChatActivity) override { return {}; }
    void requestContactAvatar(qint64) override { }
    void requestContactSearch(const QString &, bool) override { }
    void requestContactSearchByHash(const QByteArray &, const QString &) override { }
    void requestPublishContactV2(qint64) override { }
    void requestContactUpdate(qint64) override { }
    void requestContactUpdate(qint64, UpdateFinished) override { }
    bool sendImportContactsFromAddressbook(qint64, const QString &, int *) override { return false; }
    bool markContactAsSynchronized(const QString &) override { return false; }
    void addPredefinedContacts() override { }
    LookupResult getContactColorId(qint64, qint64 &) override { return LookupResult::Unknown; }
    utility::optional<qint64> getSupportContactIdInfo() override { return {}; }
    const ContactRecoveryProgress &getCurrentRecoveryProgress() override { return progress_; }
    void requestGetContactList() override { }
    void loadRestoredContacts() override { }

private:
    const std::shared_ptr<FakeContactIdHashConverter> converter_;
    ContactRecoveryProgress progress_;
};
