#include "models/providers/file_list_enum_mapping.h"

#include "core/utils/dcheck.h"

namespace {

constexpr unsigned kSelectTypeCount = 6;
constexpr unsigned kSortTypeCount = 4;

// Unsigned, so that a negative value is out of range too.
bool inRange(int value, unsigned count)
{
    return static_cast<unsigned>(value) < count;
}

} // namespace

CoreApi::FileListSelectType mapToCoreSelectType(AbstractFileListModel::SelectType type)
{
    if (!inRange(type, kSelectTypeCount)) {
        DCHECK(false) << "Enum changed";
        return CoreApi::FileListSelectType::All;
    }
    return static_cast<CoreApi::FileListSelectType>(type);
}

CoreApi::FileListSortType mapToCoreSortType(AbstractFileListModel::SortType type)
{
    if (!inRange(type, kSortTypeCount)) {
        DCHECK(false) << "Enum changed";
        return CoreApi::FileListSortType::DateTime;
    }
    return static_cast<CoreApi::FileListSortType>(type);
}

AbstractFileListModel::SelectType mapFromCoreSelectType(CoreApi::FileListSelectType type)
{
    if (!inRange(static_cast<int>(type), kSelectTypeCount)) {
        DCHECK(false) << "Core enum changed";
        return AbstractFileListModel::All;
    }
    return static_cast<AbstractFileListModel::SelectType>(type);
}

AbstractFileListModel::SortType mapFromCoreSortType(CoreApi::FileListSortType type)
{
    if (!inRange(static_cast<int>(type), kSortTypeCount)) {
        DCHECK(false) << "Core enum changed";
        return AbstractFileListModel::DateTime;
    }
    return static_cast<AbstractFileListModel::SortType>(type);
}
