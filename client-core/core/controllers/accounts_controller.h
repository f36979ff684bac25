#pragma once

#include "core/controllers/api/accounts_generated_interface.h"
#include "core/controllers/lazy_call_holder.h"
#include "core/models/service_info/key_value_section_proxy.h"
#include "core/types/credential_types.h"
#include "core/types/reauthorize_reason.h"
#include "core/utils/delegate.h"
#include "core/utils/optional.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <memory>

class AccountsModelInterface;
class ContactsModelInterface;
class CoreThread;
class LocalSettingsStorageInterface;
class ServiceInfoModelInterface;

namespace CoreApi {

class AccountModelInternalInterface;
class CoreStateGeneratedInterface;
class DeviceModelInterface;
class StateDispatcherInterface;

Q_DECLARE_LOGGING_CATEGORY(lcAccountsController)

// The public accounts API over the accounts model. Each request is checked where its input must be a login, a phone
// number or an e-mail address, gets the account's own contact (hidden) when it signs up or in, and goes to the model;
// the model's answer signal reaches the request's delegate through that operation's result proxy. Besides the requests
// it relays the model's account state and certificate events, shows a demand to sign in again as the account state
// until new certificates arrive, and, each time the client comes online, answers the on-logined delegate and keeps the
// own contact named and published (two flags in the "AccountsController" settings section say what is still to do).
//
// Lives on the core execution thread, with the models it uses; the slots run there, the getters on the calling thread.
// No secret (password, code, two-factor secret, key, export blob) is logged.
class AccountsController : public AccountsGeneratedInterface, public KeyValueSectionProxy, public LazyCallHolder
{
    Q_OBJECT
public:
    // The account flags in the controller's settings section; a missing one reads as false.
    static const QString kNeedUpdateSelfTag;
    static const QString kNeedCheckPublishMyDataWithCredentialAsName;

    AccountsController(const std::shared_ptr<CoreThread> &thread,
                       std::shared_ptr<StateDispatcherInterface> stateDispatcher,
                       std::shared_ptr<LocalSettingsStorageInterface> settingsStorage,
                       std::shared_ptr<AccountModelInternalInterface> accountInternals,
                       std::shared_ptr<ContactsModelInterface> contactsModel,
                       std::shared_ptr<AccountsModelInterface> accountsModel,
                       std::shared_ptr<DeviceModelInterface> deviceModel,
                       std::shared_ptr<ServiceInfoModelInterface> serviceInfoModel);
    ~AccountsController() override;

    CoreApi::AccountStateResult getAccountState() override;
    utility::optional<ConfirmationParams> getConfirmationParams() override;
    QPair<QString, QString> getNew2FASecretKeyAndUrl() override;
    QByteArray exportKeysAndChatsHorizonsIntoEncryptedData(const QString &password) override;

public slots:
    void setOnLoginedDelegate(SignInResultDelegate delegate) override;
    void requestSignIn(const QString &login, const QString &password, SignInResultDelegate delegate) override;
    void checkLogin(const QString &login, CheckLoginResultDelegate delegate) override;
    void requestRenewKeyPairs(RenewKeyPairsDelegate delegate) override;
    void requestNewAccountWithPhone(const QString &phoneNumber, NewAccountWithPhoneResultDelegate delegate) override;
    void verifyConfirmationPhoneCodeV2(const QString &confirmationCode,
                                       PhoneCodeVerificationResultDelegateV2 delegate) override;
    void requestNewPhoneCode(ResendCodeDelegate delegate) override;
    void requestNewAccountWithLogin(const QString &login, const QString &password,
                                    NewAccountWithLoginResultDelegate delegate) override;
    void requestNewAccountWithLoginWithoutCaptcha(const QString &login, const QString &password,
                                                  NewAccountWithLoginWithoutCaptchaResultDelegate delegate) override;
    void verifyCaptchaCode(const QString &captchaCode, CaptchaVerificationResultDelegate delegate) override;
    void requestNewCaptcha(ResendCaptchaDelegate delegate) override;
    void requestNewAccountWithEmail(const QString &emailAddress, NewAccountWithEmailResultDelegate delegate) override;
    void verifyConfirmationEmailCodeV2(const QString &confirmationCode,
                                       EmailCodeVerificationResultDelegateV2 delegate) override;
    void requestNewEmailCode(ResendCodeDelegate delegate) override;
    void submit2FAValidationCode(const QString &validationCode, TwoFAValidationCodeCheckDelegate delegate) override;
    void disconnectFromServer(DisconnectFromServerResultDelegate delegate) override;
    void simulateDisconnectAndCertificateExpired() override;
    void simulateAutoRenewCertificates() override;
    void changeLoginPassword(const QString &oldPassword, const QString &newPassword,
                             ChangeLoginPasswordResultDelegate delegate) override;
    void setAccount2FAKey(const QString &secretKey, const QString &verificationCode,
                          const QString &oldKeyVerificationCode, SetAccount2FAKeyDelegate delegate) override;
    void requestTwoFAEnabled(TwoFAEnabledDelegate delegate) override;
    CoreApi::KeysImportResult importKeyPairsAndChatsHorizons(const QByteArray &importData,
                                                             const QString &password) override;

