#include "base/gui_affinity.h"
#include "messages/message_repository.h"

#include <QDebug>
#include <QSet>

// The message repository's two list queries of a chat: the text search, whose found messages are
// gathered where the core answers and cached here before the caller hears of them, and the listing
// of a chat's messages of one kind, which hands back ids only.

namespace {

using Chats = CoreApi::ChatsGeneratedInterface;

// The attachment listing's fixed window.
constexpr qint64 kAttachmentsFrom = 0;
constexpr qint64 kAttachmentsLimit = 999;

// The found ids as the GUI side takes them: each once, in the core's order, at most limit of them.
QList<qint64> distinctUpTo(const QList<qint64> &ids, qint64 limit)
{
    QList<qint64> kept;
    QSet<qint64> seen;
    for (const qint64 id : ids) {
        if (kept.size() >= limit)
            break;
        if (!seen.contains(id)) {
            seen.insert(id);
            kept.append(id);
        }
    }
    return kept;
}

} // namespace

void MessageRepository::requestMessagesSearch(qint64 chatId, const QString &searchText, qint64 fromMsgId, qint64 limit,
                                              const SearchMessagesDelegate &delegate)
{
    GUI_THREAD_ONLY();
    if (limit < 1) {
        qCWarning(lcMessageRepository) << objectName() << "requestMessagesSearch"
                                       << "Invalid messages count";
        return;
    }
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestMessagesSearch"
                                        << "Chat manager is not available!";
        return;
    }
    core_.run(CoreAreas::chats, [core = core_, chatId, searchText, fromMsgId, limit, delegate](Chats *chats) {
        if (chats == nullptr)
            return;
        // The core answers on its own thread, where the found messages are gathered at once.
        const auto answer = Chats::SearchChatMessagesDelegate::direct(
            [core, limit, delegate](const CoreApi::IntResult &res, long long answeredChat, long long answeredFrom,
                                    long long answeredLimit, const QList<long long> &found) {
                onMessagesSearch_nonGUI(core, res, answeredChat, answeredFrom, answeredLimit, found, limit, delegate);
            });
        chats->requestSearchChatMessages(chatId, searchText, fromMsgId, limit, answer);
    });
}

void MessageRepository::onMessagesSearch_nonGUI(const CoreSide<MessageRepository> &core, const CoreApi::IntResult &res,
                                                qint64 chatId, qint64 fromMsgId, qint64 limit,
                                                QList<qint64> foundMessages, qint64 askedLimit,
                                                const SearchMessagesDelegate &delegate)
{
    if (res.result != CoreApi::APIResult::Ok)
        qCWarning(lcMessageRepository) << "onMessagesSearch_nonGUI"
                                       << "Search failed!" << res.result << "in chat" << chatId
                                       << "fromMsgId:" << fromMsgId << "limit:" << limit;
    // More than was asked for would push the first found entries out of the cache again.
    foundMessages = distinctUpTo(foundMessages, askedLimit);
    core.readNow(
        CoreAreas::chats,
        [core, foundMessages](Chats *chats) {
            QList<MessageEntry::GhostDataType> ghosts;
            if (chats == nullptr)
                return ghosts;
            ghosts.reserve(foundMessages.size());
            for (const qint64 messageId : foundMessages)
                ghosts.append(fetchMessageGhostData_nonGUI(messageId, *chats, core));
            return ghosts;
        },
        [chatId, fromMsgId, limit, delegate](MessageRepository &repository,
                                             const QList<MessageEntry::GhostDataType> &ghosts) {
            repository.handleFoundMessages(chatId, fromMsgId, limit, ghosts, delegate);
        });
}

void MessageRepository::handleFoundMessages(qint64 chatId, qint64 fromMsgId, qint64 limit,
                                            const QList<MessageEntry::GhostDataType> &ghosts,
                                            const SearchMessagesDelegate &delegate)
{
    GUI_THREAD_ONLY();
    QList<qint64> delivered;
    delivered.reserve(ghosts.size());
    for (const MessageEntry::GhostDataType &ghost : ghosts) {
        // A message deleted meanwhile, or one of another chat, has no row to show here.
        if (ghost.chatId.result != CoreApi::APIResult::Ok || ghost.chatId.value != chatId)
            continue;
        cacheEntry(ghost);
        delivered.append(ghost.messageId);
    }
    delegate(chatId, fromMsgId, limit, delivered);
}

void MessageRepository::requestAttachmentsByType(qint64 chatId, const CoreApi::SearchFilter &filter,
                                                 const SearchMessagesDelegate &delegate)
{
    GUI_THREAD_ONLY();
    if (!core_.reach(CoreAreas::chats)) {
        qCCritical(lcMessageRepository) << objectName() << "requestAttachmentsByType"
                                        << "Chat manager is not available!";
        return;
    }
    // Bound to the repository: delivered here, and only while it lives.
    const Chats::SearchChatMessagesDelegate answer(
        this,
        [delegate](const CoreApi::IntResult &result, long long answeredChat, long long answeredFrom,
                   long long answeredLimit, const QList<long long> &found) {
            onAttachmentsByType_nonGUI(result, answeredChat, answeredFrom, answeredLimit, found, delegate);
        });
    core_.run(CoreAreas::chats, [chatId, filter, answer](Chats *chats) {
        if (chats != nullptr)
            chats->requestSearchChatMessagesV2(chatId, filter, kAttachmentsFrom, kAttachmentsLimit, answer);
    });
}

void MessageRepository::onAttachmentsByType_nonGUI(const CoreApi::IntResult &result, qint64 chatId,
                                                   qint64 fromMessageId, qint64 limit, QList<qint64> foundMessages,
                                                   const SearchMessagesDelegate &delegate)
{
    GUI_THREAD_ONLY();
    if (result.result != CoreApi::APIResult::Ok) {
        qCWarning(lcMessageRepository) << "onAttachmentsByType_nonGUI"
                                       << "Core call failed!" << result.result;
        return;
    }
    delegate(chatId, fromMessageId, limit, foundMessages);
}
