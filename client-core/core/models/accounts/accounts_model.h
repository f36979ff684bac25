#pragma once

#include "core/models/accounts/accounts_model_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/types/account_types.h"
#include "core/types/chat_first_messages_info.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcAccountsModel)

class ChatsLocalStorageInterface;
class CheckLoginAvailableTask;
class CoreThread;
class ErrorsReportsApiInterface;
class FrontendConnectionInterface;
class LocalAccountStorageInterface;
class LocalSettingsStorageInterface;
class RegisterUserWithLoginTask;
class RegisterUserWithPhoneOrEmailTask;
class RenewCertificatesTask;
class SignInByCertificateTask;
class SignInByPasswordAndMakeCertsTask;

namespace CoreApi {
class CoreStateGeneratedInterface;
class LocalCachedCertificatesStorageInterface;
class PlatformInterface;
class StateDispatcherInterface;
} // namespace CoreApi

namespace zorbel {
class Clock;
} // namespace zorbel

// The one account of this installation: the stored record in memory, its state, and the entry point
// of every sign-in and sign-up. It talks to the server only through the frontend connection and keeps
// what must survive a restart in the account and settings storages.
// Core execution thread: every operation, slot and continuation runs there; requests for the server
// are posted to the connection's thread.
class AccountsModel : public AccountsModelInterface,
                      public CoreApi::AccountModelInternalInterface,
                      public std::enable_shared_from_this<AccountsModel>
{
    Q_OBJECT
public:
    // Any thread; a null thread leaves the model where it was made. Only the platform, the settings
    // storage and the error reports may be null.
    AccountsModel(const std::shared_ptr<CoreThread> &thread,
                  const std::shared_ptr<CoreApi::PlatformInterface> &platform,
                  const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage,
                  const std::shared_ptr<LocalSettingsStorageInterface> &localSettingsStorage,
                  const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                  const std::shared_ptr<CoreApi::LocalCachedCertificatesStorageInterface> &cachedCertificatesStorage,
                  const std::shared_ptr<ChatsLocalStorageInterface> &chatsLocalStorage,
                  const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher,
                  const std::shared_ptr<ErrorsReportsApiInterface> &errorsReportsApi);
    ~AccountsModel() override;

    // Before initialization; the model and its tasks read deadlines from it. The system clock by
    // default.
    void setClock(const std::shared_ptr<zorbel::Clock> &clock);
    const std::shared_ptr<zorbel::Clock> &clock() const { return clock_; }
    // How long disconnectFromServer waits for the connection's thread to take the call.
    void setDisconnectTimeout(int timeoutMs) { disconnectTimeoutMs_ = timeoutMs; }

    // AccountsModelInterface
    ::CoreApi::AccountStateResult getAccountState() override;
    std::optional<ConfirmationParams> getConfirmationParams() override;
    void checkLogin(const QString &login, const CoreApi::DeviceIdent &deviceIdent) override;
    void requestRenewKeyPairs() override;
    void requestSignIn(qint64 contactId, const QString &login, const QString &password,
                       const CoreApi::DeviceIdent &deviceIdent) override;
    void requestNewAccountWithPhone(qint64 contactId, const QString &phone,
                                    const CoreApi::DeviceIdent &deviceIdent) override;
    void requestNewAccountWithLogin(qint64 contactId, const QString &login, const QString &password,
                                    const CoreApi::DeviceIdent &deviceIdent) override;
    void requestNewAccountWithEmail(qint64 contactId, const QString &email,
                                    const CoreApi::DeviceIdent &deviceIdent) override;
    void requestNewAccountWithLoginWithoutCaptcha(qint64 contactId, const QString &login, const QString &password,
                                                  const CoreApi::DeviceIdent &deviceIdent) override;
    void verifyCaptchaCode(const QString &code) override;
    void verifyConfirmationPhoneCode(const QString &code) override;
    void verifyConfirmationEmailCode(const QString &code) override;
    void disconnectFromServer() override;
    void requestNewCaptcha() override;
    void requestNewPhoneVerificationCode() override;
    void requestNewEmailVerificationCode() override;
    int getAutoGenerateNewKeyPairsDaysBefore() override;
    std::shared_ptr<CoreApi::AccountModelInternalInterface> getInternalInterface() override;
    void requestChangeLoginPassword(const QString &oldPassword, const QString &newPassword) override;
    void setAccount2FAKey(const QString &secretKey, const QString &verificationCode,
                          const QString &oldKeyVerificationCode) override;
    QPair<QString, QString> getNew2FASecretKeyAndUrl() override;
    void submit2FAValidationCode(const QString &code) override;
    void twoFAEnabled() override;
    void processAutologin() override;
    void setAccountNamePublished() override;
    void simulateCertificatesWillExpired() override;
    bool authorizeFAMUser(const QString &login, const QString &password, const QString &first, const QString &second,
                          qint64 contactId, const CoreApi::DeviceIdent &deviceIdent) override;
    void successfullRepeatFAMAuth(const QString &login, const QString &password, const QString &other) override;
    QByteArray exportKeysAndChatsHorizonsIntoEncryptedData(const QString &password) override;
    ::CoreApi::KeysImportResult importKeyPairsAndChatsHorizons(const QByteArray &data,
                                                               const QString &password) override;

    // CoreApi::AccountModelInternalInterface
    void loadSessionFromAccount(const AccountModelData &account) override;
    bool isPresent() override;
    bool isRegistered() override;
    qint64 getSelfContactId() override;
    qint64 getSelfDeviceHash() override;
    QString currentCredOrigin() override;
    CoreApi::DeviceIdent currentDeviceIdent() override;
    QByteArray certificate() override;
    QByteArray privateKey() override;
    QByteArray messageDecryptionKey() override;
    QList<KeyPair> privateKeys() override;
    QList<QByteArray> messageKeySubjectKeyIds() override;
    void setSalt() override;
    qint64 getSalt() override;
    void setTestMark(quint8 mark) override;
    quint8 getTestMark() override;
    void setAccountNamePublishedInternal() override;
    bool isAccountNamePublished() override;
    std::optional<ConfirmationParams> getConfirmationParamsOpt() override;
    void setCurrentCredTypeAndOrigin(CoreApi::CredentialType type, const QString &origin) override;
    CoreApi::CredentialType currentCredType() override;
    void destroySession() override;
    bool checkCodeStillValid() override;
    void setRegSessionCheckLoginTime() override;
    QDateTime getRegSessionCheckLoginTime() override;
    void startRegisterSession(const QByteArray &sessionId, const QDateTime &sessionEnd, const QDateTime &codeValidTill,
                              const QDateTime &codeChangePossibleFrom) override;
    void setCodeChangePossibleFrom(const QDateTime &time) override;
    QDateTime getCodeChangePossibleFrom() override;
    QByteArray regSessionId() override;
    void setRegSessionTmpPassword(const QString &password) override;
    QString regSessionTmpPassword() override;
    bool hasRegisterSession() override;
    void clearRegisterSession(bool withTmpPassword) override;
    void setRepeatAuthorizationInProcess(bool inProcess) override;
    bool repeatAuthorizationInProcess() override;
    bool repeatAuthorizationIncomplete() override;
    void storeSMApiSessionTicket(const QByteArray &ticket, const QDateTime &validTill) override;

public slots:
    // Acts only when the online bit changes.
    virtual void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);

    void onCallbackNowYouTester();
    void onClientSettingsResult(QMap<QString, QString> clientSettings, uchar contour, qulonglong clientSettingsHash,
                                bool changed);
    void onCallbackSet2FAKeyResultReceived(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackIs2FAEnabledResultReceived(qulonglong opaqueData, qulonglong resultCode, bool enabled);
    void onCallbackMoveChatDeviceHorizonsResultReceived(qulonglong opaqueData, qulonglong resultCode);
    void onCallbackChangeLoginPasswordResult(qulonglong opaqueData, qulonglong result);
    void onFrontendNewSessionTicketReceived();

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    // Announces a change; during initialization the state is announced even when it is unchanged.
    void setAccountState(::CoreApi::AccountStateResult state);
    void loadClientSettingsAndHorizons();
    void installStoredTickets();
    void sendCachedHorizons();
    void handUserInfoToErrorReports();

    // Sign-in by certificate and password, key selection and renewal
    void certLogin();
    // What every certificate sign-in ends with: on success the key states and the renewal check,
    // then the signal.
    void completeCertificateSignIn(::CoreApi::SignInResult result);
    void startCertificateSignIn(std::function<void()> onFinalSuccess, std::function<void()> onFinalFail,
                                std::function<void(::CoreApi::SignInResult)> onResult);
    void checkAndUpdateCertificatesStatuses();
    void checkForNeedRenewKeyPairs();
    // reportResult: the public request's answer, callbackRenewKeyPairsResult.
    void startRenewal(const char *origin, bool reportResult);
    void onCertificateSuccessfulRenewed();
    // The first pair in that state, or an empty record.
    static KeyPair getNewKeyPair(const QList<KeyPair> &pairs);
    static KeyPair getCurrentKeyPair(const QList<KeyPair> &pairs);
    // Destroys a task moved out of its member once the running slot or continuation has returned.
    void releaseLater(std::shared_ptr<QObject> task);
    // Set by a renewal for the sign-in with its new certificate, which must not renew again: a
    // server issuing certificates shorter than the renewal margin would keep the device renewing.
    bool certificatesJustRenewed_ = false;

    // Sign-up, two-factor, tickets, password change, key export
    void endLoginSignUp(::CoreApi::NewAccountResult result);
    void startPhoneOrEmailSignUp(qint64 contactId, const QString &credential, CoreApi::CredentialType type,
                                 const CoreApi::DeviceIdent &deviceIdent);
    void onPhoneOrEmailRegistrationEnded(CoreApi::CredentialType type, ::CoreApi::NewAccountResult result,
                                         const QString &credential, const QString &password, bool isTemp,
                                         const QByteArray &existentVCardData, std::function<void()> onFinalSuccess,
                                         std::function<void()> onFinalFail);
    void verifyConfirmationCode(CoreApi::CredentialType type, const QString &code);
    void requestNewVerificationCode(CoreApi::CredentialType type);
    void emitCodeVerificationResult(CoreApi::CredentialType type, ::CoreApi::CodeVerificationResult result,
                                    const QByteArray &existentVCardData);
    // The two sign-ins that end every sign-up: by password, which makes the key set, then by its
    // certificate. flow names the sign-up in the log.
    void signInByPasswordAfterSignUp(
        const QString &login, const QString &password, std::function<void()> onFinalSuccess,
        std::function<void()> onFinalFail,
        std::function<void(::CoreApi::SignInResult, std::function<void()>, std::function<void()>)> onResult);
    void signInByCertificateAfterSignUp(const char *flow, std::function<void()> onFinalSuccess,
                                        std::function<void()> onFinalFail);
    QString osVersionString() const;
    // Stores the pairs not yet held, all or none; false leaves the record as it was.
    bool storeImportedKeyPairs(const QList<KeyPair> &pairs);
    void takeImportedHorizons(const QList<ChatFirstMessagesInfo> &horizons);
    // The request of each kind whose answer is awaited; 0 when none is.
    quint64 set2FAKeyOpaque_ = 0;
    quint64 is2FAEnabledOpaque_ = 0;
    quint64 changePasswordOpaque_ = 0;

    std::shared_ptr<LocalAccountStorageInterface> localAccountStorage_;
    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    std::shared_ptr<CoreApi::PlatformInterface> platform_;
    std::shared_ptr<LocalSettingsStorageInterface> localSettingsStorage_;
    std::shared_ptr<CoreApi::LocalCachedCertificatesStorageInterface> cachedCertificatesStorage_;
    std::shared_ptr<ChatsLocalStorageInterface> chatsLocalStorage_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;
    ::CoreApi::AccountStateResult accountState_ = ::CoreApi::AccountStateResult::NoAccountPresent;
    QByteArray existentVCardData_;
    AccountModelData account_;
    std::shared_ptr<ErrorsReportsApiInterface> errorsReportsApi_;
    bool online_ = false;
    QList<ChatFirstMessagesInfo> cachedHorizons_;
    // The request id of the last horizon move sent; only its answer settles the horizons.
    quint64 horizonsMoveOpaque_ = 0;
    QByteArray certificateCache_;
    QByteArray privateKeyCache_;
    std::shared_ptr<CheckLoginAvailableTask> checkLoginTask_;
    std::shared_ptr<SignInByPasswordAndMakeCertsTask> signInByPasswordTask_;
    std::shared_ptr<SignInByCertificateTask> signInByCertificateTask_;
    std::shared_ptr<RegisterUserWithLoginTask> registerUserWithLoginTask_;
    std::shared_ptr<RegisterUserWithPhoneOrEmailTask> registerUserWithPhoneOrEmailTask_;
    std::shared_ptr<RenewCertificatesTask> renewCertificatesTask_;
    std::shared_ptr<zorbel::Clock> clock_;
    int disconnectTimeoutMs_ = 30000;
};
