#include "group_chat_result_mapping.h"
#include "group_chat_server_api.h"

#include "core/network/connection_helper.h"

using namespace GroupChatResultCodes;

void GroupChatServerAPI::requestUpdateChatName(qint64 serverGroupId, qint64 localChatId, const QString &name)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "requestUpdateChatName";
    // The local chat id as request id keeps one change per chat in flight: a second one is
    // refused by the connection and reported as Pending.
    invokeOnConnection(&FrontendConnectionInterface::sendUpdateGroupName, static_cast<quint64>(localChatId),
                       serverGroupId, name.toUtf8());
}

void GroupChatServerAPI::onCallbackUpdateGroupChatNameResult(qulonglong opaqueData, qulonglong resultCode)
{
    emit callbackUpdateGroupChatNameResult(static_cast<qlonglong>(opaqueData), updateChatResult(resultCode));
}

void GroupChatServerAPI::requestUpdateChatAvatarV2(qint64 serverGroupId, qint64 localChatId,
                                                   const QByteArray &groupChatBigAvatar,
                                                   const QByteArray &groupChatSmallAvatar)
{
    invokeOnConnection(&FrontendConnectionInterface::sendUpdateGroupAvatarV2, static_cast<quint64>(localChatId),
                       serverGroupId, groupChatBigAvatar, groupChatSmallAvatar);
}

void GroupChatServerAPI::onCallbackUpdateGroupChatAvatarV2Result(qulonglong opaqueData, qulonglong resultCode)
{
    emit callbackUpdateGroupChatAvatarV2Result(static_cast<qlonglong>(opaqueData), updateChatResult(resultCode));
}

void GroupChatServerAPI::requestAddMemberToChatV2(qint64 serverGroupId, qint64 localChatId, const QByteArray &newUser,
                                                  const QByteArray &newUserDescription)
{
    invokeOnConnection(&FrontendConnectionInterface::sendAddNewGroupChatUserV2, static_cast<quint64>(localChatId),
                       serverGroupId, newUser, newUserDescription);
}

void GroupChatServerAPI::onCallbackAddNewGroupChatUserResult(qulonglong opaqueData, qulonglong resultCode)
{
    emit callbackAddNewGroupChatUserResult(static_cast<qlonglong>(opaqueData), updateChatResult(resultCode));
}

void GroupChatServerAPI::requestRemoveMemberFromChat(qint64 serverGroupId, qint64 localChatId,
                                                     const QByteArray &deletedUser)
{
    invokeOnConnection(&FrontendConnectionInterface::sendDeleteGroupChatUser, static_cast<quint64>(localChatId),
                       serverGroupId, deletedUser);
}

void GroupChatServerAPI::onCallbackDeleteGroupChatUserResult(qulonglong opaqueData, qulonglong resultCode)
{
    emit callbackDeleteGroupChatUserResult(static_cast<qlonglong>(opaqueData), updateChatResult(resultCode));
}

void GroupChatServerAPI::requestAddMembersToChat(qint64 serverGroupId, quint64 opaqueData,
                                                 const QList<QPair<QByteArray, QByteArray>> &membersWithDescription)
{
    invokeOnConnection(&FrontendConnectionInterface::sendUpdateGroupChatMembers, opaqueData, serverGroupId,
                       membersWithDescription, QList<QByteArray>());
}

void GroupChatServerAPI::requestRemoveMembersFromChat(qint64 serverGroupId, quint64 opaqueData,
                                                      const QList<QByteArray> &members)
{
    invokeOnConnection(&FrontendConnectionInterface::sendUpdateGroupChatMembers, opaqueData, serverGroupId,
                       QList<QPair<QByteArray, QByteArray>>(), members);
}

void GroupChatServerAPI::onCallbackUpdateGroupChatMembersResult(qulonglong opaqueData, qlonglong resultCode)
{
    emit callbackUpdateGroupChatMembersResult(opaqueData, updateChatMembersResult(static_cast<quint64>(resultCode)));
}

