#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/messages/received_message_fields.h"

#include <QTimer>

#include <algorithm>
#include <utility>

// Catching up a chat whose newest message, as a modified-chats report names it, is not stored
// here: the messages this device was sent but never stored (those the service had written to a
// connection that died, or a download given up) come through the chat's history pages, from the
// newest received one stored on (the newest own post where nothing was received), page by page
// until a page brings the named one.
//
// The gap is stored, so that a restart or the next login asks again; a failed page is asked again
// after the retry pause and at every report. While a chat catches up, whatever it receives, by a
// notification, the report or a page, is stored at once and announced when the gap is filled, in
// the server's order, so that the user sees the messages in the order they were sent. A failed
// page announces what was held till then: nobody waits on an outage.

namespace {

constexpr int kCatchUpPage = 100;

} // namespace

void UserMessagesModel::loadChatGaps()
{
    catchUps_.clear();
    catchUpRequests_.clear();
    QList<LocalMessagesStorageInterface::_ChatGap> gaps;
    if (!localMessagesStorage_->getChatGaps(gaps)) {
        qCWarning(lcUserMessagesModel).noquote() << logName() << "loadChatGaps"
                                                 << "the stored gaps do not read";
        return;
    }
    for (const LocalMessagesStorageInterface::_ChatGap &gap : qAsConst(gaps))
        catchUps_[gap.chatId].gap = gap;
}

void UserMessagesModel::noteChatGap(qint64 chatId, const SenderKey &newest)
{
    auto catchUp = catchUps_.find(chatId);
    if (catchUp == catchUps_.end()) {
        qint64 after = 0;
        if (!localMessagesStorage_->getNewestServerMessageId(chatId, after) || after <= 0) {
            // Nothing here yet: its history is paged when it is opened, not fetched whole.
            return;
        }
        CatchUp fresh;
        fresh.gap.chatId = chatId;
        fresh.gap.afterServerMessageId = after;
        catchUp = catchUps_.insert(chatId, fresh);
    }
    catchUp->gap.newestSenderHash = newest.first;
    catchUp->gap.newestSenderMessageId = newest.second;
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "noteChatGap chat:" << chatId << "after:" << catchUp->gap.afterServerMessageId;
    saveChatGap(catchUp->gap);
}

void UserMessagesModel::saveChatGap(const LocalMessagesStorageInterface::_ChatGap &gap)
{
    if (!localMessagesStorage_->saveChatGap(gap))
        qCWarning(lcUserMessagesModel).noquote() << logName() << "saveChatGap"
                                                 << "not stored, chat:" << gap.chatId;
}

void UserMessagesModel::resumeCatchUps()
{
    const QList<qint64> chats = catchUps_.keys();
    for (const qint64 chatId : chats) {
        if (catchUps_.value(chatId).requestId == 0)
            requestCatchUpPage(chatId);
    }
}

void UserMessagesModel::requestCatchUpPage(qint64 chatId)
{
    const auto catchUp = catchUps_.find(chatId);
    const auto chatInfo = chatInfo_.get();
    if (catchUp == catchUps_.end() || !chatInfo)
        return;
    if (chatInfo->getChatIdOnServer(chatId) == 0) {
        // The chat is gone, or was never known by the server: there is nothing to ask for.
        qCWarning(lcUserMessagesModel).noquote() << logName() << "requestCatchUpPage"
                                                 << "no server chat:" << chatId;
        dropCatchUp(chatId);
        return;
    }
    PageFetch fetch;
    fetch.requestId = --lastCatchUpRequestId_;
    fetch.chatId = chatId;
    fetch.count = kCatchUpPage;
    fetch.fromServerMessageId = catchUp->gap.afterServerMessageId;
    fetch.serverCount = kCatchUpPage;
    // The page begins with the message after the stored one.
    fetch.serverOffset = 1;
    auto params = pageParams(fetch, "requestCatchUpPage");
    catchUp->requestId = quint64(fetch.requestId);
    catchUpRequests_.insert(catchUp->requestId, chatId);
    messageSendReceiverApi_->getChatMessages(params);
}

