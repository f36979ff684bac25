/*
 * Holds the chats in memory and indexes each by its local id and, where it has them, by server id
 * and by the single partner's contact id and hash. appendChat fills these indexes and removeChat
 * empties them again, so a new index needs a change in both. The chats are shared pointers, so all
 * indexes lead to the same object and a change made through one is seen through the others.
 * Requests still under way are tracked apart from the chats, in flags and containers that
 * isFetchingGroupData sums up.
 */
#include "core/models/chats/chatsmodel.h"

#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/chats_service_messages_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/chats_local_storage_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/corethread.h"

Q_LOGGING_CATEGORY(lcChatsModel, "c.chats.md")

const QString ChatsModel::kSystemChatName = QStringLiteral("%system%");

ChatsModel::ChatsModel(const std::shared_ptr<CoreThread> &thread,
                       const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher,
                       const std::shared_ptr<GroupChatServerApiInterface> &groupChatServerApi,
                       const std::shared_ptr<ChatsServiceMessagesInterface> &chatsServiceMessages,
                       const std::shared_ptr<ChatsLocalStorageInterface> &chatsLocalStorage,
                       const std::shared_ptr<ContactIdHashConverterInterface> &contactIdHashConverter,
                       const std::shared_ptr<LocalSettingsStorageInterface> &localSettingsStorage,
                       const std::shared_ptr<ServiceInfoApiInterface> &serviceInfoApi)
    : ChatsModelInterface(true)
    , groupChatServerApi_(groupChatServerApi)
    , chatsServiceMessages_(chatsServiceMessages)
    , chatsLocalStorage_(chatsLocalStorage)
    , contactIdHashConverter_(contactIdHashConverter)
    , localSettingsStorage_(localSettingsStorage)
    , stateDispatcher_(stateDispatcher)
    , serviceInfoApi_(serviceInfoApi)
{
    setObjectName(QStringLiteral("ChatsModel"));
    // The names under which these types travel in queued signals of the model and its senders.
    qRegisterMetaType<CoreApi::ChatActivity>("::CoreApi::ChatActivity");
    qRegisterMetaType<CoreApi::ChatActivity>("CoreApi::ChatActivity");
    qRegisterMetaType<CoreApi::UpdateChatResult>("::CoreApi::UpdateChatResult");
    qRegisterMetaType<CoreApi::UpdateChatResult>("CoreApi::UpdateChatResult");
    qRegisterMetaType<GetGroupChatResultParamsV4>("GetGroupChatResultParamsV4");
    qRegisterMetaType<CheckAndGetChatInfoIfChangedResultParams>("CheckAndGetChatInfoIfChangedResultParams");
    qRegisterMetaType<CoreApi::ChatDraftV2>("const ::CoreApi::ChatDraftV2&");
    qRegisterMetaType<CoreApi::ChatTypeProperties>("const ::CoreApi::ChatTypeProperties&");
    // Moved last, when the members are set. Without a thread the model stays on the one that
    // constructed it.
    if (thread)
        moveToThread(thread.get());
}

ChatsModel::~ChatsModel() = default;

// An unknown id gives a null pointer and adds no entry.
std::shared_ptr<_Chat> ChatsModel::getChatById(qint64 id) const
{
    return chats_.value(id);
}

std::shared_ptr<_Chat> ChatsModel::getChatByIdOnServer(qint64 idOnServer) const
{
    return chatsByServerId_.value(idOnServer);
}

// Enters a chat in every index that applies to it. A visible single chat must already have its
// members, because its partner is looked up here.
void ChatsModel::appendChat(std::shared_ptr<_Chat> chat)
{
    if (!chat)
        return;
    chats_.insert(chat->id, chat);
    // 0 means the chat has no server id. Entered under it, such chats would push each other out of
    // the index.
    if (chat->idOnServer != 0)
        chatsByServerId_.insert(chat->idOnServer, chat);
    // Group chats and hidden single chats stop here and cannot be found by contact. A private chat
    // has no partner, so it is entered under the user's own id and hash, hidden or not.
    if (chat->hidden || chat->type != CoreApi::Single) {
        if (chat->type == CoreApi::Private) {
            singleChatsByContactId_.insert(contactIdHashConverter_->getMyId(), chat);
            singleChatsByHash_.insert(contactIdHashConverter_->getMyHash(), chat);
        }
        return;
    }
    qint64 memberId = 0;
    const ChatsModelResult result = getSingleChatMemberId(chat->id, memberId);
    // The chat stays reachable by its local id and server id; only the lookups by contact and hash
    // will miss it.
    if (result != ChatsModelResult::Ok) {
        qCCritical(lcChatsModel) << objectName() << "appendChat"
                                 << "gettint single chat member error: " << static_cast<int>(result);
        return;
    }
    // A chat entered earlier for the same contact is replaced in this index but stays in chats_.
    singleChatsByContactId_.insert(memberId, chat);
    singleChatsByHash_.insert(contactIdHashConverter_->getHash(memberId), chat);
    // A user found by search and written to is the chat's peer from now on, also after a restart.
    contactIdHashConverter_->keepChatMember(memberId);
}

void ChatsModel::removeChat(qint64 chatId)
{
    const auto found = chats_.constFind(chatId);
    if (found == chats_.constEnd())
        return;
    // This copy of the pointer keeps the chat alive after its entries are gone; the signal at the
    // end still reads its server id.
    const std::shared_ptr<_Chat> chat = found.value();
    if (chat->type == CoreApi::Private) {
        singleChatsByContactId_.remove(contactIdHashConverter_->getMyId());
        singleChatsByHash_.remove(contactIdHashConverter_->getMyHash());
    } else if (chat->type == CoreApi::Single) {
        // Found again only while the members are still those appendChat saw.
        qint64 memberId = 0;
        // Asked while the chat is still in chats_, since only its id is passed.
        const ChatsModelResult result = getSingleChatMemberId(chatId, memberId);
        if (result == ChatsModelResult::Ok) {
            singleChatsByContactId_.remove(memberId);
            singleChatsByHash_.remove(contactIdHashConverter_->getHash(memberId));
        } else {
            // A failed lookup is logged and the removal goes on, so the chat still leaves chats_
            // and the signal is still sent.
            qCCritical(lcChatsModel) << objectName() << "removeChat"
                                     << "gettint single chat member error: " << static_cast<int>(result);
        }
    }
    // Another chat may hold the key: the system chat holds 0, which every chat without a server id
    // also has.
    const auto byServerId = chatsByServerId_.find(chat->idOnServer);
    if (byServerId != chatsByServerId_.end() && byServerId.value() == chat)
        chatsByServerId_.erase(byServerId);
    chats_.remove(chatId);
    // Sent after the removal, so a directly connected slot no longer finds the chat by its id. The
    // server id is passed along because it can no longer be looked up through the chat.
    emit chatRemovedInternal(chatId, chat->idOnServer);
}

// One outstanding request of any of these kinds is enough for true. The flags each stand for one
// kind of change, while the two containers count as busy until their last entry is gone.
bool ChatsModel::isFetchingGroupData() const
{
    return groupCreationPending_ || renamePending_ || avatarUpdatePending_ || setAdminPending_
        || nameAndAvatarUpdatePending_ || closePending_ || leavePending_ || !chatMembersRequests_.isEmpty()
        || !pendingSingleChatOpens_.isEmpty();
}

#include "moc_chatsmodel.cpp"
