#pragma once

#include <QString>

namespace CoreApi {

// The client's version as it is reported to the services and shown to the user. The commit names
// are fixed when the core is built.
class VersionUtils
{
public:
    VersionUtils() = delete;

    // Any thread.
    static QString getCoreCommit();
    // Any thread; empty when the build names no platform commit.
    static QString getPlatformCommit();
    // Any thread: the platform commit, ", " and the core commit, the release name of crash reports.
    static QString getVersionString();
};

} // namespace CoreApi
