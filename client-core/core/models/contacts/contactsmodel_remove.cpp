#include "core/models/contacts/contactsmodel.h"

namespace {

template<typename Hash, typename Value> void eraseEntriesOf(Hash &hash, const Value &value)
{
    for (auto entry = hash.begin(); entry != hash.end();) {
        if (entry.value() == value)
            entry = hash.erase(entry);
        else
            ++entry;
    }
}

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

ContactsModel::UpdateResult ContactsModel::removeContact(qint64 id)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "removeContact" << id;
    const auto contact = getContactByContactId(id);
    if (!contact)
        return UpdateResult::Unknown;
    // The salted hashes go in two phases around the commit, so a crash between them leaves rows
    // that the next start's consistency check finishes.
    localContactsStorage_->beginTransaction();
    if (!localContactsStorage_->deleteContactSyncByLoginHash(getHash(id)) || !localContactsStorage_->deleteContact(id)
        || !removeContactSaltedHashesBEGIN(contact)) {
        localContactsStorage_->rollbackTransaction();
        return UpdateResult::StorageFailed;
    }
    localContactsStorage_->commitTransaction();
    removeContactSaltedHashesFINISH(contact);

    contactsById_.remove(id);
    // Every entry of the contact goes, also those of credentials a card has since taken off its
    // list; a hash shared with a contact indexed later stays that contact's.
    eraseEntriesOf(contactsByHash_, contact);
    eraseEntriesOf(commentatorContactsByHash_, id);
    return UpdateResult::Done;
}
