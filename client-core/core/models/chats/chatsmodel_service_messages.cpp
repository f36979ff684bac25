/*
 * Turns service messages about whole chats into changes of the chats in memory, their stored rows
 * and signals. A chat not known yet is built from the event if that names both members and a
 * title, otherwise from info requested from the server. Whoever has to act once it exists leaves a
 * function in chatCreationWaiters_ under the server id before the build starts, and
 * onCallbackGroupChatAdded passes the finished chat on to them. Events for a known chat find it by
 * its id, and name, avatar and close events also need a sender with the right to make the change.
 */
#include "core/models/chats/chat_texts.h"
#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/chats_service_messages_interface.h"

// Service messages about a chat as a whole: created, the user added, a message of a chat not
// known yet, name, avatar and mute changes, deletions, and horizons moved by an import.

namespace {

using Role = CoreApi::ChatMemberRole;

// An empty std::function throws when called, hence the test. Nothing here counts the calls: each
// path of a caller has to reach this no more than once per event.
void callOnce(const std::function<void()> &onSuccess)
{
    if (onSuccess)
        onSuccess();
}

} // namespace

// Packs the separate fields into ChatInfoParams so that both created events share
// applyChatCreated. Each member pair holds the login hash and the description.
void ChatsModel::onCallbackCreated(qint64 idOnServer, QByteArray creatorHash,
                                   QList<QPair<QByteArray, QByteArray>> members, QString chatName,
                                   QByteArray chatAvatar, QDateTime date, qint64 properties, QByteArray parentUrl,
                                   QByteArray referrer, std::function<void()> onSuccess)
{
    ChatInfoParams params;
    params.chatName = textOfUtf8Field(chatName.toUtf8());
    params.avatar = chatAvatar;
    params.properties = properties;
    params.parentUrl = parentUrl;
    params.referrer = referrer;
    for (const auto &member : qAsConst(members)) {
        GroupChatMemberInfo info;
        info.loginHash = member.first;
        // The event names no roles: with creator A and members A, B and C, A becomes Admin while B
        // and C start as PendingUser.
        info.role = member.first == creatorHash ? Role::Admin : Role::PendingUser;
        info.description = member.second;
        params.members.append(info);
    }
    // This event says nothing about a temporary chat, so fromV2 is false and a known chat keeps
    // its flag. The date is an argument of its own because params.date is not filled here.
    applyChatCreated(idOnServer, creatorHash, params, date, std::move(onSuccess), false,
                     !members.isEmpty() && !chatName.isEmpty());
}

void ChatsModel::onCallbackCreatedV2(qint64 idOnServer, QByteArray creatorHash, ChatInfoParams params,
                                     std::function<void()> onSuccess)
{
    applyChatCreated(idOnServer, creatorHash, params, params.date, std::move(onSuccess), true,
                     !params.members.isEmpty() && !params.chatName.isEmpty());
}

void ChatsModel::applyChatCreated(qint64 idOnServer, const QByteArray &creatorHash, const ChatInfoParams &params,
                                  const QDateTime &date, std::function<void()> onSuccess, bool fromV2,
                                  bool buildFromEvent)
{
    // A repeated event for a known chat sends no created signal, but onSuccess still runs so that
    // the event counts as handled.
    if (const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer)) {
        if (fromV2)
            applyTemporaryFlag(chat, params.temporary);
        callOnce(onSuccess);
        return;
    }
    // Its members are loading: the build under way announces nothing of this event.
    if (unknownMemberHashes_.contains(idOnServer)) {
        callOnce(onSuccess);
        return;
    }
    // Left before the build starts, since a build that finished within the call would find no
    // waiter. The chat is looked up again inside because it has no local id yet; if it is not
    // there by then, only the signal is skipped.
    chatCreationWaiters_.insert(idOnServer, [this, idOnServer, creatorHash, date, onSuccess] {
        if (const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer))
            emit callbackGroupChatCreated(chat->id, contactIdHashConverter_->getId(creatorHash), date);
        callOnce(onSuccess);
    });
    if (buildFromEvent)
        loadContactsAndCreateChat(0, idOnServer, params);
    else
        groupChatServerApi_->requestGetGroupChatInfoV4(idOnServer, idOnServer);
}

// A chat opened for a look stops being temporary once the user is in it.
void ChatsModel::applyTemporaryFlag(const std::shared_ptr<_Chat> &chat, bool temporary)
{
    // The flag is only ever taken off: a chat that is not temporary stays so whatever the event
    // says. For a temporary one the added signal goes out even if the event keeps the flag.
    if (!chat->temporary)
        return;
    if (!temporary && chatsLocalStorage_->updateChatTemporary(chat->id, false))
        chat->temporary = false;
    emit callbackGroupChatAdded(chat->id);
}

