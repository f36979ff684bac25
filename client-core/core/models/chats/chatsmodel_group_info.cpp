/*
 * Turns the server's description of a chat into a stored chat in the model. An answer goes to
 * createChatV4 at once, or waits in chatsForCreate_ until its unknown members are loaded;
 * createChatV4 then reshapes it for createChatV5, which loadContactsAndCreateChat uses too. A new
 * chat gets its row and local id first, then its members, then its place in the model, and only
 * after that the signals and waiters. Cached request ids, unknown member hashes and waiters are
 * all kept under the server id, so one build serves every request for that chat.
 */
#include "core/models/chats/chat_texts.h"
#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/chats_service_messages_interface.h"
#include "core/state_dispatcher_interface.h"

// Chats built from the server's information: the group-information answer waits for its unknown
// members' contacts, then builds the chat with its members, stores it and announces it.

namespace {

using Role = CoreApi::ChatMemberRole;
using MemberInfo = ChatsLocalStorageInterface::MemberInfo;

// The server's hidden mark: such a chat comes without members.
constexpr qint64 kHiddenBit = qint64(1) << 11;

bool isGroupOrChannel(const _Chat &chat)
{
    return chat.type == CoreApi::Group || chat.type == CoreApi::Channel;
}

} // namespace

void ChatsModel::publishFetchingState()
{
    stateDispatcher_->setFetchingGroupsDataState(isFetchingGroupData());
}

bool ChatsModel::isOnline() const
{
    const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state = stateDispatcher_->getCurrentState();
    // A missing state counts as offline.
    return state && state->isOnlineState();
}

utility::optional<qint64> ChatsModel::knownContact(const QByteArray &loginHash)
{
    ContactIdHashConverterInterface::ContactByHashQuery query;
    query.hash = loginHash;
    // An empty result is what makes the callers put the hash among those to load before the chat
    // is built.
    query.needUpdate = false;
    return contactIdHashConverter_->getIdQuery(query);
}

void ChatsModel::onCallbackGetGroupChatInfoV4Result(GroupChatServerApiInterface::GroupChatInfoResult result,
                                                    qlonglong cachedId, qlonglong idOnServer,
                                                    GetGroupChatResultParamsV4 params)
{
    qCDebug(lcChatsModel) << objectName() << "onCallbackGetGroupChatInfoV4Result" << idOnServer << cachedId
                          << "resultCode:" << static_cast<int>(result);
    publishFetchingState();
    // The build ends for good here: the cached request goes, and those waiting are told that no
    // chat will come.
    if (result == GroupChatServerApiInterface::GroupChatInfoResult::UserNotExist) {
        if (cachedId != 0)
            groupChatServerApi_->removeGroupchatInfoRequestByCachedId(cachedId);
        endChatWait(idOnServer);
        return;
    }
    // Other failures leave the cached request and the waiters in place.
    if (result != GroupChatServerApiInterface::GroupChatInfoResult::Ok)
        return;
    // Recorded before the check below, so that an answer arriving during a build has its request
    // removed together with that build's own.
    if (cachedId != 0)
        pendingInfoRequests_.insert(idOnServer, cachedId);
    // A build of this chat already waits for its members; it ends in a chat of its own.
    if (unknownMemberHashes_.contains(idOnServer))
        return;
    // Bit 11 is 2048: properties 2049 mark a hidden chat, whose member list is skipped so that it
    // is built without loading contacts; properties 1 do not.
    if ((params.properties & kHiddenBit) == 0) {
        for (const GroupChatMemberInfo &member : qAsConst(params.members)) {
            if (!knownContact(member.loginHash))
                unknownMemberHashes_.insert(idOnServer, member.loginHash);
        }
    }
    if (!unknownMemberHashes_.contains(idOnServer)) {
        createChatV4(idOnServer, params);
        return;
    }
    // Made once and reused by each load of this queue.
    if (!contactLoadedContinuation_)
        contactLoadedContinuation_ = [this](utility::optional<qint64> id) { onChatForCreateContactLoaded(id); };
    chatsForCreate_.append({idOnServer, params});
    // A longer queue has a load under way: this chat waits for its turn.
    if (chatsForCreate_.size() == 1)
        loadNextUnknownMember(idOnServer, contactLoadedContinuation_);
}

