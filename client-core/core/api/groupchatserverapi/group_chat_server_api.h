#pragma once

#include "core/api/groupchatserverapi/group_chat_server_api_interface.h"
#include "core/network/frontend_connection_interface.h"
#include "core/storages/local_cached_requests_storage_interface.h"
#include "core/utils/async_utils.h"

#include <QHash>
#include <QLoggingCategory>
#include <QPair>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>

class CoreThread;

Q_DECLARE_LOGGING_CATEGORY(lcGroupChatServerApi)

// The group chat server API over the frontend connection and the cached-request table. Its
// sources are split by family: the frame and the sign-in sequence here, creation, joining and
// links (_links), group information and its queue (_info), members and settings (_members), and
// the queues of invitations, mute changes, screenshot notices and deletions (_queues).
//
// Core execution thread, which it shares with the cached-request storage: storage calls are
// direct, connection requests are queued to the connection's thread.
class GroupChatServerAPI : public GroupChatServerApiInterface
{
    Q_OBJECT
public:
    GroupChatServerAPI(const std::shared_ptr<CoreThread> &thread,
                       std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                       std::shared_ptr<LocalCachedRequestsStorageInterface> localCachedRequestsStorage);
    ~GroupChatServerAPI() override;

public slots:
    void requestCreateGroupChatV4(quint64 localChatId, const QString &groupChatName,
                                  const QByteArray &groupChatBigAvatar, const QByteArray &groupChatSmallAvatar,
                                  const QList<QPair<QByteArray, QByteArray>> &groupChatMembersHashAndDescription,
                                  qlonglong chatPropertiesBits, const QString &creatorDescription) override;
    void requestCreateOrJoinNewGroupChat(quint64 opaqueData, const QString &parentUrl, const QString &referrer,
                                         qlonglong chatPropertiesBits, bool temporary) override;
    void requestCreateOrJoinNewSingleChat(qlonglong localChatId, const QByteArray &otherLoginHash,
                                          qlonglong chatPropertiesBits) override;
    void requestGetGroupChatInfoV4(qlonglong serverGroupId, qlonglong opaqueData) override;
    void requestCheckAndGetChatInfoIfChanged(quint64 opaqueData, qlonglong groupId, quint64 knownHashOfMembers,
                                             quint64 knownHashOfSmallAvatar, quint64 knownHashOfChatName) override;
    void requestGetLinkedChatInfoByUrl(const QString &url, quint64 opaqueData) override;
    void requestGetChatCommentsInfoByUrl(const QString &url, quint64 opaqueData) override;
    void requestGetGroupChatBigAvatarV2(qint64 serverGroupId, qint64 cachedId) override;
    void requestUpdateChatName(qint64 serverGroupId, qint64 localChatId, const QString &name) override;
    void requestUpdateChatAvatarV2(qint64 serverGroupId, qint64 localChatId, const QByteArray &groupChatBigAvatar,
                                   const QByteArray &groupChatSmallAvatar) override;
    void requestAddMemberToChatV2(qint64 serverGroupId, qint64 localChatId, const QByteArray &newUser,
                                  const QByteArray &newUserDescription) override;
    void requestAddMembersToChat(qint64 serverGroupId, quint64 opaqueData,
                                 const QList<QPair<QByteArray, QByteArray>> &membersWithDescription) override;
    void requestRemoveMemberFromChat(qint64 serverGroupId, qint64 localChatId, const QByteArray &deletedUser) override;
    void requestRemoveMembersFromChat(qint64 serverGroupId, quint64 opaqueData,
                                      const QList<QByteArray> &members) override;
    void requestSetGroupChatAdmin(qint64 serverGroupId, qint64 localChatId, const QByteArray &user, bool set) override;
    void requestCloseGroupChat(qint64 serverGroupId, qint64 localChatId) override;
    void requestLeaveGroupChat(qint64 serverGroupId, qint64 localChatId) override;
    void requestAcceptGroupChatInvite(qint64 serverGroupId, qint64 localChatId) override;
    void requestSetGroupChatMute(qint64 serverGroupId, qint64 localChatId, bool mute) override;
    void requestGetGroupChatsList() override;
    void sendGroupChatActivityStatus(qint64 serverGroupId, const QList<QByteArray> &receivers,
                                     CoreApi::ChatActivity activity) override;
    void sendPendingGroupChatInfoRequests(const QList<qint64> &knownGroupIds) override;
    void scheduleGroupChatInfoRequests(const QList<qint64> &serverGroupIds) override;
    bool isLogged() override;
    void removeGroupchatInfoRequestByCachedId(qint64 cachedId) override;
    void sendChatScreenshotTaken(const ChatScreenShotInfo &info) override;
    quint64 getUniqueOpaque() override;
    void requestJoinUrl(quint64 opaqueData, qlonglong chatId) override;
    void requestJoinToChat(quint64 opaqueData, qlonglong chatId, qlonglong key, const QString &referrer,
                           bool temporary) override;
    void requestGetModifiedChatsInfoV3(const QDateTime &time) override;
    void requestWhichUrl(quint64 opaqueData, const QByteArray &url) override;
    void requestDeleteChat(qint64 serverGroupId, qint64 localChatId) override;
    void requestDeleteChatForAll(qint64 serverGroupId, qint64 localChatId) override;

