/*
 * Tells the core who this Linux device is and whether it is online. The constructor reads the
 * machine's files once: the product name ends up in a constant field, and the first usable id is
 * turned into a keyed digest and passed to setDeviceBaseIdentifier. Network questions go to a
 * watcher that is created along with the platform but starts polling only when the first listener
 * is added. Its timer belongs to the constructing thread, so that thread has to run an event loop.
 */
#include "platform/platform_interface_linux.h"

#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QSysInfo>
#include <QThread>

#include <algorithm>

namespace {

// More than any machine id, UUID, serial number or model name holds; a file that is longer is
// not one of them, and reading stops there.
constexpr qint64 kMaxMachineFileBytes = 256;

// The fixed key of the machine id's digest, so the identifier is this application's alone and the
// machine id cannot be read back from it or matched with another application's.
const QByteArray kBaseIdentifierKey = QByteArrayLiteral("zorbel-desktop device base identifier");

// The file's text, trimmed; empty when the file is missing, unreadable, not a plain file (a pipe
// would block), or holds anything but printable ASCII.
QByteArray readMachineText(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.read(kMaxMachineFileBytes).trimmed();
    // Trimming has to come first: the newline that usually ends such a file (0x0a) lies outside
    // 0x20 to 0x7e and would reject it. An empty text passes the test and is returned empty.
    const bool printable = std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= 0x20 && c <= 0x7e; });
    return printable ? text : QByteArray();
}

QByteArray firstMachineText(const QStringList &paths)
{
    // A file that exists but is blank or fails the printable test counts as missing, so the next
    // path gets its turn.
    for (const QString &path : paths) {
        const QByteArray text = readMachineText(path);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

void deleteOnItsThread(DesktopNetworkWatcher *watcher)
{
    // A QObject with a running timer may only be destroyed on its own thread. From elsewhere the
    // deletion is posted, and it happens once that thread's event loop gets to it.
    if (watcher->thread() == QThread::currentThread())
        delete watcher;
    else
        watcher->deleteLater();
}

} // namespace

LinuxMachineFiles LinuxMachineFiles::system()
{
    return {{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")},
            {QStringLiteral("/sys/class/dmi/id/product_uuid"), QStringLiteral("/sys/class/dmi/id/product_serial")},
            QStringLiteral("/sys/class/dmi/id/product_name")};
}

PlatformInterfaceLinux::PlatformInterfaceLinux(const QString &directory)
    : PlatformInterfaceLinux(directory, LinuxMachineFiles::system())
{ }

PlatformInterfaceLinux::PlatformInterfaceLinux(const QString &directory, const LinuxMachineFiles &files,
                                               DesktopInterfaceSource interfaces, int pollIntervalMs)
    : PlatformInterfaceDesktop(directory)
    , deviceName_(
          deviceNameOf(QString::fromLatin1(readMachineText(files.productNameFile)), QSysInfo::machineHostName()))
    , networkWatcher_(new DesktopNetworkWatcher(std::move(interfaces), pollIntervalMs), deleteOnItsThread)
{
    setDeviceBaseIdentifier(baseIdentifierFrom(files));
}

PlatformInterfaceLinux::~PlatformInterfaceLinux() = default;

QString PlatformInterfaceLinux::baseIdentifierFrom(const LinuxMachineFiles &files)
{
    QByteArray raw = firstMachineText(files.machineIdFiles);
    if (raw.isEmpty())
        raw = firstMachineText(files.firmwareIdFiles);
    // Hashing an empty text would give every machine without an id the same identifier.
    if (raw.isEmpty())
        return {};
    // HMAC-SHA256 gives 32 bytes, so the result is 64 hex digits. A change to the key, or to how
    // the raw text is trimmed, changes the identifier of a machine already known by it.
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(raw, kBaseIdentifierKey, QCryptographicHash::Sha256).toHex());
}

QString PlatformInterfaceLinux::deviceNameOf(const QString &productName, const QString &hostName)
{
    // A product name of "Model 7 " gives "Linux Model 7"; a blank one with host "desk" gives
    // "Linux desk".
    const QString model = productName.trimmed();
    return QStringLiteral("Linux ") + (model.isEmpty() ? hostName : model);
}

QString PlatformInterfaceLinux::osVersionTextOf(const QString &prettyName, const QString &kernelType,
                                                const QString &kernelVersion)
{
    QString text = prettyName + QLatin1Char(' ') + kernelType + QLatin1Char(' ') + kernelVersion;
    // The search runs over the joined text, so a NUL in an early part also drops the parts after
    // it: "A\0B", "linux" and "6.1" give just "A".
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

QString PlatformInterfaceLinux::getDeviceName()
{
    return deviceName_;
}

QString PlatformInterfaceLinux::getDeviceOsVersionString()
{
    return osVersionTextOf(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

void PlatformInterfaceLinux::addNetworkListener(const std::shared_ptr<CoreApi::NetworkListenerInterface> &listener)
{
    if (!listener)
        return;
    // The unique flag makes a repeated connect of the same pair fail without effect, and the
    // automatic type queues the call when the listener lives on another thread.
    const auto flags = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    QObject::connect(networkWatcher_.get(), &DesktopNetworkWatcher::networkOffline, listener.get(),
                     &CoreApi::NetworkListenerInterface::networkOffline, flags);
    QObject::connect(networkWatcher_.get(), &DesktopNetworkWatcher::networkOnline, listener.get(),
                     &CoreApi::NetworkListenerInterface::networkOnline, flags);
    // Started after connecting, so the first change that a poll finds already has this listener
    // attached.
    networkWatcher_->start();
}

bool PlatformInterfaceLinux::networkReachable()
{
    return networkWatcher_->reachable();
}
