#include "presenters/device_presenter.h"

#include "base/gui_affinity.h"
#include "interfaces/i_device_service.h"
#include "registry/client_root.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcDevicePresenter, "app.devicePresenter", QtWarningMsg)

// The id the interface gives for no device.
constexpr qint64 kNoDevice = 0;

IDeviceService *deviceServiceFor(const char *operation)
{
    IDeviceService *service = ClientRoot::deviceService();
    if (!service)
        qCCritical(lcDevicePresenter) << operation << "Device service isn't available";
    return service;
}

} // namespace

DevicePresenter::DevicePresenter(QObject *parent) : QObject(parent)
{
    GUI_THREAD_ONLY();
    makeConnection(deviceServiceFor("makeConnection"));
}

void DevicePresenter::makeConnection(IDeviceService *service)
{
    if (!service)
        return;
    connect(service, &IDeviceService::currentDeviceId, this, &DevicePresenter::setId);
    connect(service, &IDeviceService::deviceList, this, &DevicePresenter::onDeviceList);
    connect(service, &IDeviceService::deviceRemoved, this, &DevicePresenter::onDeviceRemoved);
    connect(service, &IDeviceService::deviceRemovedError, this, &DevicePresenter::onDeviceRemovedError);
}

Int64 DevicePresenter::id()
{
    if (id_ != kNoDevice)
        return id_;
    if (IDeviceService *service = deviceServiceFor("id"))
        service->requestCurrentDeviceId();
    return kNoDevice;
}

QString DevicePresenter::ip()
{
    requestDeviceListFor(!device_.ip().isEmpty());
    return device_.ip();
}

int DevicePresenter::os()
{
    requestDeviceListFor(device_.os() != Device::Os::Unknown);
    return int(device_.os());
}

QString DevicePresenter::name()
{
    requestDeviceListFor(!device_.name().isEmpty());
    return device_.name();
}

QDateTime DevicePresenter::registered()
{
    requestDeviceListFor(device_.registered().isValid());
    return device_.registered();
}

void DevicePresenter::requestDeviceListFor(bool fieldKnown)
{
    if (deviceListRequested_ || fieldKnown)
        return;
    IDeviceService *service = deviceServiceFor("requestDeviceList");
    if (!service)
        return;
    deviceListRequested_ = true;
    service->requestDeviceList();
}

void DevicePresenter::setId(qlonglong id)
{
    if (id == id_ || id == kNoDevice)
        return;
    id_ = id;
    emit idChanged();
    if (earlyList_) {
        const QList<Device> kept = *std::exchange(earlyList_, std::nullopt);
        onDeviceList(kept);
    }
}

void DevicePresenter::onDeviceList(const QList<Device> &devices)
{
    if (id() == kNoDevice) {
        // Applied when the id comes, whichever answer the service gives first.
        earlyList_ = devices;
        return;
    }
    const auto found
        = std::find_if(devices.cbegin(), devices.cend(), [this](const Device &device) { return device.id() == id_; });
    if (found == devices.cend() || *found == device_)
        return;
    device_ = *found;
    emit ipChanged();
    emit osChanged();
    emit nameChanged();
    emit registeredChanged();
}

void DevicePresenter::removeDevice(Int64 id)
{
    IDeviceService *service = deviceServiceFor("removeDevice");
    if (!service)
        return;
    // Before the request: without a core the refusal comes inside it.
    pendingRemovals_.append(id);
    service->requestRemoveDevice(id);
}

void DevicePresenter::onDeviceRemoved(qlonglong id)
{
    pendingRemovals_.removeOne(id);
    emit deviceRemoved(id);
}

void DevicePresenter::onDeviceRemovedError(const QString &error)
{
    // Another screen's refusal is not this one's to show.
    if (pendingRemovals_.isEmpty())
        return;
    pendingRemovals_.removeFirst();
    // The dialog is titled with the text: a refusal without one still says something.
    emit deviceRemovedError(error.isEmpty() ? tr("Unknown error.") : error);
}

#include "moc_device_presenter.cpp"
