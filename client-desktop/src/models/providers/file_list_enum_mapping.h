#pragma once

#include "models/abstract_file_list_model.h"

#include "core/controllers/api/files_generated_interface.h"

// The desktop's select and sort types and the core's carry the same numbers. A value outside them
// fails a debug check and maps to All, or to DateTime for a sort.
CoreApi::FileListSelectType mapToCoreSelectType(AbstractFileListModel::SelectType type);
CoreApi::FileListSortType mapToCoreSortType(AbstractFileListModel::SortType type);
AbstractFileListModel::SelectType mapFromCoreSelectType(CoreApi::FileListSelectType type);
AbstractFileListModel::SortType mapFromCoreSortType(CoreApi::FileListSortType type);
