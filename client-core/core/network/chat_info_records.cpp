#include "core/network/chat_info_records.h"

#include "core/network/frame_stream_reading.h"

namespace {

// Two byte-array lengths.
constexpr qint64 kMinPairBytes = 8;

bool ok(const QDataStream &stream)
{
    return stream.status() == QDataStream::Ok;
}

} // namespace

QDataStream &readChatInfoBlock(QDataStream &stream, ChatInfoParams &params)
{
    FrameStream::readString(stream, params.chatName);
    if (ok(stream))
        FrameStream::readBytes(stream, params.avatar);
    if (ok(stream))
        readMemberBlocks(stream, params.members);
    // The server's date means nothing here; the record's own stays null.
    QDateTime dropped;
    if (ok(stream))
        stream >> dropped;
    if (ok(stream))
        stream >> params.properties;
    if (ok(stream))
        FrameStream::readBytes(stream, params.parentUrl);
    if (ok(stream))
        FrameStream::readBytes(stream, params.referrer);
    return stream;
}

QDataStream &readChangedChatInfo(QDataStream &stream, quint8 presence, CheckAndGetChatInfoIfChangedResultParams &params,
                                 qint32 *memberCount)
{
    *memberCount = 0;
    if ((presence & ChangedChatInfo::kAvatar) && ok(stream))
        FrameStream::readBytes(stream, params.avatar);
    if ((presence & ChangedChatInfo::kName) && ok(stream))
        FrameStream::readBytes(stream, params.chatName);
    if ((presence & ChangedChatInfo::kMembers) && ok(stream))
        readMemberBlocks(stream, params.members, memberCount);
    params.excluded = presence & ChangedChatInfo::kExcluded;
    return stream;
}

QDataStream &readByteArrayPairs(QDataStream &stream, QList<QPair<QByteArray, QByteArray>> &pairs)
{
    return FrameStream::readList(stream, pairs, kMinPairBytes, [](QDataStream &s, QPair<QByteArray, QByteArray> &pair) {
        FrameStream::readBytes(s, pair.first);
        FrameStream::readBytes(s, pair.second);
    });
}
