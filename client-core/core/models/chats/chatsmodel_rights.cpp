/*
 * Carries a role change from the event into the storage, the chat's member map and the signals.
 * After the sender check a run takes one of three paths: a plain role update, a withdrawal in a
 * flag 2 chat, or administrator rights given there along with a list of other members. Flag 2
 * chats need their contacts known, so a run may stop for a load and the event then starts over.
 * Work done before a contact lookup must therefore bear being repeated, and signals and onSuccess
 * come after the last lookup.
 */
#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"

// Administrator rights given or taken by a service message. In a chat whose member list shows a
// user who is no administrator only the administrators (flag 2), the local list follows what the
// user may see: who loses rights leaves it, and a user given rights sees every member listed.

namespace {

using Role = CoreApi::ChatMemberRole;
using MemberInfo = ChatsLocalStorageInterface::MemberInfo;

// The role a listed member's flags give: bit 0 administrator, else bit 1 member, else invited.
Role listedRole(quint8 flags)
{
    // Bit 0 wins: flags 3 gives Admin, 2 gives User, 0 gives PendingUser. Higher bits are not
    // looked at, so 4 gives PendingUser too.
    if (flags & 0x1)
        return Role::Admin;
    return flags & 0x2 ? Role::User : Role::PendingUser;
}

} // namespace

// Finds the sender's role in this chat and leaves the verdict to the free function of the same
// name. The role stays unset for an empty hash, an unknown contact or somebody who is no member.
bool ChatsModel::senderMayChange(const _Chat &chat, const QByteArray &senderHash, ServiceMessageChange change)
{
    const bool senderIsUser = !senderHash.isEmpty() && senderHash == contactIdHashConverter_->getMyHash();
    utility::optional<Role> senderRole;
    if (!senderHash.isEmpty()) {
        // A lookup only: a sender nobody knows is no member and gets no contact from this.
        ContactIdHashConverterInterface::ContactByHashQuery query;
        query.hash = senderHash;
        if (const utility::optional<qint64> senderId = contactIdHashConverter_->getIdQuery(query)) {
            const auto member = chat.members.constFind(*senderId);
            if (member != chat.members.constEnd())
                senderRole = member.value().role;
        }
    }
    // The leading :: is needed: inside the class the bare name finds the method, which takes other
    // arguments.
    const bool allowed = ::senderMayChange(change, senderIsUser, senderRole);
    if (!allowed)
        qCWarning(lcChatsModel) << objectName()
                                << "service message refused, its sender holds no right for it, chatId:" << chat.id
                                << "change:" << static_cast<int>(change);
    return allowed;
}

void ChatsModel::onCallbackSetRights(qint64 idOnServer, QByteArray initiatorHash, QByteArray memberHash,
                                     CoreApi::ChatMemberRole role, QDateTime date, std::function<void()> onSuccess,
                                     QList<QPair<QByteArray, quint8>> membersNotAdminWithRole)
{
    applySetRights(idOnServer, initiatorHash, memberHash, role, date, std::move(onSuccess), membersNotAdminWithRole,
                   RightsLoads());
}

void ChatsModel::applySetRights(qint64 idOnServer, const QByteArray &initiatorHash, const QByteArray &memberHash,
                                Role role, const QDateTime &date, std::function<void()> onSuccess,
                                const QList<QPair<QByteArray, quint8>> &membersNotAdminWithRole,
                                const RightsLoads &loads)
{
    const std::shared_ptr<_Chat> chat = chatsByServerId_.value(idOnServer);
    if (!chat || !senderMayChange(*chat, initiatorHash, ServiceMessageChange::SetRights))
        return;
    if (!chat->properties.flag2) {
        applyOrdinaryRights(chat, contactIdHashConverter_->getId(memberHash),
                            contactIdHashConverter_->getId(initiatorHash), role, date);
        // Called even if the member is not listed here: it reports the event as handled, not a
        // role as changed.
        if (onSuccess)
            onSuccess();
        return;
    }
    // The whole event runs again once a contact it needs is loaded; what it did before writes the
    // same values again.
    const std::function<void(RightsLoads)> rerun = [=](RightsLoads next) {
        // The capture by value copies what the reference parameters name, so the values still
        // exist when a load answers after this call has returned.
        applySetRights(idOnServer, initiatorHash, memberHash, role, date, onSuccess, membersNotAdminWithRole, next);
    };
    const utility::optional<qint64> initiatorId = rightsContact(initiatorHash, loads, rerun);
    if (!initiatorId)
        return;
    const utility::optional<qint64> memberId = rightsContact(memberHash, loads, rerun);
    if (!memberId)
        return;
    const qint64 id = chat->id;
    if (role != Role::Admin) {
        withdrawListedRights(chat, *memberId, *initiatorId, role, date);
        if (onSuccess)
            onSuccess();
        return;
    }
    const auto member = chat->members.constFind(*memberId);
    if (member == chat->members.constEnd()) {
        chatsLocalStorage_->addMembersToChat(id, {MemberInfo {*memberId, Role::Admin, QString()}});
        chat->members.insert(*memberId, {Role::Admin, QString()});
    } else if (member.value().role != Role::Admin) {
        chatsLocalStorage_->updateMemberRole(id, *memberId, Role::Admin);
        // insert() replaces the whole entry of a key, so the description has to be carried over.
        chat->members.insert(*memberId, {Role::Admin, member.value().description});
    }
    // An unknown contact stops the loop with the earlier entries already written. If the second
    // and third of three are unknown, run one adds the first and loads the second, run two adds
    // the second and loads the third, and run three adds the third and goes on to the signals.
    for (const auto &listed : membersNotAdminWithRole) {
        const Role listedAs = listedRole(listed.second);
        const utility::optional<qint64> contactId = rightsContact(listed.first, loads, rerun);
        if (!contactId)
            return;
        const auto present = chat->members.constFind(*contactId);
        if (present == chat->members.constEnd()) {
            chatsLocalStorage_->addMembersToChat(id, {MemberInfo {*contactId, listedAs, QString()}});
            chat->members.insert(*contactId, {listedAs, QString()});
        } else if (present.value().role != listedAs) {
            chatsLocalStorage_->updateMemberRole(id, *contactId, listedAs);
            chat->members.insert(*contactId, {listedAs, present.value().description});
        }
    }
    // The signals wait until each contact is resolved, or a rerun would send them twice.
    if (*memberId == contactIdHashConverter_->getMyId())
        emit callbackMyChatRoleChanged(id, Role::Admin);
    emit callbackMemberToChatAdded(id, *memberId, *initiatorId, date, false);
    emit callbackSetChatAdmin(id, *memberId, *initiatorId, Role::Admin, date);
    if (onSuccess)
        onSuccess();
}

