#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace CoreApi::ApiV2 {

// Removing messages' block directories, on the calling thread.

// A block directory: the files every message of its kind has go by name and then the directory,
// which spares a listing and a look at every entry for each text and asks to remove no file that
// is not there; only a directory that holds more than those (a fetched header, content blocks) is
// walked and removed whole. An empty path, which would name the working directory, removes nothing.
void removeBlockDirectory(const QString &path, const QStringList &knownFiles);

// An upload's block directory, and the message's own directory above it with the last one; rows
// of older versions keep their blocks straight under the uploads directory, which stays.
void removeUploadBlocks(const QString &blocksPath, qint64 senderMessageId);

} // namespace CoreApi::ApiV2
