#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/storages/chats_local_storage_interface.h"

// Members added and removed, administrator rights, the members' activity and the screenshot
// notice. A change reaches the chat only once the server has confirmed it, and the chat in memory
// only once it is stored.

namespace {

using Role = CoreApi::ChatMemberRole;
using UpdateResult = CoreApi::UpdateChatResult;
using MembersResult = CoreApi::UpdateChatMembersResult;
using AdminResult = CoreApi::SetAdminResult;

bool isSingleOrPrivate(const _Chat &chat)
{
    return chat.type == CoreApi::Single || chat.type == CoreApi::Private;
}

} // namespace

void ChatsModel::requestAddMemberToChat(qint64 chatId, const CoreApi::ContactIdWithDescription &member)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || isSingleOrPrivate(*chat)) {
        emit callbackAddMemberToChatResult(chatId, chat ? UpdateResult::NotForSingleChat : UpdateResult::InvalidId);
        return;
    }
    ChatMembersRequestItem item;
    item.chatId = chatId;
    item.membersToAdd = {member};
    const quint64 opaque = recordMembersRequest(item);
    groupChatServerApi_->requestAddMemberToChatV2(chat->idOnServer, qint64(opaque),
                                                  contactIdHashConverter_->getHash(member.contactId),
                                                  member.description.toUtf8());
}

void ChatsModel::requestRemoveMemberFromChat(qint64 chatId, qint64 contactId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || isSingleOrPrivate(*chat)) {
        emit callbackRemoveMemberFromChatResult(chatId,
                                                chat ? UpdateResult::NotForSingleChat : UpdateResult::InvalidId);
        return;
    }
    ChatMembersRequestItem item;
    item.chatId = chatId;
    item.membersToRemove = {contactId};
    const quint64 opaque = recordMembersRequest(item);
    groupChatServerApi_->requestRemoveMemberFromChat(chat->idOnServer, qint64(opaque),
                                                     contactIdHashConverter_->getHash(contactId));
}

void ChatsModel::requestAddMembersToChatV3(qint64 chatId, const QList<CoreApi::ContactIdWithDescription> &members,
                                           UpdateChatMembersDelegate delegate)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || isSingleOrPrivate(*chat)) {
        delegate.callOnce(chat ? MembersResult::NotForSingleChat : MembersResult::InvalidId);
        return;
    }
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const CoreApi::ContactIdWithDescription &member : members)
        pairs.append({contactIdHashConverter_->getHash(member.contactId), member.description.toUtf8()});
    ChatMembersRequestItem item;
    item.chatId = chatId;
    item.delegate = std::move(delegate);
    item.membersToAdd = members;
    const quint64 opaque = recordMembersRequest(std::move(item));
    groupChatServerApi_->requestAddMembersToChat(chat->idOnServer, opaque, pairs);
}

void ChatsModel::requestRemoveMembersFromChatV2(qint64 chatId, const QList<qint64> &contactIds,
                                                UpdateChatMembersDelegate delegate)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || isSingleOrPrivate(*chat)) {
        delegate.callOnce(chat ? MembersResult::NotForSingleChat : MembersResult::InvalidId);
        return;
    }
    QList<QByteArray> hashes;
    for (const qint64 contactId : contactIds)
        hashes.append(contactIdHashConverter_->getHash(contactId));
    ChatMembersRequestItem item;
    item.chatId = chatId;
    item.delegate = std::move(delegate);
    item.membersToRemove = contactIds;
    const quint64 opaque = recordMembersRequest(std::move(item));
    groupChatServerApi_->requestRemoveMembersFromChat(chat->idOnServer, opaque, hashes);
}

quint64 ChatsModel::recordMembersRequest(ChatMembersRequestItem item)
{
    // Published before the request is kept: the value does not count this request yet.
    publishFetchingState();
    const quint64 opaque = groupChatServerApi_->getUniqueOpaque();
    chatMembersRequests_.insert(opaque, std::move(item));
    return opaque;
}

