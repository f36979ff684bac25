/*
 * Sends the server digests of a chat's members, name and avatar, and applies the parts it reports
 * as changed to chatsLocalStorage_ and to the chat in memory. checkAndGetRequests_ ties an answer
 * to its chat by the opaque number. A changed member list may hold login hashes with no contact id
 * here; those contacts are loaded first, while checkAndGetMemberLoads_ keeps the count still open
 * and the ids already seen. Members missing from the list are removed only after the last load.
 * Big avatar and group list answers take their own paths.
 */
#include "core/models/chats/chat_texts.h"
#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/utils/crypto/cityhash.h"

#include <QtEndian>

// Keeping known chats up to date with the server: the check-and-get refresh of one chat, its big
// avatar and the list of the user's groups. The server's answers need no sender check.

namespace {

using Role = CoreApi::ChatMemberRole;
using MemberInfo = ChatsLocalStorageInterface::MemberInfo;

// The XOR of each login hash's first 8 bytes read little-endian (a shorter hash padded with
// zeros): the same for the same members in any order, 0 for none.
quint64 membersFingerprint(const QList<QByteArray> &loginHashes)
{
    // XOR cancels pairs, so a hash listed twice adds nothing. Heads that read as 1 and 3 give 2.
    quint64 fingerprint = 0;
    for (const QByteArray &hash : loginHashes) {
        QByteArray head = hash.left(8);
        // The read below takes exactly 8 bytes, so a 3-byte hash gets 5 zeros here; a full head
        // gets none.
        head.append(8 - head.size(), '\0');
        fingerprint ^= qFromLittleEndian<quint64>(head.constData());
    }
    return fingerprint;
}

} // namespace

void ChatsModel::requestGetGroupChatsList()
{
    groupChatServerApi_->requestGetGroupChatsList();
}

void ChatsModel::requestChatInfoUpdate(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // Other chat types and unknown ids are dropped without any signal.
    if (!chat || (chat->type != CoreApi::Group && chat->type != CoreApi::Channel))
        return;
    const quint64 opaque = groupChatServerApi_->getUniqueOpaque();
    // Recorded before the request goes out, since an answer whose opaque number is not in the
    // table is ignored. The chat's id is kept, not its pointer, so a chat removed meanwhile is
    // simply not found.
    checkAndGetRequests_.insert(opaque, chatId);
    groupChatServerApi_->requestCheckAndGetChatInfoIfChanged(
        opaque, chat->idOnServer, membersFingerprint(getMembersHashes(chatId)), cityhash::cityHash64(chat->chatAvatar),
        cityhash::cityHash64(chat->chatName.toUtf8()));
}

void ChatsModel::onCallbackCheckAndGetChatInfoIfChangedResult(GroupChatServerApiInterface::GroupChatInfoResult result,
                                                              qulonglong opaque, uchar fieldsPresence,
                                                              CheckAndGetChatInfoIfChangedResultParams params)
{
    qCDebug(lcChatsModel).nospace() << "ChatsModel::onCallbackCheckAndGetChatInfoIfChangedResult opaque: " << opaque
                                    << " result: " << static_cast<int>(result) << " fields: " << Qt::hex
                                    << fieldsPresence;
    const auto request = checkAndGetRequests_.find(opaque);
    if (request == checkAndGetRequests_.end())
        return;
    const std::shared_ptr<_Chat> chat = getChatById(request.value());
    // The chat id is read before this erase, which invalidates the iterator. Erasing ahead of the
    // checks means that a failed answer also uses up its request, and a repeated one finds
    // nothing.
    checkAndGetRequests_.erase(request);
    if (!chat || result != GroupChatServerApiInterface::GroupChatInfoResult::Ok || fieldsPresence == 0)
        return;
    const qint64 id = chat->id;
    // The presence bits are independent, so one answer may change several parts; a field whose bit
    // is clear is not read.
    if (fieldsPresence & ChangedChatInfo::kMembers)
        applyChangedMembers(opaque, chat, params.members);
    if (fieldsPresence & ChangedChatInfo::kName) {
        chat->chatName = textOfUtf8Field(params.chatName);
        chatsLocalStorage_->updateChatName(id, chat->chatName);
        // Initiator 0 and a null date: the answer names neither who made the change nor when.
        emit callbackChatNameUpdated(id, 0, QDateTime());
    }
    // The big avatar belongs to the replaced small one, so it is emptied both in memory and in
    // storage.
    if (fieldsPresence & ChangedChatInfo::kAvatar) {
        chat->chatAvatar = params.avatar;
        chatsLocalStorage_->updateChatSmallAvatar(id, chat->chatAvatar);
        // Fetched again when next asked for.
        chat->chatBigAvatar.clear();
        chatsLocalStorage_->updateChatBigAvatar(id, QByteArray());
        emit callbackChatAvatarUpdated(id, 0, QDateTime());
    }
    if (fieldsPresence & ChangedChatInfo::kExcluded) {
        const qint64 myId = contactIdHashConverter_->getMyId();
        chatsLocalStorage_->updateMemberRole(id, myId, Role::Excluded);
        // The insert replaces the whole entry, so the old description is carried over; it is empty
        // if the user had no entry.
        chat->members.insert(myId, {Role::Excluded, chat->members.value(myId).description});
        emit callbackMyChatRoleChanged(id, Role::Excluded);
        emit callbackChatClosed(id, 0, QDateTime());
    }
}

