/*
 * Takes in what the models report, adjusts the unread counters and the state that depends on them,
 * and emits the matching signals. A new message is counted and queued by countAddedMessageIn, then
 * announced by onCallbackMessageAdded together with the message before it, which also takes it off
 * the queue. While importingAccountData_ is set nothing added is announced, and a group's service
 * messages are held in heldServiceMessages_ until a read message releases them. Single messages
 * move the counters through checkMessageUnread, while a deletion lowers them by a total. The later
 * handlers mostly pass an event on as it is.
 */
#include "core/controllers/chatscontroller.h"

#include "core/models/calls/call_history_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"

// The models' events, turned into the interface's signals, and the chats' unread counters kept in
// step with them.

namespace CoreApi {

// Moves the chat's counters by one message, up with increase and down without it. The filters run
// in both directions: a message they exclude neither raises nor lowers anything. Types other than
// Incoming and Service are excluded first, so callers may pass a message of any type.
void ChatsController::checkMessageUnread(qlonglong chatId, qlonglong messageId, bool increase)
{
    MessageType type = MessageType::Incoming;
    if (messagesModel_->getMessageType(messageId, type) != UserMessagesModelInterface::Done
        || (type != MessageType::Incoming && type != MessageType::Service))
        return;
    // A group's notice of the user's own doing (a group the user made, told to each of the user's
    // devices too) is nothing to catch up on. The device bot's notices of the user's other devices
    // are in his name too, and are read like any.
    qint64 contactId = 0;
    if (type == MessageType::Service && isGroupOrChannel(chatId)
        && messagesModel_->getMessageContactId(messageId, contactId) == UserMessagesModelInterface::Done
        && contactId == contactsModel_->getMyId())
        return;
    // The notice of a call that was answered after all is nothing to catch up on.
    if (const utility::optional<CacheCallInfo> call = missedCallOf(messageId)) {
        if (call->callResult == CallResult::IncomingAnswered)
            return;
    }
    // A count that cannot be read is taken as zero, which stops a decrease at the next test but
    // lets an increase go on.
    int unread = 0;
    if (chatsModel_->getChatUnreadMessageCount(chatId, unread) != ChatsModelResult::Ok)
        unread = 0;
    // Keeps the counter from falling below zero: with 0 unread, another report that a message was
    // read changes nothing.
    if (unread == 0 && !increase)
        return;
    bool mentioned = false;
    if (messagesModel_->getMessageMentionedFlag(messageId, mentioned) != UserMessagesModelInterface::Done)
        mentioned = false;
    if (!chatInfo_)
        return;
    const int delta = increase ? 1 : -1;
    // The last argument moves the count of mentions. A new message that mentions the user gives 1
    // and 1, and reading a plain one gives -1 and 0.
    chatInfo_->changeChatUnreadMessages(chatId, delta, mentioned ? delta : 0);
    if (!mentioned)
        return;
    // The list of unread mentions is kept by server id, while the counters above need only the
    // chat's local id.
    qint64 serverId = 0;
    if (messagesModel_->getMessageServerId(messageId, serverId) != UserMessagesModelInterface::Done)
        return;
    if (increase)
        chatInfo_->addMentionedMessageToUnreadList(chatId, serverId);
    else
        chatInfo_->removeMentionedMessageFromUnreadList(chatId, serverId);
}

bool ChatsController::isGroupOrChannel(qint64 chatId)
{
    // A chat whose type cannot be read counts as neither, so callers treat it like a single chat.
    const ChatTypeResult type = getChatType(chatId);
    return type.result == APIResult::Ok && (type.value == Group || type.value == Channel);
}

void ChatsController::releaseHeldServiceMessages(qint64 chatId)
{
    // The list is taken out of the hash before the loop. Marking a message read can bring
    // onCallbackMessageDeliveryStatusChanged back here, and it must then find nothing held, or the
    // release would start again from inside itself.
    const QList<long long> held = heldServiceMessages_.take(chatId);
    for (const long long id : held)
        setMessageReadStatus(id, true);
}

void ChatsController::countAddedMessageIn(qint64 chatId, qint64 messageId)
{
    const MessageDeliveryStatusResult status = getMessageDeliveryStatus(messageId);
    // Only a status that was read and is not Read raises the counter. The message is queued for
    // its announcement in either case.
    if (status.result == APIResult::Ok && status.value != MessageDeliveryStatus::Read)
        checkMessageUnread(chatId, messageId, true);
    unannouncedAdded_[chatId].append(messageId);
}

void ChatsController::forgetAdded(qint64 chatId, qint64 messageId)
{
    // Clears both traces of the message, its stored predecessor and its place in the queue. A
    // chat's list is erased with its last message, so the hash holds no empty lists.
    previousOfAdded_.remove(messageId);
    const auto waiting = unannouncedAdded_.find(chatId);
    if (waiting == unannouncedAdded_.end())
        return;
    waiting->removeOne(messageId);
    if (waiting->isEmpty())
        unannouncedAdded_.erase(waiting);
}

qint64 ChatsController::messageBeforeAdded(qint64 chatId, qint64 messageId)
{
    // A pack adds its messages one after the other: the first announcement reads what is before
    // each message of the chat still to be announced, in one statement.
    if (!previousOfAdded_.contains(messageId)) {
        // With messages 11, 12 and 13 queued, the call for 11 reads the predecessors of all three,
        // and the calls for 12 and 13 find theirs already stored. The list must therefore still
        // contain the message itself at this point; forgetAdded comes later.
        const QList<qint64> waiting = unannouncedAdded_.value(chatId);
        const QHash<qint64, qint64> previous = messagesModel_->previousMessageIds(chatId, waiting);
        for (auto it = previous.cbegin(); it != previous.cend(); ++it)
            previousOfAdded_.insert(it.key(), it.value());
    }
    const auto known = previousOfAdded_.constFind(messageId);
    const bool read = known != previousOfAdded_.constEnd();
    // Copied out before forgetAdded, which erases the very entry that known points to.
    const qint64 before = read ? *known : 0;
    forgetAdded(chatId, messageId);
    if (read)
        return before;
    // Reached when the batch gave nothing for this message, as with one that was never queued. It
    // is then looked up alone, and an empty answer becomes 0.
    int position = -1;
    return messagesModel_->getChatMessagesFromMessage(chatId, messageId, -1, 1, position).value(0, 0);
}

void ChatsController::onCallbackMessageAdded(qint64 chatId, qint64 messageId)
{
    qCDebug(lcChatsController).noquote() << objectName() << "onCallbackMessageAdded, messageId=" << messageId
                                         << "chatId=" << chatId;
    if (importingAccountData_) {
        // An import replays a group's history: its service lines wait for the first read message,
        // which says the user has seen them.
        forgetAdded(chatId, messageId);
        // Outside groups and channels an imported message needs no more than leaving the queue.
        if (!isGroupOrChannel(chatId))
            return;
        // If service messages 5 and 6 arrive and then a read message 7, the first two are held and
        // 7 marks both as read. An unread message in between neither joins the list nor releases
        // it.
        const MessageTypeResult type = getMessageType(messageId);
        const MessageDeliveryStatusResult status = getMessageDeliveryStatus(messageId);
        if (type.result == APIResult::Ok && type.value == MessageType::Service)
            heldServiceMessages_[chatId].append(messageId);
        else if (status.result == APIResult::Ok && status.value == MessageDeliveryStatus::Read)
            releaseHeldServiceMessages(chatId);
        return;
    }
    emit callbackMessageAdded(messageId);
    emit callbackMessageAdded2(chatId, messageId);
    emit callbackMessageAdded3(chatId, messageId, messagesModel_->isPackInProgress());
    // This call does more than fill the fourth signal's argument: it also takes the message off
    // the queue, so it has to run for each message announced.
    const qint64 before = messageBeforeAdded(chatId, messageId);
    emit callbackMessageAdded4(chatId, messageId, before, messagesModel_->isPackInProgress());
}

void ChatsController::onCallbackMessageDeliveryStatusChanged(qint64 chatId, qint64 messageId)
{
    // The signals go out before the counters move, and even when the type or the status cannot be
    // read afterwards.
    emit callbackMessageDeliveryStatusChanged(messageId);
    emit callbackMessageDeliveryStatusChanged2(chatId, messageId);
    MessageType type = MessageType::Incoming;
    const MessageDeliveryStatusResult status = getMessageDeliveryStatus(messageId);
    if (messagesModel_->getMessageType(messageId, type) != UserMessagesModelInterface::Done
        || status.result != APIResult::Ok)
        return;
    // An incoming message that was merely delivered stays counted until its status is Read. Other
    // types go to checkMessageUnread at any change, which ignores those that are not service
    // messages.
    const bool read = status.value == MessageDeliveryStatus::Read;
    // A service message leaves the counters at its first change: it has no read state of its own.
    if (read || type != MessageType::Incoming)
        checkMessageUnread(chatId, messageId, false);
    // During an import a message may turn read only after it was added, so the held service
    // messages are released from here as well as from onCallbackMessageAdded.
    if (importingAccountData_ && read && isGroupOrChannel(chatId) && !heldServiceMessages_.value(chatId).isEmpty())
        releaseHeldServiceMessages(chatId);
}

// Takes the reply out of the chat's draft if the answered message is gone, and stores the rest of
// the draft as it was. The caller supplies the test, so it can decide by a list of ids or by
// another rule.
void ChatsController::dropDraftReplyTo(qint64 chatId, const std::function<bool(qint64 messageId)> &removed)
{
    ChatDraftV2 draft;
    // A messageId of 0 means the draft answers nothing, so it is ruled out before the caller's
    // test sees it.
    if (chatsModel_->getChatDraftV2(chatId, draft) != ChatsModelResult::Ok || draft.messageId == 0
        || !removed(draft.messageId))
        return;
    draft.messageId = 0;
    draft.type = 0;
    updateChatDraftV2Struct(chatId, draft);
}

void ChatsController::onCallbackMessagesDeleted(qint64 chatId, const QList<qint64> &messagesIds, qint32 unreadCount)
{
    if (unreadCount > 0) {
        // The total is the chats model's: a muted chat never added its messages to it, so it is
        // asked again rather than lowered by what this chat lost.
        if (chatInfo_ && chatInfo_->changeChatUnreadMessages(chatId, -unreadCount, 0))
            updateTotalUnreadCount();
    }
    // Done ahead of the signals, so the reply has been dropped by the time listeners hear of the
    // deletion.
    dropDraftReplyTo(chatId, [&](qint64 id) { return messagesIds.contains(id); });
    emit callbackMessagesDeleted(messagesIds);
    emit callbackMessagesDeleted2(chatId, messagesIds);
}

void ChatsController::onChatUnreadChanged(qint64 chatId)
{
    // The total is refreshed before the chat's own signal, so a listener that shows both finds
    // them in step.
    updateTotalUnreadCount();
    emit callbackUpdateChatUnread(chatId);
}

void ChatsController::onChatMuteChanged(qint64 chatId)
{
    // A muted chat's messages are left out of the total, so muting alone can change it without any
    // message being read.
    updateTotalUnreadCount();
    emit callbackChatMuteChanged(chatId);
}

void ChatsController::onCallbackChatClosedAndDeleted(qint64 chatId)
{
    emit callbackChatClosedAndDeleted(chatId);
    updateTotalUnreadCount();
}

void ChatsController::onCallbackGroupChatAdded(qint64 chatId)
{
    // Temporary chats are not announced. If the flag cannot be read, the chat is taken for a
    // lasting one.
    bool temporary = false;
    if (chatsModel_->getChatTemporary(chatId, temporary) == ChatsModelResult::Ok && temporary)
        return;
    // Despite the name, single chats arrive here too. Single and private chats are announced as
    // single; the others, and any chat while chatInfo_ is not set, are announced as groups.
    if (chatInfo_ && (chatInfo_->isChatSingle(chatId) || chatInfo_->isChatPrivate(chatId)))
        emit callbackSingleChatCreated(chatId);
    else
        emit callbackGroupChatCreated(chatId);
}

void ChatsController::onCallbackChatCreated(qint64 chatId, const QDateTime &date)
{
    // The new chat's opening line; it reaches the application as any added message does.
    addCreationMarker(chatId, date);
}

void ChatsController::onCallbackChatDeletedOnOtherDevice(qint64 chatId)
{
    qCDebug(lcChatsController).noquote() << objectName() << "onCallbackChatDeletedOnOtherDevice, chatId=" << chatId;
    // Messages and call records belong to two different models, so each has to be cleared on its
    // own.
    messagesModel_->clearChatMessages(chatId, true);
    callModel_->deleteChatCallHistoryRecords(chatId);
}

void ChatsController::onCallbackUserActivityReceived(qint64 contactId, CoreApi::ChatActivity activity)
{
    // The event names only the contact, so the chat is found through the contact's single chat.
    // Activity that already comes with its chat goes through onCallbackChatActivityStatusChanged
    // and ends in the same signal.
    qint64 chatId = 0;
    const ChatsModelResult result = chatsModel_->getSingleChatId(contactId, chatId);
    if (result != ChatsModelResult::Ok) {
        qCWarning(lcChatsController).noquote()
            << objectName() << "onCallbackUserActivityReceived to unexist single chat, contactId=" << contactId
            << ", result=" << int(result);
        return;
    }
    emit callbackChatActivityStatusChanged(chatId, contactId, activity);
}

void ChatsController::onCallbackContactChanged(qint64 contactId, CoreApi::ContactChangedField field)
{
    qint64 chatId = 0;
    if (chatsModel_->getSingleChatId(contactId, chatId) != ChatsModelResult::Ok)
        return;
    // The field is compared by number, 0 for the name and 1 for the avatar, and other fields emit
    // nothing. Reordering ContactChangedField would misdirect these signals without an error from
    // the compiler.
    if (int(field) == 0)
        emit callbackUpdateChatName(chatId);
    else if (int(field) == 1)
        emit callbackUpdateChatAvatar(chatId);
}

// The events passed on as they came, some under another name or with fewer arguments.

void ChatsController::onCallbackChatMessagesResult(qint64 chatId, qint64 position, qint32 count,
                                                   const QList<qint64> &messagesIds)
{
    emit callbackChatMessagesResult(chatId, position, count, messagesIds);
}

void ChatsController::onCallbackMessageContentStateChanged(qint64 chatId, qint64 messageId)
{
    // One event gives two signals, the first with the message alone and the second with its chat
    // as well. A listener connected to both hears of the same change twice.
    emit callbackMessageContentStateChanged(messageId);
    emit callbackMessageContentStateChanged2(chatId, messageId);
}

void ChatsController::onCallbackMessageContentProgressChanged(qint64 chatId, qint64 messageId)
{
    emit callbackMessageContentProgressChanged(messageId);
    emit callbackMessageContentProgressChanged2(chatId, messageId);
}

void ChatsController::onCallbackMessageEdited(qint64 chatId, qint64 messageId)
{
    emit callbackMessageEdited(messageId);
    emit callbackMessageEdited2(chatId, messageId);
}

void ChatsController::onCallbackResizeDownloadingResult(qint64 messageId, qint8 resizeNumber,
                                                        UserMessagesModelInterface::MessagesResult result)
{
    // Any answer but Done becomes Failed, so the reason does not reach the application.
    emit callbackResizeDownloadingResult(messageId, resizeNumber,
                                         result == UserMessagesModelInterface::Done ? ResizeDownloadingResult::Ok
                                                                                    : ResizeDownloadingResult::Failed);
}

void ChatsController::onCallbackChatScreenshotTakenResult(qint64 chatId, CoreApi::ChatScreenshonTakenResult result)
{
    emit callbackChatScreenshotTakenResult(chatId, result);
}

void ChatsController::onCallbackChatActivityStatusChanged(qint64 chatId, qint64 contactId, CoreApi::ChatActivity status)
{
    emit callbackChatActivityStatusChanged(chatId, contactId, status);
}

void ChatsController::onCallbackSetChatAdminResult(qint64 chatId, CoreApi::SetAdminResult result)
{
    emit callbackSetChatAdminResult(chatId, result);
}

void ChatsController::onCallbackChatClosed(qint64 chatId, qint64, const QDateTime &)
{
    emit callbackChatClosed(chatId);
}

void ChatsController::onCallbackKickedFromChat(qint64 chatId, qint64, const QDateTime &)
{
    emit callbackKickedFromChat(chatId);
}

void ChatsController::onCallbackChatMembersUpdated(qint64 chatId)
{
    emit callbackChatMembersUpdated(chatId);
}

void ChatsController::onCallbackChatNameUpdated(qint64 chatId, qint64, const QDateTime &)
{
    // The same signal follows a contact's new name in onCallbackContactChanged, so listeners need
    // not care whether the chat is a group or a single one.
    emit callbackUpdateChatName(chatId);
}

void ChatsController::onCallbackChatAvatarUpdated(qint64 chatId, qint64, const QDateTime &)
{
    emit callbackUpdateChatAvatar(chatId);
}

void ChatsController::onCallbackMemberToChatAdded(qint64 chatId, qint64, qint64, const QDateTime &,
                                                  utility::optional<bool>)
{
    // Only the chat is passed on, so a listener has to read the members again. The handlers for
    // leaving and joining below do name the contact.
    emit callbackAddMembersToChat(chatId);
}

void ChatsController::onCallbackMemberFromChatRemoved(qint64 chatId, qint64, qint64, const QDateTime &,
                                                      utility::optional<bool>)
{
    emit callbackRemoveMembersFromChat(chatId);
}

void ChatsController::onCallbackMemberFromChatLeaved(qint64 chatId, qint64 contactId, const QDateTime &)
{
    emit callbackMemberLeftChat(chatId, contactId);
}

void ChatsController::onCallbackMemberJoined(qint64 chatId, qint64 contactId, const QDateTime &)
{
    emit callbackMemberJoined(chatId, contactId);
}

void ChatsController::onCallbackSetChatAdmin(qint64 chatId, qint64 contactId, qint64, CoreApi::ChatMemberRole role,
                                             const QDateTime &)
{
    emit callbackSetChatAdmin(chatId, contactId, role);
}

// Announced through callbackGroupChatAdded instead.
void ChatsController::onCallbackGroupChatCreated(qint64, qint64, const QDateTime &)
{ }

void ChatsController::onCallbackChatScreenshotTaken(qint64, QByteArray, QByteArray, QDateTime)
{ }

void ChatsController::onCallbackUserJoinedMessengerServiceMessageRecieved(qint64)
{ }

} // namespace CoreApi
