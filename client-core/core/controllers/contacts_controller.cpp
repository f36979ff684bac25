#include "core/controllers/contacts_controller.h"

#include "core/api/contactsserverapi/vcard.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/corethread.h"

#include <memory>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcContactsController, "c.cntcs.cn")

namespace {

using AddResult = ContactsModelInterface::AddResult;
using AddFoundResult = ContactsModelInterface::AddFoundResult;
using LookupResult = ContactsModelInterface::LookupResult;
using UpdateResult = ContactsModelInterface::UpdateResult;

} // namespace

ContactsController::ContactsController(std::shared_ptr<CoreThread> thread,
                                       const std::shared_ptr<CoreThread> &uiInterchangeThread,
                                       std::shared_ptr<AccountModelInternalInterface> accountModel,
                                       std::shared_ptr<ContactsModelInterface> contactsModel)
    : ContactsGeneratedInterface(true)
    , uiInterchangeThread_(uiInterchangeThread)
    , accountModel_(std::move(accountModel))
    , contactsModel_(std::move(contactsModel))
    , sortedContactsViewModel_(std::make_shared<SortedViewModelSlot>())
{
    setObjectName(QStringLiteral("ContactsController"));
    qRegisterMetaType<AddContactByHashResult>("CoreApi::AddContactByHashResult");
    qRegisterMetaType<UpdateAvatarResult>("CoreApi::UpdateAvatarResult");
    qRegisterMetaType<ContactChangedField>("CoreApi::ContactChangedField");
    qRegisterMetaType<SearchContactResult>("CoreApi::SearchContactResult");
    qRegisterMetaType<UpdateContactResult>("CoreApi::UpdateContactResult");
    qRegisterMetaType<PublishContactResult>("CoreApi::PublishContactResult");
    qRegisterMetaType<SortingOrder>("CoreApi::SortingOrder");
    qRegisterMetaType<ChatActivity>("CoreApi::ChatActivity");
    qRegisterMetaType<Credential>("CoreApi::Credential");
    qRegisterMetaType<QList<Credential>>("QList<CoreApi::Credential>");
    qRegisterMetaType<ContactInfo>("CoreApi::ContactInfo");
    qRegisterMetaType<ContactRecordEntity>("CoreApi::ContactRecordEntity");
    qRegisterMetaType<APIResult>("CoreApi::APIResult");
    qRegisterMetaType<BoolResult>("CoreApi::BoolResult");
    qRegisterMetaType<Int64Result>("CoreApi::Int64Result");
    qRegisterMetaType<StringResult>("CoreApi::StringResult");
    qRegisterMetaType<ByteArrayResult>("CoreApi::ByteArrayResult");
    qRegisterMetaType<CredentialListResult>("CoreApi::CredentialListResult");
    qRegisterMetaType<ContactInfoResult>("CoreApi::ContactInfoResult");
    qRegisterMetaType<QList<qint64>>("QList<qint64>");
    qRegisterMetaType<utility::optional<QByteArray>>("utility::optional<QByteArray>");
    qRegisterMetaType<AddContactByHashResultDelegate>("CoreApi::AddContactByHashResultDelegate");
    qRegisterMetaType<BlockedContactsListDelegate>("CoreApi::BlockedContactsListDelegate");
    qRegisterMetaType<ImportContactsFromAddressbookDelegate>("CoreApi::ImportContactsFromAddressbookDelegate");
    qRegisterMetaType<std::shared_ptr<GetContactRecordListener>>("std::shared_ptr<CoreApi::GetContactRecordListener>");
    qRegisterMetaType<std::shared_ptr<GetRecordListDataViewModelListener>>(
        "std::shared_ptr<CoreApi::GetRecordListDataViewModelListener>");
    if (thread)
        moveToThread(thread.get());
}

ContactsController::~ContactsController() = default;

QByteArray ContactsController::credentialHash(const QString &credentialOriginal)
{
    return zorbel::vcard::credentialHash(credentialOriginal);
}

