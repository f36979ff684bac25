/*
 * Turns the core's chat signals into changes of the cached chat records and into this repository's
 * own signals. A slot ending in _nonGUI reads the core on the emitting thread, then leaves a
 * second step on the repository's side to patch the record through Mapper and emit. Slots that
 * need no read do their work on the GUI thread from the start. Many events share a path: those
 * about joining, leaving and admins end in one reread of the member list, and the delete-and-leave
 * and delete-and-close answers build on the plain leave and close ones.
 */
#include "repositories/chat_repository.h"

#include "base/gui_affinity.h"
#include "interfaces/i_chat_service.h"
#include "registry/client_root.h"
#include "repositories/chat_repository_log.h"
#include "repositories/mapper.h"

#include <QLoggingCategory>

// The chat repository's side of the core's chat events: the connections and their slots.

namespace {

using Chats = CoreApi::ChatsGeneratedInterface;

// A group's update answer: the read runs with the chats area there; a failed update is told as an
// error, a successful one applies what was read.
template<typename Read, typename Apply>
void readUpdate(const CoreSide<ChatRepository> &core, qlonglong chatId, CoreApi::UpdateChatResult result, Read read,
                Apply apply)
{
    // The result is checked only in the second step, so the error is emitted on the same side as
    // the change signals. The read has run by then even for a failed update, and its answer is
    // dropped.
    core.readNow(CoreAreas::chats, onlyWithArea(std::move(read)),
                 [chatId, result, apply](ChatRepository &repository, const auto &answer) {
                     if (result != CoreApi::UpdateChatResult::Ok) {
                         emit repository.chatUpdateError(chatId);
                         return;
                     }
                     apply(repository, answer);
                 });
}

// A chat's members with each one's info, read together.
struct MembersRead
{
    // infos runs parallel to members.value: infos[i] is the answer for members.value[i]. An entry
    // is appended for each id without a check, so a failed one still holds its place.
    CoreApi::Int64ListResult members;
    QList<CoreApi::ChatMemberInfoResult> infos;
};

} // namespace

