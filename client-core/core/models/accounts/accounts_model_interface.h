#pragma once

#include "core/components/corecomponent.h"
#include "core/types/account_model_internal_interface.h"
#include "core/types/account_types.h"

#include <QByteArray>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

// The public face of the one account of this installation: its state, and every request that signs
// the device up or in, renews its keys, sets up two-factor sign-in, changes the password or moves
// keys between devices. Requests answer through the callback signals, never by return value.
// The model's thread (the core execution thread); other threads invoke the slots queued.
class AccountsModelInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

public slots:
    virtual ::CoreApi::AccountStateResult getAccountState() = 0;
    virtual std::optional<ConfirmationParams> getConfirmationParams() = 0;
    virtual void checkLogin(const QString &login, const CoreApi::DeviceIdent &deviceIdent) = 0;
    virtual void requestRenewKeyPairs() = 0;
    virtual void requestSignIn(qint64 contactId, const QString &login, const QString &password,
                               const CoreApi::DeviceIdent &deviceIdent)
        = 0;
    virtual void requestNewAccountWithPhone(qint64 contactId, const QString &phone,
                                            const CoreApi::DeviceIdent &deviceIdent)
        = 0;
    virtual void requestNewAccountWithLogin(qint64 contactId, const QString &login, const QString &password,
                                            const CoreApi::DeviceIdent &deviceIdent)
        = 0;
    virtual void requestNewAccountWithEmail(qint64 contactId, const QString &email,
                                            const CoreApi::DeviceIdent &deviceIdent)
        = 0;
    virtual void requestNewAccountWithLoginWithoutCaptcha(qint64 contactId, const QString &login,
                                                          const QString &password,
                                                          const CoreApi::DeviceIdent &deviceIdent)
        = 0;
    virtual void verifyCaptchaCode(const QString &code) = 0;
    virtual void verifyConfirmationPhoneCode(const QString &code) = 0;
    virtual void verifyConfirmationEmailCode(const QString &code) = 0;
    // Blocks until the connection has closed and stopped reconnecting, or the attempt failed.
    virtual void disconnectFromServer() = 0;
    virtual void requestNewCaptcha() = 0;
    virtual void requestNewPhoneVerificationCode() = 0;
    virtual void requestNewEmailVerificationCode() = 0;
    // How many days before its certificate expires a key set is renewed.
    virtual int getAutoGenerateNewKeyPairsDaysBefore() { return 10; }
    virtual std::shared_ptr<CoreApi::AccountModelInternalInterface> getInternalInterface() = 0;
    virtual void requestChangeLoginPassword(const QString &oldPassword, const QString &newPassword) = 0;
    virtual void setAccount2FAKey(const QString &secretKey, const QString &verificationCode,
                                  const QString &oldKeyVerificationCode)
        = 0;
    // The new secret, then its "otpauth://" URL; nothing is stored or sent.
    virtual QPair<QString, QString> getNew2FASecretKeyAndUrl() = 0;
    virtual void submit2FAValidationCode(const QString &code) = 0;
    virtual void twoFAEnabled() = 0;
    // Signs a registered account in by its certificate; nothing in any other state.
    virtual void processAutologin() = 0;
    virtual void setAccountNamePublished() = 0;
    virtual void simulateCertificatesWillExpired() = 0;
    virtual bool authorizeFAMUser(const QString &login, const QString &password, const QString &first,
                                  const QString &second, qint64 contactId, const CoreApi::DeviceIdent &deviceIdent)
        = 0;
    virtual void successfullRepeatFAMAuth(const QString &login, const QString &password, const QString &other) = 0;
    // Empty when the key derivation failed.
    virtual QByteArray exportKeysAndChatsHorizonsIntoEncryptedData(const QString &password) = 0;
    virtual ::CoreApi::KeysImportResult importKeyPairsAndChatsHorizons(const QByteArray &data, const QString &password)
        = 0;

signals:
    void callbackSignInResult(::CoreApi::SignInResult result);
    void callbackCheckLoginResult(::CoreApi::CheckLoginResult result);
    void callbackRenewKeyPairsResult(::CoreApi::RenewKeyPairsResult result);
    void callbackNewAccountWithPhoneResult(::CoreApi::NewAccountResult result, int interval);
    void callbackNewAccountWithLoginResult(::CoreApi::NewAccountResult result, QByteArray captcha, int interval);
    void callbackNewAccountWithEmailResult(::CoreApi::NewAccountResult result, int interval);
    void callbackNewAccountWithLoginWithoutCaptchaResult(::CoreApi::NewAccountResult result);
    void callbackCaptchaVerificationResult(::CoreApi::CodeVerificationResult result, QByteArray newCaptcha,
                                           int interval);
    void callbackPhoneCodeVerificationResultV2(::CoreApi::CodeVerificationResult result, QByteArray existentVCardData);
    void callbackEmailCodeVerificationResultV2(::CoreApi::CodeVerificationResult result, QByteArray existentVCardData);
    void callbackDisconnectFromServerResult(::CoreApi::OpResult result);
    void callbackNewCaptcha(::CoreApi::OpResult resut, QByteArray captcha, int interval);
    void callbackNewEmailCode(::CoreApi::OpResult resut, int interval);
    void callbackNewSMSCode(::CoreApi::OpResult resut, int interval);
    void callbackCertificatesUpdated();
    void callbackChangeLoginPasswordResult(::CoreApi::ChangeLoginPasswordResult result);
    void callbackCurrentAccountStateChanged(::CoreApi::AccountStateResult currentAccountState);
    void callbackAccountSet2FAKeyResultReceived(::CoreApi::Set2FAKeyResult result);
    void callbackSubmit2FAValidationCodeResultReceived(::CoreApi::TwoFAValidationCodeCheckResult result);
    void callbackTwoFAEnabledResultReceived(CoreApi::TwoFAEnabledResult result);
};
