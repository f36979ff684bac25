#include "identity/app_info.h"

#include "desktop/app_info_settings.h"

int *BuildVersion()
{
    static int buildVersion = ZORBEL_APP_BUILD_NUMBER;
    return &buildVersion;
}

QString AppInfo::displayName()
{
    return QStringLiteral(ZORBEL_APP_DISPLAY_NAME);
}

QString AppInfo::targetName()
{
    return QStringLiteral("Zorbel");
}

QString AppInfo::company()
{
    return QStringLiteral(ZORBEL_APP_COMPANY);
}

QString AppInfo::url()
{
    return QStringLiteral(ZORBEL_APP_URL);
}

namespace {

// The manifest address given at start-up, which replaces the build's, an empty one included.
struct UpdateCheckUrlOverride
{
    bool given = false;
    QString address;
};

UpdateCheckUrlOverride &updateCheckUrlOverride()
{
    static UpdateCheckUrlOverride override;
    return override;
}

} // namespace

QString AppInfo::updateCheckUrl()
{
    const UpdateCheckUrlOverride &override = updateCheckUrlOverride();
    return override.given ? override.address : QStringLiteral(ZORBEL_APP_UPDATE_CHECK_URL);
}

void AppInfo::overrideUpdateCheckUrl(const QString &address)
{
    updateCheckUrlOverride() = {true, address};
}

void AppInfo::resetUpdateCheckUrl()
{
    updateCheckUrlOverride() = {};
}

QString AppInfo::joinPageUrl()
{
    return QStringLiteral(ZORBEL_APP_JOIN_PAGE_URL);
}

QString AppInfo::downloadUrl()
{
    return QStringLiteral(ZORBEL_APP_DOWNLOAD_URL);
}

QString AppInfo::privacyPolicyUrl()
{
    return QStringLiteral(ZORBEL_APP_PRIVACY_POLICY_URL);
}

QString AppInfo::supportEmail()
{
    return QStringLiteral(ZORBEL_APP_SUPPORT_EMAIL);
}

QString AppInfo::appStoreUrl()
{
    return QStringLiteral(ZORBEL_APP_APP_STORE_URL);
}

QString AppInfo::googlePlayUrl()
{
    return QStringLiteral(ZORBEL_APP_GOOGLE_PLAY_URL);
}

QString AppInfo::version()
{
    return QStringLiteral(ZORBEL_APP_VERSION);
}

QString AppInfo::commit()
{
    return QStringLiteral(ZORBEL_APP_REVISION);
}

int AppInfo::buildVersion()
{
    return *BuildVersion();
}

void AppInfo::overrideBuildVersion(int buildVersion)
{
    *BuildVersion() = buildVersion;
}

QString AppInfo::fullVersion()
{
    static const QString format = QStringLiteral("%1.%2 (%3)");
    return format.arg(version(), QString::number(buildVersion()), commit());
}

QString AppInfo::internalScheme()
{
    return QStringLiteral("zorbel");
}

QString AppInfo::defaultCountryCode()
{
    return QStringLiteral("+");
}
