#pragma once

#include "platform/platform_interface_desktop.h"
#include "platform/platform_interface_linux_network.h"

#include <QString>
#include <QStringList>

#include <memory>

// Where the Linux platform reads the machine's facts; tests point them at files of their own.
struct LinuxMachineFiles
{
    // Tried in order for the machine id; the first that holds text wins.
    QStringList machineIdFiles;
    // Tried in order when there is no machine id: the firmware's board identity, often readable by
    // root only.
    QStringList firmwareIdFiles;
    // The firmware's name for the computer model.
    QString productNameFile;

    // systemd's and D-Bus's machine id, then the firmware's UUID and serial number.
    static LinuxMachineFiles system();
};

// The core's platform on Linux: the device's base identifier from the machine id (else the
// firmware's), its name from the firmware's product name, the operating system from Qt's system
// information and the network from polling the interfaces. The machine's files are read once, at
// construction. Made on the GUI thread (or the headless client's main thread), whose event loop
// runs the network polling; used from any thread.
class PlatformInterfaceLinux : public PlatformInterfaceDesktop
{
public:
    static constexpr int kDefaultNetworkPollIntervalMs = 1000;

    // An empty directory means the user's application data location.
    explicit PlatformInterfaceLinux(const QString &directory = QString());
    // interfaces (the system's when empty) are read every pollIntervalMs once a listener is added.
    PlatformInterfaceLinux(const QString &directory, const LinuxMachineFiles &files,
                           DesktopInterfaceSource interfaces = {}, int pollIntervalMs = kDefaultNetworkPollIntervalMs);
    ~PlatformInterfaceLinux() override;

    // "Linux ", then the firmware's product name, or the host name when it names none.
    QString getDeviceName() override;
    // The pretty product name, the kernel type and the kernel version, joined by blanks.
    QString getDeviceOsVersionString() override;
    QString getPlatformName() override { return QStringLiteral("Linux"); }

    // The listener hears networkOffline and networkOnline as the machine's interfaces come and go;
    // the same listener twice is connected once.
    void addNetworkListener(const std::shared_ptr<CoreApi::NetworkListenerInterface> &listener) override;
    // Whether an interface carries traffic now.
    bool networkReachable() override;

    // A keyed digest of the first machine id found, else of the firmware's id; empty with neither.
    // The raw id is meant to stay on the machine, so it is neither kept nor sent.
    static QString baseIdentifierFrom(const LinuxMachineFiles &files);
    static QString deviceNameOf(const QString &productName, const QString &hostName);
    // The parts joined by blanks and cut at the first NUL, which some systems leave in these texts.
    static QString osVersionTextOf(const QString &prettyName, const QString &kernelType, const QString &kernelVersion);

private:
    const QString deviceName_;
    // Deleted on its own thread: the last owner of the platform may be on another.
    std::unique_ptr<DesktopNetworkWatcher, void (*)(DesktopNetworkWatcher *)> networkWatcher_;
};
