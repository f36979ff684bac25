#pragma once

#include "core/platform_interface.h"

#include <QMutex>
#include <QString>

// What every desktop answers the core alike: where its files live, the device identifier and the
// application's versions. The machine's own facts (its name, the operating system, the network)
// are the platform's subclass's.
//
// Set up on the GUI thread before the core or the single-instance guard use it, then read from
// any thread; the setters may run on any thread too, but a core that already runs keeps what it
// read.
class PlatformInterfaceDesktop : public CoreApi::PlatformInterface
{
public:
    ~PlatformInterfaceDesktop() override;

    // Takes the directory, makes it (and its missing parents) with the owner's access only, since it
    // holds the container, the settings and the logs, then computes the device identifier anew.
    // False when the directory cannot be made; it is still the one answered.
    bool setApplicationDirectory(const QString &directory);
    // Whether the last directory set exists as a directory.
    bool applicationDirectoryReady() const;
    // The canonical path of the directory (symbolic links resolved), empty while it does not
    // exist: one running copy per profile is keyed by it.
    QString appInstanceId() const;
    // The machine's part of the device identifier; computes the identifier anew.
    void setDeviceBaseIdentifier(const QString &base);
    // The identifier: the SHA-256 of the UTF-8 base identifier followed by the directory, 64
    // lower-case hex digits, so each profile on one machine is a device of its own. Kept in memory
    // only; the same inputs give it again at the next start.
    void updateUniqueDeviceId();

    QString getApplicationDirectory() override;
    QString getUniqueDeviceIdentifier() override;
    // The directory followed by "/container.bin", "/settings.json" and "/unencrypted_db_file".
    QString pathForContainer() override;
    QString pathForSettings() override;
    QString pathForUnencryptedDatabase() override;
    // The directory, "/logs" and "/debug.log", fixed at the first call, which makes "logs" (the
    // owner's only) when missing.
    QString pathForLogFile() override;

    // AppInfo's build number and full version.
    unsigned getBuildVersion() override;
    QString getAppVersion() override;

    // The desktop reads no address book, so its entries have no pictures.
    QByteArray getContactSmallAvatar(const QString &) override { return {}; }
    QByteArray getContactBigAvatar(const QString &) override { return {}; }

protected:
    // An empty directory means the user's application data location, which follows from the
    // organisation and application names set at start-up. Whether it could be made is
    // applicationDirectoryReady's.
    explicit PlatformInterfaceDesktop(const QString &directory);

private:
    mutable QMutex lock_;
    QString appDirectory_;
    QString deviceBaseIdentifier_;
    QString uniqueDeviceId_;
    QString logFilePath_;
};
