#include "fake_errors_reports_api.h"

#include "core/utils/corethread.h"

#include <QMutexLocker>
#include <QThread>

FakeErrorsReportsApi::FakeErrorsReportsApi(const std::shared_ptr<CoreThread> &thread) : ErrorsReportsApiInterface(false)
{
    qRegisterMetaType<MessagingErrorInfo>("MessagingErrorInfo");
    qRegisterMetaType<ErrorsReportsApiInterface::UserInfo>("ErrorsReportsApiInterface::UserInfo");
    if (thread)
        moveToThread(thread.get());
}

FakeErrorsReportsApi::~FakeErrorsReportsApi() = default;

ErrorsReportsApiInterface::UserInfo FakeErrorsReportsApi::userInfo() const
{
    QMutexLocker locker(&lock_);
    return userInfo_;
}

int FakeErrorsReportsApi::userInfoCount() const
{
    QMutexLocker locker(&lock_);
    return userInfoCount_;
}

void FakeErrorsReportsApi::record(const char *name, QVariantList arguments)
{
    log_.record(name, std::move(arguments), QThread::currentThread() == thread());
}

void FakeErrorsReportsApi::reportError(MessagingErrorInfo error)
{
    record("reportError", {QVariant::fromValue(error)});
}

void FakeErrorsReportsApi::reportLocalStorageSqlError(QByteArray senderHash, qulonglong senderDevHash,
                                                      qulonglong senderMessageId, QByteArray recieverHash,
                                                      qlonglong gchatId, QString errorText)
{
    record("reportLocalStorageSqlError",
           {senderHash, senderDevHash, senderMessageId, recieverHash, gchatId, errorText});
}

void FakeErrorsReportsApi::reportFieldsValidationError(QByteArray senderHash, qulonglong senderDevHash,
                                                       qulonglong senderMessageId, QByteArray recieverHash,
                                                       qlonglong gchatId, QString errorText)
{
    record("reportFieldsValidationError",
           {senderHash, senderDevHash, senderMessageId, recieverHash, gchatId, errorText});
}

void FakeErrorsReportsApi::reportGetEncryptionCertsError(QString errorText, QByteArray senderHash,
                                                         QByteArray recieverHash, qlonglong gchatId)
{
    record("reportGetEncryptionCertsError", {errorText, senderHash, recieverHash, gchatId});
}

void FakeErrorsReportsApi::reportDownloadError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                               QByteArray recieverHash, qlonglong gchatId, qulonglong fname,
                                               uint blockIndex)
{
    record("reportDownloadError", {errorText, senderHash, senderMessageId, recieverHash, gchatId, fname, blockIndex});
}

void FakeErrorsReportsApi::reportUploadError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                             QByteArray recieverHash, qlonglong gchatId)
{
    record("reportUploadError", {errorText, senderHash, senderMessageId, recieverHash, gchatId});
}

void FakeErrorsReportsApi::reportEncryptionError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                                 QByteArray recieverHash, qlonglong gchatId, QString jsonDebugData)
{
    record("reportEncryptionError", {errorText, senderHash, senderMessageId, recieverHash, gchatId, jsonDebugData});
}

void FakeErrorsReportsApi::reportDecryptionError(QString errorText, QByteArray senderHash, qulonglong senderMessageId,
                                                 QByteArray recieverHash, qlonglong gchatId, qulonglong fname,
                                                 QString jsonDebugData)
{
    record("reportDecryptionError",
           {errorText, senderHash, senderMessageId, recieverHash, gchatId, fname, jsonDebugData});
}

void FakeErrorsReportsApi::reportContactsImportRequest(QString sessionId, int visibleContactsCount,
                                                       int contactsForImportCount, int normalizedPhonesCount)
{
    record("reportContactsImportRequest",
           {sessionId, visibleContactsCount, contactsForImportCount, normalizedPhonesCount});
}

void FakeErrorsReportsApi::reportContactsImportResult(QString sessionId, int visibleContactsCount,
                                                      int importedContactsCount, int potentialContactsCount)
{
    record("reportContactsImportResult",
           {sessionId, visibleContactsCount, importedContactsCount, potentialContactsCount});
}

void FakeErrorsReportsApi::reportContactsImportError(QString sessionId, QString errorText)
{
    record("reportContactsImportError", {sessionId, errorText});
}

void FakeErrorsReportsApi::setUserInfo(ErrorsReportsApiInterface::UserInfo info)
{
    QMutexLocker locker(&lock_);
    userInfo_ = std::move(info);
    ++userInfoCount_;
}

#include "moc_fake_errors_reports_api.cpp"
