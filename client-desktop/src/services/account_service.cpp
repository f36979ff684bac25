#include "services/account_service.h"

#include "core/controllers/api/service_info_generated_interface.h"
#include "core/utils/async_utils.h"

#include <QDebug>
#include <QPointer>

Q_LOGGING_CATEGORY(lcAccountService, "app.accountService")

namespace {

using Api = CoreApi::AccountsGeneratedInterface;

// The arguments of a queued invocation by name: the type as the core's slot spells it.
template<typename T> QGenericArgument arg(const char *typeName, const T &value)
{
    return QGenericArgument(typeName, static_cast<const void *>(&value));
}

} // namespace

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

bool AccountService::invokeByName(const char *slot, QGenericArgument a0, QGenericArgument a1, QGenericArgument a2)
{
    const auto api = accounts();
    if (!api)
        return false;
    if (!QMetaObject::invokeMethod(api.get(), slot, Qt::QueuedConnection, a0, a1, a2))
        qCCritical(lcAccountService) << objectName() << slot << "could not be queued on the accounts API!";
    return true;
}

bool AccountService::post(std::function<void(Api &)> job)
{
    const auto api = accounts();
    if (!api)
        return false;
    // The copy of the pointer keeps the interface alive until the job has run.
    zorbel::invokeMethod(api.get(), [api, job = std::move(job)] { job(*api); });
    return true;
}

void AccountService::requestSignIn(const QString &username, const QString &password, Api::SignInResultDelegate delegate)
{
    if (!invokeByName("requestSignIn", arg("QString", username), arg("QString", password),
                      arg("SignInResultDelegate", delegate)))
        delegate(CoreApi::SignInResult::NetworkError);
}

void AccountService::requestSignUp(const QString &username, const QString &password,
                                   Api::NewAccountWithLoginWithoutCaptchaResultDelegate delegate)
{
    if (!post([username, password, delegate](Api &api) {
            api.requestNewAccountWithLoginWithoutCaptcha(username, password, delegate);
        }))
        delegate(CoreApi::NewAccountResult::NetworkError);
}

void AccountService::checkUsername(const QString &username, Api::CheckLoginResultDelegate delegate)
{
    if (!post([username, delegate](Api &api) { api.checkLogin(username, delegate); }))
        delegate(CoreApi::CheckLoginResult::NetworkError);
}

void AccountService::requestNewAccountWithPhone(const QString &phoneNumber,
                                                Api::NewAccountWithPhoneResultDelegate delegate)
{
    if (!invokeByName("requestNewAccountWithPhone", arg("QString", phoneNumber),
                      arg("NewAccountWithPhoneResultDelegate", delegate)))
        delegate(CoreApi::NewAccountResult::NetworkError, 0);
}

void AccountService::verifyConfirmationPhoneCode(const QString &code, PhoneCodeVerificationResultDelegate delegate)
{
    if (!post([code, delegate](Api &api) { api.verifyConfirmationPhoneCodeV2(code, delegate); }))
        delegate(CoreApi::CodeVerificationResult::NetworkError, CoreApi::AccountSignInType::Unknown);
}

void AccountService::requestNewPhoneCode(Api::ResendCodeDelegate delegate)
{
    if (!invokeByName("requestNewPhoneCode", arg("ResendCodeDelegate", delegate)))
        delegate(CoreApi::OpResult::Fail, 0);
}

void AccountService::requestNewAccountWithLogin(const QString &login, const QString &password,
                                                Api::NewAccountWithLoginResultDelegate delegate)
{
    if (!invokeByName("requestNewAccountWithLogin", arg("QString", login), arg("QString", password),
                      arg("NewAccountWithLoginResultDelegate", delegate)))
        delegate(CoreApi::NewAccountResult::NetworkError, utility::optional<QByteArray>(), 0);
}

void AccountService::changeAccountPassword(const QString &currentPassword, const QString &newPassword,
                                           IAccountService::ChangePasswordDelegate delegate)
{
    if (!post([currentPassword, newPassword, delegate](Api &api) {
            api.changeLoginPassword(currentPassword, newPassword, delegate);
        }))
        delegate(CoreApi::ChangeLoginPasswordResult::NetworkError);
}

