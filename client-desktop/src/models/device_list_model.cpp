/*
 * Shows the account's devices without the current one, whichever of the two answers from the
 * device service comes first. If the id is known, onLoadDevices drops that device from the list;
 * if the list came earlier, onCurrentDeviceId takes the row out. Both paths, and removals, end in
 * a countChanged only when rows were replaced or removed.
 */
#include "models/device_list_model.h"

#include "base/gui_affinity.h"
#include "base/int64.h"
#include "interfaces/i_device_service.h"
#include "registry/client_root.h"

#include <QLoggingCategory>

#include <algorithm>

namespace {

// Debug and info messages of this category are off by default.
Q_LOGGING_CATEGORY(lcDeviceListModel, "app.deviceListModel", QtWarningMsg)

// The id the interface gives for no device.
constexpr qint64 kNoDevice = 0;

// Makes a role number safe to switch on. Qt::DisplayRole, for example, lies below Invalid, so it
// is logged and yields no data; RoleCount marks the end and is refused as well.
DeviceListModel::Role intToRole(int role)
{
    if (role < DeviceListModel::Invalid || role >= DeviceListModel::RoleCount) {
        qCWarning(lcDeviceListModel) << "intToRole"
                                     << "Role not in range!";
        return DeviceListModel::Invalid;
    }
    return DeviceListModel::Role(role);
}

} // namespace

DeviceListModel::DeviceListModel(QObject *parent) : QAbstractListModel(parent)
{
    GUI_THREAD_ONLY();
    IDeviceService *service = ClientRoot::deviceService();
    // The signals are connected before anything is requested, so an answer given during the
    // request itself is not lost.
    makeConnections(service);
    initModel(service);
}

void DeviceListModel::makeConnections(IDeviceService *service)
{
    if (!service) {
        qCCritical(lcDeviceListModel) << "makeConnections"
                                      << "Device service isn't available";
        return;
    }
    connect(service, &IDeviceService::deviceList, this, &DeviceListModel::onLoadDevices);
    connect(service, &IDeviceService::deviceRemoved, this, &DeviceListModel::onDeviceRemoved);
    connect(service, &IDeviceService::currentDeviceId, this, &DeviceListModel::onCurrentDeviceId);
}

void DeviceListModel::initModel(IDeviceService *service)
{
    if (!service) {
        qCCritical(lcDeviceListModel) << "initModel"
                                      << "Device service isn't available";
        return;
    }
    service->requestCurrentDeviceId();
    service->requestDeviceList();
}

int DeviceListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant DeviceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= devices_.size())
        return {};
    const Device &device = devices_.at(index.row());
    switch (intToRole(role)) {
    case Id:
        // Wrapped as Int64 and not a plain integer, so QML receives the id as that type.
        return QVariant::fromValue(Int64(device.id()));
    case Ip:
        return device.ip();
    case Os:
        return int(device.os());
    case Name:
        return device.name();
    case Registered:
        return device.registered();
    case Invalid:
    case RoleCount:
        break;
    }
    return {};
}

QHash<int, QByteArray> DeviceListModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        {Id, "id"}, {Ip, "ip"}, {Os, "os"}, {Name, "name"}, {Registered, "registered"}};
    return names;
}

void DeviceListModel::onLoadDevices(const QList<Device> &devices)
{
    // A working copy, because the service's list is const and this device has to be taken out
    // before the comparison.
    QList<Device> others = devices;
    // Every copy of this device: a list that names it twice still shows it nowhere.
    if (currentDeviceId_ != kNoDevice)
        others.erase(std::remove_if(others.begin(), others.end(),
                                    [this](const Device &device) { return device.id() == currentDeviceId_; }),
                     others.end());
    // Compared after the filtering, since the rows never hold the current device once its id is
    // known. With current id 7 and rows 3, 4, a new list 7, 3, 4 changes nothing.
    if (others == devices_)
        return;
    // Both halves are guarded because an empty list would give a last row of -1, which is no valid
    // range for the row notices.
    if (!devices_.isEmpty()) {
        beginRemoveRows({}, 0, int(devices_.size()) - 1);
        devices_.clear();
        endRemoveRows();
    }
    if (!others.isEmpty()) {
        beginInsertRows({}, 0, int(others.size()) - 1);
        devices_ = std::move(others);
        endInsertRows();
    }
    // Sent once, after both notices, so a reader of count never sees the empty stage between them.
    // It is sent even if the new list has as many devices as the old.
    emit countChanged();
}

void DeviceListModel::onDeviceRemoved(qlonglong id)
{
    if (removeRowsOf(id))
        emit countChanged();
}

void DeviceListModel::onCurrentDeviceId(qlonglong id)
{
    // No id names no device: the rows stay as the next list gives them.
    if (id == kNoDevice)
        return;
    // Stored before the row is removed, so that every later list is filtered by it too.
    currentDeviceId_ = id;
    onDeviceRemoved(id);
}

bool DeviceListModel::removeRowsOf(qint64 id)
{
    bool removed = false;
    // From the last row up, so that removing one leaves the numbers of the unchecked rows as they
    // were. Each match gets its own notice.
    for (int row = int(devices_.size()) - 1; row >= 0; --row) {
        if (devices_.at(row).id() != id)
            continue;
        beginRemoveRows({}, row, row);
        devices_.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    return removed;
}

#include "moc_device_list_model.cpp"
