#include "services/account_service.h"

#include "core/controllers/api/service_info_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QDebug>

Q_LOGGING_CATEGORY(lcAccountService, "app.accountService")

using Api = CoreApi::AccountsGeneratedInterface;

AccountService::AccountService(AccountsApiSource accounts, ServiceInfoSource serviceInfo, QObject *parent)
    : IAccountService(parent)
    , accountsSource_(std::move(accounts))
    , serviceInfoSource_(std::move(serviceInfo))
    , userIdleTimer_(this)
{
    userIdleTimer_.setSingleShot(true);
    userIdleTimer_.setInterval(kUserIdleIntervalMs);
    connect(&userIdleTimer_, &QTimer::timeout, this, &AccountService::onUserIdleTimerFire);

    qRegisterMetaType<Api::NewAccountWithPhoneResultDelegate>("NewAccountWithPhoneResultDelegate");
    qRegisterMetaType<PhoneCodeVerificationResultDelegate>("PhoneCodeVerificationResultDelegate");
    qRegisterMetaType<Api::CheckLoginResultDelegate>("CheckLoginResultDelegate");
    qRegisterMetaType<Api::NewAccountWithLoginResultDelegate>("NewAccountWithLoginResultDelegate");
    qRegisterMetaType<Api::NewAccountWithEmailResultDelegate>("NewAccountWithEmailResultDelegate");
    qRegisterMetaType<Api::EmailCodeVerificationResultDelegateV2>("EmailCodeVerificationResultDelegate");
    qRegisterMetaType<Api::SignInResultDelegate>("SignInResultDelegate");
    qRegisterMetaType<Api::CaptchaVerificationResultDelegate>("CaptchaVerificationResultDelegate");
    qRegisterMetaType<Api::ResendCodeDelegate>("ResendCodeDelegate");
    qRegisterMetaType<Api::ResendCaptchaDelegate>("ResendCaptchaDelegate");
    qRegisterMetaType<Api::DisconnectFromServerResultDelegate>("DisconnectFromServerResultDelegate");
}

std::shared_ptr<Api> AccountService::accounts() const
{
    return accountsSource_ ? accountsSource_() : nullptr;
}

template<typename Work, typename Answer> void AccountService::post(Work work, OnceAnswer<Answer> answer)
{
    CorePost::toArea(accounts(), std::move(work), std::move(answer));
}

bool AccountService::post(std::function<void(Api &)> job)
{
    return CorePost::toArea(accounts(), std::move(job));
}

// Each request hands its delegate to the core; one that does not get there hears the neutral answer.

void AccountService::requestSignIn(const QString &username, const QString &password, Api::SignInResultDelegate delegate)
{
    post([username, password](Api &api,
                              const auto &answer) { api.requestSignIn(username, password, answer.handOver()); },
         OnceAnswer(delegate, CoreApi::SignInResult::NetworkError));
}

void AccountService::requestSignUp(const QString &username, const QString &password,
                                   Api::NewAccountWithLoginWithoutCaptchaResultDelegate delegate)
{
    post(
        [username, password](Api &api, const auto &answer) {
            api.requestNewAccountWithLoginWithoutCaptcha(username, password, answer.handOver());
        },
        OnceAnswer(delegate, CoreApi::NewAccountResult::NetworkError));
}

void AccountService::checkUsername(const QString &username, Api::CheckLoginResultDelegate delegate)
{
    post([username](Api &api, const auto &answer) { api.checkLogin(username, answer.handOver()); },
         OnceAnswer(delegate, CoreApi::CheckLoginResult::NetworkError));
}

void AccountService::requestNewAccountWithPhone(const QString &phoneNumber,
                                                Api::NewAccountWithPhoneResultDelegate delegate)
{
    post(
        [phoneNumber](Api &api, const auto &answer) { api.requestNewAccountWithPhone(phoneNumber, answer.handOver()); },
        OnceAnswer(delegate, CoreApi::NewAccountResult::NetworkError, 0));
}

void AccountService::verifyConfirmationPhoneCode(const QString &code, PhoneCodeVerificationResultDelegate delegate)
{
    post([code](Api &api, const auto &answer) { api.verifyConfirmationPhoneCodeV2(code, answer.handOver()); },
         OnceAnswer(delegate, CoreApi::CodeVerificationResult::NetworkError, CoreApi::AccountSignInType::Unknown));
}

void AccountService::requestNewPhoneCode(Api::ResendCodeDelegate delegate)
{
    post([](Api &api, const auto &answer) { api.requestNewPhoneCode(answer.handOver()); },
         OnceAnswer(delegate, CoreApi::OpResult::Fail, 0));
}

