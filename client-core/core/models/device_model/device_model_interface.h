#pragma once

#include "core/components/corecomponent.h"
#include "core/models/device_model/device_model_results.h"
#include "core/network/frontend_protocol_records.h"
#include "core/types/account_types.h"

#include <QList>
#include <QString>

#include <functional>

namespace CoreApi {

// The account's devices as the server keeps them, and this device's own identity. Each request
// calls its continuation once, when the server's answer (or the connection's failure) comes.
// Component's thread (the core execution thread): every operation, and the continuations.
class DeviceModelInterface : public CoreComponent
{
    Q_OBJECT
public:
    using DeviceListContinuation = std::function<void(CoreApi::DeviceListResult, const QList<DeviceInfo> &)>;
    using DeviceRemoveContinuation = std::function<void(CoreApi::DeviceRemoveResult)>;
    using UpdateDeviceNameContinuation = std::function<void(CoreApi::UpdateDeviceNameResult)>;

    using CoreComponent::CoreComponent;

    virtual void requestDeviceList(DeviceListContinuation continuation) = 0;
    virtual void requestRemoveDevice(quint64 deviceHash, DeviceRemoveContinuation continuation) = 0;
    // The name goes to the server as UTF-8, an empty one too.
    virtual void requestUpdateDeviceName(const QString &name, UpdateDeviceNameContinuation continuation) = 0;
    // The hash stays the same for the life of the container; name and unique hash are read anew.
    virtual CoreApi::DeviceIdent createCurrentDeviceIdent() = 0;

signals:
    void callbackErrorOccured();
};

} // namespace CoreApi
