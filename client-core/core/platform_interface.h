#pragma once

#include <QString>

namespace CoreApi {

// What the application gives the core: where its files live and who the device is.
// Any thread.
class PlatformInterface
{
public:
    virtual ~PlatformInterface() = default;

    // The application's data directory.
    virtual QString getApplicationDirectory() = 0;
    virtual QString getUniqueDeviceIdentifier() = 0;
    virtual QString pathForContainer() = 0;
    // The legacy settings file: the application directory and "/settings.json".
    virtual QString pathForSettings() = 0;
    virtual QString pathForUnencryptedDatabase() = 0;
    // The current log file: the application directory, "/logs" and "/debug.log"; the directory is
    // made when missing.
    virtual QString pathForLogFile() = 0;
};

} // namespace CoreApi
