#pragma once

#include "core/controllers/api/contacts_generated_interface.h"

#include <QList>
#include <QLoggingCategory>

#include <memory>
#include <mutex>
#include <vector>

class ContactsModelInterface;
class CoreThread;

namespace CoreApi {

class AccountModelInternalInterface;

Q_DECLARE_LOGGING_CATEGORY(lcContactsController)

// The public contacts API over the contacts model, which holds every contact: the controller checks
// and converts the arguments, calls the model directly and turns its answers and signals into the
// API's answers and signals. It keeps only the sorted view model, the pending record requests and
// the continuations waiting for the server's block list.
//
// Lives on CoreExecutionThread, the contacts model's thread; every operation runs there unless it
// says otherwise. The sorted view model lives on UIInterchangeThread, where it is built and changed
// and where the listeners are called; the contact data it needs is read here and sent along.
class ContactsController : public ContactsGeneratedInterface, public std::enable_shared_from_this<ContactsController>
{
    Q_OBJECT
public:
    ContactsController(std::shared_ptr<CoreThread> thread, const std::shared_ptr<CoreThread> &uiInterchangeThread,
                       std::shared_ptr<AccountModelInternalInterface> accountModel,
                       std::shared_ptr<ContactsModelInterface> contactsModel);
    ~ContactsController() override;

    // The SHA-256 digest of the UTF-8 of the lower-cased text: how a credential is known.
    static QByteArray credentialHash(const QString &credentialOriginal);

    qint64 getSmallAvatarMaxSize() override;
    qint64 getBigAvatarMaxSize() override;
    CoreApi::BoolResult isContactSmallAvatarEmpty(qlonglong contactId) override;
    void cancelAllContactsRequests() override;
    std::shared_ptr<CoreApi::Disposer>
    requestContactRecordData(qlonglong contactId,
                             const std::shared_ptr<CoreApi::GetContactRecordListener> &listener) override;

    // Any thread. The record requests whose disposer somebody still holds, or that were made since
    // the last such count; for tests.
    int pendingContactRecordRequestCount() const;

public slots:
    qlonglong addNewContact(QList<CoreApi::Credential> credentials) override;
    qlonglong addNewRegisteredContact(QString credentialOriginal) override;
    bool addFoundContact(qlonglong contactId) override;
    qlonglong addRegisteredContactFullData(const CoreApi::Credential &credential, QString name, QString company,
                                           utility::optional<QByteArray> encodedImage) override;
    qlonglong addRegisteredContactFullDataV2(const CoreApi::Credential &credential, QString name, QString company,
                                             utility::optional<QByteArray> encodedBigAvatar,
                                             utility::optional<QByteArray> encodedSmallAvatar) override;
    void addContactByHash(QByteArray hash, CoreApi::AddContactByHashResultDelegate delegate) override;
    bool removeContact(qlonglong contactId) override;
    bool updateContactNameStrings(qlonglong contactId, QString name, QString company) override;
    bool updateContactPhoto(qlonglong contactId, utility::optional<QByteArray> encodedImage) override;
    CoreApi::UpdateAvatarResult updateContactAvatarV2(qlonglong contactId,
                                                      utility::optional<QByteArray> encodedBigAvatar,
                                                      utility::optional<QByteArray> encodedSmallAvatar) override;
    bool updateContactAuthorized(qlonglong contactId, bool value) override;
    bool updateContactBlocked(qlonglong contactId, bool value) override;
    bool updateContactFavorites(qlonglong contactId, bool value) override;
    bool updateContactInvited(qlonglong contactId, bool value) override;

