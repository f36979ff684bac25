#pragma once

#include "core/api/messages/messages_platform_interface.h"
#include "core/api/service_info_api/service_info_platform_interface.h"
#include "core/api/version_utils.h"
#include "core/network/network_platform_interface.h"
#include "core/utils/debug_tools_host.h"

#include <QByteArray>
#include <QString>

namespace CoreApi {

// What the application gives the core: where its files live, who the device is, what its network
// does (addNetworkListener, networkReachable, getNetworksInfo) and the pictures of its address
// book. Any thread.
class PlatformInterface : public DebugToolsHost,
                          public NetworkPlatformInterface,
                          public ServiceInfoPlatformInterface,
                          public MessagesPlatformInterface
{
public:
    QString getApplicationDirectory() override = 0;
    QString getUniqueDeviceIdentifier() override = 0;
    virtual QString pathForContainer() = 0;
    // The legacy settings file: the application directory and "/settings.json".
    virtual QString pathForSettings() = 0;
    virtual QString pathForUnencryptedDatabase() = 0;
    // The current log file: the application directory, "/logs" and "/debug.log"; the directory is
    // made when missing.
    QString pathForLogFile() override = 0;

    // What the connection and the services are told about the application and the device.
    // The application's build number, sent with every sign-in and sign-up.
    virtual unsigned getBuildVersion() = 0;
    // The operating system's product name, kernel type and kernel version, joined by blanks.
    QString getDeviceOsVersionString() override = 0;
    // The device's display name: the operating system's name, a blank and the machine's model.
    virtual QString getDeviceName() = 0;
    // The application's full version text.
    QString getAppVersion() override = 0;
    QString getPlatformName() override = 0;

    QString releaseVersion() override { return VersionUtils::getVersionString(); }

    // The pictures of the device's address-book entry with that platform id; empty when it has none.
    virtual QByteArray getContactSmallAvatar(const QString &platformId) = 0;
    virtual QByteArray getContactBigAvatar(const QString &platformId) = 0;
};

} // namespace CoreApi
