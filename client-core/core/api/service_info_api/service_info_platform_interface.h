#pragma once

#include <QString>

namespace CoreApi {

// What the service-information API needs to know of the application to describe it in an analytics
// event. The application's platform object implements it. Any thread.
class ServiceInfoPlatformInterface
{
public:
    virtual ~ServiceInfoPlatformInterface() = default;

    virtual QString getUniqueDeviceIdentifier() = 0;
    virtual QString getAppVersion() = 0;
    virtual QString getPlatformName() = 0;
    virtual QString getDeviceOsVersionString() = 0;
};

} // namespace CoreApi
