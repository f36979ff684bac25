/*
 * Turns each kind of failure, and each step of an address-book import, into a MessagingErrorInfo
 * and passes it on to reportError, which drops it unless error reports are allowed and otherwise
 * adds the user's identity, stores it and sends it when online. Slots about messages start from
 * messageReport and then set the extra fields they carry. The import slots put their figures into
 * the error text and go through reportImport, which checks a flag of its own first. An import
 * report therefore needs both flags that onClientSettingsResult sets, the others just the general
 * one.
 */
#include "core/api/errorsreportsapi/errors_reports_api.h"

// Each report slot builds its record and hands it to reportError through the virtual call, so a
// subclass sees every report in one place.

namespace {

// Fills the fields that the message slots share. Whatever it leaves out, such as senderDevHash,
// fname, blockIndex and debugDataJson, keeps the default of MessagingErrorInfo unless the slot
// sets it afterwards. Login and device fields are left out too, because reportError overwrites
// them on its own copy; the record as built here is what callbackErrorReportSended later hands
// out.
MessagingErrorInfo messageReport(MessagingErrorInfo::ErrorType type, const QString &errorText,
                                 const QByteArray &senderHash, quint64 senderMessageId, const QByteArray &recieverHash,
                                 qint64 gchatId)
{
    MessagingErrorInfo report;
    report.type = type;
    report.errorText = errorText;
    report.senderHash = senderHash;
    report.senderMessageId = senderMessageId;
    report.recieverHash = recieverHash;
    report.gchatId = gchatId;
    return report;
}

} // namespace

// The device hash stands between the sender hash and the message id. It and the message id have
// the same integer type, so swapping them in a call compiles without complaint.
void ErrorsReportsApi::reportLocalStorageSqlError(QByteArray senderHash, qulonglong senderDevHash,
                                                  qulonglong senderMessageId, QByteArray recieverHash,
                                                  qlonglong gchatId, QString errorText)
{
    MessagingErrorInfo report = messageReport(MessagingErrorInfo::LocalStorageSqlError, errorText, senderHash,
                                              senderMessageId, recieverHash, gchatId);
    report.senderDevHash = senderDevHash;
    reportError(report);
}

// Takes its arguments in the same order as reportLocalStorageSqlError, with the error text last;
// the other message slots take it first.
void ErrorsReportsApi::reportFieldsValidationError(QByteArray senderHash, qulonglong senderDevHash,
                                                   qulonglong senderMessageId, QByteArray recieverHash,
                                                   qlonglong gchatId, QString errorText)
{
    MessagingErrorInfo report = messageReport(MessagingErrorInfo::FieldsValidationError, errorText, senderHash,
                                              senderMessageId, recieverHash, gchatId);
    report.senderDevHash = senderDevHash;
    reportError(report);
}

void ErrorsReportsApi::reportGetEncryptionCertsError(QString errorText, QByteArray senderHash, QByteArray recieverHash,
                                                     qlonglong gchatId)
{
    // This slot receives no message id, so 0 goes in its place.
    reportError(
        messageReport(MessagingErrorInfo::GetEncryptionCertsError, errorText, senderHash, 0, recieverHash, gchatId));
}

void ErrorsReportsApi::reportDownloadError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                           QByteArray recieverHash, qlonglong gchatId, qulonglong fname,
                                           uint blockIndex)
{
    MessagingErrorInfo report = messageReport(MessagingErrorInfo::DownloadError, errorText, senderHash, senderMessageId,
                                              recieverHash, gchatId);
    // Of the slots here, only this one sets blockIndex; fname is also set for decryption errors.
    report.fname = fname;
    report.blockIndex = blockIndex;
    reportError(report);
}

void ErrorsReportsApi::reportUploadError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                         QByteArray recieverHash, qlonglong gchatId)
{
    reportError(
        messageReport(MessagingErrorInfo::UploadError, errorText, senderHash, senderMessageId, recieverHash, gchatId));
}

void ErrorsReportsApi::reportEncryptionError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                             QByteArray recieverHash, qlonglong gchatId, QString jsonDebugData)
{
    MessagingErrorInfo report = messageReport(MessagingErrorInfo::EncryptionError, errorText, senderHash,
                                              senderMessageId, recieverHash, gchatId);
    // The JSON text is passed on as received, without being parsed or checked.
    report.debugDataJson = jsonDebugData;
    reportError(report);
}

void ErrorsReportsApi::reportDecryptionError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                             QByteArray recieverHash, qlonglong gchatId, qulonglong fname,
                                             QString jsonDebugData)
{
    MessagingErrorInfo report = messageReport(MessagingErrorInfo::DecryptionError, errorText, senderHash,
                                              senderMessageId, recieverHash, gchatId);
    report.fname = fname;
    report.debugDataJson = jsonDebugData;
    reportError(report);
}

// The counts are made into strings first because the arg() overload that fills several markers at
// once takes only strings.
void ErrorsReportsApi::reportContactsImportRequest(QString sessionId, int visibleContactsCount,
                                                   int contactsForImportCount, int normalizedPhonesCount)
{
    // One pass over all values, so a "%1" inside the session id is never taken for a marker.
    reportImport(MessagingErrorInfo::ContactsImportRequest,
                 QStringLiteral("session id: %1, visible contacts count: %2, contacts for import count: %3, "
                                "normalized phones count: %4")
                     .arg(sessionId, QString::number(visibleContactsCount), QString::number(contactsForImportCount),
                          QString::number(normalizedPhonesCount)));
}

void ErrorsReportsApi::reportContactsImportResult(QString sessionId, int visibleContactsCount,
                                                  int importedContactsCount, int potentialContactsCount)
{
    // For session "s1" with counts 10, 4 and 3 the text reads "session id: s1, visible contacts
    // count: 10, imported contacts count 4, potential contacts count: 3".
    reportImport(MessagingErrorInfo::ContactsImportResult,
                 QStringLiteral("session id: %1, visible contacts count: %2, imported contacts count %3, "
                                "potential contacts count: %4")
                     .arg(sessionId, QString::number(visibleContactsCount), QString::number(importedContactsCount),
                          QString::number(potentialContactsCount)));
}

void ErrorsReportsApi::reportContactsImportError(QString sessionId, QString errorText)
{
    // The three import texts open with the same "session id: " prefix. The id goes into no field
    // of its own, so this text is the only way to match the reports of one import.
    reportImport(MessagingErrorInfo::ContactsImportError,
                 QStringLiteral("session id: %1, error: %2").arg(sessionId, errorText));
}

// The flag tested here is not cleared by doDeinitialize, unlike errorReportsAllowed_, so after a
// restart of the component import reports wait only for the general permission.
void ErrorsReportsApi::reportImport(MessagingErrorInfo::ErrorType type, const QString &errorText)
{
    // The report is dropped, not kept for later: an import that runs before the client settings
    // arrive leaves no record.
    if (!contactsImportReportsEnabled_)
        return;
    // An import concerns no single message, so hashes, message id and chat id keep their defaults.
    MessagingErrorInfo report;
    report.type = type;
    report.errorText = errorText;
    reportError(report);
}