// For a known chat this puts the user back if needed and updates the temporary flag. For an
// unknown one it leaves two waiters, one for onSuccess and one for the member signal, and starts
// the build.
void ChatsModel::onCallbackYouAdded(qint64 idOnServer, QByteArray addedHash, ChatInfoParams params,
                                    std::function<void()> onSuccess)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    qCDebug(lcChatsModel) << objectName() << "onCallbackYouAdded" << (chat ? "true" : "false") << params.members.size()
                          << params.chatName;
    if (chat) {
        const qint64 myId = contactIdHashConverter_->getMyId();
        const auto me = chat->members.constFind(myId);
        // Excluded before, or never in it: a group only looked at by its link holds its members
        // without the user, who is one of them from now on.
        if (me == chat->members.constEnd() || me.value().role == Role::Excluded) {
            qCDebug(lcChatsModel) << objectName() << "onCallbackYouAdded"
                                  << "updated member role";
            // The members' contacts must be loaded before the list can be rebuilt. The lambda
            // holds copies, and onSuccess below does not wait for it.
            loadContactsThanCallback(0, idOnServer, params.members,
                                     [this, chat, addedHash, params] { readmitUser(chat, addedHash, params); });
        }
        applyTemporaryFlag(chat, params.temporary);
        callOnce(onSuccess);
        return;
    }
    chatCreationWaiters_.insert(idOnServer, onSuccess);
    // Waiters run newest first: the member signal comes before the service message is added.
    const QDateTime date = params.date;
    chatCreationWaiters_.insert(idOnServer, [this, idOnServer, addedHash, date] {
        // The local id is asked for only when the waiter runs, as there is none while the chat is
        // still to be built.
        emit callbackMemberToChatAdded(getGroupChatId(idOnServer), contactIdHashConverter_->getMyId(),
                                       contactIdHashConverter_->getId(addedHash), date, true);
    });
    if (!params.members.isEmpty() && !params.chatName.isEmpty())
        loadContactsAndCreateChat(0, idOnServer, params);
    else
        groupChatServerApi_->requestGetGroupChatInfoV4(idOnServer, idOnServer);
}

// Takes over members, name and avatar from the event in three steps: the member map, the stored
// rows in one transaction, then the remaining fields with their signals. Listeners are told after
// the commit, so one that reads the storage finds the new state.
void ChatsModel::readmitUser(const std::shared_ptr<_Chat> &chat, const QByteArray &addedHash,
                             const ChatInfoParams &params)
{
    // Gone while its members loaded: nothing is left to readmit into.
    if (getChatById(chat->id) != chat)
        return;
    const qint64 id = chat->id;
    const QString name = textUpToZero(params.chatName);
    // Decided once before any write, because both the transaction and the signals below depend on
    // it.
    const bool avatarChanged = chat->chatAvatar != params.avatar;
    // Cleared first, so that somebody who left while the user was away does not linger in the map.
    chat->members.clear();
    QList<ChatsLocalStorageInterface::MemberInfo> rows;
    processChatMembers(chat, params.members, rows);
    // The stored members are replaced as a whole, never left half old and half new.
    chatsLocalStorage_->beginTransaction();
    chatsLocalStorage_->removeAllMembersFromChat(id);
    chatsLocalStorage_->addMembersToChat(id, rows);
    chatsLocalStorage_->updateChatName(id, name);
    if (avatarChanged) {
        chatsLocalStorage_->updateChatSmallAvatar(id, params.avatar);
        // The big avatar belongs to the old picture. Once it is empty, getChatBigAvatarV2 requests
        // a new one and hands out the small one meanwhile.
        chatsLocalStorage_->updateChatBigAvatar(id, QByteArray());
    }
    chatsLocalStorage_->commitTransaction();
    if (chat->chatName != name) {
        chat->chatName = name;
        // Initiator 0 and an invalid date: the name came with the chat's info, not from a member's
        // rename.
        emit callbackChatNameUpdated(id, 0, QDateTime());
    }
    if (avatarChanged) {
        chat->chatAvatar = params.avatar;
        chat->chatBigAvatar.clear();
        emit callbackChatAvatarUpdated(id, 0, QDateTime());
    }
    emit callbackChatMembersUpdated(id);
    emit callbackMemberToChatAdded(id, contactIdHashConverter_->getMyId(), contactIdHashConverter_->getId(addedHash),
                                   params.date, true);
}

void ChatsModel::onMessageFromUnknownGroupChat(qint64 idOnServer)
{
    if (idOnServer == 0) {
        createSystemChat();
        return;
    }
    // Already asked for.
    if (chatCreationWaiters_.contains(idOnServer))
        return;
    // The empty waiter only marks the chat as asked for: ten messages from one unknown chat send
    // one request. Code that runs the waiters has to test each one before calling it.
    chatCreationWaiters_.insert(idOnServer, std::function<void()>());
    groupChatServerApi_->requestGetGroupChatInfoV4(idOnServer, idOnServer);
}