// Tries the known contacts, then the ids loaded for this event, then a new load. On an empty
// result the caller must return at once: the load's answer starts the next run, or the event is
// given up without onSuccess.
utility::optional<qint64> ChatsModel::rightsContact(const QByteArray &hash, const RightsLoads &loads,
                                                    const std::function<void(RightsLoads)> &rerun)
{
    if (const utility::optional<qint64> known = knownContact(hash))
        return known;
    // Without this record a contact that knownContact does not find even after its load would be
    // loaded again in each run.
    const auto loaded = loads.loaded.constFind(hash);
    if (loaded != loads.loaded.constEnd())
        return loaded.value();
    // A run after a failed load never loads again: a load answered at once would otherwise start
    // the next one without end.
    if (loads.afterFailedLoad) {
        qCDebug(lcChatsModel) << objectName() << "contact profile loading failed, aborting user adding!";
        return {};
    }
    loadContact(hash, [this, hash, loads, rerun](utility::optional<qint64> contactId) {
        // A copy with one more fact for the next run. After a failure while logged in, that run
        // may still finish if the contacts have become known meanwhile, but it starts no load.
        // Without a login the event ends here.
        RightsLoads next = loads;
        if (contactId)
            next.loaded.insert(hash, *contactId);
        else if (groupChatServerApi_->isLogged())
            next.afterFailedLoad = true;
        else {
            qCDebug(lcChatsModel) << objectName() << "contact profile loading failed, aborting user adding!";
            return;
        }
        rerun(next);
    });
    return {};
}

void ChatsModel::applyOrdinaryRights(const std::shared_ptr<_Chat> &chat, qint64 memberId, qint64 initiatorId, Role role,
                                     const QDateTime &date)
{
    const auto member = chat->members.find(memberId);
    // The storage goes first, and memory changes only if it took the new role, so the two keep
    // agreeing.
    if (member == chat->members.end() || !chatsLocalStorage_->updateMemberRole(chat->id, memberId, role))
        return;
    member.value().role = role;
    if (memberId == contactIdHashConverter_->getMyId())
        emit callbackMyChatRoleChanged(chat->id, role);
    emit callbackSetChatAdmin(chat->id, memberId, initiatorId, role, date);
}

// Three cases: the user loses their own administrator rights and with them the sight of ordinary
// members; the user is no administrator, so the member drops out of the list; or the user is one
// and sees the member stay with a new role.
void ChatsModel::withdrawListedRights(const std::shared_ptr<_Chat> &chat, qint64 memberId, qint64 initiatorId,
                                      Role role, const QDateTime &date)
{
    const qint64 id = chat->id;
    const qint64 myId = contactIdHashConverter_->getMyId();
    // A user without an entry of their own counts as an administrator.
    const auto mine = chat->members.constFind(myId);
    const bool iAmAdmin = mine == chat->members.constEnd() || mine.value().role == Role::Admin;
    if (iAmAdmin && memberId == myId) {
        // The user no longer sees the members who are no administrators.
        chatsLocalStorage_->removeNotAdminMembersFromChat(id);
        // keys() is a copy, so entries can be removed during the loop. The user's own entry, if
        // there is one, still says Admin here and survives; with the new role written first, the
        // loop would remove it too.
        const QList<qint64> listed = chat->members.keys();
        for (const qint64 contactId : listed) {
            if (chat->members.value(contactId).role == Role::Admin)
                continue;
            chat->members.remove(contactId);
            emit callbackMemberFromChatRemoved(id, contactId, initiatorId, date, false);
        }
        emit callbackSetChatAdmin(id, myId, initiatorId, role, date);
        chatsLocalStorage_->updateMemberRole(id, myId, role);
        // The user's entry stays, or is made if there was none, because a missing entry counts as
        // administrator in the next event.
        chat->members.insert(myId, {role, chat->members.value(myId).description});
        emit callbackMemberFromChatRemoved(id, myId, initiatorId, date, false);
        emit callbackMyChatRoleChanged(id, role);
    } else if (!iAmAdmin) {
        // Nobody removed means the member was not listed, so a repeated event announces nothing.
        if (!chat->members.remove(memberId))
            return;
        chatsLocalStorage_->removeMembersFromChat(id, {memberId});
        emit callbackSetChatAdmin(id, memberId, initiatorId, role, date);
        emit callbackMemberFromChatRemoved(id, memberId, initiatorId, date, false);
        if (memberId == myId)
            emit callbackMyChatRoleChanged(id, Role::User);
    } else {
        chatsLocalStorage_->updateMemberRole(id, memberId, role);
        chat->members.insert(memberId, {role, chat->members.value(memberId).description});
        emit callbackSetChatAdmin(id, memberId, initiatorId, role, date);
    }
}
