/*
 * Turns the platform's interface reports into the network's state and into signals for the
 * connection. Notifications, re-checks and direct queries all meet in networkConfigChanged, which
 * indexes the report, sets the network up or down and compares the default interface with the one
 * in use. A different default makes the connection start over through callbackMustReconnect. Hold
 * tags tell whether the current network may be switched, and going down drops them all. One
 * recursive mutex guards this state, because these methods call each other while holding it.
 */
#include "core/network/network_manager.h"

#include "core/network/network_platform_interface.h"
#include "core/utils/async_utils.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

Q_LOGGING_CATEGORY(lcNetworkManager, "c.front.nt")

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

QString nameOrNull(const std::optional<CoreApi::NetworkInterfaceInfo> &interface)
{
    return interface ? interface->name : QStringLiteral("NULL");
}

} // namespace

NetworkManager::NetworkManager(const std::shared_ptr<QThread> &thread,
                               std::shared_ptr<CoreApi::NetworkPlatformInterface> platform, int recheckIntervalMs)
    : NetworkManagerInterface(true), platform_(std::move(platform)), recheckTimer_(new QTimer(this))
{
    // Qt needs both types registered by name to carry them through queued signal connections.
    qRegisterMetaType<CoreApi::NetworkInterfaceInfo>("CoreApi::NetworkInterfaceInfo");
    qRegisterMetaType<QList<CoreApi::NetworkInterfaceInfo>>("QList<CoreApi::NetworkInterfaceInfo>");
    // Each report without a connected default interface arms the timer anew, so re-checks stop by
    // themselves once one appears.
    recheckTimer_->setSingleShot(true);
    recheckTimer_->setInterval(recheckIntervalMs);
    // A re-check left over from before a de-initialization asks nobody.
    connect(recheckTimer_, &QTimer::timeout, this, [this] {
        if (isInitialized())
            updateNetworkState();
    });
    // The timer is a child of this object and moves to the thread with it.
    if (thread)
        moveToThread(thread.get());
}

NetworkManager::~NetworkManager() = default;

bool NetworkManager::doInitialize()
{
    connections_.append(connect(this, &NetworkManagerInterface::sigNeedHoldCurrentNetwork, this,
                                &NetworkManager::onNeedHoldCurrentNetwork));
    connections_.append(connect(this, &NetworkManagerInterface::sigCanSwitchCurrentNetwork, this,
                                &NetworkManager::onCanSwitchCurrentNetwork));
    // shared_from_this works only once a shared pointer owns the object, so this cannot be done in
    // the constructor. Listening starts before the first query, so that a change following the
    // query is not missed.
    if (platform_)
        platform_->addNetworkListener(shared_from_this());
    updateNetworkState();
    return NetworkManagerInterface::doInitialize();
}

void NetworkManager::doDeinitialize()
{
    updateNetworkState();
    // The update above may have armed the timer, so the stop comes after it.
    recheckTimer_->stop();
    NetworkManagerInterface::doDeinitialize();
}

void NetworkManager::reload()
{
    postCall(
        this, [this] { updateNetworkState(); }, "NetworkManager::updateNetworkState");
}

bool NetworkManager::updateNetworkStateAndCheckReachable()
{
    updateNetworkState();
    return networkReachable();
}

bool NetworkManager::isNetworkFree()
{
    Lock lock(mutex_);
    // While the network is down nothing is worth holding, so it counts as free whatever the tags
    // say.
    return offline_.load() || holdTags_.isEmpty();
}

void NetworkManager::updateNetworkState()
{
    networkConfigChanged(platform_ ? platform_->getNetworksInfo() : QList<Interface>());
}

void NetworkManager::onNeedHoldCurrentNetwork(const QString &tag)
{
    Lock lock(mutex_);
    holdTags_.insert(tag);
}

// Tags form a set, so one release undoes any number of holds with the same tag. With A and B held,
// releasing A emits nothing and releasing B emits callbackNetworkFree, after the lock is released.
void NetworkManager::onCanSwitchCurrentNetwork(const QString &tag)
{
    bool free = false;
    {
        Lock lock(mutex_);
        holdTags_.remove(tag);
        free = holdTags_.isEmpty();
    }
    if (free)
        emit callbackNetworkFree();
}

