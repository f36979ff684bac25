#include "core/models/chats/chat_texts.h"
#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"

// Service messages that change who belongs to a chat: a member added, removed, leaving or joining,
// the user excluded, the chat closed for the user. Changes that need a right are taken only from a
// sender who holds it (chat_change_rights.h).

namespace {

using Role = CoreApi::ChatMemberRole;
using MemberInfo = ChatsLocalStorageInterface::MemberInfo;

} // namespace

void ChatsModel::onCallbackUserAdded(qint64 idOnServer, QByteArray initiatorHash, QByteArray addedHash,
                                     QString addedDescription, QDateTime date, std::function<void()> onSuccess,
                                     bool forceContact)
{
    applyUserAdded(idOnServer, initiatorHash, addedHash, textUpToZero(addedDescription), date, std::move(onSuccess),
                   forceContact, false);
}

void ChatsModel::applyUserAdded(qint64 idOnServer, const QByteArray &initiatorHash, const QByteArray &addedHash,
                                const QString &addedDescription, const QDateTime &date, std::function<void()> onSuccess,
                                bool forceContact, bool afterLoad)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat) {
        // Applied once the chat is built; dropped, with its onSuccess, when it never is.
        chatCreationWaiters_.insert(idOnServer, [=] {
            if (chatsByServerId_.value(idOnServer))
                applyUserAdded(idOnServer, initiatorHash, addedHash, addedDescription, date, onSuccess, false, false);
        });
        if (!unknownMemberHashes_.contains(idOnServer))
            groupChatServerApi_->requestGetGroupChatInfoV4(idOnServer, idOnServer);
        return;
    }
    utility::optional<qint64> added;
    if (forceContact) {
        ContactIdHashConverterInterface::ContactByHashQuery query;
        query.hash = addedHash;
        added = contactIdHashConverter_->getIdQuery(query);
    } else {
        added = knownContact(addedHash);
    }
    if (!added) {
        // A run after a load never loads again: a load the contacts model answers at once would
        // otherwise start the next one without end.
        if (afterLoad) {
            qCDebug(lcChatsModel) << objectName() << "contact profile loading failed, aborting user adding!";
            return;
        }
        loadContact(addedHash, [=](utility::optional<qint64> loaded) {
            if (loaded || groupChatServerApi_->isLogged())
                applyUserAdded(idOnServer, initiatorHash, addedHash, addedDescription, date, onSuccess, true, true);
            else
                qCDebug(lcChatsModel) << objectName() << "contact profile loading failed, aborting user adding!";
        });
        return;
    }
    const qint64 id = chat->id;
    const qint64 addedId = *added;
    const Role newRole = initiatorHash == addedHash ? Role::User : Role::PendingUser;
    Role role = newRole;
    const auto member = chat->members.constFind(addedId);
    if (member == chat->members.constEnd()) {
        chatsLocalStorage_->addMembersToChat(id, {MemberInfo {addedId, newRole, addedDescription}});
        chat->members.insert(addedId, {newRole, addedDescription});
    } else if (member.value().role == Role::Excluded) {
        chatsLocalStorage_->updateMemberRole(id, addedId, newRole);
        chatsLocalStorage_->updateMemberDescription(id, addedId, addedDescription);
        chat->members.insert(addedId, {newRole, addedDescription});
    } else {
        role = member.value().role;
    }
    if (role == Role::PendingUser && addedId == contactIdHashConverter_->getMyId()) {
        acceptGroupChatInvite(chat);
        chatsLocalStorage_->updateMemberRole(id, addedId, Role::User);
        chatsLocalStorage_->updateMemberDescription(id, addedId, addedDescription);
        chat->members.insert(addedId, {Role::User, addedDescription});
        emit callbackMyChatRoleChanged(id, Role::User);
    }
    if (onSuccess)
        onSuccess();
    emit callbackMemberToChatAdded(id, addedId, contactIdHashConverter_->getId(initiatorHash), date, true);
}

void ChatsModel::onCallbackUserRemoved(qint64 idOnServer, QByteArray initiatorHash, QByteArray removedHash,
                                       QDateTime date, QByteArray senderHash)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat || !senderMayChange(*chat, senderHash, ServiceMessageChange::RemoveMember))
        return;
    const qint64 removedId = contactIdHashConverter_->getId(removedHash);
    if (!chat->members.remove(removedId))
        return;
    chatsLocalStorage_->removeMembersFromChat(chat->id, {removedId});
    emit callbackMemberFromChatRemoved(chat->id, removedId, contactIdHashConverter_->getId(initiatorHash), date, true);
    if (removedId == contactIdHashConverter_->getMyId())
        emit callbackMyChatRoleChanged(chat->id, Role::Excluded);
}

void ChatsModel::onCallbackLeaved(qint64 idOnServer, QByteArray leavedHash, QDateTime date, QByteArray senderHash)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat)
        return;
    const qint64 leftId = contactIdHashConverter_->getId(leavedHash);
    if (leftId == contactIdHashConverter_->getMyId()) {
        // The user left on another device: the chat goes from this one too.
        if (senderMayChange(*chat, senderHash, ServiceMessageChange::UserLeft)
            && chatsLocalStorage_->deleteChat(chat->id)) {
            removeChat(chat->id);
            emit callbackChatDeletedOnOtherDevice(chat->id);
        }
        return;
    }
    if (!chat->members.remove(leftId))
        return;
    chatsLocalStorage_->removeMembersFromChat(chat->id, {leftId});
    emit callbackMemberFromChatLeaved(chat->id, leftId, date);
}

void ChatsModel::onCallbackUserJoined(qint64 idOnServer, QByteArray initiatorHash, QDateTime date)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat)
        return;
    const qint64 id = chat->id;
    const qint64 joinedId = contactIdHashConverter_->getId(initiatorHash);
    // Without a row of its own the join would be gone at the next start.
    if (chat->members.contains(joinedId))
        chatsLocalStorage_->updateMemberRole(id, joinedId, Role::User);
    else
        chatsLocalStorage_->addMembersToChat(id, {MemberInfo {joinedId, Role::User, QString()}});
    chat->members.insert(joinedId, {Role::User, chat->members.value(joinedId).description});
    if (joinedId == contactIdHashConverter_->getMyId())
        emit callbackMyChatRoleChanged(id, Role::User);
    emit callbackMemberJoined(id, joinedId, date);
}

void ChatsModel::onCallbackExcluded(qint64 idOnServer, QByteArray initiatorHash, QDateTime date, QByteArray senderHash)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat || !senderMayChange(*chat, senderHash, ServiceMessageChange::RemoveMember))
        return;
    setOwnRoleExcluded(chat);
    emit callbackKickedFromChat(chat->id, contactIdHashConverter_->getId(initiatorHash), date);
}

void ChatsModel::onCallbackClosed(qint64 idOnServer, QByteArray initiatorHash, QDateTime date, QByteArray senderHash)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat || !senderMayChange(*chat, senderHash, ServiceMessageChange::CloseChat))
        return;
    setOwnRoleExcluded(chat);
    emit callbackChatClosed(chat->id, contactIdHashConverter_->getId(initiatorHash), date);
}

// The chat and its other members stay as they are.
void ChatsModel::setOwnRoleExcluded(const std::shared_ptr<_Chat> &chat)
{
    const qint64 myId = contactIdHashConverter_->getMyId();
    chatsLocalStorage_->updateMemberRole(chat->id, myId, Role::Excluded);
    chat->members.insert(myId, {Role::Excluded, chat->members.value(myId).description});
    emit callbackMyChatRoleChanged(chat->id, Role::Excluded);
}
