/*
 * Serves file operations and filtered listings over a container file system, resolving relative
 * paths against a current directory. getFilesIdsList reads a directory, keeps the records that
 * pass the filter and the type selection, sums their sizes and returns their ids in the requested
 * order. Lookups, thumbnails and forwarding by id then work from those records, so a listing has
 * to come first, and the next successful one replaces them. File system events, connected in
 * doInitialize, adjust the same records and total and go on to the application as signals.
 */
#include "core/controllers/files_controller.h"

#include "core/models/messages/usermessagesmodel_interface.h"
#include "core/utils/corethread.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcFilesController, "c.files.cn")

namespace {

const QString kVoiceMessageType = QStringLiteral("com.zorbel.voicemessage");

bool selected(FileListSelectType selectType, const QString &type)
{
    // Types are compared as case-sensitive text. A voice message has a type of its own outside
    // "audio/", so Media leaves it out, and "audio/ogg" is Media but not Voice. Other selections,
    // All among them, accept any type.
    switch (selectType) {
    case FileListSelectType::Images:
        return type.startsWith(QLatin1String("image/"));
    case FileListSelectType::Voice:
        return type == kVoiceMessageType;
    case FileListSelectType::Media:
        return type.startsWith(QLatin1String("audio/")) || type.startsWith(QLatin1String("video/"));
    default:
        return true;
    }
}

// Descending by the key; ties in any order.
template<typename Key> void sortDescending(QList<qint64> &ids, const QHash<qint64, FileInfo> &records, Key key)
{
    using Value = decltype(key(FileInfo()));
    // The key is computed once per id and sorted beside it, so that a comparison needs no lookup
    // in the records and repeats no work such as toLower.
    QList<QPair<Value, qint64>> keyed;
    keyed.reserve(ids.size());
    for (const qint64 id : qAsConst(ids))
        keyed.append({key(records.value(id)), id});
    // The operands are swapped, so the key type needs no more than operator<: sizes 5, 9, 2 come
    // out as 9, 5, 2.
    std::sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
    for (int i = 0; i < keyed.size(); ++i)
        ids[i] = keyed.at(i).second;
}

} // namespace

FilesController::FilesController(const std::shared_ptr<CoreThread> &thread,
                                 std::shared_ptr<FileSystemInterface> fileSystem,
                                 std::shared_ptr<UserMessagesModelInterface> userMessagesModel)
    : FilesGeneratedInterface(true)
    , fileSystem_(std::move(fileSystem))
    , userMessagesModel_(std::move(userMessagesModel))
{
    registerMetaTypes();
    if (thread)
        moveToThread(thread.get());
}

bool FilesController::doInitialize()
{
    // Without a file system there are no events to follow, and the base class alone decides the
    // outcome.
    if (fileSystem_) {
        FileSystemInterface *fs = fileSystem_.get();
        connections_ << connect(fs, &FileSystemInterface::callbackFileSystemChanged, this,
                                &FilesController::onCallbackFileSystemChanged);
        connections_ << connect(fs, &FileSystemInterface::callbackFileAdded, this,
                                &FilesController::onCallbackFileAdded);
        connections_ << connect(fs, &FileSystemInterface::callbackFileRemoved, this,
                                &FilesController::onCallbackFileRemoved);
        connections_ << connect(fs, &FileSystemInterface::callbackFileChanged, this,
                                &FilesController::onCallbackFileChanged);
        connections_ << connect(fs, &FileSystemInterface::callbackDirectoryAdded, this,
                                &FilesController::onCallbackDirectoryAdded);
        connections_ << connect(fs, &FileSystemInterface::callbackDirectoryRemoved, this,
                                &FilesController::onCallbackDirectoryRemoved);
    }
    return FilesGeneratedInterface::doInitialize();
}

void FilesController::doDeinitialize()
{
    // Relative paths join "/" after the next initialization, until a listing or setCurrentPath.
    currentPath_.clear();
    FilesGeneratedInterface::doDeinitialize();
}

