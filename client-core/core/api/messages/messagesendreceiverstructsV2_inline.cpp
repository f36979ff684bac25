/*
 * Packs a message into one byte array and unpacks it again: a 16-bit mask comes first, then the
 * items whose bits are set, without names or tags. writeInlineMessage builds that body from a
 * PendingUpload and the DownloadedMessage operator reads it, so the two must agree on bits, order
 * and field types. The constructors at the end fill the same DownloadedMessage from attributes and
 * meta info that were obtained separately. The preview operators handle a record of their own,
 * with its texts as UTF-8 byte arrays.
 */
#include "messagesendreceiverstructsV2.h"

#include "core/network/frame_stream_reading.h"

#include <cstring>

// The message in clear (inline body) and the received-message records it is read into.

namespace CoreApi {

namespace {

// Peers may pad a text with zero bytes: it ends at the first one.
QString utf8UpToZero(const QByteArray &bytes)
{
    // A null array gives a null string, while an empty one that is not null goes on and gives an
    // empty string.
    if (bytes.isNull())
        return QString();
    // The search stops at the array's size, so a text without a zero byte is taken whole. Five
    // bytes holding "ab" and three zeros give length 2.
    const int length = int(qstrnlen(bytes.constData(), uint(bytes.size())));
    return QString::fromUtf8(bytes.constData(), length);
}

} // namespace

QDataStream &operator<<(QDataStream &stream, const MessagePreviewInfo &preview)
{
    // Texts go out as UTF-8 byte arrays: streaming the QString itself would write UTF-16, which
    // the reader does not expect.
    stream << preview.url.toUtf8() << preview.normalizedUrl.toUtf8() << preview.title.toUtf8()
           << preview.description.toUtf8() << preview.imageUrl.toUtf8() << preview.imageWidth << preview.imageHeight
           << preview.imageParam << preview.scaledImage << preview.sign;
    return stream;
}

QDataStream &operator>>(QDataStream &stream, MessagePreviewInfo &preview)
{
    // The order of this table is the order of the texts on the stream, so it must follow the
    // writer's.
    QString *const texts[]
        = {&preview.url, &preview.normalizedUrl, &preview.title, &preview.description, &preview.imageUrl};
    for (QString *text : texts) {
        QByteArray bytes;
        FrameStream::readBytes(stream, bytes);
        *text = utf8UpToZero(bytes);
    }
    stream >> preview.imageWidth >> preview.imageHeight >> preview.imageParam;
    FrameStream::readBytes(stream, preview.scaledImage);
    return stream;
}

namespace ApiV2 {

namespace {

// Bit i of the mask says that item i follows; the items follow in bit order.
enum InlineBit : quint16 {
    // These values are the format itself: renumbering one makes bodies from other peers read as
    // different items.
    FileNameBit = 1 << 0,
    MimeTypeBit = 1 << 1,
    SenderHashBit = 1 << 2,
    ThumbnailBit = 1 << 3,
    ContentBit = 1 << 4,
    ReceiversBit = 1 << 5,
    AttributesBit = 1 << 6,
    ChatIdBit = 1 << 7,
    SenderMessageIdBit = 1 << 8,
    ExtraIdBit = 1 << 9,
    ExtraBytesBit = 1 << 10,
    NonSecretBit = 1 << 11, // carries no item
    PreviewBit = 1 << 12,
    SenderDeviceBit = 1 << 13,
};

} // namespace

// An empty or zero field is left out, so the receiver cannot tell it from one that was never set.
// The extra id, extra bytes, non-secret and sender device bits are not set here, but the reader
// accepts them from a peer.
QByteArray writeInlineMessage(const PendingUpload &upload)
{
    const MessageUploadAttributes &attributes = upload.attributes;
    const MessageDestinationInfo &destination = upload.destination;
    quint16 mask = 0;
    const auto mark = [&mask](bool present, InlineBit bit) {
        if (present)
            mask |= bit;
        return present;
    };
    mark(!attributes.fileName.isEmpty(), FileNameBit);
    mark(!attributes.mimeType.isEmpty(), MimeTypeBit);
    mark(!destination.senderHash.isEmpty(), SenderHashBit);
    mark(!attributes.thumbnail.isEmpty(), ThumbnailBit);
    mark(!attributes.content.isEmpty(), ContentBit);
    mark(!destination.receivers.isEmpty(), ReceiversBit);
    mark(attributes.messageAttributes != 0, AttributesBit);
    mark(attributes.chatId != 0, ChatIdBit);
    mark(attributes.senderMessageId != 0, SenderMessageIdBit);
    // The id alone decides: preview data without an id is not sent, and an id without data is
    // followed by an empty array.
    mark(!attributes.previewId.isEmpty(), PreviewBit);

    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    // A message with only a file name and a chat id has the mask 1 + 128 = 129, and its body is
    // those two mask bytes, the name and the id.
    stream << qint16(mask);
    if (mask & FileNameBit)
        stream << attributes.fileName;
    if (mask & MimeTypeBit)
        stream << attributes.mimeType;
    if (mask & SenderHashBit)
        stream << destination.senderHash;
    if (mask & ThumbnailBit)
        stream << attributes.thumbnail;
    if (mask & ContentBit)
        stream << attributes.content;
    if (mask & ReceiversBit)
        stream << destination.receivers;
    if (mask & AttributesBit)
        stream << attributes.messageAttributes;
    if (mask & ChatIdBit)
        stream << attributes.chatId;
    if (mask & SenderMessageIdBit)
        stream << attributes.senderMessageId;
    // One bit covers two items here, so the reader must take both or everything after them shifts.
    if (mask & PreviewBit)
        stream << attributes.previewId << attributes.previewData;
    return body;
}

// Items whose bit is clear leave their fields as they were, so the record should be a fresh one. A
// body cut short shows only in the stream's status, which the caller has to check.
QDataStream &operator>>(QDataStream &stream, DownloadedMessage &message)
{
    message.complete = false;
    qint16 signedMask = 0;
    stream >> signedMask;
    // The same sixteen bits without the sign: 0x8000 arrives as -32768 and becomes 32768 again.
    // Bits 14 and 15 have no meaning here, and an item sent for them would stay unread on the
    // stream.
    const quint16 mask = quint16(signedMask);
    if (mask & FileNameBit)
        FrameStream::readBytes(stream, message.fileName);
    if (mask & MimeTypeBit)
        FrameStream::readBytes(stream, message.mimeType);
    if (mask & SenderHashBit)
        FrameStream::readBytes(stream, message.senderHash);
    if (mask & ThumbnailBit)
        FrameStream::readBytes(stream, message.thumbnail);
    if (mask & ContentBit)
        FrameStream::readBytes(stream, message.content);
    if (mask & ReceiversBit) {
        // The size given is the length word that starts every byte array on the stream, the least
        // a receiver can take.
        FrameStream::readList(stream, message.receivers, sizeof(quint32), FrameStream::readBytes);
        message.receiversCopy = message.receivers;
    }
    if (mask & AttributesBit)
        stream >> message.messageAttributes;
    if (mask & ChatIdBit) {
        stream >> message.chatId;
        // The record keeps the chat id twice, from the message's attributes and from its meta
        // info. An inline body carries it once, so both get the same value; the sender's message
        // id and the receivers are treated alike.
        message.metaChatId = message.chatId;
    }
    if (mask & SenderMessageIdBit) {
        stream >> message.senderMessageId;
        message.metaSenderMessageId = message.senderMessageId;
    }
    if (mask & ExtraIdBit)
        stream >> message.extraId;
    if (mask & ExtraBytesBit)
        FrameStream::readBytes(stream, message.inlineExtra);
    if (mask & PreviewBit) {
        FrameStream::readBytes(stream, message.previewId);
        FrameStream::readBytes(stream, message.previewData);
    }
    if (mask & SenderDeviceBit)
        stream >> message.senderDevHash;
    // Assigned even when the bit is clear, unlike the items above, so an earlier value does not
    // survive.
    message.nonSecret = (mask & NonSecretBit) != 0;
    return stream;
}

// Takes over what describes the message and leaves behind the queue's own bookkeeping, such as
// retryCount, blockDir and origin.
MessageMetaInfo::MessageMetaInfo(const FileForDeviceExInternal2 &item)
    : serverMessageId(item.serverMessageId)
    , downloadId(item.downloadId)
    , fileSize(item.fileSize)
    , storageDevId(item.storageDevId)
    , senderMessageId(item.senderMessageId)
    , chatId(item.chatId)
    , senderDevHash(item.senderDevHash)
    , partNumber(item.partNumber)
    , senderHash(item.senderHash)
    , storageAddr(item.storageAddr)
    , downloadUrl(item.downloadUrl)
    , files(item.files)
    , extraText1(item.extraText1)
    , extraText2(item.extraText2)
    , resizeNumber(item.resizeNumber)
{ }

// Values known from two sources stay apart: chatId and senderMessageId come from the attributes,
// metaChatId and metaSenderMessageId from the meta info, and receiversCopy from the caller's list.
// The sender's hashes are taken from the meta info alone, whereas an inline body brings them
// itself.
DownloadedMessage::DownloadedMessage(const MessageDownloadAttributes &attributes, const MessageMetaInfo &meta,
                                     const QString &filePath_, bool complete_, const QList<QByteArray> &receivers_)
    : fileName(attributes.fileName)
    , mimeType(attributes.mimeType)
    , senderDisplayName(attributes.senderDisplayName)
    , thumbnail(attributes.thumbnail)
    , content(attributes.content)
    , receivers(attributes.receivers)
    , messageAttributes(attributes.messageAttributes)
    , chatId(attributes.chatId)
    , senderMessageId(attributes.senderMessageId)
    , extraId(attributes.extraId)
    , previewId(attributes.previewId)
    , previewData(attributes.previewData)
    , serverMessageId(meta.serverMessageId)
    , downloadId(meta.downloadId)
    , fileSize(meta.fileSize)
    , storageDevId(meta.storageDevId)
    , metaSenderMessageId(meta.senderMessageId)
    , metaChatId(meta.chatId)
    , senderDevHash(meta.senderDevHash)
    , partNumber(meta.partNumber)
    , senderHash(meta.senderHash)
    , storageAddr(meta.storageAddr)
    , metaReserved(meta.metaReserved)
    , downloadUrl(meta.downloadUrl)
    , files(meta.files)
    , extraText1(meta.extraText1)
    , extraText2(meta.extraText2)
    , resizeNumber(meta.resizeNumber)
    , filePath(filePath_)
    , complete(complete_)
    , receiversCopy(receivers_)
{ }

} // namespace ApiV2
} // namespace CoreApi
