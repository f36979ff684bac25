#include "serialization/field_wrappers.h"

#include <limits>

namespace Messenger {
namespace {

// The code is written as an unsigned 32-bit number and read as a signed one. In the binary stream
// both are the same four bytes; a JSON reader that checks ranges would refuse a negative code
// written as its unsigned pattern, so there both forms are taken.
bool readCode(DataDeserializer *reader, qint32 *code)
{
    if (reader->type() == DataSerializer::QDataStreamType)
        return reader->deserialize("code", code);
    qint64 wide = 0;
    if (!reader->deserialize("code", &wide) || wide < std::numeric_limits<qint32>::min()
        || wide > qint64(std::numeric_limits<quint32>::max()))
        return false;
    *code = qint32(quint32(wide));
    return true;
}

} // namespace

bool serialize_wrapper(DataSerializer *writer, const char *name, const Error &error)
{
    return writer->beginGroup(name) && writer->serialize("category", quint32(error.category()))
        && writer->serialize("code", quint32(error.code())) && writer->serialize("string", error.string())
        && writer->endGroup();
}

bool deserialize_wrapper(DataDeserializer *reader, const char *name, Error *error)
{
    quint32 category = 0;
    qint32 code = 0;
    if (!reader->beginGroup(name) || !reader->deserialize("category", &category) || !readCode(reader, &code))
        return false;
    QByteArray string = error->string();
    reader->deserialize("string", &string);
    if (!reader->endGroup())
        return false;
    error->setCategory(Error::Category(category));
    error->setCode(code);
    error->setString(string);
    return true;
}

bool serialize_wrapper(DataSerializer *writer, const char *name, const Uuid &uuid)
{
    return writer->beginGroup(name) && writer->serialize("t", uuid.timeWord())
        && writer->serialize("c", uuid.clockWord()) && writer->endGroup();
}

bool deserialize_wrapper(DataDeserializer *reader, const char *name, Uuid *uuid)
{
    quint64 time = 0;
    quint64 clock = 0;
    if (!reader->beginGroup(name) || !reader->deserialize("t", &time) || !reader->deserialize("c", &clock)
        || !reader->endGroup())
        return false;
    *uuid = Uuid(time, clock);
    return true;
}

bool serialize_wrapper(DataSerializer *writer, const char *name, const StringPair &pair)
{
    return writer->beginGroup(name) && writer->serialize("name", pair.name) && writer->serialize("value", pair.value)
        && writer->endGroup();
}

bool deserialize_wrapper(DataDeserializer *reader, const char *name, StringPair *pair)
{
    StringPair read;
    if (!reader->beginGroup(name) || !reader->deserialize("name", &read.name)
        || !reader->deserialize("value", &read.value) || !reader->endGroup())
        return false;
    *pair = std::move(read);
    return true;
}

bool serialize_wrapper(DataSerializer *writer, const char *name, const MetaDataItem &item)
{
    return writer->beginGroup(name) && writer->serialize("key", item.key)
        && writer->serialize("mimeType", item.mimeType) && writer->serialize("value", item.value) && writer->endGroup();
}

bool deserialize_wrapper(DataDeserializer *reader, const char *name, MetaDataItem *item)
{
    MetaDataItem read;
    if (!reader->beginGroup(name) || !reader->deserialize("key", &read.key)
        || !reader->deserialize("mimeType", &read.mimeType) || !reader->deserialize("value", &read.value)
        || !reader->endGroup())
        return false;
    *item = std::move(read);
    return true;
}

} // namespace Messenger
