#pragma once

#include <QDebug>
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
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace();
    switch (reason) {
    case ReauthorizeReason::CertificatesExpired:
        return debug << "CertificatesExpired";
    case ReauthorizeReason::DeviceSessionRemovedByMe:
        return debug << "DeviceSessionRemovedByMe";
    case ReauthorizeReason::UnknownError:
        return debug << "UnknownError";
    }
    return debug << "::CoreApi::ReauthorizeReason(<Invalid>)";
}

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::ReauthorizeReason)
