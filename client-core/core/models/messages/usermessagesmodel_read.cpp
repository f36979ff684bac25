/*
 * Turns read pointers into Read statuses in the storage, in the cached messages and in the
 * callbacks that announce them. Notified pointers are gathered and applied together on a later
 * turn of the event loop, while marking a chat or a message read builds a pointer on the spot.
 * Both ways end in updateStatusesByReadPointerDataInternal, which keeps the newest pointer per
 * chat and direction, updates the storage and then the cached messages the storage names. The flag
 * it hands back decides whether the server is told, so a pointer that does not move forward is not
 * sent again.
 */
#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/utils/dcheck.h"

#include <algorithm>
#include <utility>

// Read state: read pointers of the user's own devices and of the chat's other members, the
// user marking a chat or one message read, and the server told how far the user has read.

namespace {

using Status = CoreApi::MessageDeliveryStatus;

} // namespace

// Applies one pointer at once, without the gathering that notified ones go through. With no flag
// passed, whether the pointer moved forward stays unknown here and nothing is sent to the server.
void UserMessagesModel::updateStatusesByReadPointerData(const ReadPointerData &readPointerData)
{
    updateStatusesByReadPointerDataInternal(readPointerData, nullptr);
}

namespace {

// One chat's pointer of one reader and kind. A pointer by time and one by server id cover
// differently, so they are not merged.
bool sameReader(const ReadPointerData &a, const ReadPointerData &b)
{
    // The last comparison keeps the two kinds apart: a pointer with message id 0 goes by time, any
    // other by id. One with id 0 and one with id 500 from the same reader stay as two entries, and
    // both are applied.
    return a.chatIdOnServer == b.chatIdOnServer && a.localChatId == b.localChatId && a.pointerType == b.pointerType
        && a.userHash == b.userHash && (a.lastReadMessageId == 0) == (b.lastReadMessageId == 0);
}

bool covers(const ReadPointerData &newer, const ReadPointerData &older)
{
    // Callers pass two pointers that sameReader has matched, so both go by id or both by time and
    // the test on the newer one settles it for the pair. Equal values count as covering: 500
    // replaces 500, while 480 does not.
    return newer.lastReadMessageId != 0 ? newer.lastReadMessageId >= older.lastReadMessageId
                                        : !(newer.messageDateTime < older.messageDateTime);
}

} // namespace

// Read is final and a pointer marks everything up to it, so the newest of a reader's pointers
// marks all the older ones would; applied a moment later, it also meets what was stored meanwhile.
void UserMessagesModel::onReadPointerNotified(const ReadPointerData &readPointerData)
{
    // Read before the list is touched, because an empty list means no call is queued yet. Ten
    // pointers notified in one turn of the event loop thus lead to a single pass; asking after the
    // append would never queue one.
    const bool first = notifiedReadPointers_.isEmpty();
    const auto same = std::find_if(notifiedReadPointers_.begin(), notifiedReadPointers_.end(),
                                   [&](const ReadPointerData &kept) { return sameReader(kept, readPointerData); });
    if (same == notifiedReadPointers_.end())
        notifiedReadPointers_.append(readPointerData);
    else if (covers(readPointerData, *same))
        *same = readPointerData;
    if (first)
        zorbel::invokeMethod(
            this, [this] { applyNotifiedReadPointers(); }, Qt::QueuedConnection);
}

void UserMessagesModel::applyNotifiedReadPointers()
{
    // The list is emptied before the pointers are applied. One notified while the loop runs lands
    // in the fresh list, finds it empty and queues a pass of its own, and the loop goes over a
    // list that nobody else changes.
    const QList<ReadPointerData> pointers = std::exchange(notifiedReadPointers_, {});
    for (const ReadPointerData &pointer : pointers)
        updateStatusesByReadPointerDataInternal(pointer, nullptr);
}

