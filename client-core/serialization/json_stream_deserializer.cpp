#include "serialization/json_stream_deserializer.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstring>
#include <limits>

namespace Messenger {

namespace {

using Token = JsonStreamDeserializer::Token;
using TokenKind = JsonStreamDeserializer::TokenKind;

// Turns the parser's events into a flat token list; arrays are never part of a record, so the
// parse stops at the first one.
struct TokenCollector : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TokenCollector>
{
    explicit TokenCollector(std::vector<Token> &tokens) : tokens_(tokens) { }

    bool add(TokenKind kind)
    {
        tokens_.emplace_back();
        tokens_.back().kind = kind;
        return true;
    }
    bool addInteger(bool negative, quint64 pattern)
    {
        add(TokenKind::Integer);
        tokens_.back().negative = negative;
        tokens_.back().integer = pattern;
        return true;
    }
    bool addText(TokenKind kind, const char *text, rapidjson::SizeType length)
    {
        add(kind);
        tokens_.back().text = QByteArray(text, int(length));
        return true;
    }

    bool Null() { return add(TokenKind::Null); }
    bool Bool(bool value)
    {
        add(TokenKind::Bool);
        tokens_.back().boolean = value;
        return true;
    }
    bool Int(int value) { return addInteger(value < 0, quint64(qint64(value))); }
    bool Uint(unsigned value) { return addInteger(false, value); }
    bool Int64(int64_t value) { return addInteger(value < 0, quint64(value)); }
    bool Uint64(uint64_t value) { return addInteger(false, value); }
    bool Double(double) { return add(TokenKind::Float); }
    bool String(const char *text, rapidjson::SizeType length, bool) { return addText(TokenKind::String, text, length); }
    bool StartObject() { return add(TokenKind::ObjectStart); }
    bool Key(const char *text, rapidjson::SizeType length, bool) { return addText(TokenKind::Key, text, length); }
    bool EndObject(rapidjson::SizeType) { return add(TokenKind::ObjectEnd); }
    bool StartArray() { return false; }
    bool EndArray(rapidjson::SizeType) { return false; }

