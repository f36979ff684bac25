/*
 * Carries the sign-up and sign-in wizard from step to step, one account request at a time. A
 * public slot that starts such a request first checks the busy flag, then raises it and hands the
 * account service a delegate; the result handler emits a signal or an error text and lowers the
 * flag last. Final progress does not come from these answers but from the account state, which is
 * reported on activation and again on each change. Container and profile steps run outside the
 * busy flag, so their handlers leave it alone.
 */
#include "services/registration_service.h"

#include "interfaces/i_contact_service.h"
#include "services/account_service.h"
#include "services/container_service.h"

#include <QDebug>

Q_LOGGING_CATEGORY(lcRegistrationService, "app.registrationService")

using namespace CoreApi;

// Both services are kept as plain pointers and are used later without a null check, so they must
// be valid and outlive this object. The contact service is handed over as a function instead, to
// be asked at the time of use.
RegistrationService::RegistrationService(AccountService *accounts, ContainerService *container,
                                         ContactServiceSource contacts, QObject *parent)
    : IClientService(parent), accounts_(accounts), container_(container), contacts_(std::move(contacts))
{
    connect(accounts_, &AccountService::accountStateChanged, this, &RegistrationService::onAccountStateChanged);
    // The text of a two-factor error goes to the error box unchanged; submitTwoFACode passes no
    // delegate, so this connection brings its errors back.
    connect(accounts_, &AccountService::twoFACodeError, this, &RegistrationService::raiseError);
}

void RegistrationService::stop()
{
    // Deleting a null pointer does nothing, so this is fine before any countdown has begun. The
    // QPointer becomes null by itself, which lets setCodeRequestTimeout see that the timer is gone
    // and make another.
    delete resendTimer_.data();
}

void RegistrationService::activate()
{
    // The state is tested as a bit mask. With a container already there nothing is created, and
    // the current account state is reported at once, since no change of it need follow to move the
    // wizard on.
    if (container_->getContainerState() & ContainerService::Exists) {
        reportAccountState(accounts_->accountState());
        return;
    }
    createContainer(ContainerService::defaultPassword());
}

// Starts the phone path: keeps the number for requestLogin and withdraws the acceptance of an
// earlier code, which says nothing about the number now submitted.
void RegistrationService::submitPhoneNumber(const QString &phoneNumber)
{
    if (busy_)
        return;
    // The number is the user's: the log says only that one came.
    qCInfo(lcRegistrationService) << Q_FUNC_INFO << "a phone number was submitted";
    phoneNumber_ = phoneNumber;
    requestLogin();
    clearAuthCodeAccepted();
}

void RegistrationService::submitPhoneCode(const QString &authCode)
{
    if (!busy_)
        verifyPhoneCode(authCode);
}

void RegistrationService::submitEmail(const QString &email)
{
    if (busy_)
        return;
    email_ = email;
    newAccountWithEmail();
    clearAuthCodeAccepted();
}

void RegistrationService::submitEmailCode(const QString &code)
{
    if (!busy_)
        verifyEmailCode(code);
}

// One of three answers per check: loginFree, loginTaken or an error text, all from
// onCheckUsernameResult, which also ends the busy state set here.
void RegistrationService::checkUsername(const QString &login)
{
    if (busy_)
        return;
    setBusy(true);
    accounts_->checkUsername(login, Delegate<CheckLoginResult>(this, &RegistrationService::onCheckUsernameResult));
}

void RegistrationService::signIn(const QString &username, const QString &password)
{
    if (busy_)
        return;
    // Only the username is logged; the password must stay out of this line.
    qCDebug(lcRegistrationService) << Q_FUNC_INFO << username;
    setBusy(true);
    accounts_->requestSignIn(username, password, Delegate<SignInResult>(this, &RegistrationService::onSignInResult));
}

void RegistrationService::signUp(const QString &username, const QString &password)
{
    if (busy_)
        return;
    setBusy(true);
    accounts_->requestSignUp(username, password,
                             Delegate<NewAccountResult>(this, &RegistrationService::onSignUpResult));
}

