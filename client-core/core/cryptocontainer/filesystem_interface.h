#pragma once

#include "core/components/corecomponent.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace CoreApi {

class FileGeneratedInterface;

enum FileResult : qint32 {
    FileSuccess = 0,
    FileNotFound = 1,
    FileParentNotCreated = 2,
    FileEndOfFile = 3,
    FileNotOpen = 4,
    FileAlreadyOpen = 5,
    FileIsDirectory = 6,
    FileFailure = 7,
};

struct FileStringResult
{
    FileResult result = FileFailure;
    QString value;
};

struct FileInt64Result
{
    FileResult result = FileFailure;
    qint64 value = 0;
};

// Extended attributes of an inode that the file system itself writes and lists: who sent the file,
// and the message it belongs to.
constexpr char kSourceIdAttribute[] = "sourceID";
constexpr char kMessageIdAttribute[] = "messageID";

// The name of the entry a path in the container's cleaned form names: what follows its last "/".
inline QString lastSegment(const QString &cleanedPath)
{
    return cleanedPath.mid(cleanedPath.lastIndexOf(QLatin1Char('/')) + 1);
}

// One entry of a directory, a file or a subdirectory, as handed to callers.
struct FileInfo
{
    qint64 id = 0;
    qint64 iNode = 0;
    int refCount = 0;
    QString name;
    QString type;
    QDateTime dateTimeCreate;
    qint64 size = 0;
    bool isFolder = false;
    qint64 initiatorId = 0;
    qint64 messageId = 0;
    bool hasThumbnail = false;
};

// The file system kept inside the encrypted container: directories, files, links, attributes,
// streams and thumbnails. Paths are absolute, with "/" as the only separator.
class FileSystemInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // A new, closed stream over the file at the cleaned path, owned by the caller; the file need
    // not exist yet. Any thread: it runs no statement.
    virtual std::unique_ptr<CoreApi::FileGeneratedInterface> getFileDescriptor(const QString &path) = 0;
    virtual CoreApi::FileInfo getFileInfo(const QString &filePath) = 0;
    virtual QList<CoreApi::FileInfo> getFileInfos(const QString &dirPath, bool showHidden = false) = 0;
    virtual QList<CoreApi::FileInfo> getFileInfosV2(const QString &dirPath) = 0;
    virtual bool createDirectory(const QString &dirPath) = 0;
    virtual bool pathExist(const QString &dirPath) = 0;
    virtual bool removeDirectory(const QString &dirPath, bool force = false) = 0;
    virtual bool removeFile(const QString &filePath) = 0;
    virtual bool fileExist(const QString &filePath) = 0;
    virtual bool makeHardLink(const QString &sourceFileName, const QString &targetFileName) = 0;
    virtual bool isOpen() const = 0;
    virtual bool moveFile(const QString &sourceFile, const QString &targetFile) = 0;
    virtual bool moveDirectory(const QString &sourcePath, const QString &targetPath) = 0;
    virtual CoreApi::FileInt64Result getFileSize(const QString &filePath) = 0;
    virtual CoreApi::FileStringResult getFileType(const QString &filePath) = 0;
    virtual bool setThumbnail(const QString &filePath, const QByteArray &thumbnail) = 0;
    virtual QByteArray getThumbnail(const QString &filePath) = 0;
    virtual qint64 getThumbnailId(const QString &filePath) = 0;
    virtual bool setThumbnailForFileWithExistingThumbnailId(const QString &filePath, qint64 thumbnailId) = 0;
    virtual qint64 createNewThumbnailAndReturnId(const QByteArray &thumbnail) = 0;
    virtual bool incrementRefCountOfThumbnail(qint64 thumbnailId) = 0;
    virtual CoreApi::FileStringResult getExtAttributes(const QString &filePath, const QString &attribute) = 0;
    virtual bool setExtAttributes(const QString &filePath, const QString &attribute, const QString &value) = 0;

signals:
    void callbackFileSystemChanged(QString path);
    void callbackFileAdded(QString dir, QString fileName);
    void callbackFileRemoved(QString dir, QString fileName);
    // Declared for receivers; the container never sends it.
    void callbackFileChanged(QString dir, QString fileName);
    void callbackDirectoryAdded(QString dir, QString newDirName);
    // Declared for receivers; the container never sends it.
    void callbackDirectoryRemoved(QString dir, QString dirName);
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::FileResult)
Q_DECLARE_METATYPE(CoreApi::FileInfo)