    std::vector<Token> &tokens_;
};

bool sameName(const QByteArray &key, const char *name)
{
    const size_t length = std::strlen(name);
    return size_t(key.size()) == length && std::memcmp(key.constData(), name, length) == 0;
}

} // namespace

JsonStreamDeserializer::JsonStreamDeserializer() : DataDeserializer(DataSerializer::JsonStreamType)
{ }

bool JsonStreamDeserializer::initialize(const char *data, qint64 length)
{
    tokens_.clear();
    next_ = 0;
    current_ = 0;
    depth_ = 0;
    groupDepth_ = 0;
    usePrevious_ = false;
    error_ = false;
    if (data && length > 0 && length <= std::numeric_limits<int>::max()) {
        // The memory stream reports its end as a NUL byte, so the text also ends at the first NUL.
        rapidjson::MemoryStream stream(data, size_t(length));
        rapidjson::Reader reader;
        TokenCollector collector(tokens_);
        reader.Parse<rapidjson::kParseIterativeFlag>(stream, collector);
        if (reader.HasParseError())
            collector.add(TokenKind::Failure);
    }
    return true;
}

bool JsonStreamDeserializer::isError() const
{
    return error_;
}

bool JsonStreamDeserializer::fail()
{
    error_ = true;
    return false;
}

bool JsonStreamDeserializer::pull()
{
    if (next_ >= tokens_.size() || tokens_[next_].kind == TokenKind::Failure)
        return false;
    current_ = next_++;
    const TokenKind kind = tokens_[current_].kind;
    if (kind == TokenKind::ObjectStart)
        ++depth_;
    else if (kind == TokenKind::ObjectEnd)
        --depth_;
    return true;
}

// Only keys of the group being read count: a same-named key inside a member being passed over
// belongs to someone else, and the group's end means the member is missing.
bool JsonStreamDeserializer::gotoKey(const char *name)
{
    if (!name || groupDepth_ == 0)
        return false;
    while (pull()) {
        const Token &token = tokens_[current_];
        if (token.kind == TokenKind::Key && depth_ == groupDepth_ && sameName(token.text, name))
            return true;
        if (token.kind == TokenKind::ObjectEnd && depth_ < groupDepth_)
            return false;
    }
    return false;
}

bool JsonStreamDeserializer::checkValue(TokenKind kind)
{
    return current_ < tokens_.size() && tokens_[current_].kind == kind;
}

bool JsonStreamDeserializer::readValue(const char *name, TokenKind kind)
{
    if (usePrevious_) {
        usePrevious_ = false;
        return checkValue(kind);
    }
    return gotoKey(name) && pull() && checkValue(kind);
}

void JsonStreamDeserializer::usePreviousValue()
{
    usePrevious_ = true;
}

bool JsonStreamDeserializer::deserializeNull(const char *name, bool *isNull)
{
    usePrevious_ = false;
    if (!gotoKey(name) || !pull())
        return fail();
    *isNull = tokens_[current_].kind == TokenKind::Null;
    return true;
}

bool JsonStreamDeserializer::deserialize(const char *name, bool *value)
{
    if (!readValue(name, TokenKind::Bool))
        return fail();
    *value = tokens_[current_].boolean;
    return true;
}

template<typename T> bool JsonStreamDeserializer::readInteger(const char *name, T *value)
{
    if (!readValue(name, TokenKind::Integer))
        return fail();
    const Token &token = tokens_[current_];
    if constexpr (sizeof(T) == 8) {
        // 64-bit targets take the number's bit pattern whatever its sign.
        *value = T(token.integer);
        return true;
    } else {
        if (token.negative) {
            const qint64 number = qint64(token.integer);
            if (number < qint64(std::numeric_limits<T>::min()))
                return fail();
            *value = T(number);
        } else {
            if (token.integer > quint64(std::numeric_limits<T>::max()))
                return fail();
            *value = T(token.integer);
        }
        return true;
    }
}

bool JsonStreamDeserializer::deserialize(const char *name, quint8 *value)
{
    return readInteger(name, value);
}

bool JsonStreamDeserializer::deserialize(const char *name, qint8 *value)
{
    return readInteger(name, value);
}

bool JsonStreamDeserializer::deserialize(const char *name, quint16 *value)
{
    return readInteger(name, value);
}

bool JsonStreamDeserializer::deserialize(const char *name, qint16 *value)
{
    return readInteger(name, value);
}

bool JsonStreamDeserializer::deserialize(const char *name, quint32 *value)
{
    return readInteger(name, value);
}

bool JsonStreamDeserializer::deserialize(const char *name, qint32 *value)
{
    return readInteger(name, value);
}

bool JsonStreamDeserializer::deserialize(const char *name, quint64 *value)
{
    return readInteger(name, value);
}

bool JsonStreamDeserializer::deserialize(const char *name, qint64 *value)
{
    return readInteger(name, value);
}

bool JsonStreamDeserializer::deserialize(const char *name, QByteArray *value)
{
    if (!readValue(name, TokenKind::String))
        return fail();
    *value = tokens_[current_].text;
    return true;
}

bool JsonStreamDeserializer::beginGroup(const char *name)
{
    bool entered = false;
    if (usePrevious_) {
        usePrevious_ = false;
        entered = checkValue(TokenKind::ObjectStart);
    } else if (name) {
        entered = gotoKey(name) && pull() && checkValue(TokenKind::ObjectStart);
    } else {
        entered = groupDepth_ == 0 && pull() && checkValue(TokenKind::ObjectStart);
    }
    if (!entered)
        return fail();
    groupDepth_ = depth_;
    return true;
}

// Members after the last one read (a newer writer's fields) are passed over and only noted in
// the error flag; text that is cut short or malformed before the group closes fails.
bool JsonStreamDeserializer::endGroup()
{
    if (groupDepth_ == 0)
        return fail();
    bool skipped = false;
    for (;;) {
        if (!pull())
            return fail();
        if (tokens_[current_].kind == TokenKind::ObjectEnd && depth_ < groupDepth_)
            break;
        skipped = true;
    }
    if (skipped)
        error_ = true;
    groupDepth_ = depth_;
    if (groupDepth_ == 0 && next_ < tokens_.size())
        return fail();
    return true;
}

} // namespace Messenger
