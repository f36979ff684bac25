#include "fake_group_chat_server_api.h"

namespace {

template<typename... Values> QVariantList arguments(const Values &...values)
{
    return {QVariant::fromValue(values)...};
}

} // namespace

void FakeGroupChatServerApi::requestCreateGroupChatV4(
    quint64 localChatId, const QString &groupChatName, const QByteArray &groupChatBigAvatar,
    const QByteArray &groupChatSmallAvatar,
    const QList<QPair<QByteArray, QByteArray>> &groupChatMembersHashAndDescription, qlonglong chatPropertiesBits,
    const QString &creatorDescription)
{
    record("requestCreateGroupChatV4",
           arguments(localChatId, groupChatName, groupChatBigAvatar, groupChatSmallAvatar,
                     groupChatMembersHashAndDescription, chatPropertiesBits, creatorDescription));
}

void FakeGroupChatServerApi::requestCreateOrJoinNewGroupChat(quint64 opaqueData, const QString &parentUrl,
                                                             const QString &referrer, qlonglong chatPropertiesBits,
                                                             bool temporary)
{
    record("requestCreateOrJoinNewGroupChat",
           arguments(opaqueData, parentUrl, referrer, chatPropertiesBits, temporary));
}

void FakeGroupChatServerApi::requestCreateOrJoinNewSingleChat(qlonglong localChatId, const QByteArray &otherLoginHash,
                                                              qlonglong chatPropertiesBits)
{
    record("requestCreateOrJoinNewSingleChat", arguments(localChatId, otherLoginHash, chatPropertiesBits));
}

void FakeGroupChatServerApi::requestGetGroupChatInfoV4(qlonglong serverGroupId, qlonglong opaqueData)
{
    record("requestGetGroupChatInfoV4", arguments(serverGroupId, opaqueData));
}

void FakeGroupChatServerApi::requestCheckAndGetChatInfoIfChanged(quint64 opaqueData, qlonglong groupId,
                                                                 quint64 knownHashOfMembers,
                                                                 quint64 knownHashOfSmallAvatar,
                                                                 quint64 knownHashOfChatName)
{
    record("requestCheckAndGetChatInfoIfChanged",
           arguments(opaqueData, groupId, knownHashOfMembers, knownHashOfSmallAvatar, knownHashOfChatName));
}

void FakeGroupChatServerApi::requestGetLinkedChatInfoByUrl(const QString &url, quint64 opaqueData)
{
    record("requestGetLinkedChatInfoByUrl", arguments(url, opaqueData));
}

void FakeGroupChatServerApi::requestGetChatCommentsInfoByUrl(const QString &url, quint64 opaqueData)
{
    record("requestGetChatCommentsInfoByUrl", arguments(url, opaqueData));
}

void FakeGroupChatServerApi::requestGetGroupChatBigAvatarV2(qint64 serverGroupId, qint64 cachedId)
{
    record("requestGetGroupChatBigAvatarV2", arguments(serverGroupId, cachedId));
}

void FakeGroupChatServerApi::requestUpdateChatName(qint64 serverGroupId, qint64 localChatId, const QString &name)
{
    record("requestUpdateChatName", arguments(serverGroupId, localChatId, name));
}

void FakeGroupChatServerApi::requestUpdateChatAvatarV2(qint64 serverGroupId, qint64 localChatId,
                                                       const QByteArray &groupChatBigAvatar,
                                                       const QByteArray &groupChatSmallAvatar)
{
    record("requestUpdateChatAvatarV2",
           arguments(serverGroupId, localChatId, groupChatBigAvatar, groupChatSmallAvatar));
}

void FakeGroupChatServerApi::requestAddMemberToChatV2(qint64 serverGroupId, qint64 localChatId,
                                                      const QByteArray &newUser, const QByteArray &newUserDescription)
{
    record("requestAddMemberToChatV2", arguments(serverGroupId, localChatId, newUser, newUserDescription));
}

void FakeGroupChatServerApi::requestAddMembersToChat(qint64 serverGroupId, quint64 opaqueData,
                                                     const QList<QPair<QByteArray, QByteArray>> &membersWithDescription)
{
    record("requestAddMembersToChat", arguments(serverGroupId, opaqueData, membersWithDescription));
}