utility::optional<ChatsModel::ChatMembersRequestItem> ChatsModel::takeMembersRequest(quint64 opaque)
{
    const auto found = chatMembersRequests_.find(opaque);
    if (found == chatMembersRequests_.end())
        return {};
    ChatMembersRequestItem item = found.value();
    chatMembersRequests_.erase(found);
    return item;
}

void ChatsModel::applyMembersAdded(const ChatMembersRequestItem &item)
{
    const std::shared_ptr<_Chat> chat = getChatById(item.chatId);
    if (!chat)
        return;
    for (const CoreApi::ContactIdWithDescription &member : item.membersToAdd) {
        // A member already listed (one excluded before, say) has its row: the insert would fail.
        bool stored = false;
        if (chat->members.contains(member.contactId))
            stored = chatsLocalStorage_->updateMemberRole(item.chatId, member.contactId, Role::PendingUser)
                && chatsLocalStorage_->updateMemberDescription(item.chatId, member.contactId, member.description);
        else
            stored = chatsLocalStorage_->addMembersToChat(item.chatId,
                                                          {{member.contactId, Role::PendingUser, member.description}});
        if (stored)
            chat->members.insert(member.contactId, {Role::PendingUser, member.description});
        else
            qCWarning(lcChatsModel) << objectName() << "applyMembersAdded"
                                    << "storing the member failed, chatId:" << item.chatId << member.contactId;
        emit callbackAddMemberToChatResult(item.chatId, UpdateResult::Ok);
    }
}

void ChatsModel::applyMembersRemoved(const ChatMembersRequestItem &item)
{
    const std::shared_ptr<_Chat> chat = getChatById(item.chatId);
    if (!chat)
        return;
    for (const qint64 contactId : item.membersToRemove) {
        if (chatsLocalStorage_->removeMembersFromChat(item.chatId, {contactId}))
            chat->members.remove(contactId);
        else
            qCWarning(lcChatsModel) << objectName() << "applyMembersRemoved"
                                    << "removing the member failed, chatId:" << item.chatId << contactId;
        emit callbackRemoveMemberFromChatResult(item.chatId, UpdateResult::Ok);
    }
}

void ChatsModel::onCallbackAddNewGroupChatUserResult(qlonglong localChatId, CoreApi::UpdateChatResult result)
{
    // The request id comes back in place of the chat id.
    const utility::optional<ChatMembersRequestItem> item = takeMembersRequest(quint64(localChatId));
    if (!item)
        return;
    if (result == UpdateResult::Ok)
        applyMembersAdded(*item);
    else
        emit callbackAddMemberToChatResult(item->chatId, UpdateResult::UnknownError);
    publishFetchingState();
}

void ChatsModel::onCallbackDeleteGroupChatUserResult(qlonglong localChatId, CoreApi::UpdateChatResult result)
{
    const utility::optional<ChatMembersRequestItem> item = takeMembersRequest(quint64(localChatId));
    if (!item)
        return;
    if (result == UpdateResult::Ok)
        applyMembersRemoved(*item);
    else
        emit callbackRemoveMemberFromChatResult(item->chatId, UpdateResult::UnknownError);
    publishFetchingState();
}

void ChatsModel::onCallbackUpdateGroupChatMembersResult(qulonglong opaque, CoreApi::UpdateChatMembersResult result)
{
    const utility::optional<ChatMembersRequestItem> item = takeMembersRequest(opaque);
    if (!item)
        return;
    if (result == MembersResult::Ok) {
        applyMembersAdded(*item);
        applyMembersRemoved(*item);
    }
    item->delegate.callOnce(result);
    publishFetchingState();
}

