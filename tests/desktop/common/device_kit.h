#pragma once

#include "fake_core_kit.h"
#include "scoped_client_root.h"
#include "services/device_service.h"

#include "core/controllers/api/devices_generated_interface.h"

#include <QDateTime>
#include <QList>
#include <QVariant>

#include <memory>

// The device service over the fake kit's devices API, handed to the list models and presenters as
// the application root does. The fake answers as told: this device's id, the list, removals.
// Test (GUI) thread.
struct DeviceKit
{
    DeviceKit() : root(sourcesFor(&service)) { }

    static ClientRoot::Sources sourcesFor(IDeviceService *devices)
    {
        ClientRoot::Sources sources;
        sources.deviceService = [devices] { return devices; };
        return sources;
    }

    // A device of the core's list; the platform code is the core's (0 Linux, 1 Windows, 2 macOS,
    // 3 Android, 4 and 5 iOS).
    static CoreApi::DeviceInfoData info(qint64 id, const QString &name, const QString &ip = QString(), int code = 0,
                                        const QDateTime &registered
                                        = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC))
    {
        CoreApi::DeviceInfoData data;
        data.devHash = id;
        data.name = name;
        data.ip = ip;
        data.os = code;
        data.registered = registered;
        return data;
    }

    static QVariantList listAnswer(const QList<CoreApi::DeviceInfoData> &devices)
    {
        return {QVariant::fromValue(CoreApi::DeviceListResult::Ok), QVariant::fromValue(devices)};
    }

    // The next list requests answer that list; the current-id requests that id.
    void tellList(const QList<CoreApi::DeviceInfoData> &devices)
    {
        devices_->tell(QStringLiteral("requestDeviceList"), listAnswer(devices));
    }
    void tellCurrent(qint64 id)
    {
        devices_->tell(QStringLiteral("currentDevice"), {QVariant::fromValue<long long>(id)});
    }

    FakeCoreKit kit;
    const std::shared_ptr<FakeDevicesManager> devices_ = kit.devicesManager();
    DeviceService service {[devices = devices_] { return devices; }};
    ScopedClientRoot root;
};
