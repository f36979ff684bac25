#include "core/models/contacts/contactsmodel.h"
#include "core/utils/crypto/hashutils.h"
#include "core/utils/invokeblockedqueuedconnectionwithoutdeadlock.h"

#include <QThread>

namespace {

const QString kNotLoadedContactName = QStringLiteral("Not Loaded");

bool hasPhoto(const utility::optional<QByteArray> &photo)
{
    return photo && !photo->isEmpty();
}

} // namespace

ContactsModel::AddResult ContactsModel::addNewContact(const QList<CoreApi::Credential> &credentials, qint64 &id)
{
    return addNewContact(credentials, false, id);
}

ContactsModel::AddResult ContactsModel::addNewContact(const QList<CoreApi::Credential> &credentials, bool registered,
                                                      qint64 &id)
{
    if (QThread::currentThread() != thread()) {
        AddResult result = AddResult::Refused;
        // Not run (the model's thread is stopped or never took the call): nothing was added.
        if (!invokeBlockedQueuedConnectionWithoutDeadlock(
                this, [this, &credentials, registered, &id] { return addNewContact(credentials, registered, id); },
                &result))
            return AddResult::Refused;
        return result;
    }

    for (const CoreApi::Credential &credential : credentials) {
        if (credential.value.isEmpty())
            continue;
        const auto existing = getContactByCredentialHash(makeLoginHash(credential.value));
        if (!existing)
            continue;
        id = existing->id;
        // Only the server's word makes a contact unregistered: an add that does not know (a
        // person typing a login he found) leaves a contact who wrote as registered as he was.
        if (registered && !existing->registered
            && localContactsStorage_->updateContactRegistered(existing->id, registered)) {
            // The storage marked every credential of the contact: memory follows, so the contact's
            // flag keeps meaning "one of its credentials is registered".
            existing->registered = registered;
            for (_ContactCredential &stored : existing->credentials)
                stored.registered = registered;
        }
        return AddResult::Exists;
    }

    qint64 newId = 0;
    if (!localContactsStorage_->addNewContact(credentials, newId))
        return AddResult::Refused;
    localContactsStorage_->updateContactRegistered(newId, registered);
    const auto contact = std::make_shared<_Contact>();
    contact->id = newId;
    contact->registered = registered;
    contactsById_.insert(newId, contact);
    for (const CoreApi::Credential &credential : credentials) {
        if (credential.value.isEmpty())
            continue;
        const QByteArray hash = makeLoginHash(credential.value);
        contact->credentials.append({newId, hash, credential.value, static_cast<int>(credential.type), registered});
        contactsByHash_.insert(hash, contact);
        contact->colorHash = hashutils::positiveCityHash(hash);
    }
    id = newId;
    return AddResult::Added;
}

ContactsModel::AddResult ContactsModel::addNewRegisteredContact(const CoreApi::Credential &credential, qint64 &id)
{
    return addNewContact(QList<CoreApi::Credential> {credential}, true, id);
}

ContactsModel::AddResult ContactsModel::addNewRegisteredContactByHash(const QByteArray &hash, qint64 &id)
{
    if (const auto existing = getContactByCredentialHash(hash)) {
        id = existing->id;
        return AddResult::Exists;
    }
    // Peers' hashes may be empty: a contact under an empty hash would stand for nobody.
    if (hash.isEmpty())
        return AddResult::Refused;
    qint64 newId = 0;
    if (!localContactsStorage_->addNewContactWithCredentialHashOnly(hash, newId))
        return AddResult::Refused;
    const auto contact = std::make_shared<_Contact>();
    contact->id = newId;
    contact->registered = true;
    contact->hidden = true;
    contact->needUpdate = true;
    contact->colorHash = hashutils::positiveCityHash(hash);
    contactsById_.insert(newId, contact);
    contact->credentials.append({newId, hash, QString(), static_cast<int>(CoreApi::CredentialType::Unknown), true});
    contactsByHash_.insert(hash, contact);
    id = newId;
    // The placeholder name makes the card be fetched (and is announced as a name change).
    updateContactNameStrings(newId, kNotLoadedContactName, QString(), false);
    return AddResult::Added;
}

void ContactsModel::markNeedUpdateAvatar(const std::shared_ptr<_Contact> &contact)
{
    contact->needUpdateAvatar = true;
    localContactsStorage_->updateContactNeedUpdateAvatar(contact->id, true);
    // One card request at a time: a refresh in flight takes the next one off this queue.
    if (!updateRequests_.isEmpty())
        avatarUpdateQueue_.append(contact->id);
    else
        requestContactUpdate(contact->id);
}

