#include "application/update_manifest.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace update_manifest {

namespace {

// A whole JSON number within int; anything else, 2^63 or a string included, counts as 0. The
// reader's own conversion is left alone: it casts doubles out of range.
int readBuildVersion(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

// A size as a number or a decimal text; negative, fractional parts dropped, or past 64 bits gives 0.
// Numbers above 2^53 arrive rounded by the JSON reader.
quint64 readSize(const QJsonValue &value)
{
    if (value.isString()) {
        bool ok = false;
        const quint64 size = value.toString().toULongLong(&ok);
        return ok ? size : 0;
    }
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // 2^64 itself is the first double past the type.
    if (!std::isfinite(number) || number < 0 || number >= 18446744073709551616.0)
        return 0;
    return quint64(number);
}

QDateTime readDate(const QJsonValue &value)
{
    return value.isString() ? QDateTime::fromString(value.toString(), Qt::ISODate) : QDateTime();
}

// Empty addresses pass: the change log is then not fetched, and a missing download address opens
// nothing.
bool acceptable(const QString &address, const QUrl &origin)
{
    return address.isEmpty() || sameOrigin(QUrl(address), origin);
}

} // namespace

Body parseBody(const QByteArray &body, QJsonObject *manifest, QString *error)
{
    if (body.isEmpty())
        return Body::Empty;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (document.isNull()) {
        *error = parseError.errorString();
        return Body::NotJson;
    }
    if (!document.isObject())
        return Body::NotObject;
    *manifest = document.object();
    return Body::Object;
}

Reading read(const QJsonObject &manifest, int ownBuildVersion, const QUrl &manifestUrl, Entry *entry)
{
    const QString platformKey = QString::fromLatin1(kPlatformKey);
    if (!manifest.contains(platformKey))
        return Reading::PlatformMissing;
    const QJsonObject platform = manifest.value(platformKey).toObject();
    if (!platform.contains(QLatin1String("buildVersion")))
        return Reading::BuildVersionMissing;
    const int buildVersion = readBuildVersion(platform.value(QLatin1String("buildVersion")));
    if (buildVersion <= ownBuildVersion)
        return Reading::NoNewVersion;

    Entry found;
    found.buildVersion = buildVersion;
    found.versionString = platform.value(QLatin1String("versionString")).toString();
    found.downloadUrl = platform.value(QLatin1String("downloadUrl")).toString();
    found.changelogUrl = platform.value(QLatin1String("changelogUrl")).toString();
    found.hashStr = platform.value(QLatin1String("hash")).toString();
    found.releaseDate = readDate(platform.value(QLatin1String("releaseDate")));
    found.sizeInBytes = readSize(platform.value(QLatin1String("size")));
    if (!acceptable(found.downloadUrl, manifestUrl) || !acceptable(found.changelogUrl, manifestUrl))
        return Reading::ForeignAddress;
    *entry = found;
    return Reading::NewVersion;
}

QString changelogText(const QByteArray &body)
{
    const int end = body.indexOf('\0');
    return QString::fromUtf8(end < 0 ? body : body.left(end));
}

bool sameOrigin(const QUrl &address, const QUrl &origin)
{
    return address.isValid() && !address.scheme().isEmpty() && !address.host().isEmpty()
        && address.scheme() == origin.scheme() && address.host() == origin.host();
}

} // namespace update_manifest
