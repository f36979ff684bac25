#include "cryptocontainer.h"

#include "core/cryptocontainer/containerfile.h"
#include "core/utils/dcheck.h"

#include <QMutexLocker>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

namespace CoreApi {
namespace {

const char kSelectDirByPath[] = "SELECT id, path, parentDirId, dateTimeCreate FROM Dirs WHERE path = :path";
const char kSelectDirsByParent[]
    = "SELECT id, path, parentDirId, dateTimeCreate FROM Dirs WHERE parentDirId = :parentDirId";
const char kInsertDir[] = "INSERT INTO Dirs(path, parentDirId) VALUES(:path, :parentDirId)";
const char kDeleteDir[] = "DELETE FROM Dirs WHERE id = :id";
const char kSelectFileInfo[]
    = "SELECT Files.id, Files.fileName, Files.fileSize, Files.fileType, Files.dateTimeCreate, Files.iNode, "
      "Files.dirsId, iNodes.refCount, iNodes.thumbnailId, "
      "(SELECT Value FROM xAttr WHERE xAttr.iNodeId = Files.iNode AND xAttr.Attribute = :sourceAttribute) "
      "AS initiator, "
      "(SELECT Value FROM xAttr WHERE xAttr.iNodeId = Files.iNode AND xAttr.Attribute = :messageAttribute) "
      "AS messageId "
      "FROM Files JOIN iNodes ON Files.iNode = iNodes.id WHERE Files.dirsId = :dirsId AND Files.fileName = :name";
const char kSelectFileInfos[]
    = "SELECT Files.id, Files.fileName, Files.fileSize, Files.fileType, Files.dateTimeCreate, Files.iNode, "
      "Files.dirsId, iNodes.refCount, iNodes.thumbnailId "
      "FROM Files JOIN iNodes ON Files.iNode = iNodes.id WHERE Files.dirsId = :dirsId";
const char kSelectFileInfosV2[]
    = "SELECT Files.id, Files.fileName, Files.fileSize, Files.fileType, Files.dateTimeCreate, Files.iNode, "
      "Files.dirsId, iNodes.refCount, iNodes.thumbnailId, "
      "(SELECT Value FROM xAttr WHERE xAttr.iNodeId = Files.iNode AND xAttr.Attribute = :sourceAttribute) "
      "AS initiator, "
      "(SELECT Value FROM xAttr WHERE xAttr.iNodeId = Files.iNode AND xAttr.Attribute = :messageAttribute) "
      "AS messageId "
      "FROM Files JOIN iNodes ON Files.iNode = iNodes.id WHERE Files.dirsId = :dirsId";
const char kSelectRefCount[] = "SELECT refCount, thumbnailId FROM iNodes WHERE id = :id";
const char kDeleteINode[] = "DELETE FROM iNodes WHERE id = :id";
const char kDecRefCount[] = "UPDATE iNodes SET refCount = refCount - 1 WHERE id = :id";
const char kDeleteFile[] = "DELETE FROM Files WHERE id = :id";
const char kIncRefCount[] = "UPDATE iNodes SET refCount = refCount + 1 WHERE id = :id";
const char kInsertFile[] = "INSERT INTO Files(fileName, dirsId, iNode, fileSize, fileType) "
                           "VALUES(:fileName, :dirsId, :iNode, :fileSize, :fileType)";

const char kSelectXAttr[] = "SELECT Value FROM xAttr WHERE iNodeId = :iNodeId AND Attribute = :attribute";
const char kReplaceXAttr[]
    = "INSERT OR REPLACE INTO xAttr(iNodeId, Attribute, Value) VALUES(:iNodeId, :attribute, :value)";

// The database writes its local time as "yyyy-MM-dd HH:mm:ss", which the ISO reading of QVariant
// does not take.
QDateTime readDateTime(const QVariant &value)
{
    const QDateTime direct = value.toDateTime();
    if (direct.isValid())
        return direct;
    return QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void bindAttributes(QSqlQuery &query)
{
    query.bindValue(QStringLiteral(":sourceAttribute"), QLatin1String(kSourceIdAttribute));
    query.bindValue(QStringLiteral(":messageAttribute"), QLatin1String(kMessageIdAttribute));
}

bool isPositionedSelect(const QSqlQuery &query)
{
    return query.isValid() && query.isSelect() && query.isActive();
}

FileInfo toFileInfo(const CryptoContainer::_InternalFileInfo &file)
{
    FileInfo info;
    info.id = file.id;
    info.iNode = file.iNode;
    info.refCount = file.refCount;
    info.name = file.name;
    info.type = file.type;
    info.dateTimeCreate = file.dateTimeCreate;
    info.size = file.size;
    info.isFolder = false;
    bool isNumber = false;
    const qint64 initiator = file.initiator.toLongLong(&isNumber, 10);
    info.initiatorId = isNumber ? initiator : 0;
    info.messageId = file.messageId;
    info.hasThumbnail = file.hasThumbnail;
    return info;
}

FileInfo toFileInfo(const CryptoContainer::_InternalDirInfo &dir)
{
    FileInfo info;
    info.id = dir.id;
    info.refCount = 1;
    info.name = dir.name;
    info.dateTimeCreate = dir.dateTimeCreate;
    info.isFolder = true;
    return info;
}

// Runs a prepared statement whose only parameter is a row id, and frees its result at once.
bool execForId(QSqlQuery &query, qint64 id)
{
    query.bindValue(QStringLiteral(":id"), id);
    const bool done = query.exec();
    query.finish();
    return done;
}

} // namespace

QString CryptoContainer::cleanPath(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)) || path.contains(QLatin1Char('\\')))
        return QString();
    QStringList kept;
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        // A ".." would let a received name climb out of the directory it was meant for.
        if (segment == QLatin1String(".."))
            return QString();
        if (segment != QLatin1String("."))
            kept.append(segment);
    }
    return ROOT_DIR + kept.join(QLatin1Char('/'));
}

