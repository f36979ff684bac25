/*
 * Deletes a message's block directory by known names before resorting to a recursive walk, then
 * tries the directory above it.
 */
#include "core/api/messages/block_dirs.h"

#include <QDir>
#include <QFileInfo>

namespace CoreApi::ApiV2 {

namespace {

// The files every sent message's block directory holds: both headers.
const QStringList kUploadBlockFiles {QStringLiteral("0"), QStringLiteral("1")};

} // namespace

void removeBlockDirectory(const QString &path, const QStringList &knownFiles)
{
    if (path.isEmpty())
        return;
    QDir dir(path);
    for (const QString &name : knownFiles)
        dir.remove(name);
    // rmdir takes only an empty directory, so a leftover file falls through to the recursive
    // removal.
    if (dir.rmdir(path) || !dir.exists())
        return;
    dir.removeRecursively();
}

void removeUploadBlocks(const QString &blocksPath, qint64 senderMessageId)
{
    if (blocksPath.isEmpty())
        return;
    removeBlockDirectory(blocksPath, kUploadBlockFiles);
    const QFileInfo blocks(blocksPath);
    // For sender id 42, "42/blocks" also takes "42" with it, but only once that is empty.
    if (blocks.dir().dirName() == QString::number(senderMessageId))
        QDir().rmdir(blocks.path());
}

} // namespace CoreApi::ApiV2
