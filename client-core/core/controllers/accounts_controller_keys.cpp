#include "core/controllers/accounts_controller.h"

#include "core/models/accounts/accounts_model_interface.h"
#include "core/models/service_info/service_info_model_interface.h"

// Two-factor sign-in, the password, the key renewal and the test operations: forwarded to the accounts model as they
// are, the controller adding no check of its own.

namespace CoreApi {

void AccountsController::setAccount2FAKey(const QString &secretKey, const QString &verificationCode,
                                          const QString &oldKeyVerificationCode, SetAccount2FAKeyDelegate delegate)
{
    armProxy(SetAccount2FAKeyOnce, &AccountsModelInterface::callbackAccountSet2FAKeyResultReceived,
             setAccount2FAKeyProxy_, std::move(delegate));
    postToModel([secretKey, verificationCode, oldKeyVerificationCode](AccountsModelInterface &model) {
        model.setAccount2FAKey(secretKey, verificationCode, oldKeyVerificationCode);
    });
}

void AccountsController::requestTwoFAEnabled(TwoFAEnabledDelegate delegate)
{
    armProxy(TwoFAEnabledOnce, &AccountsModelInterface::callbackTwoFAEnabledResultReceived, twoFAEnabledProxy_,
             std::move(delegate));
    postToModel([](AccountsModelInterface &model) { model.twoFAEnabled(); });
}

void AccountsController::submit2FAValidationCode(const QString &validationCode,
                                                 TwoFAValidationCodeCheckDelegate delegate)
{
    armProxy(Submit2FAValidationCodeOnce, &AccountsModelInterface::callbackSubmit2FAValidationCodeResultReceived,
             submit2FAValidationCodeProxy_, std::move(delegate));
    postToModel([validationCode](AccountsModelInterface &model) { model.submit2FAValidationCode(validationCode); });
}

void AccountsController::changeLoginPassword(const QString &oldPassword, const QString &newPassword,
                                             ChangeLoginPasswordResultDelegate delegate)
{
    armProxy(ChangeLoginPasswordOnce, &AccountsModelInterface::callbackChangeLoginPasswordResult,
             changeLoginPasswordProxy_, std::move(delegate));
    accountsModel_->requestChangeLoginPassword(oldPassword, newPassword);
}

void AccountsController::requestRenewKeyPairs(RenewKeyPairsDelegate delegate)
{
    armProxy(RenewKeyPairsOnce, &AccountsModelInterface::callbackRenewKeyPairsResult, renewKeyPairsProxy_,
             std::move(delegate));
    accountsModel_->requestRenewKeyPairs();
}

void AccountsController::simulateDisconnectAndCertificateExpired()
{
    accountsModel_->simulateCertificatesWillExpired();
    // As the service-information model reports the server's demand, so the state shows it until the renewal's
    // certificates arrive.
    emit serviceInfoModel_->callbackNeedRepeatAuthorization(ReauthorizeReason::CertificatesExpired);
}

void AccountsController::simulateAutoRenewCertificates()
{
    accountsModel_->requestRenewKeyPairs();
}

} // namespace CoreApi
