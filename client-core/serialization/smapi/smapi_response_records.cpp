#include "serialization/smapi/smapi_response_records.h"

namespace Messenger {

void PostEncryptedChatMessageResponseData_v2::registerFields(
    FieldRegistrar<PostEncryptedChatMessageResponseData_v2> &fields)
{
    using R = PostEncryptedChatMessageResponseData_v2;
    fields.add<&R::result>("result", "Error");
    fields.add<&R::senderMessageId>("senderMessageId", "MessageId");
    fields.add<&R::messageId>("messageId", "MessageId");
    fields.add<&R::certificates>("certificates", "QByteArrayList");
    fields.add<&R::created>("created", "TimeStamp");
}

void PostChatServiceMessageResponseData_v1::registerFields(
    FieldRegistrar<PostChatServiceMessageResponseData_v1> &fields)
{
    using R = PostChatServiceMessageResponseData_v1;
    fields.add<&R::result>("result", "Error");
    fields.add<&R::senderMessageId>("senderMessageId", "MessageId");
    fields.add<&R::messageId>("messageId", "MessageId");
    fields.add<&R::serviceMessageId>("serviceMessageId", "ServiceMessageId");
    fields.add<&R::haveMore>("haveMore", "uint32_t");
}

void PostChatMessageResponseData_v1::registerFields(FieldRegistrar<PostChatMessageResponseData_v1> &fields)
{
    using R = PostChatMessageResponseData_v1;
    fields.add<&R::result>("result", "Error");
    fields.add<&R::senderMessageId>("senderMessageId", "MessageId");
    fields.add<&R::messageId>("messageId", "MessageId");
}

void PostChatMessageResponseData_v2::registerFields(FieldRegistrar<PostChatMessageResponseData_v2> &fields)
{
    fields.add<&PostChatMessageResponseData_v2::created>("created", "TimeStamp");
}

void PostPrepareFileUploadResponseData_v1::registerFields(FieldRegistrar<PostPrepareFileUploadResponseData_v1> &fields)
{
    using R = PostPrepareFileUploadResponseData_v1;
    fields.add<&R::result>("result", "Error");
    fields.add<&R::fileId>("fileId", "QByteArray");
    fields.add<&R::uploadUrl>("uploadUrl", "QByteArray");
    fields.add<&R::downloadUrl>("downloadUrl", "QByteArray");
    fields.add<&R::httpHeaders>("httpHeaders", "HTTPHeaders");
    fields.add<&R::startFrom>("startFrom", "int64_t");
    fields.add<&R::chunkSize>("chunkSize", "uint64_t");
    fields.add<&R::uploadExpire>("uploadExpire", "TimeStamp");
}

void PostAmplitudeStatisticsEventDataResponse_v1::registerFields(
    FieldRegistrar<PostAmplitudeStatisticsEventDataResponse_v1> &fields)
{
    fields.add<&PostAmplitudeStatisticsEventDataResponse_v1::result>("result", "Error");
}

void GetEncryptHeaderResponseData_v1::registerFields(FieldRegistrar<GetEncryptHeaderResponseData_v1> &fields)
{
    fields.add<&GetEncryptHeaderResponseData_v1::result>("result", "Error");
    fields.add<&GetEncryptHeaderResponseData_v1::encryptHeader>("encryptHeader", "QByteArray");
}

void GetChatMessagesByOffsetResponseData_v1::registerFields(
    FieldRegistrar<GetChatMessagesByOffsetResponseData_v1> &fields)
{
    using R = GetChatMessagesByOffsetResponseData_v1;
    fields.add<&R::result>("result", "Error");
    fields.add<&R::serializedMessages>("serializedMessages", "SerializedChatMessageList");
    fields.add<&R::haveMore>("haveMore", "uint32_t");
}

void SerializedChatServiceMessageData_v1::registerFields(FieldRegistrar<SerializedChatServiceMessageData_v1> &fields)
{
    using R = SerializedChatServiceMessageData_v1;
    fields.add<&R::messageId>("messageId", "ServiceMessageId");
    fields.add<&R::textMessageId>("textMessageId", "MessageId");
    fields.add<&R::senderId>("senderId", "UserId");
    fields.add<&R::senderMessageId>("senderMessageId", "MessageId");
    fields.add<&R::created>("created", "TimeStamp");
    fields.add<&R::message>("message", "QByteArray");
    fields.add<&R::encrypted>("encrypted", "bool");
    fields.add<&R::fileList>("fileList", "FileList");
}

void SerializedChatServiceMessagesByChatData_v1::registerFields(
    FieldRegistrar<SerializedChatServiceMessagesByChatData_v1> &fields)
{
    fields.add<&SerializedChatServiceMessagesByChatData_v1::chatId>("chatId", "ChatId");
    fields.add<&SerializedChatServiceMessagesByChatData_v1::messages>("messages", "SerializedChatServiceMessageList");
}

void GetChatServiceMessagesResponseData_v1::registerFields(
    FieldRegistrar<GetChatServiceMessagesResponseData_v1> &fields)
{
    fields.add<&GetChatServiceMessagesResponseData_v1::result>("result", "Error");
    fields.add<&GetChatServiceMessagesResponseData_v1::messagesByChat>("messagesByChat",
                                                                       "SerializedChatServiceMessagesByChatList");
}

} // namespace Messenger
