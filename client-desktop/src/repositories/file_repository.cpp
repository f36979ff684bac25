#include "repositories/file_repository.h"

#include "base/gui_affinity.h"
#include "repositories/mapper.h"
#include "utils/app_utils.h"

#include "core/utils/dcheck.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>

namespace {

// Debug lines only where the logging rules ask for them.
Q_LOGGING_CATEGORY(lcFileRepository, "app.fileRepository", QtWarningMsg)

constexpr int kCacheCapacity = 1000;

using Files = CoreApi::FilesGeneratedInterface;

// The core's thread. The ids of a directory's listing, empty for a directory the core cannot list.
QList<qint64> listedIds(Files &files, const QUrl &directory, const QString &filter,
                        CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType)
{
    const CoreApi::Int64ListResult listed
        = files.getFilesIdsList(directory.path(QUrl::FullyDecoded), filter, selectType, sortType);
    return listed.result == CoreApi::APIResult::Ok ? listed.value : QList<qint64>();
}

// The core puts the greatest key first; an ascending list is that order turned round.
QList<qint64> sortedIds(Files &files, const QUrl &directory, CoreApi::FileListSelectType selectType,
                        CoreApi::FileListSortType sortType, Qt::SortOrder sortOrder)
{
    QList<qint64> ids = listedIds(files, directory, QString(), selectType, sortType);
    if (sortOrder == Qt::AscendingOrder)
        std::reverse(ids.begin(), ids.end());
    return ids;
}

} // namespace

FileRepository::FileRepository(std::shared_ptr<CoreApi::ApiGeneratedInterface> coreApi, QObject *parent)
    : IFileRepository(parent), fileCache_(kCacheCapacity), core_(coreApi, lifetime_.share(), this, "FileRepository")
{
    coreApi.reset();
    setObjectName(QStringLiteral("FileRepository"));
    makeConnections();
}

// The core's file events are read on its thread while this object is deleted on the GUI thread: a
// slot in progress finishes first, none follows.
FileRepository::~FileRepository()
{
    lifetime_.end();
}

QString FileRepository::getContainerFSScheme()
{
    return makeContainerChatDirectory(0).scheme();
}

QUrl FileRepository::makeContainerChatDirectory(qint64 chatId)
{
    // The utilities' URL is the one definition, which QML reaches there too.
    return AppUtils::getContainerChatDirectory(chatId);
}

void FileRepository::makeConnections()
{
    const auto files = core_.reach(CoreAreas::files);
    if (!files)
        return;
    using R = FileRepository;
    // An insert or a change is read where the core emits it; a removal needs no read.
    connect(files.get(), &Files::callbackFileWithIdRemoved, this, &R::onCallbackFileWithIdRemoved,
            Qt::QueuedConnection);
    connect(files.get(), &Files::callbackFileWithIdInserted, this,
            core_.guard(this, &R::onCallbackFileWithIdInserted_nonGUI), Qt::DirectConnection);
    connect(files.get(), &Files::callbackFileWithIdChanged, this,
            core_.guard(this, &R::onCallbackFileWithIdChanged_nonGUI), Qt::DirectConnection);
}

QSharedPointer<FileInfo> FileRepository::getFileInfoById(qint64 id)
{
    GUI_THREAD_ONLY();
    if (id == 0) {
        qCCritical(lcFileRepository) << Q_FUNC_INFO << "Invalid request";
        return nullptr;
    }
    return fileCache_.findOrMake(id);
}

QSharedPointer<FileInfo> FileRepository::findFile(qint64 id) const
{
    GUI_THREAD_ONLY();
    return fileCache_.find(id);
}

bool FileRepository::addFile(FileInfo *info)
{
    GUI_THREAD_ONLY();
    return fileCache_.add(info);
}

void FileRepository::clearCache()
{
    GUI_THREAD_ONLY();
    fileCache_.clear();
}

QString FileRepository::registerImageDescriptor(const ImageDescriptor &descriptor)
{
    GUI_THREAD_ONLY();
    imageDescriptors_.insert(descriptor.fileName, descriptor);
    return descriptor.fileName;
}

void FileRepository::unregisterImageDescriptor(const QString &key)
{
    GUI_THREAD_ONLY();
    imageDescriptors_.remove(key);
}

ImageDescriptor FileRepository::getImageDescriptor(const QString &key)
{
    GUI_THREAD_ONLY();
    return imageDescriptors_.value(key);
}

// Each request's answer runs on the core's thread with the files area, or at once with null when
// the core is gone: either way its delegate is answered, with an empty result without the area.
template<typename Answer> static void answerFromCore(const CoreSide<FileRepository> &core, Answer answer)
{
    if (!core.run(CoreAreas::files, answer))
        answer(nullptr);
}

void FileRepository::requestFileThumbnail(qint64 fileId, Delegate<qint64, QByteArray> delegate) const
{
    GUI_THREAD_ONLY();
    answerFromCore(core_, [fileId, delegate](Files *files) {
        delegate(fileId, files != nullptr ? files->getThumbnailById(fileId) : QByteArray());
    });
}

