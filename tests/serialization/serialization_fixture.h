/*
 * Sample records, and two helpers that push a record through the encoding chosen by a
 * DataSerializer::Type. A record lists its fields in registerFields as member pointer, name and
 * type name, and reading and writing go through that list. encode() turns a record into bytes and
 * decode() fills a record from bytes, so a round trip is one call inside the other, followed by a
 * comparison.
 */
#pragma once

#include "serialization/data_serializer.h"
#include "serialization/serialized_data.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>

#include <memory>
#include <optional>

namespace serialization_test {

using Messenger::DataDeserializer;
using Messenger::DataSerializer;
using Messenger::FieldRegistrar;

// A version chain: each version adds fields of its own.
class Chain_v1 : public Messenger::SerializedData<Chain_v1>
{
public:
    quint32 a = 0;

    static void registerFields(FieldRegistrar<Chain_v1> &fields) { fields.add<&Chain_v1::a>("a", "quint32"); }
};

class Chain_v2 : public Messenger::SerializedVersion<Chain_v2, Chain_v1>
{
public:
    QByteArray b;

    static void registerFields(FieldRegistrar<Chain_v2> &fields) { fields.add<&Chain_v2::b>("b", "QByteArray"); }
};

class Chain_v3 : public Messenger::SerializedVersion<Chain_v3, Chain_v2>
{
public:
    bool c = false;
    QList<QByteArray> d;

    static void registerFields(FieldRegistrar<Chain_v3> &fields)
    {
        fields.add<&Chain_v3::c>("c", "bool");
        fields.add<&Chain_v3::d>("d", "ByteArrayList");
    }
};

// The shape of the worked byte and text examples.
class Small_v1 : public Messenger::SerializedData<Small_v1>
{
public:
    qint64 id = 0;
    std::optional<QByteArray> x;

    static void registerFields(FieldRegistrar<Small_v1> &fields)
    {
        fields.add<&Small_v1::id>("id", "qint64");
        fields.add<&Small_v1::x>("x", "OptionalBytes");
    }
};

class Inner_v1 : public Messenger::SerializedData<Inner_v1>
{
public:
    QByteArray url;
    quint16 port = 0;

    // Rich_v1 compares an optional and a list of Inner_v1, and both need this operator for their
    // elements.
    bool operator==(const Inner_v1 &other) const { return url == other.url && port == other.port; }

    static void registerFields(FieldRegistrar<Inner_v1> &fields)
    {
        fields.add<&Inner_v1::url>("url", "QByteArray");
        fields.add<&Inner_v1::port>("port", "quint16");
    }
};

// Every kind of field once, for round trips and for cutting short.
class Rich_v1 : public Messenger::SerializedData<Rich_v1>
{
public:
    bool flag = false;
    quint8 u8 = 0;
    qint8 s8 = 0;
    quint16 u16 = 0;
    qint16 s16 = 0;
    quint32 u32 = 0;
    qint32 s32 = 0;
    quint64 u64 = 0;
    qint64 s64 = 0;
    QByteArray bytes;
    std::optional<Inner_v1> inner;
    QList<Inner_v1> items;
    std::optional<QList<qint32>> numbers;

    // Covers all thirteen fields. A new field belongs here, in registerFields and in richSample(),
    // or a round trip could lose it unnoticed.
    bool operator==(const Rich_v1 &o) const
    {
        return flag == o.flag && u8 == o.u8 && s8 == o.s8 && u16 == o.u16 && s16 == o.s16 && u32 == o.u32
            && s32 == o.s32 && u64 == o.u64 && s64 == o.s64 && bytes == o.bytes && inner == o.inner && items == o.items
            && numbers == o.numbers;
    }

    static void registerFields(FieldRegistrar<Rich_v1> &fields)
    {
        fields.add<&Rich_v1::flag>("flag", "bool");
        fields.add<&Rich_v1::u8>("u8", "quint8");
        fields.add<&Rich_v1::s8>("s8", "qint8");
        fields.add<&Rich_v1::u16>("u16", "quint16");
        fields.add<&Rich_v1::s16>("s16", "qint16");
        fields.add<&Rich_v1::u32>("u32", "quint32");
        fields.add<&Rich_v1::s32>("s32", "qint32");
        fields.add<&Rich_v1::u64>("u64", "quint64");
        fields.add<&Rich_v1::s64>("s64", "qint64");
        fields.add<&Rich_v1::bytes>("bytes", "QByteArray");
        fields.add<&Rich_v1::inner>("inner", "OptionalInner");
        fields.add<&Rich_v1::items>("items", "InnerList");
        fields.add<&Rich_v1::numbers>("numbers", "OptionalNumbers");
    }
};

inline Rich_v1 richSample()
{
    Rich_v1 r;
    r.flag = true;
    // 200 would come back as -56 if read as signed, and the -1 below as 255 if read as unsigned.
    // The wider integers hold the largest or smallest value of their type.
    r.u8 = 200;
    r.s8 = -1;
    r.u16 = 65535;
    r.s16 = -32768;
    r.u32 = 4294967295u;
    r.s32 = -2147483647 - 1;
    r.u64 = 18446744073709551615ull;
    r.s64 = -9223372036854775807ll - 1;
    // A quote, a backslash, a newline, a control byte and a two-byte UTF-8 letter, which a text
    // encoding has to carry unharmed. The length 6 counts bytes, not letters.
    r.bytes = QByteArray("\"\\\n\x01\xc3\xa9", 6);
    Inner_v1 inner;
    inner.url = QByteArrayLiteral("https://example.org/a");
    inner.port = 443;
    r.inner = inner;
    r.items = {inner, Inner_v1()};
    r.numbers = QList<qint32> {1, -2, 3};
    return r;
}

// An empty array means that the writer could not be created, initialized or filled. The returned
// QByteArray copies the bytes, because the writer that holds them is destroyed on return.
template<typename Record> QByteArray encode(DataSerializer::Type type, const Record &record)
{
    std::unique_ptr<DataSerializer> writer(DataSerializer::create(type));
    if (!writer || !writer->initialize() || !record.serialize(writer.get(), nullptr))
        return QByteArray();
    return QByteArray(writer->data(), int(writer->size()));
}

// On false the record may already hold fields read before the failure. The reader is handed a
// pointer into the caller's bytes, not a copy made here.
template<typename Record> bool decode(DataSerializer::Type type, const QByteArray &bytes, Record *record)
{
    std::unique_ptr<DataDeserializer> reader(DataDeserializer::create(type));
    return reader && reader->initialize(bytes.constData(), bytes.size()) && record->deserialize(reader.get(), nullptr);
}

} // namespace serialization_test

// Has to stand at global scope. It lets the type serve as a column in data-driven tests.
Q_DECLARE_METATYPE(Messenger::DataSerializer::Type)
Q_DECLARE_METATYPE(std::optional<QByteArray>)
