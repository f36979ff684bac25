#include "models/filelist/filtered_file_info_list_model.h"

#include "base/gui_affinity.h"
#include "models/filelist/file_info_list_model.h"
#include "models/providers/file_info_list_provider.h"
#include "utils/io_utils.h"

#include "core/utils/dcheck.h"

namespace {

bool isBareName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

FilteredFileInfoListModel::FilteredFileInfoListModel(QObject *parent)
    : QSortFilterProxyModel(parent), provider_(new FilteredFileInfoListProvider(this))
{
    setObjectName(QStringLiteral("FilteredFileInfoListModel"));
    setDynamicSortFilter(false);
    connect(provider_, &FilteredFileInfoListProvider::loaded, this, &FilteredFileInfoListModel::setVisibleFileInfos);
}

FilteredFileInfoListModel::~FilteredFileInfoListModel() = default;

QString FilteredFileInfoListModel::filterString() const
{
    return hasPendingFilter_ ? pendingFilter_ : provider_->filterString();
}

void FilteredFileInfoListModel::setSourceModel(QAbstractItemModel *sourceModel)
{
    GUI_THREAD_ONLY();
    auto *model = qobject_cast<FileInfoListModel *>(sourceModel);
    if (sourceModel != nullptr && model == nullptr) {
        DCHECK(false) << "Source model must be FileInfoListModel";
        return;
    }
    disconnect(sourceInitialized_);
    source_ = model;
    QSortFilterProxyModel::setSourceModel(model);
    if (source_ != nullptr)
        sourceInitialized_
            = connect(source_, &FileInfoListModel::initialized, this, &FilteredFileInfoListModel::onSourceInitialized);
}

void FilteredFileInfoListModel::setFilterString(const QString &filter)
{
    GUI_THREAD_ONLY();
    if (source_ == nullptr || !source_->isInitialized()) {
        // Kept, and applied once the source has its list.
        pendingFilter_ = filter;
        hasPendingFilter_ = true;
        return;
    }
    hasPendingFilter_ = false;
    pendingFilter_.clear();
    applyFilter(filter);
}

void FilteredFileInfoListModel::applyFilter(const QString &filter)
{
    provider_->setFilterString(source_->rootDirectory(), source_->selectType(), filter);
    setVisibleFileInfos(source_->rootDirectory(), source_->selectType(), {});
}

void FilteredFileInfoListModel::onSourceInitialized()
{
    // A new directory's list: the text stands for it too, the pending one or the last applied.
    const QString filter = filterString();
    hasPendingFilter_ = false;
    pendingFilter_.clear();
    if (filter.isEmpty() && !provider_->filterEnabled())
        return;
    applyFilter(filter);
}

void FilteredFileInfoListModel::setVisibleFileInfos(const QUrl &directory, AbstractFileListModel::SelectType selectType,
                                                    const QList<qint64> &ids)
{
    GUI_THREAD_ONLY();
    if (source_ == nullptr || directory != source_->rootDirectory() || selectType != source_->selectType())
        return;
    acceptedIds_ = QSet<qint64>(ids.cbegin(), ids.cend());
    invalidateFilter();
}

void FilteredFileInfoListModel::remove(const QModelIndexList &indexes)
{
    GUI_THREAD_ONLY();
    if (source_ == nullptr)
        return;
    QModelIndexList mapped;
    mapped.reserve(indexes.size());
    for (const QModelIndex &index : indexes)
        mapped.append(mapToSource(index));
    source_->remove(mapped);
}

Int64 FilteredFileInfoListModel::totalSize() const
{
    if (source_ == nullptr)
        return 0;
    qint64 total = 0;
    for (int row = 0; row < rowCount(); ++row) {
        const QVariant value = source_->data(mapToSource(index(row, 0)), AbstractFileListModel::SizeRole);
        const qint64 size = value.canConvert<Int64>() ? value.value<Int64>().value() : 0;
        if (size >= 0)
            total += size;
    }
    return total;
}

QVariant FilteredFileInfoListModel::initiatorId(const QModelIndex &index) const
{
    if (source_ == nullptr)
        return {};
    return source_->data(mapToSource(index), AbstractFileListModel::InitiatorIdRole);
}

QVariantList FilteredFileInfoListModel::filePathList(const QModelIndexList &indexes) const
{
    QVariantList paths;
    if (source_ == nullptr)
        return paths;
    const QUrl root = source_->rootDirectory();
    const QString rootPath = root.path(QUrl::FullyDecoded);
    for (const QModelIndex &index : indexes) {
        const QString name = source_->data(mapToSource(index), AbstractFileListModel::NameRole).toString();
        if (!isBareName(name))
            continue;
        QUrl url;
        url.setScheme(root.scheme());
        url.setPath(rootPath + QLatin1Char('/') + IoUtils::escapeFileName(name), QUrl::DecodedMode);
        paths.append(url);
    }
    return paths;
}

bool FilteredFileInfoListModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (source_ == nullptr)
        return false;
    if (!provider_->filterEnabled())
        return true;
    const QModelIndex index = source_->index(sourceRow, 0, sourceParent);
    if (!acceptedIds_.isEmpty())
        return acceptedIds_.contains(source_->fileIdByIndex(index));
    if (!index.isValid())
        return false;
    return source_->data(index, AbstractFileListModel::NameRole)
        .toString()
        .contains(provider_->filterString(), Qt::CaseInsensitive);
}

#include "moc_filtered_file_info_list_model.cpp"
