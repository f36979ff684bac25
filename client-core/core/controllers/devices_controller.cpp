/*
 * Passes the application's device requests to the device model and turns its answers into the
 * application's records. A list, removal or rename request captures its delegate in a
 * continuation, which calls it with the outcome once the model answers, while the current device's
 * hash is read and delivered at once. Platform bytes go through a fixed table and texts are cut at
 * their first zero byte. The controller keeps no state but the shared model, which doInitialize
 * checks before the base class initializes.
 */
#include "core/controllers/devices_controller.h"

#include "core/models/device_model/device_model_interface.h"
#include "core/utils/corethread.h"

#include <QDebug>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcDevicesController, "c.devcs.cn")

namespace {

constexpr qint32 kUnknownPlatform = 7;

QByteArray upToZero(const QByteArray &bytes)
{
    // indexOf gives -1 when there is no zero byte, and the bytes then pass whole; a leading zero
    // gives an empty text.
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

} // namespace

DevicesController::DevicesController(const std::shared_ptr<CoreThread> &thread,
                                     std::shared_ptr<DeviceModelInterface> deviceModel)
    : DevicesGeneratedInterface(true), deviceModel_(std::move(deviceModel))
{
    registerMetaTypes();
    // Without a thread the controller stays on the one that built it.
    if (thread)
        moveToThread(thread.get());
}

bool DevicesController::doInitialize()
{
    return dependenciesReady(deviceModel_) && DevicesGeneratedInterface::doInitialize();
}

qint32 DevicesController::platformCode(qint8 serverByte)
{
    // The server's values skip 4 while the application's codes have no gap, so the offset grows
    // from one to two: 3 gives 2, but 5 gives 3.
    switch (serverByte) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 3:
        return 2;
    case 5:
        return 3;
    case 6:
        return 4;
    case 7:
        return 5;
    case 8:
        return 6;
    default:
        // 4 and anything past the table: the desktop shows codes above 6 as an unknown platform.
        return kUnknownPlatform;
    }
}

DeviceInfoData DevicesController::toDeviceInfoData(const DeviceInfo &device)
{
    DeviceInfoData data;
    data.devHash = qint64(device.devHash);
    data.name = QString::fromUtf8(upToZero(device.name));
    data.registered = device.registered;
    data.ip = QString::fromLatin1(upToZero(device.ip));
    data.os = platformCode(device.os);
    return data;
}

void DevicesController::requestDeviceList(DeviceListDelegate delegate)
{
    // Read before the request, so that the continuation carries what it needs by value and does
    // not touch the controller.
    const qint64 currentHash = deviceModel_->createCurrentDeviceIdent().deviceHash;
    const QString name = objectName();
    deviceModel_->requestDeviceList(
        [delegate, currentHash, name](DeviceListResult result, const QList<DeviceInfo> &devices) {
            QList<DeviceInfoData> list;
            for (const DeviceInfo &device : devices) {
                qCDebug(lcDevicesController)
                    << name << "DevicesController::requestDeviceList" << device.devHash << device.name
                    << device.registered.toString(Qt::TextDate) << device.ip << int(device.os);
                const DeviceInfoData data = toDeviceInfoData(device);
                // This device goes to the front and the others keep the model's order: A, B, this,
                // C becomes this, A, B, C.
                if (data.devHash == currentHash)
                    list.prepend(data);
                else
                    list.append(data);
            }
            delegate.callOnce(result, list);
        });
}

void DevicesController::requestRemoveDevice(qlonglong devHash, DeviceRemovedDelegate delegate)
{
    // The model takes the hash unsigned: a negative value becomes the unsigned one with the same
    // 64 bits, while the delegate gets back the signed value the caller passed.
    deviceModel_->requestRemoveDevice(
        quint64(devHash), [delegate, devHash](DeviceRemoveResult result) { delegate.callOnce(result, devHash); });
}

void DevicesController::updateDeviceName(const QString &name, DeviceNameDelegate delegate)
{
    deviceModel_->requestUpdateDeviceName(name,
                                          [delegate](UpdateDeviceNameResult result) { delegate.callOnce(result); });
}

void DevicesController::currentDevice(DeviceCurrentDelegate delegate)
{
    delegate.callOnce(deviceModel_->createCurrentDeviceIdent().deviceHash);
}

} // namespace CoreApi

#include "moc_devices_controller.cpp"
