// A user looked up on the server by the text a person typed or by a login hash: the user found
// becomes a hidden contact marked found, or the contact already known is brought up to date.
#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher_interface.h"

namespace {
const QString kSupportBotLogin = QStringLiteral("support_bot");
} // namespace

void ContactsModel::requestContactSearch(const QString &credential, bool needIgnoreMyContact)
{
    // One number written in two ways, or one login in two cases, is one search.
    const QString normalized = normalizePhoneNumber(credential, true);
    const QString text = (normalized.isEmpty() ? credential : normalized).toLower();
    const QByteArray hash = makeLoginHash(text);
    if (needIgnoreMyContact && hash == getMyHash()) {
        emit callbackContactSearchResult(-1, CoreApi::SearchContactResult::NotFound);
        return;
    }
    requestContactSearchByHash(hash, text);
}

void ContactsModel::requestContactSearchByHash(const QByteArray &hash, const QString &credential)
{
    // An empty hash names nobody, and its answer could not be told from an unprocessed one.
    if (hash.isEmpty()) {
        emit callbackContactSearchResult(-1, CoreApi::SearchContactResult::NotFound);
        return;
    }
    const auto contact = getContactByCredentialHash(hash);
    if (searchRequests_.contains(hash)) {
        emit callbackContactSearchResult(contact ? contact->id : -1, CoreApi::SearchContactResult::Pending);
        return;
    }
    // In memory only: the answer refreshes the contact from its card.
    if (contact)
        contact->needUpdate = true;
    stateDispatcher_->setFetchingContactDataState(true);
    stateDispatcher_->setOperationDescription(QStringLiteral("requestContactSearchByHash"));
    searchRequests_.insert(hash, credential);
    sendUserVCardRequest(hash, credential);
}

void ContactsModel::processAsSearchResult(const VCard &vCard, GetFromServerResult result)
{
    using Search = CoreApi::SearchContactResult;
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "ContactsModel::processAsSearchResult"
                                       << vCard.name << int(result);
    qint64 id = -1;
    Search outcome = Search::UnknownError;
    if (result == GetFromServerResult::NotFound) {
        outcome = Search::NotFound;
    } else if (result == GetFromServerResult::AlreadyRequested) {
        outcome = Search::Pending;
    } else if (result == GetFromServerResult::Ok) {
        if (const auto existing = getContactByCard(vCard)) {
            id = existing->id;
            if (existing->needUpdate) {
                updateContactNameStrings(id, existing->localName ? existing->name : vCard.name,
                                         existing->localCompany ? existing->company : vCard.company, false);
                if (!existing->localPhoto && vCard.smallAvatar != existing->photo
                    && storeCardPhoto(existing, vCard.smallAvatar, false))
                    emit callbackContactChanged(id, CoreApi::ContactChangedField::Avatar);
                storeFlag(existing, &_Contact::needUpdate, &LocalContactsStorageInterface::updateContactNeedUpdate,
                          false);
            } else {
                for (const ContactsServerApiInterface::VCardCredential &credential : vCard.credentials) {
                    bool changed = false;
                    updateCredentialOriginal(id, credential.hash, credential.value, changed);
                    updateContactRegistered(credential.hash, true);
                }
            }
            outcome = existing->found || existing->hidden ? Search::Found : Search::Exist;
        } else {
            QList<CoreApi::Credential> credentials;
            QList<QByteArray> hashes;
            for (const ContactsServerApiInterface::VCardCredential &credential : vCard.credentials) {
                if (!credential.value.isEmpty())
                    credentials.append({static_cast<CoreApi::CredentialType>(credential.type), credential.value});
                else if (!credential.hash.isEmpty())
                    hashes.append(credential.hash);
            }
            bool created = false;
            if (!credentials.isEmpty())
                created = addNewContact(credentials, true, id) == AddResult::Added;
            else if (!hashes.isEmpty())
                created = addNewRegisteredContactByHash(hashes.first(), id) == AddResult::Added;
            const auto contact = getContactByContactId(id);
            if (!vCard.credentials.isEmpty() && vCard.credentials.first().value == kSupportBotLogin) {
                // Only a contact that is there can stand for the support.
                if (contact) {
                    supportContactKnown_ = true;
                    supportContactId_ = id;
                    qCDebug(lcContactsModel).noquote()
                        << objectName().toLatin1() << "processAsSearchResult"
                        << "support contact id: " << id << vCard.name << vCard.smallAvatar.size();
                }
            } else {
                updateContactFound(id, true);
            }
            if (created) {
                updateContactHidden(id, true, false);
                updateContactNameStrings(id, vCard.name, vCard.company, false);
                // Whoever read the contact at its new name read it without the picture: the
                // picture's own change tells them to read it again.
                if (localContactsStorage_->updateContactSmallAvatar(id, vCard.smallAvatar)) {
                    contact->photo = vCard.smallAvatar;
                    if (!contact->photo.isEmpty())
                        emit callbackContactChanged(id, CoreApi::ContactChangedField::Avatar);
                }
                outcome = Search::Found;
            }
        }
    }
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1()
                                       << "ContactsModel::processAsSearchResult end. Emiting " << id << outcome;
    emit callbackContactSearchResult(id, outcome);
}