void NetworkManager::networkOffline()
{
    Lock lock(mutex_);
    // exchange returns the former value, so callbackNetworkDown is emitted only on the step from
    // up to down, and repeated calls stay silent.
    if (!offline_.exchange(true)) {
        currentInterface_.reset();
        interfacesByState_.clear();
        interfacesByType_.clear();
        emit callbackNetworkDown();
    }
    // Done even when the network was already down, since a tag may have been added in the
    // meantime.
    if (!holdTags_.isEmpty()) {
        holdTags_.clear();
        emit callbackNetworkFree();
    }
}

void NetworkManager::networkOnline()
{
    offline_.store(false);
}

std::optional<NetworkManager::Interface> NetworkManager::renewInterfaces(const QList<Interface> &interfaces)
{
    interfacesByState_.clear();
    interfacesByType_.clear();
    std::optional<Interface> defaultInterface;
    for (const Interface &interface : interfaces) {
        interfacesByState_.insert(interface.state, interface);
        interfacesByType_.insert(interface.type, interface);
        if (interface.isDefault)
            defaultInterface = interface;
    }
    // Any connected interface counts as network up, not just the default one. On the step to down,
    // networkOffline also empties the two indexes filled above.
    if (interfacesByState_.contains(CoreApi::NetworkInterfaceConnected))
        networkOnline();
    else
        networkOffline();
    return defaultInterface;
}

// The type index narrows the search and isSameInterface decides. State is not compared, so an
// interface that merely lost its connection is still the current one.
void NetworkManager::dropCurrentInterfaceWhenGone()
{
    if (!currentInterface_)
        return;
    const QList<Interface> sameType = interfacesByType_.values(currentInterface_->type);
    const bool reported = std::any_of(sameType.cbegin(), sameType.cend(), [this](const Interface &interface) {
        return interface.isSameInterface(*currentInterface_);
    });
    if (!reported)
        currentInterface_.reset();
}

void NetworkManager::networkConfigChanged(const QList<CoreApi::NetworkInterfaceInfo> &interfaces)
{
    Lock lock(mutex_);
    // An empty report is also what updateNetworkState passes on when there is no platform.
    if (interfaces.isEmpty()) {
        networkOffline();
        return;
    }
    const std::optional<Interface> defaultInterface = renewInterfaces(interfaces);
    dropCurrentInterfaceWhenGone();

    if (defaultInterface && defaultInterface->isConnected()) {
        if (!currentInterface_ || !currentInterface_->isSameInterface(*defaultInterface)) {
            // The connection runs on an interface that is no longer the default one, or on none
            // known; the first such change only tells which interface the connection starts on.
            if (firstChange_) {
                firstChange_ = false;
            } else {
                qCDebug(lcNetworkManager).noquote()
                    << objectName() << "networkConfigChanged" << QStringLiteral("\nDefault Iface: ")
                    << defaultInterface->name << QStringLiteral("\nCurrent Iface: ") << nameOrNull(currentInterface_);
                // Going down and up again emits callbackNetworkDown and frees the holds before the
                // reconnect is asked for. It also resets the current interface, so the debug line
                // comes first and the new one is stored afterwards. With eth0 current and wlan0
                // now the connected default, the result is down, reconnect, current wlan0.
                networkOffline();
                networkOnline();
                emit callbackMustReconnect();
            }
            currentInterface_ = defaultInterface;
            return;
        }
    } else {
        scheduleRecheck();
    }

    // With no current interface the default is taken even while unconnected, so its later
    // connecting is no change of interface. When both are the same, this refreshes the stored
    // state; a different, unconnected default leaves the current one alone.
    if (!currentInterface_ || (defaultInterface && currentInterface_->isSameInterface(*defaultInterface)))
        currentInterface_ = defaultInterface;
}

void NetworkManager::scheduleRecheck()
{
    // A QTimer can be started only from its own thread, and updateNetworkStateAndCheckReachable
    // may bring the call here from another one.
    if (QThread::currentThread() == thread()) {
        recheckTimer_->start();
        return;
    }
    QTimer *timer = recheckTimer_;
    postCall(
        timer, [timer] { timer->start(); }, "NetworkManager::scheduleRecheck");
}

#include "moc_network_manager.cpp"
