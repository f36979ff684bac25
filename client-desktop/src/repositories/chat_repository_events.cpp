#include "repositories/chat_repository.h"

#include "base/gui_affinity.h"
#include "registry/client_root.h"
#include "repositories/chat_repository_log.h"
#include "repositories/mapper.h"
#include "services/interfaces/i_chat_service.h"

#include "core/utils/async_utils.h"
#include "core/utils/dcheck.h"

#include <QLoggingCategory>
#include <QThread>

// The chat repository's side of the core's chat events: the connections and their slots.

namespace {

template<typename Result> bool succeeded(Result result)
{
    return static_cast<int>(result) == 0;
}

} // namespace

void ChatRepository::makeConnections()
{
    const auto coreApi = coreApi_.lock();
    if (!coreApi)
        return;
    const auto chats = coreApi->createChatsManager();
    if (!chats)
        return;
    using C = CoreApi::ChatsGeneratedInterface;
    using R = ChatRepository;
    const C *sender = chats.get();
    // A _nonGUI slot runs on the emitting core thread, so that it reads the core there, and holds
    // the lifetime token meanwhile.
    const auto direct = Qt::DirectConnection;
    const LifetimeToken::Shared lifetime = lifetime_.share();
    const auto member = [this, lifetime](auto slot) { return lifetime.guard(this, slot); };
    const auto newChat = lifetime.guard(
        [this](qlonglong chatId) { onCallbackNewChatResult_nonGUI(chatId, CoreApi::NewChatResult(0)); });
    const auto membersChanged
        = lifetime.guard([this](qlonglong chatId) { onCallbackChatMembersChanged_nonGUI(chatId); });
    connect(sender, &C::callbackSingleChatCreated, this, newChat, direct);
    // The core opens a single chat itself for a text from someone without one, and says so only
    // this way: the chat list learns of the chat here.
    connect(sender, &C::callbackOpenSingleChatResult, this, newChat, direct);
    connect(sender, &C::callbackGroupChatCreated, this, newChat, direct);
    connect(sender, &C::callbackCreateGroupChatResult, this, member(&R::onCallbackNewChatResult_nonGUI), direct);
    connect(sender, &C::callbackCreateGroupChatV3Result, this, member(&R::onCallbackNewChatResult_nonGUI), direct);
    connect(sender, &C::callbackAddMembersToChat, this, membersChanged, direct);
    connect(sender, &C::callbackRemoveMembersFromChat, this, membersChanged, direct);
    connect(sender, &C::callbackMemberLeftChat, this, membersChanged, direct);
    connect(sender, &C::callbackMemberJoined, this, member(&R::onCallbackMemberJoined_nonGUI), direct);
    connect(sender, &C::callbackSetChatAdminResult, this, member(&R::onCallbackSetChatAdminResult_nonGUI), direct);
    connect(sender, &C::callbackSetChatAdmin, this, member(&R::onCallbackSetChatAdmin_nonGUI), direct);
    const auto closed = lifetime.guard(
        [this](qlonglong chatId) { onCallbackCloseChatResult_nonGUI(chatId, CoreApi::CloseChatResult(0)); });
    connect(sender, &C::callbackChatClosed, this, closed, direct);
    connect(sender, &C::callbackCloseChatResult, this, member(&R::onCallbackCloseChatResult_nonGUI), direct);
    const auto kicked = lifetime.guard(
        [this](qlonglong chatId) { onCallbackKickFromChatResult_nonGUI(chatId, CoreApi::LeaveChatResult(0)); });
    connect(sender, &C::callbackKickedFromChat, this, kicked, direct);
    connect(sender, &C::callbackLeaveChatResult, this, member(&R::onCallbackLeaveChatResult_nonGUI), direct);
    connect(sender, &C::callbackDeleteAndLeaveChatResult, this, member(&R::onCallbackDeleteAndLeaveChatResult_nonGUI),
            direct);
    connect(sender, &C::callbackDeleteAndCloseChatResult, this, member(&R::onCallbackDeleteAndCloseChatResult_nonGUI),
            direct);
    const auto updated = [this, lifetime](void (R::*slot)(qlonglong, CoreApi::UpdateChatResult)) {
        return lifetime.guard([this, slot](qlonglong chatId) { (this->*slot)(chatId, CoreApi::UpdateChatResult(0)); });
    };
    connect(sender, &C::callbackUpdateChatName, this, updated(&R::onCallbackUpdateChatNameResult_nonGUI), direct);
    connect(sender, &C::callbackUpdateChatNameResult, this, member(&R::onCallbackUpdateChatNameResult_nonGUI), direct);
    connect(sender, &C::callbackUpdateChatAvatar, this, updated(&R::onCallbackUpdateChatAvatarResult_nonGUI), direct);
    connect(sender, &C::callbackUpdateChatAvatarV2Result, this, member(&R::onCallbackUpdateChatAvatarResult_nonGUI),
            direct);
    connect(sender, &C::callbackUpdateChatNameAndAvatar, this,
            updated(&R::onCallbackUpdateChatNameAndAvatarResult_nonGUI), direct);
    connect(sender, &C::callbackUpdateChatNameAndAvatarV2Result, this,
            member(&R::onCallbackUpdateChatNameAndAvatarResult_nonGUI), direct);
    connect(sender, &C::callbackChatMuteChanged, this, member(&R::onCallbackChatMuteChanged_nonGUI), direct);
    connect(sender, &C::callbackUpdateChatUnread, this, member(&R::onCallbackUpdateChatUnread_nonGUI), direct);
    connect(sender, &C::callbackDeleteChatResult, this, &R::onCallbackDeleteChatResult, Qt::QueuedConnection);
    connect(sender, &C::callbackChatDeletedOnOtherDevice, this, &R::onCallbackChatDeletedOnOtherDevice,
            Qt::QueuedConnection);
    connect(sender, &C::callbackChatClosedAndDeleted, this, &R::onCallbackChatClosedAndDeleted, Qt::QueuedConnection);
    connect(sender, &C::callbackChatDraftChanged, this, &R::onChatDraftChanged, Qt::QueuedConnection);
    connect(sender, &C::callbackMyChatRoleChanged, this, &R::onMyChatRoleChanged);
    connect(sender, &C::callbackTotalUnreadMessagesCountChanged, this, &R::totalUnreadMessageCountChanged);
    // The core service's start is connected by the application root, which holds that service.
}

