#include "serialization/chat_message_records.h"

namespace Messenger {

namespace {

bool sameMetaData(const QList<MetaDataItem> &left, const QList<MetaDataItem> &right)
{
    if (left.size() != right.size())
        return false;
    for (int i = 0; i < left.size(); ++i) {
        if (left[i].key != right[i].key || left[i].mimeType != right[i].mimeType || left[i].value != right[i].value)
            return false;
    }
    return true;
}

} // namespace

bool FileData_v1::operator==(const FileData_v1 &other) const
{
    return fileId == other.fileId && url == other.url && size == other.size && sameMetaData(metaData, other.metaData);
}

void FileData_v1::registerFields(FieldRegistrar<FileData_v1> &fields)
{
    fields.add<&FileData_v1::fileId>("fileId", "FileId");
    fields.add<&FileData_v1::url>("url", "QByteArray");
    fields.add<&FileData_v1::size>("size", "int64_t");
    fields.add<&FileData_v1::metaData>("metaData", "MetaData");
}

bool SerializedChatMessageData_v1::operator==(const SerializedChatMessageData_v1 &other) const
{
    return messageId == other.messageId && senderMessageId == other.senderMessageId && senderId == other.senderId
        && created == other.created && message == other.message && encrypted == other.encrypted
        && fileList == other.fileList;
}

void SerializedChatMessageData_v1::registerFields(FieldRegistrar<SerializedChatMessageData_v1> &fields)
{
    fields.add<&SerializedChatMessageData_v1::messageId>("messageId", "MessageId");
    fields.add<&SerializedChatMessageData_v1::senderMessageId>("senderMessageId", "MessageId");
    fields.add<&SerializedChatMessageData_v1::senderId>("senderId", "UserId");
    fields.add<&SerializedChatMessageData_v1::created>("created", "TimeStamp");
    fields.add<&SerializedChatMessageData_v1::message>("message", "QByteArray");
    fields.add<&SerializedChatMessageData_v1::encrypted>("encrypted", "bool");
    fields.add<&SerializedChatMessageData_v1::fileList>("fileList", "FileList");
}

bool SerializedChatMessageData_v2::operator==(const SerializedChatMessageData_v2 &other) const
{
    return SerializedChatMessageData_v1::operator==(other) && changed == other.changed;
}

void SerializedChatMessageData_v2::registerFields(FieldRegistrar<SerializedChatMessageData_v2> &fields)
{
    fields.add<&SerializedChatMessageData_v2::changed>("changed", "TimeStamp");
}

bool ChatUserInfoData_v1::operator==(const ChatUserInfoData_v1 &other) const
{
    return chatId == other.chatId && changed == other.changed && unreadMessageCount == other.unreadMessageCount
        && lastMessages == other.lastMessages && firstMessageId == other.firstMessageId
        && firstServiceMessageId == other.firstServiceMessageId && lastServiceMessageId == other.lastServiceMessageId
        && lastReadMessageId == other.lastReadMessageId && maxReadMessageId == other.maxReadMessageId
        && maxReadMessageUserId == other.maxReadMessageUserId;
}

void ChatUserInfoData_v1::registerFields(FieldRegistrar<ChatUserInfoData_v1> &fields)
{
    fields.add<&ChatUserInfoData_v1::chatId>("chatId", "ChatId");
    fields.add<&ChatUserInfoData_v1::changed>("changed", "TimeStamp");
    fields.add<&ChatUserInfoData_v1::unreadMessageCount>("unreadMessageCount", "int64_t");
    fields.add<&ChatUserInfoData_v1::lastMessages>("lastMessages", "SerializedChatMessageList");
    fields.add<&ChatUserInfoData_v1::firstMessageId>("firstMessageId", "MessageId");
    fields.add<&ChatUserInfoData_v1::firstServiceMessageId>("firstServiceMessageId", "ServiceMessageId");
    fields.add<&ChatUserInfoData_v1::lastServiceMessageId>("lastServiceMessageId", "ServiceMessageId");
    fields.add<&ChatUserInfoData_v1::lastReadMessageId>("lastReadMessageId", "MessageId");
    fields.add<&ChatUserInfoData_v1::maxReadMessageId>("maxReadMessageId", "MessageId");
    fields.add<&ChatUserInfoData_v1::maxReadMessageUserId>("maxReadMessageUserId", "UserId");
}

bool ChatUserInfoData_v2::operator==(const ChatUserInfoData_v2 &other) const
{
    return ChatUserInfoData_v1::operator==(other) && muted == other.muted;
}

void ChatUserInfoData_v2::registerFields(FieldRegistrar<ChatUserInfoData_v2> &fields)
{
    fields.add<&ChatUserInfoData_v2::muted>("muted", "bool");
}

} // namespace Messenger
