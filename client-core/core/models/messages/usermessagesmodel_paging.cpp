/*
 * Answers requests for a run of a chat's messages around a given message, from the newest, or from
 * the first unread message or mention. The unread and mention entries pick a starting point and
 * hand over to the message or newest variant, or fetch around a server id. Those two variants read
 * the storage, test the ids with isWholePage, then answer at once, answer from the cache, or pass
 * a PageFetch to fetchPage. They share retryAction_, retryTimer_ and messagesCacheMode_, so a new
 * request replaces the retry of the one before.
 */
#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/messages/page_request_fields.h"
#include "core/state_dispatcher_interface.h"

#include <QTimer>

// A chat's timeline by pages: read from the storage when it holds the page whole, else fetched
// from the message service (usermessagesmodel_fetch.cpp) and read again.

namespace {

using Page = CoreApi::MessagesIdsResultV2;

// Starts out as kComplete with no ids; the callers change the result when the page turns out to be
// refused or served from the cache.
Page preparedPage(qint64 requestId, int position)
{
    Page page;
    page.result = pagerequest::kComplete;
    page.requestId = requestId;
    page.position = position;
    return page;
}

// A refusal still carries the request id, with no ids and position -1, so the caller gets an
// answer it can match to its request.
Page refusedPage(qint64 requestId)
{
    Page page = preparedPage(requestId, -1);
    page.result = pagerequest::kRefused;
    return page;
}

} // namespace

// Both counts must fit 16 signed bits and the offset 32. The parameters are 64-bit so that sums
// such as count + 2 are made without overflow before they are tested.
bool UserMessagesModel::pageFitsFetch(qint64 count, qint64 serverCount, qint64 serverOffset)
{
    const auto fits16 = [](qint64 value) {
        return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
    };
    return fits16(count) && fits16(serverCount) && serverOffset >= std::numeric_limits<qint32>::min()
        && serverOffset <= std::numeric_limits<qint32>::max();
}

// Offsets past the page's first message, negative counts, and counts whose fetch the 16-bit
// fields cannot carry.
bool UserMessagesModel::isPageAroundRefused(int offset, int count)
{
    // An offset of 0 starts the page at the reference and 1 just after it, so 2 would leave a hole
    // between them. The + 2 and - 2 match aroundFetch: a count of 32765 asks for 32767 and passes,
    // 32766 would ask for 32768 and is refused.
    return offset > 1 || count < 0 || !pageFitsFetch(count, qint64(count) + 2, qint64(offset) - 2);
}

// Runs first in each request, before retryAction_ is set again, so that a timer started for an
// earlier page does not fire into the new one. A second run is expected: the unread variants call
// it and then hand over to a variant that calls it too.
void UserMessagesModel::replacePageRequest(qint64 requestId)
{
    cancelChatMessagesRequest(requestId);
    if (retryTimer_)
        retryTimer_->stop();
}

// Keeps the storage's order in the id list. The messages are appended to the model as well because
// isWholePage later finds them by id, and an id it cannot find ends its walk.
void UserMessagesModel::cacheAndList(const QList<MessagePtr> &messages, QList<qint64> &messagesIds)
{
    for (const MessagePtr &message : messages) {
        appendMessage(message);
        messagesIds.append(message->id);
    }
}

// With no dispatcher or no current state the model counts as offline.
bool UserMessagesModel::isOnline() const
{
    const auto state = stateDispatcher_ ? stateDispatcher_->getCurrentState() : nullptr;
    return state && state->isOnlineState();
}

// For fetches whose caller already has an answer, and for retries: the page arrives and is
// dropped.
UserMessagesModel::MessagesIdsDelegate UserMessagesModel::ignoringDelegate()
{
    return MessagesIdsDelegate(this, [](const CoreApi::MessagesIdsResultV2 &) {});
}

// Offline, a page the storage holds is what the caller gets, and the cache mode begins.
bool UserMessagesModel::answeredOffline(CoreApi::MessagesIdsResultV2 page, const MessagesIdsDelegate &delegate)
{
    // An empty page is no answer even offline: the caller then goes on towards the fetch.
    if (isOnline() || page.messagesIds.isEmpty())
        return false;
    page.result = pagerequest::kFromCache;
    // The storage cannot tell what the server still has, so older messages are announced whatever
    // the local read found.
    page.hasMoreBefore = true;
    messagesCacheMode_ = true;
    delegate(page);
    return true;
}