void RegistrationService::submitProfile(const QString &displayName, const QUrl &avatarUrl)
{
    if (busy_)
        return;
    qCDebug(lcRegistrationService) << Q_FUNC_INFO << displayName << avatarUrl;
    // Asked for on each call, as the service may have appeared since the last one. The source
    // itself is tested first because calling an empty std::function throws.
    IContactService *contacts = contacts_ ? contacts_() : nullptr;
    if (contacts == nullptr) {
        // A missing service takes the same way as a failed update, so the user gets the same error
        // text for both.
        onSelfContactProfileUpdated(false);
        return;
    }
    // Only the two fields set here enter the profile's map; the company name stays absent.
    IContactService::Profile profile;
    profile.setDisplayName(displayName);
    profile.setAvatarUrl(avatarUrl);
    contacts->updateSelfContactProfile(profile,
                                       Delegate<bool>(this, &RegistrationService::onSelfContactProfileUpdated));
}

// Returns whether a request was really sent. It is false during another request and until a
// countdown has reached 0, so also before the first code was asked for.
bool RegistrationService::requestNewPhoneCode()
{
    if (busy_ || !canRequestNewCode_)
        return false;
    requestResendPhoneCode();
    return true;
}

bool RegistrationService::requestNewEmailCode()
{
    if (busy_ || !canRequestNewCode_)
        return false;
    requestResendEmailCode();
    return true;
}

void RegistrationService::submitTwoFACode(const QString &code)
{
    accounts_->submitTwoFACode(code);
}

// Wraps the text in a map under the key "text" and emits it. The busy flag is not touched: a
// handler that calls this must still lower it itself.
void RegistrationService::raiseError(const QString &text)
{
    emit errorOccurred({{QStringLiteral("text"), text}});
}

// Calls must pair up, one true with one false. A repeated value is logged as an error, yet it is
// still stored and signalled.
void RegistrationService::setBusy(bool busy)
{
    if (busy == busy_)
        qCCritical(lcRegistrationService) << Q_FUNC_INFO << "Incoherent busy change!";
    busy_ = busy;
    emit busyChanged(busy);
}

void RegistrationService::clearAuthCodeAccepted()
{
    if (!authCodeAccepted_)
        return;
    authCodeAccepted_ = false;
    emit authCodeAcceptedChanged(false);
}

// Sets the seconds left before a new code may be asked for, and starts or stops the timer to
// match. Handlers call it with the server's interval and the timer calls it with one second less.
// An interval of 3 gives 3, 2, 1, 0: asking is barred at 3, the timer is restarted at 3, 2 and 1,
// and at 0 asking is allowed and the timer stops.
void RegistrationService::setCodeRequestTimeout(int seconds)
{
    // An unchanged value emits nothing and leaves the timer as it is. The field starts at -1, so a
    // first interval of 0 still gets past this check and allows a new code at once.
    if (seconds == newCodeTimeout_)
        return;
    newCodeTimeout_ = seconds;
    emit newCodeTimeoutChanged(seconds);
    if (!resendTimer_) {
        resendTimer_ = new QTimer(this);
        connect(resendTimer_.data(), &QTimer::timeout, this, &RegistrationService::onCodeResendTimerTriggered);
    }
    // Exactly 0 opens the way to a new code; a negative value keeps it closed and stops the timer
    // as well.
    const bool can = seconds == 0;
    if (can != canRequestNewCode_) {
        canRequestNewCode_ = can;
        emit canRequestNewCodeChanged();
    }
    if (seconds > 0)
        resendTimer_->start(countdownStepMs_);
    else
        resendTimer_->stop();
}

void RegistrationService::onCodeResendTimerTriggered()
{
    setCodeRequestTimeout(newCodeTimeout_ - 1);
}

void RegistrationService::onNetworkError()
{
    raiseError(tr("Unable to connect to the server. Please try again."));
}

// Turns two account states into wizard signals: Ready ends the wizard, NeedSetUserName asks for
// the profile. Other states pass without a signal.
void RegistrationService::reportAccountState(AccountStateResult state)
{
    if (state == AccountStateResult::Ready)
        emit authorizationCompleted();
    else if (state == AccountStateResult::NeedSetUserName)
        emit profileSetupRequired();
}

void RegistrationService::onAccountStateChanged(AccountStateResult state)
{
    reportAccountState(state);
}

Delegate<CodeVerificationResult, AccountSignInType> RegistrationService::codeVerificationDelegate()
{
    // Phone and e-mail codes end alike; the sign-in type is not needed here.
    return {this,
            [this](CodeVerificationResult result, AccountSignInType) { handlePhoneCodeVerificationResult(result); }};
}

void RegistrationService::requestLogin()
{
    // Raised before the call, so that the flag is already set whenever the answer arrives; the
    // other requests keep the same order.
    setBusy(true);
    accounts_->requestNewAccountWithPhone(
        phoneNumber_, Delegate<NewAccountResult, int>(this, &RegistrationService::handleNewAccountWithPhoneResult));
}