void GroupChatServerAPI::requestSetGroupChatAdmin(qint64 serverGroupId, qint64 localChatId, const QByteArray &user,
                                                  bool set)
{
    invokeOnConnection(&FrontendConnectionInterface::sendSetGroupChatAdmin, static_cast<quint64>(localChatId),
                       serverGroupId, user, set);
}

void GroupChatServerAPI::onCallbackSetGroupChatAdminResult(qulonglong opaqueData, qlonglong resultCode)
{
    emit callbackSetGroupChatAdminResult(static_cast<qlonglong>(opaqueData),
                                         setAdminResult(static_cast<quint64>(resultCode)));
}

void GroupChatServerAPI::requestCloseGroupChat(qint64 serverGroupId, qint64 localChatId)
{
    invokeOnConnection(&FrontendConnectionInterface::sendCloseGroupChat, static_cast<quint64>(localChatId),
                       serverGroupId);
}

void GroupChatServerAPI::onCallbackCloseGroupChatResult(qulonglong opaqueData, qlonglong resultCode)
{
    emit callbackCloseGroupChatResult(static_cast<qlonglong>(opaqueData),
                                      closeChatResult(static_cast<quint64>(resultCode)));
}

void GroupChatServerAPI::requestLeaveGroupChat(qint64 serverGroupId, qint64 localChatId)
{
    invokeOnConnection(&FrontendConnectionInterface::sendUnsubscribeGroupChat, static_cast<quint64>(localChatId),
                       serverGroupId);
}

void GroupChatServerAPI::onCallbackUnsubscribeGroupChatResult(qulonglong opaqueData, qlonglong resultCode)
{
    emit callbackLeaveGroupChatResult(static_cast<qlonglong>(opaqueData),
                                      leaveChatResult(static_cast<quint64>(resultCode)));
}

void GroupChatServerAPI::requestGetGroupChatBigAvatarV2(qint64 serverGroupId, qint64 cachedId)
{
    // The fetch starts on its own as a group arrives and may still wait when the user changes,
    // leaves or closes the chat, whose requests go by the chat's id: under that id too, it would
    // have the connection refuse the user's request as one already waiting.
    const quint64 opaque = getUniqueOpaque();
    avatarFetches_.insert(opaque, cachedId);
    invokeOnConnection(&FrontendConnectionInterface::sendGetGroupAvatarV2, opaque, serverGroupId);
}

void GroupChatServerAPI::onCallbackGetGroupChatAvatarV2Result(qulonglong opaqueData, qulonglong resultCode,
                                                              qlonglong groupId, const QByteArray &groupChatBigAvatar)
{
    qCDebug(lcGroupChatServerApi) << objectName() << "onCallbackGetGroupChatAvatarV2Result"
                                  << "resultCode:" << Qt::hex << resultCode << Qt::dec << "opaque:" << opaqueData
                                  << "chatId:" << groupId << "Big Avatar size:" << groupChatBigAvatar.size();
    const auto fetch = avatarFetches_.constFind(opaqueData);
    if (fetch == avatarFetches_.constEnd())
        return;
    const qint64 cachedId = fetch.value();
    avatarFetches_.erase(fetch);
    // The caller asks again when it next needs the avatar.
    if (resultCode == ClientResultCode::kOpaqueAlreadyWaiting || isConnectionFailure(resultCode))
        return;
    emit callbackGetGroupBigAvatarV2Result(groupChatInfoResult(resultCode), cachedId, groupId, groupChatBigAvatar);
}

void GroupChatServerAPI::sendGroupChatActivityStatus(qint64 serverGroupId, const QList<QByteArray> &receivers,
                                                     CoreApi::ChatActivity activity)
{
    invokeOnConnection(&FrontendConnectionInterface::sendGroupActivityStatus, receivers, serverGroupId,
                       static_cast<ushort>(activity));
}

void GroupChatServerAPI::onCallbackGroupChatActivityStatusChanged(const QByteArray &loginHash, qlonglong serverGroupId,
                                                                  ushort status)
{
    emit callbackGroupChatActivityStatusNotify(serverGroupId, loginHash, static_cast<CoreApi::ChatActivity>(status));
}
