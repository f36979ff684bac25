#include "core/network/command_stream.h"

#include <QBuffer>

namespace {

// QDataStream's marker of a null byte array.
constexpr quint32 kNullBytes = 0xFFFFFFFFU;

} // namespace

CommandStream::CommandStream(quint16 command, quint16 length) : command_(command), length_(length)
{
    // Most requests are a few ids: one allocation holds them.
    buffer_.reserve(kHeaderSize + (length != 0 ? length : 60));
    *this << command << length;
}

CommandStream::~CommandStream() = default;

CommandStream &CommandStream::operator<<(const QByteArray &value)
{
    if (stream_) {
        *stream_ << value;
        return *this;
    }
    if (value.isNull())
        return *this << kNullBytes;
    *this << quint32(value.size());
    buffer_.append(value);
    return *this;
}

void CommandStream::writeRawData(const char *data, int length)
{
    if (stream_)
        stream_->writeRawData(data, length);
    else
        buffer_.append(data, length);
}

QDataStream &CommandStream::stream()
{
    if (!stream_) {
        device_ = std::make_unique<QBuffer>(&buffer_);
        device_->open(QIODevice::WriteOnly);
        device_->seek(buffer_.size());
        stream_ = std::make_unique<QDataStream>(device_.get());
        stream_->setVersion(QDataStream::Qt_5_4);
        stream_->setByteOrder(QDataStream::BigEndian);
    }
    return *stream_;
}

QByteArray CommandStream::data()
{
    const auto written = static_cast<quint16>(payloadSize());
    if (written != length_) {
        qToBigEndian(written, buffer_.data() + 2);
        length_ = written;
    }
    return buffer_;
}

QPair<quint16, QByteArray> CommandStream::toPair() const
{
    return {qFromBigEndian<quint16>(buffer_.constData()), buffer_.mid(kHeaderSize)};
}
