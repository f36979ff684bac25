#pragma once

#include "core/api/version_utils.h"
#include "core/network/network_platform_interface.h"
#include "core/utils/debug_tools_host.h"

#include <QString>

namespace CoreApi {

// What the application gives the core: where its files live, who the device is and what its network
// does (addNetworkListener, networkReachable, getNetworksInfo). Any thread.
class PlatformInterface : public DebugToolsHost, public NetworkPlatformInterface
{
public:

    // The application's data directory.
    virtual QString getApplicationDirectory() = 0;
    virtual QString getUniqueDeviceIdentifier() = 0;
    virtual QString pathForContainer() = 0;
    // The legacy settings file: the application directory and "/settings.json".
    virtual QString pathForSettings() = 0;
    virtual QString pathForUnencryptedDatabase() = 0;
    // The current log file: the application directory, "/logs" and "/debug.log"; the directory is
    // made when missing.
    QString pathForLogFile() override = 0;

    QString releaseVersion() override { return VersionUtils::getVersionString(); }
};

} // namespace CoreApi
