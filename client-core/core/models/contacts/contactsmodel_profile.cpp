// The user's own card published to the server with the hashes of every contact it may be shown
// to, and the notices that a user's card or the contact list changed elsewhere.
#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher_interface.h"

void ContactsModel::requestPublishContactV2(qint64 id)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "requestPublishContactV2";
    const auto contact = getContactByContactId(id);
    if (!contact) {
        emit callbackPublishContactResult(CoreApi::PublishContactResult::UnknownError);
        return;
    }
    publishInProgress_ = true;
    const VCard card = cardOf(*contact);
    stateDispatcher_->setFetchingContactDataState(true);
    stateDispatcher_->setOperationDescription(QStringLiteral("requestPublishContactV2"));

    // The users who may see the card: a blocked contact is left out.
    QList<QByteArray> contactsHashes;
    contactsHashes.reserve(contactsByHash_.size() + 1);
    for (auto entry = contactsByHash_.constBegin(); entry != contactsByHash_.constEnd(); ++entry) {
        if (!entry.value()->blocked)
            contactsHashes.append(entry.key());
    }
    contactsHashes.append(getMyHash());
    if (contact->bigPhoto.isEmpty())
        getContactBigAvatar(id, contact->bigPhoto);
    contactsServerApi_->requestPublishMyVCardV2(card, contact->bigPhoto, contactsHashes);
}

void ContactsModel::onPublishMyVCardResultInternal(ContactsServerApiInterface::PublishMyVCardResult result)
{
    using Published = ContactsServerApiInterface::PublishMyVCardResult;
    using Outcome = CoreApi::PublishContactResult;
    const auto own = getContactByContactId(getMyId());
    switch (result) {
    case Published::Ok:
        // What was published is what the device keeps.
        if (own) {
            localContactsStorage_->updateContactSmallAvatar(own->id, own->photo);
            localContactsStorage_->updateContactBigAvatar(own->id, own->bigPhoto);
        }
        emit callbackPublishContactResult(Outcome::Ok);
        emit callbackMyProfileUpdated();
        break;
    case Published::AlreadyInProgress:
        emit callbackPublishContactResult(Outcome::Pending);
        break;
    case Published::NetworkError:
        emit callbackPublishContactResult(Outcome::NetworkError);
        restoreOwnAvatar(own);
        break;
    default:
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "onPublishMyVCardResultInternal UnknownError";
        emit callbackPublishContactResult(Outcome::UnknownError);
        restoreOwnAvatar(own);
        break;
    }
    publishInProgress_ = false;
    finishFetchingContactData();
}

void ContactsModel::restoreOwnAvatar(const std::shared_ptr<_Contact> &own)
{
    // Without the own contact there is no avatar to put back, and no contact to announce.
    if (!own)
        return;
    QByteArray photo;
    if (localContactsStorage_->getContactSmallAvatar(photo, own->id))
        own->photo = photo;
    QByteArray bigPhoto;
    if (localContactsStorage_->getContactBigAvatar(bigPhoto, own->id))
        own->bigPhoto = bigPhoto;
    emit callbackContactChanged(own->id, CoreApi::ContactChangedField::Avatar);
}

void ContactsModel::onProfileUpdated(const QByteArray &userHash)
{
    if (const auto contact = getContactByCredentialHash(userHash))
        requestContactUpdate(contact->id);
}

void ContactsModel::onProfileUpdatedV2(const QByteArray &userHash, const QByteArray &vCardData)
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "onProfileUpdatedV2";
    const auto contact = getContactByCredentialHash(userHash);
    if (!contact)
        return;
    // The notice carries the card: it is taken as a refresh's answer, with nothing asked.
    processAsUpdateResult(contact->id, contactsServerApi_->parseVCard(vCardData), GetFromServerResult::Ok);
}

void ContactsModel::onContactUpdatedOnOtherDevice()
{
    qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "onContactUpdatedOnOtherDevice";
    // The import of account data brings the list itself.
    if (!importingAccountData_)
        requestGetContactList();
}
