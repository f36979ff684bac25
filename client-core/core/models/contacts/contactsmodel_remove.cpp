#include "core/models/contacts/contactsmodel.h"

namespace {
enum : int { kDone = 0, kUnknown = 1, kStorageFailed = 2 };
} // namespace

void ContactsModel::removeFoundContacts(QList<qint64> &removed)
{
    const QList<std::shared_ptr<_Contact>> contacts = contactsById_.values();
    for (const auto &contact : contacts) {
        if (!contact->found)
            continue;
        removeContact(contact->id);
        removed.append(contact->id);
    }
}

int ContactsModel::removeContact(qint64 id)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "removeContact" << id;
    const auto contact = getContactByContactId(id);
    if (!contact)
        return kUnknown;
    // The salted hashes go in two phases around the commit, so a crash between them leaves rows
    // that the next start's consistency check finishes.
    localContactsStorage_->beginTransaction();
    if (!localContactsStorage_->deleteContactSyncByLoginHash(getHash(id)) || !localContactsStorage_->deleteContact(id)
        || !removeContactSaltedHashesBEGIN(contact)) {
        localContactsStorage_->rollbackTransaction();
        return kStorageFailed;
    }
    localContactsStorage_->commitTransaction();
    removeContactSaltedHashesFINISH(contact);

    contactsById_.remove(id);
    for (const _ContactCredential &credential : qAsConst(contact->credentials)) {
        // A hash shared with a contact indexed later is that contact's.
        const auto owner = contactsByHash_.constFind(credential.hash);
        if (owner != contactsByHash_.constEnd() && owner.value() == contact)
            contactsByHash_.erase(owner);
    }
    return kDone;
}
