#include "core/models/messages/usermessagesmodel.h"

#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_mime_type_names.h"

// Messages leaving a chat: deleted by their sender, cleared with the chat, deleted by the user
// here and on the server, or removed for everyone. Storage, caches, content files, reply
// references and the chat's last message stay in step.

namespace {

const QString kRemovedText = QStringLiteral("*removed*");

enum RemoveResult : int {
    Removed = 0,
    NotInChat = 2,
    NotRemoved = 3,
};

} // namespace

void UserMessagesModel::onSingleChatMessageDeletedInternal(const QByteArray &fromUserHash, qint64 senderMessageId)
{
    onMessageDeletedBySender(fromUserHash, senderMessageId,
                             "Received single chat message delete event, message not found, senderMessageId=");
}

// The server's chat id is not needed: the sender's pair names the message.
void UserMessagesModel::onGroupChatMessageDeletedInternal(qint64 chatIdOnServer, const QByteArray &fromUserHash,
                                                          qint64 senderMessageId)
{
    Q_UNUSED(chatIdOnServer)
    onMessageDeletedBySender(fromUserHash, senderMessageId,
                             "Received group chat message delete event, message not found, senderMessageId=");
}

void UserMessagesModel::onMessageDeletedBySender(const QByteArray &fromUserHash, qint64 senderMessageId,
                                                 const char *warning)
{
    const MessagePtr message = getMessageBySenderMessageId(fromUserHash, senderMessageId);
    if (!message || !localMessagesStorage_->deleteMessage(message->senderMessageId, message->senderHash)) {
        qCWarning(lcUserMessagesModel).noquote() << logName() << warning << senderMessageId;
        return;
    }
    // Only downloaded content has a file of its own in the container.
    if (message->contentState == CoreApi::MessageContentState::Available && cryptoContainer_
        && !message->content.contentFileName.isEmpty())
        cryptoContainer_->removeFile(message->content.contentFileName);
    // Gone from storage, so gone from the cache too: no accessor may serve it afterwards.
    removeMessage(message->id);
    const qint64 lostLastOf = forgetLastMessage(message->id);
    emit callbackMessagesDeleted(message->chatId, {message->id}, 0);
    if (lostLastOf != 0)
        announceNewLastMessage(lostLastOf);
}

void UserMessagesModel::clearChatMessages(qint64 chatId, bool notify)
{
    messageSendReceiverApi_->removeAllScheduledMessagesByChatId(chatId);
    // Nothing of the chat is to come back through a catch-up either.
    dropCatchUp(chatId);
    QList<qint64> ids;
    for (auto it = messagesById_.constBegin(); it != messagesById_.constEnd(); ++it) {
        if (it.value()->chatId == chatId)
            ids.append(it.key());
    }
    for (const qint64 id : qAsConst(ids))
        removeMessage(id);
    const auto last = chatLastMessages_.constFind(chatId);
    if (last != chatLastMessages_.constEnd()) {
        lastMessageChats_.remove(last->first);
        chatLastMessages_.erase(last);
    }
    localMessagesStorage_->deleteAllChatMessages(chatId);
    if (!notify)
        return;
    emit callbackLastMessageChanged(chatId, 0);
    emit callbackMessagesDeleted(chatId, ids, 0);
}

// The server forgets them for every member; this device forgets them at once.
void UserMessagesModel::removeChatMessages(qint64 chatId, const QList<qint64> &messagesIds)
{
    QList<DeletedMessage> deleted;
    for (const qint64 id : messagesIds) {
        const MessagePtr message = getMessageById(id);
        if (!message || message->chatId != chatId)
            continue;
        DeletedMessage entry;
        entry.senderHash = message->senderHash;
        entry.senderMessageId = message->senderMessageId;
        deleted.append(entry);
    }
    if (!deleted.isEmpty())
        messageSendReceiverApi_->requestDeleteMessages(deleted, true);
    removeChatMessagesInternal(chatId, messagesIds, false);
}

