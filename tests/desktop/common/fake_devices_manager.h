#pragma once

#include "core/controllers/api/devices_generated_interface.h"
#include "fake_core_object.h"

// The devices API as the desktop sees it. Told nothing, the list is empty, a removal succeeds for
// the id asked, a rename succeeds and this device is 0. Lives on the kit's worker thread.
class FakeDevicesManager : public CoreApi::DevicesGeneratedInterface, public FakeCoreObject
{
    Q_OBJECT

public:
    FakeDevicesManager();

public slots:
    void requestDeviceList(DeviceListDelegate delegate) override;
    void requestRemoveDevice(qlonglong devHash, DeviceRemovedDelegate delegate) override;
    void updateDeviceName(const QString &name, DeviceNameDelegate delegate) override;
    void currentDevice(DeviceCurrentDelegate delegate) override;
};
