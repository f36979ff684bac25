#include "core/network/command_stream.h"

#include <QIODevice>

CommandStream::CommandStream(quint16 command, quint16 length)
    : QDataStream(&buffer_, QIODevice::WriteOnly), command_(command), length_(length)
{
    setVersion(QDataStream::Qt_5_4);
    setByteOrder(QDataStream::BigEndian);
    if (length != 0)
        buffer_.reserve(kHeaderSize + length);
    *this << command << length;
}

QByteArray CommandStream::data()
{
    const auto written = static_cast<quint16>(payloadSize());
    if (written != length_) {
        device()->seek(2);
        *this << written;
        length_ = written;
    }
    return buffer_;
}

QPair<quint16, QByteArray> CommandStream::toPair() const
{
    const auto high = static_cast<quint8>(buffer_.at(0));
    const auto low = static_cast<quint8>(buffer_.at(1));
    return {static_cast<quint16>((high << 8) | low), buffer_.mid(kHeaderSize)};
}
