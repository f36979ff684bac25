#include "serialization/smapi/smapi_encrypted_message_records.h"

namespace Messenger {

void EncryptHeaderData_v1::registerFields(FieldRegistrar<EncryptHeaderData_v1> &fields)
{
    fields.add<&EncryptHeaderData_v1::hash>("hash", "EncryptHeaderHash");
    fields.add<&EncryptHeaderData_v1::data>("data", "QByteArray");
}

void PostEncryptedChatMessageData_v1::registerFields(FieldRegistrar<PostEncryptedChatMessageData_v1> &fields)
{
    fields.add<&PostEncryptedChatMessageData_v1::chatId>("chatId", "ChatId");
    fields.add<&PostEncryptedChatMessageData_v1::senderMessageId>("senderMessageId", "MessageId");
    fields.add<&PostEncryptedChatMessageData_v1::encryptedData>("encryptedData", "QByteArray");
    fields.add<&PostEncryptedChatMessageData_v1::certificateListHash>("certificateListHash", "CertificateListHash");
    fields.add<&PostEncryptedChatMessageData_v1::encryptHeader>("encryptHeader", "EncryptHeaderData");
    fields.add<&PostEncryptedChatMessageData_v1::fileList>("fileList", "FileList");
}

void PostEncryptedChatMessageData_v2::registerFields(FieldRegistrar<PostEncryptedChatMessageData_v2> &fields)
{
    fields.add<&PostEncryptedChatMessageData_v2::editMessageId>("editMessageId", "MessageId");
}

void PostEncryptedChatMessageData_v3::registerFields(FieldRegistrar<PostEncryptedChatMessageData_v3> &fields)
{
    fields.add<&PostEncryptedChatMessageData_v3::mentionList>("mentionList", "UserIdList");
}

} // namespace Messenger
