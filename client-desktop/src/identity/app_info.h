#pragma once

#include <QString>

// The application's identity, version and addresses, fixed when it is built (cmake/app_identity.cmake).
// Each function makes its answer anew; only the build number and the update manifest's address can
// change at run time, through their overrides. Any thread; the overrides belong to start-up and
// tests, before other threads read them.
class AppInfo
{
public:
    AppInfo() = delete;

    static QString displayName();
    // The edition's name, also the application name under which preferences and data are kept.
    static QString targetName();
    // The maker's name: the organisation name.
    static QString company();
    // The maker's web address; its host is the organisation domain.
    static QString url();
    // The update manifest's address: the one given at start-up (--update-manifest), else the
    // build's; empty means no check.
    static QString updateCheckUrl();
    static void overrideUpdateCheckUrl(const QString &address);
    // Back to the build's address.
    static void resetUpdateCheckUrl();
    // The address under which the service hands out chats' join links, "<chat id>/<key>" below it.
    static QString joinPageUrl();
    static QString downloadUrl();
    static QString privacyPolicyUrl();
    static QString supportEmail();
    static QString appStoreUrl();
    static QString googlePlayUrl();

    // "major.minor.patch" of the project's version.
    static QString version();
    // The source revision the build was configured from.
    static QString commit();
    // major * 10000 + minor * 100 + patch, unless overridden.
    static int buildVersion();
    static void overrideBuildVersion(int buildVersion);
    // The version, a dot, the build number and the revision in brackets: "0.1.0.100 (v0.1-3-gabc)".
    static QString fullVersion();

    // The URL scheme of the application's own deep links.
    static QString internalScheme();
    // What a phone number field starts with.
    static QString defaultCountryCode();
};

// The process-wide build number that AppInfo answers.
int *BuildVersion();