// The local chat that takes the messages naming server chat 0: hidden, under key 0 only.
void ChatsModel::createSystemChat()
{
    // One is enough: a second would only be another row that nothing finds.
    if (chatsByServerId_.value(0)) {
        chatsServiceMessages_->groupChatCreated(0, true);
        return;
    }
    ChatsLocalStorageInterface::ChatInfo info;
    info.type = CoreApi::Group;
    info.chatName = kSystemChatName;
    info.properties.isLocal = true;
    info.hidden = true;
    qint64 id = 0;
    // The storage hands out the local id, so the row comes before the object. If it fails, key 0
    // stays free and the next message for server chat 0 tries again.
    if (!chatsLocalStorage_->addNewGroupChat(info, &id))
        return;
    auto chat = std::make_shared<_Chat>();
    chat->id = id;
    chat->type = CoreApi::Group;
    chat->chatName = kSystemChatName;
    chat->properties = info.properties;
    chat->hidden = true;
    chat->creationDate = QDateTime::currentDateTime();
    chatsByServerId_.insert(0, chat);
    chatsServiceMessages_->groupChatCreated(0, true);
}

// Two hashes with different jobs: senderHash decides whether the change is allowed, initiatorHash
// only tells listeners whom to name for it.
void ChatsModel::onCallbackNameChanged(qint64 idOnServer, QByteArray initiatorHash, QString name, QDateTime date,
                                       QByteArray senderHash)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat || !senderMayChange(*chat, senderHash, ServiceMessageChange::MemberChange))
        return;
    chat->chatName = textUpToZero(name);
    chatsLocalStorage_->updateChatName(chat->id, chat->chatName);
    emit callbackChatNameUpdated(chat->id, contactIdHashConverter_->getId(initiatorHash), date);
}

void ChatsModel::onCallbackAvatarChanged(qint64 idOnServer, QByteArray initiatorHash, QByteArray avatar, QDateTime date,
                                         QByteArray senderHash)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat || !senderMayChange(*chat, senderHash, ServiceMessageChange::MemberChange))
        return;
    qCDebug(lcChatsModel) << objectName() << "onCallbackAvatarChanged"
                          << "serverChatId:" << idOnServer;
    // An unchanged avatar spares the storage writes and keeps the loaded big avatar, while the
    // signal below is sent in both cases.
    if (chat->chatAvatar != avatar) {
        qCDebug(lcChatsModel) << objectName() << "onCallbackAvatarChanged"
                              << "chat->chatSmallAvatar != avatar really changed";
        chat->chatAvatar = avatar;
        chatsLocalStorage_->updateChatSmallAvatar(chat->id, chat->chatAvatar);
        chat->chatBigAvatar.clear();
        chatsLocalStorage_->updateChatBigAvatar(chat->id, QByteArray());
    }
    emit callbackChatAvatarUpdated(chat->id, contactIdHashConverter_->getId(initiatorHash), date);
}

// Takes the local id, unlike most handlers here, and only records the state: setChatMuted is the
// one that also tells the server.
void ChatsModel::onCallbackGroupChatMuteChanged(qint64 chatId, bool muted)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return;
    if (!chatsLocalStorage_->updateChatMuted(chatId, muted)) {
        qCDebug(lcChatsModel) << objectName() << "onCallbackGroupChatMuteChanged" << chatId
                              << (muted ? "true" : "false") << "Something wrong";
        return;
    }
    chat->muted = muted;
    emit callbackChatMuteChanged(chatId);
}

void ChatsModel::onCallbackGroupChatDeletedByServiceMessage(qint64 idOnServer)
{
    qint64 chatId = 0;
    // A message for a chat that is already gone ends here, so a repeat announces no second
    // deletion.
    if (getChatId(idOnServer, chatId) != ChatsModelResult::Ok)
        return;
    removeChat(chatId);
    chatsLocalStorage_->deleteChat(chatId);
    emit callbackChatDeletedOnOtherDevice(chatId);
    qCDebug(lcChatsModel) << objectName() << "onCallbackGroupChatDeletedByServiceMessage"
                          << " group id: " << idOnServer << " local id: " << chatId;
}

void ChatsModel::onCallbackClosedAndDeleted(qint64 idOnServer, QByteArray senderHash)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat || !senderMayChange(*chat, senderHash, ServiceMessageChange::DeleteChatForAll))
        return;
    // The storage goes first: if it refuses, the chat stays in memory too and nobody is told.
    if (!chatsLocalStorage_->deleteChat(chat->id))
        return;
    // The shared pointer held here keeps the object alive, so its id can still be read for the
    // signal.
    removeChat(chat->id);
    emit callbackChatClosedAndDeleted(chat->id);
}

void ChatsModel::onCallbackGroupChatAdded(qint64 chatId)
{
    // The signal names the local id, but waiters are kept under the server id, hence the lookup.
    if (const std::shared_ptr<_Chat> chat = getChatById(chatId))
        checkWaitingForChat(chat, chat->idOnServer);
}

void ChatsModel::onCallbackChatFirstMessagesUpdatedViaImport(QList<ChatFirstMessagesInfo> info)
{
    // The storage holds them already. Its records name the chat by its server id.
    for (const ChatFirstMessagesInfo &horizon : qAsConst(info)) {
        if (horizon.id == 0)
            continue;
        // The record's id is the server's, while firstMessages takes the local one: a record with
        // id 500 for local chat 7 is kept with 7. Chats not in memory are passed over.
        if (const std::shared_ptr<_Chat> chat = chatsByServerId_.value(horizon.id))
            chat->firstMessages = {chat->id, horizon.firstMessageId, horizon.firstServiceMessageId};
    }
}
