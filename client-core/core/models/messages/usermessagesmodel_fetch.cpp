/*
 * Parks each page request's continuation with its parameters in chatMessagesRequests_ under the
 * request id, and whoever settles the request, the service's result, the slow-fetch timer or a
 * cancellation, finds it there. The parameters also carry the page the storage already had, so a
 * fallback answer needs no second read. An entry is taken out or its continuation replaced before
 * the continuation runs, which keeps a request from being answered twice. messagesCacheMode_ is
 * shared by these paths: a fallback from storage sets it, the next successful result clears it.
 */
#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/messages/page_request_fields.h"

#include <QTimer>

#include <utility>

// The pages the storage cannot answer whole: fetched from the message service, stored in one
// pack and read again; answered from the storage in the cache mode while the server cannot be
// reached, and asked again by the retry timer until a fetch gets through.

namespace {

using Page = CoreApi::MessagesIdsResultV2;
using Result = CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult;

// The request id is 0 here and the cancelling callers leave it so: a continuation cannot tell from
// the page which request was cancelled.
Page cancelledPage()
{
    Page page;
    page.result = pagerequest::kCancelled;
    page.requestId = 0;
    page.position = 0;
    return page;
}

} // namespace

// A refused page is answered at once, within this call; otherwise the continuation runs later from
// the table.
void UserMessagesModel::fetchPage(const PageFetch &fetch, const MessagesIdsDelegate &delegate, const char *operation)
{
    if (!pageFitsFetch(fetch.count, fetch.serverCount, fetch.serverOffset)) {
        // Cut to fit, the fetch would bring another page than the one asked for.
        qCWarning(lcUserMessagesModel).noquote()
            << logName() << operation << "page does not fit a fetch, count:" << fetch.count
            << "serverCount:" << fetch.serverCount;
        Page refused;
        refused.result = pagerequest::kRefused;
        refused.requestId = fetch.requestId;
        delegate(refused);
        return;
    }
    auto params = pageParams(fetch, operation);
    const quint64 requestId = quint64(fetch.requestId);
    // Entered before the service is called, so that a result delivered from within that call would
    // already find its entry.
    chatMessagesRequests_.insert(requestId, qMakePair(delegate, params));
    messageSendReceiverApi_->getChatMessages(params);
    // The service keeps asking a message service that refuses or does not answer until its own
    // deadline, a minute away: a chat with stored messages shows them well before.
    if (!fetch.local.messagesIds.isEmpty()) {
        // Held weakly so that the timer does not prolong the request: once the parameters are
        // released, lock() gives null and the timer does nothing.
        const std::weak_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> weak = params;
        QTimer::singleShot(kSlowFetchMs, this, [this, requestId, weak] {
            if (const auto pending = weak.lock())
                answerSlowFetchFromStorage(requestId, pending);
        });
    }
}

// Answers with the stored page while the fetch goes on, so the retry timer is not started here.
// Comparing the parameters pointer as well as the id matters when an id is used again: if request
// 7 is cancelled and asked anew within kSlowFetchMs, the old timer finds an entry 7 with other
// parameters and leaves it alone.
void UserMessagesModel::answerSlowFetchFromStorage(
    quint64 requestId, const std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> &params)
{
    const auto pending = chatMessagesRequests_.find(requestId);
    // Answered, cancelled or replaced meanwhile.
    if (pending == chatMessagesRequests_.end() || pending->second != params || !pending->first.hasFunction())
        return;
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "the fetch of request" << requestId << "is slow: the stored page answers it";
    Page page;
    page.result = pagerequest::kFromCache;
    page.requestId = qint64(requestId);
    page.position = pagerequest::position(*params);
    page.messagesIds = pagerequest::messagesIds(*params);
    page.hasMoreBefore = pagerequest::hasMoreBefore(*params);
    page.hasMoreAfter = pagerequest::hasMoreAfter(*params);
    // Set although the fetch is still running: when its result does arrive with success,
    // onlineMessagesModeRestored is emitted.
    messagesCacheMode_ = true;
    const MessagesIdsDelegate delegate = pending->first;
    // The entry stays, with a continuation that ignores the page: the late result still finds its
    // parameters and its messages are stored. The swap comes before the call, since the
    // continuation may change the table and leave the iterator invalid.
    pending->first = ignoringDelegate();
    delegate(page);
}

