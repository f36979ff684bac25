#pragma once

#include "interfaces/i_file_repository.h"
#include "repositories/core_side.h"
#include "repositories/lifetime_token.h"
#include "repositories/record_cache.h"

#include "core/api_generated_interface.h"
#include "core/controllers/api/files_generated_interface.h"

#include <QHash>
#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <memory>

// The container's files on the GUI side, over the core's files area through its CoreSide. Records
// are handed out at once and never fetched here: the core's insert and change events fill them,
// and the file list's providers map the listings they ask for into them. At most 1000 records stay
// cached, the least recently looked up leaving first; one that leaves stays valid for whoever
// holds it. The requests post to the core's thread and answer the caller's delegate from there;
// without the core they answer at once with an empty result. GUI thread, except the _nonGUI
// functions (the core's thread).
class FileRepository : public IFileRepository
{
    Q_OBJECT

public:
    explicit FileRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent = nullptr);
    ~FileRepository() override;

    // The scheme of a container file's URL, whose path is the file's path inside the container.
    // Any thread.
    static QString getContainerFSScheme();
    // The container directory of the chat's files ("container:/.chats/<id>"). Any thread.
    static QUrl makeContainerChatDirectory(qint64 chatId);

    QSharedPointer<FileInfo> getFileInfoById(qint64 id) override;
    void clearCache() override;
    QString registerImageDescriptor(const ImageDescriptor &descriptor) override;
    void unregisterImageDescriptor(const QString &key) override;
    ImageDescriptor getImageDescriptor(const QString &key) override;

    void requestFileThumbnail(qint64 fileId, Delegate<qint64, QByteArray> delegate) const override;
    void requestFileInfoList(
        const QUrl &directory, CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType,
        Qt::SortOrder sortOrder,
        Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<CoreApi::FileInfo>>
            delegate) const override;
    void requestSortedFileInfoIdList(
        const QUrl &directory, CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType,
        Qt::SortOrder sortOrder,
        Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<qint64>> delegate)
        const override;
    void requestFilteredFileInfoIdList(
        const QUrl &directory, CoreApi::FileListSelectType selectType, const QString &filter,
        Delegate<QUrl, CoreApi::FileListSelectType, QString, QList<qint64>> delegate) const override;
    void requestRemoveFiles(const QUrl &directory, const QList<qint64> &fileIds) const override;
    void requestUnusedFilePath(const QString &stem, const QString &extension,
                               Delegate<QString> delegate) const override;

    // Null when not cached; makes nothing.
    QSharedPointer<FileInfo> findFile(qint64 id) const;
    // Takes the record; one cached under its id is replaced.
    bool addFile(FileInfo *info);

    // The core's record of the file; the default one (id 0) without the files area.
    static CoreApi::FileInfo fetchFileInfoData_nonGUI(qint64 id, CoreApi::FilesGeneratedInterface *files);

public slots:
    void onCallbackFileWithIdRemoved(qlonglong fileId);
    void onCallbackFileWithIdInserted_nonGUI(qlonglong fileId);
    void onCallbackFileWithIdChanged_nonGUI(qlonglong fileId, bool dirtySort);

private:
    // The core's two events that bring a file's whole record.
    enum class FileEvent { Inserted, Changed };

    void makeConnections();
    // Reads the event's file where the core emitted, then applies it here.
    void onFileEvent_nonGUI(qint64 fileId, FileEvent event, bool dirtySort);
    // Fills the cached record (a ghost made on a miss) and announces it; a file the core no longer
    // knows is dropped.
    void applyEvent(const CoreApi::FileInfo &info, FileEvent event, bool dirtySort);

    RecordCache<FileInfo> fileCache_;
    QHash<QString, ImageDescriptor> imageDescriptors_;
    // Held by the slots of the core's events and by every answer posted here; ended first thing in
    // the destructor.
    LifetimeToken lifetime_;
    const CoreSide<FileRepository> core_;
};