bool ContactsController::doInitialize()
{
    if (!dependenciesReady(contactsModel_))
        return false;
    ContactsModelInterface *model = contactsModel_.get();
    connections_ << connect(model, &ContactsModelInterface::callbackContactSearchResult, this,
                            &ContactsController::callbackContactSearchResult);
    connections_ << connect(model, &ContactsModelInterface::callbackPublishContactResult, this,
                            &ContactsController::callbackPublishContactResult);
    connections_ << connect(model, &ContactsModelInterface::callbackUserActivityReceived, this,
                            &ContactsController::callbackUserActivityReceived);
    connections_ << connect(model, &ContactsModelInterface::callbackContactUpdateResult, this,
                            &ContactsController::onCallbackContactUpdateResult);
    connections_ << connect(model, &ContactsModelInterface::callbackContactChanged, this,
                            &ContactsController::callbackContactChanged);
    connections_ << connect(model, &ContactsModelInterface::callbackContactAdded, this,
                            &ContactsController::callbackContactAdded);
    connections_ << connect(model, &ContactsModelInterface::callbackContactRemoved, this,
                            &ContactsController::callbackContactRemoved);
    connections_ << connect(model, &ContactsModelInterface::callbackUserJoinedMessenger, this,
                            &ContactsController::callbackUserJoinedMessenger);
    return ContactsGeneratedInterface::doInitialize();
}

void ContactsController::doDeinitialize()
{
    {
        std::lock_guard<std::mutex> guard(pendingRecordRequestsMutex_);
        pendingRecordRequests_.clear();
    }
    sortedContactsViewModel_->reset();
    sortedViewModelWired_ = false;
    // Nobody waits for these any more; a later server list finds nothing to answer.
    pendingBlockedListDelegates_.clear();
    blockedListAnnounced_ = false;
    ContactsGeneratedInterface::doDeinitialize();
}

void ContactsController::onCallbackContactUpdateResult(qlonglong contactId, UpdateContactResult result)
{
    emit callbackContactUpdateResult(contactId, result);
}

void ContactsController::unhideKnownContact(qint64 contactId)
{
    bool hidden = false;
    if (contactsModel_->isContactHidden(contactId, hidden) != LookupResult::Found || !hidden)
        return;
    // Not local: the contact goes back into the user's list on the server too.
    contactsModel_->updateContactHidden(contactId, false, false);
    emit callbackContactAdded(contactId);
}

void ContactsController::completeCredentialOriginal(qint64 contactId, const QString &original)
{
    bool changed = false;
    contactsModel_->updateCredentialOriginal(contactId, credentialHash(original), original, changed);
    if (changed)
        emit callbackContactChanged(contactId, ContactChangedField::NameStrings);
}

qlonglong ContactsController::addNewContact(QList<Credential> credentials)
{
    qint64 id = 0;
    switch (contactsModel_->addNewContact(credentials, id)) {
    case AddResult::Added:
        emit callbackContactAdded(id);
        break;
    case AddResult::Exists:
        unhideKnownContact(id);
        for (const Credential &credential : qAsConst(credentials))
            completeCredentialOriginal(id, credential.value);
        break;
    case AddResult::Refused:
        break;
    }
    return id;
}

qlonglong ContactsController::addNewRegisteredContact(QString credentialOriginal)
{
    qint64 id = 0;
    const Credential credential {CredentialType::Username, credentialOriginal};
    const QByteArray hash = credentialHash(credentialOriginal);
    // Read before the add: the model marks a known contact registered as it answers.
    bool registeredBefore = true;
    ContactIdHashConverterInterface::ContactByHashQuery query;
    query.hash = hash;
    if (const auto known = contactsModel_->getIdQuery(query))
        contactsModel_->isContactRegistered(*known, registeredBefore);
    switch (contactsModel_->addNewRegisteredContact(credential, id)) {
    case AddResult::Added:
        emit callbackContactAdded(id);
        break;
    case AddResult::Exists: {
        unhideKnownContact(id);
        completeCredentialOriginal(id, credentialOriginal);
        bool registered = false;
        contactsModel_->isContactRegistered(id, registered);
        if (!registered)
            contactsModel_->updateContactRegistered(hash, true);
        if (!registered || !registeredBefore)
            emit callbackContactChanged(id, ContactChangedField::Registered);
        break;
    }
    case AddResult::Refused:
        break;
    }
    return id;
}

