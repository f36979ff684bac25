#pragma once

#include "interfaces/i_client_service.h"

#include "core/container_generated_interface.h"
#include "core/types/account_results.h"
#include "core/utils/delegate.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcRegistrationService)

class AccountService;
class ContainerService;
class IContactService;

// What the sign-up and sign-in wizard drives: the phone, e-mail and login paths through the
// account service, the container made and opened with the default password, the profile name
// through the contact service. Each answer becomes a signal that moves the wizard on, an error
// text for its error box, or a log line; the service also keeps the busy flag and the countdown
// before a new code may be asked for. A password is passed on and never kept or logged.
// GUI thread.
class RegistrationService : public IClientService
{
    Q_OBJECT
    Q_PROPERTY(int newCodeTimeout READ newCodeTimeout NOTIFY newCodeTimeoutChanged)
    Q_PROPERTY(int codeTimeoutConst READ codeTimeoutConst CONSTANT)
    Q_PROPERTY(bool canRequestNewCode READ canRequestNewCode NOTIFY canRequestNewCodeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool authCodeAccepted READ authCodeAccepted NOTIFY authCodeAcceptedChanged)

public:
    // The contact service is there only once the root has made it.
    using ContactServiceSource = std::function<IContactService *()>;

    static constexpr int kCodeTimeout = 60;
    static constexpr int kCountdownStepMs = 1000;

    RegistrationService(AccountService *accounts, ContainerService *container, ContactServiceSource contacts,
                        QObject *parent = nullptr);

    int newCodeTimeout() const { return newCodeTimeout_; }
    int codeTimeoutConst() const { return kCodeTimeout; }
    bool canRequestNewCode() const { return canRequestNewCode_; }
    bool busy() const { return busy_; }
    bool authCodeAccepted() const { return authCodeAccepted_; }
    // Tests step the countdown themselves; the application keeps kCountdownStepMs.
    void setCountdownStep(int ms) { countdownStepMs_ = ms; }
    bool isCountdownRunning() const { return resendTimer_ && resendTimer_->isActive(); }

public slots:
    void start() override { }
    void stop() override;

    void activate();
    void submitPhoneNumber(const QString &phoneNumber);
    void submitPhoneCode(const QString &authCode);
    void submitEmail(const QString &email);
    void submitEmailCode(const QString &code);
    void checkUsername(const QString &login);
    void signIn(const QString &username, const QString &password);
    void signUp(const QString &username, const QString &password);
    // Passed straight on: the answer comes as the account state or as an error text, and the page
    // stays usable meanwhile, so the busy flag is left alone.
    void submitTwoFACode(const QString &code);
    void submitProfile(const QString &displayName, const QUrl &avatarUrl);
    bool requestNewPhoneCode();
    bool requestNewEmailCode();
    void raiseError(const QString &text);

    // One step of the countdown, what the resend timer runs each second.
    void onCodeResendTimerTriggered();

signals:
    void newCodeTimeoutChanged(int seconds);
    void canRequestNewCodeChanged();
    void busyChanged(bool busy);
    void authCodeAcceptedChanged(bool authCodeAccepted);
    void errorOccurred(const QVariantMap &errorDetails);
    void phoneAuthCodeRequested();
    void emailAuthCodeRequested();
    void profileSetupRequired();
    void twoFARequested();
    void authorizationCompleted();
    void loginFree();
    void loginTaken();

private:
    void setBusy(bool busy);
    void clearAuthCodeAccepted();
    void setCodeRequestTimeout(int seconds);
    void onNetworkError();
    void reportAccountState(CoreApi::AccountStateResult state);

    Delegate<CoreApi::CodeVerificationResult, CoreApi::AccountSignInType> codeVerificationDelegate();
    void requestLogin();
    void verifyPhoneCode(const QString &code);
    void newAccountWithEmail();
    void verifyEmailCode(const QString &code);
    void requestResendPhoneCode();
    void requestResendEmailCode();
    void createContainer(const QString &password);
    void openContainer(const QString &password);

    void handleNewAccountWithPhoneResult(CoreApi::NewAccountResult result, int interval);
    void handleNewAccountWithEmailResult(CoreApi::NewAccountResult result, int interval);
    void handlePhoneCodeVerificationResult(CoreApi::CodeVerificationResult result);
    void onCheckUsernameResult(CoreApi::CheckLoginResult result);
    void onSignInResult(CoreApi::SignInResult result);
    void onSignUpResult(CoreApi::NewAccountResult result);
    void handleResendPhoneCodeResult(CoreApi::OpResult result, int interval);
    void onAccountStateChanged(CoreApi::AccountStateResult state);
    void onContainerCreated(CoreApi::ContainerCreationResult result);
    void handleContainerCreationProgress(int progress);
    void handleOpenContainerResult(CoreApi::OpenContainerResult result);
    void onSelfContactProfileUpdated(bool ok);

    AccountService *const accounts_;
    ContainerService *const container_;
    const ContactServiceSource contacts_;
    int newCodeTimeout_ = -1;
    bool canRequestNewCode_ = false;
    bool busy_ = false;
    bool authCodeAccepted_ = false;
    QString phoneNumber_;
    QString email_;
    QPointer<QTimer> resendTimer_;
    int countdownStepMs_ = kCountdownStepMs;
};