// With "/docs" as the current path, "a.txt" gives "/docs/a.txt" and "/x/a.txt" stays as it is.
// With the current path at "/" the result is "//a.txt", which is left to the container to clean.
QString FilesController::resolved(const QString &path) const
{
    // Joined as text: the container cleans paths inside its own tree.
    return path.startsWith(QLatin1Char('/')) ? path : currentPath_ + QLatin1Char('/') + path;
}

// The filter is a plain part of the name in either case: "rep" keeps "Report.pdf", and an empty
// filter keeps any name. The listing and the added-file event share this test, so that they agree
// on what belongs to the list.
bool FilesController::kept(const FileInfo &info) const
{
    return (filter_.isEmpty() || info.name.contains(filter_, Qt::CaseInsensitive)) && selected(selectType_, info.type);
}

// Built on listedPath_ rather than currentPath_, since the ids keep pointing into the listed
// directory after setCurrentPath has moved on.
QString FilesController::listedPath(const FileInfo &info) const
{
    return listedPath_ + QLatin1Char('/') + info.name;
}

std::shared_ptr<FileGeneratedInterface> FilesController::getFile(const QString &path)
{
    return std::shared_ptr<FileGeneratedInterface>(fileSystem_->getFileDescriptor(resolved(path)));
}

bool FilesController::setCurrentPath(const QString &path)
{
    // The path is taken as given, not resolved against the current one, and a missing one leaves
    // the current path unchanged.
    if (!fileSystem_->pathExist(path))
        return false;
    // Cleaning gives one spelling, "/docs/" becoming "/docs", because the event slots compare
    // directories with the current path as plain text.
    currentPath_ = QDir::cleanPath(path);
    return true;
}

QString FilesController::getCurrentPath()
{
    return currentPath_;
}

QList<FileInfo> FilesController::getFilesList(bool showHidden)
{
    return fileSystem_->getFileInfos(currentPath_, showHidden);
}

bool FilesController::createDirectory(const QString &dirName)
{
    return !dirName.isEmpty() && fileSystem_->createDirectory(resolved(dirName));
}

bool FilesController::removeDirectory(const QString &dirName, bool force)
{
    // An empty name would resolve to the current directory with a slash after it, so without this
    // test the removal would aim at that directory itself.
    return !dirName.isEmpty() && fileSystem_->removeDirectory(resolved(dirName), force);
}

bool FilesController::removeFile(const QString &fileName)
{
    return !fileName.isEmpty() && fileSystem_->removeFile(resolved(fileName));
}

bool FilesController::fileExist(const QString &fileName)
{
    return !fileName.isEmpty() && fileSystem_->fileExist(resolved(fileName));
}

bool FilesController::pathExist(const QString &dirPath)
{
    return !dirPath.isEmpty() && fileSystem_->pathExist(resolved(dirPath));
}

bool FilesController::moveFile(const QString &sourceFile, const QString &targetFile)
{
    // Source and target are resolved separately, so one may be relative and the other absolute. An
    // empty name on either side fails before the container is asked.
    return !sourceFile.isEmpty() && !targetFile.isEmpty()
        && fileSystem_->moveFile(resolved(sourceFile), resolved(targetFile));
}

bool FilesController::moveDirectory(const QString &sourceDir, const QString &targetDir)
{
    return !sourceDir.isEmpty() && !targetDir.isEmpty()
        && fileSystem_->moveDirectory(resolved(sourceDir), resolved(targetDir));
}

FileInt64Result FilesController::getFileSize(const QString &fileName)
{
    return fileSystem_->getFileSize(resolved(fileName));
}

FileStringResult FilesController::getFileType(const QString &fileName)
{
    return fileSystem_->getFileType(resolved(fileName));
}

QByteArray FilesController::getThumbnail(const QString &filePath)
{
    return fileSystem_->getThumbnail(resolved(filePath));
}