// Splits the list into contacts with a known id, applied at once, and the rest, which need a load.
// With A and B known and C listed twice but unknown, one load is pending and known holds A and B;
// removal waits for C, whose id may turn out to be a present member's. An empty list removes every
// member.
void ChatsModel::applyChangedMembers(quint64 opaque, const std::shared_ptr<_Chat> &chat,
                                     const QList<GroupChatMemberInfo> &members)
{
    QSet<qint64> known;
    QList<GroupChatMemberInfo> unknown;
    QSet<QByteArray> unknownHashes;
    for (const GroupChatMemberInfo &member : members) {
        ContactIdHashConverterInterface::ContactByHashQuery query;
        query.hash = member.loginHash;
        const utility::optional<qint64> contactId = contactIdHashConverter_->getIdQuery(query);
        if (contactId)
            applyListedMember(chat, *contactId, member.role, textOfUtf8Field(member.description), known);
        else if (!unknownHashes.contains(member.loginHash)) {
            // One load per hash keeps the pending count right; the first entry's role and
            // description win.
            unknownHashes.insert(member.loginHash);
            unknown.append(member);
        }
    }
    if (unknown.isEmpty()) {
        removeMembersNotIn(chat, known);
        return;
    }
    // Recorded whole before the first load: a load may be answered before it returns.
    checkAndGetMemberLoads_.insert(opaque, {int(unknown.size()), known});
    // The callbacks carry the id and look the chat up again, as it may be gone when a load is
    // answered.
    const qint64 chatId = chat->id;
    for (const GroupChatMemberInfo &member : qAsConst(unknown)) {
        const Role role = member.role;
        const QString description = textOfUtf8Field(member.description);
        loadContact(member.loginHash, [this, opaque, chatId, role, description](utility::optional<qint64> contactId) {
            onCheckAndGetMemberLoaded(opaque, chatId, role, description, contactId);
        });
    }
}

void ChatsModel::applyListedMember(const std::shared_ptr<_Chat> &chat, qint64 contactId, Role role,
                                   const QString &description, QSet<qint64> &known)
{
    // Marked before the branches, so that a member needing no change is also kept by
    // removeMembersNotIn.
    known.insert(contactId);
    const auto member = chat->members.constFind(contactId);
    if (member == chat->members.constEnd()) {
        chatsLocalStorage_->addMembersToChat(chat->id, {MemberInfo {contactId, role, description}});
        chat->members.insert(contactId, {role, description});
        // Sent once storage and memory both hold the member, so a listener can already query it.
        emit callbackMemberToChatAdded(chat->id, contactId, 0, QDateTime(), false);
    } else if (member.value().role == Role::Excluded) {
        // Only an excluded member takes the listed role and description; one with any other role
        // keeps what is held here.
        chatsLocalStorage_->updateMemberRole(chat->id, contactId, role);
        chatsLocalStorage_->updateMemberDescription(chat->id, contactId, description);
        chat->members.insert(contactId, {role, description});
    }
}

