/*
 * Runs input through a write-and-read round trip in the serializer format the caller picks.
 * fuzzOne decodes the bytes into a Target_v1, encodes that, then decodes and encodes once more.
 * Input refused by the first decode ends the run quietly, while a later failure or a difference
 * between the two encodings aborts. Each step creates its own reader or writer, so no state
 * carries over between inputs.
 */
#pragma once

#include "serialization/data_serializer.h"
#include "serialization/serialized_data.h"

#include <QByteArray>
#include <QList>

#include <cstdlib>
#include <memory>
#include <optional>

namespace fuzzing {

using Messenger::FieldRegistrar;

class Part_v1 : public Messenger::SerializedData<Part_v1>
{
public:
    QByteArray name;
    qint8 kind = 0;

    static void registerFields(FieldRegistrar<Part_v1> &fields)
    {
        fields.add<&Part_v1::name>("name", "QByteArray");
        fields.add<&Part_v1::kind>("kind", "qint8");
    }
};

class Part_v2 : public Messenger::SerializedVersion<Part_v2, Part_v1>
{
public:
    std::optional<quint16> extra;

    // Registers just the field this version adds; name and kind are registered by Part_v1.
    static void registerFields(FieldRegistrar<Part_v2> &fields)
    {
        fields.add<&Part_v2::extra>("extra", "OptionalPort");
    }
};

// Every kind of field, nested records and both kinds of lists, so any input can reach each path.
class Target_v1 : public Messenger::SerializedData<Target_v1>
{
public:
    bool flag = false;
    quint8 u8 = 0;
    qint16 s16 = 0;
    quint32 u32 = 0;
    qint32 s32 = 0;
    quint64 u64 = 0;
    qint64 s64 = 0;
    QByteArray bytes;
    std::optional<Part_v2> part;
    QList<Part_v2> parts;
    // Three states must stay distinct here: no list, an empty list and a list with entries.
    std::optional<QList<QByteArray>> names;

    static void registerFields(FieldRegistrar<Target_v1> &fields)
    {
        // The round trip compares encoded bytes alone, so a field that is not registered here
        // could change without fuzzOne noticing.
        fields.add<&Target_v1::flag>("flag", "bool");
        fields.add<&Target_v1::u8>("u8", "quint8");
        fields.add<&Target_v1::s16>("s16", "qint16");
        fields.add<&Target_v1::u32>("u32", "quint32");
        fields.add<&Target_v1::s32>("s32", "qint32");
        fields.add<&Target_v1::u64>("u64", "quint64");
        fields.add<&Target_v1::s64>("s64", "qint64");
        fields.add<&Target_v1::bytes>("bytes", "QByteArray");
        fields.add<&Target_v1::part>("part", "OptionalPart");
        fields.add<&Target_v1::parts>("parts", "PartList");
        fields.add<&Target_v1::names>("names", "OptionalNames");
    }
};

inline QByteArray encode(Messenger::DataSerializer::Type type, const Target_v1 &record)
{
    std::unique_ptr<Messenger::DataSerializer> writer(Messenger::DataSerializer::create(type));
    if (!writer->initialize() || !record.serialize(writer.get(), nullptr))
        std::abort();
    // Copies by explicit length, so zero bytes are kept and the result outlives the writer, which
    // is freed on return.
    return QByteArray(writer->data(), int(writer->size()));
}

inline bool decode(Messenger::DataSerializer::Type type, const char *data, qint64 size, Target_v1 *record)
{
    std::unique_ptr<Messenger::DataDeserializer> reader(Messenger::DataDeserializer::create(type));
    // A false result can come from either step, so the record's contents count only after true.
    return reader->initialize(data, size) && record->deserialize(reader.get(), nullptr);
}

// Whatever a reader accepts must survive being written and read again unchanged.
inline void fuzzOne(Messenger::DataSerializer::Type type, const uint8_t *data, size_t size)
{
    Target_v1 record;
    if (!decode(type, reinterpret_cast<const char *>(data), qint64(size), &record))
        return;
    const QByteArray once = encode(type, record);
    Target_v1 again;
    // The second encoding is compared with the first, not with the input, so accepted bytes need
    // not already be in the form the writer produces.
    if (!decode(type, once.constData(), once.size(), &again) || encode(type, again) != once)
        std::abort();
}

} // namespace fuzzing
