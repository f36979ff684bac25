#pragma once

// An error-reports service that sends nothing: it logs each report slot call with its arguments
// and keeps the last user info, for tests of the components that report.
//
//   auto reports = std::make_shared<FakeErrorsReportsApi>(thread);   // null thread: stays here
//   reports->callsNamed("reportLocalStorageSqlError").at(0).at(5).toString()  the error text
//   reports->userInfo(), reports->userInfoCount()
// Defaults of reportGetEncryptionCertsError are logged as the interface fills them in. The test
// side is thread-safe; the fake initializes like any component.

#include "call_log.h"
#include "core/types/errors_reports_api_interface.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class CoreThread;

class FakeErrorsReportsApi : public ErrorsReportsApiInterface
{
    Q_OBJECT
public:
    using Call = CallLog::Call;

    explicit FakeErrorsReportsApi(const std::shared_ptr<CoreThread> &thread = nullptr);
    ~FakeErrorsReportsApi() override;

    // Test side: any thread. setUserInfo is kept apart and not logged.
    QList<Call> calls() const { return log_.calls(); }
    QStringList callNames() const { return log_.callNames(); }
    QList<QVariantList> callsNamed(const QString &name) const { return log_.callsNamed(name); }
    void clearCalls() { log_.clear(); }
    ErrorsReportsApiInterface::UserInfo userInfo() const;
    int userInfoCount() const;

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

private:
    void record(const char *name, QVariantList arguments);

    CallLog log_;
    mutable QMutex lock_;
    ErrorsReportsApiInterface::UserInfo userInfo_;
    int userInfoCount_ = 0;
};
