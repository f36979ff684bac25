#include "models/filelist/file_info_list_model.h"

#include "base/gui_affinity.h"
#include "base/int64.h"
#include "interfaces/i_file_repository.h"
#include "models/providers/file_info_list_provider.h"
#include "registry/registry.h"
#include "utils/app_utils.h"

#include "core/utils/dcheck.h"

#include <QLoggingCategory>
#include <QSet>

Q_LOGGING_CATEGORY(lcFileInfoListModel, "com.zorbel.models.FileInfoListModel")

namespace {

const QHash<int, QByteArray> &fileRoleNames()
{
    static const QHash<int, QByteArray> names {
        {AbstractFileListModel::FileIdRole, "fileId"},
        {AbstractFileListModel::TypeRole, "fileType"},
        {AbstractFileListModel::NameRole, "fileName"},
        {AbstractFileListModel::SizeRole, "fileSize"},
        {AbstractFileListModel::SuffixRole, "fileSuffix"},
        {AbstractFileListModel::ThumbnailUrlRole, "fileThumbnailUrl"},
        {AbstractFileListModel::LastModifiedRole, "fileLastModified"},
        {AbstractFileListModel::InitiatorIdRole, "fileInitiatorId"},
        {AbstractFileListModel::MessageId, "messageId"},
    };
    return names;
}

} // namespace

FileInfoListModel::FileInfoListModel(QObject *parent)
    : AbstractFileListModel(parent), provider_(new FileInfoListProvider(this))
{
    reset(true);
    connect(provider_, &FileInfoListProvider::loaded, this, &FileInfoListModel::handleDirectoryData);
    connect(provider_, &FileInfoListProvider::sorted, this, &FileInfoListModel::updateSorting);
    if (auto *repository = Registry::object<IFileRepository>()) {
        connect(repository, &IFileRepository::fileAdded, this, &FileInfoListModel::onFileAdded);
        connect(repository, &IFileRepository::fileRemoved, this, &FileInfoListModel::onFileRemoved);
        connect(repository, &IFileRepository::fileInfoDataChanged, this, &FileInfoListModel::onFileInfoDataChanged);
        connect(repository, &IFileRepository::sortInvalidated, this, &FileInfoListModel::onSortInvalidated);
    }
}

FileInfoListModel::~FileInfoListModel() = default;

int FileInfoListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ids_.size();
}

QVariant FileInfoListModel::data(const QModelIndex &index, int role) const
{
    const QSharedPointer<FileInfo> file = fileInfoByIndex(index);
    if (file.isNull())
        return {};
    switch (role) {
    case FileIdRole:
        return QVariant::fromValue(Int64(file->getId()));
    case TypeRole:
        return file->getType();
    case NameRole:
        return file->getName();
    case SizeRole:
        return QVariant::fromValue(Int64(file->getSize()));
    case SuffixRole:
        return AppUtils::getContentFileType(file->getName(), 4);
    case ThumbnailUrlRole:
        // A picture sent as a picture keeps its thumbnail with its message, not with its file.
        if (file->getThumbnailUrl().isEmpty() && file->messageId_ != 0 && AppUtils::isSupportedImage(file->getName()))
            return AppUtils::makeMessageThumbnailUrl(file->messageId_, false);
        return file->getThumbnailUrl();
    case LastModifiedRole:
        return file->getLastModified();
    case InitiatorIdRole:
        return QVariant::fromValue(Int64(file->getInitiatorId()));
    case MessageId:
        return QVariant::fromValue(Int64(file->messageId_));
    default:
        return {};
    }
}

QHash<int, QByteArray> FileInfoListModel::roleNames() const
{
    return fileRoleNames();
}

qint64 FileInfoListModel::fileIdByIndex(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= ids_.size())
        return 0;
    return ids_.at(index.row());
}

QSharedPointer<FileInfo> FileInfoListModel::fileInfoByIndex(const QModelIndex &index) const
{
    const qint64 id = fileIdByIndex(index);
    return id == 0 ? QSharedPointer<FileInfo>() : records_.value(id);
}

int FileInfoListModel::rowByFileId(qint64 id) const
{
    return ids_.indexOf(id);
}

QModelIndex FileInfoListModel::indexByFileId(qint64 id) const
{
    const int row = rowByFileId(id);
    return row < 0 ? QModelIndex() : index(row, 0);
}