void ChatsModel::requestSetChatAdmin(qint64 chatId, qint64 contactId, bool admin)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    AdminResult refusal = AdminResult::Ok;
    if (setAdminPending_)
        refusal = AdminResult::Pending;
    else if (!chat)
        refusal = AdminResult::InvalidChatId;
    else if (isSingleOrPrivate(*chat))
        refusal = AdminResult::NotForSingleChat;
    else if (!chat->members.contains(contactId))
        refusal = AdminResult::InvalidContactId;
    else if (chat->members.value(contactId).role != (admin ? Role::User : Role::Admin))
        refusal = AdminResult::WrongCurrentRole;
    if (refusal != AdminResult::Ok) {
        emit callbackSetChatAdminResult(chatId, refusal);
        return;
    }
    setAdminPending_ = true;
    pendingAdminChatId_ = chatId;
    pendingAdminContactId_ = contactId;
    pendingAdminFlag_ = admin;
    publishFetchingState();
    groupChatServerApi_->requestSetGroupChatAdmin(chat->idOnServer, chatId, contactIdHashConverter_->getHash(contactId),
                                                  admin);
}

void ChatsModel::onCallbackSetChatAdminResult(qlonglong localChatId, CoreApi::SetAdminResult result)
{
    // Without a request in flight for that chat the answer is a late one, already ended.
    if (!setAdminPending_ || localChatId != pendingAdminChatId_)
        return;
    setAdminPending_ = false;
    pendingAdminChatId_ = 0;
    publishFetchingState();
    const std::shared_ptr<_Chat> chat = getChatById(localChatId);
    if (result == AdminResult::Ok && chat && chat->members.contains(pendingAdminContactId_)) {
        const Role role = pendingAdminFlag_ ? Role::Admin : Role::User;
        if (chatsLocalStorage_->updateMemberRole(localChatId, pendingAdminContactId_, role)) {
            chat->members[pendingAdminContactId_].role = role;
            if (pendingAdminContactId_ == contactIdHashConverter_->getMyId())
                emit callbackMyChatRoleChanged(localChatId, role);
        }
    }
    emit callbackSetChatAdminResult(localChatId, result);
}

void ChatsModel::sendChatActivityStatus(qint64 chatId, CoreApi::ChatActivity activity)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || chat->type != CoreApi::Group)
        return;
    QList<QByteArray> hashes;
    for (auto member = chat->members.constBegin(); member != chat->members.constEnd(); ++member)
        hashes.append(contactIdHashConverter_->getHash(member.key()));
    groupChatServerApi_->sendGroupChatActivityStatus(chat->idOnServer, hashes, activity);
}

void ChatsModel::onCallbackGroupChatActivityStatusNotify(qlonglong serverGroupId, QByteArray loginHash,
                                                         CoreApi::ChatActivity chatActivity)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(serverGroupId);
    if (!chat)
        return;
    // Only a member's activity is shown; a stranger's hash makes no contact here.
    const utility::optional<qint64> contactId = contactIdHashConverter_->getIdQuery({loginHash, {}, {}, {}});
    if (!contactId || !chat->members.contains(*contactId))
        return;
    emit callbackChatActivityStatusChanged(chat->id, *contactId, chatActivity);
}

void ChatsModel::sendChatScreenshotTaken(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return;
    if (chat->properties.flag3) {
        qCWarning(lcChatsModel) << objectName() << "ChatModel::sendChatScreenshotTaken into channel. Silent it.";
        return;
    }
    qint64 idOnServer = 0;
    if (getChatIdOnServer(chatId, idOnServer) != ChatsModelResult::Ok || idOnServer == 0) {
        qCCritical(lcChatsModel) << objectName() << "sendChatScreenshotTaken"
                                 << "logic error, no server id for local chatId: " << chatId;
        return;
    }
    ChatScreenShotInfo info;
    info.localChatId = chatId;
    info.serverGroupId = idOnServer;
    groupChatServerApi_->sendChatScreenshotTaken(info);
}

void ChatsModel::onChatScreenshonTakenResult(qlonglong localChatId, CoreApi::ChatScreenshonTakenResult result)
{
    emit callbackChatScreenshotTakenResult(localChatId, result);
}
