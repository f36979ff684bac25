#pragma once

#include "core/storages/local_account_storage_interface.h"
#include "core/storages/local_settings_storage_interface.h"

#include <QLoggingCategory>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class CoreThread;
class QSqlQuery;

Q_DECLARE_LOGGING_CATEGORY(lcLocalAccountStorage)

// The account in the container database (tables Accounts, AccountCredentials, AccountKeys) and its
// session values in the encrypted settings. The settings storage is used only by the session
// operations, so it need not be initialized before this one is.
// Storage's thread (CoreExecutionThread), which must also be the settings storage's thread.
class LocalAccountStorage : public LocalAccountStorageInterface
{
    Q_OBJECT
public:
    LocalAccountStorage(const std::shared_ptr<CoreThread> &thread, QSqlDatabase database,
                        std::shared_ptr<LocalSettingsStorageInterface> settings);
    ~LocalAccountStorage() override;

    AccountModelData loadAccount() override;
    AccountModelData upsertAccount(qint64 contactId, const QString &credential, const CoreApi::DeviceIdent &deviceIdent,
                                   CoreApi::CredentialType credentialType) override;
    bool updateAccountKeysAndCertificates(const QByteArray &loginPrivKey, const QByteArray &encPrivKey,
                                          const QByteArray &loginCert, const QByteArray &encCert,
                                          qint64 reqId) override;
    bool updateAccountKeysAndCertsState(qint64 reqId, CoreApi::CertificateState state) override;
    bool insertImportedAccountKeyAndCertificate(const QByteArray &privateKey, const QByteArray &certificate) override;

    bool setCurrentCredTypeAndOrigin(int type, const QString &origin) override;
    int currentCredType() override;
    QString currentCredOrigin() override;
    bool setTestMark(quint8 mark) override;
    quint8 getTestMark() override;
    bool setSalt(qint64 salt) override;
    qint64 getSalt() override;
    bool setAccountNamePublished() override;
    bool isAccountNamePublished() override;
    bool setRepeatAuthorizationInProcess(bool inProcess) override;
    bool getRepeatAuthorizationInProcess() override;

    bool startRegisterSession(const QByteArray &sessionId, const QDateTime &sessionEnd, const QDateTime &codeValidTill,
                              const QDateTime &codeChangePossibleFrom) override;
    bool hasRegisterSession() override;
    bool clearRegisterSession(bool withTmpPassword) override;
    bool setRegSessionTmpPassword(const QString &password) override;
    QString regSessionTmpPassword() override;
    bool setCodeChangePossibleFrom(const QDateTime &time) override;
    QDateTime getCodeChangePossibleFrom() override;
    QDateTime getCodeValidTill() override;
    QByteArray regSessionId() override;
    bool setRegSessionCheckLoginTime() override;
    QDateTime getRegSessionCheckLoginTime() override;

    bool storeFrontendSessionTicket(const QByteArray &ticket, const QDateTime &validTill) override;
    bool storeSMApiSessionTicket(const QByteArray &ticket, const QDateTime &validTill) override;
    QByteArray getFrontendSessionTicket() override;
    QByteArray getSMApiSessionTicket() override;
    QDateTime getFrontendSessionTicketValidTill() override;
    QDateTime getSMApiSessionTicketValidTill() override;

    bool dropAllKeyValues() override;

    // What the register session is checked against and the login check is stamped with; the
    // current time unless replaced (tests need no waiting).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    // The settings section of the session values.
    static const char *const kSessionSection;
    static constexpr qint64 kAccountId = 1;

protected:
    bool createTables() override;
    int version() const override;
    bool migrate(int storedVersion) override;
    // In the account's own category.
    void logFailedStatement(const char *operation) override;

private:
    void loadKeyPairs(AccountModelData &account);
    // The account row and its credential, all or none.
    bool writeAccount(qint64 contactId, const QString &credential, const CoreApi::DeviceIdent &deviceIdent,
                      CoreApi::CredentialType credentialType);

    // The session values; each write is permanent.
    QVariant sessionValue(const char *key);
    bool setSessionValue(const char *key, const QVariant &value);
    // Several session values written all or none.
    bool setSessionValues(const char *operation, std::initializer_list<std::pair<const char *, QVariant>> values);

    // A random request id for a key set the server did not number: 8 random bytes made
    // non-positive, so it cannot meet the server's positive ids.
    static qint64 randomNonPositiveRequestId();

    std::shared_ptr<LocalSettingsStorageInterface> settings_;
    std::function<QDateTime()> clock_;
};