void FileInfoListModel::setSortType(SortType sortType)
{
    if (sortType_ == sortType)
        return;
    sortType_ = sortType;
    emit sortTypeChanged(sortType_);
}

void FileInfoListModel::setSortOrder(Qt::SortOrder sortOrder)
{
    if (sortOrder_ == sortOrder)
        return;
    sortOrder_ = sortOrder;
    emit sortOrderChanged(sortOrder_);
}

void FileInfoListModel::reset(bool requestedToo)
{
    initialized_ = false;
    setSortType(DateTime);
    setSortOrder(Qt::DescendingOrder);
    if (requestedToo) {
        requestedSortType_ = DateTime;
        requestedSortOrder_ = Qt::DescendingOrder;
    }
    if (!ids_.isEmpty()) {
        beginResetModel();
        ids_.clear();
        records_.clear();
        endResetModel();
    }
    records_.clear();
}

void FileInfoListModel::setRootDirectory(const QUrl &rootDirectory)
{
    GUI_THREAD_ONLY();
    if (rootDirectory == rootDirectory_)
        return;
    qCDebug(lcFileInfoListModel) << Q_FUNC_INFO << rootDirectory;
    rootDirectory_ = rootDirectory;
    reset(true);
    provider_->requestData(rootDirectory_, selectType_);
    emit rootDirectoryChanged(rootDirectory_);
}

void FileInfoListModel::handleDirectoryData(const QUrl &directory, SelectType selectType, SortType sortType,
                                            Qt::SortOrder sortOrder, const QList<QSharedPointer<FileInfo>> &files)
{
    GUI_THREAD_ONLY();
    if (directory != rootDirectory_ || selectType != selectType_) {
        qCWarning(lcFileInfoListModel) << "handleDirectoryData"
                                       << "is ignored due to model params differ";
        return;
    }
    if (initialized_ || !ids_.isEmpty()) {
        DCHECK(!initialized_) << "Must be in uninitialized state";
        qCWarning(lcFileInfoListModel) << "handleDirectoryData"
                                       << "is ignored due to logic error";
        return;
    }
    setSortType(sortType);
    setSortOrder(sortOrder);
    QList<qint64> ids;
    for (const QSharedPointer<FileInfo> &file : files) {
        if (file.isNull())
            continue;
        const qint64 id = file->getId();
        // The core lists a file once; a repeated id would make two rows of one record.
        if (!records_.contains(id))
            ids.append(id);
        records_.insert(id, file);
    }
    if (!ids.isEmpty()) {
        beginInsertRows(QModelIndex(), 0, ids.size() - 1);
        ids_ = ids;
        endInsertRows();
    }
    initialized_ = true;
    emit initialized();
    // A list asked again after a stale order comes newest first: the order asked for follows.
    if (requestedSortType_ != sortType_ || requestedSortOrder_ != sortOrder_)
        requestSort(requestedSortType_, requestedSortOrder_);
}

void FileInfoListModel::sort(int sortType, Qt::SortOrder order)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcFileInfoListModel) << "sort"
                                       << "is ignored due to logic error";
        return;
    }
    requestSort(static_cast<SortType>(sortType), order);
}

void FileInfoListModel::requestSort(SortType sortType, Qt::SortOrder sortOrder)
{
    requestedSortType_ = sortType;
    requestedSortOrder_ = sortOrder;
    provider_->requestSortedData(rootDirectory_, selectType_, sortType, sortOrder);
}

