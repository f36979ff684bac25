#include "core/models/messages/message_data_codec.h"

#include "core/api/messages/messagesendreceiverstructsV2.h"
#include "core/network/frame_stream_reading.h"

#include <QBuffer>
#include <QDataStream>

namespace messagedata {

namespace {

// Both sides write version 16, big-endian.
constexpr QDataStream::Version kCodecStreamVersion = QDataStream::Qt_5_4;

bool readReply(QDataStream &stream, Decoded &decoded)
{
    qint64 id = 0;
    QByteArray hash;
    stream >> id;
    FrameStream::readBytes(stream, hash);
    if (stream.status() != QDataStream::Ok)
        return false;
    decoded.replyMessageId = id;
    decoded.replySenderHash = hash;
    return true;
}

// A description version, a count, the image's display name, then per resize its size, format and
// file name. Entries read whole are kept; those without a download reference are not. A second
// description replaces the first: the indexes of the files list belong to one.
bool readResizes(QDataStream &stream, const QList<QPair<QByteArray, qint64>> &files, Decoded &decoded)
{
    qint8 version = 0;
    quint8 count = 0;
    QString displayName;
    stream >> version >> count;
    FrameStream::readString(stream, displayName);
    if (stream.status() != QDataStream::Ok)
        return false;
    decoded.displayName = displayName;
    decoded.resizes.clear();
    for (int i = 0; i < count; ++i) {
        ResizeInfoInternal resize;
        QString name;
        stream >> resize.width >> resize.height >> resize.format;
        FrameStream::readString(stream, name);
        if (stream.status() != QDataStream::Ok)
            return false;
        if (i >= files.size() || files.at(i).first.isEmpty())
            continue;
        resize.path = plainFileName(name);
        resize.state = int(CoreApi::MessageResizeState::NotDownloaded);
        resize.downloadUrl = files.at(i).first;
        resize.downloadSize = files.at(i).second;
        decoded.resizes.append(resize);
    }
    return true;
}

bool readEntities(QDataStream &stream, Decoded &decoded)
{
    QByteArray entities;
    FrameStream::readBytes(stream, entities);
    if (stream.status() != QDataStream::Ok)
        return false;
    decoded.textEntities = entities;
    decoded.hasEntities = !entities.isEmpty();
    return true;
}

} // namespace

Decoded decode(const QByteArray &data, const QList<QPair<QByteArray, qint64>> &files)
{
    Decoded decoded;
    const int zero = data.indexOf('\0');
    QByteArray text = zero < 0 ? data : data.left(zero);
    fixUtf8String(text);
    decoded.text = QString::fromUtf8(text);
    if (zero < 0)
        return decoded;

    QByteArray entries = data.mid(zero + 1);
    QBuffer buffer(&entries);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(kCodecStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
    while (!stream.atEnd()) {
        qint8 tag = 0;
        stream >> tag;
        bool read = true;
        switch (tag) {
        case SkippedTag:
            break;
        case ReplyTag:
            read = readReply(stream, decoded);
            break;
        case ResizesTag:
            read = readResizes(stream, files, decoded);
            break;
        case EntitiesTag:
            read = readEntities(stream, decoded);
            break;
        default:
            decoded.stoppedAtUnknownTag = true;
            decoded.unknownTag = tag;
            return decoded;
        }
        if (!read)
            break;
    }
    return decoded;
}

QByteArray encode(const QString &text, const QByteArray &replySenderHash, qint64 replyMessageId,
                  const QByteArray &wireEntities, const QByteArray &extraData)
{
    QByteArray result = text.toUtf8();
    result.append('\0');
    QByteArray entries;
    QDataStream stream(&entries, QIODevice::WriteOnly);
    stream.setVersion(kCodecStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
    if (!extraData.isEmpty()) {
        stream << qint8(ResizesTag);
        stream.writeRawData(extraData.constData(), extraData.size());
    }
    if (replyMessageId != 0)
        stream << qint8(ReplyTag) << replyMessageId << replySenderHash;
    if (!wireEntities.isEmpty())
        stream << qint8(EntitiesTag) << wireEntities;
    return result + entries;
}

QByteArray encodeResizes(const QString &displayName, const QList<ResizeInfoInternal> &resizes)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kCodecStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << qint8(1) << qint8(resizes.size()) << displayName;
    for (const ResizeInfoInternal &resize : resizes)
        stream << resize.width << resize.height << resize.format << plainFileName(resize.path);
    return bytes;
}

void fixUtf8String(QByteArray &bytes)
{
    const int size = bytes.size();
    if (size < 3)
        return;
    const auto at = [&bytes, size](int fromEnd) { return quint8(bytes.at(size - fromEnd)); };
    const quint8 last = at(1);
    if (last < 0x80)
        return;
    if (last & 0x40) {
        bytes.chop(1);
    } else if (at(2) >= 0xE0) {
        bytes.chop(2);
    } else if (at(3) >= 0xF0) {
        bytes.chop(3);
    }
}

QString plainFileName(const QString &name)
{
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (last == QLatin1String(".") || last == QLatin1String("..") || last.contains(QChar(0)))
        return QString();
    return last;
}

Preview readPreview(const QByteArray &previewData)
{
    Preview preview;
    QByteArray bytes = previewData;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    stream.setVersion(kCodecStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
    stream >> preview.info;
    if (stream.status() != QDataStream::Ok)
        return preview;
    preview.readable = true;
    preview.signedBytes = previewData.left(int(buffer.pos()));
    FrameStream::readBytes(stream, preview.signature);
    if (stream.status() != QDataStream::Ok)
        preview.signature.clear();
    preview.info.sign = preview.signature;
    return preview;
}

} // namespace messagedata
