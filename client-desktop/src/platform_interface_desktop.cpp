/*
 * Settles where the profile lives, derives a stable device identifier, describes the machine and
 * watches its network for the core. The constructor resolves and narrows the profile directory
 * first, and the paths for the container, settings, database, logs and stored id are all built
 * from it. The identifier and the log path are worked out on first use and then cached under one
 * mutex, which also guards the product name's path. Adding the first listener starts a timer that
 * compares the interfaces with their last known state and signals a difference.
 */
#include "platform_interface_desktop.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

// Counted in hex digits, so the identifier keeps the first 16 of the digest's 32 bytes.
constexpr int kDeviceIdLength = 32;
// Must stay a multiple of four, because the bytes are filled as 32-bit words.
constexpr int kProfileIdBytes = 16;

constexpr QFileDevice::Permissions kOwnerOnlyDirectory
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The profile holds the container, the settings and the logs: nobody but the owner may enter it. A
// directory left wider by an older version, or made by hand, is narrowed.
void makeOwnerOnlyDirectory(const QString &directory)
{
    // The directory must exist before its mode can be set; mkpath also succeeds when it is already
    // there, so an existing one is narrowed too.
    QDir().mkpath(directory);
    QFile::setPermissions(directory, kOwnerOnlyDirectory);
}

QString resolveAppDirectory(const QString &profilePath)
{
    const QString directory
        = profilePath.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : profilePath;
    makeOwnerOnlyDirectory(directory);
    return directory;
}

// A file that can't be opened and one that holds only blanks both give an empty result, which the
// callers take as "no value" and move on to their fallback.
QByteArray readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().trimmed();
}

void deleteOnItsThread(DesktopNetworkWatcher *watcher)
{
    // Deleting directly from a foreign thread would tear down a live timer there, so the watcher's
    // own event loop is asked to do it.
    if (watcher->thread() == QThread::currentThread())
        delete watcher;
    else
        watcher->deleteLater();
}

} // namespace

bool DesktopNetworkInterface::carriesTraffic() const
{
    // These flags rule an interface out whatever its addresses are; a cable that is unplugged
    // typically leaves it up but not running.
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

// An empty source is replaced by the system's interfaces, so reachable can call source_ without a
// check. The timer is a child of the watcher and shares its thread and its end.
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
    // The exchange lets one caller through even when several threads add their first listener
    // together.
    if (started_.exchange(true))
        return;
    // Known before the first listener asks the platform, so no change between falls through.
    lastReachable_.store(reachable());
    QMetaObject::invokeMethod(timer_, qOverload<>(&QTimer::start), Qt::AutoConnection);
}

void DesktopNetworkWatcher::poll()
{
    const bool now = reachable();
    // Only a difference from the stored state goes on to a signal, so a steady network stays
    // silent however often it is polled.
    if (lastReachable_.exchange(now) == now)
        return;
    if (now)
        emit networkOnline();
    else
        emit networkOffline();
}

