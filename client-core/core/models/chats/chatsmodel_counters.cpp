/*
 * Keeps a chat's unread and mention counts in step between the _Chat record and the local storage.
 * changeChatUnreadMessages turns deltas into absolute counts and hands them to
 * setChatUnreadMessages, which writes each count to storage before memory and signals once at the
 * end. The list of mentioned message ids is stored beside the mention count, but adding or
 * removing an id leaves the count alone, so that has to be changed by a call of its own.
 */
#include "core/models/chats/chatsmodel.h"

#include "core/storages/chats_local_storage_interface.h"

namespace {

// A negative count found in a record means nothing is unread, with no mention left to point at.
void repairNegativeMentions(_Chat &chat)
{
    if (chat.unreadMentionsCount < 0) {
        chat.unreadMentionsCount = 0;
        chat.unreadMentionMessageIds.clear();
    }
}

} // namespace

bool ChatsModel::setChatUnreadMessages(qint64 chatId, int unread, int mentions, QList<qint64> mentionIds)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // Hidden chats keep no counts through this path; they are refused like unknown ones.
    if (!chat || chat->hidden)
        return false;
    bool changed = false;
    bool written = true;
    // Inside a transaction open already (the one that stores a received message) the counters
    // join it: a commit here would end that transaction early, and a kill between the two commits
    // would keep the message without its count.
    const bool ownTransaction = chatsLocalStorage_->beginTransaction();
    if (unread != chat->unreadMessagesCount) {
        // Memory follows only a write that succeeded, so after a failure the old count stays and
        // the next call tries again.
        if (chatsLocalStorage_->updateUnreadMessagesCount(chatId, unread)) {
            chat->unreadMessagesCount = unread;
            changed = true;
        } else {
            written = false;
        }
    }
    // With nothing unread no mention can be left, so 0 overrides even -1. Otherwise -1 means leave
    // the mentions alone: unread 5 with -1 skips the block below, unread 0 with -1 sets the
    // mentions to 0.
    const int newMentions = unread == 0 ? 0 : mentions;
    if (newMentions != -1 && newMentions != chat->unreadMentionsCount) {
        if (chatsLocalStorage_->updateUnreadMentionsCount(chatId, newMentions, mentionIds)) {
            chat->unreadMentionsCount = newMentions;
            chat->unreadMentionMessageIds = mentionIds;
            changed = true;
        } else {
            written = false;
        }
    }
    if (ownTransaction)
        chatsLocalStorage_->commitTransaction();
    // Equal counts return true without a signal: the result tells whether the writes went through,
    // not whether anything changed.
    if (changed)
        emit callbackChatUnreadChanged(chatId);
    return written;
}

bool ChatsModel::changeChatUnreadMessages(qint64 chatId, int deltaUnread, int deltaMentions)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return false;
    // A negative record would swallow part of the delta: -1 plus 2 has to give 2, not 1.
    if (chat->unreadMessagesCount < 0)
        chat->unreadMessagesCount = 0;
    repairNegativeMentions(*chat);
    const int unread = qMax(0, chat->unreadMessagesCount + deltaUnread);
    int mentions = qMax(0, chat->unreadMentionsCount + deltaMentions);
    // An unchanged count is passed as -1. From 3 unread and 1 mention, deltas -5 and 0 give unread
    // 0 and mentions -1, which setChatUnreadMessages then turns into 0.
    if (mentions == chat->unreadMentionsCount)
        mentions = -1;
    return setChatUnreadMessages(chatId, unread, mentions, chat->unreadMentionMessageIds);
}

bool ChatsModel::changeChatUnreadMentions(qint64 chatId, int delta)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return false;
    repairNegativeMentions(*chat);
    int mentions = chat->unreadMentionsCount + delta;
    // Only a sum below zero empties the id list: from 2, a delta of -3 gives 0 and clears it,
    // while -2 gives 0 and leaves the ids.
    if (mentions < 0) {
        mentions = 0;
        chat->unreadMentionMessageIds.clear();
    }
    if (!chatsLocalStorage_->updateUnreadMentionsCount(chatId, mentions, chat->unreadMentionMessageIds))
        return false;
    chat->unreadMentionsCount = mentions;
    emit callbackChatUnreadChanged(chatId);
    return true;
}

qint64 ChatsModel::getChatFirstUnreadMentionServerMessageId(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // Ids are appended at the end, so this is the first entry of the list, not necessarily the
    // lowest id.
    return chat && !chat->unreadMentionMessageIds.isEmpty() ? chat->unreadMentionMessageIds.first() : 0;
}

bool ChatsModel::addMentionedMessageToUnreadList(qint64 chatId, qint64 serverMessageId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return false;
    chat->unreadMentionMessageIds.append(serverMessageId);
    chatsLocalStorage_->updateUnreadMentionsCount(chatId, chat->unreadMentionsCount, chat->unreadMentionMessageIds);
    return true;
}

bool ChatsModel::removeMentionedMessageFromUnreadList(qint64 chatId, qint64 serverMessageId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // removeAll also takes out an id that was added twice; an id not listed returns false without
    // a write.
    if (!chat || chat->unreadMentionMessageIds.removeAll(serverMessageId) == 0)
        return false;
    chatsLocalStorage_->updateUnreadMentionsCount(chatId, chat->unreadMentionsCount, chat->unreadMentionMessageIds);
    return true;
}
