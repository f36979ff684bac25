#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/storages/chats_local_storage_interface.h"
#include "core/utils/builtin_values.h"

#include <algorithm>
#include <vector>

namespace {

// Copies one field of a known chat into the out-parameter.
template<typename Value, typename Read>
ChatsModelResult readField(const std::shared_ptr<_Chat> &chat, Value &out, Read read)
{
    if (!chat)
        return ChatsModelResult::ChatNotFound;
    out = read(*chat);
    return ChatsModelResult::Ok;
}

} // namespace

ChatsModelResult ChatsModel::getChatName(qint64 chatId, QString &name)
{
    return readField(getChatById(chatId), name, [](const _Chat &chat) { return chat.chatName; });
}

ChatsModelResult ChatsModel::getChatAvatar(qint64 chatId, QByteArray &avatar)
{
    return readField(getChatById(chatId), avatar, [](const _Chat &chat) { return chat.chatAvatar; });
}

ChatsModelResult ChatsModel::getChatSmallAvatarV2(qint64 chatId, QByteArray &avatar)
{
    return getChatAvatar(chatId, avatar);
}

ChatsModelResult ChatsModel::getChatDraftV2(qint64 chatId, CoreApi::ChatDraftV2 &draft)
{
    return readField(getChatById(chatId), draft, [](const _Chat &chat) { return chat.draft; });
}

ChatsModelResult ChatsModel::getChatMuted(qint64 chatId, bool &muted)
{
    return readField(getChatById(chatId), muted,
                     [](const _Chat &chat) { return chat.type != CoreApi::Private && chat.muted; });
}

ChatsModelResult ChatsModel::getChatIdOnServer(qint64 chatId, qint64 &idOnServer)
{
    return readField(getChatById(chatId), idOnServer, [](const _Chat &chat) { return chat.idOnServer; });
}

ChatsModelResult ChatsModel::getChatUnreadMessageCount(qint64 chatId, int &count)
{
    return readField(getChatById(chatId), count, [](const _Chat &chat) { return chat.unreadMessagesCount; });
}

ChatsModelResult ChatsModel::getChatUnreadMentionCount(qint64 chatId, int &count)
{
    return readField(getChatById(chatId), count, [](const _Chat &chat) { return chat.unreadMentionsCount; });
}

ChatsModelResult ChatsModel::getChatMissedCallsCount(qint64 chatId, int &count)
{
    return readField(getChatById(chatId), count, [](const _Chat &chat) { return chat.missedCallsCount; });
}

ChatsModelResult ChatsModel::getChatType(qint64 chatId, CoreApi::ChatType &type,
                                         CoreApi::ChatTypeProperties &properties)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return ChatsModelResult::ChatNotFound;
    type = chat->type;
    properties = chat->properties;
    return ChatsModelResult::Ok;
}

ChatsModelResult ChatsModel::getChatCreationDate(qint64 chatId, QDateTime &date)
{
    return readField(getChatById(chatId), date, [](const _Chat &chat) { return chat.creationDate; });
}

ChatsModelResult ChatsModel::getChatReferrer(qint64 chatId, QString &referrer)
{
    return readField(getChatById(chatId), referrer, [](const _Chat &chat) { return chat.referrer; });
}

ChatsModelResult ChatsModel::getChatTemporary(qint64 chatId, bool &temporary)
{
    return readField(getChatById(chatId), temporary, [](const _Chat &chat) { return chat.temporary; });
}

ChatsModelResult ChatsModel::getChatId(qint64 chatIdOnServer, qint64 &chatId)
{
    return readField(getChatByIdOnServer(chatIdOnServer), chatId, [](const _Chat &chat) { return chat.id; });
}

ChatsModelResult ChatsModel::getSingleChatId(qint64 contactId, qint64 &chatId)
{
    return readField(singleChatsByContactId_.value(contactId), chatId, [](const _Chat &chat) { return chat.id; });
}

ChatsModelResult ChatsModel::getDeviceBotChatId(qint64 &chatId)
{
    if (deviceBotChatId_ == 0)
        return ChatsModelResult::ChatNotFound;
    chatId = deviceBotChatId_;
    return ChatsModelResult::Ok;
}

bool ChatsModel::isChatExist(qint64 chatId)
{
    return chats_.contains(chatId);
}

int ChatsModel::getSmallAvatarMaxSize()
{
    return builtin_values::chats_model::chatSmallAvatarByteSizeLimit;
}

int ChatsModel::getBigAvatarMaxSize()
{
    return builtin_values::chats_model::chatBigAvatarByteSizeLimit;
}

