#pragma once

#include "core/network/network_interface_info.h"
#include "core/network/network_manager_interface.h"

#include <QLoggingCategory>
#include <QMultiHash>
#include <QSet>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QThread;
class QTimer;

namespace CoreApi {
class NetworkPlatformInterface;
}

Q_DECLARE_LOGGING_CATEGORY(lcNetworkManager)

// Follows the machine's network through the platform: whether it is up, which interface is the
// default one and whether the default interface changed under the connection.
//
// Lives on its core thread, where the platform's notifications, the hold slots and the re-checks
// run. networkReachable, isNetworkFree and updateNetworkStateAndCheckReachable may be called from
// any thread. Always owned by a shared pointer: it hands itself to the platform as a listener.
class NetworkManager : public NetworkManagerInterface, public std::enable_shared_from_this<NetworkManager>
{
    Q_OBJECT
public:
    // While no connected default interface is reported, the platform is asked again this often.
    static constexpr int kDefaultRecheckIntervalMs = 100;

    NetworkManager(const std::shared_ptr<QThread> &thread, std::shared_ptr<CoreApi::NetworkPlatformInterface> platform,
                   int recheckIntervalMs = kDefaultRecheckIntervalMs);
    ~NetworkManager() override;

    void reload() override;
    bool networkReachable() override { return !offline_.load(); }
    bool updateNetworkStateAndCheckReachable() override;
    bool isNetworkFree() override;

public slots:
    // Manager's thread.
    void networkOffline() override;
    void networkOnline() override;
    // Manager's thread, or the thread of updateNetworkStateAndCheckReachable.
    void networkConfigChanged(const QList<CoreApi::NetworkInterfaceInfo> &interfaces) override;

    // Asks the platform for its interfaces and takes them as changed. Any thread.
    void updateNetworkState();

    // Manager's thread.
    void onNeedHoldCurrentNetwork(const QString &tag);
    void onCanSwitchCurrentNetwork(const QString &tag);

protected:
    // Manager's thread.
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    using Interface = CoreApi::NetworkInterfaceInfo;

    // Under mutex_: indexes the reported interfaces, takes the network as up or down by them and
    // answers the default interface (the last one marked default).
    std::optional<Interface> renewInterfaces(const QList<Interface> &interfaces);
    // Under mutex_: forgets the current interface when it is no longer reported.
    void dropCurrentInterfaceWhenGone();
    void scheduleRecheck();

    const std::shared_ptr<CoreApi::NetworkPlatformInterface> platform_;
    QTimer *const recheckTimer_;

    std::atomic<bool> offline_ {true};

    // Guards the current interface, the two indexes and the hold tags; re-entered when a change of
    // interfaces takes the network down.
    mutable std::recursive_mutex mutex_;
    QSet<QString> holdTags_;
    std::optional<Interface> currentInterface_;
    QMultiHash<CoreApi::NetworkInterfaceState, Interface> interfacesByState_;
    QMultiHash<CoreApi::NetworkBearerType, Interface> interfacesByType_;
    // Manager's thread, or the thread of updateNetworkStateAndCheckReachable, under mutex_.
    bool firstChange_ = true;
};
