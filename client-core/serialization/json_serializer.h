#pragma once

#include "serialization/data_serializer.h"

#include <memory>

namespace Messenger {

// Both JSON encodings write the same compact text; they differ only in how it is read back.
class JsonWriterBase : public DataSerializer
{
public:
    ~JsonWriterBase() override;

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

protected:
    explicit JsonWriterBase(Type type);

private:
    struct Output;

    bool writeKey(const char *name);
    bool check(bool written);

    std::unique_ptr<Output> output_;
    int depth_ = 0;
    bool rootDone_ = false;
    bool error_ = false;
};

class JsonStreamSerializer : public JsonWriterBase
{
public:
    JsonStreamSerializer() : JsonWriterBase(JsonStreamType) { }
};

class JsonSerializer : public JsonWriterBase
{
public:
    JsonSerializer() : JsonWriterBase(JsonType) { }
};

} // namespace Messenger
