#pragma once

#include "core/components/corecomponent.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/cryptocontainer/filesystem_interface.h"
#include "core/types/api_result.h"
#include "core/types/message_send_results.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

namespace CoreApi {

// Which files of a directory a listing keeps, by their type.
enum class FileListSelectType : qint32 {
    All = 0,
    Images = 1, // types beginning with "image/"
    Voice = 2, // voice messages
    Media = 3, // types beginning with "audio/" or "video/"
    Links = 4, // every file
    Phones = 5, // every file
};

// The order of a listing; every order puts the greatest key first.
enum class FileListSortType : qint32 {
    Name = 0,
    Type = 1,
    Size = 2,
    DateTime = 3,
};

// The public API over the files kept in the container: a facade over its file system with a
// current directory that relative paths join, one sorted and filtered listing at a time with the
// records of its files, and forwarding listed files into chats.
//
// Lives on the core execution thread, beside the container; every operation runs there and callers
// elsewhere post their calls. The signals go out there.
class FilesGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // Any thread: registers the records and enums the slots and signals carry.
    static void registerMetaTypes();

    // Any thread. The URL's UTF-8 bytes as lower-case hexadecimal digits, two per byte.
    static QString convertUrlToFileName(const QString &url);

    // An unopened stream over the file; empty when the container gives none.
    virtual std::shared_ptr<CoreApi::FileGeneratedInterface> getFile(const QString &path) = 0;
    // False, with the current directory unchanged, when the path does not exist.
    virtual bool setCurrentPath(const QString &path) = 0;
    virtual QString getCurrentPath() = 0;
    virtual QList<CoreApi::FileInfo> getFilesList(bool showHidden) = 0;

public slots:
    virtual bool createDirectory(const QString &dirName) = 0;
    virtual bool removeDirectory(const QString &dirName, bool force) = 0;
    virtual bool removeFile(const QString &fileName) = 0;
    virtual bool fileExist(const QString &fileName) = 0;
    virtual bool pathExist(const QString &dirPath) = 0;
    virtual bool moveFile(const QString &sourceFile, const QString &targetFile) = 0;
    virtual bool moveDirectory(const QString &sourceDir, const QString &targetDir) = 0;
    virtual CoreApi::FileInt64Result getFileSize(const QString &fileName) = 0;
    virtual CoreApi::FileStringResult getFileType(const QString &fileName) = 0;
    virtual QByteArray getThumbnail(const QString &filePath) = 0;
    virtual bool setThumbnail(const QString &filePath, const QByteArray &thumbnail) = 0;
    virtual bool makeHardLink(const QString &sourceFileName, const QString &targetFileName) = 0;

    // Lists the directory, which becomes the current one: InvalidId, keeping the previous listing,
    // when it does not exist.
    virtual CoreApi::Int64ListResult getFilesIdsList(const QString &path, const QString &filter,
                                                     CoreApi::FileListSelectType selectType,
                                                     CoreApi::FileListSortType sortType)
        = 0;
    // The listed files' record, or a default one for an id outside the listing.
    virtual CoreApi::FileInfo getFileInfoById(qlonglong id) = 0;
    virtual QByteArray getThumbnailById(qlonglong id) = 0;
    virtual CoreApi::MessageForwardResult forwardFile(qlonglong fileId, qlonglong toChatId) = 0;
    // One answer per pair, chat-major.
    virtual QList<CoreApi::MessageForwardResult> forwardFiles(const QList<qint64> &filesIds,
                                                              const QList<qint64> &toChatIds)
        = 0;
    // The summed size of the listing of those arguments, listing again unless it is the last one;
    // -1 when the directory does not exist.
    virtual qlonglong getFileListSize(const QString &path, const QString &filter,
                                      CoreApi::FileListSelectType selectType)
        = 0;

signals:
    void callbackFileListChanged(QString path);
    void callbackFileWithIdRemoved(qlonglong id);
    void callbackFileWithIdInserted(qlonglong id);
    void callbackFileWithIdChanged(qlonglong id, bool dataThatUsedInSortHasChanged);
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::FileListSelectType)
Q_DECLARE_METATYPE(CoreApi::FileListSortType)
