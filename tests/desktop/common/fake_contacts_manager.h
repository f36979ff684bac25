#pragma once

#include "fake_core_object.h"

#include "core/controllers/api/contacts_generated_interface.h"

#include <QHash>

#include <functional>
#include <mutex>

// The core's contacts area as the contact repository and the contact service use it: each getter
// answers from a small table of contacts that the test fills, with the core's unknown-id answer
// for a contact not in it, and each change (add, remove, block, name, avatar) changes the table
// and answers whether the contact is in it. The block list's delegate is answered at once unless
// the test holds it. Every call named here is recorded; every other operation answers empty. Lives
// on the kit's worker thread; the table methods are for any thread.
class FakeContactsManager : public CoreApi::ContactsGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    // One contact's answers; a field left as made answers the unknown-id code.
    struct ContactRow
    {
        CoreApi::StringResult displayName;
        CoreApi::StringResult company;
        CoreApi::BoolResult smallAvatarEmpty;
        CoreApi::BoolResult blocked;
        CoreApi::BoolResult inList;
        CoreApi::CredentialListResult credentials;
        CoreApi::ByteArrayResult smallAvatar;
        CoreApi::ByteArrayResult bigAvatar;
    };

    // The core's byte limits of the two avatars.
    static constexpr qint64 kSmallAvatarLimit = 58100;
    static constexpr qint64 kBigAvatarLimit = 1049076;

    FakeContactsManager() : CoreApi::ContactsGeneratedInterface(false), FakeCoreObject(this) { }

    // Any thread.
    void setContact(qint64 contactId, const ContactRow &row);
    void setMyContactId(qint64 contactId);
    // What getSupportContactId answers; the core's (InvalidId, -1) until set.
    void setSupportContactId(const CoreApi::Int64Result &answer);
    ContactRow contact(qint64 contactId) const;

    CoreApi::BoolResult isContactSmallAvatarEmpty(qlonglong contactId) override;
    QList<qint64> getContactsList() override;
    // The contacts, in table order, whose display name holds the filter in any case.
    QList<qint64> getContactsListFiltered(QString filter) override;
    // The ids whose blocked flag is set, to the delegate too.
    QList<qint64> getBlockedContactsList(CoreApi::BlockedContactsListDelegate blockedListDelegate) override;
    bool addFoundContact(qlonglong contactId) override;
    bool removeContact(qlonglong contactId) override;
    bool updateContactBlocked(qlonglong contactId, bool value) override;
    bool updateContactNameStrings(qlonglong contactId, QString name, QString company) override;
    // Recorded with the id, both images (empty for none) and whether both were present.
    CoreApi::UpdateAvatarResult updateContactAvatarV2(qlonglong contactId,
                                                      utility::optional<QByteArray> encodedBigAvatar,
                                                      utility::optional<QByteArray> encodedSmallAvatar) override;
    CoreApi::ByteArrayResult getContactBigAvatarV2(qlonglong contactId) override;
    CoreApi::ByteArrayResult getContactSmallAvatarV2(qlonglong contactId) override;
    CoreApi::Int64Result getSupportContactId() override;
    void requestPublishMyContactV2() override;
    void requestContactSearchV2(QString credential, bool needIgnoreMyContact) override;
    qint64 getSmallAvatarMaxSize() override { return kSmallAvatarLimit; }
    qint64 getBigAvatarMaxSize() override { return kBigAvatarLimit; }
    qlonglong getMyContactId() override;
    CoreApi::StringResult getContactCompany(qlonglong contactId) override;
    CoreApi::StringResult getContactDisplayName(qlonglong contactId) override;
    CoreApi::CredentialListResult getContactKnownCredentials(qlonglong contactId) override;
    CoreApi::BoolResult isContactBlocked(qlonglong contactId) override;
    CoreApi::BoolResult inContactsList(qlonglong contactId) override;
    void requestContactSearch(QString credential) override;

    // Not asked by the desktop.
    void cancelAllContactsRequests() override { }
    std::shared_ptr<CoreApi::Disposer>
    requestContactRecordData(qlonglong, const std::shared_ptr<CoreApi::GetContactRecordListener> &) override
    {
        return {};
    }
    qlonglong addNewContact(QList<CoreApi::Credential>) override { return {}; }
    qlonglong addNewRegisteredContact(QString) override { return {}; }
    qlonglong addRegisteredContactFullData(const CoreApi::Credential &, QString, QString,
                                           utility::optional<QByteArray>) override
    {
        return {};
    }
    qlonglong addRegisteredContactFullDataV2(const CoreApi::Credential &, QString, QString,
                                             utility::optional<QByteArray>, utility::optional<QByteArray>) override
    {
        return {};
    }
    void addContactByHash(QByteArray, CoreApi::AddContactByHashResultDelegate) override { }
    bool updateContactPhoto(qlonglong, utility::optional<QByteArray>) override { return {}; }
    bool updateContactAuthorized(qlonglong, bool) override { return {}; }
    bool updateContactFavorites(qlonglong, bool) override { return {}; }
    bool updateContactInvited(qlonglong, bool) override { return {}; }
    QList<qint64> getContactsListSorted(CoreApi::SortingOrder) override { return {}; }
    QList<qint64> getContactsListFilteredSorted(QString, CoreApi::SortingOrder) override { return {}; }
    void requestBlockedContactsList() override { }
    CoreApi::StringResult getContactName(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactPhoto(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactHash(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactRegistered(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactAuthorized(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactFavorites(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactInvited(qlonglong) override { return {}; }
    CoreApi::ContactInfoResult getContactInfo(qlonglong) override { return {}; }
    CoreApi::APIResult sendMyActivityToContact(qlonglong, CoreApi::ChatActivity) override { return {}; }
    void requestContactUpdate(qlonglong) override { }
    void requestSortedByNameContactsRecordsDataVM(std::shared_ptr<CoreApi::GetRecordListDataViewModelListener>) override
    { }
    void sendImportContactsFromAddressbook(qlonglong, QString, CoreApi::ImportContactsFromAddressbookDelegate) override
    { }
    CoreApi::Int64Result getContactColorId(qlonglong) override { return {}; }

private:
    ContactRow row(qint64 contactId) const;
    // Changes the row of a contact in the table -> whether it is there.
    bool change(qint64 contactId, const std::function<void(ContactRow &)> &edit);

    mutable std::mutex tableLock_;
    QList<qint64> order_;
    QHash<qint64, ContactRow> contacts_;
    qint64 myContactId_ = 0;
    CoreApi::Int64Result supportContactId_ {CoreApi::APIResult::InvalidId, -1};
};
