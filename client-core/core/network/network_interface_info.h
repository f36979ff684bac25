#pragma once

#include <QMetaType>
#include <QString>

namespace CoreApi {

// The kind of bearer behind an interface. The platform that reports an interface gives the values
// their meaning; the core only compares them.
enum NetworkBearerType : qint32 {
    NetworkBearerUnknown = 0,
    NetworkBearerEthernet = 1,
    NetworkBearerWlan = 2,
    NetworkBearerCellular = 3,
};

// Only NetworkInterfaceConnected means the interface carries traffic; the core treats every other
// value as not connected.
enum NetworkInterfaceState : qint32 {
    NetworkInterfaceDisconnected = 0,
    NetworkInterfaceConnecting = 1,
    NetworkInterfaceConnected = 2,
};

// One network interface as the platform reports it. A plain value: any thread.
struct NetworkInterfaceInfo
{
    NetworkBearerType type = NetworkBearerUnknown;
    NetworkInterfaceState state = NetworkInterfaceDisconnected;
    // Whether this interface carries the default route.
    bool isDefault = false;
    QString text;
    // The interface's name as the debug lines show it.
    QString name;

    bool isConnected() const { return state == NetworkInterfaceConnected; }

    // The same interface, whatever its state and whether it is the default one now.
    bool isSameInterface(const NetworkInterfaceInfo &other) const
    {
        return type == other.type && text == other.text && name == other.name;
    }
};

} // namespace CoreApi

Q_DECLARE_METATYPE(CoreApi::NetworkInterfaceInfo)
