#include "core/models/messages/service_payload_group_info.h"

#include "core/network/frame_stream_reading.h"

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
    FrameStream::readBytes(stream, info.hash);
    stream >> info.idOnServer;
    FrameStream::readString(stream, info.chatName);
    FrameStream::readBytes(stream, info.chatAvatar);
    FrameStream::readList(stream, info.members, kMinMemberBytes, [](QDataStream &s, GroupChatMember &member) {
        FrameStream::readBytes(s, member.loginHash);
        s >> member.flags;
        FrameStream::readBytes(s, member.description);
    });
    stream >> info.properties;
    FrameStream::readBytes(stream, info.parentUrl);
    FrameStream::readBytes(stream, info.referrer);
}

} // namespace servicepayload
