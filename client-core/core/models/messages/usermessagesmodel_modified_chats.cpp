#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"

// Catching up with the server: the report of chats changed since the last known time, applied to
// the chats known here and kept for the others until their chat exists (a chat whose newest message
// is not stored here catches up through its history pages, usermessagesmodel_catch_up.cpp), and
// the unread service messages of this device fetched and dispatched.

void UserMessagesModel::onModifiedChatsInfo(Api::ChatMessagesApiResult result,
                                            const QList<CoreApi::ApiV2::ChatChangesInfo> &chats)
{
    // The entries are applied whatever the result says: it is only logged.
    qCDebug(lcUserMessagesModel).noquote() << logName() << "onModifiedChatsInfo"
                                           << " result: " << result << " size: " << chats.size();
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    const bool pack = localMessagesStorage_->beginProcessingMessagePack();
    for (const CoreApi::ApiV2::ChatChangesInfo &info : chats) {
        qCDebug(lcUserMessagesModel).noquote() << logName() << "processing chat:" << info.chatId;
        const qint64 chatId = chatInfo ? chatInfo->getGroupChatId(info.chatId) : 0;
        if (chatId != 0) {
            processModifiedChatInfo(info, chatId);
            continue;
        }
        // Only the latest report of a chat is worth applying once it exists.
        pendingGroupChatChanges_.insert(info.chatId, info);
        emit callbackMessageFromUnknownGroupChat(info.chatId);
    }
    if (pack)
        localMessagesStorage_->endProcessingMessagePack();
    // Each login reports: the gaps not filled yet, this report's or remembered, are asked again.
    resumeCatchUps();
}

void UserMessagesModel::processModifiedChatInfo(const CoreApi::ApiV2::ChatChangesInfo &info, qint64 chatId)
{
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    if (!chatInfo)
        return;
    // The newest messages are stored silently: the user was not there when they came.
    for (const DownloadedMessage &message : info.messages) {
        if (message.serviceMessageId.isEmpty())
            chatMessageReceived(message, false, nullptr);
        else
            processServiceMessage(message, false, false);
    }

    ReadPointerData readByOthers;
    readByOthers.chatIdOnServer = info.chatId;
    readByOthers.lastReadMessageId = info.maxReadMessageId;
    readByOthers.pointerType = ReadPointerData::Outgoing;
    updateStatusesByReadPointerDataInternal(readByOthers, nullptr);
    ReadPointerData readOnOtherDevice;
    readOnOtherDevice.chatIdOnServer = info.chatId;
    readOnOtherDevice.userHash = contactIdHashConverter_->getMyHash();
    readOnOtherDevice.lastReadMessageId = info.lastReadMessageId;
    readOnOtherDevice.pointerType = ReadPointerData::Incoming;
    updateStatusesByReadPointerDataInternal(readOnOtherDevice, nullptr);

    int unread = int(info.unreadMessageCount);
    int mentions = int(info.unreadMentionCount);
    QList<qint64> mentionIds = info.unreadMentionMessageIds;
    if (unread != 0 && info.lastMessageSenderMessageId != 0) {
        // The newest message read here already: the server has not heard of it yet.
        const MessagePtr newest
            = messagesBySender_.value(SenderKey(info.lastMessageSenderHash, info.lastMessageSenderMessageId));
        if (newest && newest->deliveryStatus == CoreApi::MessageDeliveryStatus::Read) {
            unread = 0;
            mentions = 0;
            mentionIds.clear();
            messageSendReceiverApi_->updateChatLastReadPtr(quint64(chatInfo->getChatIdOnServer(chatId)),
                                                           newest->serverMessageId);
        }
    }
    if (info.lastMessageSenderMessageId != 0
        && !getMessageBySenderMessageId(info.lastMessageSenderHash, info.lastMessageSenderMessageId))
        noteChatGap(chatId, SenderKey(info.lastMessageSenderHash, info.lastMessageSenderMessageId));

    chatInfo->setChatUnreadMessages(chatId, unread, mentions, mentionIds);
    chatInfo->setChatModifiedTimestamp(chatId, info.changed);
    messageSendReceiverApi_->updateModifiedChatsInfoTimestamp(info.changed);
    chatInfo->setChatFirstMessages({chatId, info.firstMessageId, info.firstServiceMessageId});
}

void UserMessagesModel::onCallbackChatsWithUnreadServiceMessageForDeviceResult(Api::ChatMessagesApiResult result,
                                                                               const QList<qint64> &chatIds)
{
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    if (result != Api::ChatMessagesApiResult::Success || !chatInfo)
        return;
    QList<CoreApi::ApiV2::ChatServiceMessagesQueryParam> queries;
    for (const qint64 idOnServer : chatIds) {
        qCDebug(lcUserMessagesModel).noquote() << logName() << "processing chat:" << idOnServer;
        const qint64 chatId = chatInfo->getGroupChatId(idOnServer);
        if (chatId == 0) {
            qCWarning(lcUserMessagesModel).noquote() << logName() << "chat:" << idOnServer << "not found localy";
            continue;
        }
        queries.append({idOnServer, chatInfo->getChatLastServiceMessageId(chatId),
                        chatInfo->getChatFirstMessages(chatId).firstServiceMessageId});
    }
    if (!queries.isEmpty())
        messageSendReceiverApi_->requestServiceMessages(queries);
}

void UserMessagesModel::onGetServiceMessagesResult(Api::ChatMessagesApiResult result,
                                                   const QList<std::shared_ptr<DownloadedMessage>> &messages)
{
    // Whatever the result, the messages that came are dispatched.
    qCDebug(lcUserMessagesModel).noquote() << logName() << "onGetServiceMessagesResult"
                                           << "result: " << result << "size: " << messages.size();
    for (const std::shared_ptr<DownloadedMessage> &message : messages) {
        if (message)
            processServiceMessage(*message, false, false);
    }
}

void UserMessagesModel::groupChatCreated(qint64 idOnServer, bool created)
{
    Q_UNUSED(created)
    // Newest first, the order they are kept in.
    const QList<QPair<DownloadedMessage, bool>> held = unknownGroupChatMessages_.values(idOnServer);
    for (const QPair<DownloadedMessage, bool> &entry : held) {
        if (!entry.first.serviceMessageId.isEmpty())
            processServiceMessage(entry.first, false, true);
        else
            chatMessageReceived(entry.first, entry.second, nullptr);
    }
    unknownGroupChatMessages_.remove(idOnServer);

    const auto pending = pendingGroupChatChanges_.constFind(idOnServer);
    if (pending == pendingGroupChatChanges_.constEnd())
        return;
    const CoreApi::ApiV2::ChatChangesInfo info = pending.value();
    pendingGroupChatChanges_.remove(idOnServer);
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    if (!chatInfo)
        return;
    if (idOnServer != 0) {
        processModifiedChatInfo(info, chatInfo->getGroupChatId(idOnServer));
        resumeCatchUps();
        return;
    }
    // The chat of server id 0 has nothing on the server to catch up with but its time.
    chatInfo->setChatModifiedTimestamp(chatInfo->getGroupChatId(0), info.changed);
    messageSendReceiverApi_->updateModifiedChatsInfoTimestamp(info.changed);
}