void ChatsModel::getChatsList(QList<qint64> &chatIds)
{
    for (const std::shared_ptr<_Chat> &chat : qAsConst(chats_)) {
        if (!chat->hidden && !chat->temporary)
            chatIds.append(chat->id);
    }
}

void ChatsModel::getChatsListOrdered(QList<qint64> &chatIds)
{
    if (!chatsLocalStorage_->getChatsIdsOrdered(chatIds)) {
        qCWarning(lcChatsModel) << objectName() << "getChatsListOrdered, getChatsIdsOrdered failed!";
        return;
    }
    if (chatIds.size() == chats_.size())
        return;
    // Sorted copies rather than sets: no allocation per id on an account of thousands of chats.
    std::vector<qint64> listed(chatIds.constBegin(), chatIds.constEnd());
    std::sort(listed.begin(), listed.end());
    std::vector<qint64> dropped;
    for (const std::shared_ptr<_Chat> &chat : qAsConst(chats_)) {
        const bool shown = !chat->hidden && !chat->temporary;
        if (std::binary_search(listed.cbegin(), listed.cend(), chat->id)) {
            // A local chat has no server id and stays while it has messages.
            if (!shown || (chat->idOnServer == 0 && !chat->properties.isLocal))
                dropped.push_back(chat->id);
        } else if (shown && chat->idOnServer != 0) {
            chatIds.append(chat->id);
        }
    }
    if (dropped.empty())
        return;
    std::sort(dropped.begin(), dropped.end());
    chatIds.erase(
        std::remove_if(chatIds.begin(), chatIds.end(),
                       [&dropped](qint64 id) { return std::binary_search(dropped.cbegin(), dropped.cend(), id); }),
        chatIds.end());
}

int ChatsModel::getTotalUnreadMessagesCount()
{
    int total = 0;
    for (const std::shared_ptr<_Chat> &chat : qAsConst(chats_)) {
        if (chat->unreadMessagesCount > 0 && !chat->muted && !chat->hidden)
            total += chat->unreadMessagesCount;
    }
    return total;
}

ChatsModelResult ChatsModel::getChatMemberRoleInChat(qint64 chatId, qint64 contactId, CoreApi::ChatMemberRole &role)
{
    CoreApi::ChatMemberInfo info;
    const ChatsModelResult result = getChatMemberInfo(chatId, contactId, info);
    if (result == ChatsModelResult::Ok)
        role = info.role;
    return result;
}

ChatsModelResult ChatsModel::getChatMemberInfo(qint64 chatId, qint64 contactId, CoreApi::ChatMemberInfo &info)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return ChatsModelResult::ChatNotFound;
    const auto member = chat->members.constFind(contactId);
    if (member == chat->members.constEnd())
        return ChatsModelResult::MemberNotFound;
    info = member.value();
    return ChatsModelResult::Ok;
}

ChatsModelResult ChatsModel::getChatMembersList(qint64 chatId, QList<qint64> &members)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return ChatsModelResult::ChatNotFound;
    members.append(chat->members.keys());
    if (chat->properties.flag2) {
        const qint64 myId = contactIdHashConverter_->getMyId();
        const auto mine = chat->members.constFind(myId);
        if (mine != chat->members.constEnd() && mine.value().role != CoreApi::ChatMemberRole::Admin)
            members.removeOne(myId);
    }
    qCDebug(lcChatsModel) << objectName() << "getChatMembersList" << (chat->properties.flag2 ? "true" : "false")
                          << members;
    return ChatsModelResult::Ok;
}

ChatsModelResult ChatsModel::getSingleChatMemberId(qint64 chatId, qint64 &contactId)
{
    const qint64 myId = contactIdHashConverter_->getMyId();
    if (isChatPrivate(chatId)) {
        contactId = myId;
        return ChatsModelResult::Ok;
    }
    if (!isChatSingle(chatId))
        return ChatsModelResult::NoSingleChatMember;
    QList<qint64> members;
    const ChatsModelResult listed = getChatMembersList(chatId, members);
    if (listed != ChatsModelResult::Ok)
        return listed;
    if (members.isEmpty()) {
        qCWarning(lcChatsModel) << objectName()
                                << "getChatMembersList return empty members list for single chat, chatid=" << chatId;
        return ChatsModelResult::NoSingleChatMember;
    }
    for (const qint64 member : qAsConst(members)) {
        if (member != myId) {
            contactId = member;
            return ChatsModelResult::Ok;
        }
    }
    qCWarning(lcChatsModel) << objectName()
                            << "getChatMembersList return list with only my contactId, chatid=" << chatId;
    return ChatsModelResult::NoSingleChatMember;
}
