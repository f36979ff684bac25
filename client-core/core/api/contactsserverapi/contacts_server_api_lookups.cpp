// Look-ups of users and contacts, the own vCard and activity: requests that wait for nothing but
// their answer.
#include "contacts_server_api.h"

#include "contacts_server_api_log.h"

#include <algorithm>

using zorbel::contactsapi::hexCode;

void ContactsServerApi::requestGetUserVCardV2(const QString &login)
{
    // The hash is the key of the look-up and what the server is asked for; the login travels along
    // only so that the answer can be matched against it.
    const QByteArray loginHash = zorbel::vcard::credentialHash(login);
    onOwnThread([this, login, loginHash] { requestGetUserVCardV2Impl(login, loginHash); });
}

void ContactsServerApi::requestGetUserVCardByOriginHashV2(const QByteArray &loginHash)
{
    // An empty searched text marks a look-up by hash, and the answer handler then compares hashes
    // instead of logins.
    onOwnThread([this, loginHash] { requestGetUserVCardV2Impl(QString(), loginHash); });
}

// Returns the id for a new request, or nothing when the cache already holds this hash. The entry
// is made before the caller emits the request, so even a prompt answer finds it. Works on the
// component's thread, where cache and answers meet, and so needs no lock.
template<typename Def>
std::optional<quint64> ContactsServerApi::startLookUp(LoginHashOpaquesCache<Def> &cache, const QString &searchedText,
                                                      const QByteArray &loginHash)
{
    // One look-up of a user at a time; its answer serves every caller that asked meanwhile.
    if (cache.contains(loginHash))
        return std::nullopt;
    const quint64 opaque = connection_->getUniqueOpaque();
    cache.add(loginHash, opaque, searchedText);
    return opaque;
}

// A caller that comes second gets AlreadyRequested at once and the real result later, through the
// same signal, because results are matched by login hash and not by caller.
void ContactsServerApi::requestGetUserVCardV2Impl(const QString &searchedText, const QByteArray &loginHash)
{
    if (const auto opaque = startLookUp(vCardRequestsCache_, searchedText, loginHash))
        emit sendGetUserVCardV2(*opaque, loginHash);
    else
        emit callbackGetUserVCardResult(loginHash, GetFromServerResult::AlreadyRequested, VCard());
}

void ContactsServerApi::onGetUserVCardResultInternal(qulonglong opaqueData, qulonglong result, QByteArray vCard)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << "ContactsServerApi::onGetUserVCardResultInternal opaque:" << opaqueData
        << "result: " << hexCode(result) << "vCardData.size: " << vCard.size();
    // Taking the entry out also frees the hash for a new look-up. An answer with an unknown id, or
    // a second answer to the same request, finds nothing and ends here.
    const auto request = vCardRequestsCache_.take(opaqueData);
    if (!request)
        return;
    // The server answers an unknown user with an empty card, whatever its code says.
    const quint64 code = vCard.isEmpty() ? kCodeNotFound : result;
    const GetFromServerResult mapped = parseGetFromServerResult(code);
    if (code != 0) {
        emit callbackGetUserVCardResult(request->loginHash, mapped, VCard());
        return;
    }

    VCard card = zorbel::vcard::parse(vCard, false);
    // A card without a name is only logged; it is still delivered with Ok, so listeners must cope
    // with an empty name.
    if (card.name.isEmpty()) {
        qCCritical(lcContactsServerApi).noquote()
            << objectName()
            << QStringLiteral("onGetUserVCardResultInternal vCard.name.isEmpty!, hash=")
                + QString::fromLatin1(request->loginHash.toHex()) + QStringLiteral(", original=")
                + request->searchedText;
    }
    // The searched text is compared as typed: a login typed with capitals never matches, and the
    // caller then finds the login it searched for as an extra credential.
    const bool byText = !request->searchedText.isEmpty();
    const bool matched = std::any_of(
        card.credentials.cbegin(), card.credentials.cend(), [&](const VCardCredential &credential) {
            return byText ? request->searchedText == credential.value.toLower() : credential.hash == request->loginHash;
        });
    // Adds the credential that was searched for when the card does not list it. After a look-up by
    // hash the searched text is empty, so the added credential has an empty value and only the
    // hash identifies it.
    if (!matched)
        card.credentials.append(VCardCredential {request->searchedText.toLower(), request->loginHash, 0});
    emit callbackGetUserVCardResult(request->loginHash, GetFromServerResult::Ok, card);
}

