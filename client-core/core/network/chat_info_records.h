#pragma once

#include "core/network/group_chat_records.h"

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>

// The records of the chat information commands. Values; any thread.

// The information of one chat. A default one is what a failure report carries.
struct ChatInfoParams
{
    // Text here, unlike the UTF-8 names of the group record and the changed fields.
    QString chatName;
    QByteArray avatar; // the small one
    QList<GroupChatMemberInfo> members;
    qint64 properties = 0; // the chat-property bits, carried without meaning
    QByteArray parentUrl; // the chat this chat belongs to
    QByteArray referrer;
    // No answer of the server fills these two; the chats model takes an invalid date for now.
    QDateTime date;
    bool temporary = false;
};

// The block after the group id of the chat information answers: name, avatar, members, a date the
// client drops, properties, parent URL, referrer. Fields after one that ran short keep their
// defaults; date and temporary are never touched.
QDataStream &readChatInfoBlock(QDataStream &stream, ChatInfoParams &params);

// The fields of a chat that differ from what the client holds. Each is filled only when its bit
// of the presence byte is set.
struct CheckAndGetChatInfoIfChangedResultParams
{
    QByteArray chatName; // UTF-8
    QByteArray avatar; // the small one
    // The whole new member list.
    QList<GroupChatMemberInfo> members;
    // The signed-in user is no longer a member.
    bool excluded = false;
};

// The bits of the presence byte, in the order their fields follow it. Bit 3 carries no bytes; the
// bits above it are ignored.
namespace ChangedChatInfo {
constexpr quint8 kAvatar = 0x01;
constexpr quint8 kName = 0x02;
constexpr quint8 kMembers = 0x04;
constexpr quint8 kExcluded = 0x08;
} // namespace ChangedChatInfo

// The fields after the presence byte. memberCount gets the count read, 0 when bit 2 is clear.
QDataStream &readChangedChatInfo(QDataStream &stream, quint8 presence, CheckAndGetChatInfoIfChangedResultParams &params,
                                 qint32 *memberCount);

// The comment summary of a message.
struct ChatCommentsInfoParams
{
    qint32 commentsCount = 0;
    // The last commenters: login hash, then vCard.
    QList<QPair<QByteArray, QByteArray>> lastCommentsVCards;
};

// Qt's list form of byte-array pairs (a quint32 count, then each pair's two arrays), the count
// held against the bytes left before anything is allocated; a list that cannot be read whole is
// empty.
QDataStream &readByteArrayPairs(QDataStream &stream, QList<QPair<QByteArray, QByteArray>> &pairs);

Q_DECLARE_METATYPE(ChatInfoParams)
Q_DECLARE_METATYPE(CheckAndGetChatInfoIfChangedResultParams)
Q_DECLARE_METATYPE(ChatCommentsInfoParams)
