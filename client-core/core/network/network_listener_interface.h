#pragma once

#include "core/components/corecomponent.h"
#include "core/network/network_interface_info.h"

#include <QList>

namespace CoreApi {

// What the platform tells about the machine's network. The platform calls these slots through
// signal connections, so they run on the listener's own thread.
class NetworkListenerInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

public slots:
    // The network went down.
    virtual void networkOffline() = 0;
    // The network is up.
    virtual void networkOnline() = 0;
    // The platform's current interfaces.
    virtual void networkConfigChanged(const QList<CoreApi::NetworkInterfaceInfo> &interfaces) = 0;
};

} // namespace CoreApi