// Without the chats area nothing is connected, and no chat event reaches this object. The kind of
// each connection matters: a slot that reads the core needs the direct one, while a slot marked
// GUI_THREAD_ONLY must not get it.
void ChatRepository::makeConnections()
{
    const auto chats = core_.reach(CoreAreas::chats);
    if (!chats)
        return;
    using R = ChatRepository;
    // A borrowed pointer: chats holds the area while the connections are made, and a Qt connection
    // doesn't own its sender.
    const Chats *sender = chats.get();
    // A _nonGUI slot runs on the emitting core thread, so that it reads the core there, and holds
    // the lifetime token meanwhile.
    const auto direct = Qt::DirectConnection;
    // For slots that take the signal's arguments as they come. The other guarded lambdas take a
    // bare chat id and, where the slot wants a result, add the Ok.
    const auto member = [this](auto slot) { return core_.guard(this, slot); };
    // The events that carry no result are the successful forms of those that do.
    const auto newChat
        = core_.guard([this](qlonglong chatId) { onCallbackNewChatResult_nonGUI(chatId, CoreApi::NewChatResult::Ok); });
    const auto membersChanged = core_.guard([this](qlonglong chatId) { onCallbackChatMembersChanged_nonGUI(chatId); });
    connect(sender, &Chats::callbackSingleChatCreated, this, newChat, direct);
    // The core opens a single chat itself for a text from someone without one, and says so only
    // this way: the chat list learns of the chat here.
    connect(sender, &Chats::callbackOpenSingleChatResult, this, newChat, direct);
    connect(sender, &Chats::callbackGroupChatCreated, this, newChat, direct);
    connect(sender, &Chats::callbackCreateGroupChatResult, this, member(&R::onCallbackNewChatResult_nonGUI), direct);
    connect(sender, &Chats::callbackCreateGroupChatV3Result, this, member(&R::onCallbackNewChatResult_nonGUI), direct);
    // Added, removed and departed members need no slots of their own: the whole list is read
    // again, so it doesn't matter who changed.
    connect(sender, &Chats::callbackAddMembersToChat, this, membersChanged, direct);
    connect(sender, &Chats::callbackRemoveMembersFromChat, this, membersChanged, direct);
    connect(sender, &Chats::callbackMemberLeftChat, this, membersChanged, direct);
    connect(sender, &Chats::callbackMemberJoined, this, member(&R::onCallbackMemberJoined_nonGUI), direct);
    connect(sender, &Chats::callbackSetChatAdminResult, this, member(&R::onCallbackSetChatAdminResult_nonGUI), direct);
    connect(sender, &Chats::callbackSetChatAdmin, this, member(&R::onCallbackSetChatAdmin_nonGUI), direct);
    const auto closed = core_.guard(
        [this](qlonglong chatId) { onCallbackCloseChatResult_nonGUI(chatId, CoreApi::CloseChatResult::Ok); });
    connect(sender, &Chats::callbackChatClosed, this, closed, direct);
    connect(sender, &Chats::callbackCloseChatResult, this, member(&R::onCallbackCloseChatResult_nonGUI), direct);
    // A kick is passed on as an Ok of the leave type, but to a slot of its own: it rereads the
    // members without emitting leaveGroupResult or deleteChatResult.
    const auto kicked = core_.guard(
        [this](qlonglong chatId) { onCallbackKickFromChatResult_nonGUI(chatId, CoreApi::LeaveChatResult::Ok); });
    connect(sender, &Chats::callbackKickedFromChat, this, kicked, direct);
    connect(sender, &Chats::callbackLeaveChatResult, this, member(&R::onCallbackLeaveChatResult_nonGUI), direct);
    connect(sender, &Chats::callbackDeleteAndLeaveChatResult, this,
            member(&R::onCallbackDeleteAndLeaveChatResult_nonGUI), direct);
    connect(sender, &Chats::callbackDeleteAndCloseChatResult, this,
            member(&R::onCallbackDeleteAndCloseChatResult_nonGUI), direct);
    // Makes a slot for an update signal that brings only the chat id. With Ok filled in,
    // readUpdate takes its applying branch, so these events don't end in chatUpdateError.
    const auto updated = [this](void (R::*slot)(qlonglong, CoreApi::UpdateChatResult)) {
        return core_.guard([this, slot](qlonglong chatId) { (this->*slot)(chatId, CoreApi::UpdateChatResult::Ok); });
    };
    connect(sender, &Chats::callbackUpdateChatName, this, updated(&R::onCallbackUpdateChatNameResult_nonGUI), direct);
    connect(sender, &Chats::callbackUpdateChatNameResult, this, member(&R::onCallbackUpdateChatNameResult_nonGUI),
            direct);
    connect(sender, &Chats::callbackUpdateChatAvatar, this, updated(&R::onCallbackUpdateChatAvatarResult_nonGUI),
            direct);
    connect(sender, &Chats::callbackUpdateChatAvatarV2Result, this, member(&R::onCallbackUpdateChatAvatarResult_nonGUI),
            direct);
    connect(sender, &Chats::callbackUpdateChatNameAndAvatar, this,
            updated(&R::onCallbackUpdateChatNameAndAvatarResult_nonGUI), direct);
    connect(sender, &Chats::callbackUpdateChatNameAndAvatarV2Result, this,
            member(&R::onCallbackUpdateChatNameAndAvatarResult_nonGUI), direct);
    connect(sender, &Chats::callbackChatMuteChanged, this, member(&R::onCallbackChatMuteChanged_nonGUI), direct);
    connect(sender, &Chats::callbackUpdateChatUnread, this, member(&R::onCallbackUpdateChatUnread_nonGUI), direct);
    // These slots read nothing from the core and touch GUI-side records, so they are queued to
    // this object's thread. Qt drops queued calls when the receiver is destroyed, which is why
    // they need no guard. It also stores the arguments, so their types must be known to the
    // meta-type system.
    connect(sender, &Chats::callbackDeleteChatResult, this, &R::onCallbackDeleteChatResult, Qt::QueuedConnection);
    connect(sender, &Chats::callbackChatDeletedOnOtherDevice, this, &R::onCallbackChatDeletedOnOtherDevice,
            Qt::QueuedConnection);
    connect(sender, &Chats::callbackChatClosedAndDeleted, this, &R::onCallbackChatClosedAndDeleted,
            Qt::QueuedConnection);
    connect(sender, &Chats::callbackChatDraftChanged, this, &R::onChatDraftChanged, Qt::QueuedConnection);
    // With no type given, Qt decides at each emission: a signal from a thread other than this
    // object's is queued, which the GUI thread check in the slot relies on.
    connect(sender, &Chats::callbackMyChatRoleChanged, this, &R::onMyChatRoleChanged);
    connect(sender, &Chats::callbackTotalUnreadMessagesCountChanged, this, &R::totalUnreadMessageCountChanged);
    // The core service's start is connected by the application root, which holds that service.
}

// Serves created and opened chats alike, and failed creations too: the fetch and the signal happen
// whatever the result is.
void ChatRepository::onCallbackNewChatResult_nonGUI(qlonglong chatId, CoreApi::NewChatResult result)
{
    core_.readNow(
        CoreAreas::chats, [chatId](Chats *chats) { return fetchChatData_nonGUI(chatId, chats); },
        [result](ChatRepository &repository, const ChatDTO &data) {
            const QSharedPointer<Chat> chat = repository.getChatById(data.id);
            // A record that is loading or loaded has its own answer coming or in hand.
            if (chat && chat->isGhost()) {
                // The record goes from ghost to loading before it is filled, so that it passes
                // through the same states as one that was asked for.
                chat->markLoading();
                Mapper::map(chat, data);
            }
            // Emitted even when no record could be had, so a listener must look at the result and
            // expect a null chat.
            emit repository.newChatResult(chat, result);
        });
}

