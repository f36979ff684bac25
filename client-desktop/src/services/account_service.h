#pragma once

#include "base/core_post.h"
#include "interfaces/i_account_service.h"

#include "core/controllers/api/accounts_generated_interface.h"
#include "core/utils/delegate.h"

#include <QLoggingCategory>
#include <QMetaObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

namespace CoreApi {
class ServiceInfoGeneratedInterface;
}

Q_DECLARE_LOGGING_CATEGORY(lcAccountService)

// The GUI side's way to the core's accounts API: sign-in, sign-up by login, phone or e-mail with
// their codes, the password, the disconnection, the cached account state and whether the user is
// idle. Requests pass the caller's strings and delegate through unchanged; the core answers the
// delegate. The accounts API is fetched anew for each request (it is there only while the core is
// started); without it a request answers its network or failure value at once, and so does one
// that never reaches the API (a stop cancelled it), so that a waiting caller is never left without
// an answer.
// GUI thread.
class AccountService : public IAccountService
{
    Q_OBJECT

public:
    using Api = CoreApi::AccountsGeneratedInterface;
    using PhoneCodeVerificationResultDelegate = Delegate<CoreApi::CodeVerificationResult, CoreApi::AccountSignInType>;
    using ChangePasswordDelegate = IAccountService::ChangePasswordDelegate;
    using AccountsApiSource = std::function<std::shared_ptr<Api>()>;
    using ServiceInfoSource = std::function<std::shared_ptr<CoreApi::ServiceInfoGeneratedInterface>()>;

    static constexpr int kUserIdleIntervalMs = 3000;

    // The sources give the core's interfaces, empty while the core is not started (the root hands
    // in its getters).
    AccountService(AccountsApiSource accounts, ServiceInfoSource serviceInfo, QObject *parent = nullptr);

    CoreApi::AccountStateResult accountState() const { return accountState_; }
    bool userIsIdle() const { return userIsIdle_; }
    int userIdleInterval() const { return userIdleIntervalMs_; }
    // Tests shorten the wait; the application keeps kUserIdleIntervalMs.
    void setUserIdleInterval(int ms) { userIdleIntervalMs_ = ms; }
    bool isUserIdleTimerActive() const { return userIdleTimer_.isActive(); }

public slots:
    void start() override;
    void stop() override;

    void requestSignIn(const QString &username, const QString &password, Api::SignInResultDelegate delegate);
    void requestSignUp(const QString &username, const QString &password,
                       Api::NewAccountWithLoginWithoutCaptchaResultDelegate delegate);
    void checkUsername(const QString &username, Api::CheckLoginResultDelegate delegate);
    void requestNewAccountWithPhone(const QString &phoneNumber, Api::NewAccountWithPhoneResultDelegate delegate);
    void verifyConfirmationPhoneCode(const QString &code, AccountService::PhoneCodeVerificationResultDelegate delegate);
    void requestNewPhoneCode(Api::ResendCodeDelegate delegate);
    void requestNewAccountWithLogin(const QString &login, const QString &password,
                                    Api::NewAccountWithLoginResultDelegate delegate);
    void changeAccountPassword(const QString &currentPassword, const QString &newPassword,
                               IAccountService::ChangePasswordDelegate delegate) override;
    void verifyCaptchaCode(const QString &captchaCode, Api::CaptchaVerificationResultDelegate delegate);
    void requestNewCaptcha(Api::ResendCaptchaDelegate delegate);
    void requestNewAccountWithEmail(const QString &emailAddress, Api::NewAccountWithEmailResultDelegate delegate);
    void verifyConfirmationEmailCode(const QString &confirmationCode,
                                     Api::EmailCodeVerificationResultDelegateV2 delegate);
    void requestNewEmailCode(Api::ResendCodeDelegate delegate);
    void disconnectFromServer(Api::DisconnectFromServerResultDelegate delegate);
    void simulateCertificateExpired();

    // Two-factor sign-in. Without the accounts API each answers "Network error." at once through
    // its error signal; the secret key and the codes are never logged.
    void updateTwoFAEnabled() override;
    void requestNewTwoFAKey() override;
    void enableTwoFA(const QString &key, const QString &code) override;
    void disableTwoFA(const QString &code) override;
    // An empty key switches off: the code then proves the old key.
    void switchTwoFA(const QString &key, const QString &code);
    void onSetAccountTwoFAResult(CoreApi::Set2FAKeyResult result);
    void submitTwoFACode(const QString &code);

    // Always emits accountStateChanged, also for a state equal to the stored one.
    void setAccountState(CoreApi::AccountStateResult state);
    void updateAccountState();
    // One queued update per call; calls are not merged.
    void scheduleAccountStateUpdate();

    void onUserLastActionTimeChanged(qlonglong time);
    void onUserFocusLost();
    void onUserIdleTimerFire();
    void setUserIdle(bool idle);

signals:
    void userIdleChanged(bool idle);
    void certificatesUpdated();
    void deviceDeletedByUser();
    // accountStateChanged, newTwoFAKey, twoFAEnabled and enableTwoFAError are the interface's.
    void twoFACodeAccepted();
    void twoFACodeError(const QString &error);

private:
    std::shared_ptr<Api> accounts() const;
    // Posts work(interface, answer) to the interface's thread; the answer is answered by the work,
    // or with its neutral value: at once without the interface, later when the post is dropped.
    template<typename Work, typename Answer> void post(Work work, OnceAnswer<Answer> answer);
    // Posts job(interface), which answers nothing; false, posting nothing, without the interface.
    bool post(std::function<void(Api &)> job);

    const AccountsApiSource accountsSource_;
    const ServiceInfoSource serviceInfoSource_;
    CoreApi::AccountStateResult accountState_ = CoreApi::AccountStateResult::NoAccountPresent;
    QTimer userIdleTimer_;
    bool userIsIdle_ = false;
    int userIdleIntervalMs_ = kUserIdleIntervalMs;
    void onTwoFAEnabledResult(CoreApi::TwoFAEnabledResult result);
    void onTwoFACodeCheckResult(CoreApi::TwoFAValidationCodeCheckResult result);

    QList<QMetaObject::Connection> connections_;
};
