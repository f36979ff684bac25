// The cards the server answers with: a user's public card for the refresh and the search that
// asked for it, and the user's own card of a contact for a local entry of the contact list.
#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/crypto/hashutils.h"

#include <algorithm>

namespace {

// Automatic re-requests of a contact whose card failed, over the model's life.
constexpr int kMaxUpdateRetries = 5;

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

// A credential without a text or a hash of its own names no one: every such credential would
// share one hash.
bool namesSomeone(const ContactsServerApiInterface::VCardCredential &credential)
{
    static const QByteArray emptyTextHash = ContactsModel::makeLoginHash(QString());
    return !credential.hash.isEmpty() && !(credential.value.isEmpty() && credential.hash == emptyTextHash);
}

} // namespace

ContactsServerApiInterface::VCard ContactsModel::cardOf(const _Contact &contact)
{
    VCard card;
    card.name = contact.name;
    card.company = contact.company;
    card.smallAvatar = contact.photo;
    for (const _ContactCredential &credential : contact.credentials)
        card.credentials.append({credential.original, credential.hash, qint8(credential.type)});
    return card;
}

bool ContactsModel::storeFlag(const std::shared_ptr<_Contact> &contact, bool _Contact::*field, FlagWrite write,
                              bool value)
{
    if (!((*localContactsStorage_).*write)(contact->id, value))
        return false;
    (*contact).*field = value;
    return true;
}

void ContactsModel::finishFetchingContactData()
{
    if (searchRequests_.isEmpty() && updateRequests_.isEmpty() && !publishInProgress_)
        stateDispatcher_->setFetchingContactDataState(false);
}

std::shared_ptr<_Contact> ContactsModel::getContactByCard(const VCard &vCard) const
{
    for (const ContactsServerApiInterface::VCardCredential &credential : vCard.credentials) {
        if (!namesSomeone(credential))
            continue;
        if (const auto contact = getContactByCredentialHash(credential.hash))
            return contact;
    }
    return {};
}

void ContactsModel::replaceCredentials(const std::shared_ptr<_Contact> &contact, const VCard &vCard)
{
    const QList<_ContactCredential> previous = contact->credentials;
    contact->credentials.clear();
    for (const ContactsServerApiInterface::VCardCredential &cardCredential : vCard.credentials) {
        if (!namesSomeone(cardCredential))
            continue;
        const _ContactCredential credential {contact->id, cardCredential.hash, cardCredential.value,
                                             int(cardCredential.type), true};
        // Stored as well, new ones too, so that the contact reads the same after a restart.
        if (!localContactsStorage_->insertOrUpdateContactCredential(credential)) {
            for (const _ContactCredential &kept : previous) {
                if (kept.hash == credential.hash)
                    contact->credentials.append(kept);
            }
            continue;
        }
        contact->credentials.append(credential);
        contact->registered = true;
        contact->colorHash = hashutils::positiveCityHash(credential.hash);
        // The stored row passed to this contact: a contact that held the hash no longer does.
        const auto owner = getContactByCredentialHash(credential.hash);
        if (owner && owner != contact) {
            auto &held = owner->credentials;
            held.erase(std::remove_if(held.begin(), held.end(),
                                      [&](const _ContactCredential &each) { return each.hash == credential.hash; }),
                       held.end());
        }
        contactsByHash_.insert(credential.hash, contact);
    }
}

bool ContactsModel::storeCardPhoto(const std::shared_ptr<_Contact> &contact, const QByteArray &photo, bool local)
{
    localContactsStorage_->beginTransaction();
    if ((local && !localContactsStorage_->updateContactLocalPhoto(contact->id, true))
        || !localContactsStorage_->updateContactBigAvatar(contact->id, QByteArray())
        || !localContactsStorage_->updateContactSmallAvatar(contact->id, photo)) {
        localContactsStorage_->rollbackTransaction();
        return false;
    }
    localContactsStorage_->commitTransaction();
    contact->photo = photo;
    contact->localPhoto = contact->localPhoto || local;
    // The big avatar belonged to the small one it replaces.
    bigAvatarCache_.remove(contact->id);
    contact->bigPhoto.clear();
    return true;
}

void ContactsModel::onGetUserVCardResultInternal(QByteArray loginHash, GetFromServerResult result, VCard vCard)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "ContactsModel::onGetUserVCardResultInternal"
                                       << loginHash.left(8).toHex() + "..." << vCard.name;
    userVCardRequests_.remove(loginHash);
    if (loginHash.isEmpty()) {
        qCWarning(lcContactsModel).noquote() << objectName().toLatin1() << "onGetUserVCardResultInternal unprocessed";
    } else {
        // A hash in both maps serves both, the refresh first.
        const auto update = updateRequests_.constFind(loginHash);
        if (update != updateRequests_.constEnd()) {
            const qint64 contactId = update.value();
            updateRequests_.erase(update);
            processAsUpdateResult(contactId, vCard, result);
        }
        if (searchRequests_.remove(loginHash) > 0)
            processAsSearchResult(vCard, result);
    }
    if (updateRequests_.isEmpty()) {
        while (!avatarUpdateQueue_.isEmpty()) {
            const auto contact = getContactByContactId(avatarUpdateQueue_.takeFirst());
            if (contact && contact->needUpdateAvatar) {
                requestContactUpdate(contact->id);
                break;
            }
        }
    }
    finishFetchingContactData();
}

