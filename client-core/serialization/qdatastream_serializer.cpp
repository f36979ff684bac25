#include "serialization/qdatastream_serializer.h"

#include <limits>

namespace Messenger {

namespace {

constexpr quint8 kGroupBegin = 0x7B;
constexpr quint8 kGroupEnd = 0x7D;
constexpr quint8 kNullMarker = 0x1E;
constexpr quint8 kNotNullMarker = 0x1C;
constexpr quint32 kNullByteArrayLength = 0xFFFFFFFF;

// Pinned so that bytes written by one Qt release stay readable by every other one.
void configure(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_4_0);
    stream.setByteOrder(QDataStream::BigEndian);
}

} // namespace

QDataStreamSerializer::QDataStreamSerializer() : DataSerializer(QDataStreamType), stream_(&bytes_, QIODevice::WriteOnly)
{
    configure(stream_);
}

bool QDataStreamSerializer::initialize()
{
    stream_.device()->seek(0);
    stream_.resetStatus();
    return true;
}

bool QDataStreamSerializer::isError() const
{
    return stream_.status() != QDataStream::Ok;
}

qint64 QDataStreamSerializer::size() const
{
    return bytes_.size();
}

const char *QDataStreamSerializer::data() const
{
    return bytes_.constData();
}

template<typename T> bool QDataStreamSerializer::write(T value)
{
    stream_ << value;
    return stream_.status() == QDataStream::Ok;
}

bool QDataStreamSerializer::serializeNull(const char *)
{
    return write(kNullMarker);
}

bool QDataStreamSerializer::serializeNotNullMarker()
{
    return write(kNotNullMarker);
}

bool QDataStreamSerializer::serialize(const char *, bool value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, quint8 value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, qint8 value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, quint16 value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, qint16 value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, quint32 value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, qint32 value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, quint64 value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, qint64 value)
{
    return write(value);
}

bool QDataStreamSerializer::serialize(const char *, const QByteArray &value)
{
    stream_ << value;
    return stream_.status() == QDataStream::Ok;
}

bool QDataStreamSerializer::serialize(const char *, const char *data, int length)
{
    if (length < 0 || (length > 0 && !data))
        return false;
    stream_.writeBytes(data, uint(length));
    return stream_.status() == QDataStream::Ok;
}

bool QDataStreamSerializer::beginGroup(const char *)
{
    return write(kGroupBegin);
}

bool QDataStreamSerializer::endGroup()
{
    return write(kGroupEnd);
}

QDataStreamDeserializer::QDataStreamDeserializer()
    : DataDeserializer(DataSerializer::QDataStreamType), stream_(&buffer_)
{
    configure(stream_);
}

bool QDataStreamDeserializer::initialize(const char *data, qint64 length)
{
    if (!data || length <= 0 || length > std::numeric_limits<int>::max())
        return false;
    buffer_.close();
    buffer_.setData(data, int(length));
    stream_.resetStatus();
    return buffer_.open(QIODevice::ReadOnly);
}

bool QDataStreamDeserializer::isError() const
{
    return stream_.status() != QDataStream::Ok;
}

template<typename T> bool QDataStreamDeserializer::read(T *value)
{
    // A stream that has failed once stays failed: nothing after a short read can be trusted.
    if (!buffer_.isOpen() || stream_.status() != QDataStream::Ok)
        return false;
    T received {};
    stream_ >> received;
    if (stream_.status() != QDataStream::Ok)
        return false;
    *value = std::move(received);
    return true;
}

bool QDataStreamDeserializer::expectMarker(quint8 marker)
{
    quint8 byte = 0;
    return read(&byte) && byte == marker;
}

bool QDataStreamDeserializer::deserializeNull(const char *, bool *isNull)
{
    quint8 byte = 0;
    if (!read(&byte))
        return false;
    if (byte == kNotNullMarker)
        *isNull = false;
    else if (byte == kNullMarker)
        *isNull = true;
    else
        return false;
    return true;
}

bool QDataStreamDeserializer::deserialize(const char *, bool *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, quint8 *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, qint8 *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, quint16 *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, qint16 *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, quint32 *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, qint32 *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, quint64 *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, qint64 *value)
{
    return read(value);
}

bool QDataStreamDeserializer::deserialize(const char *, QByteArray *value)
{
    // The length is checked against what is left before anything is allocated, so a forged length
    // costs nothing; a length beyond the data fails and leaves the target empty.
    quint32 length = 0;
    if (!read(&length)) {
        value->clear();
        return false;
    }
    if (length == kNullByteArrayLength) {
        *value = QByteArray();
        return true;
    }
    if (qint64(length) > buffer_.bytesAvailable()) {
        stream_.setStatus(QDataStream::ReadPastEnd);
        value->clear();
        return false;
    }
    QByteArray bytes(int(length), Qt::Uninitialized);
    if (stream_.readRawData(bytes.data(), int(length)) != int(length)) {
        stream_.setStatus(QDataStream::ReadPastEnd);
        value->clear();
        return false;
    }
    *value = std::move(bytes);
    return true;
}

bool QDataStreamDeserializer::beginGroup(const char *)
{
    return expectMarker(kGroupBegin);
}

bool QDataStreamDeserializer::endGroup()
{
    return expectMarker(kGroupEnd);
}

} // namespace Messenger
