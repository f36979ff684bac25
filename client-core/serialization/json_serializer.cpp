#include "serialization/json_serializer.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstring>

namespace Messenger {

struct JsonWriterBase::Output
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer {buffer};
};

JsonWriterBase::JsonWriterBase(Type type) : DataSerializer(type)
{ }

JsonWriterBase::~JsonWriterBase() = default;

bool JsonWriterBase::initialize()
{
    if (!output_) {
        output_ = std::make_unique<Output>();
    } else {
        output_->buffer.Clear();
        output_->writer.Reset(output_->buffer);
    }
    depth_ = 0;
    rootDone_ = false;
    error_ = false;
    return true;
}

bool JsonWriterBase::isError() const
{
    return error_;
}

qint64 JsonWriterBase::size() const
{
    return output_ ? qint64(output_->buffer.GetSize()) : 0;
}

const char *JsonWriterBase::data() const
{
    return output_ ? output_->buffer.GetString() : "";
}

bool JsonWriterBase::check(bool written)
{
    if (!written)
        error_ = true;
    return written;
}

// RapidJSON asserts on misplaced values, so a call outside any open object is refused here.
bool JsonWriterBase::writeKey(const char *name)
{
    if (!output_ || depth_ == 0 || !name)
        return check(false);
    return check(output_->writer.Key(name, rapidjson::SizeType(std::strlen(name))));
}

bool JsonWriterBase::serializeNull(const char *name)
{
    return writeKey(name) && check(output_->writer.Null());
}

bool JsonWriterBase::serialize(const char *name, bool value)
{
    return writeKey(name) && check(output_->writer.Bool(value));
}

bool JsonWriterBase::serialize(const char *name, quint8 value)
{
    return writeKey(name) && check(output_->writer.Int(value));
}

bool JsonWriterBase::serialize(const char *name, qint8 value)
{
    return writeKey(name) && check(output_->writer.Int(value));
}

bool JsonWriterBase::serialize(const char *name, quint16 value)
{
    return writeKey(name) && check(output_->writer.Int(value));
}

bool JsonWriterBase::serialize(const char *name, qint16 value)
{
    return writeKey(name) && check(output_->writer.Int(value));
}

bool JsonWriterBase::serialize(const char *name, quint32 value)
{
    return writeKey(name) && check(output_->writer.Uint(value));
}

bool JsonWriterBase::serialize(const char *name, qint32 value)
{
    return writeKey(name) && check(output_->writer.Int(value));
}

bool JsonWriterBase::serialize(const char *name, quint64 value)
{
    return writeKey(name) && check(output_->writer.Uint64(value));
}

bool JsonWriterBase::serialize(const char *name, qint64 value)
{
    return writeKey(name) && check(output_->writer.Int64(value));
}

bool JsonWriterBase::serialize(const char *name, const QByteArray &value)
{
    return serialize(name, value.constData(), value.size());
}

bool JsonWriterBase::serialize(const char *name, const char *data, int length)
{
    if (length < 0 || (length > 0 && !data))
        return check(false);
    // Bytes go out as they are: byte arrays need not hold UTF-8, so no encoding check is made.
    return writeKey(name) && check(output_->writer.String(data ? data : "", rapidjson::SizeType(length)));
}

bool JsonWriterBase::beginGroup(const char *name)
{
    if (!output_)
        return check(false);
    if (depth_ == 0) {
        if (name || rootDone_)
            return check(false);
    } else if (!writeKey(name)) {
        return false;
    }
    if (!check(output_->writer.StartObject()))
        return false;
    ++depth_;
    return true;
}

bool JsonWriterBase::endGroup()
{
    if (!output_ || depth_ == 0)
        return check(false);
    if (!check(output_->writer.EndObject()))
        return false;
    if (--depth_ == 0)
        rootDone_ = true;
    return true;
}

} // namespace Messenger
