#pragma once

#include "fake_core_object.h"

#include "core/controllers/api/contacts_generated_interface.h"

#include <QHash>
#include <QMutex>

// The core's contacts area as the contact repository reads it: each getter answers from a small
// table of contacts that the test fills, with the core's unknown-id answer for a contact not
// in it. Every other operation answers empty. Lives on the kit's worker thread; the table methods
// are for any thread.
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
    };

    FakeContactsManager() : CoreApi::ContactsGeneratedInterface(false), FakeCoreObject(this) { }

    // Any thread.
    void setContact(qint64 contactId, const ContactRow &row);
    void setMyContactId(qint64 contactId);

    CoreApi::BoolResult isContactSmallAvatarEmpty(qlonglong contactId) override;
    QList<qint64> getContactsList() override;
    qlonglong getMyContactId() override;
    CoreApi::StringResult getContactCompany(qlonglong contactId) override;
    CoreApi::StringResult getContactDisplayName(qlonglong contactId) override;
    CoreApi::CredentialListResult getContactKnownCredentials(qlonglong contactId) override;
    CoreApi::BoolResult isContactBlocked(qlonglong contactId) override;
    CoreApi::BoolResult inContactsList(qlonglong contactId) override;
    void requestContactSearch(QString credential) override;

    // Not asked by the desktop's contact repository.
    qint64 getSmallAvatarMaxSize() override { return {}; }
    qint64 getBigAvatarMaxSize() override { return {}; }
    void cancelAllContactsRequests() override { }
    std::shared_ptr<CoreApi::Disposer>
    requestContactRecordData(qlonglong, const std::shared_ptr<CoreApi::GetContactRecordListener> &) override
    {
        return {};
    }
    qlonglong addNewContact(QList<CoreApi::Credential>) override { return {}; }
    qlonglong addNewRegisteredContact(QString) override { return {}; }
    bool addFoundContact(qlonglong) override { return {}; }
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
    bool removeContact(qlonglong) override { return {}; }
    bool updateContactNameStrings(qlonglong, QString, QString) override { return {}; }
    bool updateContactPhoto(qlonglong, utility::optional<QByteArray>) override { return {}; }
    CoreApi::UpdateAvatarResult updateContactAvatarV2(qlonglong, utility::optional<QByteArray>,
                                                      utility::optional<QByteArray>) override
    {
        return {};
    }
    bool updateContactAuthorized(qlonglong, bool) override { return {}; }
    bool updateContactBlocked(qlonglong, bool) override { return {}; }
    bool updateContactFavorites(qlonglong, bool) override { return {}; }
    bool updateContactInvited(qlonglong, bool) override { return {}; }
    QList<qint64> getContactsListFiltered(QString) override { return {}; }
    QList<qint64> getContactsListSorted(CoreApi::SortingOrder) override { return {}; }
    QList<qint64> getContactsListFilteredSorted(QString, CoreApi::SortingOrder) override { return {}; }
    QList<qint64> getBlockedContactsList(CoreApi::BlockedContactsListDelegate) override { return {}; }
    void requestBlockedContactsList() override { }
    CoreApi::StringResult getContactName(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactPhoto(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactBigAvatarV2(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactSmallAvatarV2(qlonglong) override { return {}; }
    CoreApi::ByteArrayResult getContactHash(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactRegistered(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactAuthorized(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactFavorites(qlonglong) override { return {}; }
    CoreApi::BoolResult isContactInvited(qlonglong) override { return {}; }
    CoreApi::ContactInfoResult getContactInfo(qlonglong) override { return {}; }
    void requestContactSearchV2(QString, bool) override { }
    CoreApi::APIResult sendMyActivityToContact(qlonglong, CoreApi::ChatActivity) override { return {}; }
    void requestPublishMyContactV2() override { }
    void requestContactUpdate(qlonglong) override { }
    void requestSortedByNameContactsRecordsDataVM(std::shared_ptr<CoreApi::GetRecordListDataViewModelListener>) override
    { }
    void sendImportContactsFromAddressbook(qlonglong, QString, CoreApi::ImportContactsFromAddressbookDelegate) override
    { }
    CoreApi::Int64Result getContactColorId(qlonglong) override { return {}; }
    CoreApi::Int64Result getSupportContactId() override { return {}; }

private:
    ContactRow row(qint64 contactId) const;

    mutable QMutex tableLock_;
    QList<qint64> order_;
    QHash<qint64, ContactRow> contacts_;
    qint64 myContactId_ = 0;
};
