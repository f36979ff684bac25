#pragma once

#include "records/file_info.h"

#include "core/controllers/api/files_generated_interface.h"
#include "core/types/message_api_types.h"
#include "core/utils/delegate.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

// A picture that the import into the container has prepared for sending: the name it is sent by,
// which is also its key in the file repository, and the reduced copies the core asked for. A value.
struct ImageDescriptor
{
    QString fileName;
    QList<CoreApi::ResizeInfoForSend> resizes;
};

// The GUI side's store of the container's files as the file browser, the image provider and the
// chat service see it: file records by id, the pictures prepared for sending, and the requests of
// the core's files area, each answered to the caller's delegate with the request's own arguments
// first. The application registers one under this type in the Registry, and users look it up there
// at each use. Every operation and signal: GUI thread; a delegate is called on the core's thread,
// or at once when there is no core, and delivers as it was made.
class IFileRepository : public QObject
{
    Q_OBJECT

public:
    explicit IFileRepository(QObject *parent = nullptr) : QObject(parent)
    {
        setObjectName(QStringLiteral("IFileRepository"));
    }

    // The cached record, or a new ghost one cached now; null for id 0. Nothing is fetched: the
    // file events and whoever maps a listing fill it.
    virtual QSharedPointer<FileInfo> getFileInfoById(qint64 id) = 0;
    // Empties the record cache; the prepared pictures stay.
    virtual void clearCache() = 0;
    // Replaces one of the same name; the name, the picture's key.
    virtual QString registerImageDescriptor(const ImageDescriptor &descriptor) = 0;
    virtual void unregisterImageDescriptor(const QString &key) = 0;
    // An empty descriptor for a key not registered.
    virtual ImageDescriptor getImageDescriptor(const QString &key) = 0;

    // The thumbnail the core keeps for the file; empty when it has none.
    virtual void requestFileThumbnail(qint64 fileId, Delegate<qint64, QByteArray> delegate) const = 0;
    // The records of the directory's files in the core's order, reversed for Qt::AscendingOrder;
    // empty for a directory the core cannot list.
    virtual void requestFileInfoList(
        const QUrl &directory, CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType,
        Qt::SortOrder sortOrder,
        Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<CoreApi::FileInfo>>
            delegate) const = 0;
    // The same as ids.
    virtual void requestSortedFileInfoIdList(
        const QUrl &directory, CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType,
        Qt::SortOrder sortOrder,
        Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<qint64>> delegate)
        const = 0;
    // The ids of the files whose name holds the filter, newest first, never reversed.
    virtual void requestFilteredFileInfoIdList(
        const QUrl &directory, CoreApi::FileListSelectType selectType, const QString &filter,
        Delegate<QUrl, CoreApi::FileListSelectType, QString, QList<qint64>> delegate) const = 0;
    // Ids the core does not know are skipped; the removals come back as fileRemoved.
    virtual void requestRemoveFiles(const QUrl &directory, const QList<qint64> &fileIds) const = 0;
    // The first container path of stem + extension, stem + "-2" + extension, "-3"... that names no
    // file yet, so a new file never lands on an existing one; empty without the files area.
    virtual void requestUnusedFilePath(const QString &stem, const QString &extension,
                                       Delegate<QString> delegate) const = 0;

signals:
    void fileRemoved(QSharedPointer<FileInfo> fileInfo);
    void fileAdded(QSharedPointer<FileInfo> fileInfo);
    void fileInfoDataChanged(QSharedPointer<FileInfo> fileInfo);
    // A change touched what a listing is sorted by: listings are to be asked for again.
    void sortInvalidated();
};
