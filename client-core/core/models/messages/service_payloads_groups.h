#pragma once

#include "core/network/group_chat_records.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The payloads of the service messages about group chats, each read by a pure function of the
// peer's bytes (one source file each). A payload that ends early leaves the fields it lacks zero
// or empty; a list whose count cannot fit in the bytes left, or whose last item is cut short,
// reads as an empty list. Any thread.
namespace servicepayload {

// One member as a group's payload lists it.
struct GroupChatMember
{
    QByteArray loginHash;
    qint8 flags = 0; // bit 0 administrator, bits 1 and 2 carried on
    QByteArray description;
};

// The block that a group's creation, the user's joining and the user's adding begin with.
struct GroupInfo
{
    QByteArray hash; // the creator's, or the added user's
    qint64 idOnServer = 0;
    QString chatName;
    QByteArray chatAvatar;
    QList<GroupChatMember> members;
    qint64 properties = 0;
    QByteArray parentUrl;
    QByteArray referrer;
};

// Bit 0 of the flags makes an administrator; bits 1 and 2 become the two member flags.
GroupChatMemberInfo memberInfo(const GroupChatMember &member);

// A group chat was created.
GroupInfo readGroupCreated(const QByteArray &payload);

// The user joined a group by link.
struct GroupJoined
{
    GroupInfo group;
    bool flag = false; // carried into the chat information
};
GroupJoined readGroupJoined(const QByteArray &payload);

// Someone added the user to a group.
struct YouAdded
{
    GroupInfo group;
    qint64 firstMessageId = 0;
    QByteArray firstServiceMessageId; // UTF-8
    bool flag = false; // carried into the chat information
};
YouAdded readYouAdded(const QByteArray &payload);

// A member added another.
struct UserAdded
{
    QByteArray initiatorHash;
    qint64 idOnServer = 0;
    QByteArray addedHash;
    QByteArray description; // UTF-8
};
UserAdded readUserAdded(const QByteArray &payload);

// A member was excluded.
struct UserExcluded
{
    QByteArray initiatorHash;
    qint64 idOnServer = 0;
    QByteArray excludedHash;
};
UserExcluded readUserExcluded(const QByteArray &payload);

// The user was excluded.
struct YouExcluded
{
    QByteArray initiatorHash;
    qint64 idOnServer = 0;
};
YouExcluded readYouExcluded(const QByteArray &payload);

// A member left; deviceId is the device the exit was made on.
struct UserExit
{
    QByteArray memberHash;
    qint64 idOnServer = 0;
    qint64 deviceId = 0;
};
UserExit readUserExit(const QByteArray &payload);

// Administrator rights given (with the members that are no administrators, and their roles) or
// taken (no list).
struct RightsChanged
{
    QByteArray memberHash;
    qint64 idOnServer = 0;
    QList<QPair<QByteArray, quint8>> membersNotAdminWithRole;
};
RightsChanged readAdminAssigned(const QByteArray &payload);
RightsChanged readAdminUnassigned(const QByteArray &payload);

// The group was closed.
struct GroupClosed
{
    QByteArray initiatorHash;
    qint64 idOnServer = 0;
};
GroupClosed readGroupClosed(const QByteArray &payload);

// The group was deleted on another device of the user: its server id.
qint64 readGroupDeleted(const QByteArray &payload);

// The group was deleted by an administrator: its server id (a byte array after it is skipped).
qint64 readGroupDeletedByAdmin(const QByteArray &payload);

// The group was muted or unmuted on another device of the user.
struct MuteChanged
{
    qint64 idOnServer = 0;
    bool muted = false;
};
MuteChanged readMuteChanged(const QByteArray &payload);

// The group got a new name or a new avatar.
struct GroupChanged
{
    QByteArray initiatorHash;
    qint64 idOnServer = 0;
    QByteArray value; // the name as UTF-8, or the avatar's image bytes
};
GroupChanged readNameChanged(const QByteArray &payload);
GroupChanged readAvatarChanged(const QByteArray &payload);

} // namespace servicepayload