    // The answers of the connection.
    void onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void onCallbackNewSingleChatResult(qulonglong opaqueData, qulonglong resultCode, qlonglong chatId,
                                       qlonglong messageHorizon, const QByteArray &serviceMessageHorizon);
    void onCallbackCreateGroupChatV3Result(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId);
    void onCallbackGetLinkedChatInfoByUrlResult(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                                const ChatInfoParams &params);
    void onCallbackGetChatCommentsInfoResult(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                             const ChatCommentsInfoParams &params);
    void onCallbackJoinUrlResult(qulonglong opaqueData, qulonglong result, qlonglong chatServerId,
                                 const QByteArray &url);
    void onCallbackJoinToChatResult(qulonglong opaqueData, qulonglong result);
    void onCallbackGetOrCreateChatByUrlResult(qulonglong opaqueData, qulonglong result, qlonglong groupId);
    void onCallbackWhichUrlResult(qulonglong opaqueData, qulonglong result, int type, const QByteArray &internalUrl);

    void onCallbackGetGroupChatV4Result(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                        const GetGroupChatResultParamsV4 &params);
    void onCallbackCheckAndGetChatInfoIfChangedResult(qulonglong opaqueData, qulonglong resultCode,
                                                      uchar fieldsPresence,
                                                      const CheckAndGetChatInfoIfChangedResultParams &params);
    void onCallbackGetUserGroupChatsResult(qulonglong opaqueData, qulonglong resultCode, const QList<quint64> &chatIds);

