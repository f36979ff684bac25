#include "base/gui_affinity.h"
#include "messages/message_repository.h"

#include <QDebug>

// The message repository's timeline pages: the request to the core, the gathering of every page
// message (and of the messages they reply to outside the page) where the core answers, and the GUI
// step that caches them all before the caller hears of the page.

namespace {

using Chats = CoreApi::ChatsGeneratedInterface;

// A page the core read, from the server or, when the server failed, from the local store.
bool pageRead(qint32 result)
{
    using Result = CoreApi::GetChatMessagesResult;
    return result == qint32(Result::Ok) || result == qint32(Result::ErrorResultFromCache);
}

} // namespace

qint64 MessageRepository::requestFetchChatMessages(qint64 chatId, const FetchOptions &options,
                                                   const FetchDelegate &delegate)
{
    GUI_THREAD_ONLY();
    if (options.count <= 0) {
        qCWarning(lcMessageRepository) << objectName() << "requestFetchChatMessages"
                                       << "Invalid messages count";
        return 0;
    }
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestFetchChatMessages"
                                        << "Chat manager is not available!";
        return 0;
    }
    const qint64 requestId = ++lastRequestId_;
    core_.run(CoreAreas::chats, [core = core_, chatId, options, requestId, delegate](Chats *chats) {
        if (chats == nullptr)
            return;
        // The core answers on its own thread, where the page is gathered at once. The answer is
        // this request's even when it carries no id (a cancelled one).
        const auto answer = Chats::ChatMessagesResultDelegateV4::direct(
            [core, chatId, options, delegate, requestId](const CoreApi::MessagesIdsResultV2 &result) {
                core.readNow(
                    CoreAreas::chats, [core, result](Chats *area) { return fetchPage_nonGUI(result, area, core); },
                    [chatId, options, result, delegate, requestId](MessageRepository &repository,
                                                                   const QList<MessageEntry::GhostDataType> &ghosts) {
                        repository.handleFetchedPage(chatId, options, result, ghosts, delegate, requestId);
                    });
            });
        chats->requestChatMessagesFromMessageV5(requestId, chatId, options.relativeMessage, options.referenceMessageId,
                                                options.offset, options.count, answer);
    });
    return requestId;
}

std::optional<QList<MessageEntry::GhostDataType>>
MessageRepository::fetchPage_nonGUI(const CoreApi::MessagesIdsResultV2 &result, Chats *chats,
                                    const CoreSide<MessageRepository> &core)
{
    if (chats == nullptr) {
        qCCritical(lcMessageRepository) << QStringLiteral("MessageRepository") << "fetchPage_nonGUI"
                                        << "Chat manager is not available!";
        return std::nullopt;
    }
    QList<MessageEntry::GhostDataType> ghosts;
    ghosts.reserve(result.messagesIds.size());
    for (const qint64 messageId : result.messagesIds) {
        ghosts.append(fetchMessageGhostData_nonGUI(messageId, *chats, core));
        const CoreApi::Int64Result &reply = ghosts.last().replyMessageId;
        // A reply inside the page is gathered as a page message; one outside is gathered once for
        // every page message that replies to it, and never followed further.
        if (reply.result == CoreApi::APIResult::Ok && reply.value != 0 && reply.value != -1
            && !result.messagesIds.contains(reply.value))
            ghosts.append(fetchMessageGhostData_nonGUI(reply.value, *chats, core));
    }
    return ghosts;
}

void MessageRepository::handleFetchedPage(qint64 chatId, FetchOptions options,
                                          const CoreApi::MessagesIdsResultV2 &result,
                                          const QList<MessageEntry::GhostDataType> &ghosts,
                                          const FetchDelegate &delegate, qint64 requestId)
{
    GUI_THREAD_ONLY();
    FetchResult page;
    page.ids = result.messagesIds;
    page.hasPrevious = result.hasMoreBefore;
    page.hasNext = result.hasMoreAfter;
    page.failed = !pageRead(result.result);
    // An anchor by kind (the last, the first unread) comes back as the message it was.
    if (result.position >= 0 && result.position < result.messagesIds.size())
        options.referenceMessageId = result.messagesIds.at(result.position);
    for (const MessageEntry::GhostDataType &ghost : ghosts)
        cacheEntry(ghost);
    delegate(chatId, options, page, requestId);
}
