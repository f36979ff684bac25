#pragma once

// The group-chat server API for the tests of the chats model: it sends nothing and records every
// request. It lives on the thread that makes it, the model's thread in the core too.
//
//   auto api = std::make_shared<FakeGroupChatServerApi>();   not initialized: call initialize()
//   api->log.callsNamed("requestSetGroupChatMute")           each call's arguments, in order, as
//                                                            QVariant::fromValue of the declared
//                                                            types
//   emit api->callbackX(...)                                 the server's answers, from the test
//   getUniqueOpaque counts up from 1; isLogged answers `logged`.

#include "call_log.h"
#include "core/api/groupchatserverapi/group_chat_server_api_interface.h"

class FakeGroupChatServerApi : public GroupChatServerApiInterface
{
    Q_OBJECT
public:
    FakeGroupChatServerApi() : GroupChatServerApiInterface(false) { }

    CallLog log;
    bool logged = true;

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
    bool isLogged() override { return logged; }
    void removeGroupchatInfoRequestByCachedId(qint64 cachedId) override;
    void sendChatScreenshotTaken(const ChatScreenShotInfo &info) override;
    quint64 getUniqueOpaque() override { return ++lastOpaque_; }
    void requestJoinUrl(quint64 opaqueData, qlonglong chatId) override;
    void requestJoinToChat(quint64 opaqueData, qlonglong chatId, qlonglong key, const QString &referrer,
                           bool temporary) override;
    void requestGetModifiedChatsInfoV3(const QDateTime &time) override;
    void requestWhichUrl(quint64 opaqueData, const QByteArray &url) override;
    void requestDeleteChat(qint64 serverGroupId, qint64 localChatId) override;
    void requestDeleteChatForAll(qint64 serverGroupId, qint64 localChatId) override;

private:
    void record(const char *name, QVariantList arguments) { log.record(name, std::move(arguments), true); }

    quint64 lastOpaque_ = 0;
};
