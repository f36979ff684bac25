#pragma once

#include "records/device.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>

class IDeviceService;

// The other devices of the user's account: every device the device service lists but the one the
// application runs on, in the service's order. It asks for this device's id and for the list when
// it is made, and follows every list, removal and id the service announces, whoever asked; a list
// equal to the rows shown changes nothing. The service comes from the application root at each use.
// GUI thread, where the service emits.
class DeviceListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { Invalid = Qt::UserRole + 1, Id, Ip, Os, Name, Registered, RoleCount };
    Q_ENUM(Role)

    explicit DeviceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(devices_.size()); }

signals:
    void countChanged();

private slots:
    void onLoadDevices(const QList<Device> &devices);
    void onDeviceRemoved(qlonglong id);
    void onCurrentDeviceId(qlonglong id);

private:
    void makeConnections(IDeviceService *service);
    void initModel(IDeviceService *service);
    // Takes out every row of that device -> whether there was one.
    bool removeRowsOf(qint64 id);

    QList<Device> devices_;
    qint64 currentDeviceId_ = 0;
};
