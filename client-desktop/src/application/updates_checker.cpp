/*
 * Runs an update check as a chain of two requests. The manifest's body is parsed and compared with
 * the running build. A newer build is parked in pending_ while its change log is fetched, then
 * copied to shown_, which the property getters read. Each step either starts the next or ends the
 * check, so a check that ends early leaves shown_ and hasNewVersion_ as they were. Both requests
 * go through fetch, which sets the redirect rule, the timeout and the size limit.
 */
#include "application/updates_checker.h"

#include "identity/app_info.h"

#include <QDesktopServices>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

// The threshold is warning, so the debug lines below, such as the one for no new updates, stay out
// of the log until a logging rule turns them on.
Q_LOGGING_CATEGORY(lcUpdatesChecker, "app.updateschecker", QtWarningMsg)

namespace {

// Set on a reply that was aborted for a body past its limit.
constexpr char kTooLarge[] = "updatesCheckerTooLarge";

const char *errorName(QNetworkReply::NetworkError error)
{
    // valueToKey gives null for a number the enum does not list.
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name != nullptr ? name : "UnknownError";
}

// Must be asked before readAll, which empties what bytesAvailable counts. The mark covers a reply
// cut off by fetch, the count a body that arrived whole. With the manifest's limit, 65536 bytes
// pass and 65537 do not.
bool tooLarge(const QNetworkReply *reply, qint64 limit)
{
    return reply->property(kTooLarge).toBool() || reply->bytesAvailable() > limit;
}

} // namespace

UpdatesChecker::UpdatesChecker(QObject *parent) : QObject(parent), network_(new QNetworkAccessManager(this))
{ }

void UpdatesChecker::startCheckForUpdates()
{
    const QString address = AppInfo::updateCheckUrl();
    if (address.isEmpty()) {
        qCDebug(lcUpdatesChecker) << "No update manifest address is set; not checking";
        return;
    }
    // The address asked for is kept for the reply's handler: the manifest's own addresses are
    // compared with it, not with where a redirect led.
    const QUrl manifestUrl(address);
    QNetworkReply *reply = fetch(manifestUrl, update_manifest::kManifestLimit);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, manifestUrl] { processManifestReply(reply, manifestUrl); });
}

// The caller connects to finished after this returns, and must call deleteLater on the reply
// there.
QNetworkReply *UpdatesChecker::fetch(const QUrl &url, qint64 limit)
{
    QNetworkRequest request(url);
    // sameOrigin checks an address only before it is requested; this keeps the server from
    // redirecting the request elsewhere afterwards.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(int(transferTimeout_.count()));
    QNetworkReply *reply = network_->get(request);
    // The whole body is buffered, so one past the limit is not read on.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        // total is -1 while the length is unknown, and then received alone decides. With a known
        // length of 70000 against 65536, the first progress signal already ends the request.
        if (received > limit || total > limit) {
            // Marked before the abort, because abort() emits finished at once and the handler must
            // find the mark there.
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
    return reply;
}

void UpdatesChecker::processManifestReply(QNetworkReply *reply, const QUrl &manifestUrl)
{
    // Not deleted directly: the reply is still emitting the signal that led here.
    reply->deleteLater();
    // Before the error test, since an aborted reply also carries an error and would be logged as a
    // plain failed request.
    if (tooLarge(reply, update_manifest::kManifestLimit)) {
        qCWarning(lcUpdatesChecker) << "The update manifest is larger than" << update_manifest::kManifestLimit
                                    << "bytes; check ended";
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcUpdatesChecker).nospace() << "Failed to check for updates: " << errorName(reply->error());
        return;
    }
    QJsonObject manifest;
    QString error;
    switch (update_manifest::parseBody(reply->readAll(), &manifest, &error)) {
    case update_manifest::Body::Empty:
        return;
    case update_manifest::Body::NotJson:
        qCWarning(lcUpdatesChecker) << "Failed to parse update check JSON:" << error;
        return;
    case update_manifest::Body::NotObject:
        qCWarning(lcUpdatesChecker) << "Failed to parse update check JSON: the manifest is not an object";
        return;
    case update_manifest::Body::Object:
        processCheckUpdatesReply(manifest, manifestUrl);
        return;
    }
}

void UpdatesChecker::processCheckUpdatesReply(const QJsonObject &manifest, const QUrl &manifestUrl)
{
    update_manifest::Entry entry;
    switch (update_manifest::read(manifest, AppInfo::buildVersion(), manifestUrl, &entry)) {
    case update_manifest::Reading::PlatformMissing:
        qCWarning(lcUpdatesChecker) << "Warning: OS " << QString::fromLatin1(update_manifest::kPlatformKey)
                                    << "was not found in update JSON!";
        return;
    case update_manifest::Reading::BuildVersionMissing:
        qCWarning(lcUpdatesChecker) << "ERROR: invalid update JSON format";
        return;
    case update_manifest::Reading::NoNewVersion:
        qCDebug(lcUpdatesChecker) << "OK: No new updates!";
        return;
    case update_manifest::Reading::ForeignAddress:
        qCWarning(lcUpdatesChecker) << "Ignoring the new version: its download or change-log address is not on"
                                    << manifestUrl.scheme() << manifestUrl.host();
        return;
    case update_manifest::Reading::NewVersion:
        qCDebug(lcUpdatesChecker) << "OK: new version found:" << entry.buildVersion;
        // Replaces the whole entry, so no change-log text of an earlier check is left in it.
        pending_ = entry;
        downloadChangelogText();
        return;
    }
}

void UpdatesChecker::downloadChangelogText()
{
    // Without a change log the version is announced at once, its text empty.
    if (pending_.changelogUrl.isEmpty()) {
        emitNewVersion();
        return;
    }
    QNetworkReply *reply = fetch(QUrl(pending_.changelogUrl), update_manifest::kChangelogLimit);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Unlike a failed request, a change log past its limit drops the new version: nothing is
        // announced.
        if (tooLarge(reply, update_manifest::kChangelogLimit)) {
            qCWarning(lcUpdatesChecker) << "The change log is larger than" << update_manifest::kChangelogLimit
                                        << "bytes; check ended";
            return;
        }
        // A failed request costs only the text; the version is announced all the same.
        if (reply->error() != QNetworkReply::NoError)
            qCWarning(lcUpdatesChecker).nospace() << "Failed to load the change log: " << errorName(reply->error());
        else
            pending_.changelogText = update_manifest::changelogText(reply->readAll());
        emitNewVersion();
    });
}

void UpdatesChecker::emitNewVersion()
{
    // Both members are set before the first signal, so a handler that reads several properties
    // sees one complete version. The signals go out without comparing old and new values.
    shown_ = pending_;
    hasNewVersion_ = true;
    emit newVersionAvailable();
    emit hasNewVersionChanged();
    emit buildVersionChanged();
    emit versionStringChanged();
    emit downloadUrlChanged();
    emit changelogUrlChanged();
    emit changelogTextChanged();
    emit releaseDateChanged();
    emit hashStrChanged();
    emit sizeInBytesChanged();
}

void UpdatesChecker::openDownloadUrl()
{
    // Taken from shown_, so the address opened belongs to the version QML displays, not to one
    // still being checked.
    const QUrl url(shown_.downloadUrl);
    if (url.isEmpty()) {
        qCWarning(lcUpdatesChecker) << "No download address to open";
        return;
    }
    QDesktopServices::openUrl(url);
}

#include "moc_updates_checker.cpp"
