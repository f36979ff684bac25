#pragma once

#include "core/types/group_chat_results.h"

#include <QByteArray>
#include <QtGlobal>

// The payloads of the group chat rows of the cached-request table. They outlive the process, so
// their bytes never change: decimal text for invitations and group information, Qt data streams
// (version 16, big-endian) for the others. A row that reads short gives zeros and null arrays.
// Any thread.
namespace CachedGroupRequests {

// ASCII digits, "-" first when negative, no terminator.
QByteArray groupIdText(qint64 groupId);
// Anything but a decimal number reads as group 0.
qint64 groupIdFromText(const QByteArray &text);

struct MuteRow
{
    qint64 serverGroupId = 0;
    bool mute = false;
};
// qint64 group id, then the flag as one byte.
QByteArray muteRow(qint64 serverGroupId, bool mute);
MuteRow readMuteRow(const QByteArray &payload);

struct DeletionRow
{
    qint64 serverGroupId = 0;
    qint64 localChatId = 0;
};
// qint64 group id, then qint64 local chat id; a deletion for all has the same layout.
QByteArray deletionRow(qint64 serverGroupId, qint64 localChatId);
DeletionRow readDeletionRow(const QByteArray &payload);

// qint64 local chat id, qint64 group id, then the user as a Qt byte array (quint32 length,
// 0xFFFFFFFF for a null one).
QByteArray screenshotRow(const ChatScreenShotInfo &info);
ChatScreenShotInfo readScreenshotRow(const QByteArray &payload);

} // namespace CachedGroupRequests
