#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>

// The update manifest's reading, apart from the network so that every manifest, however wrong,
// can be fed through it: the body's JSON, then this platform's entry against the running build.
// Pure functions; any thread.
namespace update_manifest {

// The manifest's member that describes the builds for this platform.
inline constexpr char kPlatformKey[] = "linux";
// Bodies are read whole, up to these sizes; a larger one ends the check.
inline constexpr qint64 kManifestLimit = 64 * 1024;
inline constexpr qint64 kChangelogLimit = 1024 * 1024;

// What the manifest tells of a newer build.
struct Entry
{
    int buildVersion = 0;
    QString versionString;
    QString downloadUrl;
    QString changelogUrl;
    QString changelogText;
    QString hashStr;
    QDateTime releaseDate;
    quint64 sizeInBytes = 0;
};

enum class Body {
    Object,
    Empty,
    NotJson,
    NotObject,
};

enum class Reading {
    NewVersion,
    NoNewVersion,
    PlatformMissing,
    BuildVersionMissing,
    // The download or change-log address is not on the manifest's own scheme and host.
    ForeignAddress,
};

// The body's top-level object into *manifest; for NotJson, the parser's reason into *error.
Body parseBody(const QByteArray &body, QJsonObject *manifest, QString *error);

// This platform's entry of the manifest fetched from manifestUrl, compared with ownBuildVersion; a
// newer build fills *entry (its change-log text left empty).
Reading read(const QJsonObject &manifest, int ownBuildVersion, const QUrl &manifestUrl, Entry *entry);

// A change log as text: the body as UTF-8 up to its first NUL byte, bad sequences replaced.
QString changelogText(const QByteArray &body);

// Whether address has the scheme and host of origin.
bool sameOrigin(const QUrl &address, const QUrl &origin);

} // namespace update_manifest