// In the cache mode the caller is answered from the storage now; the fetched page goes to no one.
void UserMessagesModel::answerFromCacheFirst(CoreApi::MessagesIdsResultV2 page, MessagesIdsDelegate &delegate)
{
    if (!messagesCacheMode_)
        return;
    page.result = pagerequest::kFromCache;
    delegate(page);
    // The delegate is taken by reference for this line: the caller goes on to fetch with the same
    // variable, and without the swap the request would be answered twice.
    delegate = ignoringDelegate();
}

// A fetch of count + 2 messages from two before the page's start: the reference's neighbours
// tell whether the page is whole.
UserMessagesModel::PageFetch UserMessagesModel::aroundFetch(qint64 requestId, qint64 chatId, qint64 fromServerMessageId,
                                                            int offset, int count,
                                                            const CoreApi::MessagesIdsResultV2 &local)
{
    // For offset -10 and count 20 the fetch asks for 22 messages from offset -12. The local page
    // travels along, and fromMessageId is left for callers that hold the reference in the storage.
    PageFetch fetch;
    fetch.requestId = requestId;
    fetch.chatId = chatId;
    fetch.count = count;
    fetch.offset = offset;
    fetch.fromServerMessageId = fromServerMessageId;
    fetch.serverCount = qint64(count) + 2;
    fetch.serverOffset = qint64(offset) - 2;
    fetch.local = local;
    return fetch;
}

// A page from the newest message answers a request about a reference that is not in it.
UserMessagesModel::MessagesIdsDelegate UserMessagesModel::withoutPosition(const MessagesIdsDelegate &delegate)
{
    // The delegate is captured by value, since the page may come long after this call has
    // returned. The position is cleared on a copy because the page itself is const.
    return MessagesIdsDelegate::direct([delegate](const CoreApi::MessagesIdsResultV2 &page) {
        CoreApi::MessagesIdsResultV2 moved = page;
        moved.position = -1;
        delegate(moved);
    });
}

void UserMessagesModel::requestChatMessagesFromMessageV3internal(qint64 chatId, qint64 fromMessageId, int offset,
                                                                 int count, QList<qint64> &messagesIds, int &position,
                                                                 bool *hasMoreBefore, bool *hasMoreAfter)
{
    // The outputs are reset before the lookup, so an unknown reference leaves an empty page with
    // position -1 and both flags false.
    position = -1;
    if (hasMoreBefore)
        *hasMoreBefore = false;
    if (hasMoreAfter)
        *hasMoreAfter = false;
    messagesIds.clear();
    const MessagePtr reference = getMessageById(fromMessageId);
    if (!reference)
        return;

    // One row more than the page needs on each side tells whether the storage holds more.
    const int before = offset < 0 ? -offset : 0;
    QList<MessagePtr> older;
    // For offset -10 and count 20 this asks for 11 older messages. If all 11 come, the first in
    // the list is the extra one: it is dropped and sets hasMoreBefore.
    localMessagesStorage_->getChatMessages(chatId, reference->dateTime, before + 1, older);
    cacheAndList(older, messagesIds);
    if (messagesIds.size() > before) {
        messagesIds.removeFirst();
        if (hasMoreBefore)
            *hasMoreBefore = true;
    }

    // Continuing that example, 10 places are left, the reference takes one, and 9 remain for newer
    // messages.
    int left = count - before;
    if (offset <= 0 && offset + count > 0) {
        // Taken from the list and not from the offset: with 4 older messages stored where 10 were
        // wanted, the reference stands at 4.
        position = messagesIds.size();
        appendMessage(reference);
        messagesIds.append(reference->id);
        --left;
    }
    if (left >= 0) {
        QList<MessagePtr> newer;
        // A negative count reads towards newer messages. In the example 10 are asked for, and the
        // one at index 9 sets hasMoreAfter without joining the page. With no places left one row
        // is still read, for the flag alone.
        localMessagesStorage_->getChatMessages(chatId, reference->dateTime, -(left + 1), newer);
        for (int i = 0; i < newer.size(); ++i) {
            appendMessage(newer.at(i));
            if (i == left) {
                if (hasMoreAfter)
                    *hasMoreAfter = true;
                break;
            }
            messagesIds.append(newer.at(i)->id);
        }
    }
    qCDebug(lcUserMessagesModel).noquote() << logName() << "requestChatMessagesFromMessageV3internal"
                                           << "messageId:" << fromMessageId << "offset:" << offset << "count:" << count
                                           << "messagesIds:" << messagesIds.size() << messagesIds;
}

