/*
 * A page request becomes one call to messagesModel_, with the caller's delegate wrapped by
 * pageAnswer so that the ids can be reordered on their way back. Page requests refused here are
 * answered through the same delegate with a page that holds no ids, and do not reach the model.
 * Searches collect their hits within the call, and the synchronous reads return theirs directly.
 * The proxy for sending messages is shared between calls and takes the delegate of each new
 * accepted request.
 */
#include "core/controllers/chatscontroller.h"

#include "core/models/chats/chatsmodel_interface.h"

// A chat's timeline as the application reads it: pages of message ids, the messages still being
// sent, the first unread message and the search. The messages model keeps every request, mode and
// timer; the controller checks the chat and puts a page's sending messages last.

namespace CoreApi {

namespace {

using Page = MessagesIdsResultV2;

enum LazyKeys : unsigned { SendingMessagesForwarderOnce = 1 };

// An unknown chat and a bad count or anchor both give InvalidId. They differ in requestId: 0 for
// the unknown chat, the caller's own for the others.
Page refusedPage(qint64 requestId)
{
    Page page;
    page.result = qint32(GetChatMessagesResult::InvalidId);
    page.requestId = requestId;
    page.position = 0;
    return page;
}

// Delivered by the caller's own mode: a search answer is not forced direct.
void answerSearch(const ChatsGeneratedInterface::SearchChatMessagesDelegate &delegate, APIResult result, qint64 chatId,
                  qint64 fromMsgId, qint64 limit, const QList<qint64> &found)
{
    // The number found travels in the result: three hits give the value 3 beside the list. The
    // chat, start message and limit are echoed, so a caller can match the answer to its request.
    delegate.callOnce(IntResult {result, qint32(found.size())}, chatId, fromMsgId, limit, found);
}

// Results whose ids are worth ordering: a good page, and one taken from the cache after an error.
// The page holds its result as a plain qint32, hence the casts.
bool pageReorderable(qint32 result)
{
    return result == qint32(GetChatMessagesResult::Ok) || result == qint32(GetChatMessagesResult::ErrorResultFromCache);
}

} // namespace

// Moves the page's sending messages to its end and adds none: page 1, 9, 2, 8 with sending 8, 9, 7
// gives 1, 2, 8, 9. The others keep the page's order, the moved ones take that of the sending
// list, and 7 stays out because the page does not hold it.
QList<qint64> ChatsController::sendingLast(const QList<qint64> &page, const QList<qint64> &sending)
{
    if (sending.isEmpty())
        return page;
    const QSet<qint64> sendingSet(sending.cbegin(), sending.cend());
    const QSet<qint64> pageSet(page.cbegin(), page.cend());
    QList<qint64> ordered;
    ordered.reserve(page.size());
    for (const qint64 id : page) {
        if (!sendingSet.contains(id))
            ordered.append(id);
    }
    for (const qint64 id : sending) {
        if (pageSet.contains(id))
            ordered.append(id);
    }
    return ordered;
}

// Ok is set only after the checks; a refused call returns the default result and no ids. The
// answer's position is 0 even on success, whatever position was asked for.
MessagesIdsResult ChatsController::getChatMessagesIds(qlonglong chatId, int position, int count)
{
    MessagesIdsResult answer;
    answer.position = 0;
    if (position < 0 || count < 0 || !chatExists(chatId))
        return answer;
    answer.result = APIResult::Ok;
    answer.messagesIds = messagesModel_->getChatMessages(chatId, position, count);
    return answer;
}

// A negative count is refused, but a negative offset goes to the model as it is. The position
// comes back through the last argument; if the model leaves it alone, the answer carries -1.
MessagesIdsResult ChatsController::getChatMessagesIdsFromMessage(qlonglong chatId, qlonglong fromMessageId, int offset,
                                                                 int count)
{
    MessagesIdsResult answer;
    answer.position = 0;
    if (count < 0 || !chatExists(chatId))
        return answer;
    int position = -1;
    answer.messagesIds = messagesModel_->getChatMessagesFromMessage(chatId, fromMessageId, offset, count, position);
    answer.result = APIResult::Ok;
    answer.position = position;
    return answer;
}

// Stands between the model's answer and the caller's delegate. The chat id and the delegate are
// captured by value, since the answer may come after the requesting method has returned.
UserMessagesModelInterface::MessagesIdsDelegate
ChatsController::pageAnswer(qint64 chatId, ChatMessagesResultDelegateV4 caller, bool trace)
{
    // Answers once: a later call through the same wrapper finds the caller's function gone.
    UserMessagesModelInterface::MessagesIdsDelegate wrapper(this, [this, chatId, caller, trace](const Page &page) {
        if (trace) {
            qCDebug(lcChatsController).noquote()
                << objectName() << "ChatMessagesResultDelegateV4 Delegate" << GetChatMessagesResult(page.result)
                << "chatId:" << chatId << "haveMoreEarlier:" << (page.hasMoreBefore ? "true" : "false")
                << "Messages:" << page.messagesIds;
        }
        if (!pageReorderable(page.result)) {
            caller.callOnce(page);
            return;
        }
        // Read when the page arrives, not when it was requested, so a message whose sending ended
        // in between keeps its normal place.
        QList<qint64> sending;
        messagesModel_->getChatSendingMessages(chatId, sending);
        Page answer = page;
        answer.messagesIds = sendingLast(page.messagesIds, sending);
        caller.callOnce(answer);
    });
    wrapper.makeDirect();
    return wrapper;
}

// messageId doubles as a selector: two reserved constants choose the last or the first unread
// message, and any other value is taken as a message id. For the last message the caller's offset
// is dropped and 0 is sent.
void ChatsController::requestChatMessagesFromMessageV4(qlonglong requestId, qlonglong chatId, qlonglong messageId,
                                                       int offset, int count, ChatMessagesResultDelegateV4 delegate)
{
    qCDebug(lcChatsController).noquote() << objectName() << "requestChatMessagesFromMessageV4 chatId:" << chatId
                                         << "fromMessageId:" << messageId << "offset:" << offset << "count" << count;
    delegate.makeDirect();
    // Checked before the count, so a request that is wrong in both ways is answered as an unknown
    // chat.
    if (!chatExists(chatId)) {
        delegate.callOnce(refusedPage(0));
        return;
    }
    if (count < 0) {
        delegate.callOnce(refusedPage(requestId));
        return;
    }
    UserMessagesModelInterface::MessagesIdsDelegate wrapper = pageAnswer(chatId, delegate, true);
    if (messageId == REQUEST_CHAT_MESSAGES_LAST_MESSAGEID)
        messagesModel_->requestChatMessagesFromLastV2(requestId, chatId, 0, count, wrapper);
    else if (messageId == REQUEST_CHAT_MESSAGES_FIRST_UNREAD_MESSAGEID)
        messagesModel_->requestChatMessagesFromFirstUnread(requestId, chatId, offset, count, wrapper);
    else
        messagesModel_->requestChatMessagesFromMessageV4(requestId, chatId, messageId, offset, count, wrapper);
}

// Like V4, but relativeMessage names the anchor, and messageId is used for the MessageId anchor
// alone. The first unread mention is possible here too, and the answer is not traced.
void ChatsController::requestChatMessagesFromMessageV5(qlonglong requestId, qlonglong chatId,
                                                       CoreApi::RelativeMessageType relativeMessage,
                                                       qlonglong messageId, int offset, int count,
                                                       ChatMessagesResultDelegateV4 delegate)
{
    delegate.makeDirect();
    if (!chatExists(chatId)) {
        delegate.callOnce(refusedPage(0));
        return;
    }
    // Relies on MessageId being the lowest enumerator and FistUnreadMentionMessage the highest. A
    // new anchor needs a place in this range and a case in the switch: with the first but not the
    // second, no request would be sent and the delegate would get no answer.
    const bool knownAnchor = relativeMessage >= RelativeMessageType::MessageId
        && relativeMessage <= RelativeMessageType::FistUnreadMentionMessage;
    // A caller left without an answer would wait for good.
    if (!knownAnchor || count < 0) {
        delegate.callOnce(refusedPage(requestId));
        return;
    }
    UserMessagesModelInterface::MessagesIdsDelegate wrapper = pageAnswer(chatId, delegate, false);
    switch (relativeMessage) {
    case RelativeMessageType::MessageId:
        messagesModel_->requestChatMessagesFromMessageV4(requestId, chatId, messageId, offset, count, wrapper);
        break;
    case RelativeMessageType::LastMessage:
        messagesModel_->requestChatMessagesFromLastV2(requestId, chatId, 0, count, wrapper);
        break;
    case RelativeMessageType::FirstUnreadMessage:
        messagesModel_->requestChatMessagesFromFirstUnread(requestId, chatId, offset, count, wrapper);
        break;
    case RelativeMessageType::FistUnreadMentionMessage:
        messagesModel_->requestChatMessagesFromFirstUnreadMention(requestId, chatId, offset, count, wrapper);
        break;
    }
}

// Ok and true say that the cancellation was passed on, not that a request with this id was found.
BoolResult ChatsController::cancelChatMessagesRequest(qlonglong requestId)
{
    messagesModel_->cancelChatMessagesRequest(requestId);
    return {APIResult::Ok, true};
}

BoolResult ChatsController::cancelAllChatMessagesRequests()
{
    messagesModel_->cancelAllChatMessagesRequests();
    return {APIResult::Ok, true};
}

// Sets the same switch as forceOnlineMessagesMode, so the later call wins. No chat is named: the
// mode is the model's, not one chat's.
void ChatsController::forceCacheMessagesMode()
{
    messagesModel_->setMessagesCacheMode(true);
}

void ChatsController::forceOnlineMessagesMode()
{
    messagesModel_->setMessagesCacheMode(false);
}

void ChatsController::setRetryGetMessagesOnNetworkError(bool value)
{
    messagesModel_->setRetryGetMessagesOnNetworkError(value);
}

qlonglong ChatsController::getRetryGetMessagesTimerValue()
{
    return messagesModel_->getRetryGetMessagesTimerValue();
}

// An unknown chat ends in a warning without an answer; requestChatSendingMessagesV2 reports it
// through its delegate.
void ChatsController::requestChatSendingMessages(qlonglong chatId)
{
    if (!chatExists(chatId)) {
        qCWarning(lcChatsController).noquote()
            << objectName() << "requestChatSendingMessages unexist chat, chatId=" << chatId;
        return;
    }
    messagesModel_->requestChatSendingMessages(chatId);
}

void ChatsController::requestChatSendingMessagesV2(qlonglong chatId, ChatSendingMessagesResultDelegate delegate)
{
    if (!chatExists(chatId)) {
        delegate.callOnce(IntResult {APIResult::InvalidId, 0}, chatId, {});
        return;
    }
    // Not a plain connect: Qt does not merge lambda connections, so connecting on every request
    // would stack up forwarders that all run on one signal.
    lazyCall(SendingMessagesForwarderOnce, [this] {
        // The pointer is copied when the connection is made, so the proxy object must stay in
        // place for as long as the model can emit.
        DelegateProxy<const IntResult &, long long, const QList<long long> &> *proxy = sendingMessagesProxy_;
        connect(
            messagesModel_.get(), &UserMessagesModelInterface::callbackChatSendingMessagesResult, messagesModel_.get(),
            [proxy](qlonglong emittedChat, const QList<qint64> &ids) {
                proxy->callOnce(IntResult {APIResult::Ok, qint32(ids.size())}, emittedChat, ids);
            },
            Qt::DirectConnection);
    });
    // Set before the request, so that an answer emitted during the call already finds this
    // delegate.
    sendingMessagesProxy_->setDelegate(std::move(delegate));
    messagesModel_->requestChatSendingMessages(chatId);
}

void ChatsController::requestChatFirstUnreadMessage(qlonglong chatId)
{
    if (!chatExists(chatId)) {
        qCWarning(lcChatsController).noquote()
            << objectName() << "requestChatFirstUnreadMessage unexist chat, chatId=" << chatId;
        return;
    }
    messagesModel_->requestChatFirstUnreadMessage(chatId);
}

// Id 0 stands for no unread message: 0 gives Ok with false, 42 gives Ok with true and 42. An
// unknown chat gets a default-constructed result.
OptionalInt64Result ChatsController::getChatFirstUnreadMessage(qlonglong chatId)
{
    if (!chatExists(chatId)) {
        qCWarning(lcChatsController).noquote()
            << objectName() << "getChatFirstUnreadMessage unexist chat, chatId=" << chatId;
        return {};
    }
    const qint64 id = messagesModel_->getChatFirstUnreadMessage(chatId);
    return {APIResult::Ok, id != 0, id};
}

// Handed on without a chatExists check: the answer for an unknown chat is the model's to give.
void ChatsController::requestChatFirstUnreadMessageV2(qlonglong chatId, ChatFirstUnreadMessageDelegateV2 delegate)
{
    messagesModel_->requestChatFirstUnreadMessageV2(chatId, std::move(delegate));
}

void ChatsController::requestSearchChatMessages(qlonglong chatId, QString searchText, qlonglong fromMsgId,
                                                qlonglong limit, SearchChatMessagesDelegate delegate)
{
    if (!chatExists(chatId)) {
        answerSearch(delegate, APIResult::InvalidId, chatId, fromMsgId, limit, {});
        return;
    }
    QList<qint64> found;
    // An empty text too: the model decides what it finds.
    messagesModel_->searchChatMessages(chatId, searchText, fromMsgId, limit, found);
    answerSearch(delegate, APIResult::Ok, chatId, fromMsgId, limit, found);
}

void ChatsController::requestSearchChatMessagesV2(qlonglong chatId, const CoreApi::SearchFilter &filter,
                                                  qlonglong fromMsgId, qlonglong limit,
                                                  SearchChatMessagesDelegate delegate)
{
    if (!chatExists(chatId)) {
        answerSearch(delegate, APIResult::InvalidId, chatId, fromMsgId, limit, {});
        return;
    }
    QList<qint64> found;
    // Text wins: when it is given, the filter's mimeType is not looked at. Without text the kind
    // decides, and a kind without an identifier gives Ok with an empty list, not an error.
    if (!filter.searchText.isEmpty()) {
        messagesModel_->searchChatMessages(chatId, filter.searchText, fromMsgId, limit, found);
    } else {
        // Kinds without one identifier (any file, unknown) find nothing.
        const QByteArray kind = getMessageMimeType(filter.mimeType);
        if (!kind.isEmpty())
            messagesModel_->getChatMessagesWithMimeType(chatId, kind, fromMsgId, limit, found);
    }
    answerSearch(delegate, APIResult::Ok, chatId, fromMsgId, limit, found);
}

// Returns the stored total without asking the model.
int ChatsController::getTotalUnreadMessagesCount()
{
    return totalUnreadCount_;
}

} // namespace CoreApi
