#pragma once

#include "core/network/network_listener_interface.h"

#include <QString>

// Follows the machine's network for the rest of the core: tells when the network went down, when the
// connection must be rebuilt on a new default interface, and when no component holds the current
// network any longer.
//
// Lives on its core thread. networkReachable, updateNetworkStateAndCheckReachable and isNetworkFree
// may be called from any thread; reload posts to the manager's thread.
class NetworkManagerInterface : public CoreApi::NetworkListenerInterface
{
    Q_OBJECT
public:
    using CoreApi::NetworkListenerInterface::NetworkListenerInterface;

    // Any thread: asks the platform again, on the manager's thread, and returns at once.
    virtual void reload() = 0;
    // Any thread.
    virtual bool networkReachable() = 0;
    // Asks the platform now, on the calling thread, then answers networkReachable.
    virtual bool updateNetworkStateAndCheckReachable() = 0;
    // Any thread: true when the network is down or no component holds it.
    virtual bool isNetworkFree() = 0;

signals:
    // Emitted by other components through this interface: keep the current network while the tagged
    // user needs it (a call holds it with "calls_" and the call id), and let it go again.
    void sigNeedHoldCurrentNetwork(QString tag);
    void sigCanSwitchCurrentNetwork(QString tag);

    // No component holds the network any longer.
    void callbackNetworkFree();
    // The network went from up to down.
    void callbackNetworkDown();
    // A new default interface is connected: the connection must be rebuilt on it.
    void callbackMustReconnect();
};