bool ContactsController::addFoundContact(qlonglong contactId)
{
    if (contactsModel_->addFoundContact(contactId) != AddFoundResult::Added)
        return false;
    QList<qint64> removed;
    contactsModel_->removeFoundContacts(removed);
    for (const qint64 id : qAsConst(removed))
        emit callbackContactRemoved(id);
    return true;
}

utility::optional<qint64> ContactsController::ownContactByCredential(const Credential &credential)
{
    const qint64 myId = contactsModel_->getMyId();
    QList<Credential> own;
    // Exact text: the same credential in another letter case is somebody to add.
    if (contactsModel_->getContactKnownCredentials(myId, own) == LookupResult::Found && !own.isEmpty()
        && own.first().value == credential.value)
        return myId;
    return {};
}

qlonglong ContactsController::addRegisteredContactFullData(const Credential &credential, QString name, QString company,
                                                           utility::optional<QByteArray> encodedImage)
{
    if (const auto own = ownContactByCredential(credential))
        return *own;
    qint64 id = 0;
    contactsModel_->addRegisteredContactFullData(credential, name, company, encodedImage, id, {});
    return id;
}

qlonglong ContactsController::addRegisteredContactFullDataV2(const Credential &credential, QString name,
                                                             QString company,
                                                             utility::optional<QByteArray> encodedBigAvatar,
                                                             utility::optional<QByteArray> encodedSmallAvatar)
{
    if (const auto own = ownContactByCredential(credential))
        return *own;
    qint64 id = 0;
    const AddResult answer = contactsModel_->addRegisteredContactFullData(credential, name, company, encodedSmallAvatar,
                                                                          id, encodedBigAvatar);
    if (answer == AddResult::Added || answer == AddResult::Exists)
        contactsModel_->markContactAsSynchronized(credential.value);
    return id;
}

void ContactsController::addContactByHash(QByteArray hash, AddContactByHashResultDelegate delegate)
{
    auto holder = std::make_shared<QMetaObject::Connection>();
    *holder = connect(contactsModel_.get(), &ContactsModelInterface::callbackContactSearchResult, this,
                      [this, holder, hash, delegate](qlonglong contactId, SearchContactResult result) {
                          // A search that runs beside this one answers with its own contact: only a result without
                          // a contact or with the contact that carries this hash is this search's.
                          if (contactId != -1) {
                              ContactIdHashConverterInterface::ContactByHashQuery query;
                              query.hash = hash;
                              const auto owner = contactsModel_->getIdQuery(query);
                              if (!owner || *owner != contactId)
                                  return;
                          }
                          QObject::disconnect(*holder);
                          AddContactByHashResult answer = AddContactByHashResult::Error;
                          qint64 answeredId = -1;
                          switch (result) {
                          case SearchContactResult::Exist:
                              answer = AddContactByHashResult::AlreadyInList;
                              answeredId = contactId;
                              break;
                          case SearchContactResult::Found: {
                              // NotAddable: already a visible contact, or the user's own.
                              switch (contactsModel_->addFoundContact(contactId)) {
                              case AddFoundResult::Added:
                              case AddFoundResult::NotAddable:
                                  answer = AddContactByHashResult::Added;
                                  break;
                              case AddFoundResult::Unknown:
                                  answer = AddContactByHashResult::Error;
                                  break;
                              }
                              answeredId = contactId;
                              break;
                          }
                          case SearchContactResult::NotFound:
                              answer = AddContactByHashResult::NotFound;
                              break;
                          case SearchContactResult::Pending:
                              answer = AddContactByHashResult::SearchInProgress;
                              break;
                          default:
                              break;
                          }
                          delegate.callOnce(answer, answeredId);
                      });
    contactsModel_->requestContactSearchByHash(hash, QString());
}

