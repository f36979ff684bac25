#include "core/controllers/chatscontroller.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"

#include <algorithm>

// The read side of the chats API: the chat list and its filter, the per-chat getters, a chat's
// name and avatars (a single chat's are its other party's), the members and the limits. Reads the
// models directly and changes nothing.

namespace CoreApi {

namespace {

using LookupResult = ContactsModelInterface::LookupResult;

constexpr int kGroupChatsMaxUsers = 100;
constexpr int kChannelMaxUsers = 500;
const QString kPrivateChatName = QStringLiteral("Private messages");

// Plain text found anywhere in the text, whatever the case; an empty filter is in every text.
bool holds(const QString &text, const QString &filter)
{
    return text.indexOf(filter, 0, Qt::CaseInsensitive) >= 0;
}

template<typename Value>
ApiValueResult<Value> mapped(ChatsModelResult status, Value value, const QObject *controller, const char *operation,
                             const char *idName, qint64 id)
{
    if (status == ChatsModelResult::Ok)
        return {APIResult::Ok, std::move(value)};
    if (status != ChatsModelResult::ChatNotFound)
        qCDebug(lcChatsController).noquote()
            << controller->objectName() << QString::fromLatin1(operation) + QLatin1String(idName) << id
            << ", result=" << int(status);
    return {};
}

template<typename Value, typename Read>
ApiValueResult<Value> chatValue(const QObject *controller, const char *operation, qint64 chatId, Read read)
{
    Value value {};
    const ChatsModelResult status = read(value);
    return mapped(status, std::move(value), controller, operation, " chatId=", chatId);
}

} // namespace

bool ChatsController::MemberSortKey::operator<(const MemberSortKey &other) const
{
    if (notAdmin != other.notAdmin)
        return !notAdmin;
    if (name != other.name)
        return name < other.name;
    return hash < other.hash;
}

QList<qint64> ChatsController::getChatsList()
{
    QList<qint64> chatIds;
    chatsModel_->getChatsListOrdered(chatIds);
    return chatIds;
}

QList<qint64> ChatsController::getChatsListFiltered(QString filter)
{
    return getChatsListFiltered2(filter, kPrivateChatName);
}

QList<qint64> ChatsController::getChatsListFiltered2(QString filter, QString privateChatName)
{
    QList<qint64> matching;
    for (const qint64 chatId : getChatsList()) {
        if (chatMatchesFilter(chatId, filter, privateChatName))
            matching.append(chatId);
    }
    return matching;
}

bool ChatsController::chatMatchesFilter(qint64 chatId, const QString &filter, const QString &privateChatName)
{
    if (chatInfo_ && chatInfo_->isChatPrivate(chatId) && holds(privateChatName, filter))
        return true;
    const StringResult name = getChatName(chatId);
    if (name.result == APIResult::Ok) {
        if (holds(name.value, filter))
            return true;
    } else {
        qCDebug(lcChatsController).noquote()
            << objectName() << "getChatsListFiltered, getChatName failed chatId=" << chatId;
    }
    const utility::optional<qint64> contactId = getSingleChatContactId(chatId);
    if (!contactId)
        return false;
    QList<Credential> credentials;
    if (contactsModel_->getContactKnownCredentials(*contactId, credentials) != LookupResult::Found)
        return false;
    return std::any_of(credentials.cbegin(), credentials.cend(),
                       [&](const Credential &credential) { return holds(credential.value, filter); });
}

IntResult ChatsController::getChatUnreadMessageCount(qlonglong chatId)
{
    return chatValue<qint32>(this, "getChatUnreadMessageCount", chatId,
                             [&](qint32 &count) { return chatsModel_->getChatUnreadMessageCount(chatId, count); });
}

IntResult ChatsController::getChatUnreadMentionCount(qlonglong chatId)
{
    return chatValue<qint32>(this, "getChatUnreadMentionCount", chatId,
                             [&](qint32 &count) { return chatsModel_->getChatUnreadMentionCount(chatId, count); });
}

IntResult ChatsController::getChatMissedCallsCount(qlonglong chatId)
{
    return chatValue<qint32>(this, "getChatMissedCallsCount", chatId,
                             [&](qint32 &count) { return chatsModel_->getChatMissedCallsCount(chatId, count); });
}

ChatTypeResultV2 ChatsController::getChatTypeV2(qlonglong chatId)
{
    ChatTypeResultV2 answer;
    ChatType type = ChatType::Single;
    ChatTypeProperties properties;
    const ChatsModelResult status = chatsModel_->getChatType(chatId, type, properties);
    const ApiValueResult<bool> code = mapped(status, true, this, "getChatType", " chatId=", chatId);
    if (code.result != APIResult::Ok)
        return answer;
    answer.result = APIResult::Ok;
    answer.type = type;
    answer.properties = properties;
    return answer;
}

ChatTypeResult ChatsController::getChatType(qlonglong chatId)
{
    const ChatTypeResultV2 typed = getChatTypeV2(chatId);
    return {typed.result, typed.type};
}

DateTimeResult ChatsController::getChatCreationDate(qlonglong chatId)
{
    return chatValue<QDateTime>(this, "getChatCreationDate", chatId,
                                [&](QDateTime &date) { return chatsModel_->getChatCreationDate(chatId, date); });
}

ChatDraftV2Result ChatsController::getChatDraftV2Struct(qlonglong chatId)
{
    return chatValue<ChatDraftV2>(this, "getChatDraftV2Struct", chatId,
                                  [&](ChatDraftV2 &draft) { return chatsModel_->getChatDraftV2(chatId, draft); });
}

BoolResult ChatsController::getChatMuted(qlonglong chatId)
{
    return chatValue<bool>(this, "getChatMuted", chatId,
                           [&](bool &muted) { return chatsModel_->getChatMuted(chatId, muted); });
}

Int64Result ChatsController::getChatIdOnServer(qlonglong chatId)
{
    return chatValue<qint64>(this, "getChatIdOnServer", chatId,
                             [&](qint64 &idOnServer) { return chatsModel_->getChatIdOnServer(chatId, idOnServer); });
}

Int64Result ChatsController::getChatId(qlonglong idOnServer)
{
    qint64 chatId = 0;
    const ChatsModelResult status = chatsModel_->getChatId(idOnServer, chatId);
    return mapped(status, chatId, this, "getChatId", " idOnServer=", idOnServer);
}

StringResult ChatsController::getChatReferrerUrl(qlonglong chatId)
{
    return chatValue<QString>(this, "getChatReferrerUrl", chatId,
                              [&](QString &referrer) { return chatsModel_->getChatReferrer(chatId, referrer); });
}

Int64Result ChatsController::getDeviceBotChatId()
{
    qint64 chatId = 0;
    if (chatsModel_->getDeviceBotChatId(chatId) != ChatsModelResult::Ok)
        return {APIResult::InvalidId, chatId};
    return {APIResult::Ok, chatId};
}

Int64Result ChatsController::getChatLastMessageId(qlonglong chatId)
{
    if (!chatExists(chatId))
        return {};
    qint64 messageId = 0;
    if (!messagesModel_->getLastMessageId(chatId, messageId))
        messageId = 0;
    return {APIResult::Ok, messageId};
}

bool ChatsController::isChatPrivate(qlonglong chatId)
{
    return chatInfo_ && chatInfo_->isChatPrivate(chatId);
}

BoolResult ChatsController::isSingleChatWithUnknownContact(qlonglong chatId)
{
    qint64 contactId = 0;
    if (chatsModel_->getSingleChatMemberId(chatId, contactId) != ChatsModelResult::Ok)
        return {};
    if (contactId == contactsModel_->getMyId())
        return {APIResult::Ok, false};
    bool hidden = false;
    bool blocked = false;
    if (contactsModel_->isContactHidden(contactId, hidden) != LookupResult::Found
        || contactsModel_->isContactBlocked(contactId, blocked) != LookupResult::Found)
        return {};
    return {APIResult::Ok, hidden && !blocked};
}

BoolResult ChatsController::getChatJoined(qlonglong chatId)
{
    bool temporary = false;
    if (chatsModel_->getChatTemporary(chatId, temporary) != ChatsModelResult::Ok)
        return {};
    return {APIResult::Ok, !temporary};
}

utility::optional<qint64> ChatsController::getSingleChatContactId(qint64 chatId)
{
    qint64 contactId = 0;
    if (chatsModel_->getSingleChatMemberId(chatId, contactId) != ChatsModelResult::Ok)
        return {};
    return contactId;
}

template<typename Value> ApiValueResult<Value> ChatsController::chatFace(qint64 chatId, ChatFace face)
{
    static const char *const operations[] = {"getChatName", "getChatSmallAvatarV2", "getChatBigAvatarV2"};
    const char *operation = operations[int(face)];
    const ChatTypeResult type = getChatType(chatId);
    if (type.result != APIResult::Ok)
        return {};
    Value value {};
    if (type.value == ChatType::Group || type.value == ChatType::Channel) {
        ChatsModelResult status = ChatsModelResult::ChatNotFound;
        if constexpr (std::is_same_v<Value, QString>)
            status = chatsModel_->getChatName(chatId, value);
        else if (face == ChatFace::SmallAvatar)
            status = chatsModel_->getChatSmallAvatarV2(chatId, value);
        else
            status = chatsModel_->getChatBigAvatarV2(chatId, value);
        return mapped(status, std::move(value), this, operation, " chatId=", chatId);
    }
    if (type.value != ChatType::Single && type.value != ChatType::Private)
        return {};
    const utility::optional<qint64> contactId = getSingleChatContactId(chatId);
    if (!contactId)
        return {};
    LookupResult status = LookupResult::Unknown;
    if constexpr (std::is_same_v<Value, QString>) {
        status = contactsModel_->getContactDisplayName(*contactId, value);
    } else if (face == ChatFace::SmallAvatar) {
        status = contactsModel_->getContactSmallAvatar(*contactId, value);
    } else {
        status = contactsModel_->getContactBigAvatar(*contactId, value);
        if (status == LookupResult::NoBigAvatar) {
            // Ok and empty: the avatar's arrival is announced as the contact's change.
            contactsModel_->requestContactAvatar(*contactId);
            return {APIResult::Ok, Value {}};
        }
    }
    if (status == LookupResult::Found)
        return {APIResult::Ok, std::move(value)};
    if (status != LookupResult::Unknown)
        qCDebug(lcChatsController).noquote()
            << objectName() << QString::fromLatin1(operation) + QLatin1String(" chatId=") << chatId
            << ", result=" << status;
    return {};
}

StringResult ChatsController::getChatName(qlonglong chatId)
{
    return chatFace<QString>(chatId, ChatFace::Name);
}

ByteArrayResult ChatsController::getChatSmallAvatarV2(qlonglong chatId)
{
    return chatFace<QByteArray>(chatId, ChatFace::SmallAvatar);
}

ByteArrayResult ChatsController::getChatBigAvatarV2(qlonglong chatId)
{
    return chatFace<QByteArray>(chatId, ChatFace::BigAvatar);
}

BoolResult ChatsController::isChatSmallAvatarEmpty(qlonglong chatId)
{
    const ByteArrayResult avatar = getChatSmallAvatarV2(chatId);
    return {avatar.result, avatar.value.isEmpty()};
}

int ChatsController::getSmallAvatarMaxSize()
{
    return chatsModel_->getSmallAvatarMaxSize();
}

int ChatsController::getBigAvatarMaxSize()
{
    return chatsModel_->getBigAvatarMaxSize();
}

int ChatsController::getGroupChatsMaxUsers()
{
    return kGroupChatsMaxUsers;
}

int ChatsController::getGroupChatsMaxUsersV2(CoreApi::ChatType type)
{
    switch (type) {
    case ChatType::Single:
    case ChatType::Private:
        return 1;
    case ChatType::Group:
        return kGroupChatsMaxUsers;
    case ChatType::Channel:
        return kChannelMaxUsers;
    }
    // No chat type: no members at all.
    return 0;
}

Int64ListResult ChatsController::getChatMembersList(qlonglong chatId)
{
    QList<qint64> members;
    const ChatsModelResult status = chatsModel_->getChatMembersList(chatId, members);
    if (status != ChatsModelResult::Ok)
        return mapped(status, QList<qint64>(), this, "getChatMembersList", " chatId=", chatId);
    // The chats model lists only the other party of a single chat.
    if (chatInfo_ && chatInfo_->isChatSingle(chatId) && !chatInfo_->isChatPrivate(chatId))
        members.append(contactsModel_->getMyId());
    QList<QPair<MemberSortKey, qint64>> keyed;
    keyed.reserve(members.size());
    for (const qint64 contactId : qAsConst(members)) {
        MemberSortKey key;
        ChatMemberRole role = ChatMemberRole::User;
        if (chatsModel_->getChatMemberRoleInChat(chatId, contactId, role) != ChatsModelResult::Ok)
            role = ChatMemberRole::User;
        key.notAdmin = role != ChatMemberRole::Admin;
        // An unknown member sorts with empty keys.
        if (contactsModel_->getContactName(contactId, key.name) != LookupResult::Found)
            key.name.clear();
        if (contactsModel_->getContactHash(contactId, key.hash) != LookupResult::Found)
            key.hash.clear();
        keyed.append({key, contactId});
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<qint64> sorted;
    sorted.reserve(keyed.size());
    for (const auto &entry : qAsConst(keyed))
        sorted.append(entry.second);
    return {APIResult::Ok, sorted};
}

ChatMemberRoleResult ChatsController::getChatMemberRoleInChat(qlonglong chatId, qlonglong contactId)
{
    ChatMemberRole role = ChatMemberRole::User;
    const ChatsModelResult status = chatsModel_->getChatMemberRoleInChat(chatId, contactId, role);
    if (status == ChatsModelResult::MemberNotFound)
        return {APIResult::Ok, ChatMemberRole::Excluded};
    return mapped(status, role, this, "getChatMemberRoleInChat", " chatId=", chatId);
}

ChatMemberInfoResult ChatsController::getChatMemberInfo(qlonglong chatId, qlonglong contactId)
{
    ChatMemberInfo info;
    const ChatsModelResult status = chatsModel_->getChatMemberInfo(chatId, contactId, info);
    if (status == ChatsModelResult::MemberNotFound)
        return {APIResult::Ok, ChatMemberInfo {ChatMemberRole::Excluded, QString()}};
    return mapped(status, info, this, "getChatMemberInfo", " chatId=", chatId);
}

Int64ListResult ChatsController::getChatSuggestedContacts(qlonglong chatId, QString partOfName)
{
    QList<qint64> members;
    const ChatsModelResult status = chatsModel_->getChatMembersList(chatId, members);
    if (status != ChatsModelResult::Ok)
        return mapped(status, QList<qint64>(), this, "getChatSuggestedContacts", " chatId=", chatId);
    // The user is among the members, but is never offered to mention himself.
    const qint64 self = contactsModel_->getMyId();
    QList<QPair<QString, qint64>> kept;
    for (const qint64 contactId : qAsConst(members)) {
        if (contactId == self)
            continue;
        QString name;
        if (contactsModel_->getContactName(contactId, name) != LookupResult::Found)
            name.clear();
        if (partOfName.isEmpty() || holds(name, partOfName))
            kept.append({name, contactId});
    }
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<qint64> sorted;
    sorted.reserve(kept.size());
    for (const auto &entry : qAsConst(kept))
        sorted.append(entry.second);
    return {APIResult::Ok, sorted};
}

void ChatsController::sendChatActivityStatus(qlonglong chatId, CoreApi::ChatActivity status)
{
    ChatType type = ChatType::Single;
    ChatTypeProperties properties;
    const ChatsModelResult typeStatus = chatsModel_->getChatType(chatId, type, properties);
    if (typeStatus != ChatsModelResult::Ok) {
        qCWarning(lcChatsController).noquote()
            << objectName() << "getChatType failed, chatId=" << chatId << ", result=" << int(typeStatus);
        return;
    }
    if (type == ChatType::Single) {
        qint64 contactId = 0;
        const ChatsModelResult memberStatus = chatsModel_->getSingleChatMemberId(chatId, contactId);
        if (memberStatus != ChatsModelResult::Ok) {
            qCDebug(lcChatsController).noquote()
                << objectName() << "getSingleChatMemberId failed, chatid=" << chatId << int(memberStatus);
            return;
        }
        const APIResult sent = contactsModel_->sendMyActivityToContact(contactId, status);
        if (sent != APIResult::Ok)
            qCDebug(lcChatsController).noquote() << objectName() << "sendMyActivityToContact failed, chatid=" << chatId
                                                 << ", contactId=" << contactId << ", result=" << int(sent);
        return;
    }
    // The private chat and channels announce nothing.
    if (type == ChatType::Group)
        chatsModel_->sendChatActivityStatus(chatId, status);
}

void ChatsController::requestChatInfoUpdate(qlonglong chatId)
{
    chatsModel_->requestChatInfoUpdate(chatId);
}

} // namespace CoreApi
