#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/messages/page_request_fields.h"
#include "core/models/messages/received_message_fields.h"

#include <algorithm>

// The smaller questions about a chat's messages, answered from the storage: a page of ids, the
// messages still being sent, the first unread message, the incoming message before another.

namespace {

using FirstUnread = CoreApi::ChatFirstUnreadMessageResultV2;
using Result = CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult;

} // namespace

QList<qint64> UserMessagesModel::getChatMessages(qint64 chatId, int position, int count)
{
    const auto last = chatLastMessages_.constFind(chatId);
    if (position == 0 && count == 1 && last != chatLastMessages_.constEnd())
        return {last->first};
    QList<MessagePtr> messages;
    localMessagesStorage_->getChatMessages(chatId, position, count, messages);
    QList<qint64> ids;
    cacheAndList(messages, ids);
    return ids;
}

QList<qint64> UserMessagesModel::getChatMessagesFromMessage(qint64 chatId, qint64 fromMessageId, int offset, int count,
                                                            int &position)
{
    position = -1;
    QList<qint64> ids;
    const MessagePtr reference = offset > 1 || count < 0 ? nullptr : getMessageById(fromMessageId);
    if (!reference)
        return ids;
    const int before = offset < 0 ? -offset : 0;
    if (before > 0) {
        QList<MessagePtr> older;
        localMessagesStorage_->getChatMessages(chatId, reference->dateTime, before, older);
        cacheAndList(older, ids);
    }
    int left = count - before;
    if (offset <= 0 && offset + count > 0) {
        position = ids.size();
        appendMessage(reference);
        ids.append(reference->id);
        --left;
    }
    if (left > 0) {
        QList<MessagePtr> newer;
        localMessagesStorage_->getChatMessages(chatId, reference->dateTime, -left, newer);
        cacheAndList(newer, ids);
    }
    return ids;
}