void AccountService::verifyCaptchaCode(const QString &captchaCode, Api::CaptchaVerificationResultDelegate delegate)
{
    if (!invokeByName("verifyCaptchaCode", arg("QString", captchaCode),
                      arg("CaptchaVerificationResultDelegate", delegate)))
        delegate(CoreApi::CodeVerificationResult::NetworkError, utility::optional<QByteArray>(), 0);
}

void AccountService::requestNewCaptcha(Api::ResendCaptchaDelegate delegate)
{
    if (!invokeByName("requestNewCaptcha", arg("ResendCaptchaDelegate", delegate)))
        delegate(CoreApi::OpResult::Fail, utility::optional<QByteArray>(), 0);
}

void AccountService::requestNewAccountWithEmail(const QString &emailAddress,
                                                Api::NewAccountWithEmailResultDelegate delegate)
{
    if (!invokeByName("requestNewAccountWithEmail", arg("QString", emailAddress),
                      arg("NewAccountWithEmailResultDelegate", delegate)))
        delegate(CoreApi::NewAccountResult::NetworkError, 0);
}

void AccountService::verifyConfirmationEmailCode(const QString &confirmationCode,
                                                 Api::EmailCodeVerificationResultDelegateV2 delegate)
{
    if (!post(
            [confirmationCode, delegate](Api &api) { api.verifyConfirmationEmailCodeV2(confirmationCode, delegate); }))
        delegate(CoreApi::CodeVerificationResult::NetworkError, CoreApi::AccountSignInType::Unknown);
}

void AccountService::requestNewEmailCode(Api::ResendCodeDelegate delegate)
{
    if (!invokeByName("requestNewEmailCode", arg("ResendCodeDelegate", delegate)))
        delegate(CoreApi::OpResult::Fail, 0);
}

void AccountService::disconnectFromServer(Api::DisconnectFromServerResultDelegate delegate)
{
    if (!invokeByName("disconnectFromServer", arg("DisconnectFromServerResultDelegate", delegate)))
        delegate(CoreApi::OpResult::Fail);
}

void AccountService::simulateCertificateExpired()
{
    post([](Api &api) { api.simulateDisconnectAndCertificateExpired(); });
}

void AccountService::updateTwoFAEnabled()
{
    const Api::TwoFAEnabledDelegate delegate(this, &AccountService::onTwoFAEnabledResult);
    if (!post([delegate](Api &api) { api.requestTwoFAEnabled(delegate); }))
        emit enableTwoFAError(tr("Network error."));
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
    QPointer<AccountService> self(this);
    const bool posted = post([self](Api &api) {
        // The URL only repeats the key for a QR code, which nothing here shows.
        const QString key = api.getNew2FASecretKeyAndUrl().first;
        // Back on the GUI thread, and only while the service is there.
        if (self)
            zorbel::invokeMethod(self.data(), [self, key] {
                if (self)
                    emit self->newTwoFAKey(key);
            });
    });
    if (!posted)
        emit enableTwoFAError(tr("Network error."));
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
    if (!post([key, verificationCode, oldKeyVerificationCode, delegate](Api &api) {
            api.setAccount2FAKey(key, verificationCode, oldKeyVerificationCode, delegate);
        }))
        emit enableTwoFAError(tr("Network error."));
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
    const Api::TwoFAValidationCodeCheckDelegate delegate(this, &AccountService::onTwoFACodeCheckResult);
    if (!post([code, delegate](Api &api) { api.submit2FAValidationCode(code, delegate); }))
        emit twoFACodeError(tr("Network error."));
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
    QPointer<AccountService> self(this);
    post([self](Api &api) {
        const CoreApi::AccountStateResult state = api.getAccountState();
        // Back on the GUI thread, and only while the service is there.
        if (self)
            zorbel::invokeMethod(self.data(), [self, state] {
                if (self)
                    self->setAccountState(state);
            });
    });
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
