#pragma once

#include <QString>

namespace CoreApi {

// The client's version as it is reported to the services.
class VersionUtils
{
public:
    VersionUtils() = delete;

    // Any thread.
    static QString getVersionString();
};

} // namespace CoreApi