std::shared_ptr<CoreApi::ChatsGeneratedInterface> ChatRepository::chats_nonGUI(int line) const
{
    const auto root = coreApi_.lock();
    if (!root)
        return nullptr;
    DCHECK(QThread::currentThread() == root->thread()) << "Can't fetch data from non-core thread" << line;
    return root->createChatsManager();
}

void ChatRepository::postHere_nonGUI(std::function<void()> &&work, bool named)
{
    postCall(this, std::move(work), named ? objectName().toStdString() : std::string());
}

void ChatRepository::onCallbackNewChatResult_nonGUI(qlonglong chatId, CoreApi::NewChatResult result)
{
    if (coreApi_.expired())
        return;
    const ChatDTO data = fetchChatData_nonGUI(chatId, chats_nonGUI(__LINE__));
    postHere_nonGUI(
        [this, data, result] {
            const QSharedPointer<Chat> chat = getChatById(data.id);
            // A record that is loading or loaded has its own answer coming or in hand.
            if (chat && chat->isGhost()) {
                chat->markLoading();
                Mapper::map(chat, data);
            }
            emit newChatResult(chat, result);
        },
        true);
}

void ChatRepository::onCallbackChatMembersChanged_nonGUI(qlonglong chatId)
{
    const auto chats = chats_nonGUI(__LINE__);
    if (!chats)
        return;
    const CoreApi::Int64ListResult members = chats->getChatMembersList(chatId);
    if (!succeeded(members.result))
        return;
    QList<CoreApi::ChatMemberInfoResult> infos;
    for (const qint64 memberId : members.value) {
        if (const auto area = chats_nonGUI(__LINE__))
            infos.append(area->getChatMemberInfo(chatId, memberId));
    }
    postHere_nonGUI(
        [this, chatId, members, infos] {
            if (Mapper::updateChatMembers(findChat(chatId), members, infos))
                emit chatMembersChanged(chatId);
        },
        true);
}