std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> UserMessagesModel::pageParams(const PageFetch &fetch,
                                                                                            const char *operation)
{
    const auto chatInfo = chatInfo_.get();
    const ChatFirstMessagesInfoInt horizon
        = chatInfo ? chatInfo->getChatFirstMessages(fetch.chatId) : ChatFirstMessagesInfoInt();
    auto params = std::make_shared<CoreApi::ApiV2::GetChatMessagesRequestParams>();
    // The cast keeps 16 bits, so 70000 would become 4464; fetchPage asks pageFitsFetch before it
    // comes here.
    pagerequest::count(*params) = qint16(fetch.count);
    pagerequest::offset(*params) = fetch.offset;
    pagerequest::chatId(*params) = fetch.chatId;
    pagerequest::requestId(*params) = quint64(fetch.requestId);
    pagerequest::chatIdOnServer(*params) = chatInfo ? chatInfo->getChatIdOnServer(fetch.chatId) : 0;
    if (pagerequest::chatIdOnServer(*params) == 0)
        qCCritical(lcUserMessagesModel).noquote() << logName() << operation << "chatServerId == 0";
    pagerequest::fromServerMessageId(*params) = fetch.fromServerMessageId;
    pagerequest::fromMessageId(*params) = fetch.fromMessageId;
    pagerequest::serverCount(*params) = qint16(fetch.serverCount);
    pagerequest::serverOffset(*params) = qint32(fetch.serverOffset);
    pagerequest::firstServiceMessageId(*params) = horizon.firstServiceMessageId;
    pagerequest::firstMessageId(*params) = horizon.firstMessageId;
    pagerequest::unencryptedChannelFreeToJoin(*params) = fetch.freeToJoin;
    pagerequest::chatName(*params) = fetch.chatName;
    // Not part of what is asked for: the stored page as it was at the time of the request, read
    // back when the fetch is slow or the connection fails.
    pagerequest::position(*params) = fetch.local.position;
    pagerequest::messagesIds(*params) = fetch.local.messagesIds;
    pagerequest::setHasMore(*params, fetch.local.hasMoreBefore, fetch.local.hasMoreAfter);
    return params;
}

void UserMessagesModel::onCallbackGetChatMessagesResult(qulonglong opaqueData, Api::ChatMessagesApiResult result,
                                                        const QList<std::shared_ptr<DownloadedMessage>> &messages)
{
    qCDebug(lcUserMessagesModel).noquote() << logName() << "onCallbackGetChatMessagesResult"
                                           << "messages.size:" << messages.size();
    serveFirstUnreadFetch(opaqueData, result, messages);
    // Done before the result is matched to a request, so a success whose page was cancelled
    // meanwhile, or one that belongs to a catch-up, ends the cache mode too.
    if (result == Result::Success && messagesCacheMode_) {
        messagesCacheMode_ = false;
        emit onlineMessagesModeRestored();
        qCDebug(lcUserMessagesModel).noquote() << logName() << "onlineMessagesModeRestored";
    }
    if (takeCatchUpPage(opaqueData, result, messages))
        return;
    const auto pending = chatMessagesRequests_.find(opaqueData);
    if (pending == chatMessagesRequests_.end()) {
        qCDebug(lcUserMessagesModel).noquote() << logName() << "onCallbackGetChatMessagesResult"
                                               << "No request contains, id: " << opaqueData;
        return;
    }
    const MessagesIdsDelegate delegate = pending->first;
    const std::shared_ptr<CoreApi::ApiV2::GetChatMessagesRequestParams> params = pending->second;
    // Erased before the continuation runs: it may cancel this id or ask for a page under it again,
    // and must not meet its own old entry.
    chatMessagesRequests_.erase(pending);

    Page page;
    // Only a lost connection falls back to the stored page and may start the retry timer. Other
    // errors give a failed page without messages and leave the cache mode as it was.
    if (result == Result::ConnectionError) {
        page.result = pagerequest::kFromCache;
        page.position = pagerequest::position(*params);
        page.messagesIds = pagerequest::messagesIds(*params);
        page.hasMoreBefore = pagerequest::hasMoreBefore(*params);
        page.hasMoreAfter = pagerequest::hasMoreAfter(*params);
        if (retryGetMessagesOnNetworkError_ && retryTimer_)
            retryTimer_->start();
        messagesCacheMode_ = true;
    } else if (result != Result::Success) {
        page.result = pagerequest::kFailed;
        page.position = 0;
    } else {
        page = pageAfterFetch(*params, messages);
    }
    page.requestId = qint64(opaqueData);
    if (!delegate.hasFunction()) {
        qCCritical(lcUserMessagesModel).noquote() << logName() << "onCallbackGetChatMessagesResult"
                                                  << "no valid delegate for result handling";
        return;
    }
    delegate(page);
}

