#include "core/models/contacts/contactsmodel.h"
#include "core/models/contacts/salted_hash.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/dcheck.h"

namespace {
// A salted hash covers a whole login hash.
constexpr int kSaltedHashSize = 32;
} // namespace

QByteArray ContactsModel::getHash(qint64 contactId)
{
    const auto contact = getContactByContactId(contactId);
    if (!contact || contact->credentials.isEmpty()) {
        DCHECK(false) << "Could not find a registered contact";
        return {};
    }
    return contact->credentials.first().hash;
}

qint64 ContactsModel::getId(const QByteArray &loginHash)
{
    // An empty hash names nobody; a contact under it would collect every sender without one.
    if (loginHash.isEmpty())
        return 0;
    if (const auto contact = getContactByCredentialHash(loginHash))
        return contact->id;
    qint64 id = 0;
    if (addNewRegisteredContactByHash(loginHash, id) != AddResult::Added)
        return 0;
    requestContactUpdate(id);
    return id;
}

QPair<qint64, QString> ContactsModel::getIdAndName(const QByteArray &loginHash)
{
    const auto contact = getContactByCredentialHash(loginHash);
    if (!contact)
        return {0, QString()};
    return {contact->id, getContactDisplayNameInternal(contact)};
}

bool ContactsModel::isContactBlocked(const QByteArray &loginHash)
{
    const auto contact = getContactByCredentialHash(loginHash);
    return contact && contact->blocked;
}

utility::optional<qint64> ContactsModel::getIdQuery(const ContactByHashQuery &query)
{
    const auto contact = getContactByCredentialHash(query.hash);
    if (!contact)
        return {};
    if (contact->id == getMyId())
        return contact->id;
    if (query.hidden && *query.hidden != contact->hidden)
        return {};
    if (query.authorized && *query.authorized != contact->authorized)
        return {};
    if (query.needUpdate && *query.needUpdate != contact->needUpdate)
        return {};
    return contact->id;
}

qint64 ContactsModel::getMyId()
{
    return accountModel_ ? accountModel_->getSelfContactId() : 0;
}

QByteArray ContactsModel::getMyHash()
{
    return getHash(getMyId());
}

qint64 ContactsModel::getMyDeviceHash()
{
    return accountModel_ ? accountModel_->getSelfDeviceHash() : 0;
}

ContactsModel::LookupResult ContactsModel::getContactIdBySaltedHash(const QByteArray &saltedHash, qint64 &id)
{
    // Shorter than a login hash it cannot name a contact, and only whole words are unsalted.
    if (saltedHash.size() < kSaltedHashSize)
        return LookupResult::Unknown;
    const qint64 salt = accountModel_ ? accountModel_->getSalt() : 0;
    const auto contact = getContactByCredentialHash(zorbel::contacts::xorWithSalt(saltedHash, salt));
    if (!contact)
        return LookupResult::Unknown;
    id = contact->id;
    return LookupResult::Found;
}