void FileRepository::requestFileInfoList(
    const QUrl &directory, CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType,
    Qt::SortOrder sortOrder,
    Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<CoreApi::FileInfo>>
        delegate) const
{
    GUI_THREAD_ONLY();
    answerFromCore(core_, [directory, selectType, sortType, sortOrder, delegate](Files *files) {
        QList<CoreApi::FileInfo> records;
        if (files != nullptr) {
            // One posted function: the records are the listing's, which a later listing replaces.
            const QList<qint64> ids = sortedIds(*files, directory, selectType, sortType, sortOrder);
            records.reserve(ids.size());
            for (const qint64 id : ids)
                records.append(fetchFileInfoData_nonGUI(id, files));
        }
        delegate(directory, selectType, sortType, sortOrder, records);
    });
}

void FileRepository::requestSortedFileInfoIdList(
    const QUrl &directory, CoreApi::FileListSelectType selectType, CoreApi::FileListSortType sortType,
    Qt::SortOrder sortOrder,
    Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<qint64>> delegate) const
{
    GUI_THREAD_ONLY();
    answerFromCore(core_, [directory, selectType, sortType, sortOrder, delegate](Files *files) {
        delegate(directory, selectType, sortType, sortOrder,
                 files != nullptr ? sortedIds(*files, directory, selectType, sortType, sortOrder) : QList<qint64>());
    });
}

void FileRepository::requestFilteredFileInfoIdList(
    const QUrl &directory, CoreApi::FileListSelectType selectType, const QString &filter,
    Delegate<QUrl, CoreApi::FileListSelectType, QString, QList<qint64>> delegate) const
{
    GUI_THREAD_ONLY();
    answerFromCore(core_, [directory, selectType, filter, delegate](Files *files) {
        // A filtered list is always by date, newest first, whatever the list shows otherwise.
        delegate(directory, selectType, filter,
                 files != nullptr
                     ? listedIds(*files, directory, filter, selectType, CoreApi::FileListSortType::DateTime)
                     : QList<qint64>());
    });
}

void FileRepository::requestRemoveFiles(const QUrl &directory, const QList<qint64> &fileIds) const
{
    GUI_THREAD_ONLY();
    core_.run(CoreAreas::files, [path = directory.path(QUrl::FullyDecoded), fileIds](Files *files) {
        if (files == nullptr)
            return;
        for (const qint64 id : fileIds) {
            // An id outside the core's listing has no name, and nothing of it is removed.
            const CoreApi::FileInfo info = files->getFileInfoById(id);
            if (!info.name.isEmpty())
                files->removeFile(path + QLatin1Char('/') + info.name);
        }
    });
}

void FileRepository::requestUnusedFilePath(const QString &stem, const QString &extension,
                                           Delegate<QString> delegate) const
{
    GUI_THREAD_ONLY();
    answerFromCore(core_, [stem, extension, delegate](Files *files) {
        if (files == nullptr) {
            delegate(QString());
            return;
        }
        // One posted function: no other request of this repository runs between the tests. A
        // directory that answers every name as taken gives up rather than spin.
        constexpr int kLastNumber = 10000;
        QString path = stem + extension;
        for (int number = 2; files->fileExist(path); ++number) {
            if (number > kLastNumber) {
                delegate(QString());
                return;
            }
            path = stem + QLatin1Char('-') + QString::number(number) + extension;
        }
        delegate(path);
    });
}

CoreApi::FileInfo FileRepository::fetchFileInfoData_nonGUI(qint64 id, Files *files)
{
    if (files == nullptr)
        return {};
    DCHECK(QThread::currentThread() == files->thread()) << "Can't fetch data from non-core thread";
    return files->getFileInfoById(id);
}

void FileRepository::onCallbackFileWithIdRemoved(qlonglong fileId)
{
    GUI_THREAD_ONLY();
    DCHECK(fileId != 0) << "Invalid fileInfoId";
    // The record stays cached with its last data; for id 0 the signal carries null.
    emit fileRemoved(getFileInfoById(fileId));
}

void FileRepository::onCallbackFileWithIdInserted_nonGUI(qlonglong fileId)
{
    onFileEvent_nonGUI(fileId, FileEvent::Inserted, false);
}

void FileRepository::onCallbackFileWithIdChanged_nonGUI(qlonglong fileId, bool dirtySort)
{
    onFileEvent_nonGUI(fileId, FileEvent::Changed, dirtySort);
}

void FileRepository::onFileEvent_nonGUI(qint64 fileId, FileEvent event, bool dirtySort)
{
    core_.readNow(CoreAreas::files,
                  onlyWithArea([fileId](Files &files) { return fetchFileInfoData_nonGUI(fileId, &files); }),
                  [event, dirtySort](FileRepository &repository, const CoreApi::FileInfo &info) {
                      repository.applyEvent(info, event, dirtySort);
                  });
}

void FileRepository::applyEvent(const CoreApi::FileInfo &info, FileEvent event, bool dirtySort)
{
    GUI_THREAD_ONLY();
    DCHECK(info.id != 0) << "Invalid fileInfoId";
    if (info.id == 0)
        return;
    const QSharedPointer<FileInfo> file = getFileInfoById(info.id);
    file->markLoading();
    Mapper::map(file, info);
    if (event == FileEvent::Inserted) {
        emit fileAdded(file);
        return;
    }
    emit fileInfoDataChanged(file);
    if (dirtySort)
        emit sortInvalidated();
}

#include "moc_file_repository.cpp"
