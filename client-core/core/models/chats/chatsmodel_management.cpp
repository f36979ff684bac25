#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/storages/chats_local_storage_interface.h"
#include "core/utils/text/validation_utils.h"

// Deleting, closing, leaving, renaming a chat and changing its avatar. Each change is stored once
// the server has confirmed it, and reaches the chat in memory only once stored; a deletion is made
// here at once and its server request is queued until answered.

namespace {

using Role = CoreApi::ChatMemberRole;
using UpdateResult = CoreApi::UpdateChatResult;
using DeleteResult = CoreApi::DeleteChatResult;
using CloseResult = CoreApi::CloseChatResult;
using LeaveResult = CoreApi::LeaveChatResult;

bool isSingleOrPrivateChat(const _Chat &chat)
{
    return chat.type == CoreApi::Single || chat.type == CoreApi::Private;
}

bool isGroupOrChannelChat(const _Chat &chat)
{
    return chat.type == CoreApi::Group || chat.type == CoreApi::Channel;
}

} // namespace

void ChatsModel::requestDeleteChat(qint64 chatId)
{
    deleteChatHere(chatId, false);
}

void ChatsModel::requestDeleteChatForAll(qint64 chatId)
{
    deleteChatHere(chatId, true);
}

void ChatsModel::deleteChatHere(qint64 chatId, bool forAll)
{
    void (ChatsModelInterface::*answer)(qint64, CoreApi::DeleteChatResult) = forAll
        ? &ChatsModelInterface::callbackChatDeletedForAllResult
        : &ChatsModelInterface::callbackChatDeletedResult;
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // The user's own chat has nobody else to delete it for.
    if (!chat || (forAll && chat->type == CoreApi::Private)) {
        emit(this->*answer)(chatId, DeleteResult::InvalidId);
        return;
    }
    if (!chatsLocalStorage_->deleteChat(chatId)) {
        emit(this->*answer)(chatId, DeleteResult::UnknownError);
        return;
    }
    // A chat the server never knew goes with server id 0; the request waits in the queue anyway.
    if (!deferDeletionUntilServerId(*chat, forAll))
        sendChatDeletion(chat->idOnServer, chatId, forAll);
    removeChat(chatId);
    emit(this->*answer)(chatId, DeleteResult::Ok);
}

bool ChatsModel::deferDeletionUntilServerId(const _Chat &chat, bool forAll)
{
    if (chat.type != CoreApi::Single || chat.idOnServer != 0 || chat.properties.isLocal)
        return false;
    qint64 contactId = 0;
    if (getSingleChatMemberId(chat.id, contactId) != ChatsModelResult::Ok)
        return false;
    // Asked for now when no earlier ask is still waiting.
    requestServerIdOfSingleChat(chat.id);
    if (!pendingSingleChatOpens_.contains(contactId))
        return false;
    qCDebug(lcChatsModel) << objectName() << "deleteChatHere"
                          << "waits for the server id, local id:" << chat.id << "for all:" << forAll;
    deletionsAwaitingServerId_.insert(chat.id, forAll);
    return true;
}

void ChatsModel::sendChatDeletion(qint64 idOnServer, qint64 chatId, bool forAll)
{
    if (forAll)
        groupChatServerApi_->requestDeleteChatForAll(idOnServer, chatId);
    else
        groupChatServerApi_->requestDeleteChat(idOnServer, chatId);
}

void ChatsModel::requestCloseChat(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    const qint64 myId = contactIdHashConverter_->getMyId();
    CloseResult refusal = CloseResult::Ok;
    if (!chat)
        refusal = CloseResult::InvalidId;
    else if (!isGroupOrChannelChat(*chat))
        refusal = CloseResult::UnknownError;
    // Without a record of the user's own the user counts as an administrator.
    else if (chat->members.contains(myId) && chat->members.value(myId).role != Role::Admin)
        refusal = CloseResult::InsufficientPrivileges;
    if (refusal != CloseResult::Ok) {
        emit callbackChatClosedResult(chatId, refusal);
        return;
    }
    pendingCloses_.insert(chatId);
    closePending_ = true;
    stateDispatcher_->setFetchingGroupsDataState(true);
    groupChatServerApi_->requestCloseGroupChat(chat->idOnServer, chatId);
}

