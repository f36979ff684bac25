// The two avatars of a contact: the small one always in memory, the big one in storage and in
// memory only on demand, and their requests to the server.
#include "core/models/contacts/contactsmodel.h"
#include "core/state_dispatcher_interface.h"

ContactsModel::LookupResult ContactsModel::getContactBigAvatar(qint64 id, QByteArray &avatar)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return LookupResult::Unknown;
    // Without a small avatar there is no big one.
    if (contact->photo.isEmpty()) {
        avatar = contact->photo;
        return LookupResult::Found;
    }
    if (!contact->bigPhoto.isEmpty()) {
        avatar = contact->bigPhoto;
        return LookupResult::Found;
    }
    if (!localContactsStorage_->getContactBigAvatar(avatar, id) || avatar.isEmpty()) {
        avatar = contact->photo;
        return LookupResult::NoBigAvatar;
    }
    return LookupResult::Found;
}

void ContactsModel::loadContactBigAvatarToCache(qint64 id)
{
    QByteArray avatar;
    getContactBigAvatar(id, avatar);
    bigAvatarCache_.insert(id, avatar);
}

ContactsModel::UpdateResult ContactsModel::updateContactSmallAvatar(qint64 id, const QByteArray &avatar, bool save,
                                                                    bool notify)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return UpdateResult::Unknown;
    if (avatar == contact->photo)
        return UpdateResult::Done;
    if (save) {
        localContactsStorage_->beginTransaction();
        if (!localContactsStorage_->updateContactLocalPhoto(id, true)
            || !localContactsStorage_->updateContactSmallAvatar(id, avatar)) {
            localContactsStorage_->rollbackTransaction();
            return UpdateResult::StorageFailed;
        }
        localContactsStorage_->commitTransaction();
        contact->localPhoto = true;
    }
    contact->photo = avatar;
    if (notify)
        emit callbackContactChanged(id, CoreApi::ContactChangedField::Avatar);
    return UpdateResult::Done;
}

ContactsModel::UpdateResult ContactsModel::updateContactBigAvatar(qint64 id, const QByteArray &avatar, bool save,
                                                                  bool notify)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return UpdateResult::Unknown;
    if (save) {
        if (!localContactsStorage_->updateContactBigAvatar(id, avatar))
            return UpdateResult::StorageFailed;
        // The user's own record of the contact on the server carries the big avatar.
        contactsServerApi_->requestSaveContactVCard(getHash(id), cardOf(*contact), avatar);
    }
    contact->bigPhoto = avatar;
    if (notify)
        emit callbackContactChanged(id, CoreApi::ContactChangedField::Avatar);
    return UpdateResult::Done;
}

void ContactsModel::requestContactAvatar(qint64 id)
{
    const auto contact = getContactByContactId(id);
    if (!contact)
        return;
    const QByteArray hash = getContactRegisteredHash(contact);
    if (updateRequests_.contains(hash))
        return;
    stateDispatcher_->setFetchingContactDataState(true);
    stateDispatcher_->setOperationDescription(QStringLiteral("requestContactAvatar"));
    updateRequests_.insert(hash, id);
    // An avatar set on this device lives in the user's own record of the contact.
    if (contact->localPhoto)
        contactsServerApi_->requestGetContactAvatar(hash);
    else
        contactsServerApi_->requestGetUserAvatarByOriginHash(hash);
}

void ContactsModel::onGetUserAvatarResult(QByteArray loginHash, GetFromServerResult result, QByteArray avatar)
{
    const auto contact = getContactByCredentialHash(loginHash);
    updateRequests_.remove(loginHash);
    if (result != GetFromServerResult::Ok) {
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "onGetUserAvatarResult"
                                           << "Unable to get user avatar " << int(result);
    } else if (contact) {
        if (localContactsStorage_->updateContactBigAvatar(contact->id, avatar) && !contact->photo.isEmpty()
            && !avatar.isEmpty())
            emit callbackContactChanged(contact->id, CoreApi::ContactChangedField::Avatar);
    } else {
        qCDebug(lcContactsModel).noquote() << objectName().toLatin1() << "onGetUserAvatarResult"
                                           << "Getting unknown user avatar ";
    }
    finishFetchingContactData();
}

void ContactsModel::onGetContactAvatarResult(QByteArray loginHash, GetFromServerResult result, QByteArray avatar)
{
    // Its entry goes as the user avatar's does: left behind, it would hold back every later avatar
    // request of the contact and the queue of avatars to refresh.
    updateRequests_.remove(loginHash);
    if (result == GetFromServerResult::Ok) {
        const qint64 id = getId(loginHash);
        qCDebug(lcContactsModel).noquote()
            << objectName().toLatin1() << "onGetContactAvatarResult" << loginHash.toHex() << id;
        if (const auto contact = getContactByContactId(id)) {
            if (localContactsStorage_->updateContactBigAvatar(id, avatar)) {
                contact->bigPhoto = avatar;
                emit callbackContactChanged(id, CoreApi::ContactChangedField::Avatar);
            }
        }
    }
    finishFetchingContactData();
}
