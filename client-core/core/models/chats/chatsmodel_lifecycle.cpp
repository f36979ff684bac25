#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/chats_service_messages_interface.h"
#include "core/storages/chats_local_storage_interface.h"
#include "core/storages/local_settings_storage_interface.h"

namespace {

const QString kSpecialChatIdsSection = QStringLiteral("specialChatIdsSection");
const QString kDeviceBotChatIdKey = QStringLiteral("deviceBotChatId");

bool isSystemChat(const _Chat &chat)
{
    return chat.idOnServer == 0 && chat.hidden && chat.properties.isLocal
        && chat.chatName == ChatsModel::kSystemChatName;
}

} // namespace

bool ChatsModel::doInitialize()
{
    // The storage's interface is no component; its implementation is, and says whether it is up.
    const std::shared_ptr<CoreComponent> storage = std::dynamic_pointer_cast<CoreComponent>(chatsLocalStorage_);
    if (!dependenciesReady(groupChatServerApi_, chatsServiceMessages_, storage, contactIdHashConverter_,
                           stateDispatcher_))
        return false;
    connectSenders();
    // First: the loading tells the device bot's chat by its id.
    restoreDeviceBotChatId();
    loadChats();
    readJoinWait();
    joinTemporaryByIdPending_ = false;
    joinTemporaryByUrlPending_ = false;
    return ChatsModelInterface::doInitialize();
}

void ChatsModel::loadChats()
{
    QList<_Chat> stored;
    if (!chatsLocalStorage_->getChatsList(stored, true)) {
        qCWarning(lcChatsModel) << objectName() << "loadChats"
                                << "getChatsList failed";
        return;
    }
    const qint64 myId = contactIdHashConverter_->getMyId();
    for (_Chat &chat : stored) {
        if (chat.type == CoreApi::Single && chat.members.size() == 1) {
            // The device bot's notices come from the user's own login, so its chat's only member
            // is the user too: it stays the bot's chat, as it was made, not the private one.
            if (chat.members.constBegin().key() != myId)
                chat.members.insert(myId, CoreApi::ChatMemberInfo {CoreApi::ChatMemberRole::User, QString()});
            else if (chat.id != deviceBotChatId_)
                chat.type = CoreApi::Private;
        }
        const ChatFirstMessagesInfo horizon = chatsLocalStorage_->getChatFirstMessages(chat.id);
        chat.firstMessages = {chat.id, horizon.firstMessageId, horizon.firstServiceMessageId};
        auto loaded = std::make_shared<_Chat>(chat);
        appendChat(loaded);
        // Back under key 0, where the chat for server chat 0 is looked for: else a restart would
        // make another.
        if (isSystemChat(chat))
            chatsByServerId_.insert(0, loaded);
    }
}

void ChatsModel::restoreDeviceBotChatId()
{
    if (!localSettingsStorage_)
        return;
    // A value that is not a number reads as 0, so an id is reserved again.
    deviceBotChatId_ = localSettingsStorage_->getValue(kSpecialChatIdsSection, kDeviceBotChatIdKey).toLongLong();
    if (deviceBotChatId_ != 0)
        return;
    qint64 reserved = 0;
    if (!chatsLocalStorage_->reserveNextChatId(reserved) || reserved == 0) {
        qCWarning(lcChatsModel) << objectName() << "restoreDeviceBotChatId"
                                << "reserveNextChatId failed";
        return;
    }
    deviceBotChatId_ = reserved;
    localSettingsStorage_->setValue(kSpecialChatIdsSection, kDeviceBotChatIdKey, QVariant::fromValue(reserved), false);
}

void ChatsModel::doDeinitialize()
{
    chats_.clear();
    chatsByServerId_.clear();
    singleChatsByContactId_.clear();
    singleChatsByHash_.clear();
    dropSingleChatOpens();
    renamePending_ = false;
    avatarUpdatePending_ = false;
    nameAndAvatarUpdatePending_ = false;
    setAdminPending_ = false;
    groupCreationPending_ = false;
    closePending_ = false;
    leavePending_ = false;
    pendingChatName_.clear();
    pendingBigAvatar_.clear();
    pendingSmallAvatar_.clear();
    // The completions of the requests in flight are dropped unanswered.
    chatMembersRequests_.clear();
    pendingAdminChatId_ = 0;
    pendingUpdateChatId_ = 0;
    pendingGroupCreations_.clear();
    pendingCloses_.clear();
    pendingLeaves_.clear();
    abandonChatBuilds();
    contactLoadedContinuation_ = nullptr;
    chatsForCreate_.clear();
    deferredContactLoads_.clear();
    deferredContactLoadedContinuation_ = nullptr;
    online_ = false;
    ChatsModelInterface::doDeinitialize();
}

void ChatsModel::onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> newState)
{
    const bool online = newState && newState->isOnlineState();
    if (online == online_)
        return;
    online_ = online;
    if (!online) {
        endBlockingRequestsOffline();
        return;
    }
    // What was being built from the server's answers is asked for again from here. The load in
    // flight for a service message's chat ends in a build without its remaining members.
    abandonChatBuilds();
    chatsForCreate_.clear();
    onGroupsScheduled();
    doProcessAutoJoinChannelsList();
}

void ChatsModel::onGroupsScheduled()
{
    groupChatServerApi_->sendPendingGroupChatInfoRequests(chatsByServerId_.keys());
}
