/*
 * Reads length-prefixed arrays, strings and host addresses from a QDataStream without trusting the
 * length. A shared helper reads the four length bytes and compares them with what the device still
 * holds; only then do the readers allocate and copy. Failures show in the stream's status, and
 * since Qt's setStatus keeps the first error, a later one does not replace it.
 */
#include "core/network/frame_stream_reading.h"

#include <QIODevice>
#include <QSysInfo>
#include <QtEndian>

namespace FrameStream {
namespace {

constexpr quint32 kNullLength = 0xFFFFFFFFu;

// Missing and TooLong are kept apart because they leave different values: a missing length gives
// an empty value, one that is too long a null value.
enum class Length { Read, Missing, TooLong };

// The length is taken from the device itself, so a status gone bad earlier does not stop the
// read, as with Qt's operators.
Length readLength(QDataStream &stream, quint32 *length)
{
    uchar raw[4];
    if (stream.readRawData(reinterpret_cast<char *>(raw), 4) != 4) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return Length::Missing;
    }
    *length
        = stream.byteOrder() == QDataStream::BigEndian ? qFromBigEndian<quint32>(raw) : qFromLittleEndian<quint32>(raw);
    // The null mark is excluded first, since as a number it would exceed what is left. A length of
    // 1000 with 10 bytes left stops here, with the four length bytes already consumed.
    if (*length != kNullLength && qint64(*length) > bytesLeft(stream)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return Length::TooLong;
    }
    return Length::Read;
}

} // namespace

qint64 bytesLeft(const QDataStream &stream)
{
    QIODevice *device = stream.device();
    return device ? device->bytesAvailable() : 0;
}

QDataStream &readBytes(QDataStream &stream, QByteArray &value)
{
    value.clear();
    quint32 length = 0;
    const Length outcome = readLength(stream, &length);
    // Qt gives an empty, not a null, array when even the length is missing.
    if (outcome == Length::Missing)
        value = QByteArray("");
    if (outcome != Length::Read || length == kNullLength)
        return stream;
    // Length 0 also comes this way and gives an empty array that is not null, which keeps it
    // distinct from the null mark.
    QByteArray bytes(int(length), Qt::Uninitialized);
    if (stream.readRawData(bytes.data(), int(length)) != int(length)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return stream;
    }
    value = std::move(bytes);
    return stream;
}

QDataStream &readString(QDataStream &stream, QString &value)
{
    value.clear();
    quint32 length = 0;
    const Length outcome = readLength(stream, &length);
    if (outcome == Length::Missing)
        value = QString(QLatin1String(""));
    if (outcome != Length::Read || length == kNullLength)
        return stream;
    // The length counts bytes and a code unit takes two, so an odd length cannot be a string. The
    // text bytes stay unread.
    if (length & 1u) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    if (length == 0) {
        value = QString(QLatin1String(""));
        return stream;
    }
    // 10 bytes make 5 code units. They are read raw into the string's own memory and put in host
    // order below.
    QString text(int(length / 2), Qt::Uninitialized);
    if (stream.readRawData(reinterpret_cast<char *>(text.data()), int(length)) != int(length)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return stream;
    }
    const bool bigEndianHost = QSysInfo::ByteOrder == QSysInfo::BigEndian;
    // Units are swapped only when stream and host order differ, as with a big-endian stream on a
    // little-endian host.
    if ((stream.byteOrder() == QDataStream::BigEndian) != bigEndianHost) {
        ushort *units = reinterpret_cast<ushort *>(text.data());
        for (int i = 0; i < text.size(); ++i)
            units[i] = qbswap(units[i]);
    }
    value = std::move(text);
    return stream;
}

// Unlike the two readers above, this one gives up when the status was already bad on entry, after
// consuming the protocol byte.
QDataStream &readHostAddress(QDataStream &stream, QHostAddress &value)
{
    value.clear();
    qint8 protocol = 0;
    stream >> protocol;
    if (stream.status() != QDataStream::Ok)
        return stream;
    switch (QAbstractSocket::NetworkLayerProtocol(protocol)) {
    case QAbstractSocket::UnknownNetworkLayerProtocol:
        break;
    case QAbstractSocket::IPv4Protocol: {
        quint32 ipv4 = 0;
        stream >> ipv4;
        value.setAddress(ipv4);
        break;
    }
    // The scope string follows the 16 address bytes even when it is empty; skipping it would shift
    // every later field.
    case QAbstractSocket::IPv6Protocol: {
        Q_IPV6ADDR ipv6;
        for (quint8 &byte : ipv6.c)
            stream >> byte;
        value.setAddress(ipv6);
        QString scope;
        readString(stream, scope);
        value.setScopeId(scope);
        break;
    }
    case QAbstractSocket::AnyIPProtocol:
        value = QHostAddress::Any;
        break;
    default:
        stream.setStatus(QDataStream::ReadCorruptData);
        break;
    }
    return stream;
}

} // namespace FrameStream
