#include "contacts_server_api.h"

#include "contacts_server_api_log.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"

struct ContactsServerApi::GetUserVCardRequestDef
{ };
struct ContactsServerApi::GetUserAvatarRequestDef
{ };

ContactsServerApi::ContactsServerApi(const std::shared_ptr<CoreThread> &thread,
                                     const std::shared_ptr<FrontendConnectionInterface> &connection,
                                     const std::shared_ptr<LocalCachedRequestsStorageInterface> &cachedRequests)
    : ContactsServerApiInterface(true), connection_(connection), cachedRequests_(cachedRequests)
{
    if (thread)
        moveToThread(thread.get());
    qRegisterMetaType<GetFromServerResult>("GetFromServerResult");
    qRegisterMetaType<PublishMyVCardResult>("PublishMyVCardResult");
    qRegisterMetaType<BlockListResult>("BlockListResult");
    qRegisterMetaType<VCard>("VCard");
    qRegisterMetaType<QList<ContactListRecord>>("QList<ContactListRecord>");
    qRegisterMetaType<ImportContactsSessionRequestData>("ImportContactsSessionRequestData");
    qRegisterMetaType<FrontendConnectionInterface::ConnectionState>();
}

ContactsServerApi::GetFromServerResult ContactsServerApi::parseGetFromServerResult(quint64 resultCode)
{
    switch (resultCode) {
    case 0:
        return GetFromServerResult::Ok;
    case kCodeNotFound:
        return GetFromServerResult::NotFound;
    case kCodeAlreadyWaiting:
        return GetFromServerResult::AlreadyRequested;
    case kCodeRejected:
        return GetFromServerResult::Rejected;
    case kCodeConnectionDropped:
    case kCodeTimedOut:
    case kCodeNotSignedIn:
        return GetFromServerResult::NetworkError;
    default:
        return GetFromServerResult::UnknownError;
    }
}

bool ContactsServerApi::isConnectionFailure(quint64 resultCode)
{
    return resultCode == kCodeConnectionDropped || resultCode == kCodeTimedOut || resultCode == kCodeNotSignedIn;
}

bool ContactsServerApi::doInitialize()
{
    if (!dependenciesReady(connection_, cachedRequests_))
        return false;

    FrontendConnectionInterface *const connection = connection_.get();
    using Connection = FrontendConnectionInterface;
    connections_
        << connect(connection, &Connection::callbackGetUserVCardResult, this,
                   &ContactsServerApi::onGetUserVCardResultInternal)
        << connect(connection, &Connection::callbackGetUserAvatarResult, this,
                   &ContactsServerApi::onGetUserAvatarResultInternal)
        << connect(connection, &Connection::callbackSetUserVCardV2Result, this,
                   &ContactsServerApi::onPublishMyVCardResultInternal)
        << connect(connection, &Connection::callbackContactActivityStatusChanged, this,
                   &ContactsServerApi::onContactActivityStatusChangedInternal)
        << connect(this, &ContactsServerApi::sendGetUserVCardV2, connection, &Connection::sendGetUserVCardV2)
        << connect(this, &ContactsServerApi::sendSetUserVCardV2, connection, &Connection::sendSetUserVCardV2)
        << connect(this, &ContactsServerApi::sendGetUserAvatar, connection, &Connection::sendGetUserAvatar)
        << connect(this, &ContactsServerApi::sendActivityStatus, connection, &Connection::sendActivityStatus)
        << connect(this, &ContactsServerApi::sendGetBlockedContactsList, connection,
                   &Connection::sendGetBlockedContactsList)
        << connect(this, &ContactsServerApi::sendAddContactToBlockList, connection,
                   &Connection::sendAddContactToBlockList)
        << connect(this, &ContactsServerApi::sendRemoveContactFromBlockList, connection,
                   &Connection::sendRemoveContactFromBlockList)
        << connect(connection, &Connection::callbackBlockedContactsListReceived, this,
                   &ContactsServerApi::onCallbackBlockedContactsListReceived)
        << connect(connection, &Connection::callbackAddContactToBlockListResult, this,
                   &ContactsServerApi::onCallbackAddContactToBlockListResult)
        << connect(connection, &Connection::callbackRemoveContactFromBlockListResult, this,
                   &ContactsServerApi::onCallbackRemoveContactFromBlockListResult)
        << connect(connection, &Connection::callbackConnectionStateChanged, this,
                   &ContactsServerApi::onConnectionStateChanged)
        << connect(this, &ContactsServerApi::sendAddToContactList, connection, &Connection::sendAddToContactList)
        << connect(this, &ContactsServerApi::sendRemoveFromContactList, connection,
                   &Connection::sendRemoveFromContactList)
        << connect(this, &ContactsServerApi::sendGetContactList, connection, &Connection::sendGetContactList)
        << connect(connection, &Connection::callbackAddToContactListResult, this,
                   &ContactsServerApi::onCallbackAddToContactListResult)
        << connect(connection, &Connection::callbackRemoveFromContactListResult, this,
                   &ContactsServerApi::onCallbackRemoveFromContactListResult)
        << connect(connection, &Connection::callbackGetContactListResult, this,
                   &ContactsServerApi::onCallbackGetContactListResult)
        << connect(this, &ContactsServerApi::sendSaveContactVCard, connection, &Connection::sendSaveContactVCard)
        << connect(this, &ContactsServerApi::sendGetContactVCard, connection, &Connection::sendGetContactVCard)
        << connect(this, &ContactsServerApi::sendGetContactAvatar, connection, &Connection::sendGetContactAvatar)
        << connect(connection, &Connection::callbackSaveContactVCardResult, this,
                   &ContactsServerApi::onCallbackSaveContactVCardResult)
        << connect(connection, &Connection::callbackGetContactVCardResult, this,
                   &ContactsServerApi::onCallbackGetContactVCardResult)
        << connect(connection, &Connection::callbackGetContactAvatarResult, this,
                   &ContactsServerApi::onCallbackGetContactAvatarResult)
        << connect(connection, &Connection::callbackImportContactsResult, this,
                   &ContactsServerApi::onCallbackImportContactsResult);
    return ContactsServerApiInterface::doInitialize();
}

