/*
 * Judges from the network interfaces whether the machine is online and signals when that changes.
 * Each timer tick runs poll, which takes a fresh list from the source and compares the result with
 * the last known one, held in an atomic flag. No signal comes before start has set that flag and
 * started the timer, and a drop that recovers between two ticks goes unnoticed.
 */
#include "platform/platform_interface_linux_network.h"

#include <QNetworkInterface>
#include <QTimer>

#include <algorithm>

bool DesktopNetworkInterface::carriesTraffic() const
{
    if (!up || !running || loopback)
        return false;
    return std::any_of(addresses.cbegin(), addresses.cend(), [](const QHostAddress &address) {
        return !address.isNull() && !address.isLoopback() && !address.isLinkLocal();
    });
}

QList<DesktopNetworkInterface> systemNetworkInterfaces()
{
    QList<DesktopNetworkInterface> result;
    for (const QNetworkInterface &system : QNetworkInterface::allInterfaces()) {
        DesktopNetworkInterface interface;
        interface.name = system.name();
        interface.up = system.flags().testFlag(QNetworkInterface::IsUp);
        interface.running = system.flags().testFlag(QNetworkInterface::IsRunning);
        interface.loopback = system.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry &entry : system.addressEntries())
            interface.addresses.append(entry.ip());
        result.append(interface);
    }
    return result;
}

DesktopNetworkWatcher::DesktopNetworkWatcher(DesktopInterfaceSource source, int pollIntervalMs)
    : source_(source ? std::move(source) : DesktopInterfaceSource(systemNetworkInterfaces)), timer_(new QTimer(this))
{
    timer_->setInterval(pollIntervalMs);
    connect(timer_, &QTimer::timeout, this, &DesktopNetworkWatcher::poll);
}

DesktopNetworkWatcher::~DesktopNetworkWatcher() = default;

bool DesktopNetworkWatcher::reachable() const
{
    const QList<DesktopNetworkInterface> interfaces = source_();
    return std::any_of(interfaces.cbegin(), interfaces.cend(),
                       [](const DesktopNetworkInterface &interface) { return interface.carriesTraffic(); });
}

void DesktopNetworkWatcher::start()
{
    if (started_.exchange(true))
        return;
    // Known before the first listener asks the platform, so no change between falls through.
    lastReachable_.store(reachable());
    // A QTimer must be started on its own thread, so a call from another thread is queued there.
    QMetaObject::invokeMethod(timer_, qOverload<>(&QTimer::start), Qt::AutoConnection);
}

void DesktopNetworkWatcher::poll()
{
    const bool now = reachable();
    // Swapping and comparing in one step stores the new state; from true, polls of true, false,
    // false emit a single networkOffline.
    if (lastReachable_.exchange(now) == now)
        return;
    if (now)
        emit networkOnline();
    else
        emit networkOffline();
}

#include "moc_platform_interface_linux_network.cpp"
