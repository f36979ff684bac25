/*
 * Turns device requests into calls posted to the core's devices API, and the answers into signals.
 * Each request first gets the API through devicesApi; without it the list and the removal emit
 * their error signal inside the call. Otherwise the answer comes back through a delegate bound to
 * this object, and the handlers turn core results into texts and core records into Device values.
 * The request for the current device id has no error signal, so its failure shows only as silence.
 */
#include "services/device_service.h"

#include "base/core_post.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcDeviceService, "app.deviceService")

using Devices = CoreApi::DevicesGeneratedInterface;

} // namespace

DeviceService::DeviceService(DevicesApiSource source, QObject *parent)
    : IDeviceService(parent), devicesApi_(std::move(source))
{
    // Registered before any request can be made, because answers and signals that cross threads
    // queued need these types known. Registering a type again does no harm, so a second service
    // may be made.
    CoreApi::DevicesGeneratedInterface::registerMetaTypes();
    qRegisterMetaType<Device>("Device");
    qRegisterMetaType<QList<Device>>("QList<Device>");
}

// Some codes share a system: 0 and 6 both give Linux, 4 and 5 both give Ios. A code such as 7 or
// -1 gives Unknown, so the device stays in the list instead of being dropped.
Device::Os DeviceService::osFromPlatformCode(int code)
{
    switch (code) {
    case 0:
    case 6:
        return Device::Os::Linux;
    case 1:
        return Device::Os::Windows;
    case 2:
        return Device::Os::Mac;
    case 3:
        return Device::Os::Android;
    case 4:
    case 5:
        return Device::Os::Ios;
    default:
        return Device::Os::Unknown;
    }
}

QString DeviceService::deviceListErrorText(CoreApi::DeviceListResult result)
{
    // Any value but NetworkError gets the general text, Ok included, so callers test for Ok first.
    return result == CoreApi::DeviceListResult::NetworkError ? tr("Network error.") : tr("Unknown error.");
}

QString DeviceService::deviceRemoveErrorText(CoreApi::DeviceRemoveResult result)
{
    // Only the two named failures have a text of their own; a result added later falls to the
    // general one until it gets a case.
    switch (result) {
    case CoreApi::DeviceRemoveResult::InvalidId:
        return tr("Invalid ID.");
    case CoreApi::DeviceRemoveResult::NetworkError:
        return tr("Network error.");
    default:
        return tr("Unknown error.");
    }
}

std::shared_ptr<CoreApi::DevicesGeneratedInterface> DeviceService::devicesApi(const char *request) const
{
    // Calling an empty std::function throws, so an unset source is treated like one that gives no
    // API.
    auto api = devicesApi_ ? devicesApi_() : nullptr;
    if (!api)
        qCCritical(lcDeviceService) << request << "Device manager not available";
    return api;
}

void DeviceService::requestDeviceList()
{
    const auto api = devicesApi("requestDeviceList");
    if (!api) {
        // The screen that asked would wait for ever: the core is not there to reach the server.
        emit deviceListError(deviceListErrorText(CoreApi::DeviceListResult::NetworkError));
        return;
    }
    // A request that does not reach the core fails as a network error would.
    const CoreApi::DevicesGeneratedInterface::DeviceListDelegate answer(this, &DeviceService::onDeviceList);
    CorePost::toArea(
        api, [](Devices &devices, const auto &listed) { devices.requestDeviceList(listed.handOver()); },
        OnceAnswer(answer, CoreApi::DeviceListResult::NetworkError, QList<CoreApi::DeviceInfoData>()));
}

void DeviceService::requestCurrentDeviceId()
{
    const auto api = devicesApi("requestCurrentDeviceId");
    if (!api)
        return;
    // Bound to this object like the other delegates, but it only passes the id on: there is no
    // result code to check.
    const CoreApi::DevicesGeneratedInterface::DeviceCurrentDelegate answer(
        this, [this](long long id) { emit currentDeviceId(id); });
    // The delegate is captured by value because the lambda outlives this call. No fallback is
    // given, so a request that does not run emits nothing.
    CorePost::toArea(api, [answer](Devices &devices) { devices.currentDevice(answer); });
}

void DeviceService::requestRemoveDevice(qlonglong id)
{
    const auto api = devicesApi("requestRemoveDevice");
    if (!api) {
        emit deviceRemovedError(deviceRemoveErrorText(CoreApi::DeviceRemoveResult::NetworkError));
        return;
    }
    const CoreApi::DevicesGeneratedInterface::DeviceRemovedDelegate answer(this, &DeviceService::onDeviceRemoved);
    // The fallback carries the id too, so that onDeviceRemoved can name the device in its warning.
    CorePost::toArea(
        api, [id](Devices &devices, const auto &removed) { devices.requestRemoveDevice(id, removed.handOver()); },
        OnceAnswer(answer, CoreApi::DeviceRemoveResult::NetworkError, id));
}

void DeviceService::onDeviceList(CoreApi::DeviceListResult result, const QList<CoreApi::DeviceInfoData> &devices)
{
    // The list is used only with Ok. An empty list with Ok is a success and emits an empty
    // deviceList, not an error.
    if (result != CoreApi::DeviceListResult::Ok) {
        qCWarning(lcDeviceService) << "the device list was refused:" << result;
        emit deviceListError(deviceListErrorText(result));
        return;
    }
    QList<Device> list;
    list.reserve(devices.size());
    for (const CoreApi::DeviceInfoData &info : devices)
        list.append(Device(info.devHash, info.ip, info.name, osFromPlatformCode(info.os), info.registered));
    emit deviceList(list);
}

void DeviceService::onDeviceRemoved(CoreApi::DeviceRemoveResult result, long long id)
{
    if (result != CoreApi::DeviceRemoveResult::Ok) {
        qCWarning(lcDeviceService) << "the removal of device" << id << "was refused:" << result;
        // The signal carries only the text; the id of the device that was not removed goes to the
        // log alone.
        emit deviceRemovedError(deviceRemoveErrorText(result));
        return;
    }
    // The list is not requested again here; a listener drops the device by its id or asks for the
    // list itself.
    emit deviceRemoved(id);
}

#include "moc_device_service.cpp"
