#pragma once

#include "core/controllers/api/files_generated_interface.h"

#include <QHash>
#include <QLoggingCategory>

#include <memory>

class CoreThread;
class UserMessagesModelInterface;

namespace CoreApi {

Q_DECLARE_LOGGING_CATEGORY(lcFilesController)

// The files area over the container's file system. A listing keeps the records of the files it
// kept, with the directory it listed, so that sorting and the operations by id read nothing more
// from the container; the container's change events keep those records and the total in step.
//
// Lives on the core execution thread, with the file system: every operation, slot and signal.
class FilesController : public FilesGeneratedInterface
{
    Q_OBJECT
public:
    FilesController(const std::shared_ptr<CoreThread> &thread, std::shared_ptr<FileSystemInterface> fileSystem,
                    std::shared_ptr<UserMessagesModelInterface> userMessagesModel);

    std::shared_ptr<CoreApi::FileGeneratedInterface> getFile(const QString &path) override;
    bool setCurrentPath(const QString &path) override;
    QString getCurrentPath() override;
    QList<CoreApi::FileInfo> getFilesList(bool showHidden) override;

public slots:
    bool createDirectory(const QString &dirName) override;
    bool removeDirectory(const QString &dirName, bool force) override;
    bool removeFile(const QString &fileName) override;
    bool fileExist(const QString &fileName) override;
    bool pathExist(const QString &dirPath) override;
    bool moveFile(const QString &sourceFile, const QString &targetFile) override;
    bool moveDirectory(const QString &sourceDir, const QString &targetDir) override;
    CoreApi::FileInt64Result getFileSize(const QString &fileName) override;
    CoreApi::FileStringResult getFileType(const QString &fileName) override;
    QByteArray getThumbnail(const QString &filePath) override;
    bool setThumbnail(const QString &filePath, const QByteArray &thumbnail) override;
    bool makeHardLink(const QString &sourceFileName, const QString &targetFileName) override;

    CoreApi::Int64ListResult getFilesIdsList(const QString &path, const QString &filter,
                                             CoreApi::FileListSelectType selectType,
                                             CoreApi::FileListSortType sortType) override;
    CoreApi::FileInfo getFileInfoById(qlonglong id) override;
    QByteArray getThumbnailById(qlonglong id) override;
    CoreApi::MessageForwardResult forwardFile(qlonglong fileId, qlonglong toChatId) override;
    QList<CoreApi::MessageForwardResult> forwardFiles(const QList<qint64> &filesIds,
                                                      const QList<qint64> &toChatIds) override;
    qlonglong getFileListSize(const QString &path, const QString &filter,
                              CoreApi::FileListSelectType selectType) override;

    void onCallbackFileSystemChanged(QString path);
    void onCallbackFileAdded(QString dir, QString fileName);
    void onCallbackFileRemoved(QString dir, QString fileName);
    void onCallbackFileChanged(QString dir, QString fileName);
    void onCallbackDirectoryAdded(QString dir, QString dirName);
    void onCallbackDirectoryRemoved(QString dir, QString dirName);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    QString resolved(const QString &path) const;
    bool kept(const CoreApi::FileInfo &info) const;
    // The path of a listed file, in the directory of its listing.
    QString listedPath(const CoreApi::FileInfo &info) const;
    // Whether an event's file is a listed one of the current directory: its name and id.
    bool listedFile(const QString &dir, const QString &fileName, QString *name, qint64 *id) const;

    const std::shared_ptr<FileSystemInterface> fileSystem_;
    const std::shared_ptr<UserMessagesModelInterface> userMessagesModel_;
    QString currentPath_ = QStringLiteral("/");
    QString filter_;
    CoreApi::FileListSelectType selectType_ = CoreApi::FileListSelectType::All;
    // The directory the cached records were listed from; setCurrentPath moves the current path
    // away from it without a new listing.
    QString listedPath_;
    QHash<qint64, CoreApi::FileInfo> fileInfoById_;
    QHash<QString, qint64> fileIdByName_;
    qint64 totalSize_ = 0;
};

} // namespace CoreApi