// Each chat keeps the newest pointer of each direction; an older one is not kept, yet still marks
// what it covers, since the storage may hold messages the newer one never met.
void UserMessagesModel::updateStatusesByReadPointerDataInternal(const ReadPointerData &readPointerData,
                                                                bool *currentUpdated)
{
    // The flag is raised in the Incoming branch alone, when the kept pointer is new or moves
    // forward. Callers use it to decide whether the server needs to hear about it.
    if (currentUpdated)
        *currentUpdated = false;
    const qint64 chatIdOnServer = readPointerData.chatIdOnServer;
    bool incoming = false;
    switch (readPointerData.pointerType) {
    case ReadPointerData::Incoming: {
        incoming = true;
        const auto stored = incomingReadPointers_.constFind(chatIdOnServer);
        // With 500 kept, a pointer at 480 or 500 changes neither the entry nor the flag, while 520
        // replaces it and raises the flag. A pointer by time carries 0, so it does not displace a
        // positive id.
        if (stored == incomingReadPointers_.constEnd()
            || stored->lastReadMessageId < readPointerData.lastReadMessageId) {
            incomingReadPointers_.insert(chatIdOnServer, readPointerData);
            if (currentUpdated)
                *currentUpdated = true;
        }
        break;
    }
    case ReadPointerData::FromServer:
        // Another device of the user read the chat.
        if (readPointerData.userHash == contactIdHashConverter_->getMyHash()) {
            // Received messages are marked below as for an Incoming pointer, but the kept pointers
            // and the flag stay as they are.
            incoming = true;
            break;
        }
        // A pointer from the server with another member's hash says that this member read the
        // user's messages, which is the Outgoing case.
        Q_FALLTHROUGH();
    default: {
        DCHECK(readPointerData.pointerType == ReadPointerData::Outgoing
               || readPointerData.pointerType == ReadPointerData::FromServer)
            << "Unhandled ReadPointerData::PointerType";
        // There is one entry per chat, whichever member read, so in a group it holds the furthest
        // id any of them reached. The reader's own hash still goes to the storage below.
        const auto stored = outgoingReadPointers_.constFind(chatIdOnServer);
        if (stored == outgoingReadPointers_.constEnd() || stored->lastReadMessageId < readPointerData.lastReadMessageId)
            outgoingReadPointers_.insert(chatIdOnServer, readPointerData);
        break;
    }
    }

    const auto chatInfo = chatInfo_.get();
    // The local id wins when the pointer has one. Otherwise the chat is looked up by its server id
    // among group chats, and without chat information the id stays 0.
    const qint64 chatId = readPointerData.localChatId != 0 ? readPointerData.localChatId
        : chatInfo                                         ? chatInfo->getGroupChatId(chatIdOnServer)
                                                           : 0;
    qint64 lastId = 0;
    getLastMessageId(chatId, lastId);

    const CoreApi::MessageType direction = incoming ? CoreApi::MessageType::Incoming : CoreApi::MessageType::Sent;
    QList<qint64> ids;
    // Either way the storage fills ids with the messages to announce. The chat's own last read
    // message moves only with a pointer by id, as a time gives no id to record.
    if (readPointerData.lastReadMessageId != 0) {
        localMessagesStorage_->updateReadStatusWithReadPtr(chatId, readPointerData.userHash,
                                                           readPointerData.lastReadMessageId, ids, direction);
        if (incoming && chatInfo)
            chatInfo->setChatLastReadMessage(chatId, readPointerData.lastReadMessageId);
    } else {
        localMessagesStorage_->updateReadStatusWithDateTime(chatId, readPointerData.messageDateTime, ids, direction);
    }
    qCDebug(lcUserMessagesModel).noquote() << logName() << "updateStatusesByReadPointerDataInternal"
                                           << "localChatId:" << chatId << "chatIdOnServer" << chatIdOnServer
                                           << "lastReadMessageId:" << readPointerData.lastReadMessageId;

    for (const qint64 id : qAsConst(ids)) {
        // Messages that are not in memory are skipped: their status was the storage's to change,
        // and there is no cached copy to correct or announce.
        const MessagePtr message = messagesById_.value(id);
        if (!message)
            continue;
        message->deliveryStatus = Status::Read;
        emit callbackMessageDeliveryStatusChanged(chatId, id);
        if (!lastMessageChats_.contains(id))
            continue;
        emit callbackChatLastMessageStatusChanged(chatId, id);
        // The chat's newest message is read: nothing in it is unread any more.
        if (incoming && chatInfo)
            chatInfo->setChatUnreadMessages(message->chatId, 0, 0, {});
    }
}

