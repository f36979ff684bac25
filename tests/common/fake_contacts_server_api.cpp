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

void FakeContactsServerApi::requestGetUserVCardV2(const QString &login)
{
    record("requestGetUserVCardV2", {login});
}

void FakeContactsServerApi::requestGetUserVCardByOriginHashV2(const QByteArray &loginHash)
{
    record("requestGetUserVCardByOriginHashV2", {loginHash});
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
    record("requestGetContactVCard", {loginHash});
}

void FakeContactsServerApi::requestGetContactAvatar(const QByteArray &loginHash)
{
    record("requestGetContactAvatar", {loginHash});
}