void ChatsModel::onCheckAndGetMemberLoaded(quint64 opaque, qint64 chatId, Role role, const QString &description,
                                           utility::optional<qint64> contactId)
{
    CheckAndGetChatInfoIfChangedRequestData loads = checkAndGetMemberLoads_.value(opaque);
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (chat && contactId)
        applyListedMember(chat, *contactId, role, description, loads.knownMembers);
    // A load without a contact id, or for a vanished chat, still counts down, so the entry is
    // always finished. With 2 pending, the first answer stores 1 and the second goes on to the
    // removal.
    if (--loads.pending > 0) {
        checkAndGetMemberLoads_.insert(opaque, loads);
        return;
    }
    checkAndGetMemberLoads_.remove(opaque);
    if (chat)
        removeMembersNotIn(chat, loads.knownMembers);
}

void ChatsModel::removeMembersNotIn(const std::shared_ptr<_Chat> &chat, const QSet<qint64> &known)
{
    const qint64 myId = contactIdHashConverter_->getMyId();
    // A copy of the keys, because the loop removes entries from the same table. Excluded members
    // are among them and go too if not listed.
    const QList<qint64> listed = chat->members.keys();
    for (const qint64 contactId : listed) {
        if (known.contains(contactId))
            continue;
        chatsLocalStorage_->removeMembersFromChat(chat->id, {contactId});
        chat->members.remove(contactId);
        emit callbackMemberFromChatRemoved(chat->id, contactId, 0, QDateTime(), false);
        // The user's own removal is also announced as a role change, though no entry with that
        // role remains.
        if (contactId == myId)
            emit callbackMyChatRoleChanged(chat->id, Role::Excluded);
    }
}

void ChatsModel::onCallbackGetGroupChatBigAvatarV2Result(GroupChatServerApiInterface::GroupChatInfoResult result,
                                                         qlonglong chatId, qlonglong idOnServer, QByteArray bigAvatar)
{
    // The second argument is the request's id, which the model makes the local chat id.
    using Result = GroupChatServerApiInterface::GroupChatInfoResult;
    switch (result) {
    case Result::Ok:
        processRcvdChatAvatarV2(chatId, bigAvatar);
        // An empty avatar is stored like any other, but not announced as loaded.
        if (!bigAvatar.isEmpty())
            emit callbackChatBigAvatarLoaded(chatId);
        break;
    case Result::UserNotExist:
        qCDebug(lcChatsModel) << objectName()
                              << "onCallbackGetGroupChatBigAvatarV2Result USER NOT EXIST ERROR: " << idOnServer;
        break;
    case Result::DbError:
        qCDebug(lcChatsModel) << objectName() << "onCallbackGetGroupChatBigAvatarV2Result DB ERROR: " << idOnServer;
        break;
    case Result::UnknownError:
        qCDebug(lcChatsModel) << objectName()
                              << "onCallbackGetGroupChatBigAvatarV2Result UNKNOWN ERROR: " << idOnServer;
        break;
    }
    // Reached after failures too, so the fetching state is published whatever the result.
    publishFetchingState();
}

void ChatsModel::processRcvdChatAvatarV2(qint64 chatId, const QByteArray &bigAvatar)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return;
    chat->chatBigAvatar = bigAvatar;
    chatsLocalStorage_->updateChatBigAvatar(chatId, bigAvatar);
    // A chat without a small avatar takes the big one in its place; an existing small avatar is
    // left alone.
    if (chat->chatAvatar.isEmpty() && !bigAvatar.isEmpty()) {
        chat->chatAvatar = bigAvatar;
        chatsLocalStorage_->updateChatSmallAvatar(chatId, bigAvatar);
    }
}

void ChatsModel::onCallbackGetUserGroupChatsResult(QList<quint64> serverGroupIds, qulonglong resultCode)
{
    // A failed answer ends here, without onGroupsScheduled.
    if (resultCode != 0) {
        publishFetchingState();
        return;
    }
    QList<qint64> unknown;
    for (const quint64 id : qAsConst(serverGroupIds)) {
        // The table is keyed by signed ids, hence the cast. For 5, 7 and 9 with 7 known, 5 and 9
        // are asked for.
        if (!chatsByServerId_.contains(qint64(id)))
            unknown.append(qint64(id));
    }
    if (!unknown.isEmpty()) {
        publishFetchingState();
        groupChatServerApi_->scheduleGroupChatInfoRequests(unknown);
    }
    // Called even when nothing was unknown, so an answer with no new groups also completes this
    // step.
    onGroupsScheduled();
}
