/*
 * Turns device records into bytes and back, both for streams and for the stored row of the
 * download queue. The row wraps the device form: a mark comes first, then the streamed fields,
 * then the queue's own values. Writer and reader hold the same order by hand and nothing in the
 * bytes names a field, so a change to one must be made in the other, and rows already stored keep
 * the old layout.
 */
#include "core/network/file_for_device_records.h"

#include "core/network/frame_stream_reading.h"

namespace CoreApi {
namespace ApiV2 {

FileForDeviceEx2::FileForDeviceEx2(quint64 messageId_, quint64 chatId_, quint64 time_, quint64 value4_,
                                   const QByteArray &senderHash_, qint32 value6_, const QByteArray &data7_,
                                   quint64 value8_, quint64 senderMessageId_, const QHostAddress &address_,
                                   quint64 value11_, quint32 value12_, quint32 value13_, const QByteArray &head_,
                                   quint16 port_, qint64 localValue_)
    : messageId(messageId_)
    , chatId(chatId_)
    , time(time_)
    , value4(value4_)
    , senderHash(senderHash_)
    , value6(value6_)
    , data7(data7_)
    , value8(value8_)
    , senderMessageId(senderMessageId_)
    , address(address_)
    , value11(value11_)
    , value12(value12_)
    , value13(value13_)
    , head(head_)
    , port(port_)
    , localValue(localValue_)
{ }

// Compares the same seventeen fields that operator<< writes. A field added to the stream belongs
// here as well; localValue and localList may differ and the result is still true.
bool FileForDeviceEx2::sameStreamedFields(const FileForDeviceEx2 &other) const
{
    return messageId == other.messageId && chatId == other.chatId && time == other.time && value4 == other.value4
        && senderHash == other.senderHash && value6 == other.value6 && data7 == other.data7 && value8 == other.value8
        && senderMessageId == other.senderMessageId && address == other.address && value11 == other.value11
        && value12 == other.value12 && value13 == other.value13 && head == other.head && port == other.port
        && port2 == other.port2 && data17 == other.data17;
}

QDataStream &operator<<(QDataStream &stream, const FileForDeviceEx2 &file)
{
    return stream << file.messageId << file.chatId << file.time << file.value4 << file.senderHash << file.value6
                  << file.data7 << file.value8 << file.senderMessageId << file.address << file.value11 << file.value12
                  << file.value13 << file.head << file.port << file.port2 << file.data17;
}

// Integers go through Qt's operators, while arrays and the address go through the FrameStream
// readers, which check a length against the bytes left before allocating. The status is not tested
// between fields, so the caller must look at it afterwards to tell a complete record from a cut
// one.
QDataStream &operator>>(QDataStream &stream, FileForDeviceEx2 &file)
{
    stream >> file.messageId >> file.chatId >> file.time >> file.value4;
    FrameStream::readBytes(stream, file.senderHash);
    stream >> file.value6;
    FrameStream::readBytes(stream, file.data7);
    stream >> file.value8 >> file.senderMessageId;
    FrameStream::readHostAddress(stream, file.address);
    stream >> file.value11 >> file.value12 >> file.value13;
    FrameStream::readBytes(stream, file.head);
    stream >> file.port >> file.port2;
    return FrameStream::readBytes(stream, file.data17);
}

QByteArray FileForDeviceExInternal2::toByteArray() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The stream version is pinned on both sides: the default follows the Qt library in use, and a
    // row must still read the same after that library changes.
    stream.setVersion(16);
    stream << kFormatMark << static_cast<const FileForDeviceEx2 &>(*this) << queueValue1 << queueValue2 << queueValue3
           << path << origin;
    return bytes;
}

std::shared_ptr<FileForDeviceExInternal2> FileForDeviceExInternal2::fromByteArray(qint64 rowId, const QByteArray &bytes)
{
    auto item = std::make_shared<FileForDeviceExInternal2>();
    QDataStream stream(bytes);
    stream.setVersion(16);
    // The mark is read only to move past its byte; its value selects nothing.
    qint8 mark = 0;
    stream >> mark >> static_cast<FileForDeviceEx2 &>(*item);
    // The key comes from the caller because the bytes do not hold it.
    item->rowId = rowId;
    stream >> item->queueValue1 >> item->queueValue2 >> item->queueValue3;
    // A damaged length in the row ends here as a null string with a bad status, not as a huge
    // allocation.
    FrameStream::readString(stream, item->path);
    stream >> item->origin;
    return item;
}

} // namespace ApiV2
} // namespace CoreApi
