#include "platform_interface_desktop.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

constexpr int kDeviceIdLength = 32;
constexpr int kProfileIdBytes = 16;

constexpr QFileDevice::Permissions kOwnerOnlyDirectory
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The profile holds the container, the settings and the logs: nobody but the owner may enter it. A
// directory left wider by an older version, or made by hand, is narrowed.
void makeOwnerOnlyDirectory(const QString &directory)
{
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

QByteArray readTrimmed(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().trimmed();
}

} // namespace

PlatformInterfaceDesktop::PlatformInterfaceDesktop(const QString &profilePath)
    : PlatformInterfaceDesktop(profilePath,
                               {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")})
{ }

PlatformInterfaceDesktop::PlatformInterfaceDesktop(const QString &profilePath, const QStringList &machineIdFiles)
    : appDirectory_(resolveAppDirectory(profilePath)), machineIdFiles_(machineIdFiles)
{ }

QString PlatformInterfaceDesktop::getApplicationDirectory()
{
    return appDirectory_;
}

QString PlatformInterfaceDesktop::getUniqueDeviceIdentifier()
{
    QMutexLocker locker(&lock_);
    if (deviceId_.isEmpty()) {
        QByteArray seed = readMachineId();
        if (seed.isEmpty())
            seed = readOrCreateProfileId();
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

QString PlatformInterfaceDesktop::getAppVersion() const
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("0.1.0") : version;
}

QByteArray PlatformInterfaceDesktop::readMachineId() const
{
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
    if (!stored.isEmpty())
        return stored;

    QByteArray random(kProfileIdBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()),
                                          kProfileIdBytes / int(sizeof(quint32)));
    const QByteArray id = random.toHex();
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(kOwnerOnlyFile);
        file.write(id);
        file.commit();
    }
    return id;
}
