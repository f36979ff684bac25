#pragma once

#include "core/components/corecomponent.h"
#include "core/network/chat_info_records.h"
#include "core/network/group_chat_records.h"
#include "core/types/chat_activity.h"
#include "core/types/group_chat_results.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The chats model's road to the server for group chats, channels and single chats: each request
// becomes one command of the server connection, each answer one signal beginning with "callback".
// Nothing waits; answers find their request again by the 64-bit request id the command carried.
// Requests that must not be lost (invitations, mute changes, deletions, screenshot notices, group
// information) are kept as cached rows until the server has answered them, and go out again at
// every sign-in.
//
// Core execution thread: every operation is called there and every signal is emitted there.
class GroupChatServerApiInterface : public CoreComponent
{
    Q_OBJECT
public:
    // Group information answers and the big avatar.
    enum class GroupChatInfoResult : qint32 {
        Ok = 0,
        UserNotExist = 1,
        DbError = 2,
        UnknownError = 3,
    };
    Q_ENUM(GroupChatInfoResult)

    // Linked chats and comment chats; get-or-create by link has the same values.
    enum class GetLinkedChatInfoByUrlResult : qint32 {
        Ok = 0,
        DbError = 1,
        UrlError1 = 2,
        NetworkError = 3,
        UrlError5 = 4,
        UnknownError = 5,
    };
    Q_ENUM(GetLinkedChatInfoByUrlResult)

    // Get-or-create by link reads the codes as the linked chat does, but for one.
    using CreateOrJoinNewGroupChatResult = GetLinkedChatInfoByUrlResult;

    enum class JoinUrlResult : qint32 {
        Ok = 0,
        UrlError1 = 1,
        UrlError4 = 2,
        UrlError5 = 3,
        NetworkError = 4,
        UnknownError = 5,
    };
    Q_ENUM(JoinUrlResult)

    enum class JoinToChatResult : qint32 {
        Ok = 0,
        UrlError1 = 1,
        NetworkError = 2,
        UnknownError = 3,
    };
    Q_ENUM(JoinToChatResult)

    enum class WhichUrlResult : qint32 {
        Ok = 0,
        UrlError1 = 1,
        UrlError2 = 2,
        UrlError3 = 3,
        UrlError4 = 4,
        UrlError5 = 5,
        NetworkError = 6,
        UnknownError = 7,
    };
    Q_ENUM(WhichUrlResult)