QString CryptoContainer::parentPath(const QString &cleanedPath)
{
    const int slash = cleanedPath.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? ROOT_DIR : cleanedPath.left(slash);
}

bool CryptoContainer::isHiddenName(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

std::unique_ptr<FileGeneratedInterface> CryptoContainer::getFileDescriptor(const QString &path)
{
    containerOpened();
    return std::make_unique<ContainerFile>(path, shared_from_this(), stateDispatcher_);
}

bool CryptoContainer::isOpen() const
{
    return database_.isOpen();
}

bool CryptoContainer::containerOpened() const
{
    const bool opened = isOpen();
    DCHECK(opened) << "Container not opened";
    return opened;
}

QSqlQuery &CryptoContainer::prepared(Statement &statement, const char *sql)
{
    if (!statement.query)
        statement.query = std::make_unique<QSqlQuery>(database_);
    // A statement first met on a closed connection is prepared again once it is open.
    if (!statement.prepared)
        statement.prepared = statement.query->prepare(QLatin1String(sql));
    return *statement.query;
}

bool CryptoContainer::parseDirInfoInternal(const QSqlQuery &query, _InternalDirInfo &dir)
{
    if (!isPositionedSelect(query) || query.value(QStringLiteral("path")).isNull())
        return false;
    dir.id = static_cast<qint64>(query.value(QStringLiteral("id")).toULongLong());
    dir.dateTimeCreate = readDateTime(query.value(QStringLiteral("dateTimeCreate")));
    dir.parentDirId = query.value(QStringLiteral("parentDirId")).toLongLong();
    dir.path = query.value(QStringLiteral("path")).toString();
    dir.name = lastSegment(dir.path);
    return true;
}

bool CryptoContainer::parseFileInfoInternal(const QSqlQuery &query, _InternalFileInfo &file)
{
    if (!isPositionedSelect(query) || query.value(QStringLiteral("iNode")).isNull())
        return false;
    file.id = query.value(0).toLongLong();
    file.name = query.value(1).toString();
    file.size = query.value(2).toLongLong();
    file.type = query.value(3).toString();
    file.dateTimeCreate = readDateTime(query.value(4));
    file.iNode = query.value(5).toLongLong();
    file.dirsId = query.value(6).toLongLong();
    file.refCount = query.value(7).toInt();
    file.hasThumbnail = !query.value(8).isNull();
    // The listing statement has no attribute columns; a missing column reads as an invalid value.
    file.initiator = query.value(9).toString();
    file.messageId = query.value(10).toLongLong();
    return true;
}

bool CryptoContainer::pathExistInternal(const QString &path, _InternalDirInfo &dir)
{
    dir.path = cleanPath(path);
    dir.name = lastSegment(dir.path);
    if (dir.path.isEmpty())
        return false;
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(selectDirByPath_, kSelectDirByPath);
    query.bindValue(QStringLiteral(":path"), dir.path);
    const bool found = query.exec() && query.next() && parseDirInfoInternal(query, dir);
    query.finish();
    return found;
}

bool CryptoContainer::fileExistInternal(const QString &path, _InternalFileInfo &file)
{
    file.path = cleanPath(path);
    file.name = lastSegment(file.path);
    file.dirPath = parentPath(file.path);
    // The root is a directory and never a file name.
    if (file.path.isEmpty() || file.path == ROOT_DIR)
        return false;
    _InternalDirInfo dir;
    if (!pathExistInternal(file.dirPath, dir))
        return false;
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(selectFileInfo_, kSelectFileInfo);
    bindAttributes(query);
    query.bindValue(QStringLiteral(":dirsId"), dir.id);
    query.bindValue(QStringLiteral(":name"), file.name);
    bool found = false;
    if (query.exec()) {
        found = query.next() && parseFileInfoInternal(query, file);
    } else {
        qCDebug(lcCryptoContainer) << objectName() << "fileExistInternal" << query.lastQuery()
                                   << "failed with error:" << query.lastError().text();
    }
    query.finish();
    return found;
}

bool CryptoContainer::pathExist(const QString &dirPath)
{
    containerOpened();
    _InternalDirInfo dir;
    return pathExistInternal(dirPath, dir);
}

bool CryptoContainer::fileExist(const QString &filePath)
{
    containerOpened();
    _InternalFileInfo file;
    return fileExistInternal(filePath, file);
}

QList<FileInfo> CryptoContainer::getFileInfos(const QString &dirPath, bool showHidden)
{
    containerOpened();
    _InternalDirInfo dir;
    if (!pathExistInternal(dirPath, dir))
        return {};
    QList<FileInfo> result;
    QSqlQuery &files = prepared(selectFileInfos_, kSelectFileInfos);
    files.bindValue(QStringLiteral(":dirsId"), dir.id);
    if (!files.exec()) {
        files.finish();
        return {};
    }
    while (files.next()) {
        _InternalFileInfo file;
        if (!parseFileInfoInternal(files, file) || (!showHidden && isHiddenName(file.name)))
            continue;
        FileInfo info;
        info.id = file.id;
        info.iNode = file.iNode;
        info.name = file.name;
        info.type = file.type;
        info.dateTimeCreate = file.dateTimeCreate;
        info.size = file.size;
        // The listing does not read the link count; callers that need it use getFileInfosV2.
        info.refCount = 1;
        result.append(info);
    }
    files.finish();
    QSqlQuery &dirs = prepared(selectDirsByParent_, kSelectDirsByParent);
    dirs.bindValue(QStringLiteral(":parentDirId"), dir.id);
    if (!dirs.exec()) {
        dirs.finish();
        return {};
    }
    while (dirs.next()) {
        _InternalDirInfo child;
        if (parseDirInfoInternal(dirs, child) && (showHidden || !isHiddenName(child.name)))
            result.append(toFileInfo(child));
    }
    dirs.finish();
    return result;
}

QList<FileInfo> CryptoContainer::getFileInfosV2(const QString &dirPath)
{
    containerOpened();
    _InternalDirInfo dir;
    if (!pathExistInternal(dirPath, dir))
        return {};
    QSqlQuery &query = prepared(selectFileInfosV2_, kSelectFileInfosV2);
    bindAttributes(query);
    query.bindValue(QStringLiteral(":dirsId"), dir.id);
    QList<FileInfo> result;
    if (!query.exec()) {
        qCDebug(lcCryptoContainer) << objectName() << query.executedQuery()
                                   << "failed with error:" << query.lastError().text();
        query.finish();
        return {};
    }
    while (query.next()) {
        _InternalFileInfo file;
        if (parseFileInfoInternal(query, file))
            result.append(toFileInfo(file));
    }
    query.finish();
    return result;
}

FileInfo CryptoContainer::getFileInfo(const QString &filePath)
{
    containerOpened();
    _InternalFileInfo file;
    if (fileExistInternal(filePath, file))
        return toFileInfo(file);
    _InternalDirInfo dir;
    if (pathExistInternal(filePath, dir))
        return toFileInfo(dir);
    return FileInfo();
}

bool CryptoContainer::insertDirInternal(const _InternalDirInfo &dir)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(insertDir_, kInsertDir);
    query.bindValue(QStringLiteral(":path"), dir.path);
    query.bindValue(QStringLiteral(":parentDirId"), dir.parentDirId);
    const bool inserted = query.exec();
    if (!inserted) {
        qCDebug(lcCryptoContainer) << objectName() << "insertDirInternal"
                                   << "exec query" << query.lastQuery()
                                   << "Failed with error:" << query.lastError().text();
    }
    query.finish();
    return inserted;
}

