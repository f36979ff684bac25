#include "core/models/messages/service_payload_group_info.h"

#include "core/models/messages/service_payload_stream.h"

namespace servicepayload {

namespace {

// Two empty byte arrays and the flags byte.
constexpr qint64 kMinMemberBytes = 9;

} // namespace

GroupChatMemberInfo memberInfo(const GroupChatMember &member)
{
    return GroupChatMemberInfo::fromBlock(member.loginHash, quint8(member.flags), member.description);
}

void readGroupInfo(QDataStream &stream, GroupInfo &info)
{
    readBytes(stream, info.hash);
    stream >> info.idOnServer;
    readString(stream, info.chatName);
    readBytes(stream, info.chatAvatar);
    readList(stream, info.members, kMinMemberBytes, [](QDataStream &s, GroupChatMember &member) {
        readBytes(s, member.loginHash);
        s >> member.flags;
        readBytes(s, member.description);
    });
    stream >> info.properties;
    readBytes(stream, info.parentUrl);
    readBytes(stream, info.referrer);
}

} // namespace servicepayload
