/*
 * Sets the contacts model up, fills its tables from the storage, follows the core's state and
 * empties the tables again. doInitialize connects the server's answers, then loads the stored
 * contacts, and only then looks for the support contact among them. contactsById_ and
 * contactsByHash_ share the contact objects, so a change made through one is seen through the
 * other. Going online starts the contact list sync, a pending publication of the own card and the
 * avatar updates.
 */
#include "core/models/contacts/contactsmodel.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/models/contacts/salted_hash.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_contacts_unencrypted_storage_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/crypto/hashutils.h"

Q_LOGGING_CATEGORY(lcContactsModel, "c.cntcs.md")

namespace {

// Doubles as a marker: a stored contact with exactly this name has its profile requested again
// when it is loaded. With another text here, contacts stored under the old one would no longer be
// recognised.
const QString kNotLoadedName = QStringLiteral("Not Loaded");
const QString kSupportLogin = QStringLiteral("support_bot");
constexpr int kBigAvatarCacheReserve = 10;

} // namespace

ContactsModel::ContactsModel(
    const std::shared_ptr<CoreThread> &thread, std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
    std::shared_ptr<ContactsServerApiInterface> contactsServerApi,
    std::shared_ptr<LocalContactsStorageInterface> localContactsStorage,
    std::shared_ptr<zorbel::LocalContactsUnencryptedStorageInterface> localContactsUnencryptedStorage,
    std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
    std::shared_ptr<LocalSettingsStorageInterface> localSettingsStorage,
    std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi, std::shared_ptr<CoreApi::PlatformInterface> platform)
    : ContactsModelInterface(true)
    , contactsServerApi_(std::move(contactsServerApi))
    , localContactsStorage_(std::move(localContactsStorage))
    , localContactsUnencryptedStorage_(std::move(localContactsUnencryptedStorage))
    , accountModel_(std::move(accountModel))
    , localSettingsStorage_(std::move(localSettingsStorage))
    , stateDispatcher_(std::move(stateDispatcher))
    , ownVCardPublishPending_(std::make_shared<std::atomic<bool>>(false))
    , errorsReportsApi_(std::move(errorsReportsApi))
    , platform_(std::move(platform))
{
    setObjectName(QStringLiteral("ContactsModel"));
    qRegisterMetaType<CoreApi::SearchContactResult>("::CoreApi::SearchContactResult");
    qRegisterMetaType<CoreApi::ContactChangedField>("::CoreApi::ContactChangedField");
    qRegisterMetaType<CoreApi::UpdateContactResult>("::CoreApi::UpdateContactResult");
    if (thread)
        moveToThread(thread.get());
    if (localContactsStorage_) {
        // The storage may emit on another thread and outlive the model: the handler touches only
        // the shared flag, and the model as context ends the connection with the model.
        connect(
            localContactsStorage_.get(), &LocalContactsStorageInterface::callbackNeedUpdateOwnVcard, this,
            [pending = ownVCardPublishPending_] { pending->store(true); }, Qt::DirectConnection);
    }
}

ContactsModel::~ContactsModel()
{
    qCCritical(lcContactsModel).noquote() << objectName().toLatin1() << "~ContactsModel";
}

QByteArray ContactsModel::makeLoginHash(const QString &login)
{
    return zorbel::vcard::credentialHash(login);
}

