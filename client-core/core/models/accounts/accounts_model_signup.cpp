#include "core/models/accounts/accounts_model.h"

#include "core/models/accounts/check_login_available_task.h"
#include "core/models/accounts/register_user_with_login_task.h"
#include "core/models/accounts/register_user_with_phone_or_email_task.h"
#include "core/models/accounts/sign_in_by_password_and_make_certs_task.h"
#include "core/platform_interface.h"
#include "core/storages/local_account_storage_interface.h"

// Signing a new user up: the login check, the sign-up by login, and the sign-ups by phone number or
// e-mail address with their codes. Each ends in the two sign-ins every first key set goes through:
// by password, which makes the keys, then by the new certificate.

namespace {

const char *flowName(CoreApi::CredentialType type)
{
    return type == CoreApi::CredentialType::Phone ? "requestNewAccountWithPhone" : "requestNewAccountWithEmail";
}

} // namespace

void AccountsModel::checkLogin(const QString &login, const CoreApi::DeviceIdent &deviceIdent)
{
    if (!checkLoginTask_) {
        checkLoginTask_ = std::make_shared<CheckLoginAvailableTask>(frontendConnection_);
        connect(checkLoginTask_.get(), &CheckLoginAvailableTask::finished, this,
                &AccountsModelInterface::callbackCheckLoginResult);
    }
    checkLoginTask_->start(login, deviceIdent.deviceHash, deviceIdent.deviceName, deviceIdent.deviceUniqueHash);
}

void AccountsModel::requestNewAccountWithLoginWithoutCaptcha(qint64 contactId, const QString &login,
                                                             const QString &password,
                                                             const CoreApi::DeviceIdent &deviceIdent)
{
    if (isRegistered()) {
        emit callbackNewAccountWithLoginWithoutCaptchaResult(CoreApi::NewAccountResult::UnknownError);
        return;
    }
    setAccountState(CoreApi::AccountStateResult::AccountRegistrationInProcess);
    loadSessionFromAccount(
        localAccountStorage_->upsertAccount(contactId, login, deviceIdent, CoreApi::CredentialType::Username));
    if (!registerUserWithLoginTask_)
        registerUserWithLoginTask_
            = std::make_shared<RegisterUserWithLoginTask>(frontendConnection_, localAccountStorage_);
    registerUserWithLoginTask_->start(
        login, password, deviceIdent.deviceHash, deviceIdent.deviceName, deviceIdent.deviceUniqueHash,
        osVersionString(),
        [this] {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << "AccountsModel::requestNewAccountWithLoginWithoutCaptcha onFinalSuccess";
            endLoginSignUp(CoreApi::NewAccountResult::Ok);
        },
        [this] {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << "AccountsModel::requestNewAccountWithLoginWithoutCaptcha onFinalFail";
            endLoginSignUp(CoreApi::NewAccountResult::UnknownError);
        },
        [this](CoreApi::NewAccountResult result, const QString &userLogin, const QString &userPassword, bool,
               std::function<void()> onFinalSuccess, std::function<void()> onFinalFail) {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << "registerUserWithLoginTask_ start lambda result:" << result;
            if (result != CoreApi::NewAccountResult::Ok) {
                // A request that got no answer says so, instead of passing for a refusal.
                endLoginSignUp(result);
                return;
            }
            signInByPasswordAfterSignUp(
                userLogin, userPassword, std::move(onFinalSuccess), std::move(onFinalFail),
                [this](CoreApi::SignInResult signInResult, std::function<void()> success, std::function<void()> fail) {
                    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1()
                                                       << "registerUserWithLoginTask_ signInByPasswordTask_ start "
                                                          "lambda result:"
                                                       << signInResult;
                    if (signInResult != CoreApi::SignInResult::Ok) {
                        emit callbackSignInResult(signInResult);
                        return;
                    }
                    signInByCertificateAfterSignUp("registerUserWithLoginTask_", std::move(success), std::move(fail));
                });
        });
}

void AccountsModel::endLoginSignUp(CoreApi::NewAccountResult result)
{
    setAccountState(result == CoreApi::NewAccountResult::Ok ? CoreApi::AccountStateResult::NeedSetUserName
                                                            : CoreApi::AccountStateResult::NoAccountPresent);
    emit callbackNewAccountWithLoginWithoutCaptchaResult(result);
    releaseLater(std::move(registerUserWithLoginTask_));
}

void AccountsModel::requestNewAccountWithPhone(qint64 contactId, const QString &phone,
                                               const CoreApi::DeviceIdent &deviceIdent)
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::requestNewAccountWithPhone"
                                       << phone;
    startPhoneOrEmailSignUp(contactId, phone, CoreApi::CredentialType::Phone, deviceIdent);
}