PlatformInterfaceDesktop::PlatformInterfaceDesktop(const QString &profilePath)
    : PlatformInterfaceDesktop(profilePath,
                               {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")})
{ }

// The directory is resolved in the first initializer, so it exists before the object can be used.
// The watcher is bound to the thread that runs this constructor.
PlatformInterfaceDesktop::PlatformInterfaceDesktop(const QString &profilePath, const QStringList &machineIdFiles,
                                                   DesktopInterfaceSource interfaces, int pollIntervalMs)
    : appDirectory_(resolveAppDirectory(profilePath))
    , machineIdFiles_(machineIdFiles)
    , networkWatcher_(new DesktopNetworkWatcher(std::move(interfaces), pollIntervalMs), deleteOnItsThread)
{ }

PlatformInterfaceDesktop::~PlatformInterfaceDesktop() = default;

void PlatformInterfaceDesktop::addNetworkListener(const std::shared_ptr<CoreApi::NetworkListenerInterface> &listener)
{
    if (!listener)
        return;
    const auto flags = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    QObject::connect(networkWatcher_.get(), &DesktopNetworkWatcher::networkOffline, listener.get(),
                     &CoreApi::NetworkListenerInterface::networkOffline, flags);
    QObject::connect(networkWatcher_.get(), &DesktopNetworkWatcher::networkOnline, listener.get(),
                     &CoreApi::NetworkListenerInterface::networkOnline, flags);
    // Later listeners reach this too, but only the first call has an effect. A listener is not
    // told the present state; networkReachable gives that.
    networkWatcher_->start();
}

bool PlatformInterfaceDesktop::networkReachable()
{
    return networkWatcher_->reachable();
}

QString PlatformInterfaceDesktop::getApplicationDirectory()
{
    return appDirectory_;
}

QString PlatformInterfaceDesktop::getUniqueDeviceIdentifier()
{
    // Held while the files are read, so two threads asking first can't each create a different
    // profile id. The helpers called below must not take this lock, since QMutex is not recursive
    // by default.
    QMutexLocker locker(&lock_);
    if (deviceId_.isEmpty()) {
        QByteArray seed = readMachineId();
        if (seed.isEmpty())
            seed = readOrCreateProfileId();
        // The suffix separates this digest from a plain hash of the same id. Seed and suffix
        // together fix the identifier, so changing either makes the machine appear as a new
        // device.
        const QByteArray digest
            = QCryptographicHash::hash(seed + QByteArrayLiteral("zorbel-device"), QCryptographicHash::Sha256);
        deviceId_ = QString::fromLatin1(digest.toHex().left(kDeviceIdLength));
    }
    return deviceId_;
}

QString PlatformInterfaceDesktop::pathForContainer()
{
    return appDirectory_ + QStringLiteral("/container.bin");
}

QString PlatformInterfaceDesktop::pathForSettings()
{
    return appDirectory_ + QStringLiteral("/settings.json");
}

QString PlatformInterfaceDesktop::pathForUnencryptedDatabase()
{
    return appDirectory_ + QStringLiteral("/unencrypted_db_file");
}

QString PlatformInterfaceDesktop::pathForLogFile()
{
    QMutexLocker locker(&lock_);
    // The log directory is created on the first request rather than at construction, and the
    // cached path spares later calls that work.
    if (logFilePath_.isEmpty()) {
        const QString logDirectory = appDirectory_ + QStringLiteral("/logs");
        makeOwnerOnlyDirectory(logDirectory);
        logFilePath_ = logDirectory + QStringLiteral("/debug.log");
    }
    return logFilePath_;
}

QString PlatformInterfaceDesktop::getOsName() const
{
    return QSysInfo::prettyProductName();
}

QString PlatformInterfaceDesktop::getAppVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    // The fallback yields build number 100: the parts 0, 1 and 0 give 0, then 1, then 100.
    return version.isEmpty() ? QStringLiteral("0.1.0") : version;
}

unsigned PlatformInterfaceDesktop::getBuildVersion()
{
    return buildNumberOf(getAppVersion());
}

QString PlatformInterfaceDesktop::getDeviceOsVersionString()
{
    return QStringList {QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion()}.join(
        QLatin1Char(' '));
}

QString PlatformInterfaceDesktop::getDeviceName()
{
    QString path;
    {
        // The lock covers only the copy of the path; the file is read after its release, so a slow
        // read doesn't hold up other callers. The name isn't cached, so a new path counts from the
        // next call.
        QMutexLocker locker(&lock_);
        path = productNameFile_;
    }
    return deviceNameOf(getOsName(), QString::fromUtf8(readTrimmed(path)), QSysInfo::machineHostName());
}

void PlatformInterfaceDesktop::setProductNameFile(const QString &path)
{
    QMutexLocker locker(&lock_);
    productNameFile_ = path;
}

unsigned PlatformInterfaceDesktop::buildNumberOf(const QString &version)
{
    // "1.2.3-beta" counts as 1.2.3; parts past the third, or not numbers, count as 0.
    const QStringList parts = version.section(QLatin1Char('-'), 0, 0).split(QLatin1Char('.'));
    unsigned number = 0;
    for (int i = 0; i < 3; ++i) {
        const unsigned part = parts.value(i).toUInt();
        // Each part gets two decimal digits, and the cap at 99 stops a large one from spilling
        // into its neighbour. "1.12.5" goes 1, 112, 11205, while "2.150.4" goes 2, 299, 29904. The
        // highest result is 999999. Versions that differ only above the cap get the same number.
        number = number * 100 + qMin(part, 99u);
    }
    return number;
}

QString PlatformInterfaceDesktop::deviceNameOf(const QString &osName, const QString &productName,
                                               const QString &hostName)
{
    // With the system "Linux 1", a blank product name and the host "desk", the result is "Linux 1
    // desk".
    const QString model = productName.trimmed().isEmpty() ? hostName : productName.trimmed();
    return osName + QLatin1Char(' ') + model;
}

QByteArray PlatformInterfaceDesktop::readMachineId() const
{
    // The order decides the identity: when two files hold different ids, the earlier path wins on
    // each start.
    for (const QString &path : machineIdFiles_) {
        const QByteArray id = readTrimmed(path);
        if (!id.isEmpty())
            return id;
    }
    return QByteArray();
}

// Without a machine id the profile keeps its own random one, so the device stays the same device
// across starts; a failed write only costs that stability.
QByteArray PlatformInterfaceDesktop::readOrCreateProfileId() const
{
    const QString path = appDirectory_ + QStringLiteral("/device_id");
    const QByteArray stored = readTrimmed(path);
    // A stored id is taken as it stands, whatever its length, since it is only fed to the hash.
    if (!stored.isEmpty())
        return stored;

    QByteArray random(kProfileIdBytes, Qt::Uninitialized);
    // The length is given in words, not bytes: 16 / 4 = 4 words fill the array exactly, and toHex
    // turns them into 32 digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()),
                                          kProfileIdBytes / int(sizeof(quint32)));
    const QByteArray id = random.toHex();
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so an interrupted write
    // leaves no half id behind. The mode is narrowed before the content goes in. The id is
    // returned even if the file could not be opened, and then serves as the seed for this object's
    // lifetime.
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(kOwnerOnlyFile);
        file.write(id);
        file.commit();
    }
    return id;
}