    // The core's state changed: each transition to online answers the on-logined delegate and runs the own-contact
    // housekeeping.
    virtual void onOnlineStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);
    // The server demands a new authorization of this device.
    void callbackNeedRepeatAuthorization(CoreApi::ReauthorizeReason reason);

signals:
    // The core's own, not the application's: an account signed in on this device, before the caller hears of it.
    // existingAccount: it was there before (a password sign-in, or a code that found a named account); false for an
    // account just made.
    void accountSignedIn(bool existingAccount);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private:
    // The one-time connection of each operation's answer signal: a key per operation.
    enum OnceKey : unsigned {
        SignInOnce = 1,
        CheckLoginOnce,
        RenewKeyPairsOnce,
        NewAccountWithPhoneOnce,
        NewAccountWithLoginOnce,
        NewAccountWithEmailOnce,
        NewAccountWithLoginWithoutCaptchaOnce,
        CaptchaVerificationOnce,
        PhoneCodeVerificationOnce,
        EmailCodeVerificationOnce,
        DisconnectFromServerOnce,
        NewCaptchaOnce,
        NewPhoneCodeOnce,
        NewEmailCodeOnce,
        ChangeLoginPasswordOnce,
        SetAccount2FAKeyOnce,
        Submit2FAValidationCodeOnce,
        TwoFAEnabledOnce,
    };

    // Connects the model's answer signal to the proxy at the operation's first request, then stores the caller's
    // delegate there in place of a pending one.
    template<typename Signal, typename... Args>
    void armProxy(OnceKey key, Signal signal, DelegateProxy<Args...> *proxy, Delegate<Args...> delegate);
    // What a sign-up with a confirmation code (phone or e-mail) is made of besides its credential.
    struct CodeSignUp
    {
        OnceKey key;
        void (AccountsModelInterface::*answer)(CoreApi::NewAccountResult, int);
        void (AccountsModelInterface::*request)(qint64, const QString &, const CoreApi::DeviceIdent &);
        DelegateProxy<CoreApi::NewAccountResult, int> *proxy;
    };
    void requestNewAccountWithCode(bool valid, CoreApi::CredentialType type, const QString &credential,
                                   const CodeSignUp &signUp, Delegate<CoreApi::NewAccountResult, int> delegate);
    void verifyConfirmationCode(CoreApi::CredentialType type, const QString &code,
                                Delegate<CoreApi::CodeVerificationResult, CoreApi::AccountSignInType> delegate);
    // The caller's delegate, preceded by accountSignedIn when the answer is Ok.
    template<typename Result, typename... Rest>
    Delegate<Result, Rest...> announcingSignIn(bool existingAccount, Delegate<Result, Rest...> delegate);
    // Runs the model call on the model's thread in a later pass of its event loop, while both the model and the
    // controller exist.
    void postToModel(std::function<void(AccountsModelInterface &)> call);