bool CryptoContainer::createDirectory(const QString &dirPath)
{
    containerOpened();
    _InternalDirInfo dir;
    dir.path = cleanPath(dirPath);
    if (dir.path.isEmpty())
        return false;
    const QString parent = parentPath(dir.path);
    if (dir.path != ROOT_DIR) {
        _InternalDirInfo parentDir;
        if (!pathExistInternal(parent, parentDir))
            return false;
        dir.parentDirId = parentDir.id;
    }
    _InternalFileInfo file;
    if (fileExistInternal(dir.path, file))
        return false;
    if (!insertDirInternal(dir))
        return false;
    emit callbackFileSystemChanged(parent);
    emit callbackDirectoryAdded(parent, dirPath);
    return true;
}

bool CryptoContainer::deleteDirectoryInternal(qint64 dirId)
{
    QMutexLocker locker(&lockMutex_);
    return execForId(prepared(deleteDir_, kDeleteDir), dirId);
}

bool CryptoContainer::recursiveDeleteInternal(const _InternalDirInfo &dir, bool force, QList<PendingSignal> &pending)
{
    const QList<FileInfo> entries = getFileInfos(dir.path, true);
    if (!entries.isEmpty() && !force)
        return false;
    for (const FileInfo &entry : entries) {
        if (entry.isFolder) {
            _InternalDirInfo child;
            if (!pathExistInternal(dir.path + QLatin1Char('/') + entry.name, child)
                || !recursiveDeleteInternal(child, force, pending))
                return false;
        } else if (!removeFileInternal(dir.path + QLatin1Char('/') + entry.name, pending)) {
            return false;
        }
    }
    if (dir.path == ROOT_DIR) {
        pending.append({ROOT_DIR, QString(), false});
        return true;
    }
    if (!deleteDirectoryInternal(dir.id))
        return false;
    pending.append({parentPath(dir.path), QString(), false});
    return true;
}