void AccountService::requestNewAccountWithLogin(const QString &login, const QString &password,
                                                Api::NewAccountWithLoginResultDelegate delegate)
{
    post([login, password](Api &api,
                           const auto &answer) { api.requestNewAccountWithLogin(login, password, answer.handOver()); },
         OnceAnswer(delegate, CoreApi::NewAccountResult::NetworkError, utility::optional<QByteArray>(), 0));
}

void AccountService::changeAccountPassword(const QString &currentPassword, const QString &newPassword,
                                           IAccountService::ChangePasswordDelegate delegate)
{
    post(
        [currentPassword, newPassword](Api &api, const auto &answer) {
            api.changeLoginPassword(currentPassword, newPassword, answer.handOver());
        },
        OnceAnswer(delegate, CoreApi::ChangeLoginPasswordResult::NetworkError));
}

void AccountService::verifyCaptchaCode(const QString &captchaCode, Api::CaptchaVerificationResultDelegate delegate)
{
    post([captchaCode](Api &api, const auto &answer) { api.verifyCaptchaCode(captchaCode, answer.handOver()); },
         OnceAnswer(delegate, CoreApi::CodeVerificationResult::NetworkError, utility::optional<QByteArray>(), 0));
}

void AccountService::requestNewCaptcha(Api::ResendCaptchaDelegate delegate)
{
    post([](Api &api, const auto &answer) { api.requestNewCaptcha(answer.handOver()); },
         OnceAnswer(delegate, CoreApi::OpResult::Fail, utility::optional<QByteArray>(), 0));
}

void AccountService::requestNewAccountWithEmail(const QString &emailAddress,
                                                Api::NewAccountWithEmailResultDelegate delegate)
{
    post([emailAddress](Api &api,
                        const auto &answer) { api.requestNewAccountWithEmail(emailAddress, answer.handOver()); },
         OnceAnswer(delegate, CoreApi::NewAccountResult::NetworkError, 0));
}

void AccountService::verifyConfirmationEmailCode(const QString &confirmationCode,
                                                 Api::EmailCodeVerificationResultDelegateV2 delegate)
{
    post([confirmationCode](
             Api &api, const auto &answer) { api.verifyConfirmationEmailCodeV2(confirmationCode, answer.handOver()); },
         OnceAnswer(delegate, CoreApi::CodeVerificationResult::NetworkError, CoreApi::AccountSignInType::Unknown));
}

void AccountService::requestNewEmailCode(Api::ResendCodeDelegate delegate)
{
    post([](Api &api, const auto &answer) { api.requestNewEmailCode(answer.handOver()); },
         OnceAnswer(delegate, CoreApi::OpResult::Fail, 0));
}

void AccountService::disconnectFromServer(Api::DisconnectFromServerResultDelegate delegate)
{
    post([](Api &api, const auto &answer) { api.disconnectFromServer(answer.handOver()); },
         OnceAnswer(delegate, CoreApi::OpResult::Fail));
}

void AccountService::simulateCertificateExpired()
{
    post([](Api &api) { api.simulateDisconnectAndCertificateExpired(); });
}

void AccountService::updateTwoFAEnabled()
{
    const auto api = accounts();
    if (!api) {
        emit enableTwoFAError(tr("Network error."));
        return;
    }
    const Api::TwoFAEnabledDelegate delegate(this, &AccountService::onTwoFAEnabledResult);
    CorePost::toArea(
        api, [](Api &accounts, const auto &answer) { accounts.requestTwoFAEnabled(answer.handOver()); },
        OnceAnswer(delegate, CoreApi::TwoFAEnabledResult::UnknownError));
}

void AccountService::onTwoFAEnabledResult(CoreApi::TwoFAEnabledResult result)
{
    // A failed query says nothing about the setting: reporting "off" would flip a switch that is on.
    if (result == CoreApi::TwoFAEnabledResult::UnknownError)
        emit enableTwoFAError(tr("Network error."));
    else
        emit twoFAEnabled(result == CoreApi::TwoFAEnabledResult::Enabled);
}

void AccountService::requestNewTwoFAKey()
{
    const auto api = accounts();
    if (!api) {
        emit enableTwoFAError(tr("Network error."));
        return;
    }
    // Back on the GUI thread, and only while the service is there.
    const Delegate<bool, const QString &> made(this, [this](bool asked, const QString &key) {
        if (asked)
            emit newTwoFAKey(key);
        else
            emit enableTwoFAError(tr("Network error."));
    });
    CorePost::toArea(
        api,
        [](Api &accounts, const auto &answer) {
            // The URL only repeats the key for a QR code, which nothing here shows.
            answer(true, accounts.getNew2FASecretKeyAndUrl().first);
        },
        OnceAnswer(made, false, QString()));
}

void AccountService::enableTwoFA(const QString &key, const QString &code)
{
    switchTwoFA(key, code);
}

void AccountService::disableTwoFA(const QString &code)
{
    switchTwoFA(QString(), code);
}