// The common end of the member events. The ids and each member's info are read in one go on the
// core thread, so the second step needs no further call to the core.
void ChatRepository::onCallbackChatMembersChanged_nonGUI(qlonglong chatId)
{
    core_.readNow(
        CoreAreas::chats,
        [chatId](Chats *chats) -> std::optional<MembersRead> {
            if (chats == nullptr)
                return std::nullopt;
            MembersRead read {chats->getChatMembersList(chatId), {}};
            // A failed list yields an empty optional instead of an empty list. Otherwise a read
            // error would look like a chat that has lost its members.
            if (read.members.result != CoreApi::APIResult::Ok)
                return std::nullopt;
            for (const qint64 memberId : qAsConst(read.members.value))
                read.infos.append(chats->getChatMemberInfo(chatId, memberId));
            return read;
        },
        [chatId](ChatRepository &repository, const MembersRead &read) {
            // The signal depends on the mapper's answer, so an event that it reports as no change
            // stays silent.
            if (Mapper::updateChatMembers(repository.findChat(chatId), read.members, read.infos))
                emit repository.chatMembersChanged(chatId);
        });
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
    if (result == CoreApi::LeaveChatResult::Ok)
        onCallbackChatMembersChanged_nonGUI(chatId);
}

// The result is announced for success and failure alike, but only an Ok can have changed a role,
// so only then are the members read. The read comes first, ahead of the posted signal.
void ChatRepository::onCallbackSetChatAdminResult_nonGUI(qlonglong chatId, CoreApi::SetAdminResult result)
{
    if (result == CoreApi::SetAdminResult::Ok)
        onCallbackChatMembersChanged_nonGUI(chatId);
    core_.post([chatId, result](ChatRepository &repository) {
        emit repository.setChatAdminResult(repository.getChatById(chatId), result);
    });
}

void ChatRepository::onCallbackCloseChatResult_nonGUI(qlonglong chatId, CoreApi::CloseChatResult result)
{
    if (result == CoreApi::CloseChatResult::Ok)
        onCallbackChatMembersChanged_nonGUI(chatId);
    core_.post([chatId, result](ChatRepository &repository) {
        emit repository.closeGroupResult(repository.getChatById(chatId), result);
    });
}

// An Ok gives three things in this order: the member reread, leaveGroupResult, then
// deleteChatResult. Any other result gives leaveGroupResult alone, and the chat stays in the list.
void ChatRepository::onCallbackLeaveChatResult_nonGUI(qlonglong chatId, CoreApi::LeaveChatResult result)
{
    if (result == CoreApi::LeaveChatResult::Ok)
        onCallbackChatMembersChanged_nonGUI(chatId);
    core_.post([chatId, result](ChatRepository &repository) {
        emit repository.leaveGroupResult(repository.getChatById(chatId), result);
        if (result == CoreApi::LeaveChatResult::Ok)
            repository.onCallbackDeleteChatResult(chatId, CoreApi::DeleteChatResult::Ok);
    });
}

// A plain close doesn't delete, so the deletion is added here. An Ok gives closeGroupResult and
// then one deleteChatResult; a failure gives closeGroupResult only.
void ChatRepository::onCallbackDeleteAndCloseChatResult_nonGUI(qlonglong chatId, CoreApi::CloseChatResult result)
{
    onCallbackCloseChatResult_nonGUI(chatId, result);
    core_.post([chatId, result](ChatRepository &repository) {
        if (result == CoreApi::CloseChatResult::Ok)
            repository.onCallbackDeleteChatResult(chatId, CoreApi::DeleteChatResult::Ok);
    });
}

void ChatRepository::onCallbackDeleteAndLeaveChatResult_nonGUI(qlonglong chatId, CoreApi::LeaveChatResult result)
{
    // The leave's own answer already deletes once; this one is the delete the user asked for.
    onCallbackLeaveChatResult_nonGUI(chatId, result);
    // For one Ok, listeners therefore see leaveGroupResult once and deleteChatResult twice, and
    // handling the second must do no harm.
    core_.post([chatId, result](ChatRepository &repository) {
        if (result == CoreApi::LeaveChatResult::Ok)
            repository.onCallbackDeleteChatResult(chatId, CoreApi::DeleteChatResult::Ok);
    });
}

