#include "cryptocontainer.h"

#include "core/utils/dcheck.h"

#include <QSqlError>
#include <QVariant>

namespace CoreApi {
namespace {

// Thumbnail statements run without the container mutex: every caller is on the container's thread.
const char kSelectThumbnail[] = "SELECT thumbnails.thumbnail FROM iNodes LEFT OUTER JOIN thumbnails "
                                "ON iNodes.thumbnailId = thumbnails.Id WHERE iNodes.id = :iNodeId";
const char kSelectThumbnailId[] = "SELECT thumbnailId FROM iNodes WHERE id = :iNodeId";
const char kInsertThumbnail[] = "INSERT INTO thumbnails(thumbnail, refCount) VALUES(:thumbnail, 1)";
const char kAttachThumbnail[] = "UPDATE iNodes SET thumbnailId = :thumbnailId WHERE id = :iNodeId";
const char kDetachThumbnail[] = "UPDATE iNodes SET thumbnailId = NULL WHERE id = :iNodeId";
const char kIncThumbnailRefCount[] = "UPDATE thumbnails SET refCount = refCount + 1 WHERE Id = :id";
const char kSelectThumbnailRefCount[] = "SELECT refCount FROM thumbnails WHERE Id = :id";
const char kUpdateThumbnailRefCount[] = "UPDATE thumbnails SET refCount = :refCount WHERE Id = :id";
// Deleting a row an inode still names would take that inode, its names and its attributes with it
// through the cascade; the guard holds even when a count has drifted from the real users.
const char kDeleteThumbnail[] = "DELETE FROM thumbnails WHERE Id = :id "
                                "AND NOT EXISTS (SELECT 1 FROM iNodes WHERE iNodes.thumbnailId = thumbnails.Id)";

} // namespace

QByteArray CryptoContainer::getThumbnail(const QString &filePath)
{
    _InternalFileInfo file;
    if (!fileExistInternal(filePath, file))
        return {};
    return getThumbnailInternal(file.iNode);
}

qint64 CryptoContainer::getThumbnailId(const QString &filePath)
{
    _InternalFileInfo file;
    if (!fileExistInternal(filePath, file))
        return 0;
    return getThumbnailIdInternal(file.iNode);
}

QByteArray CryptoContainer::getThumbnailInternal(qint64 iNode)
{
    QSqlQuery &query = prepared(selectThumbnail_, kSelectThumbnail);
    query.bindValue(QStringLiteral(":iNodeId"), iNode);
    QByteArray thumbnail;
    if (query.exec() && query.next())
        thumbnail = query.value(0).toByteArray();
    query.finish();
    return thumbnail;
}

qint64 CryptoContainer::getThumbnailIdInternal(qint64 iNode)
{
    QSqlQuery &query = prepared(selectThumbnailId_, kSelectThumbnailId);
    query.bindValue(QStringLiteral(":iNodeId"), iNode);
    qint64 thumbnailId = 0;
    if (query.exec() && query.next())
        thumbnailId = query.value(0).toLongLong();
    query.finish();
    return thumbnailId;
}

qint64 CryptoContainer::createNewThumbnailAndReturnId(const QByteArray &thumbnail)
{
    containerOpened();
    DCHECK(!thumbnail.isEmpty()) << "Try to create new thumbnail with empty data";
    return createNewThumbnailAndReturnIdInternal(thumbnail);
}

qint64 CryptoContainer::createNewThumbnailAndReturnIdInternal(const QByteArray &thumbnail)
{
    QSqlQuery &query = prepared(insertThumbnail_, kInsertThumbnail);
    query.bindValue(QStringLiteral(":thumbnail"), thumbnail);
    qint64 id = 0;
    if (query.exec()) {
        id = query.lastInsertId().toLongLong();
        qCDebug(lcCryptoContainer) << objectName() << "createNewThumbnailAndReturnIdInternal"
                                   << "New Thumbnail created with ID :" << id;
    } else {
        qCDebug(lcCryptoContainer) << objectName() << "createNewThumbnailAndReturnIdInternal" << query.executedQuery()
                                   << "failed:" << query.lastError().text();
    }
    query.finish();
    return id;
}

bool CryptoContainer::incrementRefCountOfThumbnail(qint64 thumbnailId)
{
    QSqlQuery &query = prepared(incThumbnailRefCount_, kIncThumbnailRefCount);
    query.bindValue(QStringLiteral(":id"), thumbnailId);
    // An id that names no row is no success: the caller's reference would be counted nowhere.
    const bool done = query.exec() && query.numRowsAffected() == 1;
    if (!done) {
        qCDebug(lcCryptoContainer) << objectName() << "incrementRefCountOfThumbnail" << query.executedQuery()
                                   << "failed with error:" << query.lastError().text();
    }
    query.finish();
    return done;
}

bool CryptoContainer::setExistingThumbnailInternal(qint64 iNode, qint64 thumbnailId)
{
    qCDebug(lcCryptoContainer) << objectName() << "setExistingThumbnailInternal"
                               << "inodeId" << iNode << "thumbnailId" << thumbnailId;
    QSqlQuery &query = prepared(attachThumbnail_, kAttachThumbnail);
    query.bindValue(QStringLiteral(":thumbnailId"), thumbnailId);
    query.bindValue(QStringLiteral(":iNodeId"), iNode);
    // With foreign keys enforced, an id that names no thumbnail fails here.
    const bool attached = query.exec();
    if (!attached) {
        qCDebug(lcCryptoContainer) << objectName() << "setExistingThumbnailInternal" << query.executedQuery()
                                   << "failed with error:" << query.lastError().text();
    }
    query.finish();
    return attached && incrementRefCountOfThumbnail(thumbnailId);
}

bool CryptoContainer::setThumbnailForFileWithExistingThumbnailId(const QString &filePath, qint64 thumbnailId)
{
    _InternalFileInfo file;
    if (!fileExistInternal(filePath, file))
        return false;
    const qint64 previousId = getThumbnailIdInternal(file.iNode);
    // The inode is already one user of that row; counting it again would keep the row forever.
    if (previousId != 0 && previousId == thumbnailId)
        return true;
    if (!setExistingThumbnailInternal(file.iNode, thumbnailId))
        return false;
    // Released only now that the inode no longer names it, so the cascade cannot reach the inode.
    if (previousId != 0)
        decrementRefCountOfThumbnailAndDeleteIfNeed(previousId);
    return true;
}

bool CryptoContainer::setNewThumbnailInternal(qint64 iNode, const QByteArray &thumbnail)
{
    const qint64 previousId = getThumbnailIdInternal(iNode);
    const auto pointInode = [this, iNode](QSqlQuery &query) {
        query.bindValue(QStringLiteral(":iNodeId"), iNode);
        const bool done = query.exec();
        if (!done) {
            qCDebug(lcCryptoContainer) << objectName() << "setNewThumbnailInternal" << query.executedQuery()
                                       << "failed with error:" << query.lastError().text();
        }
        query.finish();
        return done;
    };
    bool changed = false;
    if (!thumbnail.isEmpty()) {
        const qint64 newId = createNewThumbnailAndReturnIdInternal(thumbnail);
        if (newId == 0)
            return false;
        // The fresh row's count of 1 is this inode's reference, so attaching adds nothing to it.
        QSqlQuery &query = prepared(attachThumbnail_, kAttachThumbnail);
        query.bindValue(QStringLiteral(":thumbnailId"), newId);
        changed = pointInode(query);
        // Nobody took the row's one reference; left alone it would never be collected.
        if (!changed)
            decrementRefCountOfThumbnailAndDeleteIfNeed(newId);
    } else {
        changed = pointInode(prepared(detachThumbnail_, kDetachThumbnail));
    }
    // Only once the inode has let go of the old row; until then a release at 1 would delete the
    // inode through the cascade, and a failed change leaves the inode still using it.
    if (changed && previousId != 0)
        decrementRefCountOfThumbnailAndDeleteIfNeed(previousId);
    return changed;
}

bool CryptoContainer::setThumbnail(const QString &filePath, const QByteArray &thumbnail)
{
    _InternalFileInfo file;
    if (!fileExistInternal(filePath, file))
        return false;
    return setNewThumbnailInternal(file.iNode, thumbnail);
}

bool CryptoContainer::updateRefCountOfThumbnail(qint64 thumbnailId, int count)
{
    containerOpened();
    QSqlQuery &query = prepared(updateThumbnailRefCount_, kUpdateThumbnailRefCount);
    query.bindValue(QStringLiteral(":refCount"), count);
    query.bindValue(QStringLiteral(":id"), thumbnailId);
    const bool updated = query.exec();
    if (!updated) {
        qCCritical(lcCryptoContainer) << objectName() << "updateRefCountOfThumbnail"
                                      << "Failed to Exec query:" << query.executedQuery() << query.lastError().text();
    }
    query.finish();
    return updated;
}

bool CryptoContainer::decrementRefCountOfThumbnailAndDeleteIfNeed(qint64 thumbnailId)
{
    containerOpened();
    QSqlQuery &select = prepared(selectThumbnailRefCount_, kSelectThumbnailRefCount);
    select.bindValue(QStringLiteral(":id"), thumbnailId);
    if (!select.exec()) {
        qCCritical(lcCryptoContainer) << objectName() << "decrementRefCountOfThumbnailAndDeleteIfNeed"
                                      << "Failed to Exec query:" << select.executedQuery() << select.lastError().text();
        select.finish();
        return false;
    }
    const bool found = select.next();
    const int count = found ? select.value(0).toInt() : 0;
    select.finish();
    if (!found)
        return false;
    // A count at or below 1 (a NULL or drifted one included) is the last reference.
    if (count > 1)
        return updateRefCountOfThumbnail(thumbnailId, count - 1);

    QSqlQuery &remove = prepared(deleteThumbnail_, kDeleteThumbnail);
    remove.bindValue(QStringLiteral(":id"), thumbnailId);
    if (!remove.exec()) {
        qCCritical(lcCryptoContainer) << objectName() << "decrementRefCountOfThumbnailAndDeleteIfNeed"
                                      << "Failed to Exec query:" << remove.executedQuery() << remove.lastError().text();
        remove.finish();
        return false;
    }
    const bool deleted = remove.numRowsAffected() == 1;
    remove.finish();
    if (!deleted) {
        qCWarning(lcCryptoContainer) << objectName() << "decrementRefCountOfThumbnailAndDeleteIfNeed"
                                     << "thumbnail still in use by an inode, kept:" << thumbnailId;
    }
    return deleted;
}

} // namespace CoreApi
