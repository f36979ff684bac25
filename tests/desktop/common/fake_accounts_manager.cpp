/*
 * Stands in for the core's account API in tests: a call does no account work, it is noted by name
 * with its arguments and answered with a result. Methods with a delegate pass it through respond()
 * to record(), together with the default values to answer with, so one call carries both the note
 * and the reply. The import and export of keys have no delegate and return what recordAnswer()
 * gives them. The calls are independent of each other: none checks that an earlier step was made,
 * so a code can be verified without one having been requested. The account state is held apart, in
 * state_, and no method here changes it.
 */
#include "fake_accounts_manager.h"

namespace {

// Keeps the enum's own type inside the QVariant, so a default answer holds a SignInResult, say,
// and not a bare number. Plain integers such as 60 need no wrapping and go into the lists as int.
template<typename T> QVariant value(T v)
{
    return QVariant::fromValue(v);
}

} // namespace

using namespace CoreApi;

// The answer comes from state_ and not from the values of a recorded answer. It is read with
// load() after the call is noted, and the stored value is converted to the enum by the cast.
AccountStateResult FakeAccountsManager::getAccountState()
{
    record(QStringLiteral("getAccountState"), {});
    return AccountStateResult(state_.load());
}

// Returns its result directly, so the lambda fills a local by reference and must have run before
// record() returns. No default values are given: a missing value reads as an empty string, and if
// the lambda is not run both halves of the pair stay empty.
QPair<QString, QString> FakeAccountsManager::getNew2FASecretKeyAndUrl()
{
    QPair<QString, QString> keyAndUrl;
    record(QStringLiteral("gevIkr4ISFgqidxQkfDjrJpq"), {}, [&keyAndUrl](const QVariantList &values) {
        keyAndUrl = {values.value(0).toString(), values.value(1).toString()};
    });
    return keyAndUrl;
}

// Although named as a setter, it passes its delegate on as a request does, with Ok as the default
// answer; it puts the delegate in no member itself.
void FakeAccountsManager::setOnLoginedDelegate(SignInResultDelegate delegate)
{
    record(QStringLiteral("setOnLoginedDelegate"), {}, respond(delegate), {value(SignInResult::Ok)});
}

void FakeAccountsManager::requestSignIn(const QString &login, const QString &password, SignInResultDelegate delegate)
{
    record(QStringLiteral("requestSignIn"), {login, password}, respond(delegate), {value(SignInResult::Ok)});
}

// The default is Free whatever the login, so a test of a taken name needs another answer.
void FakeAccountsManager::checkLogin(const QString &login, CheckLoginResultDelegate delegate)
{
    record(QStringLiteral("checkLogin"), {login}, respond(delegate), {value(CheckLoginResult::Free)});
}

void FakeAccountsManager::requestRenewKeyPairs(RenewKeyPairsDelegate delegate)
{
    record(QStringLiteral("requestRenewKeyPairs"), {}, respond(delegate), {value(RenewKeyPairsResult::Ok)});
}

void FakeAccountsManager::requestNewAccountWithPhone(const QString &phoneNumber,
                                                     NewAccountWithPhoneResultDelegate delegate)
{
    record(QStringLiteral("requestNewAccountWithPhone"), {phoneNumber}, respond(delegate),
           {value(NewAccountResult::Ok), 60});
}

// By default any code is accepted, the empty one too, and the sign-in counts as the first one. The
// email variant answers alike.
void FakeAccountsManager::verifyConfirmationPhoneCodeV2(const QString &confirmationCode,
                                                        PhoneCodeVerificationResultDelegateV2 delegate)
{
    record(QStringLiteral("verifyConfirmationPhoneCodeV2"), {confirmationCode}, respond(delegate),
           {value(CodeVerificationResult::Ok), value(AccountSignInType::FirstSignIn)});
}

void FakeAccountsManager::requestNewPhoneCode(ResendCodeDelegate delegate)
{
    record(QStringLiteral("requestNewPhoneCode"), {}, respond(delegate), {value(OpResult::Ok), 60});
}

// The default has three values, the middle one an invalid QVariant, so no captcha content comes
// with the Ok. The variant without captcha answers with the result alone.
void FakeAccountsManager::requestNewAccountWithLogin(const QString &login, const QString &password,
                                                     NewAccountWithLoginResultDelegate delegate)
{
    record(QStringLiteral("requestNewAccountWithLogin"), {login, password}, respond(delegate),
           {value(NewAccountResult::Ok), QVariant(), 0});
}

void FakeAccountsManager::requestNewAccountWithLoginWithoutCaptcha(
    const QString &login, const QString &password, NewAccountWithLoginWithoutCaptchaResultDelegate delegate)
{
    record(QStringLiteral("requestNewAccountWithLoginWithoutCaptcha"), {login, password}, respond(delegate),
           {value(NewAccountResult::Ok)});
}

