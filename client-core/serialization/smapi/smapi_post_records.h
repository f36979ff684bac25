#pragma once

#include "serialization/chat_message_records.h"
#include "serialization/serialized_data.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The requests that post a message whose body goes out as it is: a service message, or a message
// of a chat that is not secret. Built and encoded on the message-service client thread.
namespace Messenger {

class PostChatServiceMessageData_v1 : public SerializedData<PostChatServiceMessageData_v1>
{
public:
    qint64 chatId = 0;
    qint64 senderMessageId = 0;
    bool encrypted = false;
    QByteArray message;
    QByteArray serviceData; // the same bytes as message
    bool silent = false;
    std::optional<QList<FileData_v1>> fileList;

    static void registerFields(FieldRegistrar<PostChatServiceMessageData_v1> &fields);
};

class PostChatServiceMessageData_v2
    : public SerializedVersion<PostChatServiceMessageData_v2, PostChatServiceMessageData_v1>
{
public:
    QList<QByteArray> mentionList; // user ids, in the order of the text

    static void registerFields(FieldRegistrar<PostChatServiceMessageData_v2> &fields);
};

class PostChatMessageData_v1 : public SerializedData<PostChatMessageData_v1>
{
public:
    qint64 chatId = 0;
    qint64 senderMessageId = 0;
    QByteArray data;
    std::optional<QList<FileData_v1>> fileList;

    static void registerFields(FieldRegistrar<PostChatMessageData_v1> &fields);
};

class PostChatMessageData_v2 : public SerializedVersion<PostChatMessageData_v2, PostChatMessageData_v1>
{
public:
    std::optional<qint64> editMessageId; // the server id of the message this one replaces

    static void registerFields(FieldRegistrar<PostChatMessageData_v2> &fields);
};

class PostChatMessageData_v3 : public SerializedVersion<PostChatMessageData_v3, PostChatMessageData_v2>
{
public:
    QList<QByteArray> mentionList; // user ids, in the order of the text

    static void registerFields(FieldRegistrar<PostChatMessageData_v3> &fields);
};

} // namespace Messenger
