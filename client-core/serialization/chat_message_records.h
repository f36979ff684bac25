#pragma once

#include "serialization/field_wrappers.h"
#include "serialization/serialized_data.h"
#include "serialization/uuid.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <optional>

// Stored chat messages, their attached files and the per-chat state the servers report, as
// versioned records: each encoding carries the writer's data version, and a reader of a newer
// class fills only the fields that version has. Values; built and read on the thread that decodes
// them, copied across threads.
namespace Messenger {

// One attached file.
class FileData_v1 : public SerializedData<FileData_v1>
{
public:
    QByteArray fileId; // the file's id at the message service
    QByteArray url; // where the content is downloaded from
    qint64 size = 0; // bytes
    // Never absent: an empty list still travels as a group with count 0.
    QList<MetaDataItem> metaData;

    bool operator==(const FileData_v1 &other) const;
    bool operator!=(const FileData_v1 &other) const { return !(*this == other); }

    static void registerFields(FieldRegistrar<FileData_v1> &fields);
};

// One message as the server keeps it.
class SerializedChatMessageData_v1 : public SerializedData<SerializedChatMessageData_v1>
{
public:
    qint64 messageId = 0; // the message's id on the server
    qint64 senderMessageId = 0; // the id the sender gave it
    QByteArray senderId;
    qint64 created = 0; // milliseconds since the epoch
    // When encrypted is set, the encrypted form that the receive path decrypts.
    QByteArray message;
    bool encrypted = false;
    std::optional<QList<FileData_v1>> fileList;

    bool operator==(const SerializedChatMessageData_v1 &other) const;

    static void registerFields(FieldRegistrar<SerializedChatMessageData_v1> &fields);
};

class SerializedChatMessageData_v2
    : public SerializedVersion<SerializedChatMessageData_v2, SerializedChatMessageData_v1>
{
public:
    qint64 changed = 0; // milliseconds since the epoch of the last change; 0 if never

    bool operator==(const SerializedChatMessageData_v2 &other) const;
    bool operator!=(const SerializedChatMessageData_v2 &other) const { return !(*this == other); }

    static void registerFields(FieldRegistrar<SerializedChatMessageData_v2> &fields);
};

// The state of one chat.
class ChatUserInfoData_v1 : public SerializedData<ChatUserInfoData_v1>
{
public:
    qint64 chatId = 0; // the chat's id on the server
    qint64 changed = 0; // milliseconds since the epoch
    qint64 unreadMessageCount = 0;
    std::optional<QList<SerializedChatMessageData_v2>> lastMessages;
    qint64 firstMessageId = 0;
    Uuid firstServiceMessageId = Uuid::Invalid;
    Uuid lastServiceMessageId = Uuid::Invalid;
    qint64 lastReadMessageId = 0;
    qint64 maxReadMessageId = 0; // the highest id any member has read
    QByteArray maxReadMessageUserId;

    bool operator==(const ChatUserInfoData_v1 &other) const;

    static void registerFields(FieldRegistrar<ChatUserInfoData_v1> &fields);
};

class ChatUserInfoData_v2 : public SerializedVersion<ChatUserInfoData_v2, ChatUserInfoData_v1>
{
public:
    bool muted = false;

    bool operator==(const ChatUserInfoData_v2 &other) const;
    bool operator!=(const ChatUserInfoData_v2 &other) const { return !(*this == other); }

    static void registerFields(FieldRegistrar<ChatUserInfoData_v2> &fields);
};

// The version the rest of the client uses.
using ChatUserInfoData = ChatUserInfoData_v2;

} // namespace Messenger

Q_DECLARE_METATYPE(Messenger::FileData_v1)
Q_DECLARE_METATYPE(Messenger::ChatUserInfoData)
Q_DECLARE_METATYPE(std::optional<QList<Messenger::ChatUserInfoData>>)
