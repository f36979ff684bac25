#include "core/controllers/accounts_controller.h"

#include "core/models/accounts/accounts_model_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/models/device_model/device_model_interface.h"
#include "core/utils/text/validation_utils.h"

// Sign-in, sign-up and confirmation codes: the input checks, the own contact each sign-in and sign-up prepares before
// the model is asked, and the sign-in type of a verified code.

namespace CoreApi {

namespace {

// The failure answers of the login sign-up carry no captcha and no interval.
const utility::optional<QByteArray> kNoCaptcha;
constexpr int kNoInterval = -1;

} // namespace

utility::optional<qint64> AccountsController::upsertAccountContact(CredentialType type, const QString &text)
{
    qint64 id = 0;
    // A contact with this credential that exists is taken.
    const auto added = contactsModel_->addNewRegisteredContact(Credential {type, text}, id);
    if (added != ContactsModelInterface::AddResult::Added && added != ContactsModelInterface::AddResult::Exists)
        return utility::optional<qint64>();
    if (contactsModel_->updateContactHidden(id, true, true) != ContactsModelInterface::UpdateResult::Done) {
        contactsModel_->removeContact(id);
        return utility::optional<qint64>();
    }
    setAccountFlag(kNeedUpdateSelfTag, true);
    setAccountFlag(kNeedCheckPublishMyDataWithCredentialAsName, true);
    return id;
}

void AccountsController::requestSignIn(const QString &login, const QString &password, SignInResultDelegate delegate)
{
    if (!validations::checkLogin(login)) {
        delegate.callOnce(SignInResult::WrongLogin);
        return;
    }
    const auto contactId = upsertAccountContact(CredentialType::Username, login);
    if (!contactId) {
        delegate.callOnce(SignInResult::UnknownError);
        return;
    }
    armProxy(SignInOnce, &AccountsModelInterface::callbackSignInResult, signInProxy_,
             announcingSignIn(true, std::move(delegate)));
    accountsModel_->requestSignIn(*contactId, login, password, deviceModel_->createCurrentDeviceIdent());
}

void AccountsController::checkLogin(const QString &login, CheckLoginResultDelegate delegate)
{
    if (!validations::checkLogin(login)) {
        delegate.callOnce(CheckLoginResult::InvalidFormat);
        return;
    }
    armProxy(CheckLoginOnce, &AccountsModelInterface::callbackCheckLoginResult, checkLoginProxy_, std::move(delegate));
    accountsModel_->checkLogin(login, deviceModel_->createCurrentDeviceIdent());
}

void AccountsController::requestNewAccountWithLogin(const QString &login, const QString &password,
                                                    NewAccountWithLoginResultDelegate delegate)
{
    if (!validations::checkLogin(login)) {
        delegate.callOnce(NewAccountResult::InvalidFormatError, kNoCaptcha, kNoInterval);
        return;
    }
    const auto contactId = upsertAccountContact(CredentialType::Username, login);
    if (!contactId) {
        delegate.callOnce(NewAccountResult::UnknownError, kNoCaptcha, kNoInterval);
        return;
    }
    armProxy(NewAccountWithLoginOnce, &AccountsModelInterface::callbackNewAccountWithLoginResult,
             newAccountWithLoginProxy_, announcingSignIn(false, std::move(delegate)));
    accountsModel_->requestNewAccountWithLogin(*contactId, login, password, deviceModel_->createCurrentDeviceIdent());
}

void AccountsController::requestNewAccountWithLoginWithoutCaptcha(
    const QString &login, const QString &password, NewAccountWithLoginWithoutCaptchaResultDelegate delegate)
{
    if (!validations::checkLogin(login)) {
        delegate.callOnce(NewAccountResult::InvalidFormatError);
        return;
    }
    const auto contactId = upsertAccountContact(CredentialType::Username, login);
    if (!contactId) {
        delegate.callOnce(NewAccountResult::UnknownError);
        return;
    }
    armProxy(NewAccountWithLoginWithoutCaptchaOnce,
             &AccountsModelInterface::callbackNewAccountWithLoginWithoutCaptchaResult,
             newAccountWithLoginWithoutCaptchaProxy_, announcingSignIn(false, std::move(delegate)));
    accountsModel_->requestNewAccountWithLoginWithoutCaptcha(*contactId, login, password,
                                                             deviceModel_->createCurrentDeviceIdent());
}

void AccountsController::requestNewAccountWithPhone(const QString &phoneNumber,
                                                    NewAccountWithPhoneResultDelegate delegate)
{
    requestNewAccountWithCode(validations::checkPhone(phoneNumber), CredentialType::Phone, phoneNumber,
                              {NewAccountWithPhoneOnce, &AccountsModelInterface::callbackNewAccountWithPhoneResult,
                               &AccountsModelInterface::requestNewAccountWithPhone, newAccountWithPhoneProxy_},
                              std::move(delegate));
}

void AccountsController::requestNewAccountWithEmail(const QString &emailAddress,
                                                    NewAccountWithEmailResultDelegate delegate)
{
    requestNewAccountWithCode(validations::checkEmail(emailAddress), CredentialType::Email, emailAddress,
                              {NewAccountWithEmailOnce, &AccountsModelInterface::callbackNewAccountWithEmailResult,
                               &AccountsModelInterface::requestNewAccountWithEmail, newAccountWithEmailProxy_},
                              std::move(delegate));
}

void AccountsController::requestNewAccountWithCode(bool valid, CredentialType type, const QString &credential,
                                                   const CodeSignUp &signUp, Delegate<NewAccountResult, int> delegate)
{
    if (!valid) {
        delegate.callOnce(NewAccountResult::InvalidFormatError, kNoInterval);
        return;
    }
    const auto contactId = upsertAccountContact(type, credential);
    if (!contactId) {
        delegate.callOnce(NewAccountResult::UnknownError, kNoInterval);
        return;
    }
    armProxy(signUp.key, signUp.answer, signUp.proxy, std::move(delegate));
    (accountsModel_.get()->*signUp.request)(*contactId, credential, deviceModel_->createCurrentDeviceIdent());
}

void AccountsController::verifyCaptchaCode(const QString &captchaCode, CaptchaVerificationResultDelegate delegate)
{
    armProxy(CaptchaVerificationOnce, &AccountsModelInterface::callbackCaptchaVerificationResult,
             captchaVerificationProxy_, std::move(delegate));
    accountsModel_->verifyCaptchaCode(captchaCode);
}

void AccountsController::requestNewCaptcha(ResendCaptchaDelegate delegate)
{
    armProxy(NewCaptchaOnce, &AccountsModelInterface::callbackNewCaptcha, newCaptchaProxy_, std::move(delegate));
    accountsModel_->requestNewCaptcha();
}

void AccountsController::verifyConfirmationPhoneCodeV2(const QString &confirmationCode,
                                                       PhoneCodeVerificationResultDelegateV2 delegate)
{
    verifyConfirmationCode(CredentialType::Phone, confirmationCode, std::move(delegate));
}

void AccountsController::verifyConfirmationEmailCodeV2(const QString &confirmationCode,
                                                       EmailCodeVerificationResultDelegateV2 delegate)
{
    verifyConfirmationCode(CredentialType::Email, confirmationCode, std::move(delegate));
}

void AccountsController::verifyConfirmationCode(CredentialType type, const QString &code,
                                                Delegate<CodeVerificationResult, AccountSignInType> delegate)
{
    const bool phone = type == CredentialType::Phone;
    // The answer goes through the sign-in-type step, on every emission, pending delegate or not.
    lazyCall(phone ? PhoneCodeVerificationOnce : EmailCodeVerificationOnce, [this, type, phone] {
        connect(
            accountsModel_.get(),
            phone ? &AccountsModelInterface::callbackPhoneCodeVerificationResultV2
                  : &AccountsModelInterface::callbackEmailCodeVerificationResultV2,
            this,
            [this, type](CodeVerificationResult result, const QByteArray &profile) {
                onCodeVerified(type, result, profile);
            },
            Qt::DirectConnection);
    });
    (phone ? phoneCodeVerificationProxy_ : emailCodeVerificationProxy_)->setDelegate(std::move(delegate));
    if (phone)
        accountsModel_->verifyConfirmationPhoneCode(code);
    else
        accountsModel_->verifyConfirmationEmailCode(code);
}

void AccountsController::onCodeVerified(CredentialType type, CodeVerificationResult result,
                                        const QByteArray &existingProfile)
{
    AccountSignInType signInType = AccountSignInType::Unknown;
    QString name;
    QList<Credential> credentials;
    if (result == CodeVerificationResult::Ok) {
        contactsModel_->onProfileUpdatedV2(contactsModel_->getMyHash(), existingProfile);
        contactsModel_->getContactDisplayName(contactsModel_->getMyId(), name);
        contactsModel_->getContactKnownCredentials(contactsModel_->getMyId(), credentials);
        signInType = AccountSignInType::FirstSignIn;
        // A name of its own, not just the credential it signed up with: the account was named before.
        if (!name.isEmpty() && !credentials.isEmpty() && credentials.first().value != name) {
            accountsModel_->setAccountNamePublished();
            signInType = AccountSignInType::SecondSignIn;
        }
    }
    if (result == CodeVerificationResult::Ok)
        emit accountSignedIn(signInType == AccountSignInType::SecondSignIn);
    if (type == CredentialType::Phone) {
        qCDebug(lcAccountsController).noquote()
            << objectName() << "AccountsController::verifyConfirmationPhoneCodeV2 lambda" << result << signInType
            << name << credentials.size();
        phoneCodeVerificationProxy_->callOnce(result, signInType);
    } else {
        qCDebug(lcAccountsController).noquote()
            << objectName() << "AccountsController::verifyConfirmationEmailCodeV2 lambda result:" << result
            << "type:" << signInType << "name:" << name << credentials.size();
        emailCodeVerificationProxy_->callOnce(result, signInType);
    }
}

void AccountsController::requestNewPhoneCode(ResendCodeDelegate delegate)
{
    armProxy(NewPhoneCodeOnce, &AccountsModelInterface::callbackNewSMSCode, newPhoneCodeProxy_, std::move(delegate));
    accountsModel_->requestNewPhoneVerificationCode();
}

void AccountsController::requestNewEmailCode(ResendCodeDelegate delegate)
{
    armProxy(NewEmailCodeOnce, &AccountsModelInterface::callbackNewEmailCode, newEmailCodeProxy_, std::move(delegate));
    accountsModel_->requestNewEmailVerificationCode();
}

void AccountsController::disconnectFromServer(DisconnectFromServerResultDelegate delegate)
{
    armProxy(DisconnectFromServerOnce, &AccountsModelInterface::callbackDisconnectFromServerResult,
             disconnectFromServerProxy_, std::move(delegate));
    accountsModel_->disconnectFromServer();
}

} // namespace CoreApi