ContactsModel::AddResult ContactsModel::addRegisteredContactFullData(const CoreApi::Credential &credential,
                                                                     const QString &name, const QString &company,
                                                                     const utility::optional<QByteArray> &photo,
                                                                     qint64 &id,
                                                                     const utility::optional<QByteArray> &bigPhoto)
{
    const QByteArray hash = makeLoginHash(credential.value);
    auto contact = getContactByCredentialHash(hash);
    if (contact && !contact->hidden) {
        id = contact->id;
        requestContactUpdate(contact->id);
        return AddResult::Exists;
    }

    if (contact) {
        id = contact->id;
        localContactsStorage_->beginTransaction();
        localContactsStorage_->updateContact(contact->id, credential, name, company,
                                             hasPhoto(photo) ? photo : utility::optional<QByteArray>());
        if (bigPhoto)
            localContactsStorage_->updateContactBigAvatar(contact->id, *bigPhoto);
        const bool namesChanged = contact->name != name || contact->company != company;
        contact->name = name;
        contact->company = company;
        if (namesChanged)
            emit callbackContactChanged(contact->id, CoreApi::ContactChangedField::NameStrings);
        if (hasPhoto(photo) && *photo != contact->photo) {
            contact->photo = *photo;
            if (bigPhoto)
                contact->bigPhoto = *bigPhoto;
            emit callbackContactChanged(contact->id, CoreApi::ContactChangedField::Avatar);
        }
        for (_ContactCredential &stored : contact->credentials) {
            if (stored.hash == hash) {
                stored.original = credential.value;
                stored.type = static_cast<int>(credential.type);
                break;
            }
        }
        contact->found = false;
        localContactsStorage_->updateContactFound(contact->id, false);
        contact->needUpdate = false;
        localContactsStorage_->updateContactNeedUpdate(contact->id, false);
        if (contact->photo.isEmpty())
            markNeedUpdateAvatar(contact);
        contact->hidden = false;
        localContactsStorage_->updateContactHidden(contact->id, false);
        localContactsStorage_->commitTransaction();
        emit callbackContactAdded(contact->id);
    } else {
        qint64 newId = 0;
        if (!localContactsStorage_->addNewContact(credential, name, company, photo, newId))
            return AddResult::Refused;
        if (bigPhoto)
            localContactsStorage_->updateContactBigAvatar(newId, *bigPhoto);
        contact = std::make_shared<_Contact>();
        contact->id = newId;
        contact->name = name;
        contact->company = company;
        contact->photo = photo.value_or(QByteArray());
        contact->bigPhoto = bigPhoto.value_or(QByteArray());
        contact->registered = true;
        contact->colorHash = hashutils::positiveCityHash(hash);
        contact->credentials.append({newId, hash, credential.value, static_cast<int>(credential.type), true});
        contactsById_.insert(newId, contact);
        contactsByHash_.insert(hash, contact);
        id = newId;
        if (!contact->photo.isEmpty()) {
            contact->needUpdateAvatar = false;
            localContactsStorage_->updateContactNeedUpdateAvatar(newId, false);
        } else {
            markNeedUpdateAvatar(contact);
        }
        contact->hidden = false;
        localContactsStorage_->updateContactHidden(newId, false);
        emit callbackContactAdded(newId);
    }

    // What the caller supplied stays the user's own: a card from the server does not replace it.
    if (!name.isEmpty()) {
        localContactsStorage_->updateContactLocalName(contact->id, true);
        contact->localName = true;
    }
    if (!company.isEmpty()) {
        localContactsStorage_->updateContactLocalCompany(contact->id, true);
        contact->localCompany = true;
    }
    if (hasPhoto(photo)) {
        localContactsStorage_->updateContactLocalPhoto(contact->id, true);
        contact->localPhoto = true;
    } else {
        requestContactUpdate(contact->id);
    }
    contactsServerApi_->requestAddToContactList(hash);
    ContactsServerApiInterface::VCard card;
    card.name = name;
    card.company = company;
    card.smallAvatar = photo.value_or(QByteArray());
    contactsServerApi_->requestSaveContactVCard(hash, card, bigPhoto.value_or(QByteArray()));
    return AddResult::Added;
}

ContactsModel::AddFoundResult ContactsModel::addFoundContact(qint64 id)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return AddFoundResult::Unknown;
    if (id == getMyId() || (!contact->found && !contact->hidden))
        return AddFoundResult::NotAddable;
    contactsServerApi_->requestAddToContactList(getHash(id));
    updateContactFound(id, false);
    updateContactHidden(id, false, true);
    updateContactBlocked(id, false, false);
    emit callbackContactAdded(id);
    return AddFoundResult::Added;
}

void ContactsModel::keepChatMember(qint64 contactId)
{
    // Only the found mark goes: the contact stays hidden, out of the list, as before the chat.
    const auto contact = getContactByContactId(contactId);
    if (contact && contact->found)
        updateContactFound(contactId, false);
}

void ContactsModel::requestAddContactWithDataByOriginHash(const QByteArray &hash, ContactLoaded onDone, bool keepHidden)
{
    qint64 id = 0;
    if (const auto contact = getContactByCredentialHash(hash)) {
        id = contact->id;
        if (!contact->needUpdate) {
            if (contact->hidden && !keepHidden) {
                updateContactHidden(id, false, false);
                emit callbackContactAdded(id);
            }
            if (onDone)
                onDone(id);
            return;
        }
    } else if (addNewRegisteredContactByHash(hash, id) != AddResult::Added) {
        if (onDone)
            onDone({});
        return;
    }

    if (!onDone) {
        requestContactUpdate(id);
        return;
    }
    requestContactUpdate(id, [this, id, onDone, keepHidden](bool updated) {
        if (!updated) {
            onDone({});
            return;
        }
        if (!keepHidden) {
            updateContactHidden(id, false, false);
            emit callbackContactAdded(id);
        }
        onDone(id);
    });
}

void ContactsModel::requestAddContactAndUpdate(const QByteArray &loginHash, ContactLoaded done, bool keepHidden)
{
    requestAddContactWithDataByOriginHash(loginHash, std::move(done), keepHidden);
}
