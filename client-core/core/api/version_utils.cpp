#include "version_utils.h"

#ifndef ZORBEL_CORE_COMMIT
#define ZORBEL_CORE_COMMIT "v220411_alpha2"
#endif
#ifndef ZORBEL_PLATFORM_COMMIT
#define ZORBEL_PLATFORM_COMMIT ""
#endif

namespace CoreApi {

QString VersionUtils::getCoreCommit()
{
    return QStringLiteral(ZORBEL_CORE_COMMIT);
}

QString VersionUtils::getPlatformCommit()
{
    return QStringLiteral(ZORBEL_PLATFORM_COMMIT);
}

QString VersionUtils::getVersionString()
{
    return getPlatformCommit() + QStringLiteral(", ") + getCoreCommit();
}

} // namespace CoreApi
