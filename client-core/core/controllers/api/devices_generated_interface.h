#pragma once

#include "core/components/corecomponent.h"
#include "core/types/device_results.h"
#include "core/utils/delegate.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

namespace CoreApi {

// One device of the signed-in account, as the application shows it.
struct DeviceInfoData
{
    qint64 devHash = 0;
    QString name;
    QDateTime registered;
    QString ip;
    // 0 Linux, 1 Windows, 2 Mac, 3 Android, 4 and 5 iOS, 6 Linux again; 7 a platform the client
    // does not know.
    qint32 os = 0;

    bool operator==(const DeviceInfoData &other) const
    {
        return devHash == other.devHash && name == other.name && registered == other.registered && ip == other.ip
            && os == other.os;
    }
};

// The public devices API: the account's devices, removing one, renaming this one, and which one
// this is. Every operation answers its delegate once; it emits no signals.
//
// Lives on the core execution thread; the slots run there (the application queues them).
class DevicesGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using DeviceListDelegate = Delegate<CoreApi::DeviceListResult, const QList<CoreApi::DeviceInfoData> &>;
    using DeviceRemovedDelegate = Delegate<CoreApi::DeviceRemoveResult, long long>;
    using DeviceNameDelegate = Delegate<CoreApi::UpdateDeviceNameResult>;
    using DeviceCurrentDelegate = Delegate<long long>;

    using CoreComponent::CoreComponent;

    // Any thread: registers the delegate types under the names the slots spell them with, and the
    // record and result types.
    static void registerMetaTypes();

public slots:
    // Answers when the server does: this device first, the others in the server's order.
    virtual void requestDeviceList(DeviceListDelegate delegate) = 0;
    // Answers with the server's result and the hash asked for, whatever the result.
    virtual void requestRemoveDevice(qlonglong devHash, DeviceRemovedDelegate delegate) = 0;
    virtual void updateDeviceName(const QString &name, DeviceNameDelegate delegate) = 0;
    // Answers at once, without asking the server.
    virtual void currentDevice(DeviceCurrentDelegate delegate) = 0;
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::DeviceInfoData)
