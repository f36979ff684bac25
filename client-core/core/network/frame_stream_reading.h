#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <utility>

// Readers for the variable-length values of frame payloads. They give what Qt's own stream
// operators give for well-formed data, but every length or count a peer sends is checked against
// the bytes the stream can still deliver before anything is allocated: Qt 5.15 reserves a list's
// whole count up front, so a forged count alone could ask for gigabytes. A value that cannot fit
// reads as Qt's empty value with the status ReadPastEnd. Any thread; the stream is the caller's.
namespace FrameStream {

// What the stream's device can still deliver; 0 without a device.
qint64 bytesLeft(const QDataStream &stream);

// A quint32 length and the bytes; 0xFFFFFFFF is the null array.
QDataStream &readBytes(QDataStream &stream, QByteArray &value);
// A quint32 byte count and UTF-16 code units in the stream's byte order; 0xFFFFFFFF is the null string.
QDataStream &readString(QDataStream &stream, QString &value);
// The protocol byte, then the address as Qt writes it.
QDataStream &readHostAddress(QDataStream &stream, QHostAddress &value);

// Qt's list rule: the list is cleared, the count read, the items read one by one; a status gone
// bad inside an item clears the list again. A status that was bad before the list is kept. A
// count whose items could not fit in what is left, each taking at least minItemBytes, is refused
// before any item is read.
template<typename T, typename ReadItem>
QDataStream &readList(QDataStream &stream, QList<T> &list, qint64 minItemBytes, ReadItem readItem)
{
    const QDataStream::Status before = stream.status();
    if (!stream.device() || !stream.device()->isTransactionStarted())
        stream.resetStatus();
    list.clear();
    quint32 count = 0;
    stream >> count;
    if (stream.status() == QDataStream::Ok && qint64(count) * qMax<qint64>(minItemBytes, 1) > bytesLeft(stream))
        stream.setStatus(QDataStream::ReadPastEnd);
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        T item {};
        readItem(stream, item);
        if (stream.status() != QDataStream::Ok) {
            list.clear();
            break;
        }
        list.append(std::move(item));
    }
    if (before != QDataStream::Ok) {
        stream.resetStatus();
        stream.setStatus(before);
    }
    return stream;
}

// Items that have their own operator>>.
template<typename T> QDataStream &readList(QDataStream &stream, QList<T> &list, qint64 minItemBytes)
{
    return readList(stream, list, minItemBytes, [](QDataStream &s, T &item) { s >> item; });
}

} // namespace FrameStream
