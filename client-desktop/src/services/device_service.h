#pragma once

#include "interfaces/i_device_service.h"

#include "core/controllers/api/devices_generated_interface.h"

#include <functional>
#include <memory>

// The account's devices through the core's devices API, fetched anew for each request (it is there
// only while the core is started). Without it a request writes a critical line and the list and
// removal answer "Network error.", as they do when the request never reaches the API (a stop
// cancelled it), so a screen that asked does not wait. The core's answers come
// back through delegates bound to this service. GUI thread.
class DeviceService : public IDeviceService
{
    Q_OBJECT

public:
    using DevicesApiSource = std::function<std::shared_ptr<CoreApi::DevicesGeneratedInterface>()>;

    explicit DeviceService(DevicesApiSource source, QObject *parent = nullptr);

    // The core's platform code as the device screens name it; Unknown for a code it does not know.
    static Device::Os osFromPlatformCode(int code);
    // The texts of the failed answers; any thread.
    static QString deviceListErrorText(CoreApi::DeviceListResult result);
    static QString deviceRemoveErrorText(CoreApi::DeviceRemoveResult result);

public slots:
    void requestDeviceList() override;
    void requestCurrentDeviceId() override;
    void requestRemoveDevice(qlonglong id) override;

private:
    // The devices API, or null after the critical line naming the request.
    std::shared_ptr<CoreApi::DevicesGeneratedInterface> devicesApi(const char *request) const;
    void onDeviceList(CoreApi::DeviceListResult result, const QList<CoreApi::DeviceInfoData> &devices);
    void onDeviceRemoved(CoreApi::DeviceRemoveResult result, long long id);

    const DevicesApiSource devicesApi_;
};
