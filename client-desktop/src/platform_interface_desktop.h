#pragma once

#include "core/platform_interface.h"

#include <QMutex>
#include <QString>
#include <QStringList>

// The desktop's answer to where the core keeps its files and who this device is, for Linux.
// Any thread.
class PlatformInterfaceDesktop : public CoreApi::PlatformInterface
{
public:
    // An empty profile path means the user's application data location. The directory is made here
    // when missing, and it and its log directory are the owner's only (mode 0700).
    explicit PlatformInterfaceDesktop(const QString &profilePath = QString());
    // machineIdFiles are tried in order for the system's machine id; the one-argument constructor
    // uses the systemd and D-Bus locations.
    PlatformInterfaceDesktop(const QString &profilePath, const QStringList &machineIdFiles);

    QString getApplicationDirectory() override;
    // 32 lower-case hex digits, the same for every profile on one machine. Derived from the machine
    // id without revealing it, since that id is meant to stay on the machine.
    QString getUniqueDeviceIdentifier() override;
    QString pathForContainer() override;
    QString pathForSettings() override;
    QString pathForUnencryptedDatabase() override;
    QString pathForLogFile() override;

    QString getOsName() const;
    // The application's version, or "0.1.0" when none has been set.
    QString getAppVersion() const;

private:
    QByteArray readMachineId() const;
    QByteArray readOrCreateProfileId() const;

    const QString appDirectory_;
    const QStringList machineIdFiles_;

    QMutex lock_;
    QString logFilePath_;
    QString deviceId_;
};
