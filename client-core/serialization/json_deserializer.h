#pragma once

#include "serialization/data_serializer.h"

#include <memory>

namespace Messenger {

// Parses the whole text first and finds members by name, so their order does not matter.
class JsonDeserializer : public DataDeserializer
{
public:
    JsonDeserializer();
    ~JsonDeserializer() override;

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
    struct Tree;

    template<typename T> bool readInteger(const char *name, T *value);
    bool fail();

    std::unique_ptr<Tree> tree_;
    bool error_ = false;
};

} // namespace Messenger
