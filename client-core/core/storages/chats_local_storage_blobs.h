#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// The list columns of the chats table are QDataStream blobs (Qt 5.15 format); an empty list is
// stored as NULL. Any thread.
namespace chatsblobs {

QByteArray encodeMessageIds(const QList<qint64> &ids);
// False, with `ids` left empty, when the blob is not a whole list.
bool decodeMessageIds(const QByteArray &blob, QList<qint64> &ids);

QByteArray encodeCertificates(const QList<QPair<quint32, QByteArray>> &certificates);
bool decodeCertificates(const QByteArray &blob, QList<QPair<quint32, QByteArray>> &certificates);

} // namespace chatsblobs