void CryptoContainer::emitPending(const QList<PendingSignal> &pending)
{
    for (const PendingSignal &change : pending) {
        emit callbackFileSystemChanged(change.dir);
        if (change.fileRemoved)
            emit callbackFileRemoved(change.dir, change.fileName);
    }
}

bool CryptoContainer::removeDirectory(const QString &dirPath, bool force)
{
    containerOpened();
    _InternalDirInfo dir;
    if (!pathExistInternal(dirPath, dir) || !beginLocked())
        return false;
    QList<PendingSignal> pending;
    if (!recursiveDeleteInternal(dir, force, pending) || !commitLocked()) {
        rollbackLocked();
        return false;
    }
    // Receivers may read the tree at once; before the commit they would still see the old one.
    emitPending(pending);
    return true;
}

bool CryptoContainer::inodeRefsCountDecInternal(qint64 iNode)
{
    int refCount = 0;
    qint64 thumbnailId = 0;
    {
        QMutexLocker locker(&lockMutex_);
        QSqlQuery &query = prepared(selectRefCount_, kSelectRefCount);
        query.bindValue(QStringLiteral(":id"), iNode);
        const bool read = query.exec() && query.next();
        if (read) {
            refCount = query.value(0).toInt();
            thumbnailId = query.value(1).toLongLong();
        }
        query.finish();
        if (!read)
            return false;
    }
    if (refCount != 1) {
        QMutexLocker locker(&lockMutex_);
        return execForId(prepared(decRefCount_, kDecRefCount), iNode);
    }
    // The last name: block rows have no foreign key to their inode, so the cascade does not reach
    // them.
    if (!removeFileChainInternal(iNode))
        return false;
    {
        QMutexLocker locker(&lockMutex_);
        if (!execForId(prepared(deleteINode_, kDeleteINode), iNode))
            return false;
    }
    // The inode was one user of its thumbnail; the row goes once nothing else holds it.
    if (thumbnailId != 0)
        decrementRefCountOfThumbnailAndDeleteIfNeed(thumbnailId);
    return true;
}

