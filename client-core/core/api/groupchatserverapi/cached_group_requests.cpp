/*
 * Encodes and decodes the payloads of stored group chat requests, with a reader for each writer.
 * RowWriter and RowReader hold both sides to one stream version, so a pair has only its field
 * order to agree on; the bytes carry no field names or types that could reveal a mismatch.
 */
#include "cached_group_requests.h"

#include <QDataStream>
#include <QIODevice>

namespace CachedGroupRequests {

namespace {

// The stream version the rows were first written with; changing it would misread stored rows.
constexpr int kGroupRowStreamVersion = QDataStream::Qt_5_4;

class RowWriter
{
public:
    RowWriter() : stream_(&bytes_, QIODevice::WriteOnly) { stream_.setVersion(kGroupRowStreamVersion); }
    QDataStream &stream() { return stream_; }
    QByteArray bytes() const { return bytes_; }

private:
    // Must stay declared before stream_, which writes through a pointer to it: members are built
    // in this order and destroyed in reverse.
    QByteArray bytes_;
    QDataStream stream_;
};

class RowReader
{
public:
    explicit RowReader(const QByteArray &payload) : stream_(payload) { stream_.setVersion(kGroupRowStreamVersion); }
    QDataStream &stream() { return stream_; }

private:
    QDataStream stream_;
};

} // namespace

QByteArray groupIdText(qint64 groupId)
{
    return QByteArray::number(groupId);
}

qint64 groupIdFromText(const QByteArray &text)
{
    bool ok = false;
    const qint64 groupId = text.toLongLong(&ok, 10);
    // Empty text, "12a" and a number beyond 64 bits all give 0, the same as a stored "0".
    return ok ? groupId : 0;
}

QByteArray muteRow(qint64 serverGroupId, bool mute)
{
    RowWriter writer;
    writer.stream() << serverGroupId << mute;
    return writer.bytes();
}

MuteRow readMuteRow(const QByteArray &payload)
{
    MuteRow row;
    RowReader reader(payload);
    // The stream status is not consulted: an 8-byte payload still gives its group id, with mute
    // false.
    reader.stream() >> row.serverGroupId >> row.mute;
    return row;
}

QByteArray deletionRow(qint64 serverGroupId, qint64 localChatId)
{
    RowWriter writer;
    writer.stream() << serverGroupId << localChatId;
    return writer.bytes();
}

DeletionRow readDeletionRow(const QByteArray &payload)
{
    DeletionRow row;
    RowReader reader(payload);
    reader.stream() >> row.serverGroupId >> row.localChatId;
    return row;
}

QByteArray screenshotRow(const ChatScreenShotInfo &info)
{
    RowWriter writer;
    // The local chat id comes first here but second in a deletion row; both ids are qint64, so a
    // swap would go unnoticed.
    writer.stream() << info.localChatId << info.serverGroupId << info.user;
    return writer.bytes();
}

ChatScreenShotInfo readScreenshotRow(const QByteArray &payload)
{
    ChatScreenShotInfo info;
    RowReader reader(payload);
    reader.stream() >> info.localChatId >> info.serverGroupId >> info.user;
    return info;
}

} // namespace CachedGroupRequests