void UserMessagesModel::requestChatMessagesFromLastInternal(qint64 chatId, int position, int count,
                                                            QList<qint64> &messagesIds, bool *hasMoreBefore)
{
    qCDebug(lcUserMessagesModel).noquote() << logName() << "requestChatMessagesFromLastInternal"
                                           << "chatId:" << chatId << "position:" << position << "count:" << count;
    if (hasMoreBefore)
        *hasMoreBefore = false;
    messagesIds.clear();
    QList<MessagePtr> messages;
    // Asks for one row too many, as the read around a message does: for a count of 20, a 21st row
    // proves there is more before, and it is the first in the list that goes.
    localMessagesStorage_->getChatMessages(chatId, position, count + 1, messages);
    cacheAndList(messages, messagesIds);
    if (messagesIds.size() == count + 1) {
        messagesIds.removeFirst();
        if (hasMoreBefore)
            *hasMoreBefore = true;
    }
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "requestChatMessagesFromLastInternal"
        << "messagesIds:" << messagesIds.size()
        << (messagesIds.size() > 2 ? messagesIds.mid(messagesIds.size() - 2) : QList<qint64>());
}

// Looks at the remembered last message first and at the storage second. When both are empty it
// returns false and leaves messageId untouched.
bool UserMessagesModel::getLastMessageId(qint64 chatId, qint64 &messageId)
{
    const auto last = chatLastMessages_.constFind(chatId);
    if (last != chatLastMessages_.constEnd()) {
        messageId = last->first;
        return true;
    }
    QList<MessagePtr> newest;
    localMessagesStorage_->getChatMessages(chatId, 0, 1, newest);
    if (newest.isEmpty())
        return false;
    // Callers go on to getMessageById with this id, so the stored message has to be in the model
    // first.
    appendMessage(newest.first());
    messageId = newest.first()->id;
    return true;
}

// Whole: consecutive server ids from the first message to the last. `steps` counts how far the
// walk got, less the server ids missing where it stopped: what a fetch from the newest message
// need not ask for again.
bool UserMessagesModel::isWholePage(const QList<qint64> &messagesIds, qint64 *steps)
{
    if (steps)
        *steps = 0;
    // A single message proves nothing about its neighbours, so a page of one is not whole and a
    // request for it goes on to the other answers.
    if (messagesIds.size() < 2)
        return false;
    const MessagePtr first = getMessageById(messagesIds.first());
    qint64 previous = first ? first->serverMessageId : 0;
    for (int i = 1; i < messagesIds.size(); ++i) {
        const MessagePtr message = getMessageById(messagesIds.at(i));
        const int walked = i - 1;
        if (!message) {
            if (steps)
                *steps = walked;
            return false;
        }
        // The first test keeps previous + 1 from overflowing. An id equal to or below the previous
        // one also ends the walk, with nothing counted as missing.
        if (previous == std::numeric_limits<qint64>::max() || message->serverMessageId != previous + 1) {
            // Server ids are the server's: the gap is measured without overflow, and a gap past
            // any page's size asks the server for more than a fetch can carry.
            const qint64 missing = message->serverMessageId > previous
                ? qint64(qMin<quint64>(quint64(message->serverMessageId) - quint64(previous) - 1,
                                       quint64(std::numeric_limits<qint32>::max())))
                : 0;
            // For server ids 10, 11, 14 the walk made one step and 12 and 13 are missing, so steps
            // is -1. A negative value makes the fetch larger than the page, to cover the gap.
            if (steps)
                *steps = walked - missing;
            return false;
        }
        previous = message->serverMessageId;
    }
    // Five consecutive messages give four steps.
    if (steps)
        *steps = messagesIds.size() - 1;
    return true;
}

