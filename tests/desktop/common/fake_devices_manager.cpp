/*
 * Routes each device request through record(), which logs the arguments under the method's name
 * and answers the wrapped delegate with a success default unless the test told otherwise.
 */
#include "fake_devices_manager.h"

using namespace CoreApi;

FakeDevicesManager::FakeDevicesManager() : DevicesGeneratedInterface(false), FakeCoreObject(this)
{
    registerMetaTypes();
}

void FakeDevicesManager::requestDeviceList(DeviceListDelegate delegate)
{
    // Defaults stand in the delegate's argument order, since they are matched by index. Told
    // values replace the whole list, so telling only a result leaves the second argument
    // default-constructed.
    record(QStringLiteral("requestDeviceList"), {}, respond(delegate),
           {QVariant::fromValue(DeviceListResult::Ok), QVariant::fromValue(QList<DeviceInfoData>())});
}

void FakeDevicesManager::requestRemoveDevice(qlonglong devHash, DeviceRemovedDelegate delegate)
{
    // The default echoes the requested id: removing 42 answers Ok and 42.
    record(QStringLiteral("requestRemoveDevice"), {devHash}, respond(delegate),
           {QVariant::fromValue(DeviceRemoveResult::Ok), QVariant::fromValue(static_cast<long long>(devHash))});
}

void FakeDevicesManager::updateDeviceName(const QString &name, DeviceNameDelegate delegate)
{
    record(QStringLiteral("updateDeviceName"), {name}, respond(delegate),
           {QVariant::fromValue(UpdateDeviceNameResult::Ok)});
}

void FakeDevicesManager::currentDevice(DeviceCurrentDelegate delegate)
{
    record(QStringLiteral("currentDevice"), {}, respond(delegate), {QVariant::fromValue(0LL)});
}

#include "moc_fake_devices_manager.cpp"
