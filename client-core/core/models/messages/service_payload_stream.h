#pragma once

#include <QByteArray>
#include <QDataStream>

// How every service-message payload is read: a stream over the peer's bytes in the form peers
// write it. A read past the end gives Qt's zero and empty values and the reader goes on with
// them; lengths and counts go through FrameStream, so a forged one allocates nothing. Any thread.
namespace servicepayload {

inline void prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
}

} // namespace servicepayload
