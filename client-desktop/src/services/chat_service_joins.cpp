// The chat service's joins: the comments chat of a message or of a link, and a chat joined by its
// id. Each caller hears once: the chat the core answers, or 0 when it cannot be asked.
#include "entries/message_entry.h"
#include "interfaces/i_message_repository.h"
#include "registry/registry.h"
#include "repositories/chat_repository.h"
#include "services/chat_service.h"
#include "services/chat_service_log.h"

bool ChatService::getChatByParentUrl(const QString &url, const QString &referrer, bool join, Delegate<long long> answer)
{
    // Whatever the result, the caller gets the chat the core names (0 when there is none).
    const Chats::GetChatByParentUrlResultDelegate found(
        this, [answer](CoreApi::GetChatResult, long long chatId) { answer(chatId); });
    return queueToChats(
        [url, referrer, join, found](Chats &chats) { chats.requestGetChatByParentUrl(url, referrer, join, found); },
        [answer] { answer(0); });
}

void ChatService::requestJoinChatByMessageId(qint64 chatId, qint64 messageId, Delegate<long long> answer)
{
    qCDebug(lcChatService) << objectName() << "requestJoinChatByMessageId"
                           << "chatId" << chatId << "messageId" << messageId;
    const auto *messages = Registry::object<IMessageRepository>();
    if (messages == nullptr) {
        critical("requestJoinChatByMessageId", "Message repository is not available!");
        answer(0);
        return;
    }
    // Only an entry already shown can carry a comments link; nothing is loaded for it.
    const QSharedPointer<MessageEntry> entry = messages->findMessage(messageId);
    const QString url = entry ? entry->commentsReferenceUrl() : QString();
    if (url.isEmpty()) {
        answer(0);
        return;
    }
    if (!getChatByParentUrl(url, entry->referrer(), false, answer)) {
        critical("requestJoinChatByMessageId", "Chat manager is not available!");
        answer(0);
    }
}

void ChatService::requestJoinChatByUrl(const QString &commentsUrl, const QString &referrerUrl,
                                       Delegate<long long> answer)
{
    if (!getChatByParentUrl(commentsUrl, referrerUrl, true, answer)) {
        critical("requestJoinChatByUrl", "Chat manager is not available!");
        answer(0);
    }
}

void ChatService::requestJoinByChatId(qint64 chatId)
{
    // Only a join is announced; the presenter's join action stays as it was after a refusal.
    const Chats::JoinChatByChatIdResultDelegate joined(this, [this](CoreApi::GetChatResult result, long long joinedId) {
        if (result != CoreApi::GetChatResult::Ok)
            return;
        if (auto *chats = Registry::object<ChatRepository>())
            emit chats->chatJoined(joinedId, true);
        else
            critical("requestJoinByChatId", "Chat repository is not available!");
    });
    // The core is asked on its own thread, after this call has returned.
    if (!queueToChats([chatId, joined](Chats &chats) { chats.requestJoinChatByChatId(chatId, joined); }))
        critical("requestJoinByChatId", "Chat manager is not available!");
}