bool CryptoContainer::deleteFileInternal(qint64 fileId)
{
    QMutexLocker locker(&lockMutex_);
    return execForId(prepared(deleteFile_, kDeleteFile), fileId);
}

bool CryptoContainer::removeFileInternal(const QString &path, QList<PendingSignal> &pending)
{
    const QString cleaned = cleanPath(path);
    if (cleaned.isEmpty() || fileIsLockedForWrite(cleaned) || fileIsLockedForRead(cleaned))
        return false;
    _InternalFileInfo file;
    if (!fileExistInternal(cleaned, file) || !inodeRefsCountDecInternal(file.iNode) || !deleteFileInternal(file.id))
        return false;
    pending.append({file.dirPath, path, true});
    return true;
}

bool CryptoContainer::removeFileInternal(const QString &path)
{
    QList<PendingSignal> pending;
    if (!removeFileInternal(path, pending))
        return false;
    emitPending(pending);
    return true;
}

bool CryptoContainer::removeFile(const QString &filePath)
{
    containerOpened();
    if (!beginLocked())
        return false;
    QList<PendingSignal> pending;
    if (!removeFileInternal(filePath, pending) || !commitLocked()) {
        rollbackLocked();
        return false;
    }
    emitPending(pending);
    return true;
}

bool CryptoContainer::inodeRefsCountIncInternal(qint64 iNode)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(incRefCount_, kIncRefCount);
    query.bindValue(QStringLiteral(":id"), iNode);
    const bool done = query.exec() && query.numRowsAffected() == 1;
    if (!done) {
        qCDebug(lcCryptoContainer) << objectName() << "inodeRefsCountIncInternal failed with error"
                                   << query.lastError().text() << "for id:" << iNode;
    }
    query.finish();
    return done;
}

bool CryptoContainer::insertFileInternal(const _InternalFileInfo &file)
{
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(insertFile_, kInsertFile);
    query.bindValue(QStringLiteral(":fileName"), file.name);
    query.bindValue(QStringLiteral(":dirsId"), file.dirsId);
    query.bindValue(QStringLiteral(":iNode"), file.iNode);
    query.bindValue(QStringLiteral(":fileSize"), file.size);
    query.bindValue(QStringLiteral(":fileType"), file.type);
    const bool inserted = query.exec();
    if (!inserted) {
        qCDebug(lcCryptoContainer) << objectName() << "insertFileInternal"
                                   << "exec query" << query.lastQuery()
                                   << "Failed with error:" << query.lastError().text() << "iNode:" << file.iNode
                                   << "dirId:" << file.dirsId;
    }
    query.finish();
    return inserted;
}

