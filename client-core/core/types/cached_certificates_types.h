#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QMetaType>
#include <QPair>

namespace CoreApi {
namespace ApiV2 {

// The devices a chat's key set was made for.
struct DevicesInfo
{
    QList<qint64> ownDeviceIds;
    QList<qint64> receiverDeviceIds;
    // Per group member's login hash, that member's devices.
    QList<QPair<QByteArray, QList<qint64>>> memberDeviceIds;

    bool isEmpty() const { return ownDeviceIds.isEmpty() && receiverDeviceIds.isEmpty() && memberDeviceIds.isEmpty(); }
};

// Receivers come first on the stream, unlike the declaration order; the form is shared with the
// upload rows and the message service, so it stays as it is. A list cut by a stream error is
// left empty, as Qt's container readers do.
inline QDataStream &operator<<(QDataStream &stream, const DevicesInfo &info)
{
    return stream << info.receiverDeviceIds << info.ownDeviceIds << info.memberDeviceIds;
}

namespace devicesinfostream {

inline qint64 bytesLeft(const QDataStream &stream)
{
    return stream.device() ? stream.device()->bytesAvailable() : 0;
}

// Qt 5.15 reserves a list's whole count before reading an item, and these lists come from peers
// and from disk: a count whose items cannot fit in the bytes left is refused first.
inline bool readCount(QDataStream &stream, qint64 minItemBytes, quint32 &count)
{
    count = 0;
    stream >> count;
    if (stream.status() != QDataStream::Ok)
        return false;
    if (qint64(count) * minItemBytes > bytesLeft(stream)) {
        count = 0;
        stream.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    return true;
}

inline void readIds(QDataStream &stream, QList<qint64> &ids)
{
    ids.clear();
    quint32 count = 0;
    if (!readCount(stream, sizeof(qint64), count))
        return;
    ids.reserve(int(count));
    for (quint32 i = 0; i < count; ++i) {
        qint64 id = 0;
        stream >> id;
        ids.append(id);
    }
    if (stream.status() != QDataStream::Ok)
        ids.clear();
}

} // namespace devicesinfostream

inline QDataStream &operator>>(QDataStream &stream, DevicesInfo &info)
{
    info = DevicesInfo();
    devicesinfostream::readIds(stream, info.receiverDeviceIds);
    if (stream.status() == QDataStream::Ok)
        devicesinfostream::readIds(stream, info.ownDeviceIds);
    quint32 members = 0;
    // A member takes at least its hash's length and its list's count.
    if (stream.status() != QDataStream::Ok || !devicesinfostream::readCount(stream, 8, members))
        return stream;
    for (quint32 i = 0; i < members && stream.status() == QDataStream::Ok; ++i) {
        QPair<QByteArray, QList<qint64>> member;
        // QByteArray's reader takes its bytes in chunks: a forged length cannot allocate ahead.
        stream >> member.first;
        devicesinfostream::readIds(stream, member.second);
        if (stream.status() == QDataStream::Ok)
            info.memberDeviceIds.append(member);
    }
    if (stream.status() != QDataStream::Ok)
        info.memberDeviceIds.clear();
    return stream;
}

// The key set of one chat: the message key and AAD wrapped in a public header for the chat's
// certificates, reused for later messages while the certificates stay the same.
struct CachedCertificatesInfo
{
    static constexpr int kKeySize = 32;
    static constexpr int kAadSize = 16;
    // The most entries a public header may name.
    static constexpr int kMaxHeaderEntries = 2999;

    // 0 is the own devices' entry; -1 none.
    qint64 chatId = -1;
    QByteArray key;
    QByteArray aad;
    // Milliseconds since the epoch at which the key set was made.
    qint64 timeStamp = 0;
    QByteArray encodedPublicHeader;
    DevicesInfo devicesInfo;
    // The set differs from the stored one and must be written back. Not stored.
    bool updateNeeded = false;
    // Made for a message whose only receiver is the sender's own account. Not stored.
    bool ownDevicesOnly = false;
    QList<QByteArray> knownCertificates;
    qint64 knownCertsHash = 0;

    // The exclusive-or of every certificate's CityHash64: the order of the list does not count,
    // and a certificate listed twice cancels out. 0 for an empty list. Defined with the message
    // records, beside the hash they need.
    static qint64 calcCertificatesHash(const QList<QByteArray> &certificates);
    // Keeps the list and its hash.
    void setCertificates(const QList<QByteArray> &certificates);

    // Whether the set can be reused for a message; false asks the caller to make a new one. A set
    // for the own devices alone only needs a well-formed header.
    bool isValid() const
    {
        if (!ownDevicesOnly
            && (chatId < 1 || knownCertificates.isEmpty() || encodedPublicHeader.isEmpty() || aad.size() != kAadSize
                || key.size() != kKeySize || devicesInfo.isEmpty() || timeStamp == 0))
            return false;
        return isWellFormedPublicHeader(encodedPublicHeader);
    }

    // The header's layout (big-endian): a 16-bit count word (bit 15: an ephemeral key follows,
    // bits 0-14: n), n 20-byte key ids, then, with bit 15 set, a length byte and the ephemeral
    // key, a byte W and n entries of W bytes each.
    static bool isWellFormedPublicHeader(const QByteArray &header)
    {
        if (header.size() < 2)
            return false;
        const auto byteAt = [&header](qint64 offset) { return quint8(header.at(int(offset))); };
        const quint16 countWord = quint16((byteAt(0) << 8) | byteAt(1));
        const qint64 count = countWord & 0x7fff;
        if (count > kMaxHeaderEntries)
            return false;
        const qint64 size = header.size();
        qint64 offset = 2 + 20 * count;
        if (!(countWord & 0x8000))
            return offset <= size;
        if (offset >= size)
            return false;
        offset += 1 + byteAt(offset);
        if (offset >= size)
            return false;
        const qint64 entrySize = byteAt(offset);
        return size - (offset + 1) == entrySize * count;
    }
};

// The key and AAD unwrapped from one public header, kept under the header's SHA-256 so that later
// messages with the same header need no unwrap.
struct CachedPublicHeaderInfo
{
    static constexpr int kHeaderHashSize = 32;
    static constexpr int kKeySize = 32;
    static constexpr int kAadSize = 16;

    QByteArray headerHash;
    QByteArray key;
    QByteArray aad;
    // Milliseconds since the epoch at which the record was stored.
    qint64 timeStamp = 0;

    // A usable record is used however old it is.
    bool isUsable() const
    {
        return headerHash.size() == kHeaderHashSize && aad.size() == kAadSize && key.size() == kKeySize
            && timeStamp != 0;
    }
};

} // namespace ApiV2
} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ApiV2::DevicesInfo)
Q_DECLARE_METATYPE(CoreApi::ApiV2::CachedCertificatesInfo)
Q_DECLARE_METATYPE(CoreApi::ApiV2::CachedPublicHeaderInfo)
