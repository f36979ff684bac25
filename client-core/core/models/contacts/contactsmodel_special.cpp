// Contacts of a special origin: hidden users other components need, commentators of a channel's
// comments (in memory only), and the predefined users of the deployment.
#include "core/models/contacts/commentator_card.h"
#include "core/models/contacts/contactsmodel.h"
#include "core/utils/config/service_settings.h"
#include "core/utils/crypto/hashutils.h"

namespace {

const QString kPredefinedCompany = QStringLiteral("Zorbel");

const QList<CoreApi::Credential> &predefinedContacts()
{
    static const QList<CoreApi::Credential> credentials = [] {
        QList<CoreApi::Credential> list;
        for (const char *login : zorbel::service_settings::kPredefinedContactLogins)
            list.append({CoreApi::CredentialType::Username, QString::fromUtf8(login)});
        return list;
    }();
    return credentials;
}

} // namespace

qint64 ContactsModel::addHiddenContact(const QByteArray &loginHash, const QString &name, const QString &company)
{
    if (const auto existing = getContactByCredentialHash(loginHash))
        return existing->id;
    qint64 id = 0;
    if (addNewRegisteredContactByHash(loginHash, id) != AddResult::Added)
        return id;
    const auto contact = getContactByContactId(id);
    // The caller knows who this is: no card is fetched, and the change is not announced.
    if (contact && localContactsStorage_->updateContactNameStrings(id, name, company)) {
        contact->name = name;
        contact->company = company;
    }
    if (contact)
        storeFlag(contact, &_Contact::needUpdate, &LocalContactsStorageInterface::updateContactNeedUpdate, false);
    return id;
}

ContactsModel::AddResult ContactsModel::addCommentatorContact(const QByteArray &hash, const QByteArray &card,
                                                              qint64 &id)
{
    if (hash.isEmpty())
        return AddResult::Refused;
    if (const auto existing = getContactByCredentialHash(hash)) {
        id = existing->id;
        return AddResult::Exists;
    }
    // Kept apart from the hash index, so hash look-ups never find a commentator, but a repeated
    // author is the same commentator.
    const auto commentator = commentatorContactsByHash_.constFind(hash);
    if (commentator != commentatorContactsByHash_.constEnd()) {
        id = commentator.value();
        return AddResult::Exists;
    }
    const zorbel::contacts::CommentatorCard read = zorbel::contacts::readCommentatorCard(card);
    id = --nextCommentatorContactId_;
    const auto contact = std::make_shared<_Contact>();
    contact->id = id;
    contact->name = read.name;
    contact->company = read.company;
    contact->photo = read.photo;
    contact->registered = true;
    contact->hidden = true;
    contact->needUpdate = true;
    contact->colorHash = hashutils::positiveCityHash(hash);
    contact->credentials.append({id, hash, QString(), static_cast<int>(CoreApi::CredentialType::Unknown), true});
    contactsById_.insert(id, contact);
    commentatorContactsByHash_.insert(hash, id);
    return AddResult::Added;
}

void ContactsModel::addPredefinedContacts()
{
    for (const CoreApi::Credential &credential : predefinedContacts()) {
        qint64 id = 0;
        switch (addNewRegisteredContact(credential, id)) {
        case AddResult::Added:
            updateContactNameStrings(id, credential.value, kPredefinedCompany, false);
            break;
        case AddResult::Exists:
            break;
        default:
            qCWarning(lcContactsModel).noquote()
                << objectName().toLatin1()
                << QStringLiteral("Predefined contact add error, credential=") + credential.value;
            break;
        }
    }
}