void ChatRepository::onCallbackMemberJoined_nonGUI(qlonglong chatId, qlonglong contactId)
{
    Q_UNUSED(contactId)
    onCallbackChatMembersChanged_nonGUI(chatId);
}

void ChatRepository::onCallbackSetChatAdmin_nonGUI(qlonglong chatId, qlonglong contactId,
                                                   CoreApi::ChatMemberRole newRole)
{
    Q_UNUSED(contactId)
    Q_UNUSED(newRole)
    onCallbackChatMembersChanged_nonGUI(chatId);
}

void ChatRepository::onCallbackKickFromChatResult_nonGUI(qlonglong chatId, CoreApi::LeaveChatResult result)
{
    if (succeeded(result))
        onCallbackChatMembersChanged_nonGUI(chatId);
}

void ChatRepository::onCallbackSetChatAdminResult_nonGUI(qlonglong chatId, CoreApi::SetAdminResult result)
{
    if (coreApi_.expired())
        return;
    if (succeeded(result))
        onCallbackChatMembersChanged_nonGUI(chatId);
    postHere_nonGUI([this, chatId, result] { emit setChatAdminResult(getChatById(chatId), result); }, true);
}

void ChatRepository::onCallbackCloseChatResult_nonGUI(qlonglong chatId, CoreApi::CloseChatResult result)
{
    if (coreApi_.expired())
        return;
    if (succeeded(result))
        onCallbackChatMembersChanged_nonGUI(chatId);
    postHere_nonGUI([this, chatId, result] { emit closeGroupResult(getChatById(chatId), result); }, true);
}

void ChatRepository::onCallbackLeaveChatResult_nonGUI(qlonglong chatId, CoreApi::LeaveChatResult result)
{
    if (coreApi_.expired())
        return;
    if (succeeded(result))
        onCallbackChatMembersChanged_nonGUI(chatId);
    postHere_nonGUI(
        [this, chatId, result] {
            emit leaveGroupResult(getChatById(chatId), result);
            if (succeeded(result))
                onCallbackDeleteChatResult(chatId, CoreApi::DeleteChatResult(0));
        },
        true);
}

void ChatRepository::onCallbackDeleteAndCloseChatResult_nonGUI(qlonglong chatId, CoreApi::CloseChatResult result)
{
    if (coreApi_.expired())
        return;
    onCallbackCloseChatResult_nonGUI(chatId, result);
    postHere_nonGUI(
        [this, chatId, result] {
            if (succeeded(result))
                onCallbackDeleteChatResult(chatId, CoreApi::DeleteChatResult(0));
        },
        true);
}

void ChatRepository::onCallbackDeleteAndLeaveChatResult_nonGUI(qlonglong chatId, CoreApi::LeaveChatResult result)
{
    if (coreApi_.expired())
        return;
    // The leave's own answer already deletes once; this one is the delete the user asked for.
    onCallbackLeaveChatResult_nonGUI(chatId, result);
    postHere_nonGUI(
        [this, chatId, result] {
            if (succeeded(result))
                onCallbackDeleteChatResult(chatId, CoreApi::DeleteChatResult(0));
        },
        true);
}

void ChatRepository::onCallbackUpdateChatNameResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result)
{
    const auto chats = chats_nonGUI(__LINE__);
    if (!chats)
        return;
    const CoreApi::StringResult name = chats->getChatName(chatId);
    postHere_nonGUI(
        [this, chatId, result, name] {
            if (!succeeded(result)) {
                emit chatUpdateError(chatId);
                return;
            }
            applyChatName(chatId, name);
        },
        false);
}

void ChatRepository::onCallbackUpdateChatAvatarResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result)
{
    const auto chats = chats_nonGUI(__LINE__);
    if (!chats)
        return;
    const CoreApi::BoolResult avatarEmpty = chats->isChatSmallAvatarEmpty(chatId);
    postHere_nonGUI(
        [this, chatId, result, avatarEmpty] {
            if (!succeeded(result)) {
                emit chatUpdateError(chatId);
                return;
            }
            applyChatAvatar(chatId, avatarEmpty);
        },
        false);
}

