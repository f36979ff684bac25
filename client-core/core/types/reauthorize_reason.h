/*
 * Numbers the reasons for a forced sign-in, prints them by name and registers them with Qt's
 * metatypes.
 */
#pragma once

#include "core/types/enum_printing.h"

#include <QMetaType>

namespace CoreApi {

// Why the user has to sign in again.
enum class ReauthorizeReason : qint32 {
    CertificatesExpired = 0,
    DeviceSessionRemovedByMe = 1,
    UnknownError = 2,
};

inline QDebug operator<<(QDebug debug, ReauthorizeReason reason)
{
    // Names stand at their enumerator's value: 1 is DeviceSessionRemovedByMe.
    static const char *const names[] = {"CertificatesExpired", "DeviceSessionRemovedByMe", "UnknownError"};
    return printEnumByName(debug, reason, "ReauthorizeReason", names);
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ReauthorizeReason)