bool FilesController::setThumbnail(const QString &filePath, const QByteArray &thumbnail)
{
    return fileSystem_->setThumbnail(resolved(filePath), thumbnail);
}

bool FilesController::makeHardLink(const QString &sourceFileName, const QString &targetFileName)
{
    return !sourceFileName.isEmpty() && !targetFileName.isEmpty()
        && fileSystem_->makeHardLink(resolved(sourceFileName), resolved(targetFileName));
}

Int64ListResult FilesController::getFilesIdsList(const QString &path, const QString &filter,
                                                 FileListSelectType selectType, FileListSortType sortType)
{
    if (!fileSystem_->pathExist(path)) {
        // getFileListSize passes this -1 on for a path that does not exist. The records of the
        // previous listing stay.
        totalSize_ = -1;
        return {APIResult::InvalidId, {}};
    }
    // The new path, filter and selection must be in place before the loop below, because kept()
    // reads the last two from the members.
    currentPath_ = QDir::cleanPath(path);
    listedPath_ = currentPath_;
    filter_ = filter;
    selectType_ = selectType;
    totalSize_ = 0;
    // Both maps and the total start over together: the events later add and subtract the sizes of
    // these records, so the total has to be their sum.
    fileInfoById_.clear();
    fileIdByName_.clear();

    Int64ListResult result {APIResult::Ok, {}};
    const QList<FileInfo> records = fileSystem_->getFileInfosV2(currentPath_);
    for (const FileInfo &info : records) {
        // A file left out here has no entry in either map, so its later change and removal events
        // are ignored by listedFile.
        if (!kept(info))
            continue;
        fileInfoById_.insert(info.id, info);
        fileIdByName_.insert(info.name, info.id);
        totalSize_ += info.size;
        result.value.append(info.id);
    }
    // Each order is descending. Names are compared in lower case, so "b" comes before "A" and
    // letter case plays no part; a sort type not named here keeps the container's order.
    switch (sortType) {
    case FileListSortType::Name:
        sortDescending(result.value, fileInfoById_, [](const FileInfo &info) { return info.name.toLower(); });
        break;
    case FileListSortType::Type:
        sortDescending(result.value, fileInfoById_, [](const FileInfo &info) { return info.type; });
        break;
    case FileListSortType::Size:
        sortDescending(result.value, fileInfoById_, [](const FileInfo &info) { return info.size; });
        break;
    case FileListSortType::DateTime:
        sortDescending(result.value, fileInfoById_, [](const FileInfo &info) { return info.dateTimeCreate; });
        break;
    default:
        break;
    }
    return result;
}

FileInfo FilesController::getFileInfoById(qlonglong id)
{
    // An id that is not listed gives a default-constructed record.
    return fileInfoById_.value(id);
}

QByteArray FilesController::getThumbnailById(qlonglong id)
{
    const auto found = fileInfoById_.constFind(id);
    if (found == fileInfoById_.constEnd())
        return {};
    return fileSystem_->getThumbnail(listedPath(*found));
}

MessageForwardResult FilesController::forwardFile(qlonglong fileId, qlonglong toChatId)
{
    // An id outside the listing or a missing messages model fails before anything is sent.
    // Outcomes of the model other than Sent give the same FileForwardFailed, so the caller cannot
    // tell these cases apart.
    const auto found = fileInfoById_.constFind(fileId);
    if (found == fileInfoById_.constEnd() || !userMessagesModel_)
        return MessageForwardResult::FileForwardFailed;
    return userMessagesModel_->forwardFile(listedPath(*found), toChatId) == UserMessagesModelInterface::SendResult::Sent
        ? MessageForwardResult::Ok
        : MessageForwardResult::FileForwardFailed;
}

