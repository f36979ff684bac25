#include "serialization/json_deserializer.h"

#include <rapidjson/document.h>

#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace Messenger {

struct JsonDeserializer::Tree
{
    rapidjson::Document document;
    bool parsed = false;
    std::vector<const rapidjson::Value *> groups;

    const rapidjson::Value *member(const char *name) const
    {
        if (groups.empty() || !name)
            return nullptr;
        const rapidjson::Value &group = *groups.back();
        const auto found = group.FindMember(rapidjson::StringRef(name, rapidjson::SizeType(std::strlen(name))));
        return found == group.MemberEnd() ? nullptr : &found->value;
    }
};

JsonDeserializer::JsonDeserializer() : DataDeserializer(DataSerializer::JsonType), tree_(std::make_unique<Tree>())
{ }

JsonDeserializer::~JsonDeserializer() = default;

bool JsonDeserializer::fail()
{
    error_ = true;
    return false;
}

bool JsonDeserializer::initialize(const char *data, qint64 length)
{
    if (tree_->parsed)
        return !error_;
    tree_->parsed = true;
    if (!data || length <= 0 || length > std::numeric_limits<int>::max())
        return fail();
    // The iterative parser keeps nesting off the call stack, so hostile depth cannot overflow it.
    tree_->document.Parse<rapidjson::kParseIterativeFlag>(data, size_t(length));
    if (tree_->document.HasParseError() || !tree_->document.IsObject())
        return fail();
    return true;
}

bool JsonDeserializer::isError() const
{
    return error_;
}

bool JsonDeserializer::beginGroup(const char *name)
{
    if (!tree_->parsed || error_)
        return fail();
    if (!name) {
        if (!tree_->document.IsObject())
            return fail();
        tree_->groups.push_back(&tree_->document);
        return true;
    }
    const rapidjson::Value *value = tree_->member(name);
    if (!value || !value->IsObject())
        return fail();
    tree_->groups.push_back(value);
    return true;
}

bool JsonDeserializer::endGroup()
{
    if (tree_->groups.empty())
        return fail();
    tree_->groups.pop_back();
    return true;
}

bool JsonDeserializer::deserializeNull(const char *name, bool *isNull)
{
    const rapidjson::Value *value = tree_->member(name);
    if (!value)
        return fail();
    *isNull = value->IsNull();
    return true;
}

bool JsonDeserializer::deserialize(const char *name, bool *value)
{
    const rapidjson::Value *member = tree_->member(name);
    if (!member || !member->IsBool())
        return fail();
    *value = member->GetBool();
    return true;
}

template<typename T> bool JsonDeserializer::readInteger(const char *name, T *value)
{
    const rapidjson::Value *member = tree_->member(name);
    if (!member)
        return fail();
    if constexpr (sizeof(T) == 8) {
        // 64-bit targets take the number's bit pattern whatever its sign.
        if (member->IsUint64())
            *value = T(member->GetUint64());
        else if (member->IsInt64())
            *value = T(member->GetInt64());
        else
            return fail();
        return true;
    } else {
        qint64 number = 0;
        if (member->IsInt64())
            number = member->GetInt64();
        else
            return fail();
        if (number < qint64(std::numeric_limits<T>::min()) || number > qint64(std::numeric_limits<T>::max()))
            return fail();
        *value = T(number);
        return true;
    }
}

bool JsonDeserializer::deserialize(const char *name, quint8 *value)
{
    return readInteger(name, value);
}

bool JsonDeserializer::deserialize(const char *name, qint8 *value)
{
    return readInteger(name, value);
}

bool JsonDeserializer::deserialize(const char *name, quint16 *value)
{
    return readInteger(name, value);
}

bool JsonDeserializer::deserialize(const char *name, qint16 *value)
{
    return readInteger(name, value);
}

bool JsonDeserializer::deserialize(const char *name, quint32 *value)
{
    return readInteger(name, value);
}

bool JsonDeserializer::deserialize(const char *name, qint32 *value)
{
    return readInteger(name, value);
}

bool JsonDeserializer::deserialize(const char *name, quint64 *value)
{
    return readInteger(name, value);
}

bool JsonDeserializer::deserialize(const char *name, qint64 *value)
{
    return readInteger(name, value);
}

bool JsonDeserializer::deserialize(const char *name, QByteArray *value)
{
    const rapidjson::Value *member = tree_->member(name);
    if (!member || !member->IsString())
        return fail();
    *value = QByteArray(member->GetString(), int(member->GetStringLength()));
    return true;
}

} // namespace Messenger
