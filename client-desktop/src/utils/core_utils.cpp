/*
 * Passes display names to the core's ValidationUtils, rewriting a name in place only when its
 * check fails.
 */
#include "utils/core_utils.h"

#include "core/utils/text/validation_utils.h"

int CoreUtils::checkDisplayName(const QString &name)
{
    return CoreApi::ValidationUtils::checkDisplayName(name);
}

void CoreUtils::adjustDisplayName(QString &name)
{
    if (checkDisplayName(name) != CoreApi::ValidationUtils::Valid)
        name = CoreApi::ValidationUtils::cleanupDisplayName(name);
}
