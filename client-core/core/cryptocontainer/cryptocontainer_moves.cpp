#include "cryptocontainer.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QVariant>

namespace CoreApi {
namespace {

// Directory and name change in one statement: the unique name constraint is then checked against
// the name the file ends up with, never against a half-moved row.
const char kMoveFile[] = "UPDATE Files SET dirsId = :dirsId, fileName = :fileName WHERE id = :id";
const char kMoveDir[] = "UPDATE Dirs SET path = :path, parentDirId = :parentDirId WHERE id = :id";
// Only the leading part is replaced, and the prefix is compared as text: a LIKE pattern would read
// "%" and "_" in a directory name as wildcards.
const char kRewriteSubtree[] = "UPDATE Dirs SET path = :newPrefix || substr(path, :restStart) "
                               "WHERE substr(path, 1, :oldPrefixLength) = :oldPrefix COLLATE NOCASE";

// The database counts characters, not UTF-16 units; a name outside the basic plane would otherwise
// shift the cut.
int databaseLength(const QString &text)
{
    return text.toUcs4().size();
}

} // namespace

bool CryptoContainer::moveFile(const QString &sourceFile, const QString &targetFile)
{
    containerOpened();
    if (sourceFile.isEmpty() || targetFile.isEmpty())
        return false;
    _InternalFileInfo source;
    if (!fileExistInternal(sourceFile, source))
        return false;
    if (fileIsLockedForWrite(source.path) || fileIsLockedForRead(source.path))
        return false;
    const QString target = cleanPath(targetFile);
    if (target.isEmpty())
        return false;
    const QString name = lastSegment(target);
    _InternalDirInfo existingDir;
    _InternalDirInfo parent;
    if (pathExistInternal(target, existingDir) || !pathExistInternal(parentPath(target), parent))
        return false;

    if (!beginLocked())
        return false;
    if (source.path != target && !moveFileInternal(source, parent.id, name)) {
        rollbackLocked();
        return false;
    }
    if (!commitLocked()) {
        rollbackLocked();
        return false;
    }
    emit callbackFileSystemChanged(parent.path);
    emit callbackFileSystemChanged(source.dirPath);
    emit callbackFileAdded(parent.path, name);
    emit callbackFileRemoved(source.dirPath, source.name);
    return true;
}

bool CryptoContainer::moveDirectory(const QString &sourcePath, const QString &targetPath)
{
    containerOpened();
    if (sourcePath.isEmpty() || targetPath.isEmpty())
        return false;
    const QString source = cleanPath(sourcePath);
    const QString target = cleanPath(targetPath);
    // The root has no parent to leave, and nothing can take its place.
    if (source.isEmpty() || target.isEmpty() || source == ROOT_DIR || target == ROOT_DIR)
        return false;
    const QString sourceParent = parentPath(source);
    const QString targetParent = parentPath(target);

    _InternalDirInfo sourceDir;
    if (!pathExistInternal(source, sourceDir))
        return false;
    // A directory moved into its own subtree would become its own ancestor, cut off from the root.
    // Paths compare as the database compares them; a change of case only is a rename.
    const QString sourceKey = lockKey(sourceDir.path);
    if (target == sourceDir.path || lockKey(target).startsWith(sourceKey + QLatin1Char('/')))
        return false;
    {
        // An open stream keeps the path it was opened with; it must not end up naming nothing.
        QMutexLocker locker(&lockMutex_);
        for (const QString &locked : qAsConst(writeLocks_)) {
            if (locked.startsWith(sourceKey))
                return false;
        }
        for (auto it = readLocks_.cbegin(); it != readLocks_.cend(); ++it) {
            if (it.key().startsWith(sourceKey))
                return false;
        }
    }
    _InternalFileInfo existingFile;
    if (fileExistInternal(target, existingFile))
        return false;
    _InternalDirInfo parent;
    if (!pathExistInternal(targetParent, parent))
        return false;
    _InternalDirInfo targetDir;
    targetDir.path = target;
    targetDir.name = lastSegment(target);
    targetDir.id = parent.id;

    if (!beginLocked())
        return false;
    if (!moveDirectoryInternal(sourceDir, targetDir) || !commitLocked()) {
        rollbackLocked();
        return false;
    }
    // Receivers may read the tree at once; before the commit they would still see the old one.
    emit callbackFileSystemChanged(targetParent);
    emit callbackFileSystemChanged(sourceParent);
    return true;
}

bool CryptoContainer::moveFileInternal(const _InternalFileInfo &source, qint64 dirId, const QString &name)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery query(database_);
    bool moved = query.prepare(QLatin1String(kMoveFile));
    if (moved) {
        query.bindValue(QStringLiteral(":dirsId"), dirId);
        query.bindValue(QStringLiteral(":fileName"), name);
        query.bindValue(QStringLiteral(":id"), source.id);
        moved = query.exec() && query.numRowsAffected() == 1;
    }
    if (!moved)
        qCDebug(lcCryptoContainer) << objectName() << "moveFile failed:" << query.lastError().text();
    query.finish();
    return moved;
}

bool CryptoContainer::moveDirectoryInternal(_InternalDirInfo &source, _InternalDirInfo &target)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery move(database_);
    bool moved = move.prepare(QLatin1String(kMoveDir));
    if (moved) {
        move.bindValue(QStringLiteral(":path"), target.path);
        move.bindValue(QStringLiteral(":parentDirId"), target.id);
        move.bindValue(QStringLiteral(":id"), source.id);
        moved = move.exec() && move.numRowsAffected() == 1;
    }
    if (!moved) {
        qCDebug(lcCryptoContainer) << objectName() << "error:" << move.lastError().text();
        move.finish();
        return false;
    }
    move.finish();

    const QString oldPrefix = source.path + QLatin1Char('/');
    QSqlQuery rewrite(database_);
    bool rewritten = rewrite.prepare(QLatin1String(kRewriteSubtree));
    if (rewritten) {
        rewrite.bindValue(QStringLiteral(":newPrefix"), target.path + QLatin1Char('/'));
        rewrite.bindValue(QStringLiteral(":restStart"), databaseLength(oldPrefix) + 1);
        rewrite.bindValue(QStringLiteral(":oldPrefixLength"), databaseLength(oldPrefix));
        rewrite.bindValue(QStringLiteral(":oldPrefix"), oldPrefix);
        rewritten = rewrite.exec();
    }
    if (!rewritten)
        qCDebug(lcCryptoContainer) << objectName() << "error:" << rewrite.lastError().text();
    rewrite.finish();
    return rewritten;
}

} // namespace CoreApi