void FakeGroupChatServerApi::requestRemoveMemberFromChat(qint64 serverGroupId, qint64 localChatId,
                                                         const QByteArray &deletedUser)
{
    record("requestRemoveMemberFromChat", arguments(serverGroupId, localChatId, deletedUser));
}

void FakeGroupChatServerApi::requestRemoveMembersFromChat(qint64 serverGroupId, quint64 opaqueData,
                                                          const QList<QByteArray> &members)
{
    record("requestRemoveMembersFromChat", arguments(serverGroupId, opaqueData, members));
}

void FakeGroupChatServerApi::requestSetGroupChatAdmin(qint64 serverGroupId, qint64 localChatId, const QByteArray &user,
                                                      bool set)
{
    record("requestSetGroupChatAdmin", arguments(serverGroupId, localChatId, user, set));
}

void FakeGroupChatServerApi::requestCloseGroupChat(qint64 serverGroupId, qint64 localChatId)
{
    record("requestCloseGroupChat", arguments(serverGroupId, localChatId));
}

void FakeGroupChatServerApi::requestLeaveGroupChat(qint64 serverGroupId, qint64 localChatId)
{
    record("requestLeaveGroupChat", arguments(serverGroupId, localChatId));
}

void FakeGroupChatServerApi::requestAcceptGroupChatInvite(qint64 serverGroupId, qint64 localChatId)
{
    record("requestAcceptGroupChatInvite", arguments(serverGroupId, localChatId));
}

void FakeGroupChatServerApi::requestSetGroupChatMute(qint64 serverGroupId, qint64 localChatId, bool mute)
{
    record("requestSetGroupChatMute", arguments(serverGroupId, localChatId, mute));
}

void FakeGroupChatServerApi::requestGetGroupChatsList()
{
    record("requestGetGroupChatsList", {});
}

void FakeGroupChatServerApi::sendGroupChatActivityStatus(qint64 serverGroupId, const QList<QByteArray> &receivers,
                                                         CoreApi::ChatActivity activity)
{
    record("sendGroupChatActivityStatus", arguments(serverGroupId, receivers, activity));
}

void FakeGroupChatServerApi::sendPendingGroupChatInfoRequests(const QList<qint64> &knownGroupIds)
{
    record("sendPendingGroupChatInfoRequests", arguments(knownGroupIds));
}

void FakeGroupChatServerApi::scheduleGroupChatInfoRequests(const QList<qint64> &serverGroupIds)
{
    record("scheduleGroupChatInfoRequests", arguments(serverGroupIds));
}

void FakeGroupChatServerApi::removeGroupchatInfoRequestByCachedId(qint64 cachedId)
{
    record("removeGroupchatInfoRequestByCachedId", arguments(cachedId));
}

void FakeGroupChatServerApi::sendChatScreenshotTaken(const ChatScreenShotInfo &info)
{
    record("sendChatScreenshotTaken", arguments(info));
}

void FakeGroupChatServerApi::requestJoinUrl(quint64 opaqueData, qlonglong chatId)
{
    record("requestJoinUrl", arguments(opaqueData, chatId));
}

void FakeGroupChatServerApi::requestJoinToChat(quint64 opaqueData, qlonglong chatId, qlonglong key,
                                               const QString &referrer, bool temporary)
{
    record("requestJoinToChat", arguments(opaqueData, chatId, key, referrer, temporary));
}

void FakeGroupChatServerApi::requestGetModifiedChatsInfoV3(const QDateTime &time)
{
    record("requestGetModifiedChatsInfoV3", arguments(time));
}

void FakeGroupChatServerApi::requestWhichUrl(quint64 opaqueData, const QByteArray &url)
{
    record("requestWhichUrl", arguments(opaqueData, url));
}

void FakeGroupChatServerApi::requestDeleteChat(qint64 serverGroupId, qint64 localChatId)
{
    record("requestDeleteChat", arguments(serverGroupId, localChatId));
}

void FakeGroupChatServerApi::requestDeleteChatForAll(qint64 serverGroupId, qint64 localChatId)
{
    record("requestDeleteChatForAll", arguments(serverGroupId, localChatId));
}

#include "moc_fake_group_chat_server_api.cpp"
