#pragma once

#include "core/types/op_result.h"
#include "core/utils/delegate.h"

namespace CoreApi {

// The answer of an operation that either ran or did not; shared by the API root and the areas.
using OpResultDelegate = Delegate<CoreApi::OpResult>;

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::OpResultDelegate)
