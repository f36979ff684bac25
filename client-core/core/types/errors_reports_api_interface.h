#pragma once

#include "core/components/corecomponent.h"
#include "core/types/messaging_error_info.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// Where core components report failures for the error-reports service, and where the account model
// hands it the identity each report carries. Held as a shared pointer; the slots run on the
// component's thread, so a caller on another thread invokes them queued.
class ErrorsReportsApiInterface : public CoreComponent
{
    Q_OBJECT
public:
    // Who sends the reports. devId and devName stay empty until the device has an identity.
    struct UserInfo
    {
        QString login; // the account's credential text
        qint64 devId = 0; // the device hash
        QString devName;
        QString platform; // the operating system's product name
        QString architecture; // the CPU architecture of the build
    };

    using CoreComponent::CoreComponent;

public slots:
    // Every other report builds its record and ends here.
    virtual void reportError(MessagingErrorInfo error) = 0;
    // A statement of the local storage failed while it stored a message.
    virtual void reportLocalStorageSqlError(QByteArray senderHash, qulonglong senderDevHash, qulonglong senderMessageId,
                                            QByteArray recieverHash, qlonglong gchatId, QString errorText)
        = 0;
    virtual void reportFieldsValidationError(QByteArray senderHash, qulonglong senderDevHash,
                                             qulonglong senderMessageId, QByteArray recieverHash, qlonglong gchatId,
                                             QString errorText)
        = 0;
    virtual void reportGetEncryptionCertsError(QString errorText, QByteArray senderHash = QByteArray(),
                                               QByteArray recieverHash = QByteArray(), qlonglong gchatId = 0)
        = 0;
    virtual void reportDownloadError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                     QByteArray recieverHash, qlonglong gchatId, qulonglong fname, uint blockIndex)
        = 0;
    virtual void reportUploadError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                   QByteArray recieverHash, qlonglong gchatId)
        = 0;
    virtual void reportEncryptionError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                       QByteArray recieverHash, qlonglong gchatId, QString jsonDebugData)
        = 0;
    virtual void reportDecryptionError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                       QByteArray recieverHash, qlonglong gchatId, qulonglong fname,
                                       QString jsonDebugData)
        = 0;
    // The three import reports are made only while the server allows import reports.
    virtual void reportContactsImportRequest(QString sessionId, int visibleContactsCount, int contactsForImportCount,
                                             int normalizedPhonesCount)
        = 0;
    virtual void reportContactsImportResult(QString sessionId, int visibleContactsCount, int importedContactsCount,
                                            int potentialContactsCount)
        = 0;
    virtual void reportContactsImportError(QString sessionId, QString errorText) = 0;
    virtual void setUserInfo(ErrorsReportsApiInterface::UserInfo info) = 0;

signals:
    // Each client-settings map that allows error reports.
    void callbackErrorsReportsAllowed();
    // The server accepted a report made in this run; the record as the caller gave it, without the
    // identity fields added to it on the way out.
    void callbackErrorReportSended(MessagingErrorInfo error);
};

Q_DECLARE_METATYPE(ErrorsReportsApiInterface::UserInfo)
