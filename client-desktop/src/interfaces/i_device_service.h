#pragma once

#include "interfaces/i_client_service.h"

#include "records/device.h"

#include <QList>
#include <QString>

// The devices that share the account, the id of the one the application runs on, and the removal
// of another: each request is answered by one of the signals below. GUI thread, where the signals
// are emitted.
class IDeviceService : public IClientService
{
    Q_OBJECT

public:
    using IClientService::IClientService;

public slots:
    // deviceList or deviceListError.
    virtual void requestDeviceList() = 0;
    // currentDeviceId; nothing while the core is not started.
    virtual void requestCurrentDeviceId() = 0;
    // deviceRemoved or deviceRemovedError.
    virtual void requestRemoveDevice(qlonglong id) = 0;

signals:
    // This device first, the others in the server's order.
    void deviceList(const QList<Device> &devices);
    void deviceListError(const QString &error);
    void currentDeviceId(qlonglong deviceId);
    void deviceRemoved(qlonglong deviceId);
    void deviceRemovedError(const QString &error);
};
