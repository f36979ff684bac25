#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class QTimer;

// One network interface as the desktop sees it.
struct DesktopNetworkInterface
{
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    QList<QHostAddress> addresses;

    // Up, running, not the loopback, with an address that reaches beyond the link.
    bool carriesTraffic() const;
};

// The machine's interfaces now; called from any thread.
using DesktopInterfaceSource = std::function<QList<DesktopNetworkInterface>()>;

// The system's interfaces, from QNetworkInterface.
QList<DesktopNetworkInterface> systemNetworkInterfaces();

// Polls the interfaces and signals when the machine loses its last interface that carries traffic
// (networkOffline) or gains one again (networkOnline). Lives on the thread that made it, which
// polls with its event loop; its signals reach listeners on other threads queued.
class DesktopNetworkWatcher : public QObject
{
    Q_OBJECT
public:
    DesktopNetworkWatcher(DesktopInterfaceSource source, int pollIntervalMs);
    ~DesktopNetworkWatcher() override;

    // Any thread: asks the interfaces now.
    bool reachable() const;
    // Any thread: takes the current reachability as known and starts polling, once.
    void start();

signals:
    void networkOffline();
    void networkOnline();

private:
    // The watcher's thread.
    void poll();

    const DesktopInterfaceSource source_;
    QTimer *const timer_;
    std::atomic<bool> started_ {false};
    std::atomic<bool> lastReachable_ {false};
};