void RegistrationService::verifyPhoneCode(const QString &code)
{
    setBusy(true);
    accounts_->verifyConfirmationPhoneCode(code, codeVerificationDelegate());
}

void RegistrationService::newAccountWithEmail()
{
    setBusy(true);
    accounts_->requestNewAccountWithEmail(
        email_, Delegate<NewAccountResult, int>(this, &RegistrationService::handleNewAccountWithEmailResult));
}

void RegistrationService::verifyEmailCode(const QString &code)
{
    setBusy(true);
    accounts_->verifyConfirmationEmailCode(code, codeVerificationDelegate());
}

void RegistrationService::requestResendPhoneCode()
{
    setBusy(true);
    accounts_->requestNewPhoneCode(Delegate<OpResult, int>(this, &RegistrationService::handleResendPhoneCodeResult));
}

void RegistrationService::requestResendEmailCode()
{
    setBusy(true);
    accounts_->requestNewEmailCode(Delegate<OpResult, int>(this, &RegistrationService::handleResendPhoneCodeResult));
}

void RegistrationService::createContainer(const QString &password)
{
    container_->createContainer(
        password, ContainerService::CreationResultDelegate(this, &RegistrationService::onContainerCreated),
        ContainerService::CreationProgressDelegate(this, &RegistrationService::handleContainerCreationProgress));
}

void RegistrationService::openContainer(const QString &password)
{
    qCDebug(lcRegistrationService) << "openContainer" << !password.isEmpty();
    container_->openContainer(
        password, ContainerService::OpenResultDelegate(this, &RegistrationService::handleOpenContainerResult));
}

// Answers requestLogin. The flag falls after the signals, so a directly connected receiver that
// starts another request from within phoneAuthCodeRequested is turned away.
void RegistrationService::handleNewAccountWithPhoneResult(NewAccountResult result, int interval)
{
    qCDebug(lcRegistrationService) << Q_FUNC_INFO << result << interval;
    switch (result) {
    case NewAccountResult::Ok:
        // Set before the signal, so that a page shown by it already finds the new countdown. A
        // failed request leaves the countdown as it was.
        setCodeRequestTimeout(interval);
        emit phoneAuthCodeRequested();
        break;
    case NewAccountResult::InvalidFormatError:
        raiseError(tr("Invalid phone number format"));
        break;
    case NewAccountResult::UnknownError:
        raiseError(tr("Unknown error"));
        break;
    case NewAccountResult::NetworkError:
        onNetworkError();
        break;
    }
    setBusy(false);
}

void RegistrationService::handleNewAccountWithEmailResult(NewAccountResult result, int interval)
{
    switch (result) {
    case NewAccountResult::Ok:
        emit emailAuthCodeRequested();
        break;
    case NewAccountResult::InvalidFormatError:
        raiseError(tr("Wrong email format"));
        break;
    case NewAccountResult::UnknownError:
        raiseError(tr("Unknown error"));
        break;
    case NewAccountResult::NetworkError:
        onNetworkError();
        break;
    }
    // The server's wait holds for a rejected address too.
    setCodeRequestTimeout(interval);
    setBusy(false);
}

// Ends both the phone and the e-mail code check. Success is kept as a flag with its own change
// signal, raised only when it was not set yet; the step after it comes with the account state.
void RegistrationService::handlePhoneCodeVerificationResult(CodeVerificationResult result)
{
    qCDebug(lcRegistrationService) << Q_FUNC_INFO << result;
    switch (result) {
    case CodeVerificationResult::Ok:
        if (!authCodeAccepted_) {
            authCodeAccepted_ = true;
            emit authCodeAcceptedChanged(true);
        }
        break;
    case CodeVerificationResult::WrongCode:
        raiseError(tr("Invalid verification code"));
        break;
    case CodeVerificationResult::TimeoutExpired:
        raiseError(tr("The code is expired, please request a new one"));
        break;
    case CodeVerificationResult::TimeoutSessionExpired:
    case CodeVerificationResult::UnknownError:
        raiseError(tr("Unknown error"));
        break;
    case CodeVerificationResult::NetworkError:
        onNetworkError();
        break;
    case CodeVerificationResult::CodeOkTwoFAValidationCodeNeed:
        // The code was right but a second factor is still due, so authCodeAccepted_ is not set
        // here.
        emit twoFARequested();
        break;
    }
    setBusy(false);
}

