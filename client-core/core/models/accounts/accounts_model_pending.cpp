#include "core/models/accounts/accounts_model.h"

void AccountsModel::checkLogin(const QString &, const CoreApi::DeviceIdent &)
{ }
void AccountsModel::requestNewAccountWithPhone(qint64, const QString &, const CoreApi::DeviceIdent &)
{ }
void AccountsModel::requestNewAccountWithLogin(qint64, const QString &, const QString &, const CoreApi::DeviceIdent &)
{ }
void AccountsModel::requestNewAccountWithEmail(qint64, const QString &, const CoreApi::DeviceIdent &)
{ }
void AccountsModel::requestNewAccountWithLoginWithoutCaptcha(qint64, const QString &, const QString &,
                                                             const CoreApi::DeviceIdent &)
{ }
void AccountsModel::verifyCaptchaCode(const QString &)
{ }
void AccountsModel::verifyConfirmationPhoneCode(const QString &)
{ }
void AccountsModel::verifyConfirmationEmailCode(const QString &)
{ }
void AccountsModel::requestNewCaptcha()
{ }
void AccountsModel::requestNewPhoneVerificationCode()
{ }
void AccountsModel::requestNewEmailVerificationCode()
{ }
void AccountsModel::requestChangeLoginPassword(const QString &, const QString &)
{ }
void AccountsModel::setAccount2FAKey(const QString &, const QString &, const QString &)
{ }
QPair<QString, QString> AccountsModel::getNew2FASecretKeyAndUrl()
{
    return {};
}
void AccountsModel::submit2FAValidationCode(const QString &)
{ }
void AccountsModel::twoFAEnabled()
{ }
bool AccountsModel::authorizeFAMUser(const QString &, const QString &, const QString &, const QString &, qint64,
                                     const CoreApi::DeviceIdent &)
{
    return false;
}
void AccountsModel::successfullRepeatFAMAuth(const QString &, const QString &, const QString &)
{ }

void AccountsModel::storeSMApiSessionTicket(const QByteArray &, const QDateTime &)
{ }

void AccountsModel::onCallbackSet2FAKeyResultReceived(qulonglong, qulonglong)
{ }
void AccountsModel::onCallbackIs2FAEnabledResultReceived(qulonglong, qulonglong, bool)
{ }
void AccountsModel::onCallbackChangeLoginPasswordResult(qulonglong, qulonglong)
{ }
void AccountsModel::onFrontendNewSessionTicketReceived()
{ }

