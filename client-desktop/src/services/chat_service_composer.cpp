// The chat service's operations for the message composer: the members a typed "@" term may
// mention, and the attachment limits that the share helper judges files against.
#include "services/chat_service.h"

#include "base/core_post.h"

void ChatService::requestSuggestedMentions(qint64 chatId, const QString &partOfName,
                                           Delegate<const CoreApi::Int64ListResult &> answer)
{
    // Answered in every case, so that a suggestion list waiting for it always closes.
    const CoreApi::Int64ListResult failed {CoreApi::APIResult::InvalidId, {}};
    CorePost::toArea(
        chats_,
        [chatId, partOfName](Chats &area, const auto &suggested) {
            suggested(area.getChatSuggestedContacts(chatId, partOfName));
        },
        OnceAnswer(answer, failed));
}

void ChatService::requestShareHelperConstants(Delegate<long long, short> answer)
{
    queueToChats([answer](CoreApi::ChatsGeneratedInterface &chats) {
        answer(static_cast<long long>(chats.getSendChatAttachSizeMax()),
               static_cast<short>(chats.getSendChatAttachCountMax()));
    });
}
