#include "repositories/chat_repository.h"

#include "base/gui_affinity.h"
#include "repositories/chat_repository_log.h"

// The chat repository's requests to the core. Each is posted to the API root, so the core runs them
// in the order they were made; answers come back to this object and are dropped once it is gone.

namespace {

using Chats = CoreApi::ChatsGeneratedInterface;

} // namespace

CoreApi::ChatDraftV2 ChatRepository::toChatDraft(const Draft &draft)
{
    CoreApi::ChatDraftV2 stored;
    stored.text = draft.text;
    stored.textEntities = draft.textEntities;
    // A draft can be one thing at a time; a reply outranks an edit.
    if (draft.replyId != 0) {
        stored.type = DraftOfReply;
        stored.messageId = draft.replyId;
    } else if (draft.editId != 0) {
        stored.type = DraftOfEdit;
        stored.messageId = draft.editId;
    }
    return stored;
}

void ChatRepository::requestUpdateDraftStruct(long long chatId, const Draft &draft)
{
    GUI_THREAD_ONLY();
    core_.run(CoreAreas::chats, [chatId, stored = toChatDraft(draft)](Chats *chats) {
        if (chats != nullptr && !chats->updateChatDraftV2Struct(chatId, stored))
            qCWarning(lcChatRepository) << "Unable to update chat draft!";
    });
}

void ChatRepository::requestChatList()
{
    GUI_THREAD_ONLY();
    // The list is read on the core's thread like every other answer, and announced here.
    core_.request(
        CoreAreas::chats, onlyWithArea([](Chats &chats) { return chats.getChatsList(); }),
        [](ChatRepository &repository, const QList<qint64> &chatIds) { emit repository.chatListLoaded(chatIds); });
}

void ChatRepository::requestTotalUnreadMessageCount()
{
    GUI_THREAD_ONLY();
    core_.request(CoreAreas::chats, onlyWithArea([](Chats &chats) { return chats.getTotalUnreadMessagesCount(); }),
                  [](ChatRepository &repository, int count) { emit repository.totalUnreadMessageCountChanged(count); });
}
