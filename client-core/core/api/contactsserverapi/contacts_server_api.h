#pragma once

#include "core/api/contactsserverapi/contacts_server_api_interface.h"
#include "core/network/frontend_connection_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/utils/loginhash_opaques_cache.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class CoreThread;

// The contacts server API over the frontend connection. Lives on ServerConnectionThread with the
// connection: slots and the pending tables belong to that thread; the request operations of the
// interface may be called from any thread and post themselves there first.
//
// The cached-request storage lives on its own thread. Every call into it is posted there and its
// outcome posted back, so neither thread ever waits for the other.
class ContactsServerApi : public ContactsServerApiInterface
{
    Q_OBJECT
public:
    // The connection's own codes and the server codes this API tells apart.
    static constexpr quint64 kCodeAlreadyWaiting = 0x4000001000000001ULL;
    static constexpr quint64 kCodeConnectionDropped = 0x4000001000000004ULL;
    static constexpr quint64 kCodeTimedOut = 0x4000001000000007ULL;
    static constexpr quint64 kCodeNotSignedIn = 0x4000001000000011ULL;
    static constexpr quint64 kCodeNotFound = 0x400000020000001CULL;
    static constexpr quint64 kCodeRejected = 0x4000000200000014ULL;
    static constexpr quint64 kCodeBlockRejected = 0x400000020000002DULL;

    // An import part carries at most this many contacts; the part count is a signed byte.
    static constexpr int kImportPartSize = 100;
    static constexpr int kMaxImportParts = 127;

    struct GetUserVCardRequestDef;
    struct GetUserAvatarRequestDef;

    // The state of one import session, shared by the pending entries of its parts.
    struct ImportContactsSessionRequestInfo
    {
        qint64 sessionId = 0;
        qint64 contactsCount = 0;
        qint8 partsCount = 0;
        qint8 receivedParts = 0;
        qint64 importedTotal = 0;
        // The session's stored row; 0 when it could not be stored.
        qint64 rowId = 0;
        // Each part answers once; a repeated answer finds its number gone.
        QSet<qint8> unansweredParts;
    };

    // Any thread. Moves itself to the thread.
    ContactsServerApi(const std::shared_ptr<CoreThread> &thread,
                      const std::shared_ptr<FrontendConnectionInterface> &connection,
                      const std::shared_ptr<LocalCachedRequestsStorageInterface> &cachedRequests);

    static GetFromServerResult parseGetFromServerResult(quint64 resultCode);
    // Not signed in, timed out or dropped: the three that mean "try again later".
    static bool isConnectionFailure(quint64 resultCode);
    // Any code the connection itself gives rather than the server.
    static bool isConnectionCode(quint64 resultCode) { return (resultCode >> 32) == 0x40000010ULL; }

    // Any thread.
    void requestGetUserVCardV2(const QString &login) override;
    void requestGetUserVCardByOriginHashV2(const QByteArray &loginHash) override;
    void requestGetUserAvatar(const QString &login) override;
    void requestGetUserAvatarByOriginHash(const QByteArray &loginHash) override;
    void requestPublishMyVCardV2(const VCard &vCard, const QByteArray &encodedAvatar,
                                 const QList<QByteArray> &contactsHashes) override;
    void sendMyActivityToUser(QByteArray &receiverHash, CoreApi::ChatActivity activity) override;
    void requestGetBlockedContactsList(quint64 opaqueData) override;
    void requestAddContactToBlockList(quint64 opaqueData, const QByteArray &loginHash) override;
    void requestRemoveContactFromBlockList(quint64 opaqueData, const QByteArray &loginHash) override;
    void sendImportContactsFromAddressbook(const ImportContactsSessionRequestData &data) override;
    VCard parseVCard(const QByteArray &vCardData) override;
    QByteArray packVcard(const VCard &vCard) override;
    void requestAddToContactList(QByteArray loginHash) override;
    void requestRemoveFromContactList(QByteArray loginHash) override;
    void requestGetContactList(quint64 lastUpdateTimestamp) override;
    void requestSaveContactVCard(const QByteArray &loginHash, const VCard &vCard,
                                 const QByteArray &encodedAvatar) override;
    void requestGetContactVCard(const QByteArray &loginHash) override;
    void requestGetContactAvatar(const QByteArray &loginHash) override;

