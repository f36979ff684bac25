#pragma once

#include "core/types/api_result.h"

#include <QList>
#include <QMetaType>

namespace CoreApi {

// A getter's list of ids, empty with InvalidId.
struct Int64ListResult
{
    APIResult result = APIResult::InvalidId;
    QList<qint64> value;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::Int64ListResult)
