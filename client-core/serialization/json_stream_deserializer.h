#pragma once

#include "serialization/data_serializer.h"

#include <QByteArray>

#include <vector>

namespace Messenger {

// Reads members in the order they were written, in one forward pass over the text: fields are
// found by scanning ahead within the group being read, never by going back.
class JsonStreamDeserializer : public DataDeserializer
{
public:
    enum class TokenKind { Null, Bool, ObjectStart, Key, ObjectEnd, Integer, Float, String, Failure };

    struct Token
    {
        TokenKind kind = TokenKind::Failure;
        bool boolean = false;
        bool negative = false;
        quint64 integer = 0;
        QByteArray text;
    };

    JsonStreamDeserializer();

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
    void usePreviousValue() override;

private:
    bool pull();
    bool gotoKey(const char *name);
    bool readValue(const char *name, TokenKind kind);
    bool checkValue(TokenKind kind);
    template<typename T> bool readInteger(const char *name, T *value);
    bool fail();

    std::vector<Token> tokens_;
    size_t next_ = 0;
    size_t current_ = 0;
    int depth_ = 0;
    int groupDepth_ = 0;
    bool usePrevious_ = false;
    bool error_ = false;
};

} // namespace Messenger
