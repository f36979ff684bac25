// What a user is doing in a chat, sent to a contact and received from one, and the notice that a
// user joined the messenger.
#include "core/models/contacts/contactsmodel.h"

CoreApi::APIResult ContactsModel::sendMyActivityToContact(qint64 id, CoreApi::ChatActivity activity)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return CoreApi::APIResult::InvalidId;
    QByteArray hash = getContactRegisteredHash(contact);
    if (hash.isEmpty())
        return CoreApi::APIResult::NoRegisteredCredential;
    contactsServerApi_->sendMyActivityToUser(hash, activity);
    return CoreApi::APIResult::Ok;
}

void ContactsModel::onUserActivityReceivedInternal(QByteArray senderHash, CoreApi::ChatActivity activity)
{
    // Only a contact's activity has an id to report under.
    if (const auto contact = getContactByCredentialHash(senderHash))
        emit callbackUserActivityReceived(contact->id, activity);
}

void ContactsModel::onUserJoinedMessenger(const QByteArray &joinedUserLoginHash, const QByteArray &joinedUserVCard)
{
    const auto contact = getContactByContactId(getId(joinedUserLoginHash));
    if (!contact) {
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "onUserJoinedMessenger"
                                           << "no contact for the joined user";
        return;
    }
    if (!joinedUserVCard.isEmpty())
        onProfileUpdatedV2(joinedUserLoginHash, joinedUserVCard);
    // Whatever the card did, a user who only joined is no contact the user chose.
    storeFlag(contact, &_Contact::hidden, &LocalContactsStorageInterface::updateContactHidden, true);
    storeFlag(contact, &_Contact::needUpdate, &LocalContactsStorageInterface::updateContactNeedUpdate, false);
    emit callbackUserJoinedMessenger(contact->credentials.isEmpty() ? QString()
                                                                    : contact->credentials.first().original);
}
