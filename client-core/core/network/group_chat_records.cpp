#include "core/network/group_chat_records.h"

#include "core/network/frame_stream_reading.h"

namespace {

// A login hash length, the flags byte and a description length.
constexpr qint64 kMinMemberBlockBytes = 9;

} // namespace

GroupChatMemberInfo GroupChatMemberInfo::fromBlock(const QByteArray &loginHash, quint8 flags,
                                                   const QByteArray &description)
{
    GroupChatMemberInfo member;
    member.loginHash = loginHash;
    member.role = (flags & 0x01) ? CoreApi::ChatMemberRole::Admin : CoreApi::ChatMemberRole::User;
    member.accepted = flags & 0x02;
    member.muted = flags & 0x04;
    member.description = description;
    return member;
}

bool GroupChatMemberInfo::operator==(const GroupChatMemberInfo &other) const
{
    return loginHash == other.loginHash && role == other.role && accepted == other.accepted && muted == other.muted
        && description == other.description;
}

QDataStream &readMemberBlocks(QDataStream &stream, QList<GroupChatMemberInfo> &members, qint32 *countRead)
{
    members.clear();
    qint32 count = 0;
    stream >> count;
    if (countRead)
        *countRead = count;
    if (stream.status() != QDataStream::Ok || count <= 0)
        return stream;
    // The server bounds nothing, so the count is held against what the frame can still hold.
    if (qint64(count) * kMinMemberBlockBytes > FrameStream::bytesLeft(stream)) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return stream;
    }
    for (qint32 i = 0; i < count; ++i) {
        QByteArray loginHash;
        qint8 flags = 0;
        QByteArray description;
        FrameStream::readBytes(stream, loginHash);
        stream >> flags;
        FrameStream::readBytes(stream, description);
        if (stream.status() != QDataStream::Ok) {
            members.clear();
            return stream;
        }
        members.append(GroupChatMemberInfo::fromBlock(loginHash, quint8(flags), description));
    }
    return stream;
}

void writeMembersWithDescriptions(QDataStream &stream, const QList<QPair<QByteArray, QByteArray>> &members)
{
    stream << qint32(members.size());
    for (const auto &member : members)
        stream << member.first << member.second;
}

QDataStream &operator<<(QDataStream &stream, const CreateOrJoinNewGroupChatData &data)
{
    stream << data.parentUrl << data.chatPropertiesBits << data.temporary;
    writeMembersWithDescriptions(stream, data.groupChatMembersHashAndDescription);
    stream << data.referrer << data.groupChatName << data.groupChatBigAvatar << data.groupChatSmallAvatar
           << data.creatorDescription;
    return stream;
}