QHash<qint64, qint64> UserMessagesModel::previousMessageIds(qint64 chatId, const QList<qint64> &messageIds)
{
    QHash<qint64, qint64> previous;
    // (time, id) of the asked messages, newest first.
    QList<QPair<qint64, qint64>> asked;
    for (const qint64 id : messageIds) {
        const MessagePtr message = getMessageById(id);
        if (!message)
            continue;
        // Nothing is before a time the storage cannot compare.
        if (!message->dateTime.isValid())
            previous.insert(id, 0);
        else
            asked.append({message->dateTime.toMSecsSinceEpoch(), id});
    }
    if (asked.isEmpty())
        return previous;
    std::sort(asked.begin(), asked.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<QPair<qint64, qint64>> older;
    if (!localMessagesStorage_->getChatMessageTimesBefore(chatId, asked.first().first, asked.last().first, older))
        return {};
    // Both newest first: the first row strictly older than a message is the one before it.
    int row = 0;
    for (const auto &[time, id] : qAsConst(asked)) {
        while (row < older.size() && older.at(row).second >= time)
            ++row;
        previous.insert(id, row < older.size() ? older.at(row).first : 0);
    }
    return previous;
}

bool UserMessagesModel::getIncomingMessageIdBeforeThisMessageId(qint64 &messageId)
{
    const MessagePtr message = getMessageById(messageId);
    return message && localMessagesStorage_->getIncomingMessageIdBeforeThisMessageId(message->chatId, messageId);
}

void UserMessagesModel::getChatSendingMessages(qint64 chatId, QList<qint64> &messagesIds)
{
    QList<MessagePtr> messages;
    localMessagesStorage_->getChatSendingMessages(chatId, messages);
    for (const MessagePtr &message : qAsConst(messages)) {
        appendMessage(message);
        // The cached record knows of a failure the storage may not have been told of.
        const MessagePtr cached = messagesById_.value(message->id, message);
        if (cached->deliveryStatus != CoreApi::MessageDeliveryStatus::Error)
            messagesIds.append(message->id);
    }
}

void UserMessagesModel::requestChatSendingMessages(qint64 chatId)
{
    QList<qint64> ids;
    getChatSendingMessages(chatId, ids);
    emit callbackChatSendingMessagesResult(chatId, ids);
}

qint64 UserMessagesModel::firstUnreadFromStorage(qint64 chatId)
{
    const MessagePtr unread = localMessagesStorage_->getChatFirstUnreadMessage(chatId);
    if (!unread)
        return 0;
    appendMessage(unread);
    return unread->id;
}

void UserMessagesModel::requestChatFirstUnreadMessage(qint64 chatId)
{
    emit callbackChatFirstUnreadMessageResult(chatId, firstUnreadFromStorage(chatId));
}

qint64 UserMessagesModel::getChatFirstUnreadMessage(qint64 chatId)
{
    return firstUnreadFromStorage(chatId);
}

void UserMessagesModel::requestChatFirstUnreadMessageV2(qint64 chatId, FirstUnreadDelegate delegate)
{
    const auto chatInfo = chatInfo_.get();
    const qint64 serverChatId = chatInfo ? chatInfo->getChatIdOnServer(chatId) : 0;
    if (serverChatId == 0) {
        delegate(FirstUnread::NoChatOnServer, chatId, 0);
        return;
    }
    const qint64 lastRead = chatInfo->getChatLastReadMessage(chatId);
    if (lastRead == 0) {
        const qint64 unread = firstUnreadFromStorage(chatId);
        delegate(unread != 0 ? FirstUnread::Found : FirstUnread::NothingUnread, chatId, unread);
        return;
    }
    qint64 lastId = 0;
    const MessagePtr last = getLastMessageId(chatId, lastId) ? getMessageById(lastId) : nullptr;
    if (last && last->serverMessageId == lastRead) {
        delegate(FirstUnread::NothingUnread, chatId, 0);
        return;
    }
    const MessagePtr next = localMessagesStorage_->getChatMessageByServerMessageId(chatId, lastRead + 1);
    if (next && next->type == CoreApi::MessageType::Incoming) {
        appendMessage(next);
        delegate(FirstUnread::Found, chatId, next->id);
        return;
    }

    // One message from the server, right after the last read one.
    const ChatFirstMessagesInfoInt horizon = chatInfo->getChatFirstMessages(chatId);
    auto params = std::make_shared<CoreApi::ApiV2::GetChatMessagesRequestParams>();
    pagerequest::count(*params) = 1;
    pagerequest::offset(*params) = 0;
    pagerequest::chatId(*params) = chatId;
    pagerequest::chatIdOnServer(*params) = serverChatId;
    pagerequest::fromServerMessageId(*params) = qMax(lastRead + 1, horizon.firstMessageId);
    pagerequest::fromMessageId(*params) = -1;
    pagerequest::serverCount(*params) = 1;
    pagerequest::serverOffset(*params) = 0;
    pagerequest::requestId(*params) = messageSendReceiverApi_->getUniqueOpaque();
    pagerequest::firstMessageId(*params) = horizon.firstMessageId;
    pagerequest::firstServiceMessageId(*params) = horizon.firstServiceMessageId;
    firstUnreadRequests_.insert(pagerequest::requestId(*params), qMakePair(delegate, chatId));
    messageSendReceiverApi_->getChatMessages(params);
}

void UserMessagesModel::serveFirstUnreadFetch(quint64 requestId, Api::ChatMessagesApiResult result,
                                              const QList<std::shared_ptr<DownloadedMessage>> &messages)
{
    const auto pending = firstUnreadRequests_.find(requestId);
    if (pending == firstUnreadRequests_.end())
        return;
    const FirstUnreadDelegate delegate = pending->first;
    const qint64 chatId = pending->second;
    firstUnreadRequests_.erase(pending);

    if (result == Result::ConnectionError) {
        delegate(FirstUnread::NetworkError, chatId, firstUnreadFromStorage(chatId));
        return;
    }
    if (result != Result::Success) {
        delegate(FirstUnread::Error, chatId, 0);
        return;
    }
    if (messages.isEmpty() || !messages.first()) {
        delegate(FirstUnread::NothingUnread, chatId, 0);
        return;
    }
    const DownloadedMessage &first = *messages.first();
    bool stored = false;
    chatMessageReceived(first, false, &stored);
    const MessagePtr message
        = stored ? getMessageBySenderMessageId(first.senderHash, received::senderMessageId(first)) : nullptr;
    if (message)
        delegate(FirstUnread::Found, chatId, message->id);
    else
        delegate(FirstUnread::Error, chatId, 0);
}
