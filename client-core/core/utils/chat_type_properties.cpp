/*
 * Converts a chat's boolean properties to and from one packed integer and reads facts straight
 * from the packed value. Packing and unpacking walk the same table of member pointers and bit
 * numbers, so both directions agree on every position. The queries test single bits by number,
 * without building a properties object.
 */
#include "core/utils/chat_type_properties.h"

#include <array>

namespace {

using Member = bool CoreApi::ChatTypeProperties::*;

struct MemberBit
{
    Member member;
    int bit;
};

constexpr std::array<MemberBit, 12> memberBits = {{
    {&CoreApi::ChatTypeProperties::flag0, 0},
    {&CoreApi::ChatTypeProperties::isChannel, 1},
    {&CoreApi::ChatTypeProperties::flag2, 2},
    {&CoreApi::ChatTypeProperties::flag3, 3},
    {&CoreApi::ChatTypeProperties::flag4, 4},
    {&CoreApi::ChatTypeProperties::isUnencrypted, 5},
    {&CoreApi::ChatTypeProperties::isFreeToJoin, 6},
    {&CoreApi::ChatTypeProperties::flag7, 7},
    {&CoreApi::ChatTypeProperties::flag8, 8},
    {&CoreApi::ChatTypeProperties::isSingle, 9},
    {&CoreApi::ChatTypeProperties::isPrivate, 10},
    // Bit 11 was taken by the chat record's own flag before this member existed.
    {&CoreApi::ChatTypeProperties::isLocal, 12},
}};

// Apart from 11, these repeat positions from memberBits, so a change to one must be made in both
// places.
constexpr int skipMemberListBit = 11;
constexpr int channelBit = 1;
constexpr int privateChatBit = 10;
constexpr int singleChatBit = 9;

bool hasBit(long long bits, int bit)
{
    return (static_cast<unsigned long long>(bits) >> bit) & 1U;
}

} // namespace

long long packChatPropertiesIntoBits(const CoreApi::ChatTypeProperties &properties)
{
    // With only isChannel and isLocal set, the result is 2 + 4096 = 4098.
    unsigned long long bits = 0;
    for (const auto &entry : memberBits) {
        if (properties.*entry.member)
            bits |= 1ULL << entry.bit;
    }
    return static_cast<long long>(bits);
}

void unpackChatPropertiesFromBits(CoreApi::ChatTypeProperties &properties, long long bits)
{
    // Each listed member is assigned, set or cleared, so no earlier value survives.
    for (const auto &entry : memberBits)
        properties.*entry.member = hasBit(bits, entry.bit);
}

CoreApi::ChatType chatTypeFromPropertyBits(long long bits)
{
    if (hasBit(bits, channelBit))
        return CoreApi::Channel;
    if (hasBit(bits, privateChatBit))
        return CoreApi::Private;
    if (hasBit(bits, singleChatBit))
        return CoreApi::Single;
    return CoreApi::Group;
}

bool memberListSkippedByPropertyBits(long long bits)
{
    return hasBit(bits, skipMemberListBit);
}