void ChatsModel::createChatV4(qint64 idOnServer, const GetGroupChatResultParamsV4 &params)
{
    // Parent url, referrer and the temporary mark are not set here and keep the defaults of
    // ChatInfoParams.
    ChatInfoParams info;
    info.chatName = textOfUtf8Field(params.chatName);
    info.avatar = params.avatar;
    info.members = params.members;
    info.properties = params.properties;
    // The answer carries no date: the chat is dated when it is built.
    createChatV5(idOnServer, info);
}

void ChatsModel::createChatV5(qint64 idOnServer, const ChatInfoParams &params)
{
    if (idOnServer == 0) {
        qCCritical(lcChatsModel) << objectName() << "createChatV5"
                                 << "idOnServer == 0";
        endChatWait(idOnServer);
        return;
    }
    // A chat already in the model is not rebuilt, and the new information is not merged into it;
    // only the requests and waits for it are settled.
    if (const std::shared_ptr<_Chat> existing = chatsByServerId_.value(idOnServer)) {
        dropPendingInfoRequests(idOnServer);
        checkWaitingForChat(existing, idOnServer);
        return;
    }
    auto chat = std::make_shared<_Chat>();
    // Has to come first: the type, properties and hidden mark it sets are read by the steps below.
    initChatWithProperties(chat, params.properties);
    chat->temporary = params.temporary;
    // When the information was taken over by a chat the model already has, no row is written and
    // nothing is announced from here.
    if (adoptReportedSingleChat(*chat, idOnServer, params))
        return;
    if (chat->type == CoreApi::Single && params.members.isEmpty())
        qCCritical(lcChatsModel) << objectName() << "createChatV5"
                                 << "CoreApi::ChatType::Single, but emplty params.members list, chat id on server: "
                                 << idOnServer;
    ChatsLocalStorageInterface::ChatInfo row;
    row.type = chat->type;
    row.idOnServer = idOnServer;
    // The name is already text at this point, while parentUrl and referrer are still UTF-8 fields
    // to be decoded.
    row.chatName = textUpToZero(params.chatName);
    row.chatAvatar = params.avatar;
    row.properties = chat->properties;
    row.parentUrl = textOfUtf8Field(params.parentUrl);
    row.referrer = textOfUtf8Field(params.referrer);
    row.hidden = chat->hidden;
    row.temporary = chat->temporary;
    qint64 id = 0;
    // The storage hands out the local id, which the members, the model and the signals all need.
    if (!chatsLocalStorage_->addNewGroupChat(row, &id)) {
        checkWaitingForChat(nullptr, idOnServer);
        // Nothing will build it from here: those waiting are told now, not at the next online edge.
        endChatWait(idOnServer);
        return;
    }
    chat->id = id;
    chat->idOnServer = idOnServer;
    // Copied from the row rather than from params, so memory and storage hold the same cleaned
    // texts.
    chat->chatName = row.chatName;
    chat->chatAvatar = row.chatAvatar;
    chat->parentUrl = row.parentUrl;
    chat->referrer = row.referrer;
    chat->creationDate = params.date.isValid() ? params.date : QDateTime::currentDateTime();

    QList<MemberInfo> rows;
    // A hidden chat keeps an empty member table; not even the user is added.
    if (!chat->hidden)
        processChatMembers(chat, params.members, rows);
    chatsLocalStorage_->addMembersToChat(id, rows);
    // The chat must be in the model before the signals and waiters below, so that whoever they
    // reach can look it up by id.
    appendChat(chat);
    if (chat->chatAvatar.isEmpty() && isGroupOrChannel(*chat)) {
        QByteArray bigAvatar;
        getChatBigAvatarV2(id, bigAvatar);
    }
    dropPendingInfoRequests(idOnServer);
    // A hidden chat is not announced, but those waiting for it are still served below.
    if (!chat->hidden) {
        emit callbackChatCreated(id, chat->creationDate);
        emit callbackGroupChatAdded(id);
    }
    runChatCreationWaiters(idOnServer);
    chatsServiceMessages_->groupChatCreated(idOnServer, true);
}

