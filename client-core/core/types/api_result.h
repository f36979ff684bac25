#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>

namespace CoreApi {

// The result code of the public API's getters: whether the id named something.
enum class APIResult : int {
    Ok = 0,
    InvalidId = 1,
    // The contact is known, but by no credential of a registered user to send to.
    NoRegisteredCredential = 2,
};

inline QDebug operator<<(QDebug debug, APIResult value)
{
    static const char *const names[] = {"Ok", "InvalidId", "NoRegisteredCredential"};
    return printEnumByName(debug, value, "APIResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::APIResult)
