#include "serialization/data_serializer.h"

#include "serialization/json_deserializer.h"
#include "serialization/json_serializer.h"
#include "serialization/json_stream_deserializer.h"
#include "serialization/qdatastream_serializer.h"

namespace Messenger {

DataSerializer::~DataSerializer() = default;

bool DataSerializer::serializeNotNullMarker()
{
    return true;
}

DataSerializer::Type DataSerializer::typeFromString(const QString &name)
{
    const QString lower = name.toLower();
    if (lower == QLatin1String("qdatastream"))
        return QDataStreamType;
    if (lower == QLatin1String("jsonstream"))
        return JsonStreamType;
    if (lower == QLatin1String("json"))
        return JsonType;
    return UnknownType;
}

QByteArray DataSerializer::mimeType(Type type)
{
    // Built once and shared, so callers comparing or sending them never allocate.
    static const QByteArray binary = QByteArrayLiteral("application/vnd-binary-stream");
    static const QByteArray jsonStream = QByteArrayLiteral("application/json+stream");
    static const QByteArray json = QByteArrayLiteral("application/json");
    switch (type) {
    case QDataStreamType:
        return binary;
    case JsonStreamType:
        return jsonStream;
    case JsonType:
        return json;
    case UnknownType:
        break;
    }
    return QByteArray();
}

DataSerializer::Type DataSerializer::typeFromMIME(const QByteArray &mime)
{
    for (Type type : {QDataStreamType, JsonType, JsonStreamType}) {
        if (mime == mimeType(type))
            return type;
    }
    return UnknownType;
}

DataSerializer *DataSerializer::create(Type type)
{
    switch (type) {
    case QDataStreamType:
        return new QDataStreamSerializer;
    case JsonStreamType:
        return new JsonStreamSerializer;
    case JsonType:
        return new JsonSerializer;
    case UnknownType:
        break;
    }
    return nullptr;
}

DataDeserializer::~DataDeserializer() = default;

bool DataDeserializer::beginGroup(const char *)
{
    return true;
}

bool DataDeserializer::endGroup()
{
    return true;
}

void DataDeserializer::usePreviousValue()
{ }

DataDeserializer *DataDeserializer::create(DataSerializer::Type type)
{
    switch (type) {
    case DataSerializer::QDataStreamType:
        return new QDataStreamDeserializer;
    case DataSerializer::JsonStreamType:
        return new JsonStreamDeserializer;
    case DataSerializer::JsonType:
        return new JsonDeserializer;
    case DataSerializer::UnknownType:
        break;
    }
    return nullptr;
}

} // namespace Messenger
