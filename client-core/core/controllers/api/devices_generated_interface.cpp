#include "core/controllers/api/devices_generated_interface.h"

#include <mutex>

namespace CoreApi {

void DevicesGeneratedInterface::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        using I = DevicesGeneratedInterface;
        qRegisterMetaType<I::DeviceListDelegate>("DeviceListDelegate");
        qRegisterMetaType<I::DeviceRemovedDelegate>("DeviceRemovedDelegate");
        qRegisterMetaType<I::DeviceNameDelegate>("DeviceNameDelegate");
        qRegisterMetaType<I::DeviceCurrentDelegate>("DeviceCurrentDelegate");
        qRegisterMetaType<CoreApi::DeviceInfoData>("CoreApi::DeviceInfoData");
        qRegisterMetaType<QList<CoreApi::DeviceInfoData>>("QList<CoreApi::DeviceInfoData>");
        qRegisterMetaType<CoreApi::DeviceListResult>("CoreApi::DeviceListResult");
        qRegisterMetaType<CoreApi::DeviceRemoveResult>("CoreApi::DeviceRemoveResult");
        qRegisterMetaType<CoreApi::UpdateDeviceNameResult>("CoreApi::UpdateDeviceNameResult");
    });
}

} // namespace CoreApi

#include "moc_devices_generated_interface.cpp"