void ChatsModel::onCallbackCloseGroupChatResult(qlonglong localChatId, CoreApi::CloseChatResult result)
{
    if (!pendingCloses_.remove(localChatId))
        return;
    closePending_ = !pendingCloses_.isEmpty();
    const std::shared_ptr<_Chat> chat = getChatById(localChatId);
    if (result != CloseResult::Ok || !chat) {
        publishFetchingState();
        emit callbackChatClosedResult(localChatId, result);
        return;
    }
    const qint64 myId = contactIdHashConverter_->getMyId();
    if (!chatsLocalStorage_->updateMemberRole(localChatId, myId, Role::Excluded)) {
        // Closed on the server but not here: the next refresh of the chat brings the change.
        qCCritical(lcChatsModel) << objectName() << "onCallbackCloseGroupChatResult"
                                 << "storing the user's role failed, chatId:" << localChatId;
        publishFetchingState();
        emit callbackChatClosedResult(localChatId, CloseResult::NetworkError);
        return;
    }
    if (chat->members.contains(myId))
        chat->members[myId].role = Role::Excluded;
    emit callbackMyChatRoleChanged(localChatId, Role::Excluded);
    emit callbackChatClosedResult(localChatId, CloseResult::Ok);
    publishFetchingState();
}

void ChatsModel::requestLeaveChat(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || !isGroupOrChannelChat(*chat)) {
        emit callbackLeaveChatResult(chatId, LeaveResult::InvalidId);
        return;
    }
    pendingLeaves_.insert(chatId);
    leavePending_ = true;
    stateDispatcher_->setFetchingGroupsDataState(true);
    groupChatServerApi_->requestLeaveGroupChat(chat->idOnServer, chatId);
}

void ChatsModel::onCallbackLeaveGroupChatResult(qlonglong localChatId, CoreApi::LeaveChatResult result)
{
    if (!pendingLeaves_.remove(localChatId))
        return;
    leavePending_ = !pendingLeaves_.isEmpty();
    // The user is out on the server whatever the storage says: that result is the one reported.
    if (result == LeaveResult::Ok && chatsLocalStorage_->deleteChat(localChatId))
        removeChat(localChatId);
    publishFetchingState();
    emit callbackLeaveChatResult(localChatId, result);
}

void ChatsModel::requestUpdateChatName(qint64 chatId, const QString &name)
{
    const QString cleaned = clearChatName(name);
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    const UpdateResult refusal = chatUpdateRefusal(chat, &cleaned, nullptr, nullptr);
    if (refusal != UpdateResult::Ok) {
        emit callbackUpdateChatNameResult(chatId, refusal);
        return;
    }
    pendingChatName_ = cleaned;
    pendingUpdateChatId_ = chatId;
    renamePending_ = true;
    stateDispatcher_->setFetchingGroupsDataState(true);
    groupChatServerApi_->requestUpdateChatName(chat->idOnServer, chatId, pendingChatName_);
}

UpdateResult ChatsModel::chatUpdateRefusal(const std::shared_ptr<_Chat> &chat, const QString *name,
                                           const QByteArray *bigAvatar, const QByteArray *smallAvatar)
{
    // The values of the request in flight stay as they are.
    if (renamePending_ || avatarUpdatePending_)
        return UpdateResult::Pending;
    if (!chat)
        return UpdateResult::InvalidId;
    if (isSingleOrPrivateChat(*chat))
        return UpdateResult::NotForSingleChat;
    if (name && !validations::checkChatName(*name))
        return UpdateResult::InvalidChatName;
    if (bigAvatar && !avatarsFit(*bigAvatar, *smallAvatar))
        return UpdateResult::AvatarTooBig;
    return UpdateResult::Ok;
}