void AccountService::switchTwoFA(const QString &key, const QString &code)
{
    const Api::SetAccount2FAKeyDelegate delegate(this, &AccountService::onSetAccountTwoFAResult);
    const bool switchingOn = !key.isEmpty();
    const QString verificationCode = switchingOn ? code : QString();
    const QString oldKeyVerificationCode = switchingOn ? QString() : code;
    const auto api = accounts();
    if (!api) {
        emit enableTwoFAError(tr("Network error."));
        return;
    }
    CorePost::toArea(
        api,
        [key, verificationCode, oldKeyVerificationCode](Api &accounts, const auto &answer) {
            accounts.setAccount2FAKey(key, verificationCode, oldKeyVerificationCode, answer.handOver());
        },
        OnceAnswer(delegate, CoreApi::Set2FAKeyResult::InternalServerError));
}

void AccountService::onSetAccountTwoFAResult(CoreApi::Set2FAKeyResult result)
{
    switch (result) {
    case CoreApi::Set2FAKeyResult::Ok:
        updateTwoFAEnabled();
        return;
    case CoreApi::Set2FAKeyResult::NewKeyVerificationCodeNotMatch:
    case CoreApi::Set2FAKeyResult::OldKeyVerificationCodeNotMatch:
        emit enableTwoFAError(tr("Invalid code. Try again."));
        return;
    case CoreApi::Set2FAKeyResult::InvalidParams:
    case CoreApi::Set2FAKeyResult::InternalServerError:
        break;
    }
    emit enableTwoFAError(tr("Internal error."));
}

void AccountService::submitTwoFACode(const QString &code)
{
    const auto api = accounts();
    if (!api) {
        emit twoFACodeError(tr("Network error."));
        return;
    }
    const Api::TwoFAValidationCodeCheckDelegate delegate(this, &AccountService::onTwoFACodeCheckResult);
    CorePost::toArea(
        api, [code](Api &accounts, const auto &answer) { accounts.submit2FAValidationCode(code, answer.handOver()); },
        OnceAnswer(delegate, CoreApi::TwoFAValidationCodeCheckResult::NetworkError));
}

void AccountService::onTwoFACodeCheckResult(CoreApi::TwoFAValidationCodeCheckResult result)
{
    switch (result) {
    case CoreApi::TwoFAValidationCodeCheckResult::Ok:
        emit twoFACodeAccepted();
        return;
    case CoreApi::TwoFAValidationCodeCheckResult::WrongCode:
        emit twoFACodeError(tr("Invalid code. Try again."));
        return;
    case CoreApi::TwoFAValidationCodeCheckResult::NetworkError:
        emit twoFACodeError(tr("Network error."));
        return;
    }
    emit twoFACodeError(tr("Unknown error."));
}

void AccountService::setAccountState(CoreApi::AccountStateResult state)
{
    qCDebug(lcAccountService) << Q_FUNC_INFO << state;
    accountState_ = state;
    emit accountStateChanged(state);
}

void AccountService::updateAccountState()
{
    // Back on the GUI thread, and only while the service is there.
    const Delegate<CoreApi::AccountStateResult> answer(this, &AccountService::setAccountState);
    post([answer](Api &api) { answer(api.getAccountState()); });
}

void AccountService::scheduleAccountStateUpdate()
{
    QMetaObject::invokeMethod(this, &AccountService::updateAccountState, Qt::QueuedConnection);
}

void AccountService::onUserLastActionTimeChanged(qlonglong)
{
    setUserIdle(false);
    userIdleTimer_.start(userIdleIntervalMs_);
}

void AccountService::onUserFocusLost()
{
    setUserIdle(true);
    userIdleTimer_.stop();
}

void AccountService::onUserIdleTimerFire()
{
    setUserIdle(true);
}

void AccountService::setUserIdle(bool idle)
{
    if (idle == userIsIdle_)
        return;
    userIsIdle_ = idle;
    emit userIdleChanged(idle);
}

void AccountService::start()
{
    // Called again when the core has started: the connections are made once.
    for (const auto &connection : qAsConst(connections_))
        disconnect(connection);
    connections_.clear();
    if (const auto api = accounts()) {
        connections_ << connect(api.get(), &Api::callbackCurrentAccountStateChanged, this,
                                &AccountService::setAccountState);
        connections_ << connect(api.get(), &Api::callbackCertificatesUpdated, this,
                                &AccountService::certificatesUpdated);
    }
    if (const auto info = serviceInfoSource_ ? serviceInfoSource_() : nullptr)
        connections_ << connect(info.get(), &CoreApi::ServiceInfoGeneratedInterface::callbackDeviceDeletedByUser, this,
                                &AccountService::deviceDeletedByUser);
}

void AccountService::stop()
{
    for (const auto &connection : qAsConst(connections_))
        disconnect(connection);
    connections_.clear();
    userIdleTimer_.stop();
}

#include "moc_account_service.cpp"