void FakeAccountsManager::verifyCaptchaCode(const QString &captchaCode, CaptchaVerificationResultDelegate delegate)
{
    record(QStringLiteral("verifyCaptchaCode"), {captchaCode}, respond(delegate),
           {value(CodeVerificationResult::Ok), QVariant(), 0});
}

void FakeAccountsManager::requestNewCaptcha(ResendCaptchaDelegate delegate)
{
    record(QStringLiteral("requestNewCaptcha"), {}, respond(delegate), {value(OpResult::Ok), QVariant(), 0});
}

void FakeAccountsManager::requestNewAccountWithEmail(const QString &emailAddress,
                                                     NewAccountWithEmailResultDelegate delegate)
{
    record(QStringLiteral("requestNewAccountWithEmail"), {emailAddress}, respond(delegate),
           {value(NewAccountResult::Ok), 60});
}

void FakeAccountsManager::verifyConfirmationEmailCodeV2(const QString &confirmationCode,
                                                        EmailCodeVerificationResultDelegateV2 delegate)
{
    record(QStringLiteral("verifyConfirmationEmailCodeV2"), {confirmationCode}, respond(delegate),
           {value(CodeVerificationResult::Ok), value(AccountSignInType::FirstSignIn)});
}

void FakeAccountsManager::requestNewEmailCode(ResendCodeDelegate delegate)
{
    record(QStringLiteral("requestNewEmailCode"), {}, respond(delegate), {value(OpResult::Ok), 60});
}

void FakeAccountsManager::submit2FAValidationCode(const QString &validationCode,
                                                  TwoFAValidationCodeCheckDelegate delegate)
{
    record(QStringLiteral("submit2FAValidationCode"), {validationCode}, respond(delegate),
           {value(TwoFAValidationCodeCheckResult::Ok)});
}

// Answers Ok but leaves state_ alone, so getAccountState() reports the same state before and
// after.
void FakeAccountsManager::disconnectFromServer(DisconnectFromServerResultDelegate delegate)
{
    record(QStringLiteral("disconnectFromServer"), {}, respond(delegate), {value(OpResult::Ok)});
}

// Leaves only the note of the call: no delegate is answered and state_ stays as it was.
void FakeAccountsManager::simulateDisconnectAndCertificateExpired()
{
    record(QStringLiteral("simulateDisconnectAndCertificateExpired"), {});
}

void FakeAccountsManager::simulateAutoRenewCertificates()
{
    record(QStringLiteral("simulateAutoRenewCertificates"), {});
}

void FakeAccountsManager::changeLoginPassword(const QString &oldPassword, const QString &newPassword,
                                              ChangeLoginPasswordResultDelegate delegate)
{
    record(QStringLiteral("changeLoginPassword"), {oldPassword, newPassword}, respond(delegate),
           {value(ChangeLoginPasswordResult::Ok)});
}

// The arguments are noted in the order of the signature, so the code for the old key is at index
// 2.
void FakeAccountsManager::setAccount2FAKey(const QString &secretKey, const QString &verificationCode,
                                           const QString &oldKeyVerificationCode, SetAccount2FAKeyDelegate delegate)
{
    record(QStringLiteral("setAccount2FAKey"), {secretKey, verificationCode, oldKeyVerificationCode}, respond(delegate),
           {value(Set2FAKeyResult::Ok)});
}

// Disabled is the default even after setAccount2FAKey() has answered Ok, since that call stores no
// key here.
void FakeAccountsManager::requestTwoFAEnabled(TwoFAEnabledDelegate delegate)
{
    record(QStringLiteral("requestTwoFAEnabled"), {}, respond(delegate), {value(TwoFAEnabledResult::Disabled)});
}

// The second noted argument is a bool: false for the password "abc", true for an empty one. The
// import data is noted whole.
KeysImportResult FakeAccountsManager::importKeyPairsAndChatsHorizons(const QByteArray &importData,
                                                                     const QString &password)
{
    // The password is not recorded: a fake keeps no secret either.
    return recordAnswer(QStringLiteral("importKeyPairsAndChatsHorizons"), {importData, password.isEmpty()},
                        KeysImportResult::Ok);
}

// The size counts UTF-16 units, so "abc" is noted as 3 and a single emoji outside the basic plane
// as 2. The default export is an empty array.
QByteArray FakeAccountsManager::exportKeysAndChatsHorizonsIntoEncryptedData(const QString &password)
{
    // Only the password's length, so that a test sees a long or odd one arrive whole.
    return recordAnswer(QStringLiteral("exportKeysAndChatsHorizonsIntoEncryptedData"), {password.size()}, QByteArray());
}

#include "moc_fake_accounts_manager.cpp"
