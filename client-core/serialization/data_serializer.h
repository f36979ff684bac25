#pragma once

#include <QByteArray>
#include <QString>

namespace Messenger {

// The writer side of every encoding. Records describe themselves as named groups of named fields;
// the encoding decides whether names, markers and nesting reach the bytes.
class DataSerializer
{
public:
    // A fixed underlying type: a number read from outside that names no encoding is still a value.
    enum Type : int { UnknownType = -1, QDataStreamType = 0, JsonStreamType = 1, JsonType = 2 };

    explicit DataSerializer(Type type) : type_(type) { }
    virtual ~DataSerializer();

    Type type() const { return type_; }

    virtual bool initialize() = 0;
    virtual bool isError() const = 0;
    virtual qint64 size() const = 0;
    virtual const char *data() const = 0;

    virtual bool serializeNull(const char *name) = 0;
    virtual bool serialize(const char *name, bool value) = 0;
    virtual bool serialize(const char *name, quint8 value) = 0;
    virtual bool serialize(const char *name, qint8 value) = 0;
    virtual bool serialize(const char *name, quint16 value) = 0;
    virtual bool serialize(const char *name, qint16 value) = 0;
    virtual bool serialize(const char *name, quint32 value) = 0;
    virtual bool serialize(const char *name, qint32 value) = 0;
    virtual bool serialize(const char *name, quint64 value) = 0;
    virtual bool serialize(const char *name, qint64 value) = 0;
    virtual bool serialize(const char *name, const QByteArray &value) = 0;
    virtual bool serialize(const char *name, const char *data, int length) = 0;
    virtual bool beginGroup(const char *name) = 0;
    virtual bool endGroup() = 0;
    // Only encodings without names need to tell a present optional from an absent one up front.
    virtual bool serializeNotNullMarker();

    static Type typeFromString(const QString &name);
    static QByteArray mimeType(Type type);
    static Type typeFromMIME(const QByteArray &mime);
    static DataSerializer *create(Type type);

private:
    Type type_;
};

class DataDeserializer
{
public:
    explicit DataDeserializer(DataSerializer::Type type) : type_(type) { }
    virtual ~DataDeserializer();

    DataSerializer::Type type() const { return type_; }

    virtual bool initialize(const char *data, qint64 length) = 0;
    virtual bool isError() const = 0;

    virtual bool deserializeNull(const char *name, bool *isNull) = 0;
    virtual bool deserialize(const char *name, bool *value) = 0;
    virtual bool deserialize(const char *name, quint8 *value) = 0;
    virtual bool deserialize(const char *name, qint8 *value) = 0;
    virtual bool deserialize(const char *name, quint16 *value) = 0;
    virtual bool deserialize(const char *name, qint16 *value) = 0;
    virtual bool deserialize(const char *name, quint32 *value) = 0;
    virtual bool deserialize(const char *name, qint32 *value) = 0;
    virtual bool deserialize(const char *name, quint64 *value) = 0;
    virtual bool deserialize(const char *name, qint64 *value) = 0;
    virtual bool deserialize(const char *name, QByteArray *value) = 0;
    virtual bool beginGroup(const char *name);
    virtual bool endGroup();
    // Encodings that must look at a value to tell whether it is null keep it for the next read.
    virtual void usePreviousValue();

    static DataDeserializer *create(DataSerializer::Type type);

private:
    DataSerializer::Type type_;
};

} // namespace Messenger
