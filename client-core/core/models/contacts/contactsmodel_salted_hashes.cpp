#include "core/models/contacts/contactsmodel.h"
#include "core/models/contacts/salted_hash.h"
#include "core/storages/local_contacts_unencrypted_storage_interface.h"
#include "core/types/account_model_internal_interface.h"

using zorbel::LocalContactsUnencryptedStorageInterface;

bool ContactsModel::addContactSaltedHashesBEGIN(qint64 id)
{
    return applySaltedHashes("addContactSaltedHashesBEGIN", getContactByContactId(id),
                             &LocalContactsUnencryptedStorageInterface::insertContactP1);
}

bool ContactsModel::addContactSaltedHashesFINISH(qint64 id)
{
    return applySaltedHashes("addContactSaltedHashesFINISH", getContactByContactId(id),
                             &LocalContactsUnencryptedStorageInterface::insertContactP2);
}

bool ContactsModel::removeContactSaltedHashesBEGIN(const std::shared_ptr<_Contact> &contact)
{
    return applySaltedHashes("removeContactSaltedHashesBEGIN", contact,
                             &LocalContactsUnencryptedStorageInterface::removeContactP1);
}

bool ContactsModel::removeContactSaltedHashesFINISH(const std::shared_ptr<_Contact> &contact)
{
    return applySaltedHashes("removeContactSaltedHashesFINISH", contact,
                             &LocalContactsUnencryptedStorageInterface::removeContactP2);
}

bool ContactsModel::applySaltedHashes(const char *operation, const std::shared_ptr<_Contact> &contact,
                                      SaltedHashStep step)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << operation;
    if (!contact)
        return false;
    const qint64 salt = accountModel_ ? accountModel_->getSalt() : 0;
    LocalContactsUnencryptedStorageInterface &table = *localContactsUnencryptedStorage_;
    table.beginTransaction();
    for (const _ContactCredential &credential : qAsConst(contact->credentials)) {
        if (!(table.*step)(zorbel::contacts::saltedHash(credential.hash, salt))) {
            table.rollbackTransaction();
            return false;
        }
    }
    table.commitTransaction();
    return !contact->credentials.isEmpty();
}
