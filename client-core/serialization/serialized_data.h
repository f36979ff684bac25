#pragma once

#include "serialization/data_serializer.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>
#include <type_traits>
#include <vector>

namespace Messenger {

class _SerializedData;

// One registered field of a record class. The functions receive the member's address, so the
// encodings never need to know the record's layout.
struct SerializedFieldDef
{
    QByteArray name;
    QByteArray typeName;
    quint32 version = 1;
    void *(*address)(_SerializedData *record) = nullptr;
    const void *(*constAddress)(const _SerializedData *record) = nullptr;
    bool (*serialize)(DataSerializer *writer, const char *name, const void *member) = nullptr;
    bool (*deserialize)(DataDeserializer *reader, const char *name, void *member) = nullptr;
};

// The fields of one record class and of all its ancestors, in registration order. Each class owns
// a complete, immutable table built on its first construction, so no thread ever sees one filling.
struct SerializedFieldTable
{
    quint32 version = 1;
    std::vector<SerializedFieldDef> fields;
    QHash<QByteArray, int> index;
};

class _SerializedData
{
public:
    virtual ~_SerializedData();

    // A key is the field's type name, one blank, and its name.
    virtual void *fieldByKey(const QByteArray &key);
    virtual const void *fieldByKey(const QByteArray &key) const;
    virtual quint32 dataVersion() const;
    virtual bool fieldsRegistered() const;
    virtual const SerializedFieldTable &fieldTable() const = 0;

protected:
    bool serializeRecord(DataSerializer *writer, const char *name) const;
    bool deserializeRecord(DataDeserializer *reader, const char *name);
};

namespace detail {

template<typename T> struct MemberTraits;

template<typename Value_, typename Class_> struct MemberTraits<Value_ Class_::*>
{
    using Value = Value_;
    using Class = Class_;
};

template<typename T>
constexpr bool isDirectValue = std::is_same_v<T,
                                              bool> || std::is_same_v<T, quint8> || std::is_same_v<T, qint8> || std::is_same_v<T, quint16> || std::is_same_v<T, qint16> || std::is_same_v<T, quint32> || std::is_same_v<T, qint32> || std::is_same_v<T, quint64> || std::is_same_v<T, qint64> || std::is_same_v<T, QByteArray>;

void addField(SerializedFieldTable &table, SerializedFieldDef field);

// List items are named by their position in decimal, without leading zeros.
struct ItemName
{
    explicit ItemName(int index);
    char text[12];
};

} // namespace detail

template<typename T> bool serializeValue(DataSerializer *writer, const char *name, const T &value);
template<typename T> bool deserializeValue(DataDeserializer *reader, const char *name, T *value);

// Optionals: the null form when absent; otherwise the not-null marker and then the value.
template<typename T> bool serialize_wrapper(DataSerializer *writer, const char *name, const std::optional<T> &value)
{
    if (!value)
        return writer->serializeNull(name);
    return writer->serializeNotNullMarker() && serializeValue(writer, name, *value);
}

template<typename T> bool deserialize_wrapper(DataDeserializer *reader, const char *name, std::optional<T> *value)
{
    bool isNull = false;
    if (!reader->deserializeNull(name, &isNull))
        return false;
    if (isNull) {
        value->reset();
        return true;
    }
    reader->usePreviousValue();
    value->emplace();
    return deserializeValue(reader, name, &**value);
}

// The count travels as 16 bits, so a longer list cannot be written faithfully and is refused.
constexpr int kMaxListItems = 65535;

template<typename T> bool serialize_wrapper(DataSerializer *writer, const char *name, const QList<T> &list)
{
    if (list.size() > kMaxListItems)
        return false;
    if (!writer->beginGroup(name) || !writer->serialize("count", quint16(list.size())))
        return false;
    for (int i = 0; i < list.size(); ++i) {
        if (!serializeValue(writer, detail::ItemName(i).text, list.at(i)))
            return false;
    }
    return writer->endGroup();
}

template<typename T> bool deserialize_wrapper(DataDeserializer *reader, const char *name, QList<T> *list)
{
    list->clear();
    quint16 count = 0;
    if (!reader->beginGroup(name) || !reader->deserialize("count", &count))
        return false;
    for (int i = 0; i < count; ++i) {
        T item {};
        if (!deserializeValue(reader, detail::ItemName(i).text, &item))
            return false;
        list->append(std::move(item));
    }
    return reader->endGroup();
}

template<typename T> bool serializeValue(DataSerializer *writer, const char *name, const T &value)
{
    if constexpr (detail::isDirectValue<T>)
        return writer->serialize(name, value);
    else if constexpr (std::is_base_of_v<_SerializedData, T>)
        return value.serialize(writer, name);
    else
        return serialize_wrapper(writer, name, value);
}

template<typename T> bool deserializeValue(DataDeserializer *reader, const char *name, T *value)
{
    if constexpr (detail::isDirectValue<T>)
        return reader->deserialize(name, value);
    else if constexpr (std::is_base_of_v<_SerializedData, T>)
        return value->deserialize(reader, name);
    else
        return deserialize_wrapper(reader, name, value);
}

// Handed to a record class's static registerFields(); fields are added in declaration order.
template<typename Record> class FieldRegistrar
{
public:
    explicit FieldRegistrar(SerializedFieldTable &table) : table_(table) { }

    template<auto Member> void add(const char *name, const char *typeName)
    {
        using Traits = detail::MemberTraits<decltype(Member)>;
        using Value = typename Traits::Value;
        using Class = typename Traits::Class;
        static_assert(std::is_base_of_v<Class, Record>, "the member must belong to the record or its ancestors");
        SerializedFieldDef field;
        field.name = name;
        field.typeName = typeName;
        field.version = table_.version;
        field.address = [](_SerializedData *record) -> void * { return &(static_cast<Class *>(record)->*Member); };
        field.constAddress = [](const _SerializedData *record) -> const void * {
            return &(static_cast<const Class *>(record)->*Member);
        };
        field.serialize = [](DataSerializer *writer, const char *fieldName, const void *member) {
            return serializeValue(writer, fieldName, *static_cast<const Value *>(member));
        };
        field.deserialize = [](DataDeserializer *reader, const char *fieldName, void *member) {
            return deserializeValue(reader, fieldName, static_cast<Value *>(member));
        };
        detail::addField(table_, std::move(field));
    }

private:
    SerializedFieldTable &table_;
};

// Per-class registration: the table is built once, on the class's first construction. A function
// static is initialized exactly once even when first constructions race on several threads.
template<typename Record> class SerializedDataInternalVersion
{
public:
    static const SerializedFieldTable &table()
    {
        static const SerializedFieldTable instance = build();
        return instance;
    }

private:
    static SerializedFieldTable build()
    {
        static_assert(std::is_same_v<decltype(&Record::registerFields), void (*)(FieldRegistrar<Record> &)>,
                      "every record class declares its own static registerFields(FieldRegistrar<Class> &)");
        SerializedFieldTable result;
        if constexpr (!std::is_same_v<typename Record::ParentRecord, void>) {
            result = SerializedDataInternalVersion<typename Record::ParentRecord>::table();
            result.version += 1;
        }
        FieldRegistrar<Record> registrar(result);
        Record::registerFields(registrar);
        return result;
    }
};

// Base of the first class of a record chain (the _v1 class).
template<typename Self> class SerializedData : public _SerializedData
{
public:
    using ParentRecord = void;

    SerializedData() { SerializedDataInternalVersion<Self>::table(); }

    const SerializedFieldTable &fieldTable() const override { return SerializedDataInternalVersion<Self>::table(); }

    bool serialize(DataSerializer *writer, const char *name) const { return serializeRecord(writer, name); }
    bool deserialize(DataDeserializer *reader, const char *name) { return deserializeRecord(reader, name); }
};

// Base of every later class of a chain: Self is the new version, Parent the one before.
template<typename Self, typename Parent> class SerializedVersion : public Parent
{
public:
    using ParentRecord = Parent;

    SerializedVersion() { SerializedDataInternalVersion<Self>::table(); }

    const SerializedFieldTable &fieldTable() const override { return SerializedDataInternalVersion<Self>::table(); }
};

} // namespace Messenger