    QList<qint64> getContactsList() override;
    QList<qint64> getContactsListFiltered(QString filter) override;
    QList<qint64> getContactsListSorted(CoreApi::SortingOrder order) override;
    QList<qint64> getContactsListFilteredSorted(QString filter, CoreApi::SortingOrder order) override;
    QList<qint64> getBlockedContactsList(CoreApi::BlockedContactsListDelegate blockedListDelegate) override;
    void requestBlockedContactsList() override;
    qlonglong getMyContactId() override;
    CoreApi::StringResult getContactName(qlonglong contactId) override;
    CoreApi::StringResult getContactCompany(qlonglong contactId) override;
    CoreApi::StringResult getContactDisplayName(qlonglong contactId) override;
    CoreApi::ByteArrayResult getContactPhoto(qlonglong contactId) override;
    CoreApi::ByteArrayResult getContactBigAvatarV2(qlonglong contactId) override;
    CoreApi::ByteArrayResult getContactSmallAvatarV2(qlonglong contactId) override;
    CoreApi::CredentialListResult getContactKnownCredentials(qlonglong contactId) override;
    CoreApi::ByteArrayResult getContactHash(qlonglong contactId) override;
    CoreApi::BoolResult isContactRegistered(qlonglong contactId) override;
    CoreApi::BoolResult isContactAuthorized(qlonglong contactId) override;
    CoreApi::BoolResult isContactBlocked(qlonglong contactId) override;
    CoreApi::BoolResult isContactFavorites(qlonglong contactId) override;
    CoreApi::BoolResult isContactInvited(qlonglong contactId) override;
    CoreApi::BoolResult inContactsList(qlonglong contactId) override;
    CoreApi::ContactInfoResult getContactInfo(qlonglong contactId) override;
    void requestContactSearch(QString credential) override;
    void requestContactSearchV2(QString credential, bool needIgnoreMyContact) override;
    CoreApi::APIResult sendMyActivityToContact(qlonglong contactId, CoreApi::ChatActivity activity) override;
    void requestPublishMyContactV2() override;
    void requestContactUpdate(qlonglong contactId) override;
    void requestSortedByNameContactsRecordsDataVM(
        std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> callback) override;
    void sendImportContactsFromAddressbook(qlonglong contactsCount, QString contactsData,
                                           CoreApi::ImportContactsFromAddressbookDelegate delegate) override;
    CoreApi::Int64Result getContactColorId(qlonglong chatId) override;
    CoreApi::Int64Result getSupportContactId() override;

    void onCallbackContactUpdateResult(qlonglong contactId, CoreApi::UpdateContactResult result);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    // Unhides a hidden contact, announcing it as added.
    void unhideKnownContact(qint64 contactId);
    // Stores the original text of a credential whose stored text is empty or a placeholder.
    void completeCredentialOriginal(qint64 contactId, const QString &original);
    // The check of the add operations: the user's own first credential names the user.
    utility::optional<qint64> ownContactByCredential(const CoreApi::Credential &credential);
    // The model keeps the latest user flag: true for everybody but the user.
    bool setByUser(qint64 contactId);
    // The one block-list callback the model is handed: answers every continuation waiting for it.
    void onServerBlockList(const QList<qint64> &blocked);
    void askModelForBlockList(QList<qint64> &heldHere);

    // The sorted view model's part (contacts_controller_view_model.cpp). This thread: reads what
    // the view model needs and posts the change to UIInterchangeThread.
    void wireSortedViewModel();
    void sortedViewModelContactAdded(qint64 contactId);
    void sortedViewModelContactChanged(qint64 contactId);
    void sortedViewModelContactRemoved(qint64 contactId);
    // Posts the contact under its display name, as added or changed; a contact whose name cannot be
    // read or is empty is left as it is.
    void postSortedViewModelName(qint64 contactId, bool changed);

    // The contact record's part (contacts_controller_records.cpp); this thread.
    void buildContactRecord(qint64 contactId, const std::shared_ptr<CancellationToken> &token,
                            const std::shared_ptr<GetContactRecordListener> &listener,
                            const std::shared_ptr<DisposerImpl> &disposer);

    // The sorted view model as this thread and UIInterchangeThread share it: the tasks posted there
    // hold the slot, never the controller, so the controller is never released on that thread.
    struct SortedViewModelSlot
    {
        // Any thread.
        std::shared_ptr<RecordListDataViewModel> get() const;
        void reset();

        mutable std::mutex mutex;
        // Made on UIInterchangeThread; its deleter deletes it there.
        std::shared_ptr<RecordListDataViewModel> viewModel;
    };

    const std::shared_ptr<CoreThread> uiInterchangeThread_;
    const std::shared_ptr<AccountModelInternalInterface> accountModel_;
    const std::shared_ptr<ContactsModelInterface> contactsModel_;
    const std::shared_ptr<SortedViewModelSlot> sortedContactsViewModel_;
    std::vector<std::weak_ptr<Disposer>> pendingRecordRequests_;
    mutable std::mutex pendingRecordRequestsMutex_;

    // This thread: the view model's updates are connected and its build is on its way.
    bool sortedViewModelWired_ = false;
    // This thread: continuations waiting for the next server block list, oldest first, and whether
    // that list is also announced.
    QList<BlockedContactsListDelegate> pendingBlockedListDelegates_;
    bool blockedListAnnounced_ = false;
};

} // namespace CoreApi
