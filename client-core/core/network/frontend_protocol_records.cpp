#include "core/network/frontend_protocol_records.h"

#include "core/network/frame_stream_reading.h"

Q_LOGGING_CATEGORY(lcFrontendConnectionStructs, "c.front.nt")

namespace {

// The fewest bytes each item can take on the stream: a byte array or string at least its length,
// a date-time at least its day, milliseconds and time spec.
constexpr qint64 kMinBytesField = 4;
constexpr qint64 kMinDateTime = 8 + 4 + 1;
constexpr qint64 kMinDeviceInfo = 8 + 8 + kMinBytesField + kMinDateTime + kMinBytesField + 1;
constexpr qint64 kMinChatFirstMessagesInfo = 8 + 8 + kMinBytesField;
constexpr qint64 kMinDeletedMessage = kMinBytesField + 8;
constexpr qint64 kMinContactListRecord = kMinBytesField + 8 + 2;
constexpr qint64 kMinModifiedChatsInfoV6Item = 8 + 8 + 4 + 1 + 1 + 8 + kMinBytesField * 2 + 8 + kMinBytesField
    + kMinDateTime + 1 + kMinBytesField + 8 + kMinBytesField + 4 + 4;

} // namespace

bool DeviceInfo::operator==(const DeviceInfo &other) const
{
    return serverData == other.serverData && devHash == other.devHash && name == other.name
        && registered == other.registered && ip == other.ip && os == other.os;
}

QDataStream &operator<<(QDataStream &stream, const DeviceInfo &device)
{
    return stream << device.serverData << device.devHash << device.name << device.registered << device.ip << device.os;
}

QDataStream &operator>>(QDataStream &stream, DeviceInfo &device)
{
    stream >> device.serverData >> device.devHash;
    FrameStream::readBytes(stream, device.name);
    stream >> device.registered;
    FrameStream::readBytes(stream, device.ip);
    return stream >> device.os;
}

QDataStream &operator>>(QDataStream &stream, QList<DeviceInfo> &devices)
{
    return FrameStream::readList(stream, devices, kMinDeviceInfo);
}

QDataStream &operator<<(QDataStream &stream, const ChatFirstMessagesInfo &info)
{
    return stream << info.id << info.firstMessageId << info.firstServiceMessageId;
}

QDataStream &operator>>(QDataStream &stream, ChatFirstMessagesInfo &info)
{
    stream >> info.id >> info.firstMessageId;
    return FrameStream::readString(stream, info.firstServiceMessageId);
}

QDataStream &operator>>(QDataStream &stream, QList<ChatFirstMessagesInfo> &infos)
{
    return FrameStream::readList(stream, infos, kMinChatFirstMessagesInfo);
}

bool DeletedMessage::operator==(const DeletedMessage &other) const
{
    return senderHash == other.senderHash && senderMessageId == other.senderMessageId;
}

QDataStream &operator<<(QDataStream &stream, const DeletedMessage &message)
{
    return stream << message.senderHash << message.senderMessageId;
}

QDataStream &operator>>(QDataStream &stream, DeletedMessage &message)
{
    FrameStream::readBytes(stream, message.senderHash);
    return stream >> message.senderMessageId;
}

QDataStream &operator>>(QDataStream &stream, QList<DeletedMessage> &messages)
{
    return FrameStream::readList(stream, messages, kMinDeletedMessage);
}

QDataStream &operator>>(QDataStream &stream, ContactListRecord &record)
{
    FrameStream::readBytes(stream, record.hash);
    return stream >> record.serverData >> record.flags;
}

QDataStream &operator>>(QDataStream &stream, QList<ContactListRecord> &records)
{
    return FrameStream::readList(stream, records, kMinContactListRecord);
}

QDataStream &operator<<(QDataStream &stream, const NonSecretChatMessage &message)
{
    return stream << message.value1 << message.data1 << message.flag << message.data7 << message.value2 << message.data3
                  << message.data2 << message.data5 << message.data6 << message.data4;
}

QDataStream &operator>>(QDataStream &stream, ReadPointerData &pointer)
{
    stream >> pointer.chatIdOnServer;
    FrameStream::readBytes(stream, pointer.userHash);
    return stream >> pointer.lastReadMessageId;
}

QDataStream &operator>>(QDataStream &stream, ModifiedChatsInfoV6Item &item)
{
    stream >> item.chatId >> item.value1 >> item.count1 >> item.flag1 >> item.flag2 >> item.value2;
    FrameStream::readBytes(stream, item.data1);
    FrameStream::readBytes(stream, item.data2);
    stream >> item.lastMessageId;
    FrameStream::readBytes(stream, item.lastMessageData);
    stream >> item.lastMessageTime >> item.lastMessageInline;
    FrameStream::readBytes(stream, item.lastMessageSenderHash);
    stream >> item.lastMessageSenderMessageId;
    FrameStream::readBytes(stream, item.lastMessageFiles);
    stream >> item.count2;
    return FrameStream::readList(stream, item.ids, 8);
}

QDataStream &operator>>(QDataStream &stream, QList<ModifiedChatsInfoV6Item> &items)
{
    return FrameStream::readList(stream, items, kMinModifiedChatsInfoV6Item);
}
