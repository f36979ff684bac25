#include "core/storages/chats_local_storage_blobs.h"

#include <QDataStream>

namespace chatsblobs {
namespace {

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_15;

template<typename List> QByteArray encode(const List &list)
{
    if (list.isEmpty())
        return {};
    QByteArray blob;
    QDataStream stream(&blob, QIODevice::WriteOnly);
    stream.setVersion(kStreamVersion);
    stream << list;
    return blob;
}

template<typename List> bool decode(const QByteArray &blob, List &list)
{
    list.clear();
    if (blob.isEmpty())
        return true;
    QDataStream stream(blob);
    stream.setVersion(kStreamVersion);
    List decoded;
    stream >> decoded;
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return false;
    list = std::move(decoded);
    return true;
}

} // namespace

QByteArray encodeMessageIds(const QList<qint64> &ids)
{
    return encode(ids);
}

bool decodeMessageIds(const QByteArray &blob, QList<qint64> &ids)
{
    return decode(blob, ids);
}

QByteArray encodeCertificates(const QList<QPair<quint32, QByteArray>> &certificates)
{
    return encode(certificates);
}

bool decodeCertificates(const QByteArray &blob, QList<QPair<quint32, QByteArray>> &certificates)
{
    return decode(blob, certificates);
}

} // namespace chatsblobs