void AccountsModel::requestNewAccountWithEmail(qint64 contactId, const QString &email,
                                               const CoreApi::DeviceIdent &deviceIdent)
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::requestNewAccountWithEmail"
                                       << email;
    startPhoneOrEmailSignUp(contactId, email, CoreApi::CredentialType::Email, deviceIdent);
}

void AccountsModel::startPhoneOrEmailSignUp(qint64 contactId, const QString &credential, CoreApi::CredentialType type,
                                            const CoreApi::DeviceIdent &deviceIdent)
{
    setAccountState(CoreApi::AccountStateResult::AccountRegistrationInProcess);
    loadSessionFromAccount(localAccountStorage_->upsertAccount(contactId, credential, deviceIdent, type));
    if (!registerUserWithPhoneOrEmailTask_)
        registerUserWithPhoneOrEmailTask_
            = std::make_shared<RegisterUserWithPhoneOrEmailTask>(frontendConnection_, localAccountStorage_, clock_);
    const char *const flow = flowName(type);
    registerUserWithPhoneOrEmailTask_->start(
        credential, type, deviceIdent.deviceHash, deviceIdent.deviceName, deviceIdent.deviceUniqueHash,
        osVersionString(),
        [this, flow] {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << "AccountsModel::" << flow << "onFinalSuccess";
            setAccountState(existentVCardData_.isEmpty() ? CoreApi::AccountStateResult::NeedSetUserName
                                                         : CoreApi::AccountStateResult::Ready);
            releaseLater(std::move(registerUserWithPhoneOrEmailTask_));
        },
        [this, flow] {
            qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::" << flow << "onFinalFail";
            setAccountState(CoreApi::AccountStateResult::NoAccountPresent);
            releaseLater(std::move(registerUserWithPhoneOrEmailTask_));
        },
        [this, flow, type](int timeout) {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << "AccountsModel::" << flow << "onWaitForCodeNotify timeout:" << timeout;
            if (type == CoreApi::CredentialType::Phone)
                emit callbackNewAccountWithPhoneResult(CoreApi::NewAccountResult::Ok, timeout);
            else
                emit callbackNewAccountWithEmailResult(CoreApi::NewAccountResult::Ok, timeout);
        },
        [this, type](CoreApi::NewAccountResult result, const QString &userCredential, const QString &password,
                     bool isTemp, const QByteArray &existentVCardData, std::function<void()> onFinalSuccess,
                     std::function<void()> onFinalFail) {
            onPhoneOrEmailRegistrationEnded(type, result, userCredential, password, isTemp, existentVCardData,
                                            std::move(onFinalSuccess), std::move(onFinalFail));
        });
}

void AccountsModel::onPhoneOrEmailRegistrationEnded(CoreApi::CredentialType type, CoreApi::NewAccountResult result,
                                                    const QString &credential, const QString &password, bool isTemp,
                                                    const QByteArray &existentVCardData,
                                                    std::function<void()> onFinalSuccess,
                                                    std::function<void()> onFinalFail)
{
    const char *const flow = flowName(type);
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::" << flow
                                       << "taskResultFunc result:" << result
                                       << (type == CoreApi::CredentialType::Phone ? "phone:" : "email:") << credential
                                       << "isTemp" << (isTemp ? "true" : "false");
    if (result != CoreApi::NewAccountResult::Ok) {
        // Callers see the state fall back; no result signal tells of it.
        if (onFinalFail)
            onFinalFail();
        return;
    }
    existentVCardData_ = existentVCardData;
    signInByPasswordAfterSignUp(
        credential, password, std::move(onFinalSuccess), std::move(onFinalFail),
        [this, type, flow, existentVCardData](CoreApi::SignInResult signInResult, std::function<void()> success,
                                              std::function<void()> fail) {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << flow << "signInByPasswordTask_ start lambda result:" << signInResult;
            if (signInResult == CoreApi::SignInResult::TwoFAValidationCodeNeed) {
                emitCodeVerificationResult(type, CoreApi::CodeVerificationResult::CodeOkTwoFAValidationCodeNeed,
                                           existentVCardData);
                return;
            }
            if (signInResult != CoreApi::SignInResult::Ok) {
                emit callbackSignInResult(signInResult);
                return;
            }
            emitCodeVerificationResult(type, CoreApi::CodeVerificationResult::Ok, existentVCardData);
            signInByCertificateAfterSignUp(flow, std::move(success), std::move(fail));
        });
}

void AccountsModel::verifyConfirmationPhoneCode(const QString &code)
{
    verifyConfirmationCode(CoreApi::CredentialType::Phone, code);
}

void AccountsModel::verifyConfirmationEmailCode(const QString &code)
{
    verifyConfirmationCode(CoreApi::CredentialType::Email, code);
}

