#include "repositories/chat_repository.h"

#include "base/gui_affinity.h"

#include <QDebug>

// The chat repository's requests about links. Their answers come back to this object, dropped once
// it is gone, and go on to the link service through the handlers the root set.

void ChatRepository::requestProcessUrl(const QString &url)
{
    GUI_THREAD_ONLY();
    if (url.isEmpty()) {
        qWarning() << Q_FUNC_INFO << "Internal error";
        return;
    }
    core_.run(CoreAreas::chats, [core = core_, url](CoreApi::ChatsGeneratedInterface *chats) {
        if (chats == nullptr)
            return;
        chats->requestProcessUrl(url,
                                 CoreApi::ChatsGeneratedInterface::ProcessUrlResultDelegate::direct(
                                     [core](CoreApi::ProcessUrlResult result, const CoreApi::ProcessUrlInfo &info) {
                                         core.post([result, info](ChatRepository &repository) {
                                             if (repository.linkHandlers_.processed)
                                                 repository.linkHandlers_.processed(result, info);
                                         });
                                     }));
    });
}

void ChatRepository::requestChatJoin(const QString &url, long long messageId)
{
    GUI_THREAD_ONLY();
    const QString referrer
        = linkHandlers_.referrerOf && messageId != 0 ? linkHandlers_.referrerOf(messageId) : QString();
    core_.run(CoreAreas::chats, [core = core_, url, referrer](CoreApi::ChatsGeneratedInterface *chats) {
        if (chats == nullptr)
            return;
        // Found, not joined: the user looks at the chat first.
        chats->requestGetChatByJoinUrl(url, referrer, false,
                                       CoreApi::ChatsGeneratedInterface::GetChatByJoinUrlResultDelegate::direct(
                                           [core](CoreApi::GetChatResult result, long long chatId) {
                                               core.post([result, chatId](ChatRepository &repository) {
                                                   repository.onChatOfJoinLink(result, chatId);
                                               });
                                           }));
    });
}

void ChatRepository::onChatOfJoinLink(CoreApi::GetChatResult result, qint64 chatId)
{
    GUI_THREAD_ONLY();
    const bool found = result == CoreApi::GetChatResult::Ok || result == CoreApi::GetChatResult::AlreadyJoined;
    if (found && chatId != 0) {
        if (linkHandlers_.openChat)
            linkHandlers_.openChat(chatId);
        return;
    }
    // A found chat without an id is none the window could show.
    if (linkHandlers_.joinFailed)
        linkHandlers_.joinFailed(found ? CoreApi::GetChatResult::NotFound : result);
}
