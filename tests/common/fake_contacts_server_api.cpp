#include "fake_contacts_server_api.h"

#include "core/utils/corethread.h"

#include <QThread>

FakeContactsServerApi::FakeContactsServerApi(const std::shared_ptr<CoreThread> &thread)
    : ContactsServerApiInterface(false)
{
    if (thread)
        moveToThread(thread.get());
}

FakeContactsServerApi::~FakeContactsServerApi() = default;

void FakeContactsServerApi::record(const char *name, QVariantList arguments)
{
    log_.record(name, std::move(arguments), QThread::currentThread() == thread());
}

bool FakeContactsServerApi::startLookUp(QSet<QByteArray> &waiting, const QByteArray &loginHash)
{
    QMutexLocker locker(&lookUpsLock_);
    if (waiting.contains(loginHash))
        return false;
    waiting.insert(loginHash);
    return true;
}

void FakeContactsServerApi::endLookUp(QSet<QByteArray> &waiting, const QByteArray &loginHash)
{
    QMutexLocker locker(&lookUpsLock_);
    waiting.remove(loginHash);
}

void FakeContactsServerApi::requestUserVCard(const QByteArray &loginHash, const char *name, QVariant argument)
{
    if (!startLookUp(userVCardLookUps_, loginHash)) {
        emit callbackGetUserVCardResult(loginHash, GetFromServerResult::AlreadyRequested, VCard());
        return;
    }
    record(name, {std::move(argument)});
}

void FakeContactsServerApi::requestGetUserVCardV2(const QString &login)
{
    requestUserVCard(zorbel::vcard::credentialHash(login), "requestGetUserVCardV2", login);
}

void FakeContactsServerApi::requestGetUserVCardByOriginHashV2(const QByteArray &loginHash)
{
    requestUserVCard(loginHash, "requestGetUserVCardByOriginHashV2", loginHash);
}

void FakeContactsServerApi::answerUserVCard(const QByteArray &loginHash, GetFromServerResult result, const VCard &card)
{
    endLookUp(userVCardLookUps_, loginHash);
    emit callbackGetUserVCardResult(loginHash, result, card);
}

void FakeContactsServerApi::answerContactVCard(const QByteArray &loginHash, GetFromServerResult result,
                                               const VCard &card)
{
    endLookUp(contactVCardLookUps_, loginHash);
    emit callbackGetContactVCardResult(loginHash, result, card);
}

void FakeContactsServerApi::requestGetUserAvatar(const QString &login)
{
    record("requestGetUserAvatar", {login});
}

void FakeContactsServerApi::requestGetUserAvatarByOriginHash(const QByteArray &loginHash)
{
    record("requestGetUserAvatarByOriginHash", {loginHash});
}

void FakeContactsServerApi::requestPublishMyVCardV2(const VCard &vCard, const QByteArray &encodedAvatar,
                                                    const QList<QByteArray> &contactsHashes)
{
    record("requestPublishMyVCardV2", {QVariant::fromValue(vCard), encodedAvatar, QVariant::fromValue(contactsHashes)});
}

void FakeContactsServerApi::sendMyActivityToUser(QByteArray &receiverHash, CoreApi::ChatActivity activity)
{
    record("sendMyActivityToUser", {receiverHash, QVariant::fromValue(activity)});
}

void FakeContactsServerApi::requestGetBlockedContactsList(quint64 opaqueData)
{
    record("requestGetBlockedContactsList", {opaqueData});
}

void FakeContactsServerApi::requestAddContactToBlockList(quint64 opaqueData, const QByteArray &loginHash)
{
    record("requestAddContactToBlockList", {opaqueData, loginHash});
}

void FakeContactsServerApi::requestRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &loginHash)
{
    record("requestRemoveContactFromBlockList", {opaqueData, loginHash});
}

void FakeContactsServerApi::sendImportContactsFromAddressbook(const ImportContactsSessionRequestData &data)
{
    record("sendImportContactsFromAddressbook", {QVariant::fromValue(data)});
}

ContactsServerApiInterface::VCard FakeContactsServerApi::parseVCard(const QByteArray &vCardData)
{
    return zorbel::vcard::parse(vCardData, false);
}

QByteArray FakeContactsServerApi::packVcard(const VCard &vCard)
{
    return zorbel::vcard::pack(vCard);
}

void FakeContactsServerApi::requestAddToContactList(QByteArray loginHash)
{
    record("requestAddToContactList", {loginHash});
}

void FakeContactsServerApi::requestRemoveFromContactList(QByteArray loginHash)
{
    record("requestRemoveFromContactList", {loginHash});
}

void FakeContactsServerApi::requestGetContactList(quint64 lastUpdateTimestamp)
{
    record("requestGetContactList", {lastUpdateTimestamp});
}

void FakeContactsServerApi::requestSaveContactVCard(const QByteArray &loginHash, const VCard &vCard,
                                                    const QByteArray &encodedAvatar)
{
    record("requestSaveContactVCard", {loginHash, QVariant::fromValue(vCard), encodedAvatar});
}

void FakeContactsServerApi::requestGetContactVCard(const QByteArray &loginHash)
{
    if (startLookUp(contactVCardLookUps_, loginHash))
        record("requestGetContactVCard", {loginHash});
}

void FakeContactsServerApi::requestGetContactAvatar(const QByteArray &loginHash)
{
    record("requestGetContactAvatar", {loginHash});
}

#include "moc_fake_contacts_server_api.cpp"