// The user's own messages are removed for everyone by an edit that the other members show as
// removed; a received message can only be hidden here. Own means sent from the user's account:
// an edit of another's message would never be accepted as theirs.
void UserMessagesModel::markMessagesRemoved(qint64 chatId, const QList<qint64> &messagesIds)
{
    const QByteArray myHash = contactIdHashConverter_->getMyHash();
    QList<CoreApi::MessageRemoveResultStruct> results;
    QList<qint64> removed;
    for (const qint64 id : messagesIds) {
        CoreApi::MessageRemoveResultStruct result;
        result.messageId = id;
        MessagePtr message = getMessageById(id);
        if (!message || message->chatId != chatId) {
            result.result = NotInChat;
        } else if (message->senderHash == myHash) {
            result.result = editMessageInternal(message, kRemovedText, kEmptyTextEntitiesJson, kRemovedMessage)
                ? Removed
                : NotRemoved;
        } else if (localMessagesStorage_->updateMime(id, kRemovedHidden)) {
            message->content.fileMimeType = kRemovedHidden;
            result.result = Removed;
        } else {
            result.result = NotRemoved;
        }
        if (result.result == Removed)
            removed.append(id);
        results.append(result);
    }
    removeChatMessagesInternal(chatId, removed, true);
    emit markMessagesRemovedResult(chatId, results);
}

void UserMessagesModel::removeChatMessagesInternal(qint64 chatId, const QList<qint64> &ids, bool keepIncomingHidden)
{
    QList<qint64> deleted;
    QSet<SenderKey> removedKeys;
    int unread = 0;
    bool lostLast = false;
    // All looked up before any goes: a message read into the cache while the chat's last one is
    // already gone would be announced as the new last on the way.
    QList<MessagePtr> messages;
    for (const qint64 id : ids) {
        const MessagePtr message = getMessageById(id);
        // Announced under this chat, so only this chat's messages are taken.
        if (message && message->chatId == chatId)
            messages.append(message);
    }
    for (const MessagePtr &message : qAsConst(messages)) {
        const qint64 id = message->id;
        const bool incoming = message->type == CoreApi::MessageType::Incoming;
        if (incoming && keepIncomingHidden) {
            if (!localMessagesStorage_->updateMime(id, kRemovedHidden))
                continue;
            message->content.fileMimeType = kRemovedHidden;
        } else {
            if (!localMessagesStorage_->deleteMessage(message->senderMessageId, message->senderHash))
                continue;
            removeMessage(id);
        }
        if (incoming && message->deliveryStatus == CoreApi::MessageDeliveryStatus::Delivered)
            ++unread;
        deleted.append(id);
        removedKeys.insert(SenderKey(message->senderHash, message->senderMessageId));
        if (forgetLastMessage(id) != 0)
            lostLast = true;
    }
    if (lostLast)
        announceNewLastMessage(chatId);
    checkMessagesWasReplied(removedKeys);
    emit callbackMessagesDeleted(chatId, deleted, unread);
}

void UserMessagesModel::checkMessagesWasReplied(const QSet<QPair<QByteArray, qint64>> &removed)
{
    if (removed.isEmpty())
        return;
    for (const MessagePtr &message : qAsConst(messagesById_)) {
        if (!removed.contains(SenderKey(message->replyMessageSenderHash, message->replyMessageId)))
            continue;
        message->replyMessageId = -1;
        emit callbackMessageChanged(message->chatId, message->id);
    }
    // All or none: a reply half pointed away would still quote a removed message.
    localMessagesStorage_->beginTransaction();
    for (const SenderKey &key : removed) {
        if (!localMessagesStorage_->updateReplyToSenderMessageIdOnAllMessagesWith(key.second, key.first, -1)) {
            qCWarning(lcUserMessagesModel).noquote() << logName() << "checkMessagesWasReplied"
                                                     << "unable to clear the replies to" << key.second;
            localMessagesStorage_->rollbackTransaction();
            return;
        }
    }
    localMessagesStorage_->commitTransaction();
}

qint64 UserMessagesModel::forgetLastMessage(qint64 id)
{
    const auto chat = lastMessageChats_.find(id);
    if (chat == lastMessageChats_.end())
        return 0;
    const qint64 chatId = chat.value();
    lastMessageChats_.erase(chat);
    chatLastMessages_.remove(chatId);
    return chatId;
}

// The storage leaves out hidden messages and a single chat's creation line, so what it answers
// is what the chat shows last.
void UserMessagesModel::announceNewLastMessage(qint64 chatId)
{
    QList<MessagePtr> newest;
    localMessagesStorage_->getChatMessages(chatId, 0, 1, newest);
    qint64 lastId = 0;
    if (!newest.isEmpty()) {
        const MessagePtr &message = newest.first();
        lastId = message->id;
        // Taken as the chat's last before it is cached, so that caching it does not announce it
        // a second time; a cached copy stays the one record.
        chatLastMessages_.insert(chatId, qMakePair(lastId, message->dateTime));
        lastMessageChats_.insert(lastId, chatId);
        appendMessage(message);
    }
    emit callbackLastMessageChanged(chatId, lastId);
}
