#pragma once

#include "core/network/frame_stream_reading.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QList>
#include <QString>

// How every service-message payload is read: a stream over the peer's bytes in the form peers
// write it. A read past the end gives Qt's zero and empty values and the reader goes on with
// them. Lengths and counts go through FrameStream, so a forged one allocates nothing; a value it
// refuses spends the rest of the payload, as Qt's own reader would have by reading on to the end,
// so the fields after it read as zero and empty too. Any thread.
namespace servicepayload {

// A payload that is text: its bytes up to the first zero byte, as UTF-8; empty for a null payload.
inline QString textUpToZero(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

inline void prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
}

inline void spendRestIfFailed(QDataStream &stream)
{
    if (stream.status() != QDataStream::Ok && stream.device())
        stream.device()->seek(stream.device()->size());
}

inline QDataStream &readBytes(QDataStream &stream, QByteArray &value)
{
    FrameStream::readBytes(stream, value);
    spendRestIfFailed(stream);
    return stream;
}

inline QDataStream &readString(QDataStream &stream, QString &value)
{
    FrameStream::readString(stream, value);
    spendRestIfFailed(stream);
    return stream;
}

template<typename T, typename ReadItem>
QDataStream &readList(QDataStream &stream, QList<T> &list, qint64 minItemBytes, ReadItem readItem)
{
    FrameStream::readList(stream, list, minItemBytes, readItem);
    spendRestIfFailed(stream);
    return stream;
}

} // namespace servicepayload
