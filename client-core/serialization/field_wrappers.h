#pragma once

#include "serialization/data_serializer.h"
#include "serialization/error.h"
#include "serialization/uuid.h"

#include <QByteArray>

namespace Messenger {

struct StringPair
{
    QByteArray name;
    QByteArray value;
};

struct MetaDataItem
{
    QByteArray key;
    QByteArray mimeType;
    QByteArray value;
};

// Record fields that take more than one call of the writer or the reader: each is a group under the
// field's name. The first failing call ends the field with false.
bool serialize_wrapper(DataSerializer *writer, const char *name, const Error &error);
// The string is optional on reading; the debug information never travels.
bool deserialize_wrapper(DataDeserializer *reader, const char *name, Error *error);
bool serialize_wrapper(DataSerializer *writer, const char *name, const Uuid &uuid);
bool deserialize_wrapper(DataDeserializer *reader, const char *name, Uuid *uuid);
bool serialize_wrapper(DataSerializer *writer, const char *name, const StringPair &pair);
bool deserialize_wrapper(DataDeserializer *reader, const char *name, StringPair *pair);
bool serialize_wrapper(DataSerializer *writer, const char *name, const MetaDataItem &item);
bool deserialize_wrapper(DataDeserializer *reader, const char *name, MetaDataItem *item);

} // namespace Messenger