void ContactsServerApi::requestGetUserAvatar(const QString &login)
{
    const QByteArray loginHash = zorbel::vcard::credentialHash(login);
    onOwnThread([this, login, loginHash] { requestGetUserAvatarImpl(login, loginHash); });
}

void ContactsServerApi::requestGetUserAvatarByOriginHash(const QByteArray &loginHash)
{
    onOwnThread([this, loginHash] { requestGetUserAvatarImpl(QString(), loginHash); });
}

void ContactsServerApi::requestGetUserAvatarImpl(const QString &searchedText, const QByteArray &loginHash)
{
    // Avatars have a cache of their own, so a vCard and an avatar of the same user can be under
    // way together.
    if (const auto opaque = startLookUp(avatarRequestsCache_, searchedText, loginHash))
        emit sendGetUserAvatar(*opaque, loginHash);
    else
        emit callbackGetUserAvatarResult(loginHash, GetFromServerResult::AlreadyRequested, QByteArray());
}

void ContactsServerApi::onGetUserAvatarResultInternal(qulonglong opaqueData, qulonglong result, QByteArray avatar)
{
    qCDebug(lcContactsServerApi).noquote() << objectName() << "onGetUserAvatarResultInternal opaque:" << opaqueData
                                           << "result:" << hexCode(result) << "avatar.size:" << avatar.size();
    const auto request = avatarRequestsCache_.take(opaqueData);
    if (!request)
        return;
    // Unlike the vCard handler, this one does not look at empty data: the result follows from the
    // code alone, so Ok may come with an empty avatar.
    emit callbackGetUserAvatarResult(request->loginHash, parseGetFromServerResult(result), avatar);
}

void ContactsServerApi::requestPublishMyVCardV2(const VCard &vCard, const QByteArray &encodedAvatar,
                                                const QList<QByteArray> &contactsHashes)
{
    onOwnThread([this, vCard, encodedAvatar, contactsHashes] {
        // Tested and set on the component's thread, so two publishes requested from different
        // threads cannot both get past this point.
        if (publishInProgress_) {
            emit callbackPublishMyVCardResult(PublishMyVCardResult::AlreadyInProgress);
            return;
        }
        // Set before the request is emitted, as the answer handler ignores an answer that arrives
        // while the flag is down.
        publishInProgress_ = true;
        // One fixed id, far from the connection's counter and the stored rows' ids.
        publishRequestId_ = quint64(reinterpret_cast<quintptr>(this));
        emit sendSetUserVCardV2(publishRequestId_, packVcard(vCard), encodedAvatar, contactsHashes);
    });
}

void ContactsServerApi::onPublishMyVCardResultInternal(qulonglong opaqueData, qulonglong result)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << "onPublishMyVCardResultInternal opaque:" << opaqueData << "result:" << hexCode(result);
    // The id is the same for every publish of this object, so it only keeps out answers to other
    // requests. It is the flag that turns away a repeated answer once the first has been handled.
    if (!publishInProgress_ || opaqueData != publishRequestId_)
        return;
    // Lowered before the signal, so a listener that publishes again from its slot is not refused.
    publishInProgress_ = false;
    // Stands for every code that none of the tests below recognises.
    PublishMyVCardResult mapped = PublishMyVCardResult::UnknownError;
    if (result == 0)
        mapped = PublishMyVCardResult::Ok;
    else if (result == kCodeAlreadyWaiting)
        mapped = PublishMyVCardResult::AlreadyInProgress;
    else if (isConnectionFailure(result))
        mapped = PublishMyVCardResult::NetworkError;
    emit callbackPublishMyVCardResult(mapped);
}

void ContactsServerApi::sendMyActivityToUser(QByteArray &receiverHash, CoreApi::ChatActivity activity)
{
    // The lambda may run after the caller's array has changed or gone, so it works on a copy.
    const QByteArray receiver = receiverHash;
    onOwnThread([this, receiver, activity] { emit sendActivityStatus(receiver, ushort(activity)); });
}