void ContactsModel::processAsUpdateResult(qint64 contactId, const VCard &vCard, GetFromServerResult result)
{
    using Update = CoreApi::UpdateContactResult;
    switch (result) {
    case GetFromServerResult::Ok:
        break;
    case GetFromServerResult::NotFound:
        emit callbackContactUpdateResult(contactId, Update::NotFound);
        return;
    case GetFromServerResult::AlreadyRequested:
        emit callbackContactUpdateResult(contactId, Update::Pending);
        return;
    case GetFromServerResult::UnknownError: {
        // A success does not give retries back: a contact whose card keeps failing stops asking.
        const int retries = updateRetries_.value(contactId);
        if (contactId == 0 || retries >= kMaxUpdateRetries) {
            emit callbackContactUpdateResult(contactId, Update::UnknownError);
            return;
        }
        updateRetries_.insert(contactId, retries + 1);
        requestContactUpdate(contactId);
        return;
    }
    default:
        emit callbackContactUpdateResult(contactId, Update::UnknownError);
        return;
    }

    const auto contact = getContactByCard(vCard);
    if (!contact) {
        emit callbackContactUpdateResult(contactId, Update::NotFound);
        return;
    }
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1()
                                       << "ContactsModel::processAsUpdateResult contactId:" << contactId
                                       << "existContactId:" << contact->id << "hidden:" << yesNo(contact->hidden);
    if (contact->id != contactId) {
        qCWarning(lcContactsModel).noquote()
            << objectName().toLatin1() << "processAsUpdateResult updatingContactId != received vcard contactId";
        emit callbackContactUpdateResult(contactId, Update::UnknownError);
        return;
    }
    // The own credentials are the account's, not what the own card lists.
    if (contactId != getMyId())
        replaceCredentials(contact, vCard);
    // A contact whose avatar was still to come keeps its name this once.
    if (!contact->needUpdateAvatar) {
        const bool nameChanged = !contact->localName && vCard.name != contact->name;
        const bool companyChanged = !contact->localCompany && vCard.company != contact->company;
        if (nameChanged || companyChanged)
            updateContactNameStrings(contactId, contact->localName ? contact->name : vCard.name,
                                     contact->localCompany ? contact->company : vCard.company, false);
    }
    if (!contact->localPhoto && vCard.smallAvatar != contact->photo
        && storeCardPhoto(contact, vCard.smallAvatar, false))
        emit callbackContactChanged(contactId, CoreApi::ContactChangedField::Avatar);
    if (contact->needUpdate)
        storeFlag(contact, &_Contact::needUpdate, &LocalContactsStorageInterface::updateContactNeedUpdate, false);
    if (contact->needUpdateAvatar
        && storeFlag(contact, &_Contact::needUpdateAvatar,
                     &LocalContactsStorageInterface::updateContactNeedUpdateAvatar, false)
        && contact->hidden
        && storeFlag(contact, &_Contact::hidden, &LocalContactsStorageInterface::updateContactHidden, false)) {
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "processAsUpdateResult"
                                           << "callbackContactAdded";
        emit callbackContactAdded(contactId);
    }
    emit callbackContactUpdateResult(contactId, Update::Ok);
}

void ContactsModel::onGetContactVCardResult(QByteArray loginHash, GetFromServerResult result, VCard vCard)
{
    if (result != GetFromServerResult::Ok) {
        setRecoveryFailed(result);
        return;
    }
    const auto contact = getContactByContactId(getId(loginHash));
    if (!contact)
        return;
    const qint64 id = contact->id;
    // The user's own record of the contact: its credentials are taken for the own contact too.
    if (!vCard.credentials.isEmpty())
        replaceCredentials(contact, vCard);
    const bool photoStored = !vCard.smallAvatar.isEmpty() && storeCardPhoto(contact, vCard.smallAvatar, true);
    if (!vCard.name.isEmpty() || !vCard.company.isEmpty()) {
        updateContactNameStrings(id, vCard.name, vCard.company, false);
        storeFlag(contact, &_Contact::localName, &LocalContactsStorageInterface::updateContactLocalName, true);
        storeFlag(contact, &_Contact::localCompany, &LocalContactsStorageInterface::updateContactLocalCompany, true);
        if (photoStored)
            storeFlag(contact, &_Contact::needUpdate, &LocalContactsStorageInterface::updateContactNeedUpdate, false);
        else
            requestContactUpdate(id);
    } else {
        requestContactUpdate(id);
    }
    const bool isCurrent = fetchedContactRecord_ && fetchedContactRecord_->hash == loginHash;
    if (fetchedContactRecord_ && !fetchedContactRecord_->isRemoved() && contact->hidden) {
        if (storeFlag(contact, &_Contact::hidden, &LocalContactsStorageInterface::updateContactHidden, false))
            emit callbackContactAdded(id);
    } else if (!contact->hidden) {
        emit callbackContactChanged(id, CoreApi::ContactChangedField::NameStrings);
        emit callbackContactChanged(id, CoreApi::ContactChangedField::Avatar);
    }
    if (isCurrent)
        fetchContact();
}