void FileInfoListModel::updateSorting(const QUrl &directory, SelectType selectType, SortType sortType,
                                      Qt::SortOrder sortOrder, const QList<qint64> &ids)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcFileInfoListModel) << "updateSorting"
                                       << "is ignored in uninitialized state";
        return;
    }
    if (directory != rootDirectory_ || selectType != selectType_) {
        qCWarning(lcFileInfoListModel) << "updateSorting"
                                       << "is ignored due to model params differ";
        return;
    }
    if (sortType == sortType_ && sortOrder == sortOrder_) {
        qCDebug(lcFileInfoListModel) << "updateSorting"
                                     << "is ignored due to model params same";
        return;
    }
    // An answer to an older request than the last one asked is not the order the user wants.
    if (sortType != requestedSortType_ || sortOrder != requestedSortOrder_) {
        qCDebug(lcFileInfoListModel) << "updateSorting"
                                     << "is ignored due to a newer request";
        return;
    }
    const QSet<qint64> answered(ids.cbegin(), ids.cend());
    const QSet<qint64> shown(ids_.cbegin(), ids_.cend());
    if (ids.size() != ids_.size() || answered != shown) {
        // Rows without records, or records without rows, would follow: the rows are behind the
        // core, so the whole list is asked again and this order after it.
        qCWarning(lcFileInfoListModel) << "updateSorting"
                                       << "is ignored due to logic error"
                                       << "the list is asked again";
        reset(false);
        provider_->requestData(rootDirectory_, selectType_);
        return;
    }
    emit layoutAboutToBeChanged({QPersistentModelIndex()}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    QList<qint64> persistentIds;
    persistentIds.reserve(persistent.size());
    for (const QModelIndex &index : persistent)
        persistentIds.append(fileIdByIndex(index));
    ids_ = ids;
    setSortType(sortType);
    setSortOrder(sortOrder);
    QHash<qint64, int> rows;
    rows.reserve(ids_.size());
    for (int row = 0; row < ids_.size(); ++row)
        rows.insert(ids_.at(row), row);
    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (const qint64 id : qAsConst(persistentIds)) {
        const auto row = rows.constFind(id);
        moved.append(row == rows.cend() ? QModelIndex() : index(*row, 0));
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({QPersistentModelIndex()}, QAbstractItemModel::VerticalSortHint);
}

bool FileInfoListModel::appendFileInfoId(qint64 id)
{
    if (!initialized_) {
        qCWarning(lcFileInfoListModel) << "appendFileInfoId"
                                       << "is ignored in uninitialized state";
        return false;
    }
    if (ids_.contains(id)) {
        DCHECK(false) << "FileInfo has been already presented in model";
        qCWarning(lcFileInfoListModel) << "appendFileInfoId"
                                       << "fileId#" << id << "ignored due to logic error";
        return false;
    }
    beginInsertRows(QModelIndex(), ids_.size(), ids_.size());
    ids_.append(id);
    endInsertRows();
    return true;
}

bool FileInfoListModel::removeFileInfoId(qint64 id)
{
    if (!initialized_) {
        qCWarning(lcFileInfoListModel) << "removeFileInfoId"
                                       << "is ignored in uninitialized state";
        return false;
    }
    const int row = ids_.indexOf(id);
    if (row < 0) {
        DCHECK(false) << "FileInfo must be presented in model";
        qCWarning(lcFileInfoListModel) << "removeFileInfoId"
                                       << "fileId#" << id << "ignored due to logic error";
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row);
    ids_.removeAt(row);
    endRemoveRows();
    return true;
}

void FileInfoListModel::onFileAdded(const QSharedPointer<FileInfo> &fileInfo)
{
    GUI_THREAD_ONLY();
    if (fileInfo.isNull())
        return;
    if (!appendFileInfoId(fileInfo->getId()))
        return;
    records_.insert(fileInfo->getId(), fileInfo);
    requestSort(requestedSortType_, requestedSortOrder_);
}

void FileInfoListModel::onFileRemoved(const QSharedPointer<FileInfo> &fileInfo)
{
    GUI_THREAD_ONLY();
    if (fileInfo.isNull())
        return;
    if (removeFileInfoId(fileInfo->getId()))
        records_.remove(fileInfo->getId());
}

void FileInfoListModel::onFileInfoDataChanged(const QSharedPointer<FileInfo> &fileInfo)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcFileInfoListModel) << "onFileInfoDataChanged"
                                       << "signal is ignored in uninitialized state";
        return;
    }
    if (fileInfo.isNull())
        return;
    const int row = ids_.indexOf(fileInfo->getId());
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, 0), {});
}

void FileInfoListModel::onSortInvalidated()
{
    GUI_THREAD_ONLY();
    if (initialized_)
        requestSort(requestedSortType_, requestedSortOrder_);
}

void FileInfoListModel::remove(const QModelIndexList &indexes)
{
    GUI_THREAD_ONLY();
    if (!initialized_) {
        qCWarning(lcFileInfoListModel) << "remove"
                                       << "is ignored in uninitialized state";
        return;
    }
    QList<qint64> ids;
    for (const QModelIndex &index : indexes) {
        const qint64 id = fileIdByIndex(index);
        if (id != 0)
            ids.append(id);
    }
    if (ids.isEmpty())
        return;
    if (auto *repository = Registry::object<IFileRepository>())
        repository->requestRemoveFiles(QUrl(rootDirectory_.path(QUrl::FullyDecoded)), ids);
}

#include "moc_file_info_list_model.cpp"