QList<MessageForwardResult> FilesController::forwardFiles(const QList<qint64> &filesIds, const QList<qint64> &toChatIds)
{
    QList<MessageForwardResult> results;
    // Results are grouped by chat: files 1, 2 and chats 10, 20 give 1 to 10, 2 to 10, 1 to 20, 2
    // to 20. The result of a file is at chat index x number of files + file index. A failure does
    // not stop the rest, and an empty list on either side gives no results.
    for (const qint64 chatId : toChatIds) {
        for (const qint64 fileId : filesIds)
            results.append(forwardFile(fileId, chatId));
    }
    return results;
}

qlonglong FilesController::getFileListSize(const QString &path, const QString &filter, FileListSelectType selectType)
{
    // The total kept in step by the events answers a repeated question without reading the
    // directory. The path is compared as text with the cleaned one, so "/docs/" lists again where
    // "/docs" does not.
    if (path == currentPath_ && filter == filter_ && selectType == selectType_)
        return totalSize_;
    // This is a full listing: it also replaces the current path and the records behind the ids.
    // The sort type has no effect on the total.
    getFilesIdsList(path, filter, selectType, FileListSortType::Name);
    return totalSize_;
}

void FilesController::onCallbackFileSystemChanged(QString path)
{
    if (path == currentPath_)
        emit callbackFileListChanged(path);
}

void FilesController::onCallbackFileAdded(QString dir, QString fileName)
{
    if (dir != currentPath_)
        return;
    // The event's file name may carry directories, so its last part is joined to the directory.
    // The record is read from the container because the event brings neither id nor size.
    const FileInfo info = fileSystem_->getFileInfo(dir + QLatin1Char('/') + QFileInfo(fileName).fileName());
    if (!kept(info))
        return;
    // Total and maps are updated before the signal, so that a receiver can look the new id up at
    // once.
    totalSize_ += info.size;
    fileInfoById_.insert(info.id, info);
    fileIdByName_.insert(info.name, info.id);
    emit callbackFileWithIdInserted(info.id);
}

bool FilesController::listedFile(const QString &dir, const QString &fileName, QString *name, qint64 *id) const
{
    if (dir != currentPath_)
        return false;
    *name = QFileInfo(fileName).fileName();
    // Events name a file while the application knows ids, hence the map by name. On false the id
    // is left unset, though the name may already be written.
    const auto found = fileIdByName_.constFind(*name);
    if (found == fileIdByName_.constEnd())
        return false;
    *id = *found;
    return true;
}

void FilesController::onCallbackFileRemoved(QString dir, QString fileName)
{
    QString name;
    qint64 id = 0;
    if (!listedFile(dir, fileName, &name, &id))
        return;
    // Sent while the record still exists, so that a directly connected receiver can still read it
    // by id.
    emit callbackFileWithIdRemoved(id);
    // The size has to be taken before the record is removed; afterwards the lookup would give a
    // default record.
    totalSize_ -= fileInfoById_.value(id).size;
    fileIdByName_.remove(name);
    fileInfoById_.remove(id);
}

void FilesController::onCallbackFileChanged(QString dir, QString fileName)
{
    QString name;
    qint64 id = 0;
    if (!listedFile(dir, fileName, &name, &id))
        return;
    const FileInfo info = fileSystem_->getFileInfo(dir + QLatin1Char('/') + name);
    // The total moves by the difference, so the old record must be read before it is overwritten:
    // a file growing from 10 to 25 takes a total of 100 to 115.
    totalSize_ += info.size - fileInfoById_.value(id).size;
    // Stored under the id the listing gave out, which is the one the application holds. The filter
    // is not applied again, so a listed file stays listed.
    fileInfoById_.insert(id, info);
    emit callbackFileWithIdChanged(id, true);
}

void FilesController::onCallbackDirectoryAdded(QString, QString)
{
    // Listings hold files only: a directory's arrival changes none of them.
}

void FilesController::onCallbackDirectoryRemoved(QString, QString)
{
    // As for an added directory: nothing listed depends on it.
}

} // namespace CoreApi

#include "moc_files_controller.cpp"
