#pragma once

#include "core/platform_interface.h"

#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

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

// The desktop's answer to where the core keeps its files and who this device is, for Linux.
// Any thread.
class PlatformInterfaceDesktop : public CoreApi::PlatformInterface
{
public:
    // An empty profile path means the user's application data location. The directory is made here
    // when missing, and it and its log directory are the owner's only (mode 0700).
    explicit PlatformInterfaceDesktop(const QString &profilePath = QString());
    // machineIdFiles are tried in order for the system's machine id; the one-argument constructor
    // uses the systemd and D-Bus locations. The network is read from interfaces (the system's when
    // empty) every pollIntervalMs once a listener is added, on the constructing thread.
    PlatformInterfaceDesktop(const QString &profilePath, const QStringList &machineIdFiles,
                             DesktopInterfaceSource interfaces = {},
                             int pollIntervalMs = kDefaultNetworkPollIntervalMs);
    ~PlatformInterfaceDesktop() override;

    static constexpr int kDefaultNetworkPollIntervalMs = 1000;

    QString getApplicationDirectory() override;
    // 32 lower-case hex digits, the same for every profile on one machine. Derived from the machine
    // id without revealing it, since that id is meant to stay on the machine.
    QString getUniqueDeviceIdentifier() override;
    QString pathForContainer() override;
    QString pathForSettings() override;
    QString pathForUnencryptedDatabase() override;
    QString pathForLogFile() override;

    // The listener hears networkOffline and networkOnline as the machine's interfaces come and go;
    // getNetworksInfo is the interface's one entry for the whole machine.
    void addNetworkListener(const std::shared_ptr<CoreApi::NetworkListenerInterface> &listener) override;
    // Whether an interface carries traffic now.
    bool networkReachable() override;

    // The version's numbers packed as major * 10000 + minor * 100 + patch: the desktop has no
    // build counter of its own, and the number must grow with each release.
    unsigned getBuildVersion() override;
    QString getDeviceOsVersionString() override;
    // The machine's model comes from the firmware's product name; without one, the host name.
    QString getDeviceName() override;
    // The application's version, or "0.1.0" when none has been set.
    QString getAppVersion() override;
    QString getPlatformName() override { return QStringLiteral("Linux"); }

    // The desktop reads no address book, so its entries have no pictures.
    QByteArray getContactSmallAvatar(const QString &) override { return {}; }
    QByteArray getContactBigAvatar(const QString &) override { return {}; }

    QString getOsName() const;
    static unsigned buildNumberOf(const QString &version);
    static QString deviceNameOf(const QString &osName, const QString &productName, const QString &hostName);
    // Where getDeviceName reads the product name; tests point it elsewhere.
    void setProductNameFile(const QString &path);

private:
    QByteArray readMachineId() const;
    QByteArray readOrCreateProfileId() const;

    const QString appDirectory_;
    const QStringList machineIdFiles_;
    // Deleted on its own thread: the last owner of the platform may be on another.
    std::unique_ptr<DesktopNetworkWatcher, void (*)(DesktopNetworkWatcher *)> networkWatcher_;

    QMutex lock_;
    QString logFilePath_;
    QString deviceId_;
    QString productNameFile_ = QStringLiteral("/sys/class/dmi/id/product_name");
};
