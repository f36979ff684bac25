#include "version_utils.h"

namespace CoreApi {

QString VersionUtils::getVersionString()
{
    return QStringLiteral(", v220411_alpha2");
}

} // namespace CoreApi
