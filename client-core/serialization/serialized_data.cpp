#include "serialization/serialized_data.h"

#include <cstdio>

namespace Messenger {

namespace {

constexpr char kDataVersionName[] = "__data_version__";

} // namespace

_SerializedData::~_SerializedData() = default;

void *_SerializedData::fieldByKey(const QByteArray &key)
{
    const SerializedFieldTable &table = fieldTable();
    const auto found = table.index.constFind(key);
    return found == table.index.constEnd() ? nullptr : table.fields[size_t(*found)].address(this);
}

const void *_SerializedData::fieldByKey(const QByteArray &key) const
{
    const SerializedFieldTable &table = fieldTable();
    const auto found = table.index.constFind(key);
    return found == table.index.constEnd() ? nullptr : table.fields[size_t(*found)].constAddress(this);
}

quint32 _SerializedData::dataVersion() const
{
    return fieldTable().version;
}

bool _SerializedData::fieldsRegistered() const
{
    // The table is complete before the first object of the class finishes its construction.
    return true;
}

bool _SerializedData::serializeRecord(DataSerializer *writer, const char *name) const
{
    if (!writer || !writer->beginGroup(name))
        return false;
    const SerializedFieldTable &table = fieldTable();
    // A failure here shows up at the next field or at the group's end.
    writer->serialize(kDataVersionName, table.version);
    for (const SerializedFieldDef &field : table.fields) {
        if (field.version > table.version)
            break;
        if (!field.serialize(writer, field.name.constData(), field.constAddress(this)))
            return false;
    }
    return writer->endGroup();
}

bool _SerializedData::deserializeRecord(DataDeserializer *reader, const char *name)
{
    quint32 received = 0;
    if (!reader || !reader->beginGroup(name) || !reader->deserialize(kDataVersionName, &received))
        return false;
    // Fields newer than the sender's version keep their defaults.
    for (const SerializedFieldDef &field : fieldTable().fields) {
        if (field.version > received)
            continue;
        if (!field.deserialize(reader, field.name.constData(), field.address(this)))
            return false;
    }
    return reader->endGroup();
}

namespace detail {

void addField(SerializedFieldTable &table, SerializedFieldDef field)
{
    const QByteArray key = field.typeName + ' ' + field.name;
    table.index.insert(key, int(table.fields.size()));
    table.fields.push_back(std::move(field));
}

ItemName::ItemName(int index)
{
    std::snprintf(text, sizeof(text), "%d", index);
}

} // namespace detail

} // namespace Messenger
