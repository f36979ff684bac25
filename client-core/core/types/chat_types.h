#pragma once

#include "core/utils/chat_type_properties.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace CoreApi {

// A member's standing in a chat. Stored as its number in the chat members table.
enum class ChatMemberRole : int {
    Admin = 0,
    User = 1,
    Excluded = 2, // removed, left, or the chat was closed for this member
    PendingUser = 3, // invited, not yet accepted
};

// What the chat knows of one of its members.
struct ChatMemberInfo
{
    ChatMemberRole role = ChatMemberRole::User;
    QString description; // the member's description within this chat

    bool operator==(const ChatMemberInfo &other) const
    {
        return role == other.role && description == other.description;
    }
    bool operator!=(const ChatMemberInfo &other) const { return !(*this == other); }
};

// An unsent draft. A draft of type 0 refers to no message and its messageId stays 0; any other
// type says how it refers to the message in messageId (a reply, an edit).
struct ChatDraftV2
{
    QString text;
    int type = 0;
    qint64 messageId = 0;
    QByteArray textEntities; // the text's entities as they are stored

    bool operator==(const ChatDraftV2 &other) const
    {
        return text == other.text && type == other.type && messageId == other.messageId
            && textEntities == other.textEntities;
    }
    bool operator!=(const ChatDraftV2 &other) const { return !(*this == other); }
};

// One member as a request names it: who, and the description the adder attaches to the member
// within the chat.
struct ContactIdWithDescription
{
    qint64 contactId = 0;
    QString description;

    bool operator==(const ContactIdWithDescription &other) const
    {
        return contactId == other.contactId && description == other.description;
    }
};

} // namespace CoreApi

// A chat's history horizon under its local id: the oldest message and service message this device
// may show. ChatFirstMessagesInfo is the same under the chat's server id, as the server sends it.
struct ChatFirstMessagesInfoInt
{
    qint64 chatId = 0;
    qint64 firstMessageId = 0;
    QString firstServiceMessageId;
};

// One chat as the chats model holds it and the chats storage lists it.
struct _Chat
{
    qint64 id = 0; // local, > 0
    qint64 idOnServer = 0; // 0 while the server does not know the chat
    QString chatName;
    QByteArray chatAvatar;
    QByteArray chatBigAvatar; // empty until loaded from the server
    int unreadMessagesCount = 0;
    int unreadMentionsCount = 0;
    QList<qint64> unreadMentionMessageIds; // server message ids, oldest first
    int missedCallsCount = 0;
    QString senderDisplayName;
    CoreApi::ChatType type = CoreApi::Single;
    CoreApi::ChatTypeProperties properties;
    QDateTime creationDate; // not stored: the time of the chat's earliest stored message
    CoreApi::ChatDraftV2 draft;
    bool muted = false;
    QString parentUrl; // the page or post whose comment chat this is
    QString referrer; // the URL through which the chat was reached
    bool hidden = false;
    bool temporary = false; // opened for viewing before joining
    qint64 lastReadServerMessageId = 0;
    QHash<qint64, CoreApi::ChatMemberInfo> members; // by contact id, the user's own included
    ChatFirstMessagesInfoInt firstMessages;
    // How to join a temporary chat for real; kept in memory only.
    bool joinByServerId = false;
    qint64 joinKey = 0;
    QString joinReferrer;
    QString joinUrl;
};

// Fills a chat's properties, hidden flag and type from the bit set the server describes it with.
// Bit 11, the hidden mark, is the bit under which the server also leaves the member list out.
void initChatWithProperties(const std::shared_ptr<_Chat> &chat, qint64 bits);

// What the chats model's queries answer beside their out-parameter.
enum class ChatsModelResult : int {
    Ok = 0,
    ChatNotFound = 1,
    MemberNotFound = 2,
    // The chat is unknown, neither a single nor a private chat, or has no member besides the user.
    NoSingleChatMember = 3,
};

Q_DECLARE_METATYPE(CoreApi::ChatType)
Q_DECLARE_METATYPE(CoreApi::ChatTypeProperties)
Q_DECLARE_METATYPE(CoreApi::ChatMemberRole)
Q_DECLARE_METATYPE(CoreApi::ChatMemberInfo)
Q_DECLARE_METATYPE(CoreApi::ChatDraftV2)
Q_DECLARE_METATYPE(CoreApi::ContactIdWithDescription)