void ContactsServerApi::onContactActivityStatusChangedInternal(QByteArray senderHash, ushort status)
{
    // Reverses the conversion to ushort made in sendMyActivityToUser.
    emit callbackUserActivityReceived(senderHash, CoreApi::ChatActivity(status));
}

void ContactsServerApi::requestGetContactList(quint64 lastUpdateTimestamp)
{
    // The id is drawn on the component's thread and not recorded, since the answer handler accepts
    // any id. Several list requests may therefore be under way at once, and each answer is
    // reported.
    onOwnThread(
        [this, lastUpdateTimestamp] { emit sendGetContactList(connection_->getUniqueOpaque(), lastUpdateTimestamp); });
}

void ContactsServerApi::onCallbackGetContactListResult(qulonglong opaqueData, qulonglong resultCode,
                                                       QList<ContactListRecord> contacts)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << "onCallbackGetContactListResult" << opaqueData << resultCode;
    // Whatever its id: the contact list has one reader, and a later answer is never staler.
    emit callbackGetContactListResult(contacts, parseGetFromServerResult(resultCode));
}

// Contact look-ups are kept in contactRequests_, from request id to login hash, which vCards and
// avatars share. The answer handlers get the hash for their signal from there.
void ContactsServerApi::requestGetContactVCard(const QByteArray &loginHash)
{
    onOwnThread([this, loginHash] {
        qCDebug(lcContactsServerApi).noquote() << objectName() << "requestGetContactVCard" << loginHash.toHex();
        // A pending vCard or avatar of the same contact: its answer will bring the contact up to date.
        for (const QByteArray &pending : qAsConst(contactRequests_)) {
            // The table is keyed by request id, so finding a contact means walking through the
            // values. On a match the request ends without any callback, unlike the user look-ups,
            // which report AlreadyRequested.
            if (pending == loginHash)
                return;
        }
        const quint64 opaque = connection_->getUniqueOpaque();
        contactRequests_.insert(opaque, loginHash);
        emit sendGetContactVCard(opaque, loginHash);
    });
}

void ContactsServerApi::onCallbackGetContactVCardResult(qulonglong opaqueData, qulonglong resultCode, QByteArray vCard)
{
    const auto pending = contactRequests_.find(opaqueData);
    const bool known = pending != contactRequests_.end();
    qCDebug(lcContactsServerApi).noquote() << objectName() << "onCallbackGetContactVCardResult" << opaqueData
                                           << resultCode << vCard.size() << (known ? "true" : "false");
    if (!known)
        return;
    // Copied before the erase, which invalidates the iterator.
    const QByteArray loginHash = pending.value();
    contactRequests_.erase(pending);
    // The data is parsed whatever the code says, so a listener has to check the result before it
    // uses the card.
    emit callbackGetContactVCardResult(loginHash, parseGetFromServerResult(resultCode), parseVCard(vCard));
}

// No check for a pending request here: each call sends its own request, and the same contact may
// be listed under several ids. While one of them waits, requestGetContactVCard for that contact
// sends nothing.
void ContactsServerApi::requestGetContactAvatar(const QByteArray &loginHash)
{
    onOwnThread([this, loginHash] {
        qCDebug(lcContactsServerApi).noquote() << objectName() << "requestGetContactAvatar" << loginHash.toHex();
        const quint64 opaque = connection_->getUniqueOpaque();
        contactRequests_.insert(opaque, loginHash);
        emit sendGetContactAvatar(opaque, loginHash);
    });
}

void ContactsServerApi::onCallbackGetContactAvatarResult(qulonglong opaqueData, qulonglong resultCode,
                                                         QByteArray avatar)
{
    qCDebug(lcContactsServerApi).noquote()
        << objectName() << "onCallbackGetContactAvatarResult" << opaqueData << resultCode << avatar.size();
    const auto pending = contactRequests_.find(opaqueData);
    // Stops unknown and repeated answers, since the entry is erased with the first one.
    if (pending == contactRequests_.end())
        return;
    const QByteArray loginHash = pending.value();
    contactRequests_.erase(pending);
    emit callbackGetContactAvatarResult(loginHash, parseGetFromServerResult(resultCode), avatar);
}
