#pragma once

#include "serialization/data_serializer.h"

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

namespace Messenger {

// Compact binary form without names: readers rely on meeting the fields in written order.
class QDataStreamSerializer : public DataSerializer
{
public:
    QDataStreamSerializer();

    bool initialize() override;
    bool isError() const override;
    qint64 size() const override;
    const char *data() const override;

    bool serializeNull(const char *name) override;
    bool serialize(const char *name, bool value) override;
    bool serialize(const char *name, quint8 value) override;
    bool serialize(const char *name, qint8 value) override;
    bool serialize(const char *name, quint16 value) override;
    bool serialize(const char *name, qint16 value) override;
    bool serialize(const char *name, quint32 value) override;
    bool serialize(const char *name, qint32 value) override;
    bool serialize(const char *name, quint64 value) override;
    bool serialize(const char *name, qint64 value) override;
    bool serialize(const char *name, const QByteArray &value) override;
    bool serialize(const char *name, const char *data, int length) override;
    bool beginGroup(const char *name) override;
    bool endGroup() override;
    bool serializeNotNullMarker() override;

private:
    template<typename T> bool write(T value);

    QByteArray bytes_;
    QDataStream stream_;
};

class QDataStreamDeserializer : public DataDeserializer
{
public:
    QDataStreamDeserializer();

    bool initialize(const char *data, qint64 length) override;
    bool isError() const override;

    bool deserializeNull(const char *name, bool *isNull) override;
    bool deserialize(const char *name, bool *value) override;
    bool deserialize(const char *name, quint8 *value) override;
    bool deserialize(const char *name, qint8 *value) override;
    bool deserialize(const char *name, quint16 *value) override;
    bool deserialize(const char *name, qint16 *value) override;
    bool deserialize(const char *name, quint32 *value) override;
    bool deserialize(const char *name, qint32 *value) override;
    bool deserialize(const char *name, quint64 *value) override;
    bool deserialize(const char *name, qint64 *value) override;
    bool deserialize(const char *name, QByteArray *value) override;
    bool beginGroup(const char *name) override;
    bool endGroup() override;

private:
    template<typename T> bool read(T *value);
    bool expectMarker(quint8 marker);

    QBuffer buffer_;
    QDataStream stream_;
};

} // namespace Messenger
