#pragma once

#include "core/cryptocontainer/container_results.h"
#include "core/cryptocontainer/filesystem_interface.h"

#include <QSqlDatabase>
#include <QString>

// The encrypted container: its file, the database inside it, and the password that opens it.
// Container's thread.
class CryptoContainerInterface : public CoreApi::FileSystemInterface
{
    Q_OBJECT
public:
    using CoreApi::FileSystemInterface::FileSystemInterface;

    virtual QSqlDatabase getSqlDatabase() = 0;
    virtual void createContainer(const QString &fileName, const QString &password, qulonglong initialSize) = 0;
    virtual void openContainer(const QString &fileName, const QString &password) = 0;
    virtual void reuseOpenedContainer() = 0;
    virtual void closeDB() = 0;
    virtual bool isContainerExists() = 0;
    virtual bool isContainerPasswordValid(const QString &fileName, const QString &password) = 0;
    virtual bool changeContainerPassword(const QString &fileName, const QString &oldPassword,
                                         const QString &newPassword)
        = 0;
    // Drops one reference to a thumbnail row and deletes the row with its last one. False when
    // there is no such row or it is kept (still referenced, or a file still points at it).
    virtual bool decrementRefCountOfThumbnailAndDeleteIfNeed(qint64 thumbnailId) = 0;

signals:
    void callbackCreateContainerResult(CoreApi::ContainerCreationResult result);
    void callbackOpenContainerResult(CoreApi::OpenContainerResult result);
    void callbackContainerCreationProgressChanged(int val);
    void callbackContainerRemoved();
};