// Gives false when a required dependency is missing, before anything is connected. The account
// model is not among those tested, and adoptStoredContacts copes without it.
bool ContactsModel::doInitialize()
{
    if (!dependenciesReady(contactsServerApi_, localContactsUnencryptedStorage_, localContactsStorage_,
                           localSettingsStorage_, stateDispatcher_))
        return false;

    ContactsServerApiInterface *api = contactsServerApi_.get();
    connections_ << stateDispatcher_->connectState(this, &ContactsModel::onStateChanged);
    // The internal handler of a user card first: the list sync's handler reads what it left.
    connections_ << connect(api, &ContactsServerApiInterface::callbackGetUserVCardResult, this,
                            &ContactsModel::onGetUserVCardResultInternal, Qt::QueuedConnection);
    connections_ << connect(api, &ContactsServerApiInterface::callbackPublishMyVCardResult, this,
                            &ContactsModel::onPublishMyVCardResultInternal);
    connections_ << connect(api, &ContactsServerApiInterface::callbackUserActivityReceived, this,
                            &ContactsModel::onUserActivityReceivedInternal);
    connections_ << connect(api, &ContactsServerApiInterface::callbackBlockedContactsListReceived, this,
                            &ContactsModel::onBlockedContactsListReceived);
    connections_ << connect(api, &ContactsServerApiInterface::callbackAddContactToBlockListResult, this,
                            &ContactsModel::onAddContactToBlockListResult);
    connections_ << connect(api, &ContactsServerApiInterface::callbackRemoveContactFromBlockListResult, this,
                            &ContactsModel::onRemoveContactFromBlockListResult);
    connections_ << connect(api, &ContactsServerApiInterface::callbackGetUserAvatarResult, this,
                            &ContactsModel::onGetUserAvatarResult);
    connections_ << connect(api, &ContactsServerApiInterface::callbackGetContactListResult, this,
                            &ContactsModel::onGetContactListResult, Qt::QueuedConnection);
    connections_ << connect(api, &ContactsServerApiInterface::callbackGetContactVCardResult, this,
                            &ContactsModel::onGetContactVCardResult, Qt::QueuedConnection);
    // Second handler of the same signal. Both are queued, and Qt delivers queued calls to one
    // receiver in the order they were posted, so this one runs after the internal handler. A
    // direct connection here would put it first.
    connections_ << connect(api, &ContactsServerApiInterface::callbackGetUserVCardResult, this,
                            &ContactsModel::onGetUserVCardResult, Qt::QueuedConnection);
    connections_ << connect(api, &ContactsServerApiInterface::callbackGetContactAvatarResult, this,
                            &ContactsModel::onGetContactAvatarResult, Qt::QueuedConnection);
    connections_ << connect(api, &ContactsServerApiInterface::callbackImportContactsFromAddressbookResult, this,
                            &ContactsModel::ImportContactsFromAddressbookResult, Qt::QueuedConnection);

    qRegisterMetaType<ContactRecoveryProgress>("ContactRecoveryProgress");
    // Contacts that only a search brought do not survive a restart.
    localContactsStorage_->deleteFoundContacts();
    // Must follow the deletion above, or the contacts it removes would be loaded, and precede the
    // support lookup below, which needs the loaded contacts.
    loadContacts();
    bigAvatarCache_.reserve(kBigAvatarCacheReserve);
    publishInProgress_ = false;

    if (const auto support = getContactByCredentialHash(makeLoginHash(kSupportLogin))) {
        qCDebug(lcContactsModel).noquote()
            << objectName().toLatin1() << "doInitialize"
            << "support contact id: " << support->id << support->name << support->photo.size();
        supportContactKnown_ = true;
        supportContactId_ = support->id;
    } else {
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "doInitialize"
                                           << "no support contact available";
    }
    // Only the import flag is read from the current state. online_ is left to onStateChanged,
    // which acts on the change from offline to online.
    importingAccountData_ = stateDispatcher_->getCurrentState()->isImportingAccountData();
    return ContactsModelInterface::doInitialize();
}

void ContactsModel::loadContacts()
{
    QSet<QByteArray> blockedSaltedHashes;
    adoptStoredContacts(&blockedSaltedHashes);
    // Finishes a two-phase change of the salted hashes that a crash cut short.
    localContactsUnencryptedStorage_->checkConsistency(blockedSaltedHashes);
}

// Takes in stored contacts the running model does not have yet and announces them. The signals
// wait until all are adopted, so a listener may look up any of them, not just the one announced.
void ContactsModel::loadRestoredContacts()
{
    const QList<qint64> added = adoptStoredContacts(nullptr);
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "loadRestoredContacts" << added.size();
    for (const qint64 id : added)
        emit callbackContactAdded(id);
}