void ContactsServerApi::doDeinitialize()
{
    vCardRequestsCache_.clear();
    avatarRequestsCache_.clear();
    publishRequestId_ = 0;
    publishInProgress_ = false;
    ContactsServerApiInterface::doDeinitialize();
}

void ContactsServerApi::onOwnThread(std::function<void()> &&request)
{
    postCall(this, std::move(request));
}

void ContactsServerApi::storeThenSend(Tag tag, const QByteArray &payload, std::function<void(qint64 rowId)> &&send)
{
    LocalCachedRequestsStorageInterface *const storage = cachedRequests_.get();
    if (!storage)
        return;
    QPointer<QObject> self(this);
    postCall(storage, [storage, self, tag, payload, send = std::move(send)]() mutable {
        const qint64 rowId = storage->addNewRequest(tag, payload);
        postWeak(self, [rowId, send = std::move(send)] { send(rowId); });
    });
}

void ContactsServerApi::removeStoredRequest(qint64 rowId)
{
    LocalCachedRequestsStorageInterface *const storage = cachedRequests_.get();
    if (rowId == 0 || !storage)
        return;
    postCall(storage, [storage, rowId] { storage->removeRequestById(rowId); });
}

void ContactsServerApi::readStoredRequests(const QList<Tag> &tags,
                                           std::function<void(const QHash<int, QList<CachedRequest>> &)> &&handle)
{
    LocalCachedRequestsStorageInterface *const storage = cachedRequests_.get();
    if (!storage)
        return;
    QPointer<QObject> self(this);
    postCall(storage, [storage, self, tags, handle = std::move(handle)]() mutable {
        QHash<int, QList<CachedRequest>> rows;
        for (Tag tag : tags)
            rows.insert(tag, storage->getRequestsByTag(tag));
        postWeak(self, [rows = std::move(rows), handle = std::move(handle)] { handle(rows); });
    });
}

void ContactsServerApi::onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state)
{
    if (state != FrontendConnectionInterface::ConnectionOnline)
        return;
    readStoredRequests({LocalCachedRequestsStorageInterface::AddToContactList,
                        LocalCachedRequestsStorageInterface::RemoveFromContactList,
                        LocalCachedRequestsStorageInterface::SaveContactVCard},
                       [this](const QHash<int, QList<CachedRequest>> &rows) { resendStoredContactListRequests(rows); });
    sendCachedImportContactsFromAddressbook();
}

ContactsServerApiInterface::VCard ContactsServerApi::parseVCard(const QByteArray &vCardData)
{
    return zorbel::vcard::parse(vCardData, true);
}

QByteArray ContactsServerApi::packVcard(const VCard &vCard)
{
    return zorbel::vcard::pack(vCard);
}

#include "moc_contacts_server_api.cpp"