void UserMessagesModel::requestChatMessagesFromMessageV4(qint64 requestId, qint64 chatId, qint64 fromMessageId,
                                                         int offset, int count, MessagesIdsDelegate delegate)
{
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "requestChatMessagesFromMessageV4"
        << "chatId:" << chatId << "messageId:" << fromMessageId << "offset:" << offset << "count:" << count;
    replacePageRequest(requestId);
    Page page = preparedPage(requestId, -1);
    // An unknown reference is refused like a bad range: without its server id there is nothing to
    // build a fetch around.
    const MessagePtr reference = isPageAroundRefused(offset, count) ? nullptr : getMessageById(fromMessageId);
    if (!reference) {
        delegate(refusedPage(requestId));
        return;
    }

    requestChatMessagesFromMessageV3internal(chatId, fromMessageId, offset, count, page.messagesIds, page.position,
                                             &page.hasMoreBefore, &page.hasMoreAfter);
    const bool whole = isWholePage(page.messagesIds, nullptr);
    // Repeats the request with the same arguments but with a delegate that drops the page, so a
    // retry does not call the caller again.
    retryAction_ = [this, requestId, chatId, fromMessageId, offset, count] {
        requestChatMessagesFromMessageV4(requestId, chatId, fromMessageId, offset, count, ignoringDelegate());
    };
    // Both tests are needed: a page may be consecutive and still short because the storage ends
    // there while the server has more.
    if (whole && page.messagesIds.size() == count) {
        delegate(page);
        return;
    }
    const auto chatInfo = chatInfo_.get();
    // A local chat gets what the storage holds, even if it is short or has gaps.
    if (chatInfo && chatInfo->isChatLocal(chatId)) {
        delegate(page);
        return;
    }
    // Comes after the whole-page test, so a full page is given as complete even offline and does
    // not switch the cache mode on.
    if (answeredOffline(page, delegate))
        return;
    answerFromCacheFirst(page, delegate);

    PageFetch fetch = aroundFetch(requestId, chatId, reference->serverMessageId, offset, count, page);
    fetch.fromMessageId = reference->id;
    fetchPage(fetch, delegate, "requestChatMessagesFromMessageV4");
}

void UserMessagesModel::requestChatMessagesFromLastV2(qint64 requestId, qint64 chatId, int position, int count,
                                                      MessagesIdsDelegate delegate)
{
    qCDebug(lcUserMessagesModel).noquote() << logName() << "requestChatMessagesFromLastV2"
                                           << "chatId:" << chatId << "position:" << position << "count:" << count;
    replacePageRequest(requestId);
    // The page's own count travels in a 16-bit field of the fetch.
    if (!pageFitsFetch(count, 0, 0)) {
        delegate(refusedPage(requestId));
        return;
    }
    Page page = preparedPage(requestId, 0);
    requestChatMessagesFromLastInternal(chatId, position, count, page.messagesIds, &page.hasMoreBefore);

    // Unlike the request around a message, this comes before the whole-page test: offline, even a
    // full page is marked as cached and starts the cache mode.
    if (answeredOffline(page, delegate))
        return;
    // The newest message alone is answered from memory, since isWholePage does not accept one
    // message as a page.
    const auto last = chatLastMessages_.constFind(chatId);
    if (position == 0 && count == 1 && last != chatLastMessages_.constEnd()) {
        Page shortcut = preparedPage(0, 0);
        shortcut.messagesIds = {last->first};
        delegate(shortcut);
        return;
    }

    qint64 steps = 0;
    const bool whole = isWholePage(page.messagesIds, &steps);
    retryAction_ = [this, requestId, chatId, position, count] {
        requestChatMessagesFromLastV2(requestId, chatId, position, count, ignoringDelegate());
    };
    const auto chatInfo = chatInfo_.get();
    if ((whole && page.messagesIds.size() == count) || (chatInfo && chatInfo->isChatLocal(chatId))) {
        delegate(page);
        return;
    }
    answerFromCacheFirst(page, delegate);

    PageFetch fetch = aroundFetch(requestId, chatId, pagerequest::kNewest, -count, count, page);
    // Replaces the sizes set by aroundFetch. With a count of 20 and five consecutive messages
    // stored, steps is 4, so 17 are asked for from offset -17; with steps at -1 it would be 22.
    fetch.serverCount = count - steps + 1;
    fetch.serverOffset = -fetch.serverCount;
    fetch.freeToJoin = chatInfo && chatInfo->isUnencryptedChannelFreeToJoin(chatId);
    if (fetch.freeToJoin)
        fetch.chatName = chatInfo->getChatName(chatId);
    fetchPage(fetch, delegate, "requestChatMessagesFromLastV2");
}

