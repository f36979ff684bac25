#include "repositories/chat_repository.h"

#include "base/gui_affinity.h"
#include "repositories/chat_repository_log.h"

#include "core/utils/async_utils.h"
#include "core/utils/delegate.h"

// The chat repository's requests to the core. Each is posted to the API root, so the core runs them
// in the order they were made; answers come back to this
// object through a delegate and are dropped once it is gone.

CoreApi::ChatDraftV2 ChatRepository::toChatDraft(const Draft &draft)
{
    CoreApi::ChatDraftV2 stored;
    stored.text = draft.text;
    stored.textEntities = draft.textEntities;
    // A draft can be one thing at a time; a reply outranks an edit.
    if (draft.replyId != 0) {
        stored.type = 1;
        stored.messageId = draft.replyId;
    } else if (draft.editId != 0) {
        stored.type = 2;
        stored.messageId = draft.editId;
    }
    return stored;
}

void ChatRepository::postToCore(std::function<void(CoreApi::ChatsGeneratedInterface &)> &&request,
                                std::function<void()> &&rootGone)
{
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return;
    postCall(coreApi.get(), [weakApi = coreApi_, request = std::move(request), rootGone = std::move(rootGone)] {
        const auto root = weakApi.lock();
        if (!root) {
            if (rootGone)
                rootGone();
            return;
        }
        if (const auto chats = root->createChatsManager())
            request(*chats);
    });
}

void ChatRepository::requestUpdateDraftStruct(long long chatId, const Draft &draft)
{
    GUI_THREAD_ONLY();
    const auto unableToStore = [] { qCWarning(lcChatRepository) << "Unable to update chat draft!"; };
    postToCore(
        [chatId, stored = toChatDraft(draft), unableToStore](CoreApi::ChatsGeneratedInterface &chats) {
            if (!chats.updateChatDraftV2Struct(chatId, stored))
                unableToStore();
        },
        unableToStore);
}

void ChatRepository::requestChatList()
{
    GUI_THREAD_ONLY();
    // The list is read on the core's thread like every other answer, and announced here.
    const Delegate<const QList<qint64> &> answer(
        this, [this](const QList<qint64> &chatIds) { emit chatListLoaded(chatIds); });
    postToCore([answer](CoreApi::ChatsGeneratedInterface &chats) { answer(chats.getChatsList()); });
}

void ChatRepository::requestTotalUnreadMessageCount()
{
    GUI_THREAD_ONLY();
    const Delegate<int> answer(this, [this](int count) { emit totalUnreadMessageCountChanged(count); });
    postToCore([answer](CoreApi::ChatsGeneratedInterface &chats) { answer(chats.getTotalUnreadMessagesCount()); });
}