// Fills the chat's member table and the rows for storage side by side. The chat must already have
// its local and server ids, since the mute setting and the invitation are sent with them.
void ChatsModel::processChatMembers(const std::shared_ptr<_Chat> &chat, const QList<GroupChatMemberInfo> &members,
                                    QList<MemberInfo> &rows)
{
    const qint64 myId = contactIdHashConverter_->getMyId();
    bool meFound = false;
    for (const GroupChatMemberInfo &member : members) {
        // getId gives a contact to an unknown hash too, so a member whose profile failed to load
        // still gets a row.
        const qint64 contactId = contactIdHashConverter_->getId(member.loginHash);
        // A member listed twice keeps its first entry: one row per member is all the table takes.
        if (chat->members.contains(contactId))
            continue;
        const QString description = textOfUtf8Field(member.description);
        Role role = member.role;
        // A User who has not accepted becomes PendingUser; an Admin stays Admin even without
        // accepting.
        if (role != Role::Admin && !member.accepted)
            role = Role::PendingUser;
        if (contactId == myId) {
            meFound = true;
            // The user's own entry carries the mute setting; memory takes it only if the storage
            // did.
            if (chatsLocalStorage_->updateChatMuted(chat->id, member.muted))
                chat->muted = member.muted;
            else
                qCCritical(lcChatsModel) << objectName() << "processChatMembers" << chat->id
                                         << (member.muted ? "true" : "false") << "Something wrong";
            // The user counts as a member at once, without waiting for the server's reply to the
            // acceptance. In a Single chat a pending user stays pending.
            if (isGroupOrChannel(*chat) && role == Role::PendingUser) {
                acceptGroupChatInvite(chat);
                role = Role::User;
                chatsLocalStorage_->updateMemberRole(chat->id, contactId, role);
            }
        }
        rows.append({contactId, role, description});
        chat->members.insert(contactId, {role, description});
    }
    // The list may leave the user out: a channel, or any chat free to join, then gets them as a
    // plain User. For other chats the user is not added.
    if (!meFound && (chat->type == CoreApi::Channel || chat->properties.isFreeToJoin)) {
        acceptGroupChatInvite(chat);
        rows.append({myId, Role::User, QString()});
        chat->members.insert(myId, {Role::User, QString()});
    }
}

void ChatsModel::acceptGroupChatInvite(std::shared_ptr<_Chat> chat)
{
    // Anybody may join a chat free to join: its invitation is not accepted for the user.
    if (chat && !chat->properties.isFreeToJoin)
        groupChatServerApi_->requestAcceptGroupChatInvite(chat->idOnServer, chat->id);
}

void ChatsModel::dropPendingInfoRequests(qint64 idOnServer)
{
    // Several requests may have asked for one chat: cached ids 4 and 9 under the same server id
    // are both removed by its one build.
    for (const qint64 cachedId : pendingInfoRequests_.values(idOnServer))
        groupChatServerApi_->removeGroupchatInfoRequestByCachedId(cachedId);
    pendingInfoRequests_.remove(idOnServer);
}

void ChatsModel::runChatCreationWaiters(qint64 idOnServer)
{
    // values() lists the newest first. Taken out before they run: a waiter may wait again.
    const QList<std::function<void()>> waiters = chatCreationWaiters_.values(idOnServer);
    chatCreationWaiters_.remove(idOnServer);
    for (const std::function<void()> &waiter : waiters) {
        // Calling an empty std::function would throw, so empty waiters are passed over.
        if (waiter)
            waiter();
    }
}

// The waiters run although no chat was made, so each has to look the chat up and cope with not
// finding it.
void ChatsModel::endChatWait(qint64 idOnServer)
{
    chatsServiceMessages_->groupChatCreated(idOnServer, false);
    runChatCreationWaiters(idOnServer);
}