// The fetched messages go into the storage in one pack, and the page is read again inside it.
CoreApi::MessagesIdsResultV2
UserMessagesModel::pageAfterFetch(const CoreApi::ApiV2::GetChatMessagesRequestParams &params,
                                  const QList<std::shared_ptr<DownloadedMessage>> &messages)
{
    const qint64 chatId = pagerequest::chatId(params);
    const int offset = pagerequest::offset(params);
    const int count = pagerequest::count(params);
    localMessagesStorage_->beginProcessingMessagePack();
    for (const std::shared_ptr<DownloadedMessage> &message : messages) {
        if (message && !message->mimeType.contains("service"))
            chatMessageReceived(*message, false, nullptr);
    }

    Page page;
    // The local id to read from; -1 means none is known. The lookup by server id comes after the
    // messages are stored, so it can find a reference that arrived with this very fetch: asked
    // from server id 500 with no local id, a message just stored as 42 makes the reference 42.
    qint64 reference = -1;
    if (pagerequest::fromServerMessageId(params) != pagerequest::kNewest) {
        reference = pagerequest::fromMessageId(params);
        if (reference == -1) {
            const MessagePtr found = localMessagesStorage_->getChatMessageByServerMessageId(
                chatId, pagerequest::fromServerMessageId(params));
            reference = found ? found->id : -1;
        }
    }
    if (pagerequest::fromServerMessageId(params) == pagerequest::kNewest || reference < 1) {
        // Position 0 goes with a request for the newest page. With -1 the caller gets the newest
        // messages too, but learns that the message it asked from was not found.
        page.position = pagerequest::fromServerMessageId(params) == pagerequest::kNewest ? 0 : -1;
        requestChatMessagesFromLastInternal(chatId, offset, count, page.messagesIds, &page.hasMoreBefore);
    } else {
        requestChatMessagesFromMessageV3internal(chatId, reference, offset, count, page.messagesIds, page.position,
                                                 &page.hasMoreBefore, &page.hasMoreAfter);
    }
    localMessagesStorage_->endProcessingMessagePack();
    return page;
}

// After a slow fetch was answered from the storage, the entry holds the ignoring continuation, so
// cancelling it does not reach the asker a second time.
void UserMessagesModel::cancelChatMessagesRequest(qint64 requestId)
{
    const auto pending = chatMessagesRequests_.find(quint64(requestId));
    if (pending != chatMessagesRequests_.end()) {
        const MessagesIdsDelegate delegate = pending->first;
        chatMessagesRequests_.erase(pending);
        delegate(cancelledPage());
    }
    messageSendReceiverApi_->cancelChatMessagesRequest(quint64(requestId));
}

void UserMessagesModel::cancelAllChatMessagesRequests()
{
    answerPendingFetches();
    messageSendReceiverApi_->cancelAllChatMessagesRequests();
}

// Every continuation is answered once: the service forgets its fetches when they are cancelled
// all at once, and the model's tables go with de-initialization.
void UserMessagesModel::answerPendingFetches()
{
    // Both tables are emptied before the first continuation runs: one that asks for a new page
    // adds to the fresh table, not to the one being walked.
    const auto pages = std::exchange(chatMessagesRequests_, {});
    const auto firstUnread = std::exchange(firstUnreadRequests_, {});
    for (auto it = pages.cbegin(); it != pages.cend(); ++it)
        it->first(cancelledPage());
    for (auto it = firstUnread.cbegin(); it != firstUnread.cend(); ++it)
        it->first(CoreApi::ChatFirstUnreadMessageResultV2::Error, it->second, 0);
}