bool ContactsController::removeContact(qlonglong contactId)
{
    bool hidden = true;
    if (contactsModel_->isContactHidden(contactId, hidden) != LookupResult::Found || hidden)
        return false;
    if (contactsModel_->updateContactHidden(contactId, true, false) != UpdateResult::Done)
        return false;
    // Local only: the server keeps blocking, and its next block list puts the flag back.
    if (contactsModel_->updateContactBlocked(contactId, false, true) != UpdateResult::Done)
        return false;
    emit callbackContactRemoved(contactId);
    return true;
}

bool ContactsController::setByUser(qint64 contactId)
{
    return contactId != getMyContactId();
}

bool ContactsController::updateContactNameStrings(qlonglong contactId, QString name, QString company)
{
    return contactsModel_->updateContactNameStrings(contactId, name, company, setByUser(contactId))
        == UpdateResult::Done;
}

bool ContactsController::updateContactPhoto(qlonglong contactId, utility::optional<QByteArray> encodedImage)
{
    return contactsModel_->updateContactSmallAvatar(contactId, encodedImage.value_or(QByteArray()),
                                                    setByUser(contactId), true)
        == UpdateResult::Done;
}

UpdateAvatarResult ContactsController::updateContactAvatarV2(qlonglong contactId,
                                                             utility::optional<QByteArray> encodedBigAvatar,
                                                             utility::optional<QByteArray> encodedSmallAvatar)
{
    const QByteArray big = encodedBigAvatar.value_or(QByteArray());
    const QByteArray small = encodedSmallAvatar.value_or(QByteArray());
    if (small.size() > getSmallAvatarMaxSize() || big.size() > getBigAvatarMaxSize())
        return UpdateAvatarResult::AvatarOversize;
    const bool byUser = contactId != contactsModel_->getMyId();
    const UpdateResult smallAnswer = contactsModel_->updateContactSmallAvatar(contactId, small, byUser, false);
    const UpdateResult bigAnswer = contactsModel_->updateContactBigAvatar(contactId, big, byUser, true);
    if (smallAnswer == UpdateResult::Done && bigAnswer == UpdateResult::Done)
        return UpdateAvatarResult::Ok;
    if (smallAnswer == UpdateResult::Unknown && bigAnswer == UpdateResult::Unknown)
        return UpdateAvatarResult::IdNotFound;
    return UpdateAvatarResult::UnknownError;
}

bool ContactsController::updateContactAuthorized(qlonglong contactId, bool value)
{
    if (contactsModel_->updateContactAuthorized(contactId, value) != UpdateResult::Done)
        return false;
    bool hidden = false;
    if (contactsModel_->isContactHidden(contactId, hidden) == LookupResult::Found && hidden) {
        if (contactsModel_->updateContactHidden(contactId, false, false) != UpdateResult::Done)
            return false;
        emit callbackContactAdded(contactId);
    }
    emit callbackContactChanged(contactId, ContactChangedField::Authorized);
    return true;
}

bool ContactsController::updateContactBlocked(qlonglong contactId, bool value)
{
    // Not local: blocking also hides the contact and takes it out of the user's list on the server,
    // unblocking puts it back.
    if (contactsModel_->updateContactBlocked(contactId, value, false) != UpdateResult::Done)
        return false;
    if (contactsModel_->updateContactHidden(contactId, value, false) != UpdateResult::Done)
        return false;
    emit callbackContactChanged(contactId, ContactChangedField::Blocked);
    return true;
}

bool ContactsController::updateContactFavorites(qlonglong contactId, bool value)
{
    if (contactsModel_->updateContactFavorites(contactId, value) != UpdateResult::Done)
        return false;
    emit callbackContactChanged(contactId, ContactChangedField::Favorites);
    return true;
}

bool ContactsController::updateContactInvited(qlonglong contactId, bool value)
{
    if (contactsModel_->updateContactInvited(contactId, value) != UpdateResult::Done)
        return false;
    emit callbackContactChanged(contactId, ContactChangedField::Invited);
    return true;
}

} // namespace CoreApi

#include "moc_contacts_controller.cpp"
