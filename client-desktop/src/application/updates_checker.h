#pragma once

#include "application/update_manifest.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcUpdatesChecker)

class QNetworkAccessManager;
class QNetworkReply;

// Finds out whether a newer build is published: fetches the manifest at AppInfo::updateCheckUrl,
// compares this platform's build number with the running build's, and for a newer one fetches its
// change log and then announces it. Nothing is announced before the change-log request has ended,
// and a version once found stays. The download and change-log addresses are taken only on the
// manifest's own scheme and host, redirects stay on its origin, and bodies past the manifest's and
// change log's limits end the check. Made by QML (the main window's notice); GUI thread, where the
// replies arrive too.
class UpdatesChecker : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int buildVersion READ buildVersion NOTIFY buildVersionChanged)
    Q_PROPERTY(QString versionString READ versionString NOTIFY versionStringChanged)
    Q_PROPERTY(QString downloadUrl READ downloadUrl NOTIFY downloadUrlChanged)
    Q_PROPERTY(QString changelogUrl READ changelogUrl NOTIFY changelogUrlChanged)
    // Plain text, never markup.
    Q_PROPERTY(QString changelogText READ changelogText NOTIFY changelogTextChanged)
    Q_PROPERTY(QDateTime releaseDate READ releaseDate NOTIFY releaseDateChanged)
    Q_PROPERTY(QString hashStr READ hashStr NOTIFY hashStrChanged)
    Q_PROPERTY(quint64 sizeInBytes READ sizeInBytes NOTIFY sizeInBytesChanged)
    Q_PROPERTY(bool hasNewVersion READ hasNewVersion NOTIFY hasNewVersionChanged)

public:
    static constexpr std::chrono::milliseconds kTransferTimeout {30000};

    explicit UpdatesChecker(QObject *parent = nullptr);

    int buildVersion() const { return shown_.buildVersion; }
    QString versionString() const { return shown_.versionString; }
    QString downloadUrl() const { return shown_.downloadUrl; }
    QString changelogUrl() const { return shown_.changelogUrl; }
    QString changelogText() const { return shown_.changelogText; }
    QDateTime releaseDate() const { return shown_.releaseDate; }
    QString hashStr() const { return shown_.hashStr; }
    quint64 sizeInBytes() const { return shown_.sizeInBytes; }
    bool hasNewVersion() const { return hasNewVersion_; }

    // How long a request may go without data before it is given up; for the requests sent after.
    void setTransferTimeout(std::chrono::milliseconds timeout) { transferTimeout_ = timeout; }

    // The manifest's top-level object, fetched from manifestUrl: a newer build than the running one
    // goes on to its change log; anything else ends the check with a log line.
    void processCheckUpdatesReply(const QJsonObject &manifest, const QUrl &manifestUrl);

public slots:
    void startCheckForUpdates();
    void openDownloadUrl();

signals:
    void buildVersionChanged();
    void versionStringChanged();
    void downloadUrlChanged();
    void changelogUrlChanged();
    void changelogTextChanged();
    void releaseDateChanged();
    void hashStrChanged();
    void sizeInBytesChanged();
    void hasNewVersionChanged();
    void newVersionAvailable();

private:
    QNetworkReply *fetch(const QUrl &url, qint64 limit);
    void processManifestReply(QNetworkReply *reply, const QUrl &manifestUrl);
    void downloadChangelogText();
    void emitNewVersion();

    QNetworkAccessManager *network_;
    std::chrono::milliseconds transferTimeout_ = kTransferTimeout;
    // The version being checked, between its manifest and the end of its change-log request.
    update_manifest::Entry pending_;
    // The version QML sees, set only when it is announced.
    update_manifest::Entry shown_;
    bool hasNewVersion_ = false;
};
