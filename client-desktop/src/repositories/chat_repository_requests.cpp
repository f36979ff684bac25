#include "repositories/chat_repository.h"

#include "base/gui_affinity.h"
#include "repositories/chat_repository_log.h"

#include <QDebug>

// The chat repository's requests to the core. Each is posted to the API root, so the core runs them
// in the order they were made; answers come back to this object and are dropped once it is gone.
// The changes of a chat answer as the core's events (chat_repository_events.cpp); the clear, the
// join link and the instant view answer here.

namespace {

using Chats = CoreApi::ChatsGeneratedInterface;

// A request whose answer, if any, comes as the core's events: the work runs on the chats area.
template<typename Work> void runOnChats(const CoreSide<ChatRepository> &core, Work work)
{
    core.run(CoreAreas::chats, [work = std::move(work)](Chats *chats) {
        if (chats != nullptr)
            work(*chats);
    });
}

// A continuation the core calls on its thread: apply(repository, its arguments) runs here on the
// GUI thread, while the repository lives.
template<typename Continuation, typename Apply>
Continuation answeredHere(const CoreSide<ChatRepository> &core, Apply apply)
{
    return Continuation::direct([core, apply](auto... arguments) {
        core.post([apply, arguments...](ChatRepository &repository) { apply(repository, arguments...); });
    });
}

QString resultName(CoreApi::IVForCommentsChatResult result)
{
    switch (result) {
    case CoreApi::IVForCommentsChatResult::Ok:
        return QStringLiteral("Ok");
    case CoreApi::IVForCommentsChatResult::InvalidId:
        return QStringLiteral("InvalidId");
    case CoreApi::IVForCommentsChatResult::InvalidReferrer:
        return QStringLiteral("InvalidReferrer");
    case CoreApi::IVForCommentsChatResult::NetworkError:
        return QStringLiteral("NetworkError");
    }
    return QStringLiteral("::CoreApi::IVForCommentsChatResult(<Invalid>)");
}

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

void ChatRepository::requestDeleteChat(long long chatId)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId](Chats &chats) { chats.requestDeleteChat(chatId); });
}

void ChatRepository::requestCloseGroup(long long chatId)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId](Chats &chats) { chats.requestCloseChat(chatId); });
}

void ChatRepository::requestLeaveGroup(long long chatId)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId](Chats &chats) { chats.requestLeaveChat(chatId); });
}

void ChatRepository::requestDeleteAndLeaveGroup(long long chatId)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId](Chats &chats) { chats.requestDeleteAndLeaveChat(chatId); });
}

void ChatRepository::requestDeleteAndCloseGroup(long long chatId)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId](Chats &chats) { chats.requestDeleteAndCloseChat(chatId); });
}

void ChatRepository::requestChatInfoUpdate(long long chatId)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId](Chats &chats) { chats.requestChatInfoUpdate(chatId); });
}

void ChatRepository::requestAddMembersToChat(long long chatId, const QList<long long> &contactIds)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId, contactIds](Chats &chats) { chats.requestAddMembersToChat(chatId, contactIds); });
}

void ChatRepository::requestRemoveMembersFromChat(long long chatId, const QList<long long> &contactIds)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId, contactIds](Chats &chats) { chats.requestRemoveMembersFromChat(chatId, contactIds); });
}

void ChatRepository::requestSetChatAdmin(long long chatId, long long contactId, bool set)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId, contactId, set](Chats &chats) { chats.requestSetChatAdmin(chatId, contactId, set); });
}

void ChatRepository::requestUpdateGroupName(long long chatId, const QString &name)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId, name](Chats &chats) { chats.requestUpdateChatName(chatId, name); });
}

// The core takes the big image first.
void ChatRepository::requestUpdateGroupAvatar(long long chatId, const QByteArray &smallAvatar,
                                              const QByteArray &bigAvatar)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId, smallAvatar, bigAvatar](Chats &chats) {
        chats.requestUpdateChatAvatarV2(chatId, bigAvatar, smallAvatar);
    });
}

void ChatRepository::requestUpdateGroupNameAndAvatar(long long chatId, const QString &name,
                                                     const QByteArray &smallAvatar, const QByteArray &bigAvatar)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [chatId, name, smallAvatar, bigAvatar](Chats &chats) {
        chats.requestUpdateChatNameAndAvatarV2(chatId, name, bigAvatar, smallAvatar);
    });
}

void ChatRepository::requestClearChatMessages(long long chatId)
{
    GUI_THREAD_ONLY();
    // A core that went away meanwhile cleared nothing, and the chat's screen hears so.
    core_.requestAlwaysAnswered(
        CoreAreas::chats, [chatId](Chats *chats) { return chats != nullptr && chats->clearChatMessages(chatId); },
        [chatId](ChatRepository &repository, bool result) { repository.handleClearChatMessages(chatId, result); });
}

void ChatRepository::handleClearChatMessages(unsigned long long chatId, bool result)
{
    GUI_THREAD_ONLY();
    if (!result)
        qWarning() << "handleClearChatMessages"
                   << "Failed to clear messages for chat#" << chatId;
    emit clearChatMessagesResult(getChatById(qint64(chatId)), result);
}

void ChatRepository::requestChatJoinUrl(long long chatId)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [core = core_, chatId](Chats &chats) {
        chats.requestChatJoinUrl(
            chatId,
            answeredHere<Chats::ChatJoinUrlResultDelegate>(
                core, [chatId](ChatRepository &repository, CoreApi::ChatJoinUrlResult result, const QString &url) {
                    emit repository.chatJoinUrl(chatId, result, url);
                }));
    });
}

void ChatRepository::requestChatIVInfo(long long chatId)
{
    GUI_THREAD_ONLY();
    runOnChats(core_, [core = core_, chatId](Chats &chats) {
        chats.requestIVForCommentsChat(chatId,
                                       answeredHere<Chats::IVForCommentsChatResultDelegate>(
                                           core,
                                           [chatId](ChatRepository &repository, CoreApi::IVForCommentsChatResult result,
                                                    const CoreApi::IVUrlInfo &info) {
                                               if (result != CoreApi::IVForCommentsChatResult::Ok) {
                                                   qCWarning(lcChatRepository).noquote()
                                                       << "Unable to get IV info for " << chatId << ":"
                                                       << resultName(result);
                                                   return;
                                               }
                                               emit repository.chatIVInfoLoaded(chatId, toResolvedUrlInfo(info));
                                           }));
    });
}