bool UserMessagesModel::takeCatchUpPage(quint64 requestId, Api::ChatMessagesApiResult result,
                                        const QList<std::shared_ptr<DownloadedMessage>> &messages)
{
    const auto request = catchUpRequests_.find(requestId);
    if (request == catchUpRequests_.end())
        return false;
    const qint64 chatId = request.value();
    catchUpRequests_.erase(request);
    if (!catchUps_.contains(chatId) || catchUps_.value(chatId).requestId != requestId)
        return true;
    catchUps_[chatId].requestId = 0;
    if (result != Api::ChatMessagesApiResult::Success) {
        qCWarning(lcUserMessagesModel).noquote() << logName() << "takeCatchUpPage"
                                                 << "page failed, chat:" << chatId << "result:" << result;
        announceHeld(std::exchange(catchUps_[chatId].held, {}));
        if (catchUpRetryTimer_ && !catchUpRetryTimer_->isActive())
            catchUpRetryTimer_->start();
        return true;
    }

    // Downloads end in any order: stored and held by server id.
    QList<std::shared_ptr<DownloadedMessage>> ordered;
    for (const std::shared_ptr<DownloadedMessage> &message : messages) {
        if (message)
            ordered.append(message);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &left, const auto &right) {
        return received::serverMessageId(*left) < received::serverMessageId(*right);
    });
    const LocalMessagesStorageInterface::_ChatGap gap = catchUps_.value(chatId).gap;
    const SenderKey newest(gap.newestSenderHash, gap.newestSenderMessageId);
    qint64 after = gap.afterServerMessageId;
    bool reachedNewest = false;
    const bool pack = localMessagesStorage_->beginProcessingMessagePack();
    for (const std::shared_ptr<DownloadedMessage> &message : qAsConst(ordered)) {
        after = qMax(after, received::serverMessageId(*message));
        reachedNewest = reachedNewest || SenderKey(message->senderHash, received::senderMessageId(*message)) == newest;
        // Service messages come by their own road, the unread service messages of the device.
        if (!message->mimeType.contains("service"))
            chatMessageReceived(*message, true, nullptr);
    }
    // A page with nothing after the gap's start ends it too: the named message is gone.
    const bool filled = reachedNewest || after <= gap.afterServerMessageId;
    if (filled) {
        if (!localMessagesStorage_->removeChatGap(chatId))
            qCWarning(lcUserMessagesModel).noquote() << logName() << "takeCatchUpPage"
                                                     << "gap kept, chat:" << chatId;
    } else {
        catchUps_[chatId].gap.afterServerMessageId = after;
        saveChatGap(catchUps_.value(chatId).gap);
    }
    if (pack)
        localMessagesStorage_->endProcessingMessagePack();
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "takeCatchUpPage chat:" << chatId << "messages:" << ordered.size() << "filled:" << filled;
    if (filled)
        finishCatchUp(chatId);
    else
        requestCatchUpPage(chatId);
    return true;
}

bool UserMessagesModel::holdForCatchUp(const MessagePtr &record, bool announce)
{
    const auto catchUp = catchUps_.find(record->chatId);
    if (catchUp == catchUps_.end())
        return false;
    // A page of older history, stored without a word, stays so.
    if (!announce && record->serverMessageId <= catchUp->gap.afterServerMessageId)
        return false;
    catchUp->held.insert(record->serverMessageId, record->id);
    return true;
}

void UserMessagesModel::finishCatchUp(qint64 chatId)
{
    announceHeld(catchUps_.take(chatId).held);
}

void UserMessagesModel::announceHeld(const QMap<qint64, qint64> &held)
{
    // In the server's order; one deleted meanwhile is not announced.
    for (const qint64 id : held) {
        if (const MessagePtr message = getMessageById(id))
            emit callbackMessageAdded(message->chatId, id);
    }
}

void UserMessagesModel::dropCatchUp(qint64 chatId)
{
    const auto catchUp = catchUps_.find(chatId);
    if (catchUp == catchUps_.end())
        return;
    catchUpRequests_.remove(catchUp->requestId);
    catchUps_.erase(catchUp);
    if (!localMessagesStorage_->removeChatGap(chatId))
        qCWarning(lcUserMessagesModel).noquote() << logName() << "dropCatchUp"
                                                 << "gap kept, chat:" << chatId;
}