    // The own contact of a sign-in or sign-up with that credential, stored hidden; nothing when the contacts model
    // cannot store or hide it.
    utility::optional<qint64> upsertAccountContact(CoreApi::CredentialType type, const QString &text);
    // Names the own contact after its credential and publishes it, once, when it has no name.
    void checkNeedPublishMyDataWithCredentialAsName();
    void onCertificatesUpdated();
    // The sign-in-type step of both code verifications.
    void onCodeVerified(CoreApi::CredentialType type, CoreApi::CodeVerificationResult result,
                        const QByteArray &existingProfile);

    bool accountFlag(const QString &key) const;
    void setAccountFlag(const QString &key, bool value);

    const std::shared_ptr<StateDispatcherInterface> stateDispatcher_;
    const std::shared_ptr<AccountModelInternalInterface> accountInternals_;
    const std::shared_ptr<ContactsModelInterface> contactsModel_;
    const std::shared_ptr<AccountsModelInterface> accountsModel_;
    const std::shared_ptr<DeviceModelInterface> deviceModel_;
    const std::shared_ptr<ServiceInfoModelInterface> serviceInfoModel_;

    DelegateProxy<CoreApi::SignInResult> *const onLoginedProxy_;
    DelegateProxy<CoreApi::SignInResult> *const signInProxy_;
    DelegateProxy<CoreApi::CheckLoginResult> *const checkLoginProxy_;
    DelegateProxy<CoreApi::RenewKeyPairsResult> *const renewKeyPairsProxy_;
    DelegateProxy<CoreApi::NewAccountResult, int> *const newAccountWithPhoneProxy_;
    DelegateProxy<CoreApi::NewAccountResult, const utility::optional<QByteArray> &, int>
        *const newAccountWithLoginProxy_;
    DelegateProxy<CoreApi::NewAccountResult, int> *const newAccountWithEmailProxy_;
    DelegateProxy<CoreApi::NewAccountResult> *const newAccountWithLoginWithoutCaptchaProxy_;
    DelegateProxy<CoreApi::CodeVerificationResult, const utility::optional<QByteArray> &, int>
        *const captchaVerificationProxy_;
    DelegateProxy<CoreApi::CodeVerificationResult, CoreApi::AccountSignInType> *const phoneCodeVerificationProxy_;
    DelegateProxy<CoreApi::CodeVerificationResult, CoreApi::AccountSignInType> *const emailCodeVerificationProxy_;
    DelegateProxy<CoreApi::OpResult> *const disconnectFromServerProxy_;
    DelegateProxy<CoreApi::OpResult, const utility::optional<QByteArray> &, int> *const newCaptchaProxy_;
    DelegateProxy<CoreApi::OpResult, int> *const newPhoneCodeProxy_;
    DelegateProxy<CoreApi::OpResult, int> *const newEmailCodeProxy_;
    DelegateProxy<CoreApi::ChangeLoginPasswordResult> *const changeLoginPasswordProxy_;
    DelegateProxy<CoreApi::Set2FAKeyResult> *const setAccount2FAKeyProxy_;
    DelegateProxy<CoreApi::TwoFAValidationCodeCheckResult> *const submit2FAValidationCodeProxy_;
    DelegateProxy<CoreApi::TwoFAEnabledResult> *const twoFAEnabledProxy_;

    // The online state last seen.
    bool online_ = false;
    // A demand to sign in again is outstanding until new certificates arrive.
    bool repeatAuthorization_ = false;
};

} // namespace CoreApi

template<typename Result, typename... Rest>
Delegate<Result, Rest...> CoreApi::AccountsController::announcingSignIn(bool existingAccount,
                                                                        Delegate<Result, Rest...> delegate)
{
    return Delegate<Result, Rest...>::direct([this, existingAccount, delegate](Result result, Rest... rest) {
        if (result == Result::Ok)
            emit accountSignedIn(existingAccount);
        delegate.callOnce(result, std::forward<Rest>(rest)...);
    });
}

template<typename Signal, typename... Args>
void CoreApi::AccountsController::armProxy(OnceKey key, Signal signal, DelegateProxy<Args...> *proxy,
                                           Delegate<Args...> delegate)
{
    // Not among the component's connections: it outlives de-initialization, so it is made once.
    lazyCall(key, [this, signal, proxy] {
        connect(accountsModel_.get(), signal, proxy, &DelegateProxy<Args...>::callOnce);
    });
    proxy->setDelegate(std::move(delegate));
}
