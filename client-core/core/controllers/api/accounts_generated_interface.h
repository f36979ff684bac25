#pragma once

#include "core/components/corecomponent.h"
#include "core/controllers/api/op_result_delegate.h"
#include "core/types/account_results.h"
#include "core/types/account_types.h"
#include "core/utils/delegate.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QPair>
#include <QString>

namespace CoreApi {

// The public accounts API: sign-up, sign-in, confirmation codes, two-factor sign-in, the password,
// the keys and the account state. Requests answer once through their delegate; a newer request of
// the same operation takes over the answer of an unanswered older one, whose delegate is then never
// called.
//
// Lives on the core execution thread. The slots run there (the application queues them); the
// getters answer on the calling thread and are meant to be called there too.
class AccountsGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using SignInResultDelegate = Delegate<CoreApi::SignInResult>;
    using CheckLoginResultDelegate = Delegate<CoreApi::CheckLoginResult>;
    using RenewKeyPairsDelegate = Delegate<CoreApi::RenewKeyPairsResult>;
    using NewAccountWithPhoneResultDelegate = Delegate<CoreApi::NewAccountResult, int>;
    using NewAccountWithEmailResultDelegate = Delegate<CoreApi::NewAccountResult, int>;
    using NewAccountWithLoginResultDelegate
        = Delegate<CoreApi::NewAccountResult, const utility::optional<QByteArray> &, int>;
    using NewAccountWithLoginWithoutCaptchaResultDelegate = Delegate<CoreApi::NewAccountResult>;
    using CaptchaVerificationResultDelegate
        = Delegate<CoreApi::CodeVerificationResult, const utility::optional<QByteArray> &, int>;
    using PhoneCodeVerificationResultDelegateV2 = Delegate<CoreApi::CodeVerificationResult, CoreApi::AccountSignInType>;
    using EmailCodeVerificationResultDelegateV2 = Delegate<CoreApi::CodeVerificationResult, CoreApi::AccountSignInType>;
    using ResendCodeDelegate = Delegate<CoreApi::OpResult, int>;
    using ResendCaptchaDelegate = Delegate<CoreApi::OpResult, const utility::optional<QByteArray> &, int>;
    using DisconnectFromServerResultDelegate = OpResultDelegate;
    using ChangeLoginPasswordResultDelegate = Delegate<CoreApi::ChangeLoginPasswordResult>;
    using SetAccount2FAKeyDelegate = Delegate<CoreApi::Set2FAKeyResult>;
    using TwoFAValidationCodeCheckDelegate = Delegate<CoreApi::TwoFAValidationCodeCheckResult>;
    using TwoFAEnabledDelegate = Delegate<CoreApi::TwoFAEnabledResult>;

    using CoreComponent::CoreComponent;

    // Any thread: registers the delegate types under the names the slots spell them with
    // ("SignInResultDelegate", ...), by which the application queues them, and the result enums.
    static void registerMetaTypes();

    // Getters: answered on the calling thread.
    virtual CoreApi::AccountStateResult getAccountState() = 0;
    // Present while a sign-up or re-authorization waits for a confirmation code.
    virtual utility::optional<ConfirmationParams> getConfirmationParams() = 0;
    // A new two-factor secret in base32 and its "otpauth://totp/" URL; nothing is stored or sent.
    virtual QPair<QString, QString> getNew2FASecretKeyAndUrl() = 0;
    // The account's key pairs and chat horizons encrypted under the password; empty on failure.
    virtual QByteArray exportKeysAndChatsHorizonsIntoEncryptedData(const QString &password) = 0;

public slots:
    // Answered Ok once the client is online: at once when it is, else at the next transition.
    virtual void setOnLoginedDelegate(SignInResultDelegate delegate) = 0;
    virtual void requestSignIn(const QString &login, const QString &password, SignInResultDelegate delegate) = 0;
    virtual void checkLogin(const QString &login, CheckLoginResultDelegate delegate) = 0;
    virtual void requestRenewKeyPairs(RenewKeyPairsDelegate delegate) = 0;
    virtual void requestNewAccountWithPhone(const QString &phoneNumber, NewAccountWithPhoneResultDelegate delegate) = 0;
    virtual void verifyConfirmationPhoneCodeV2(const QString &confirmationCode,
                                               PhoneCodeVerificationResultDelegateV2 delegate)
        = 0;
    virtual void requestNewPhoneCode(ResendCodeDelegate delegate) = 0;
    virtual void requestNewAccountWithLogin(const QString &login, const QString &password,
                                            NewAccountWithLoginResultDelegate delegate)
        = 0;
    virtual void requestNewAccountWithLoginWithoutCaptcha(const QString &login, const QString &password,
                                                          NewAccountWithLoginWithoutCaptchaResultDelegate delegate)
        = 0;
    virtual void verifyCaptchaCode(const QString &captchaCode, CaptchaVerificationResultDelegate delegate) = 0;
    virtual void requestNewCaptcha(ResendCaptchaDelegate delegate) = 0;
    virtual void requestNewAccountWithEmail(const QString &emailAddress, NewAccountWithEmailResultDelegate delegate)
        = 0;
    virtual void verifyConfirmationEmailCodeV2(const QString &confirmationCode,
                                               EmailCodeVerificationResultDelegateV2 delegate)
        = 0;
    virtual void requestNewEmailCode(ResendCodeDelegate delegate) = 0;
    virtual void submit2FAValidationCode(const QString &validationCode, TwoFAValidationCodeCheckDelegate delegate) = 0;
    virtual void disconnectFromServer(DisconnectFromServerResultDelegate delegate) = 0;
    // Test operations: certificates renewed as if about to expire, with the server's demand to sign
    // in again; and a renewal without an answer.
    virtual void simulateDisconnectAndCertificateExpired() = 0;
    virtual void simulateAutoRenewCertificates() = 0;
    virtual void changeLoginPassword(const QString &oldPassword, const QString &newPassword,
                                     ChangeLoginPasswordResultDelegate delegate)
        = 0;
    virtual void setAccount2FAKey(const QString &secretKey, const QString &verificationCode,
                                  const QString &oldKeyVerificationCode, SetAccount2FAKeyDelegate delegate)
        = 0;
    virtual void requestTwoFAEnabled(TwoFAEnabledDelegate delegate) = 0;
    virtual CoreApi::KeysImportResult importKeyPairsAndChatsHorizons(const QByteArray &importData,
                                                                     const QString &password)
        = 0;

signals:
    void callbackCertificatesUpdated();
    void callbackCurrentAccountStateChanged(CoreApi::AccountStateResult currentAccountState);
};

} // namespace CoreApi

// One declaration per distinct delegate type; the typedefs that share a type are registered as
// aliases under their own names.
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::SignInResultDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::CheckLoginResultDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::RenewKeyPairsDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::NewAccountWithPhoneResultDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::NewAccountWithLoginResultDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::NewAccountWithLoginWithoutCaptchaResultDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::CaptchaVerificationResultDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::PhoneCodeVerificationResultDelegateV2)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::ResendCodeDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::ResendCaptchaDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::ChangeLoginPasswordResultDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::SetAccount2FAKeyDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::TwoFAValidationCodeCheckDelegate)
Q_DECLARE_METATYPE(CoreApi::AccountsGeneratedInterface::TwoFAEnabledDelegate)
