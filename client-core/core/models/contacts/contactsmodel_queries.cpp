#include "core/models/contacts/contactsmodel.h"

namespace {

// Runs read on the contact with that id, if there is one.
template<typename Read>
ContactsModelInterface::LookupResult readContact(const std::shared_ptr<_Contact> &contact, Read read)
{
    if (!contact)
        return ContactsModelInterface::LookupResult::Unknown;
    read(*contact);
    return ContactsModelInterface::LookupResult::Found;
}

} // namespace

std::shared_ptr<_Contact> ContactsModel::getContactByContactId(qint64 id) const
{
    return contactsById_.value(id);
}

std::shared_ptr<_Contact> ContactsModel::getContactByCredentialHash(const QByteArray &hash) const
{
    return contactsByHash_.value(hash);
}

QString ContactsModel::getContactDisplayNameInternal(const std::shared_ptr<_Contact> &contact)
{
    if (!contact)
        return {};
    if (!contact->name.isEmpty())
        return contact->name;
    for (const _ContactCredential &credential : qAsConst(contact->credentials)) {
        if (!credential.original.isEmpty())
            return credential.original;
    }
    return {};
}

QByteArray ContactsModel::getContactRegisteredHash(const std::shared_ptr<_Contact> &contact)
{
    if (contact) {
        for (const _ContactCredential &credential : qAsConst(contact->credentials)) {
            if (credential.registered)
                return credential.hash;
        }
    }
    return {};
}

QString ContactsModel::getContactRegisteredOriginal(const std::shared_ptr<_Contact> &contact)
{
    if (contact) {
        for (const _ContactCredential &credential : qAsConst(contact->credentials)) {
            if (credential.registered)
                return credential.original;
        }
    }
    return {};
}

ContactsModel::LookupResult ContactsModel::getContactName(qint64 id, QString &name)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { name = contact.name; });
}

ContactsModel::LookupResult ContactsModel::getContactDisplayName(qint64 id, QString &name)
{
    const auto contact = getContactByContactId(id);
    return readContact(contact, [&](const _Contact &) { name = getContactDisplayNameInternal(contact); });
}

ContactsModel::LookupResult ContactsModel::getContactCompany(qint64 id, QString &company)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { company = contact.company; });
}

ContactsModel::LookupResult ContactsModel::getContactSmallAvatar(qint64 id, QByteArray &avatar)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { avatar = contact.photo; });
}

ContactsModel::LookupResult ContactsModel::getContactKnownCredentials(qint64 id,
                                                                      QList<CoreApi::Credential> &credentials)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) {
        for (const _ContactCredential &credential : contact.credentials)
            credentials.append({static_cast<CoreApi::CredentialType>(credential.type), credential.original});
    });
}

ContactsModel::LookupResult ContactsModel::getContactHash(qint64 id, QByteArray &hash)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return LookupResult::Unknown;
    const QByteArray registered = getContactRegisteredHash(contact);
    if (registered.isEmpty())
        return LookupResult::NoRegisteredCredential;
    hash = registered;
    return LookupResult::Found;
}

ContactsModel::LookupResult ContactsModel::isContactRegistered(qint64 id, bool &value)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { value = contact.registered; });
}

ContactsModel::LookupResult ContactsModel::isContactAuthorized(qint64 id, bool &value)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { value = contact.authorized; });
}

ContactsModel::LookupResult ContactsModel::isContactBlocked(qint64 id, bool &value)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { value = contact.blocked; });
}

ContactsModel::LookupResult ContactsModel::isContactFavorites(qint64 id, bool &value)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { value = contact.favorites; });
}

ContactsModel::LookupResult ContactsModel::isContactInvited(qint64 id, bool &value)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { value = contact.invited; });
}

ContactsModel::LookupResult ContactsModel::isContactHidden(qint64 id, bool &value)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { value = contact.hidden; });
}

ContactsModel::LookupResult ContactsModel::isContactNeedUpdate(qint64 id, bool &value)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { value = contact.needUpdate; });
}

ContactsModel::LookupResult ContactsModel::getContactLastQuery(qint64 id, QDateTime &time)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { time = contact.lastRegisteredQuery; });
}

ContactsModel::LookupResult ContactsModel::getContactInfo(qint64 id, CoreApi::ContactInfo &info)
{
    const auto contact = getContactByContactId(id);
    return readContact(contact, [&](const _Contact &record) {
        CoreApi::ContactInfo filled;
        filled.id = record.id;
        filled.name = record.name;
        filled.displayName = getContactDisplayNameInternal(contact);
        filled.notLoaded = record.needUpdate || filled.displayName.isEmpty() ? 1 : 0;
        filled.company = record.company;
        getContactKnownCredentials(id, filled.credentials);
        filled.registered = record.registered;
        filled.authorized = record.authorized;
        filled.favorites = record.favorites;
        filled.invited = record.invited;
        filled.blocked = record.blocked;
        info = filled;
    });
}

ContactsModel::LookupResult ContactsModel::getContactColorId(qint64 id, qint64 &colorId)
{
    return readContact(getContactByContactId(id), [&](const _Contact &contact) { colorId = contact.colorHash; });
}

utility::optional<qint64> ContactsModel::getSupportContactIdInfo()
{
    if (!supportContactKnown_)
        return {};
    return supportContactId_;
}

const ContactRecoveryProgress &ContactsModel::getCurrentRecoveryProgress()
{
    return recoveryProgress_;
}
