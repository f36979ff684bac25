#include "core/network/frame_payload_reader.h"

void FramePayloadReader::useProtocolForm(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
}

QDataStream &FramePayloadReader::prepare(QIODevice *device, quint16 length)
{
    if (!stream_) {
        device_ = std::make_unique<QBuffer>(&bytes_);
        device_->open(QIODevice::ReadOnly);
        stream_ = std::make_unique<QDataStream>(device_.get());
    }
    // A handler may have kept the last payload: resizing then leaves its copy alone.
    bytes_.resize(length);
    if (length != 0)
        bytes_.resize(int(qMax<qint64>(device->read(bytes_.data(), length), 0)));
    device_->seek(0);
    stream_->resetStatus();
    useProtocolForm(*stream_);
    return *stream_;
}