void AccountsModel::verifyConfirmationCode(CoreApi::CredentialType type, const QString &code)
{
    const char *const method = type == CoreApi::CredentialType::Phone ? "AccountsModel::verifyConfirmationPhoneCode"
                                                                      : "AccountsModel::verifyConfirmationEmailCode";
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << method;
    // Without a sign-up there is no session to take the code: told at once, nothing sent.
    if (!registerUserWithPhoneOrEmailTask_ || !registerUserWithPhoneOrEmailTask_->isRunning()) {
        emitCodeVerificationResult(type, CoreApi::CodeVerificationResult::UnknownError, QByteArray());
        return;
    }
    registerUserWithPhoneOrEmailTask_->verifyConfirmationCode(
        code, [this, type, method](CoreApi::CodeVerificationResult result, const QByteArray &data) {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << method << "onVerificationCodeResult" << result << data.size();
            emitCodeVerificationResult(type, result, data);
        });
}

void AccountsModel::requestNewPhoneVerificationCode()
{
    requestNewVerificationCode(CoreApi::CredentialType::Phone);
}

void AccountsModel::requestNewEmailVerificationCode()
{
    requestNewVerificationCode(CoreApi::CredentialType::Email);
}

void AccountsModel::requestNewVerificationCode(CoreApi::CredentialType type)
{
    const char *const method = type == CoreApi::CredentialType::Phone
        ? "AccountsModel::requestNewPhoneVerificationCode onNewCodeResult:"
        : "AccountsModel::requestNewEmailVerificationCode onNewCodeResult:";
    const auto answer = [this, type, method](CoreApi::OpResult result, int interval) {
        qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << method << result << "interval" << interval;
        if (type == CoreApi::CredentialType::Phone)
            emit callbackNewSMSCode(result, interval);
        else
            emit callbackNewEmailCode(result, interval);
    };
    // Without a sign-up there is no session to send a code for: told at once, nothing sent.
    if (!registerUserWithPhoneOrEmailTask_ || !registerUserWithPhoneOrEmailTask_->isRunning()) {
        answer(CoreApi::OpResult::Fail, RegisterUserWithPhoneOrEmailTask::kCodeChangeIntervalSecs);
        return;
    }
    registerUserWithPhoneOrEmailTask_->requestNewVerificationCode(answer);
}

void AccountsModel::emitCodeVerificationResult(CoreApi::CredentialType type, CoreApi::CodeVerificationResult result,
                                               const QByteArray &existentVCardData)
{
    if (type == CoreApi::CredentialType::Phone)
        emit callbackPhoneCodeVerificationResultV2(result, existentVCardData);
    else
        emit callbackEmailCodeVerificationResultV2(result, existentVCardData);
}

void AccountsModel::signInByPasswordAfterSignUp(const QString &login, const QString &password,
                                                std::function<void()> onFinalSuccess, std::function<void()> onFinalFail,
                                                SignInByPasswordAndMakeCertsTask::ResultFunc onResult)
{
    if (!signInByPasswordTask_)
        signInByPasswordTask_
            = std::make_shared<SignInByPasswordAndMakeCertsTask>(frontendConnection_, localAccountStorage_);
    signInByPasswordTask_->start(login, password, account_.deviceHash, account_.deviceName, account_.deviceUniqueHash,
                                 osVersionString(), std::move(onFinalSuccess), std::move(onFinalFail),
                                 std::move(onResult));
}

void AccountsModel::signInByCertificateAfterSignUp(const char *flow, std::function<void()> onFinalSuccess,
                                                   std::function<void()> onFinalFail)
{
    // The password sign-in has just stored the new key set.
    loadSessionFromAccount(localAccountStorage_->loadAccount());
    startCertificateSignIn(std::move(onFinalSuccess), std::move(onFinalFail),
                           [this, flow](CoreApi::SignInResult result) {
                               qCDebug(lcAccountsModel).noquote()
                                   << objectName().toLatin1() << flow
                                   << "signInByPasswordTask_ signInByCertificateTask_ start lambda result:" << result;
                               completeCertificateSignIn(result);
                           });
}

// The OS text every sign-up and login carries; empty without a platform.
QString AccountsModel::osVersionString() const
{
    return platform_ ? platform_->getDeviceOsVersionString() : QString();
}

// The captcha sign-up and the family accounts are not offered: these do nothing.
void AccountsModel::requestNewAccountWithLogin(qint64, const QString &, const QString &, const CoreApi::DeviceIdent &)
{ }

void AccountsModel::verifyCaptchaCode(const QString &)
{ }

void AccountsModel::requestNewCaptcha()
{ }

bool AccountsModel::authorizeFAMUser(const QString &, const QString &, const QString &, const QString &, qint64,
                                     const CoreApi::DeviceIdent &)
{
    return false;
}

void AccountsModel::successfullRepeatFAMAuth(const QString &, const QString &, const QString &)
{ }