// Merges the stored contacts into the tables and returns the ids that were not there before. With
// 1 and 2 loaded and 1, 2 and 3 stored, only 3 is adopted and returned. blockedSaltedHashes may be
// null; otherwise it receives the salted hash of every credential of each newly adopted blocked
// contact.
QList<qint64> ContactsModel::adoptStoredContacts(QSet<QByteArray> *blockedSaltedHashes)
{
    const qint64 salt = accountModel_ ? accountModel_->getSalt() : 0;
    // A failed read leaves what it read, possibly nothing: the model then goes on without them.
    QList<_Contact> stored;
    localContactsStorage_->getContactsList(stored);
    QList<qint64> adopted;
    const bool logLoad = lcContactsModel().isDebugEnabled();
    for (const _Contact &record : qAsConst(stored)) {
        // A contact already loaded keeps its object and its state in memory; the stored record is
        // passed over even if it differs.
        if (contactsById_.contains(record.id))
            continue;
        const auto contact = std::make_shared<_Contact>(record);
        for (const _ContactCredential &credential : qAsConst(contact->credentials)) {
            if (logLoad)
                qCDebug(lcContactsModel).noquote()
                    << objectName().toLatin1() << "load contact from local contact storage"
                    << "===========================================" << contact->id << credential.hash.toHex();
            // Each credential leads to the same object, so a contact with two credentials has two
            // entries here and one by id. With several registered credentials the last one sets
            // the color hash.
            contactsByHash_.insert(credential.hash, contact);
            if (credential.registered)
                contact->colorHash = hashutils::positiveCityHash(credential.hash);
            if (contact->blocked && blockedSaltedHashes)
                blockedSaltedHashes->insert(zorbel::contacts::saltedHash(credential.hash, salt));
        }
        if (contact->name == kNotLoadedName)
            requestContactUpdate(contact->id);
        contactsById_.insert(contact->id, contact);
        adopted.append(contact->id);
    }
    return adopted;
}

// Runs for each state, but the work of going online is done only on a change: the states offline,
// online, online start it once.
void ContactsModel::onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state)
{
    if (!state)
        return;
    const bool online = state->isOnlineState();
    if (online != online_) {
        online_ = online;
        if (online_) {
            requestGetContactList();
            // The exchange reads and clears the flag in one step, so a storage notice that arrives
            // from another thread just afterwards is kept for later and not overwritten.
            if (ownVCardPublishPending_->exchange(false))
                requestPublishContactV2(getMyId());
            avatarUpdateQueue_.clear();
            for (const auto &contact : qAsConst(contactsById_)) {
                if (contact->needUpdateAvatar)
                    avatarUpdateQueue_.append(contact->id);
            }
            // One card request at a time: the rest follow as the answers arrive.
            if (!avatarUpdateQueue_.isEmpty() && updateRequests_.isEmpty())
                requestContactUpdate(avatarUpdateQueue_.takeFirst());
        }
    }
    importingAccountData_ = state->isImportingAccountData();
    // Tested on every state, not just on a change of online_, since an import can end while the
    // core stays online. Each id leaves the list before its request is made.
    if (!importingAccountData_ && online_) {
        while (!deferredUpdates_.isEmpty())
            requestContactUpdate(deferredUpdates_.takeFirst());
    }
}

// A request to publish the own card is left standing, as its flag is not reset here, and takes
// effect when the model next goes online.
void ContactsModel::doDeinitialize()
{
    contactsByHash_.clear();
    contactsById_.clear();
    searchRequests_.clear();
    updateRequests_.clear();
    userVCardRequests_.clear();
    updateRetries_.clear();
    blockRequests_.clear();
    blockedContactIds_.clear();
    avatarUpdateQueue_.clear();
    bigAvatarCache_.clear();
    // Without this, a restart while the core is online would look like no change to
    // onStateChanged, and the list sync would be skipped.
    online_ = false;
    supportContactKnown_ = false;
    supportContactId_ = -1;
    nextCommentatorContactId_ = -2;
    commentatorContactsByHash_.clear();
    ContactsModelInterface::doDeinitialize();
}

#include "moc_contactsmodel.cpp"
