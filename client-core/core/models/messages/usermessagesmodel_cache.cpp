#include "core/models/messages/usermessagesmodel.h"

#include "core/models/messages/message_mime_type_names.h"

// The cache of message records: one shared record per message under both its keys, bounded and
// evicted in insertion order, and the last message of each chat.

// The record of a message just stored, before its statuses are known.
UserMessagesModel::MessagePtr UserMessagesModel::makeMessage(qint64 id,
                                                             const LocalMessagesStorageInterface::_MessageData &row,
                                                             const ContentFileInfo &content)
{
    auto record = std::make_shared<_Message>();
    record->id = id;
    record->chatId = row.chatId;
    record->contactId = row.contactId;
    record->text = row.text;
    record->textEntities = row.textEntities;
    record->type = row.type;
    record->dateTime = row.dateTime;
    record->content = content;
    record->storageFileId = row.storageFileId;
    record->storageFileName = row.storageFileName;
    record->encryptedFileSize = row.encryptedFileSize;
    record->storageDevId = row.storageDevId;
    record->storageAddr = row.storageAddr;
    record->blocksCount = row.blocksCount;
    record->downloadUrl = row.downloadUrl;
    record->senderMessageId = row.senderMessageId != 0 ? row.senderMessageId : id;
    record->senderDevHash = row.senderDevHash;
    record->senderHash = row.senderHash;
    record->attributes = row.attributes;
    record->replyMessageId = row.replyMessageId;
    record->replyMessageSenderHash = row.replyMessageSenderHash;
    record->serverMessageId = row.serverMessageId;
    record->pushFlag1 = row.pushType > 0 || row.pushFlag2;
    record->pushFlag2 = row.pushFlag2;
    record->mentioned = row.mentioned;
    return record;
}

UserMessagesModel::MessagePtr UserMessagesModel::getMessageById(qint64 id)
{
    if (const MessagePtr cached = messagesById_.value(id))
        return cached;
    auto message = std::make_shared<_Message>();
    if (!localMessagesStorage_->getChatMessage(id, message) || !message)
        return nullptr;
    appendMessage(message);
    return messagesById_.value(id, message);
}

UserMessagesModel::MessagePtr UserMessagesModel::getMessageBySenderMessageId(const QByteArray &senderHash,
                                                                             qint64 senderMessageId)
{
    if (const MessagePtr cached = messagesBySender_.value(SenderKey(senderHash, senderMessageId)))
        return cached;
    auto message = std::make_shared<_Message>();
    if (!localMessagesStorage_->getChatMessageBySenderMessageId(senderMessageId, senderHash, message) || !message)
        return nullptr;
    appendMessage(message);
    return messagesById_.value(message->id, message);
}

void UserMessagesModel::appendMessage(MessagePtr message)
{
    if (!message || messagesById_.contains(message->id))
        return;
    if (message->content.fileMimeType.isEmpty())
        message->content.fileMimeType = kTextMessage;

    if (messagesById_.size() >= maxCachedMessages_) {
        while (!cacheOrder_.isEmpty()) {
            const MessagePtr oldest = messagesById_.take(cacheOrder_.takeFirst());
            if (!oldest)
                continue;
            messagesBySender_.remove(SenderKey(oldest->senderHash, oldest->senderMessageId));
            break;
        }
    }
    messagesById_.insert(message->id, message);
    messagesBySender_.insert(SenderKey(message->senderHash, message->senderMessageId), message);
    cacheOrder_.append(message->id);

    if (message->content.fileMimeType == kRemovedHidden)
        return;
    const auto last = chatLastMessages_.constFind(message->chatId);
    if (last != chatLastMessages_.constEnd() && !(last->second < message->dateTime))
        return;
    if (last != chatLastMessages_.constEnd())
        lastMessageChats_.remove(last->first);
    chatLastMessages_.insert(message->chatId, qMakePair(message->id, message->dateTime));
    lastMessageChats_.insert(message->id, message->chatId);
    emit callbackLastMessageChanged(message->chatId, message->id);
}

// Downloading and its way back to available for download are a transfer's own; they are not
// written to the status log. Any other state is shown only once the storage has it, so that what a
// chat shows after a restart is what it showed before.
bool UserMessagesModel::setContentState(MessagePtr message, CoreApi::MessageContentState state)
{
    using State = CoreApi::MessageContentState;
    if (!message)
        return false;
    if (state == State::AvailableForDownload && message->contentState == State::Downloading) {
        message->contentState = State::AvailableForDownload;
    } else if (state == State::Downloading) {
        message->contentState = State::Downloading;
    } else if (message->contentState != State::Absent) {
        if (!localMessagesStorage_->updateContentState(message->senderMessageId, message->senderHash,
                                                       QDateTime::currentDateTime(), state)) {
            qCWarning(lcUserMessagesModel).noquote()
                << logName() << "setContentState: the storage refused the state" << int(state) << "of message"
                << message->id << "; it stays" << int(message->contentState);
            return false;
        }
        message->contentState = state;
    }
    if (message->contentState != State::Absent)
        emit callbackMessageContentStateChanged(message->chatId, message->id);
    return true;
}

// The record leaves both indexes; its id may stay in the insertion order, where eviction skips it.
void UserMessagesModel::removeMessage(qint64 id)
{
    const MessagePtr message = messagesById_.value(id);
    if (!message)
        return;
    stopFilesTransfer(message);
    messagesById_.remove(id);
    messagesBySender_.remove(SenderKey(message->senderHash, message->senderMessageId));
}

void UserMessagesModel::removeChatMesagesFromCache(qint64 chatId, qint64 unused)
{
    Q_UNUSED(unused)
    for (auto it = messagesBySender_.begin(); it != messagesBySender_.end();) {
        if (it.value()->chatId != chatId) {
            ++it;
            continue;
        }
        messagesById_.remove(it.value()->id);
        cacheOrder_.removeAll(it.value()->id);
        it = messagesBySender_.erase(it);
    }
}

void UserMessagesModel::stopFilesTransfer(const MessagePtr &message)
{
    if (!message)
        return;
    qCCritical(lcUserMessagesModel).noquote() << logName() << "stopFilesTransfer" << message->id;
    if (message->contentState == CoreApi::MessageContentState::Uploading)
        stopContentUploading(message->id);
    else if (message->contentState == CoreApi::MessageContentState::Downloading)
        stopContentDownloading(message->id);
}
