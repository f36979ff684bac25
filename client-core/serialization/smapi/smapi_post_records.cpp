#include "serialization/smapi/smapi_post_records.h"

namespace Messenger {

void PostChatServiceMessageData_v1::registerFields(FieldRegistrar<PostChatServiceMessageData_v1> &fields)
{
    using R = PostChatServiceMessageData_v1;
    fields.add<&R::chatId>("chatId", "ChatId");
    fields.add<&R::senderMessageId>("senderMessageId", "MessageId");
    fields.add<&R::encrypted>("encrypted", "bool");
    fields.add<&R::message>("message", "QByteArray");
    fields.add<&R::serviceData>("serviceData", "QByteArray");
    fields.add<&R::silent>("silent", "bool");
    fields.add<&R::fileList>("fileList", "FileList");
}

void PostChatServiceMessageData_v2::registerFields(FieldRegistrar<PostChatServiceMessageData_v2> &fields)
{
    fields.add<&PostChatServiceMessageData_v2::mentionList>("mentionList", "UserIdList");
}

void PostChatMessageData_v1::registerFields(FieldRegistrar<PostChatMessageData_v1> &fields)
{
    using R = PostChatMessageData_v1;
    fields.add<&R::chatId>("chatId", "ChatId");
    fields.add<&R::senderMessageId>("senderMessageId", "MessageId");
    fields.add<&R::data>("data", "QByteArray");
    fields.add<&R::fileList>("fileList", "FileList");
}

void PostChatMessageData_v2::registerFields(FieldRegistrar<PostChatMessageData_v2> &fields)
{
    fields.add<&PostChatMessageData_v2::editMessageId>("editMessageId", "MessageId");
}

void PostChatMessageData_v3::registerFields(FieldRegistrar<PostChatMessageData_v3> &fields)
{
    fields.add<&PostChatMessageData_v3::mentionList>("mentionList", "UserIdList");
}

} // namespace Messenger
