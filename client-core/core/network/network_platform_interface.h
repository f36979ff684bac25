#pragma once

#include "core/network/network_interface_info.h"
#include "core/network/network_listener_interface.h"

#include <QList>

#include <memory>

namespace CoreApi {

// What the network manager needs of the application: the machine's network as the platform sees
// it. The core's platform object provides it. Any thread.
//
// A platform that cannot watch the network keeps the defaults: it takes the network as up, with one
// connected default interface, and never calls a listener; the connection's own errors then tell
// when it is not.
class NetworkPlatformInterface
{
public:
    virtual ~NetworkPlatformInterface() = default;

    // Makes the platform call the listener's networkOffline and networkOnline when the network goes
    // down and comes up, through queued connections when the platform signals from another thread.
    // Adding the same listener again adds nothing.
    virtual void addNetworkListener(const std::shared_ptr<NetworkListenerInterface> &listener) { Q_UNUSED(listener); }

    // Whether the machine can reach a network now.
    virtual bool networkReachable() { return true; }

    // The machine's interfaces. By default one entry standing for the whole machine: an ethernet
    // bearer, connected while networkReachable is true, the default one, with no text and no name.
    virtual QList<NetworkInterfaceInfo> getNetworksInfo()
    {
        NetworkInterfaceInfo machine;
        machine.type = NetworkBearerEthernet;
        machine.state = networkReachable() ? NetworkInterfaceConnected : NetworkInterfaceDisconnected;
        machine.isDefault = true;
        return {machine};
    }
};

} // namespace CoreApi