bool UserMessagesModel::readChatUnreadMessages(qint64 chatId)
{
    const auto chatInfo = chatInfo_.get();
    // A local chat has its unread counter reset and nothing more: no pointer is built and the
    // server is not told.
    if (chatInfo && chatInfo->isChatLocal(chatId)) {
        chatInfo->setChatUnreadMessages(chatId, 0, -1, {});
        return true;
    }
    qint64 lastId = 0;
    if (!getLastMessageId(chatId, lastId)) {
        qCDebug(lcUserMessagesModel).noquote() << logName() << "readChatUnreadMessages"
                                               << "No last message id - no status update";
        return false;
    }
    // The newest messages may not be on the server yet; the pointer goes to the newest that is.
    MessagePtr message = getMessageById(lastId);
    // Steps back one message at a time until one has a server id. If the newest two still have 0
    // and the third has 500, the pointer goes to 500. An empty page means the start of the chat
    // was reached, which ends the search without a pointer.
    while (message && message->serverMessageId == 0) {
        QList<qint64> before;
        int position = -1;
        requestChatMessagesFromMessageV3internal(chatId, message->id, -1, 1, before, position, nullptr, nullptr);
        message = before.isEmpty() ? nullptr : getMessageById(before.first());
    }
    if (!message) {
        qCDebug(lcUserMessagesModel).noquote() << logName() << "readChatUnreadMessages"
                                               << "No last message - no status update";
        return false;
    }
    // The loop stops at any id other than 0, so a negative one gets this far and must not become a
    // pointer.
    if (message->serverMessageId <= 0) {
        qCDebug(lcUserMessagesModel).noquote() << logName() << "readChatUnreadMessages"
                                               << "Last message id is Zero - no status update";
        return false;
    }
    ReadPointerData pointer;
    pointer.localChatId = chatId;
    pointer.messageDateTime = message->dateTime;
    pointer.chatIdOnServer = chatInfo ? chatInfo->getChatIdOnServer(chatId) : 0;
    pointer.userHash = contactIdHashConverter_->getMyHash();
    pointer.lastReadMessageId = message->serverMessageId;
    pointer.pointerType = ReadPointerData::Incoming;
    bool updated = false;
    updateStatusesByReadPointerDataInternal(pointer, &updated);
    // Reading the chat again with the same newest message leaves the flag down and sends nothing.
    // The result is still true, since it says that a message to point at was found.
    if (updated)
        messageSendReceiverApi_->updateChatLastReadPtr(quint64(pointer.chatIdOnServer), pointer.lastReadMessageId);
    return true;
}

// Returns 0 when the status is as asked, including when it already was, 1 when the message is not
// found and 3 when the storage refuses the change. Marking as read goes through a pointer, so
// earlier messages in the same direction become read with it; marking as unread touches this one
// message.
int UserMessagesModel::setMessageReadStatus(qint64 messageId, bool read)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return 1;
    if (read && message->deliveryStatus != Status::Read) {
        const auto chatInfo = chatInfo_.get();
        ReadPointerData pointer;
        pointer.localChatId = message->chatId;
        pointer.messageDateTime = message->dateTime;
        pointer.chatIdOnServer = chatInfo ? chatInfo->getChatIdOnServer(message->chatId) : 0;
        pointer.userHash = contactIdHashConverter_->getMyHash();
        // A message without a server id gives 0 here, which makes this a pointer by time and lets
        // messageDateTime decide what it covers.
        pointer.lastReadMessageId = message->serverMessageId;
        const bool received
            = message->type == CoreApi::MessageType::Incoming || message->type == CoreApi::MessageType::Service;
        // Service messages count as received. For the user's own messages the pointer is Outgoing,
        // which leaves the flag down, so the server is not told.
        pointer.pointerType = received ? ReadPointerData::Incoming : ReadPointerData::Outgoing;
        bool updated = false;
        updateStatusesByReadPointerDataInternal(pointer, &updated);
        if (updated)
            messageSendReceiverApi_->updateChatLastReadPtr(quint64(pointer.chatIdOnServer), pointer.lastReadMessageId);
        return 0;
    }
    // Marking a message unread leaves it delivered.
    const Status target = read ? Status::Read : Status::Delivered;
    if (message->deliveryStatus == target)
        return 0;
    // The storage goes first: if it refuses, the cached message keeps its old status and nothing
    // is announced, so memory and disk still agree.
    if (!localMessagesStorage_->updateDeliveryStatus(message->senderMessageId, message->senderHash,
                                                     QDateTime::currentDateTime(), target))
        return 3;
    message->deliveryStatus = target;
    announceDeliveryStatus(message);
    return 0;
}
