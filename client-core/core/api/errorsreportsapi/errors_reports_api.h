#pragma once

#include "core/network/frontend_connection_interface.h"
#include "core/types/errors_reports_api_interface.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcErrorsReportsApi)

class CoreThread;
class LocalCachedRequestsStorageInterface;

// Sends diagnostic reports to the frontend server while its client settings allow them. Each
// report is completed with the user's identity and kept in the cached-request table until the
// server accepts it, so reports made offline, or refused, go out again at the next sign-in.
// Constructed on any thread; everything else runs on the component's thread (the core execution
// thread): callers elsewhere invoke the report slots queued. Sends are posted to the connection.
class ErrorsReportsApi : public ErrorsReportsApiInterface
{
    Q_OBJECT
public:
    ErrorsReportsApi(const std::shared_ptr<CoreThread> &thread,
                     const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                     const std::shared_ptr<LocalCachedRequestsStorageInterface> &cachedRequestsStorage);
    ~ErrorsReportsApi() override;

public slots:
    void reportError(MessagingErrorInfo error) override;
    void reportLocalStorageSqlError(QByteArray senderHash, qulonglong senderDevHash, qulonglong senderMessageId,
                                    QByteArray recieverHash, qlonglong gchatId, QString errorText) override;
    void reportFieldsValidationError(QByteArray senderHash, qulonglong senderDevHash, qulonglong senderMessageId,
                                     QByteArray recieverHash, qlonglong gchatId, QString errorText) override;
    void reportGetEncryptionCertsError(QString errorText, QByteArray senderHash, QByteArray recieverHash,
                                       qlonglong gchatId) override;
    void reportDownloadError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                             QByteArray recieverHash, qlonglong gchatId, qulonglong fname, uint blockIndex) override;
    void reportUploadError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                           QByteArray recieverHash, qlonglong gchatId) override;
    void reportEncryptionError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                               QByteArray recieverHash, qlonglong gchatId, QString jsonDebugData) override;
    void reportDecryptionError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                               QByteArray recieverHash, qlonglong gchatId, qulonglong fname,
                               QString jsonDebugData) override;
    void reportContactsImportRequest(QString sessionId, int visibleContactsCount, int contactsForImportCount,
                                     int normalizedPhonesCount) override;
    void reportContactsImportResult(QString sessionId, int visibleContactsCount, int importedContactsCount,
                                    int potentialContactsCount) override;
    void reportContactsImportError(QString sessionId, QString errorText) override;
    void setUserInfo(ErrorsReportsApiInterface::UserInfo info) override;

    // Sends every stored report, oldest first.
    void fetch();

    void onSendMessagingErrorInfoResult(qulonglong opaqueData, qulonglong result);
    void onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state);
    void onOnlineStatusChanged(int status);
    void onClientSettingsResult(QMap<QString, QString> clientSettings, uchar contour, qulonglong clientSettingsHash,
                                bool changed);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    void send(quint64 opaque, const MessagingErrorInfo &report);
    // Made only while the server wants the address-book import reports.
    void reportImport(MessagingErrorInfo::ErrorType type, const QString &errorText);

    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    std::shared_ptr<LocalCachedRequestsStorageInterface> cachedRequestsStorage_;
    bool errorReportsAllowed_ = false;
    // Sent by reportError in this run and not yet accepted, as the caller gave them.
    QHash<quint64, std::shared_ptr<MessagingErrorInfo>> inFlightReports_;
    // Request ids of reports the table could not keep: their answers must not remove a row.
    QSet<quint64> unstoredReports_;
    ErrorsReportsApiInterface::UserInfo userInfo_;
    bool userInfoSet_ = false;
    bool online_ = false;
    bool contactsImportReportsEnabled_ = false;
};
