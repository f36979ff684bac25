#include "core/models/accounts/accounts_model.h"

#include "core/models/accounts/sign_in_by_password_and_make_certs_task.h"
#include "core/network/frontend_connection_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/crypto/otp_utils.h"

// Two-factor sign-in: the device makes the secret and its link for an authenticator application,
// hands the secret with a code of it to the server, asks whether the server demands codes, and
// passes the code a password sign-in waits for. Only the server checks codes.

namespace {

constexpr quint64 kNewKeyCodeWrong = 0x400000020000003BULL;
constexpr quint64 kOldKeyCodeWrong = 0x400000020000003DULL;
const QByteArray kIssuer = QByteArrayLiteral("Zorbel");

CoreApi::Set2FAKeyResult mapSet2FAKeyResult(quint64 result)
{
    if (result == 0)
        return CoreApi::Set2FAKeyResult::Ok;
    if (result == kNewKeyCodeWrong)
        return CoreApi::Set2FAKeyResult::NewKeyVerificationCodeNotMatch;
    if (result == kOldKeyCodeWrong)
        return CoreApi::Set2FAKeyResult::OldKeyVerificationCodeNotMatch;
    return CoreApi::Set2FAKeyResult::InternalServerError;
}

// Switching on: a new secret with a code of it and no code of a current one. Switching off: no
// secret and a code of the current one.
bool isAllowedCombination(const QString &secretKey, const QString &verificationCode,
                          const QString &oldKeyVerificationCode)
{
    if (!secretKey.isEmpty())
        return !verificationCode.isEmpty() && oldKeyVerificationCode.isEmpty();
    return !oldKeyVerificationCode.isEmpty();
}

} // namespace

QPair<QString, QString> AccountsModel::getNew2FASecretKeyAndUrl()
{
    const QByteArray user = currentCredOrigin().toUtf8();
    const QByteArray secret = otputils::getNewBase32EncodedKey();
    const QByteArray url = otputils::generateUrlFromEncodedKeyUserAndHost(secret, user, kIssuer);
    return {QString::fromUtf8(secret), QString::fromUtf8(url)};
}

void AccountsModel::setAccount2FAKey(const QString &secretKey, const QString &verificationCode,
                                     const QString &oldKeyVerificationCode)
{
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::setAccount2FAKey";
    if (!isAllowedCombination(secretKey, verificationCode, oldKeyVerificationCode)) {
        emit callbackAccountSet2FAKeyResultReceived(CoreApi::Set2FAKeyResult::InvalidParams);
        return;
    }
    const std::shared_ptr<FrontendConnectionInterface> connection = frontendConnection_;
    const quint64 opaque = connection->getUniqueOpaque();
    set2FAKeyOpaque_ = opaque;
    postCall(
        connection.get(),
        [connection, opaque, secret = secretKey.toUtf8(), code = verificationCode.toUtf8(),
         oldCode = oldKeyVerificationCode.toUtf8()] {
            connection->sendSetAccount2FAKey(opaque, secret, code, oldCode);
        },
        "sendSetAccount2FAKey");
}

void AccountsModel::onCallbackSet2FAKeyResultReceived(qulonglong opaqueData, qulonglong resultCode)
{
    // Only the answer to the latest request: a late one for an earlier request says nothing of it.
    if (set2FAKeyOpaque_ == 0 || opaqueData != set2FAKeyOpaque_)
        return;
    set2FAKeyOpaque_ = 0;
    const CoreApi::Set2FAKeyResult mapped = mapSet2FAKeyResult(resultCode);
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::onCallbackSet2FAKeyResultReceived"
                                       << mapped;
    emit callbackAccountSet2FAKeyResultReceived(mapped);
}

void AccountsModel::twoFAEnabled()
{
    const std::shared_ptr<FrontendConnectionInterface> connection = frontendConnection_;
    const quint64 opaque = connection->getUniqueOpaque();
    is2FAEnabledOpaque_ = opaque;
    postCall(
        connection.get(), [connection, opaque] { connection->sendIsTwoFAEnabled(opaque); }, "sendIsTwoFAEnabled");
}

void AccountsModel::onCallbackIs2FAEnabledResultReceived(qulonglong opaqueData, qulonglong resultCode, bool enabled)
{
    if (is2FAEnabledOpaque_ == 0 || opaqueData != is2FAEnabledOpaque_)
        return;
    is2FAEnabledOpaque_ = 0;
    qCDebug(lcAccountsModel).noquote() << objectName().toLatin1()
                                       << "AccountsModel::onCallbackIs2FAEnabledResultReceived enabled:"
                                       << (enabled ? "true" : "false");
    if (resultCode != 0)
        emit callbackTwoFAEnabledResultReceived(CoreApi::TwoFAEnabledResult::UnknownError);
    else
        emit callbackTwoFAEnabledResultReceived(enabled ? CoreApi::TwoFAEnabledResult::Enabled
                                                        : CoreApi::TwoFAEnabledResult::Disabled);
}

void AccountsModel::submit2FAValidationCode(const QString &code)
{
    if (!signInByPasswordTask_)
        return;
    signInByPasswordTask_->restartWith2FAValidationCode(
        code,
        [this] {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << "AccountsModel::submit2FAValidationCode on2FACodeValid";
            emit callbackSubmit2FAValidationCodeResultReceived(CoreApi::TwoFAValidationCodeCheckResult::Ok);
        },
        [this] {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1() << "AccountsModel::submit2FAValidationCode on2FACodeWrong";
            emit callbackSubmit2FAValidationCodeResultReceived(CoreApi::TwoFAValidationCodeCheckResult::WrongCode);
        });
}