void UserMessagesModel::requestChatMessagesFromFirstUnread(qint64 requestId, qint64 chatId, int offset, int count,
                                                           MessagesIdsDelegate delegate)
{
    qCDebug(lcUserMessagesModel).noquote() << logName() << "requestChatMessagesFromFirstUnread chatId:" << chatId
                                           << "offset:" << offset << "count:" << count;
    replacePageRequest(requestId);
    if (isPageAroundRefused(offset, count)) {
        delegate(refusedPage(requestId));
        return;
    }
    const auto chatInfo = chatInfo_.get();
    const qint64 lastRead = chatInfo ? chatInfo->getChatLastReadMessage(chatId) : 0;
    qCDebug(lcUserMessagesModel).noquote() << logName() << "lastReadServerMessageId:" << lastRead;

    // With no read position known, the storage's own first unread message is the start, or the
    // newest page if it has none.
    if (lastRead == 0) {
        if (const MessagePtr unread = localMessagesStorage_->getChatFirstUnreadMessage(chatId)) {
            appendMessage(unread);
            requestChatMessagesFromMessageV4(requestId, chatId, unread->id, offset, count, delegate);
        } else {
            requestChatMessagesFromLastV2(requestId, chatId, 0, count, withoutPosition(delegate));
        }
        return;
    }

    qint64 lastId = 0;
    const bool lastFound = getLastMessageId(chatId, lastId);
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "lastMessageIdFound" << (lastFound ? "true" : "false") << "lastMessageId" << lastId;
    const MessagePtr last = lastFound ? getMessageById(lastId) : nullptr;
    // The newest message is the last one read, so nothing is unread and the newest page is the
    // answer.
    if (last && last->serverMessageId == lastRead) {
        requestChatMessagesFromLastV2(requestId, chatId, 0, count, withoutPosition(delegate));
        return;
    }
    // With 41 as the last read id, message 42 is looked for. One that is not incoming does not
    // count as the first unread, and the server is asked instead.
    const MessagePtr next = localMessagesStorage_->getChatMessageByServerMessageId(chatId, lastRead + 1);
    if (next && next->type == CoreApi::MessageType::Incoming) {
        appendMessage(next);
        requestChatMessagesFromMessageV4(requestId, chatId, next->id, offset, count, delegate);
        return;
    }
    // A chat whose first message id is 100 is fetched around 100 even when the last read id is 41.
    // chatInfo is not null here, as lastRead would have been 0 without it.
    fetchAroundServerId(requestId, chatId, qMax(lastRead + 1, chatInfo->getChatFirstMessages(chatId).firstMessageId),
                        offset, count, delegate, "requestChatMessagesFromFirstUnread");
}

void UserMessagesModel::requestChatMessagesFromFirstUnreadMention(qint64 requestId, qint64 chatId, int offset,
                                                                  int count, MessagesIdsDelegate delegate)
{
    qCDebug(lcUserMessagesModel).noquote() << logName() << "requestChatMessagesFromFirstUnreadMention chatId:" << chatId
                                           << "offset:" << offset << "count:" << count;
    replacePageRequest(requestId);
    // Checked here because fetchAroundServerId does no check of its own before it builds the
    // fetch.
    if (isPageAroundRefused(offset, count)) {
        delegate(refusedPage(requestId));
        return;
    }
    const auto chatInfo = chatInfo_.get();
    // The mention id known to the chat comes before the storage's, and its page is fetched without
    // looking for the message locally.
    if (const qint64 mention = chatInfo ? chatInfo->getChatFirstUnreadMentionServerMessageId(chatId) : 0) {
        fetchAroundServerId(requestId, chatId, mention, offset, count, delegate,
                            "requestChatMessagesFromFirstUnreadMention");
        return;
    }
    if (const MessagePtr mentioned = localMessagesStorage_->getChatFirstUnreadMentionMessage(chatId)) {
        appendMessage(mentioned);
        requestChatMessagesFromMessageV4(requestId, chatId, mentioned->id, offset, count, delegate);
        return;
    }
    requestChatMessagesFromLastV2(requestId, chatId, 0, count, withoutPosition(delegate));
}

// The storage does not hold the reference: the page around its server id comes from the server.
void UserMessagesModel::fetchAroundServerId(qint64 requestId, qint64 chatId, qint64 serverMessageId, int offset,
                                            int count, const MessagesIdsDelegate &delegate, const char *operation)
{
    // The local page handed over is empty with position -1, so this way has no offline or cached
    // answer to give first.
    fetchPage(aroundFetch(requestId, chatId, serverMessageId, offset, count, preparedPage(requestId, -1)), delegate,
              operation);
}
