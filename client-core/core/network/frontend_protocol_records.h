#pragma once

#include "core/types/chat_first_messages_info.h"

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QMetaType>
#include <QString>

// Plain records that travel in frontend frames: each is a fixed sequence of QDataStream fields
// (version 16, big-endian), with no length prefix, no tags and no version unless it says so.
// Values; readers of single records leave the stream's status for the caller to check, list
// readers empty the list when an item cannot be read whole. Any thread.

// Shares the connection's category name, so one rule switches both.
Q_DECLARE_LOGGING_CATEGORY(lcFrontendConnectionStructs)

// One device of the account, as the device list answer carries it.
struct DeviceInfo
{
    qint64 serverData = 0; // the server's own value, carried without meaning
    quint64 devHash = 0; // what removing this device takes
    QByteArray name; // UTF-8
    QDateTime registered;
    QByteArray ip; // ASCII text
    qint8 os = 0; // platform code

    bool operator==(const DeviceInfo &other) const;
    bool operator!=(const DeviceInfo &other) const { return !(*this == other); }
};

QDataStream &operator<<(QDataStream &stream, const DeviceInfo &device);
QDataStream &operator>>(QDataStream &stream, DeviceInfo &device);
// A quint32 count and the entries; see FrameStream::readList for what a short list gives.
QDataStream &operator>>(QDataStream &stream, QList<DeviceInfo> &devices);

QDataStream &operator<<(QDataStream &stream, const ChatFirstMessagesInfo &info);
QDataStream &operator>>(QDataStream &stream, ChatFirstMessagesInfo &info);
QDataStream &operator>>(QDataStream &stream, QList<ChatFirstMessagesInfo> &infos);

// One message to delete, named by its sender's identity.
struct DeletedMessage
{
    QByteArray senderHash;
    qint64 senderMessageId = 0;

    bool operator==(const DeletedMessage &other) const;
};

QDataStream &operator<<(QDataStream &stream, const DeletedMessage &message);
QDataStream &operator>>(QDataStream &stream, DeletedMessage &message);
QDataStream &operator>>(QDataStream &stream, QList<DeletedMessage> &messages);

// One entry of the server-side contact list. The three low bits of flags are ours; the other
// thirteen are the server's and survive every setter.
struct ContactListRecord
{
    enum Flag : qint16 { Removed = 0x1, Local = 0x2, SyncedContact = 0x4 };

    QByteArray hash;
    qint64 serverData = 0;
    qint16 flags = 0;

    bool isRemoved() const { return flags & Removed; }
    bool isLocal() const { return flags & Local; }
    bool isSyncedContact() const { return flags & SyncedContact; }
    void setRemoved(bool on) { setFlag(Removed, on); }
    void setLocal(bool on) { setFlag(Local, on); }
    void setSyncedContact(bool on) { setFlag(SyncedContact, on); }

private:
    void setFlag(Flag flag, bool on) { flags = qint16(on ? (flags | flag) : (flags & ~flag)); }
};

QDataStream &operator>>(QDataStream &stream, ContactListRecord &record);
QDataStream &operator>>(QDataStream &stream, QList<ContactListRecord> &records);

// A delivery or read status of one message.
struct _MessageStatusV2
{
    QByteArray senderHash;
    qint64 senderMessageId = 0;
    qint32 status = 0; // the delivery status code
    QDateTime lastStatusChange;

    bool isValid() const { return senderMessageId != 0; }
};

// A chat message sent in the clear. Only written; its stream order differs from the member order.
struct NonSecretChatMessage
{
    qint64 value1 = 0;
    QByteArray data1;
    qint64 value2 = 0;
    QByteArray data2;
    QByteArray data3;
    QByteArray data4;
    QByteArray data5;
    QByteArray data6;
    bool flag = false;
    QByteArray data7;
};

QDataStream &operator<<(QDataStream &stream, const NonSecretChatMessage &message);

// A moved read pointer of a chat. The wire carries only the server chat id, the login hash and
// the last read id; the rest is what the caller set before reading.
struct ReadPointerData
{
    enum PointerType : qint32 {
        Incoming = 0, // covers incoming messages
        Outgoing = 1, // covers outgoing messages
        FromServer = 2, // a server notification; its login hash tells which way it points
    };

    qint64 localChatId = 0;
    QDateTime messageDateTime;
    qint64 chatIdOnServer = 0;
    QByteArray userHash;
    qint64 lastReadMessageId = 0;
    PointerType pointerType = FromServer;
};

QDataStream &operator>>(QDataStream &stream, ReadPointerData &pointer);

// One changed chat of the version 6 answer about modified chats. Read only.
struct ModifiedChatsInfoV6Item
{
    qint64 chatId = 0;
    qint64 value1 = 0;
    qint32 count1 = 0;
    bool flag1 = false;
    bool flag2 = false;
    qint64 value2 = 0;
    QByteArray data1;
    QByteArray data2;
    qint64 lastMessageId = 0; // 0: the item carries no last message
    QByteArray lastMessageData;
    QDateTime lastMessageTime;
    bool lastMessageInline = false;
    QByteArray lastMessageSenderHash;
    qint64 lastMessageSenderMessageId = 0;
    // When not empty: a qint32 count and that many byte arrays, each one file record.
    QByteArray lastMessageFiles;
    qint32 count2 = 0;
    QList<qint64> ids;
};

QDataStream &operator>>(QDataStream &stream, ModifiedChatsInfoV6Item &item);
QDataStream &operator>>(QDataStream &stream, QList<ModifiedChatsInfoV6Item> &items);

Q_DECLARE_METATYPE(DeviceInfo)
Q_DECLARE_METATYPE(ContactListRecord)
Q_DECLARE_METATYPE(ReadPointerData)
