#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>

namespace CoreApi {

// The result code of the public API's getters: whether the id named something.
enum class APIResult : int {
    Ok = 0,
    InvalidId = 1,
};

inline QDebug operator<<(QDebug debug, APIResult value)
{
    static const char *const names[] = {"Ok", "InvalidId"};
    return printEnumByName(debug, value, "APIResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::APIResult)