    void onCallbackCloseGroupChatResult(qulonglong opaqueData, qlonglong resultCode);
    void onCallbackGetGroupChatAvatarV2Result(qulonglong opaqueData, qulonglong resultCode, qlonglong groupId,
                                              const QByteArray &groupChatBigAvatar);
    void onCallbackUnsubscribeGroupChatResult(qulonglong opaqueData, qlonglong resultCode);
    void onCallbackAcceptGroupChatInviteResult(qulonglong opaqueData, qlonglong resultCode, qlonglong serverGroupId);
    void onCallbackSetGroupChatMuteResult(qulonglong opaqueData, qlonglong resultCode);
    void onCallbackSetGroupChatAdminResult(qulonglong opaqueData, qlonglong resultCode);
    void onCallbackUpdateGroupChatMembersResult(qulonglong opaqueData, qlonglong resultCode);
    void onCallbackDeleteGroupChatUserResult(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackAddNewGroupChatUserResult(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackUpdateGroupChatAvatarV2Result(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackUpdateGroupChatNameResult(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackGroupChatActivityStatusChanged(const QByteArray &loginHash, qlonglong serverGroupId, ushort status);
    void onCallbackScreenshotTakenResult(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackDeleteChatResult(qlonglong opaque, qulonglong result);
    void onCallbackDeleteChatForAllResult(qlonglong opaque, qulonglong result);

protected:
    bool doInitialize() override;

private:
    using RowAndGroup = QPair<qint64, qint64>;

    // Posts a call of the connection's virtual slot to its thread, holding the connection alive.
    void postToConnection(const char *name, std::function<void(FrontendConnectionInterface &)> &&call);
    // Queues a call of one of the connection's virtual slots, with copies of the arguments.
    template<typename... Parameters, typename... Args>
    void invokeOnConnection(void (FrontendConnectionInterface::*send)(Parameters...), Args &&...arguments);

    // The cached rows of a tag, oldest first; from another thread by a blocking call.
    QList<CachedRequest> loadRowsOfTag(LocalCachedRequestsStorageInterface::CachedRequestTags tag);

    // Group information.
    void updateSheduledGroupChatsInfoRequests();
    QList<qint64> storeGetGroupInfoToCacheAndReturnId(const QList<qint64> &serverGroupIds);
    QList<RowAndGroup> loadGetGroupInfoQueueFromCache();

    // The re-sends of the sign-in sequence.
    QList<RowAndGroup> loadAcceptGroupChatInviteQueueFromCache();
    QList<CachedRequest> loadSetGroupChatMuteQueueFromCache();
    void sendScheduledAcceptGroupChatInviteRequests();
    void sendScheduledSetGroupChatMuteRequests();
    void sendScheduledScreenshotNotices();
    void sendScheduledDeleteGroupChatRequests();
    void sendScheduledDeleteChatForAllRequests();

    void sendAcceptInvite(qint64 rowId, qint64 serverGroupId);
    void sendMute(qint64 rowId, qint64 serverGroupId, bool mute);
    // Replaces a pending notice of the same row.
    void sendScreenshotNotice(qint64 rowId, const ChatScreenShotInfo &info);
    void storeAndSendDeletion(LocalCachedRequestsStorageInterface::CachedRequestTags tag, qint64 serverGroupId,
                              qint64 localChatId);
    void sendDeletion(LocalCachedRequestsStorageInterface::CachedRequestTags tag, qint64 rowId, qint64 serverGroupId);
    void finishDeletion(qlonglong opaque, qulonglong result, bool forAll);
    // Invitation and mute answers: the row stays only while the server has not answered.
    void finishRetainedWhileUnanswered(qulonglong opaqueData, qlonglong resultCode);

    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    std::shared_ptr<LocalCachedRequestsStorageInterface> localCachedRequestsStorage_;
    QHash<quint64, RowAndGroup> scheduledGroupInfoRequests_;
    QHash<quint64, RowAndGroup> groupInfoRequestsInFlight_;
    // Both kinds of deletion, by row id; only those this process sent.
    QHash<quint64, qint64> pendingChatDeletions_;
    QHash<qint64, ChatScreenShotInfo> pendingScreenshotNotices_;
    // The big-avatar fetches in flight: their request id -> the cached id their answer is told under.
    QHash<quint64, qint64> avatarFetches_;
    bool groupChatsListRequestNeeded_ = true;
};

template<typename... Parameters, typename... Args>
void GroupChatServerAPI::invokeOnConnection(void (FrontendConnectionInterface::*send)(Parameters...),
                                            Args &&...arguments)
{
    // Queued to the connection's thread. The arguments are copied here into the call, which that
    // thread runs and then destroys: no copy of their shared data is left to Qt's queue, whose
    // hand-over the thread sanitizer does not see, and the call itself is a seen one.
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    zorbel::invokeMethod(
        connection,
        [connection, send, values = std::make_tuple(std::decay_t<Args>(std::forward<Args>(arguments))...)] {
            std::apply([connection, send](const auto &...value) { (connection->*send)(value...); }, values);
        },
        Qt::QueuedConnection);
}