void RegistrationService::onCheckUsernameResult(CheckLoginResult result)
{
    qCDebug(lcRegistrationService) << Q_FUNC_INFO << result;
    switch (result) {
    case CheckLoginResult::Free:
        emit loginFree();
        break;
    case CheckLoginResult::InvalidFormat:
        raiseError(tr("Invalid format"));
        break;
    case CheckLoginResult::Taken:
        emit loginTaken();
        break;
    case CheckLoginResult::TooOftenError:
        raiseError(tr("To many requests"));
        break;
    case CheckLoginResult::UnknownError:
        raiseError(tr("Unknown error"));
        break;
    case CheckLoginResult::NetworkError:
        onNetworkError();
        break;
    }
    setBusy(false);
}

void RegistrationService::onSignInResult(SignInResult result)
{
    switch (result) {
    case SignInResult::Ok:
        // The account state that follows moves the application on.
        break;
    case SignInResult::WrongLogin:
        raiseError(tr("Invalid login"));
        break;
    case SignInResult::WrongPassword:
        raiseError(tr("Wrong password. Try again."));
        break;
    case SignInResult::CertNotFound:
        raiseError(tr("Certificate error"));
        break;
    case SignInResult::UnknownError:
        raiseError(tr("Unknown error"));
        break;
    case SignInResult::NetworkError:
        onNetworkError();
        break;
    case SignInResult::TwoFAValidationCodeNeed:
        emit twoFARequested();
        break;
    case SignInResult::TwoFAValidationCodeWrong:
        raiseError(tr("Invalid code"));
        break;
    // A result without a case of its own is logged without an error text; the flag below still
    // falls, so the wizard does not stay locked.
    default:
        qCCritical(lcRegistrationService) << "onSignInResult" << result;
        break;
    }
    setBusy(false);
}

void RegistrationService::onSignUpResult(NewAccountResult result)
{
    switch (result) {
    case NewAccountResult::NetworkError:
        onNetworkError();
        break;
    case NewAccountResult::UnknownError:
        raiseError(tr("Unknown error"));
        break;
    case NewAccountResult::InvalidFormatError:
        raiseError(tr("Wrong login format"));
        break;
    // Nothing to emit: the wizard moves on with the account state change, as after a sign-in.
    case NewAccountResult::Ok:
        break;
    }
    setBusy(false);
}

// Shared by the phone and e-mail resends. After a failure the countdown stays at 0, so the user
// may ask again at once; after a success with an interval of 60 asking is barred until those steps
// have run down.
void RegistrationService::handleResendPhoneCodeResult(OpResult result, int interval)
{
    if (result != OpResult::Ok)
        raiseError(tr("Unknown error"));
    else
        setCodeRequestTimeout(interval);
    setBusy(false);
}

void RegistrationService::onContainerCreated(ContainerCreationResult result)
{
    if (result == CoreApi::Created) {
        // Whatever the creation used, the container is opened the way later starts open it.
        openContainer(ContainerService::defaultPassword());
        return;
    }
    qCCritical(lcRegistrationService) << "onContainerCreated" << result;
    // The flag is not lowered here or in the opening's handler, because activate never raised it;
    // doing so would log an incoherent change.
    raiseError(tr("Unknown error"));
}

void RegistrationService::handleContainerCreationProgress(int progress)
{
    qCDebug(lcRegistrationService) << "handleContainerCreationProgress" << progress;
}

// Opening a container that is already open counts as success. Success is only logged, and the
// wizard waits for the account state to change.
void RegistrationService::handleOpenContainerResult(OpenContainerResult result)
{
    if (result == CoreApi::Ok || result == CoreApi::AlreadyOpened) {
        qCDebug(lcRegistrationService) << "handleOpenContainerResult" << result;
        return;
    }
    qCCritical(lcRegistrationService) << "handleOpenContainerResult" << result;
    raiseError(tr("Unknown error"));
}

// Receives the contact service's answer, or false straight from submitProfile when there is no
// such service. Success emits nothing here; only a failure reaches the user, as an error text.
void RegistrationService::onSelfContactProfileUpdated(bool ok)
{
    qCDebug(lcRegistrationService) << Q_FUNC_INFO << ok;
    if (ok) {
        qCDebug(lcRegistrationService) << "void RegistrationService::onRegistrationComplete()";
        return;
    }
    qCCritical(lcRegistrationService) << Q_FUNC_INFO << "Unable to update self contact name";
    raiseError(tr("Unknown error"));
}

#include "moc_registration_service.cpp"