void ChatRepository::onCallbackUpdateChatNameAndAvatarResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result)
{
    const auto chats = chats_nonGUI(__LINE__);
    if (!chats)
        return;
    const CoreApi::StringResult name = chats->getChatName(chatId);
    const CoreApi::BoolResult avatarEmpty = chats->isChatSmallAvatarEmpty(chatId);
    postHere_nonGUI(
        [this, chatId, result, name, avatarEmpty] {
            if (!succeeded(result)) {
                emit chatUpdateError(chatId);
                return;
            }
            applyChatName(chatId, name);
            applyChatAvatar(chatId, avatarEmpty);
        },
        false);
}

void ChatRepository::applyChatName(qlonglong chatId, const CoreApi::StringResult &name)
{
    if (Mapper::updateChatName(findChat(chatId), name))
        emit chatNameChanged(chatId);
}

void ChatRepository::applyChatAvatar(qlonglong chatId, const CoreApi::BoolResult &avatarEmpty)
{
    if (Mapper::updateChatAvatarUrl(findChat(chatId), avatarEmpty))
        emit chatAvatarUrlChanged(chatId);
}

void ChatRepository::onCallbackChatMuteChanged_nonGUI(qlonglong chatId)
{
    const auto chats = chats_nonGUI(__LINE__);
    if (!chats)
        return;
    const CoreApi::BoolResult muted = chats->getChatMuted(chatId);
    postHere_nonGUI(
        [this, chatId, muted] {
            if (Mapper::updateChatMuted(findChat(chatId), muted))
                emit chatMutedChanged(chatId);
        },
        false);
}

void ChatRepository::onCallbackUpdateChatUnread_nonGUI(qlonglong chatId)
{
    const auto chats = chats_nonGUI(__LINE__);
    if (!chats)
        return;
    const CoreApi::IntResult messages = chats->getChatUnreadMessageCount(chatId);
    const CoreApi::IntResult mentions = chats->getChatUnreadMentionCount(chatId);
    postHere_nonGUI(
        [this, chatId, messages, mentions] {
            if (Mapper::updateChatUnreadMessageCount(findChat(chatId), messages, mentions))
                emit chatUnreadMessageCountChanged(chatId);
        },
        false);
}

void ChatRepository::onCallbackDeleteChatResult(qlonglong chatId, CoreApi::DeleteChatResult result)
{
    GUI_THREAD_ONLY();
    // The record stays cached: the chat list drops it on this signal, and holders keep a valid one.
    emit deleteChatResult(getChatById(chatId), result);
}

void ChatRepository::onCallbackChatDeletedOnOtherDevice(qlonglong chatId)
{
    GUI_THREAD_ONLY();
    emit deleteChatResult(getChatById(chatId), CoreApi::DeleteChatResult(0));
}

void ChatRepository::onCallbackChatClosedAndDeleted(qlonglong chatId)
{
    GUI_THREAD_ONLY();
    emit chatClosedAndDeletedNotify(getChatById(chatId));
}

void ChatRepository::onChatDraftChanged(qlonglong chatId, CoreApi::ChatDraftV2 draft)
{
    GUI_THREAD_ONLY();
    const QSharedPointer<Chat> chat = getChatById(chatId);
    if (!chat || !chat->isLoaded())
        return;
    Mapper::updateChatDraft(chat, CoreApi::ChatDraftV2Result {CoreApi::APIResult::Ok, draft});
    emit chatDraftChanged(chatId);
}

void ChatRepository::onMyChatRoleChanged(qlonglong chatId, CoreApi::ChatMemberRole newRole)
{
    GUI_THREAD_ONLY();
    if (newRole != CoreApi::ChatMemberRole::Excluded)
        return;
    // The chat service sits above the repositories; the application root hands it over.
    IChatService *service = ClientRoot::chatService();
    if (service == nullptr) {
        qCCritical(lcChatRepository) << objectName() << "onMyChatRoleChanged"
                                     << "Chat service is not available";
        return;
    }
    service->setChatDraft(chatId, Draft());
}
