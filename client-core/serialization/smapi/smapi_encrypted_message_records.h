#pragma once

#include "serialization/chat_message_records.h"
#include "serialization/serialized_data.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The request that posts one end-to-end-encrypted message. Built and encoded on the
// message-service client thread.
namespace Messenger {

// A header for the service to keep under its hash.
class EncryptHeaderData_v1 : public SerializedData<EncryptHeaderData_v1>
{
public:
    QByteArray hash;
    std::optional<QByteArray> data;

    static void registerFields(FieldRegistrar<EncryptHeaderData_v1> &fields);
};

class PostEncryptedChatMessageData_v1 : public SerializedData<PostEncryptedChatMessageData_v1>
{
public:
    qint64 chatId = 0;
    qint64 senderMessageId = 0;
    QByteArray encryptedData;
    qint64 certificateListHash = 0;
    // Present when the service is to keep the message's public header with it.
    std::optional<EncryptHeaderData_v1> encryptHeader;
    std::optional<QList<FileData_v1>> fileList;

    static void registerFields(FieldRegistrar<PostEncryptedChatMessageData_v1> &fields);
};

class PostEncryptedChatMessageData_v2
    : public SerializedVersion<PostEncryptedChatMessageData_v2, PostEncryptedChatMessageData_v1>
{
public:
    std::optional<qint64> editMessageId; // the server id of the message this one replaces

    static void registerFields(FieldRegistrar<PostEncryptedChatMessageData_v2> &fields);
};

class PostEncryptedChatMessageData_v3
    : public SerializedVersion<PostEncryptedChatMessageData_v3, PostEncryptedChatMessageData_v2>
{
public:
    QList<QByteArray> mentionList; // user ids, in the order of the text

    static void registerFields(FieldRegistrar<PostEncryptedChatMessageData_v3> &fields);
};

} // namespace Messenger