    // Own thread. Sends every stored import session that is not under way again; called at each
    // sign-in with the contact-list requests.
    void sendCachedImportContactsFromAddressbook();

signals:
    void sendGetUserVCardV2(qulonglong opaqueData, QByteArray loginHash);
    void sendSetUserVCardV2(qulonglong opaqueData, QByteArray vCard, QByteArray encodedAvatar,
                            QList<QByteArray> contactsHashes);
    void sendGetUserAvatar(qulonglong opaqueData, QByteArray loginHash);
    void sendActivityStatus(QByteArray receiverHash, ushort status);
    void sendGetBlockedContactsList(qulonglong opaqueData);
    void sendAddContactToBlockList(qulonglong opaqueData, QByteArray loginHash);
    void sendRemoveContactFromBlockList(qulonglong opaqueData, QByteArray loginHash);
    void sendAddToContactList(qulonglong opaqueData, QByteArray contactLoginHash);
    void sendRemoveFromContactList(qulonglong opaqueData, QByteArray contactLoginHash);
    void sendGetContactList(qulonglong opaqueData, qulonglong lastUpdateTimestamp);
    void sendSaveContactVCard(qulonglong opaqueData, QByteArray loginHash, QByteArray vCard, QByteArray encodedAvatar);
    void sendGetContactVCard(qulonglong opaqueData, QByteArray loginHash);
    void sendGetContactAvatar(qulonglong opaqueData, QByteArray loginHash);

public slots:
    // Own thread, from the connection.
    void onGetUserVCardResultInternal(qulonglong opaqueData, qulonglong result, QByteArray vCard);
    void onGetUserAvatarResultInternal(qulonglong opaqueData, qulonglong result, QByteArray avatar);
    void onPublishMyVCardResultInternal(qulonglong opaqueData, qulonglong result);
    void onContactActivityStatusChangedInternal(QByteArray senderHash, ushort status);
    void onCallbackBlockedContactsListReceived(qulonglong opaqueData, qulonglong result,
                                               QList<QByteArray> blockedContacts);
    void onCallbackAddContactToBlockListResult(qulonglong opaqueData, qulonglong result);
    void onCallbackRemoveContactFromBlockListResult(qulonglong opaqueData, qulonglong result);
    void onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void onCallbackAddToContactListResult(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackRemoveFromContactListResult(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackSaveContactVCardResult(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackGetContactListResult(qulonglong opaqueData, qulonglong resultCode,
                                        QList<ContactListRecord> contacts);
    void onCallbackGetContactVCardResult(qulonglong opaqueData, qulonglong resultCode, QByteArray vCard);
    void onCallbackGetContactAvatarResult(qulonglong opaqueData, qulonglong resultCode, QByteArray avatar);
    void onCallbackImportContactsResult(qulonglong opaqueData, qulonglong resultCode, qlonglong sessionId,
                                        qint8 partNumber, qlonglong importedContactsCount,
                                        qlonglong potentialContactsCount);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;

    // Runs the request on the component's thread, after every request posted before it.
    void onOwnThread(std::function<void()> &&request);
    // Stores the payload on the storage's thread, then hands the new row id to send on this thread.
    void storeThenSend(Tag tag, const QByteArray &payload, std::function<void(qint64 rowId)> &&send);
    void removeStoredRequest(qint64 rowId);
    // Reads the rows of the tags on the storage's thread and hands them over on this thread.
    void readStoredRequests(const QList<Tag> &tags,
                            std::function<void(const QHash<int, QList<CachedRequest>> &rows)> &&handle);
    void resendStoredContactListRequests(const QHash<int, QList<CachedRequest>> &rows);

    // The new request's id, or nothing when a look-up of that user is still waiting.
    template<typename Def>
    std::optional<quint64> startLookUp(LoginHashOpaquesCache<Def> &cache, const QString &searchedText,
                                       const QByteArray &loginHash);
    void requestGetUserVCardV2Impl(const QString &searchedText, const QByteArray &loginHash);
    void requestGetUserAvatarImpl(const QString &searchedText, const QByteArray &loginHash);
    void onStoredRequestResult(const char *name, qulonglong opaqueData, qulonglong resultCode);

    void startImportSession(const ImportContactsSessionRequestData &data);
    void sendImportContactsFromAddressbookInternal(const ImportContactsSessionRequestData &data, qint64 rowId);
    void endImportPart(const std::shared_ptr<ImportContactsSessionRequestInfo> &session);

    std::shared_ptr<FrontendConnectionInterface> connection_;
    std::shared_ptr<LocalCachedRequestsStorageInterface> cachedRequests_;

    LoginHashOpaquesCache<GetUserVCardRequestDef> vCardRequestsCache_;
    LoginHashOpaquesCache<GetUserAvatarRequestDef> avatarRequestsCache_;
    bool publishInProgress_ = false;
    quint64 publishRequestId_ = 0;
    // Pending contact vCards and avatars, both kinds in one table: request id to login hash.
    QHash<quint64, QByteArray> contactRequests_;
    QHash<quint64, std::shared_ptr<ImportContactsSessionRequestInfo>> importSessionParts_;
};