    using CoreComponent::CoreComponent;

public slots:
    // The local chat id is the request id: the answer comes back under it.
    virtual void
    requestCreateGroupChatV4(quint64 localChatId, const QString &groupChatName, const QByteArray &groupChatBigAvatar,
                             const QByteArray &groupChatSmallAvatar,
                             const QList<QPair<QByteArray, QByteArray>> &groupChatMembersHashAndDescription,
                             qlonglong chatPropertiesBits, const QString &creatorDescription)
        = 0;
    // temporary: only look at the chat, do not join it.
    virtual void requestCreateOrJoinNewGroupChat(quint64 opaqueData, const QString &parentUrl, const QString &referrer,
                                                 qlonglong chatPropertiesBits, bool temporary)
        = 0;
    virtual void requestCreateOrJoinNewSingleChat(qlonglong localChatId, const QByteArray &otherLoginHash,
                                                  qlonglong chatPropertiesBits)
        = 0;
    virtual void requestGetGroupChatInfoV4(qlonglong serverGroupId, qlonglong opaqueData) = 0;
    // The hashes of what the caller holds; the server answers with the parts that differ.
    virtual void requestCheckAndGetChatInfoIfChanged(quint64 opaqueData, qlonglong groupId, quint64 knownHashOfMembers,
                                                     quint64 knownHashOfSmallAvatar, quint64 knownHashOfChatName)
        = 0;
    virtual void requestGetLinkedChatInfoByUrl(const QString &url, quint64 opaqueData) = 0;
    virtual void requestGetChatCommentsInfoByUrl(const QString &url, quint64 opaqueData) = 0;
    virtual void requestGetGroupChatBigAvatarV2(qint64 serverGroupId, qint64 cachedId) = 0;
    virtual void requestUpdateChatName(qint64 serverGroupId, qint64 localChatId, const QString &name) = 0;
    virtual void requestUpdateChatAvatarV2(qint64 serverGroupId, qint64 localChatId,
                                           const QByteArray &groupChatBigAvatar, const QByteArray &groupChatSmallAvatar)
        = 0;
    virtual void requestAddMemberToChatV2(qint64 serverGroupId, qint64 localChatId, const QByteArray &newUser,
                                          const QByteArray &newUserDescription)
        = 0;
    virtual void requestAddMembersToChat(qint64 serverGroupId, quint64 opaqueData,
                                         const QList<QPair<QByteArray, QByteArray>> &membersWithDescription)
        = 0;
    virtual void requestRemoveMemberFromChat(qint64 serverGroupId, qint64 localChatId, const QByteArray &deletedUser)
        = 0;
    virtual void requestRemoveMembersFromChat(qint64 serverGroupId, quint64 opaqueData,
                                              const QList<QByteArray> &members)
        = 0;
    virtual void requestSetGroupChatAdmin(qint64 serverGroupId, qint64 localChatId, const QByteArray &user, bool set)
        = 0;
    virtual void requestCloseGroupChat(qint64 serverGroupId, qint64 localChatId) = 0;
    virtual void requestLeaveGroupChat(qint64 serverGroupId, qint64 localChatId) = 0;
    // Kept until the server has answered; the local chat id is not used.
    virtual void requestAcceptGroupChatInvite(qint64 serverGroupId, qint64 localChatId) = 0;
    virtual void requestSetGroupChatMute(qint64 serverGroupId, qint64 localChatId, bool mute) = 0;
    virtual void requestGetGroupChatsList() = 0;
    virtual void sendGroupChatActivityStatus(qint64 serverGroupId, const QList<QByteArray> &receivers,
                                             CoreApi::ChatActivity activity)
        = 0;
    // Drops the queued groups the caller already holds and sends the next one, at most one a call.
    virtual void sendPendingGroupChatInfoRequests(const QList<qint64> &knownGroupIds) = 0;
    virtual void scheduleGroupChatInfoRequests(const QList<qint64> &serverGroupIds) = 0;
    // Any thread: signed in by certificate.
    virtual bool isLogged() = 0;
    virtual void removeGroupchatInfoRequestByCachedId(qint64 cachedId) = 0;
    virtual void sendChatScreenshotTaken(const ChatScreenShotInfo &info) = 0;
    // Any thread: the connection's next request id.
    virtual quint64 getUniqueOpaque() = 0;
    virtual void requestJoinUrl(quint64 opaqueData, qlonglong chatId) = 0;
    virtual void requestJoinToChat(quint64 opaqueData, qlonglong chatId, qlonglong key, const QString &referrer,
                                   bool temporary)
        = 0;
    // The answer goes to the message service, not to this API.
    virtual void requestGetModifiedChatsInfoV3(const QDateTime &time) = 0;
    virtual void requestWhichUrl(quint64 opaqueData, const QByteArray &url) = 0;
    virtual void requestDeleteChat(qint64 serverGroupId, qint64 localChatId) = 0;
    virtual void requestDeleteChatForAll(qint64 serverGroupId, qint64 localChatId) = 0;

signals:
    void callbackNewSingleChatResult(qlonglong localChatId, qlonglong serverChatId, CoreApi::NewChatResult result,
                                     qlonglong messageHorizon, QByteArray serviceMessageHorizon);
    void callbackCreateGroupChatV3Result(qlonglong localChatId, qlonglong serverGroupId, CoreApi::NewChatResult result);
    // cachedId: the queue row the answer belongs to, 0 for none; localChatId: the group id the
    // answer names.
    void callbackGetGroupChatInfoV4Result(GroupChatServerApiInterface::GroupChatInfoResult result, qlonglong cachedId,
                                          qlonglong localChatId, GetGroupChatResultParamsV4 params);
    void callbackCheckAndGetChatInfoIfChangedResult(GroupChatServerApiInterface::GroupChatInfoResult result,
                                                    qulonglong opaqueData, uchar fieldsPresence,
                                                    CheckAndGetChatInfoIfChangedResultParams params);
    void callbackGetLinkedChatInfoByUrlResult(GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult result,
                                              qlonglong serverChatId, ChatInfoParams params);
    void callbackGetChatCommentsInfoByUrlResult(GroupChatServerApiInterface::GetLinkedChatInfoByUrlResult result,
                                                qulonglong opaqueData, qlonglong serverChatId,
                                                ChatCommentsInfoParams params);
    // localChatId carries the group id the answer names.
    void callbackGetGroupBigAvatarV2Result(GroupChatServerApiInterface::GroupChatInfoResult result, qlonglong cachedId,
                                           qlonglong localChatId, QByteArray groupChatBigAvatar);
    void callbackUpdateGroupChatNameResult(qlonglong localChatId, CoreApi::UpdateChatResult result);
    void callbackUpdateGroupChatAvatarV2Result(qlonglong localChatId, CoreApi::UpdateChatResult result);
    void callbackAddNewGroupChatUserResult(qlonglong localChatId, CoreApi::UpdateChatResult result);
    void callbackDeleteGroupChatUserResult(qlonglong localChatId, CoreApi::UpdateChatResult result);
    void callbackSetGroupChatAdminResult(qlonglong localChatId, CoreApi::SetAdminResult result);
    void callbackUpdateGroupChatMembersResult(qulonglong opaqueData, CoreApi::UpdateChatMembersResult result);
    void callbackCloseGroupChatResult(qlonglong localChatId, CoreApi::CloseChatResult result);
    void callbackLeaveGroupChatResult(qlonglong localChatId, CoreApi::LeaveChatResult result);
    void callbackGroupChatActivityStatusNotify(qlonglong serverGroupId, QByteArray loginHash,
                                               CoreApi::ChatActivity chatActivity);
    // resultCode: the raw code, unmapped.
    void callbackGetUserGroupChatsResult(QList<quint64> chatIds, qulonglong resultCode);
    // Declared for the chats model; nothing emits it yet.
    void callbackRequestedGroupCreated(qlonglong groupId, QByteArray creatorHash);
    // The queue of group information has changed or may move on: the caller answers with
    // sendPendingGroupChatInfoRequests.
    void callbackGroupsScheduled();
    void callbackChatScreenshotTakenResult(qlonglong localChatId, CoreApi::ChatScreenshonTakenResult result);
    void callbackJoinUrlResult(qlonglong chatServerId, GroupChatServerApiInterface::JoinUrlResult result, QString url);
    void callbackJoinToChatResult(qulonglong opaqueData, GroupChatServerApiInterface::JoinToChatResult result);
    void callbackCreateOrJoinNewGroupChatResult(qulonglong opaqueData,
                                                GroupChatServerApiInterface::CreateOrJoinNewGroupChatResult result,
                                                qlonglong groupId);
    void callbackWhichUrlResult(qulonglong opaqueData, GroupChatServerApiInterface::WhichUrlResult result,
                                CoreApi::IVUrlInfo info);
    void callbackDeleteChatResult(qlonglong localChatId, CoreApi::DeleteChatResult result);
    void callbackDeleteChatForAllResult(qlonglong localChatId, CoreApi::DeleteChatResult result);
};