bool CryptoContainer::makeHardLinkInternal(const QString &sourcePath, const QString &targetPath)
{
    _InternalFileInfo target;
    target.path = cleanPath(targetPath);
    if (target.path.isEmpty() || target.path == ROOT_DIR)
        return false;
    target.name = lastSegment(target.path);
    target.dirPath = parentPath(target.path);
    _InternalFileInfo source;
    _InternalDirInfo existingDir;
    _InternalDirInfo parent;
    if (!fileExistInternal(sourcePath, source) || pathExistInternal(target.path, existingDir)
        || !pathExistInternal(target.dirPath, parent))
        return false;
    target.dirsId = parent.id;
    target.iNode = source.iNode;
    target.size = source.size;
    target.type = source.type;
    // The caller owns the transaction, and so the moment the new name can be reported.
    return insertFileInternal(target) && inodeRefsCountIncInternal(source.iNode);
}

bool CryptoContainer::makeHardLink(const QString &sourceFileName, const QString &targetFileName)
{
    containerOpened();
    if (!beginLocked())
        return false;
    if (!makeHardLinkInternal(sourceFileName, targetFileName) || !commitLocked()) {
        rollbackLocked();
        return false;
    }
    // Receivers may read the tree at once: only now does it hold the new name. They get the
    // directory as it is stored, whatever the spelling of the caller.
    const QString target = cleanPath(targetFileName);
    _InternalDirInfo parent;
    pathExistInternal(parentPath(target), parent);
    emit callbackFileSystemChanged(parent.path);
    emit callbackFileAdded(parent.path, lastSegment(target));
    return true;
}

FileInt64Result CryptoContainer::getFileSize(const QString &filePath)
{
    if (filePath.isEmpty())
        return {FileFailure, 0};
    _InternalFileInfo file;
    if (!fileExistInternal(filePath, file))
        return {FileNotFound, 0};
    return {FileSuccess, file.size};
}

FileStringResult CryptoContainer::getFileType(const QString &filePath)
{
    if (filePath.isEmpty())
        return {FileFailure, QString()};
    _InternalFileInfo file;
    if (!fileExistInternal(filePath, file))
        return {FileNotFound, QString()};
    return {FileSuccess, file.type};
}

QString CryptoContainer::getExtAttributeInternal(qint64 iNode, const QString &attribute)
{
    containerOpened();
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(selectXAttr_, kSelectXAttr);
    query.bindValue(QStringLiteral(":iNodeId"), iNode);
    query.bindValue(QStringLiteral(":attribute"), attribute);
    QString value;
    if (query.exec() && query.next())
        value = query.value(0).toString();
    query.finish();
    return value;
}

bool CryptoContainer::setExtAttributeInternal(qint64 iNode, const QString &attribute, const QString &value)
{
    containerOpened();
    QMutexLocker locker(&lockMutex_);
    QSqlQuery &query = prepared(replaceXAttr_, kReplaceXAttr);
    query.bindValue(QStringLiteral(":iNodeId"), iNode);
    query.bindValue(QStringLiteral(":attribute"), attribute);
    query.bindValue(QStringLiteral(":value"), value);
    const bool stored = query.exec();
    if (!stored) {
        qCDebug(lcCryptoContainer) << objectName() << "setExtAttributeInternal" << query.executedQuery()
                                   << "failed with error:" << query.lastError().text() << iNode << attribute << value;
    }
    query.finish();
    return stored;
}

FileStringResult CryptoContainer::getExtAttributes(const QString &filePath, const QString &attribute)
{
    _InternalFileInfo file;
    if (!fileExistInternal(filePath, file))
        return {FileNotFound, QString()};
    return {FileSuccess, getExtAttributeInternal(file.iNode, attribute)};
}

bool CryptoContainer::setExtAttributes(const QString &filePath, const QString &attribute, const QString &value)
{
    _InternalFileInfo file;
    return fileExistInternal(filePath, file) && setExtAttributeInternal(file.iNode, attribute, value);
}

} // namespace CoreApi
