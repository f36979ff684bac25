#pragma once

#include "serialization/chat_message_records.h"
#include "serialization/error.h"
#include "serialization/field_wrappers.h"
#include "serialization/serialized_data.h"
#include "serialization/uuid.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The answers of the message service's typed commands. Values, decoded on the message-service
// client thread and copied when they leave it. The "result" field of every answer is informative
// only: the outcome of a command is the error its signal carries.
namespace Messenger {

// Some answers keep a "_v2" name at data version 1: the name is the service's, the version the
// record's own.
class PostEncryptedChatMessageResponseData_v2 : public SerializedData<PostEncryptedChatMessageResponseData_v2>
{
public:
    Error result;
    qint64 senderMessageId = 0;
    std::optional<qint64> messageId; // the server's id of the message
    // PEM texts: present when the message was encrypted for an outdated certificate set.
    std::optional<QList<QByteArray>> certificates;
    std::optional<qint64> created; // milliseconds since the epoch

    static void registerFields(FieldRegistrar<PostEncryptedChatMessageResponseData_v2> &fields);
};

class PostChatServiceMessageResponseData_v1 : public SerializedData<PostChatServiceMessageResponseData_v1>
{
public:
    Error result;
    qint64 senderMessageId = 0;
    std::optional<qint64> messageId;
    std::optional<Uuid> serviceMessageId;
    quint32 haveMore = 0;

    static void registerFields(FieldRegistrar<PostChatServiceMessageResponseData_v1> &fields);
};

class PostChatMessageResponseData_v1 : public SerializedData<PostChatMessageResponseData_v1>
{
public:
    Error result;
    qint64 senderMessageId = 0;
    std::optional<qint64> messageId;

    static void registerFields(FieldRegistrar<PostChatMessageResponseData_v1> &fields);
};

class PostChatMessageResponseData_v2
    : public SerializedVersion<PostChatMessageResponseData_v2, PostChatMessageResponseData_v1>
{
public:
    std::optional<qint64> created; // milliseconds since the epoch

    static void registerFields(FieldRegistrar<PostChatMessageResponseData_v2> &fields);
};

class PostPrepareFileUploadResponseData_v1 : public SerializedData<PostPrepareFileUploadResponseData_v1>
{
public:
    Error result;
    std::optional<QByteArray> fileId;
    std::optional<QByteArray> uploadUrl;
    std::optional<QByteArray> downloadUrl;
    // Exactly the headers the upload has to carry.
    std::optional<QList<StringPair>> httpHeaders;
    std::optional<qint64> startFrom;
    std::optional<quint64> chunkSize;
    std::optional<qint64> uploadExpire; // milliseconds since the epoch

    static void registerFields(FieldRegistrar<PostPrepareFileUploadResponseData_v1> &fields);
};

class PostAmplitudeStatisticsEventDataResponse_v1 : public SerializedData<PostAmplitudeStatisticsEventDataResponse_v1>
{
public:
    Error result;

    static void registerFields(FieldRegistrar<PostAmplitudeStatisticsEventDataResponse_v1> &fields);
};

class GetEncryptHeaderResponseData_v1 : public SerializedData<GetEncryptHeaderResponseData_v1>
{
public:
    Error result;
    std::optional<QByteArray> encryptHeader;

    static void registerFields(FieldRegistrar<GetEncryptHeaderResponseData_v1> &fields);
};

class GetChatMessagesByOffsetResponseData_v1 : public SerializedData<GetChatMessagesByOffsetResponseData_v1>
{
public:
    Error result;
    std::optional<QList<SerializedChatMessageData_v2>> serializedMessages;
    quint32 haveMore = 0;

    static void registerFields(FieldRegistrar<GetChatMessagesByOffsetResponseData_v1> &fields);
};

// One service message of a chat.
class SerializedChatServiceMessageData_v1 : public SerializedData<SerializedChatServiceMessageData_v1>
{
public:
    Uuid messageId; // the service message's own id
    qint64 textMessageId = 0;
    QByteArray senderId;
    qint64 senderMessageId = 0;
    qint64 created = 0; // milliseconds since the epoch
    QByteArray message;
    bool encrypted = false;
    std::optional<QList<FileData_v1>> fileList;

    static void registerFields(FieldRegistrar<SerializedChatServiceMessageData_v1> &fields);
};

class SerializedChatServiceMessagesByChatData_v1 : public SerializedData<SerializedChatServiceMessagesByChatData_v1>
{
public:
    qint64 chatId = 0;
    QList<SerializedChatServiceMessageData_v1> messages;

    static void registerFields(FieldRegistrar<SerializedChatServiceMessagesByChatData_v1> &fields);
};

class GetChatServiceMessagesResponseData_v1 : public SerializedData<GetChatServiceMessagesResponseData_v1>
{
public:
    Error result;
    std::optional<QList<SerializedChatServiceMessagesByChatData_v1>> messagesByChat;

    static void registerFields(FieldRegistrar<GetChatServiceMessagesResponseData_v1> &fields);
};

using PostEncryptedChatMessageResponseData = PostEncryptedChatMessageResponseData_v2;
using PostChatServiceMessageResponseData = PostChatServiceMessageResponseData_v1;
using PostChatMessageResponseData = PostChatMessageResponseData_v2;
using PostPrepareFileUploadResponseData = PostPrepareFileUploadResponseData_v1;
using PostAmplitudeStatisticsEventDataResponse = PostAmplitudeStatisticsEventDataResponse_v1;
using GetEncryptHeaderResponseData = GetEncryptHeaderResponseData_v1;
using GetChatMessagesByOffsetResponseData = GetChatMessagesByOffsetResponseData_v1;
using GetChatServiceMessagesResponseData = GetChatServiceMessagesResponseData_v1;

} // namespace Messenger
