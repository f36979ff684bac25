#include "core/models/contacts/contactsmodel.h"

namespace {

const char *updateYesNo(bool value)
{
    return value ? "true" : "false";
}

// One stored flag: the memory follows only a successful write.
template<typename Write>
ContactsModelInterface::UpdateResult updateFlag(const std::shared_ptr<_Contact> &contact, bool _Contact::*field,
                                                bool value, Write write)
{
    if (!contact)
        return ContactsModelInterface::UpdateResult::Unknown;
    if (!write())
        return ContactsModelInterface::UpdateResult::StorageFailed;
    (*contact).*field = value;
    return ContactsModelInterface::UpdateResult::Done;
}

} // namespace

ContactsModel::UpdateResult ContactsModel::updateContactNameStrings(qint64 id, const QString &name,
                                                                    const QString &company, bool local)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return UpdateResult::Unknown;
    if (!localContactsStorage_->updateContactNameStrings(id, name, company))
        return UpdateResult::StorageFailed;
    bool changed = false;
    if (contact->name != name) {
        contact->name = name;
        changed = true;
        if (local) {
            localContactsStorage_->updateContactLocalName(id, true);
            contact->localName = true;
        }
    }
    if (contact->company != company) {
        contact->company = company;
        changed = true;
        if (local) {
            localContactsStorage_->updateContactLocalCompany(id, true);
            contact->localCompany = true;
        }
    }
    if (local) {
        // The user's own record of the contact lives on the server too.
        ContactsServerApiInterface::VCard card;
        card.name = contact->name;
        card.company = contact->company;
        card.smallAvatar = contact->photo;
        contactsServerApi_->requestSaveContactVCard(getHash(id), card, contact->bigPhoto);
    }
    if (changed)
        emit callbackContactChanged(id, CoreApi::ContactChangedField::NameStrings);
    return UpdateResult::Done;
}

ContactsModel::UpdateResult ContactsModel::updateContactRegistered(const QByteArray &hash, bool registered)
{
    const auto contact = getContactByCredentialHash(hash);
    const UpdateResult result = updateFlag(contact, &_Contact::registered, registered, [&] {
        return localContactsStorage_->updateContactRegistered(hash, registered);
    });
    if (result == UpdateResult::Done) {
        for (_ContactCredential &credential : contact->credentials) {
            if (credential.hash == hash)
                credential.registered = registered;
        }
    }
    return result;
}

ContactsModel::UpdateResult ContactsModel::updateContactAuthorized(qint64 id, bool authorized)
{
    return updateFlag(getContactByContactId(id), &_Contact::authorized, authorized,
                      [&] { return localContactsStorage_->updateContactAuthorized(id, authorized); });
}

ContactsModel::UpdateResult ContactsModel::updateContactFavorites(qint64 id, bool favorites)
{
    return updateFlag(getContactByContactId(id), &_Contact::favorites, favorites,
                      [&] { return localContactsStorage_->updateContactFavorites(id, favorites); });
}

ContactsModel::UpdateResult ContactsModel::updateContactInvited(qint64 id, bool invited)
{
    return updateFlag(getContactByContactId(id), &_Contact::invited, invited,
                      [&] { return localContactsStorage_->updateContactInvited(id, invited); });
}

ContactsModel::UpdateResult ContactsModel::updateContactFound(qint64 id, bool found)
{
    return updateFlag(getContactByContactId(id), &_Contact::found, found,
                      [&] { return localContactsStorage_->updateContactFound(id, found); });
}

ContactsModel::UpdateResult ContactsModel::updateContactHidden(qint64 id, bool hidden, bool local)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "ContactsModel::updateContactHidden contactId"
                                       << id << "value" << updateYesNo(hidden) << "local" << updateYesNo(local);
    const auto contact = getContactByContactId(id);
    if (!contact)
        return UpdateResult::Unknown;
    if (contact->hidden == hidden)
        return UpdateResult::Done;
    if (!localContactsStorage_->updateContactHidden(id, hidden))
        return UpdateResult::StorageFailed;
    const QByteArray hash = getHash(id);
    if (hidden) {
        // A hidden contact leaves the address-book sync.
        localContactsStorage_->deleteContactSyncByLoginHash(hash);
        contact->hidden = true;
        if (!local)
            contactsServerApi_->requestRemoveFromContactList(hash);
    } else {
        contact->hidden = false;
        if (!local)
            contactsServerApi_->requestAddToContactList(hash);
    }
    return UpdateResult::Done;
}

ContactsModel::UpdateResult ContactsModel::updateContactLastQuery(qint64 id)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return UpdateResult::Unknown;
    if (!localContactsStorage_->updateContactLastQuery(id))
        return UpdateResult::StorageFailed;
    contact->lastRegisteredQuery = QDateTime::currentDateTimeUtc();
    return UpdateResult::Done;
}

ContactsModel::CredentialOriginalResult ContactsModel::updateCredentialOriginal(qint64 id, const QByteArray &hash,
                                                                                const QString &original, bool &changed)
{
    changed = false;
    const auto contact = getContactByContactId(id);
    if (!contact)
        return CredentialOriginalResult::Unknown;
    for (_ContactCredential &credential : contact->credentials) {
        if (credential.hash != hash)
            continue;
        // A placeholder text is the only one a later original replaces.
        if (credential.original.isEmpty() || credential.original == QLatin1String("Anonymous")) {
            credential.original = original;
            localContactsStorage_->updateContactCredential(credential);
            changed = true;
        }
        break;
    }
    return CredentialOriginalResult::Known;
}

bool ContactsModel::markContactAsSynchronized(const QString &credential)
{
    return localContactsStorage_->updateContactSyncStatus(credential, _ContactSync::Synchronized);
}