void ChatsModel::requestUpdateChatAvatarV2(qint64 chatId, const QByteArray &bigAvatar, const QByteArray &smallAvatar)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    const UpdateResult refusal = chatUpdateRefusal(chat, nullptr, &bigAvatar, &smallAvatar);
    if (refusal != UpdateResult::Ok) {
        emit callbackUpdateChatAvatarV2Result(chatId, refusal);
        return;
    }
    avatarUpdatePending_ = true;
    pendingUpdateChatId_ = chatId;
    pendingBigAvatar_ = bigAvatar;
    pendingSmallAvatar_ = smallAvatar;
    publishFetchingState();
    groupChatServerApi_->requestUpdateChatAvatarV2(chat->idOnServer, chatId, pendingBigAvatar_, pendingSmallAvatar_);
}

void ChatsModel::requestUpdateChatNameAndAvatarV2(qint64 chatId, const QString &name, const QByteArray &bigAvatar,
                                                  const QByteArray &smallAvatar)
{
    const QString cleaned = clearChatName(name);
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    const UpdateResult refusal = chatUpdateRefusal(chat, &cleaned, &bigAvatar, &smallAvatar);
    if (refusal != UpdateResult::Ok) {
        emit callbackUpdateChatNameAndAvatarV2Result(chatId, refusal);
        return;
    }
    qCDebug(lcChatsModel) << objectName() << "requestUpdateChatNameAndAvatarV2"
                          << "sending chatsApi_->requestUpdateChatName"
                          << "server chatId:" << chat->idOnServer << "localChatId:" << chatId;
    pendingChatName_ = cleaned;
    pendingUpdateChatId_ = chatId;
    renamePending_ = true;
    avatarUpdatePending_ = true;
    nameAndAvatarUpdatePending_ = true;
    pendingBigAvatar_ = bigAvatar;
    pendingSmallAvatar_ = smallAvatar;
    publishFetchingState();
    // The avatar follows once the rename has succeeded.
    groupChatServerApi_->requestUpdateChatName(chat->idOnServer, chatId, pendingChatName_);
}

void ChatsModel::onCallbackUpdateGroupChatNameResult(qlonglong localChatId, CoreApi::UpdateChatResult result)
{
    // Without a rename in flight for that chat the answer is a late one, already ended.
    if (!renamePending_ || localChatId != pendingUpdateChatId_)
        return;
    renamePending_ = false;
    const std::shared_ptr<_Chat> chat = getChatById(localChatId);
    UpdateResult reported = result;
    if (result == UpdateResult::Ok) {
        if (!chat) {
            reported = UpdateResult::UnknownError;
        } else if (!chatsLocalStorage_->updateChatName(localChatId, pendingChatName_)) {
            qCCritical(lcChatsModel) << objectName() << "onCallbackUpdateGroupChatNameResult"
                                     << "storing the name failed, chatId:" << localChatId;
            reported = UpdateResult::UnknownError;
        } else {
            chat->chatName = pendingChatName_;
            pendingChatName_.clear();
            if (nameAndAvatarUpdatePending_) {
                qCDebug(lcChatsModel) << objectName() << "onCallbackUpdateGroupChatNameResult"
                                      << "result: OK"
                                      << "sending chatsApi_->requestUpdateChatAvatarV2 serverChatId" << chat->idOnServer
                                      << "localChatId:" << localChatId;
                groupChatServerApi_->requestUpdateChatAvatarV2(chat->idOnServer, localChatId, pendingBigAvatar_,
                                                               pendingSmallAvatar_);
                publishFetchingState();
                return;
            }
        }
    }
    if (nameAndAvatarUpdatePending_) {
        endNameAndAvatarUpdate(localChatId, reported);
        return;
    }
    clearPendingChatUpdate();
    publishFetchingState();
    emit callbackUpdateChatNameResult(localChatId, reported);
}

