#include "platform/platform_interface_desktop.h"

#include "identity/app_info.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

namespace {

constexpr QFileDevice::Permissions kOwnerOnlyDirectory
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A directory left wider by an older version, or made by hand, is narrowed.
bool makeOwnerOnlyDirectory(const QString &directory)
{
    if (!QDir().mkpath(directory))
        return false;
    QFile::setPermissions(directory, kOwnerOnlyDirectory);
    return QFileInfo(directory).isDir();
}

} // namespace

PlatformInterfaceDesktop::PlatformInterfaceDesktop(const QString &directory)
{
    setApplicationDirectory(directory.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                                : directory);
}

PlatformInterfaceDesktop::~PlatformInterfaceDesktop() = default;

bool PlatformInterfaceDesktop::setApplicationDirectory(const QString &directory)
{
    {
        QMutexLocker locker(&lock_);
        appDirectory_ = directory;
    }
    const bool made = !directory.isEmpty() && makeOwnerOnlyDirectory(directory);
    updateUniqueDeviceId();
    return made;
}

bool PlatformInterfaceDesktop::applicationDirectoryReady() const
{
    QMutexLocker locker(&lock_);
    return !appDirectory_.isEmpty() && QFileInfo(appDirectory_).isDir();
}

QString PlatformInterfaceDesktop::appInstanceId() const
{
    QMutexLocker locker(&lock_);
    return QFileInfo(appDirectory_).canonicalFilePath();
}

void PlatformInterfaceDesktop::setDeviceBaseIdentifier(const QString &base)
{
    {
        QMutexLocker locker(&lock_);
        deviceBaseIdentifier_ = base;
    }
    updateUniqueDeviceId();
}

void PlatformInterfaceDesktop::updateUniqueDeviceId()
{
    QMutexLocker locker(&lock_);
    const QByteArray digest
        = QCryptographicHash::hash((deviceBaseIdentifier_ + appDirectory_).toUtf8(), QCryptographicHash::Sha256);
    uniqueDeviceId_ = QString::fromLatin1(digest.toHex());
}

QString PlatformInterfaceDesktop::getApplicationDirectory()
{
    QMutexLocker locker(&lock_);
    return appDirectory_;
}

QString PlatformInterfaceDesktop::getUniqueDeviceIdentifier()
{
    QMutexLocker locker(&lock_);
    return uniqueDeviceId_;
}

// Profiles on disk already hold their container under this name.
QString PlatformInterfaceDesktop::pathForContainer()
{
    return getApplicationDirectory() + QStringLiteral("/container.bin");
}

QString PlatformInterfaceDesktop::pathForSettings()
{
    return getApplicationDirectory() + QStringLiteral("/settings.json");
}

QString PlatformInterfaceDesktop::pathForUnencryptedDatabase()
{
    return getApplicationDirectory() + QStringLiteral("/unencrypted_db_file");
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

unsigned PlatformInterfaceDesktop::getBuildVersion()
{
    return unsigned(AppInfo::buildVersion());
}

QString PlatformInterfaceDesktop::getAppVersion()
{
    return AppInfo::fullVersion();
}
