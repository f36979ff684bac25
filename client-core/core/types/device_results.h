#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>

namespace CoreApi {

// The outcomes of the device requests. A local failure of the connection (dropped, timed out, not
// signed in) is a network error; every other refusal is unknown.
enum class DeviceListResult : int {
    Ok = 0,
    UnknownError = 1,
    NetworkError = 2,
};

enum class DeviceRemoveResult : int {
    Ok = 0,
    InvalidId = 1, // the server knows no device of that hash
    UnknownError = 2,
    NetworkError = 3,
};

enum class UpdateDeviceNameResult : int {
    Ok = 0,
    UnknownError = 1,
    NetworkError = 2,
};

inline QDebug operator<<(QDebug debug, DeviceListResult value)
{
    static const char *const names[] = {"Ok", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "DeviceListResult", names);
}

inline QDebug operator<<(QDebug debug, DeviceRemoveResult value)
{
    static const char *const names[] = {"Ok", "InvalidId", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "DeviceRemoveResult", names);
}

inline QDebug operator<<(QDebug debug, UpdateDeviceNameResult value)
{
    static const char *const names[] = {"Ok", "UnknownError", "NetworkError"};
    return printEnumByName(debug, value, "UpdateDeviceNameResult", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::DeviceListResult)
Q_DECLARE_METATYPE(CoreApi::DeviceRemoveResult)
Q_DECLARE_METATYPE(CoreApi::UpdateDeviceNameResult)
