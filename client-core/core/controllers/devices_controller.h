#pragma once

#include "core/controllers/api/devices_generated_interface.h"

#include <QLoggingCategory>

#include <memory>

class CoreThread;
struct DeviceInfo;

namespace CoreApi {

class DeviceModelInterface;

Q_DECLARE_LOGGING_CATEGORY(lcDevicesController)

// The devices area over the device model, which does the server work; this turns the server's
// records into the application's and puts this device first.
//
// Lives on the core execution thread: the operations and the model's continuations run there.
class DevicesController : public DevicesGeneratedInterface
{
    Q_OBJECT
public:
    DevicesController(const std::shared_ptr<CoreThread> &thread, std::shared_ptr<DeviceModelInterface> deviceModel);

    // Any thread. The application's record of a server record: texts up to their first zero byte,
    // the name as UTF-8 and the address as Latin-1, the platform byte as the application's code.
    static DeviceInfoData toDeviceInfoData(const DeviceInfo &device);
    // The server's platform byte as the application's code; 7 for one it has none for.
    static qint32 platformCode(qint8 serverByte);

public slots:
    void requestDeviceList(DeviceListDelegate delegate) override;
    void requestRemoveDevice(qlonglong devHash, DeviceRemovedDelegate delegate) override;
    void updateDeviceName(const QString &name, DeviceNameDelegate delegate) override;
    void currentDevice(DeviceCurrentDelegate delegate) override;

protected:
    bool doInitialize() override;

private:
    const std::shared_ptr<DeviceModelInterface> deviceModel_;
};

} // namespace CoreApi
