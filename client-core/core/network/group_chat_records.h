#pragma once

#include "core/types/chat_types.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMetaType>
#include <QPair>

// The records of the group chat commands. Values; any thread.

// One member of a group as the server describes it.
struct GroupChatMemberInfo
{
    QByteArray loginHash;
    // Admin or User only: the server's flags know nothing else.
    CoreApi::ChatMemberRole role = CoreApi::ChatMemberRole::User;
    // An ordinary member without it is invited and has not joined yet.
    bool accepted = false;
    bool muted = false;
    QByteArray description; // UTF-8

    // The member of a block's flags byte: bit 0 administrator, bit 1 accepted, bit 2 muted; the
    // other bits mean nothing to the client.
    static GroupChatMemberInfo fromBlock(const QByteArray &loginHash, quint8 flags, const QByteArray &description);

    bool operator==(const GroupChatMemberInfo &other) const;
};

// A qint32 count, then that many member blocks (login hash, flags byte, description). A count of
// 0 or less reads no member. A count whose blocks could not fit in the bytes left, each taking at
// least 9, is refused before anything is read or allocated, and a block cut short empties the
// list: either way the status turns ReadPastEnd. countRead gets the count as sent.
QDataStream &readMemberBlocks(QDataStream &stream, QList<GroupChatMemberInfo> &members, qint32 *countRead = nullptr);

// Login hashes with their descriptions as the server reads them: a qint32 count, then each hash
// and description.
void writeMembersWithDescriptions(QDataStream &stream, const QList<QPair<QByteArray, QByteArray>> &members);

// A group as its read answer gives it. A default one is what a failure report carries.
struct GetGroupChatResultParamsV4
{
    QByteArray chatName; // UTF-8
    QByteArray avatar; // the small one
    QList<GroupChatMemberInfo> members;
    qint64 properties = 0; // the chat-property bits, carried without meaning
};

// What creates the group chat of a parent URL, or joins it. The group chat API fills only the
// URL, the referrer, the properties and the flag, and leaves the byte arrays null.
struct CreateOrJoinNewGroupChatData
{
    QByteArray groupChatName;
    QByteArray groupChatBigAvatar;
    QByteArray groupChatSmallAvatar;
    QList<QPair<QByteArray, QByteArray>> groupChatMembersHashAndDescription;
    qint64 chatPropertiesBits = 0;
    QByteArray creatorDescription;
    QByteArray parentUrl; // the normalized URL, UTF-8
    QByteArray referrer; // UTF-8
    // True: the caller only looks at the chat and does not join it. The byte after the
    // properties on the wire, 1 for true.
    bool temporary = false;
};

// The request body in the server's order, which is not the order of the members: URL,
// properties, flag, members, referrer, name, the two avatars, the creator's description.
QDataStream &operator<<(QDataStream &stream, const CreateOrJoinNewGroupChatData &data);

Q_DECLARE_METATYPE(GroupChatMemberInfo)
Q_DECLARE_METATYPE(GetGroupChatResultParamsV4)
Q_DECLARE_METATYPE(CreateOrJoinNewGroupChatData)
