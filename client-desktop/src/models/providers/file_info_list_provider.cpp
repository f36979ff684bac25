#include "models/providers/file_info_list_provider.h"

#include "base/gui_affinity.h"
#include "interfaces/i_file_repository.h"
#include "models/providers/file_list_enum_mapping.h"
#include "registry/registry.h"
#include "repositories/mapper.h"

FileInfoListProvider::FileInfoListProvider(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FileInfoListProvider"));
}

void FileInfoListProvider::requestData(const QUrl &directory, AbstractFileListModel::SelectType selectType)
{
    GUI_THREAD_ONLY();
    auto *repository = Registry::object<IFileRepository>();
    if (repository == nullptr)
        return;
    repository->requestFileInfoList(
        directory, mapToCoreSelectType(selectType), CoreApi::FileListSortType::DateTime, Qt::DescendingOrder,
        Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<CoreApi::FileInfo>>(
            this, &FileInfoListProvider::handleData));
}

void FileInfoListProvider::requestSortedData(const QUrl &directory, AbstractFileListModel::SelectType selectType,
                                             AbstractFileListModel::SortType sortType, Qt::SortOrder sortOrder)
{
    GUI_THREAD_ONLY();
    auto *repository = Registry::object<IFileRepository>();
    if (repository == nullptr)
        return;
    repository->requestSortedFileInfoIdList(
        directory, mapToCoreSelectType(selectType), mapToCoreSortType(sortType), sortOrder,
        Delegate<QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder, QList<qint64>>(
            this, &FileInfoListProvider::handleSortedData));
}

void FileInfoListProvider::handleData(QUrl directory, CoreApi::FileListSelectType selectType,
                                      CoreApi::FileListSortType sortType, Qt::SortOrder sortOrder,
                                      QList<CoreApi::FileInfo> files)
{
    GUI_THREAD_ONLY();
    auto *repository = Registry::object<IFileRepository>();
    if (repository == nullptr)
        return;
    QList<QSharedPointer<FileInfo>> records;
    records.reserve(files.size());
    for (const CoreApi::FileInfo &file : files) {
        QSharedPointer<FileInfo> record = repository->getFileInfoById(file.id);
        if (record.isNull())
            continue;
        record->markLoading();
        Mapper::map(record, file);
        records.append(record);
    }
    emit loaded(directory, mapFromCoreSelectType(selectType), mapFromCoreSortType(sortType), sortOrder, records);
}

void FileInfoListProvider::handleSortedData(QUrl directory, CoreApi::FileListSelectType selectType,
                                            CoreApi::FileListSortType sortType, Qt::SortOrder sortOrder,
                                            QList<qint64> ids)
{
    GUI_THREAD_ONLY();
    emit sorted(directory, mapFromCoreSelectType(selectType), mapFromCoreSortType(sortType), sortOrder, ids);
}

FilteredFileInfoListProvider::FilteredFileInfoListProvider(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("FilteredFileInfoListProvider"));
    setTimer(std::make_unique<QtDelayTimer>());
}

FilteredFileInfoListProvider::~FilteredFileInfoListProvider() = default;

void FilteredFileInfoListProvider::setTimer(std::unique_ptr<IDelayTimer> timer)
{
    timer_ = std::move(timer);
    // Queued: the query goes from the event loop, after whatever fired the timer has finished.
    connect(timer_.get(), &IDelayTimer::timeout, this, &FilteredFileInfoListProvider::performDelayedDataRequest,
            Qt::QueuedConnection);
}

void FilteredFileInfoListProvider::setFilterString(const QUrl &directory, AbstractFileListModel::SelectType selectType,
                                                   const QString &filter)
{
    GUI_THREAD_ONLY();
    if (selectTypeSet_ && directory == directory_ && selectType == selectType_ && filter == filterString_)
        return;
    directory_ = directory;
    selectType_ = selectType;
    selectTypeSet_ = true;
    filterString_ = filter;
    delayedRequestData();
}

void FilteredFileInfoListProvider::delayedRequestData()
{
    // Unlike the other search inputs an empty text is asked too: it throttles like any other.
    if (!timer_->isActive())
        timer_->start(IDelayTimer::kThrottleMs);
}

void FilteredFileInfoListProvider::performDelayedDataRequest()
{
    GUI_THREAD_ONLY();
    auto *repository = Registry::object<IFileRepository>();
    if (repository == nullptr || !selectTypeSet_)
        return;
    repository->requestFilteredFileInfoIdList(directory_, mapToCoreSelectType(selectType_), filterString_,
                                              Delegate<QUrl, CoreApi::FileListSelectType, QString, QList<qint64>>(
                                                  this, &FilteredFileInfoListProvider::handleResult));
}

void FilteredFileInfoListProvider::handleResult(QUrl directory, CoreApi::FileListSelectType selectType, QString filter,
                                                QList<qint64> ids)
{
    GUI_THREAD_ONLY();
    if (directory != directory_ || mapFromCoreSelectType(selectType) != selectType_ || filter != filterString_)
        return;
    emit loaded(directory, selectType_, ids);
}

#include "moc_file_info_list_provider.cpp"