void ChatRepository::onCallbackUpdateChatNameResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result)
{
    readUpdate(
        core_, chatId, result, [chatId](Chats &chats) { return chats.getChatName(chatId); },
        [chatId](ChatRepository &repository, const CoreApi::StringResult &name) {
            repository.applyChatName(chatId, name);
        });
}

// Only the flag that tells whether the small avatar is empty is read here, not the picture itself.
void ChatRepository::onCallbackUpdateChatAvatarResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result)
{
    readUpdate(
        core_, chatId, result, [chatId](Chats &chats) { return chats.isChatSmallAvatarEmpty(chatId); },
        [chatId](ChatRepository &repository, const CoreApi::BoolResult &avatarEmpty) {
            repository.applyChatAvatar(chatId, avatarEmpty);
        });
}

// Both values come from one read and are applied in one step, so no listener sees the new name
// before the avatar's answer is at hand. The two signals stay separate, name first, and each
// depends on its own mapper call.
void ChatRepository::onCallbackUpdateChatNameAndAvatarResult_nonGUI(qlonglong chatId, CoreApi::UpdateChatResult result)
{
    using NameAndAvatar = std::pair<CoreApi::StringResult, CoreApi::BoolResult>;
    readUpdate(
        core_, chatId, result,
        [chatId](Chats &chats) {
            return NameAndAvatar(chats.getChatName(chatId), chats.isChatSmallAvatarEmpty(chatId));
        },
        [chatId](ChatRepository &repository, const NameAndAvatar &read) {
            repository.applyChatName(chatId, read.first);
            repository.applyChatAvatar(chatId, read.second);
        });
}

// Runs in the second step of a read, for the name alone as well as for name and avatar together.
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
    core_.readNow(CoreAreas::chats, onlyWithArea([chatId](Chats &chats) { return chats.getChatMuted(chatId); }),
                  [chatId](ChatRepository &repository, const CoreApi::BoolResult &muted) {
                      if (Mapper::updateChatMuted(repository.findChat(chatId), muted))
                          emit repository.chatMutedChanged(chatId);
                  });
}

void ChatRepository::onCallbackUpdateChatUnread_nonGUI(qlonglong chatId)
{
    using Counts = std::pair<CoreApi::IntResult, CoreApi::IntResult>;
    core_.readNow(
        CoreAreas::chats, onlyWithArea([chatId](Chats &chats) {
            // Messages first, mentions second. Both have the same type, so swapping them would
            // still compile; the mapper call below must keep this order.
            return Counts(chats.getChatUnreadMessageCount(chatId), chats.getChatUnreadMentionCount(chatId));
        }),
        [chatId](ChatRepository &repository, const Counts &counts) {
            if (Mapper::updateChatUnreadMessageCount(repository.findChat(chatId), counts.first, counts.second))
                emit repository.chatUnreadMessageCountChanged(chatId);
        });
}

// Reached from the queued connection and also called directly by the posted steps of leaving and
// closing, which must therefore run on the GUI thread.
void ChatRepository::onCallbackDeleteChatResult(qlonglong chatId, CoreApi::DeleteChatResult result)
{
    GUI_THREAD_ONLY();
    // The record stays cached: the chat list drops it on this signal, and holders keep a valid one.
    emit deleteChatResult(getChatById(chatId), result);
}

// This event has no result of its own, so it is reported as an Ok. Listeners can't tell it from a
// deletion made here.
void ChatRepository::onCallbackChatDeletedOnOtherDevice(qlonglong chatId)
{
    GUI_THREAD_ONLY();
    emit deleteChatResult(getChatById(chatId), CoreApi::DeleteChatResult::Ok);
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
    // A record that isn't loaded is left alone, and no signal tells of the draft.
    if (!chat || !chat->isLoaded())
        return;
    // The draft comes with the event, so nothing is read. It is wrapped as an Ok answer because
    // the mapper takes the form that a read would give.
    Mapper::updateChatDraft(chat, CoreApi::ChatDraftV2Result {CoreApi::APIResult::Ok, draft});
    emit chatDraftChanged(chatId);
}

// Only exclusion from the chat matters here: the chat's draft is then replaced by an empty one.
// Other role changes are ignored.
void ChatRepository::onMyChatRoleChanged(qlonglong chatId, CoreApi::ChatMemberRole newRole)
{
    GUI_THREAD_ONLY();
    if (newRole != CoreApi::ChatMemberRole::Excluded)
        return;
    // The chat service sits above the repositories; the application root hands it over.
    IChatService *service = ClientRoot::chatService();
    // Without the service the draft stays as it was, and the log entry is the only trace.
    if (service == nullptr) {
        qCCritical(lcChatRepository) << objectName() << "onMyChatRoleChanged"
                                     << "Chat service is not available";
        return;
    }
    service->setChatDraft(chatId, Draft());
}
