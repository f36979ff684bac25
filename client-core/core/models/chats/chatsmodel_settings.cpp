/*
 * Changes single settings of a chat, fetches its big avatar and sends its call messages. The
 * setters share one order: find the chat, write the storage, then update memory, and only after
 * that tell the server or listeners where there is something to tell. A false result therefore
 * means that memory is unchanged and nobody was told.
 */
#include "core/models/chats/chatsmodel.h"

#include "core/models/messages/chats_service_messages_interface.h"
#include "core/storages/chats_local_storage_interface.h"

bool ChatsModel::setChatMissedCalls(qint64 chatId, int count)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || !chatsLocalStorage_->updateMissedCallsCount(chatId, count))
        return false;
    chat->missedCallsCount = count;
    return true;
}

bool ChatsModel::setChatSenderDisplayName(qint64 chatId, const QString &name)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || !chatsLocalStorage_->updateSenderDisplayName(chatId, name))
        return false;
    chat->senderDisplayName = name;
    return true;
}

bool ChatsModel::setChatDraftV2(qint64 chatId, const CoreApi::ChatDraftV2 &draft)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return false;
    // A copy, so that storage, memory and signal all get the same adjusted draft: type 0 with
    // messageId 42 is kept with messageId 0, any other type keeps 42.
    CoreApi::ChatDraftV2 stored = draft;
    if (stored.type == 0)
        stored.messageId = 0;
    if (!chatsLocalStorage_->updateChatDraftV2(chatId, stored))
        return false;
    chat->draft = stored;
    emit callbackChatDraftChanged(chatId, chat->draft);
    return true;
}

bool ChatsModel::setChatMuted(qint64 chatId, bool muted)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat || !chatsLocalStorage_->updateChatMuted(chatId, muted))
        return false;
    chat->muted = muted;
    // Sent once the local state is in place, and the result does not depend on the server's
    // answer.
    groupChatServerApi_->requestSetGroupChatMute(chat->idOnServer, chatId, muted);
    chatsServiceMessages_->sendGroupChatMuted(chat->idOnServer, muted);
    emit callbackChatMuteChanged(chatId);
    return true;
}

// Answers at once with what is there. Without a big avatar it requests one and returns the small
// one, still with Ok, so avatar may be a stand-by or even empty. Each call made before the big one
// arrives sends another request.
ChatsModelResult ChatsModel::getChatBigAvatarV2(qint64 chatId, QByteArray &avatar)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return ChatsModelResult::ChatNotFound;
    avatar = chat->chatBigAvatar;
    if (avatar.isEmpty()) {
        qCDebug(lcChatsModel) << objectName() << "getChatBigAvatarV2"
                              << "local chatId:" << chatId << "groupChatBigAvatar is empty.";
        groupChatServerApi_->requestGetGroupChatBigAvatarV2(chat->idOnServer, chatId);
        avatar = chat->chatAvatar;
    }
    return ChatsModelResult::Ok;
}

ChatsModelResult ChatsModel::sendChatCallService(qint64 chatId, QString data, bool flag, qint64 &messageId)
{
    if (!isChatExist(chatId))
        return ChatsModelResult::ChatNotFound;
    // messageId is written only on this path; for an unknown chat the caller's value stays as it
    // was.
    messageId = chatsServiceMessages_->sendVoiceCallService(chatId, data, flag);
    return ChatsModelResult::Ok;
}

ChatsModelResult ChatsModel::sendConferenceCallStarted(qint64 chatId, qint64 &messageId)
{
    if (!isChatExist(chatId))
        return ChatsModelResult::ChatNotFound;
    messageId = chatsServiceMessages_->sendConferenceCallStarted(chatId);
    return ChatsModelResult::Ok;
}