void ChatsModel::onCallbackUpdateGroupChatAvatarV2Result(qlonglong localChatId, CoreApi::UpdateChatResult result)
{
    // While the rename of a name-and-avatar request waits, no avatar request is out.
    if (!avatarUpdatePending_ || renamePending_ || localChatId != pendingUpdateChatId_)
        return;
    UpdateResult reported = result;
    if (result == UpdateResult::Ok) {
        qCDebug(lcChatsModel) << objectName() << "onCallbackUpdateGroupChatAvatarV2Result"
                              << "result OK.";
        if (!updateGroupChatAvatarResultOkHandler(localChatId))
            reported = UpdateResult::UnknownError;
    }
    if (nameAndAvatarUpdatePending_) {
        endNameAndAvatarUpdate(localChatId, reported);
        return;
    }
    clearPendingChatUpdate();
    publishFetchingState();
    emit callbackUpdateChatAvatarV2Result(localChatId, reported);
}

void ChatsModel::endNameAndAvatarUpdate(qint64 chatId, CoreApi::UpdateChatResult result)
{
    clearPendingChatUpdate();
    publishFetchingState();
    emit callbackUpdateChatNameAndAvatarV2Result(chatId, result);
}

void ChatsModel::clearPendingChatUpdate()
{
    renamePending_ = false;
    avatarUpdatePending_ = false;
    nameAndAvatarUpdatePending_ = false;
    pendingUpdateChatId_ = 0;
    pendingChatName_.clear();
    pendingBigAvatar_.clear();
    pendingSmallAvatar_.clear();
}

bool ChatsModel::updateGroupChatAvatarResultOkHandler(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return false;
    qCDebug(lcChatsModel) << objectName() << "updateGroupChatAvatarResultOkHandler"
                          << "localChatId:" << chatId << "updating chatSmallAvatar & chatBigAvatar in model and storage"
                          << "smallAva" << pendingSmallAvatar_.size() << "bigAva:" << pendingBigAvatar_.size();
    if (!chatsLocalStorage_->updateChatSmallAvatar(chatId, pendingSmallAvatar_))
        return false;
    if (!chatsLocalStorage_->updateChatBigAvatar(chatId, pendingBigAvatar_)) {
        // Both or neither: the stored pair stays the one the chat shows.
        chatsLocalStorage_->updateChatSmallAvatar(chatId, chat->chatAvatar);
        return false;
    }
    chat->chatAvatar = pendingSmallAvatar_;
    chat->chatBigAvatar = pendingBigAvatar_;
    return true;
}

void ChatsModel::endBlockingRequestsOffline()
{
    // Their answers may never come: each ends as a request that did not get through, and a late
    // answer finds no request to take it.
    const bool adminEnded = setAdminPending_;
    const qint64 adminChatId = pendingAdminChatId_;
    setAdminPending_ = false;
    pendingAdminChatId_ = 0;

    const bool updateEnded = renamePending_ || avatarUpdatePending_;
    const qint64 updateChatId = pendingUpdateChatId_;
    void (ChatsModelInterface::*updateSignal)(qint64, CoreApi::UpdateChatResult) = nameAndAvatarUpdatePending_
        ? &ChatsModelInterface::callbackUpdateChatNameAndAvatarV2Result
        : renamePending_ ? &ChatsModelInterface::callbackUpdateChatNameResult
                         : &ChatsModelInterface::callbackUpdateChatAvatarV2Result;
    clearPendingChatUpdate();

    if (!adminEnded && !updateEnded)
        return;
    publishFetchingState();
    if (adminEnded)
        emit callbackSetChatAdminResult(adminChatId, CoreApi::SetAdminResult::NetworkError);
    if (updateEnded)
        emit(this->*updateSignal)(updateChatId, UpdateResult::NetworkError);
}
