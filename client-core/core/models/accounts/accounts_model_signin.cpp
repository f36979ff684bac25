#include "core/models/accounts/accounts_model.h"

#include "core/models/accounts/sign_in_by_certificate_task.h"
#include "core/models/accounts/sign_in_by_password_and_make_certs_task.h"
#include "core/storages/local_account_storage_interface.h"

#include <QTimer>

#include <utility>

void AccountsModel::certLogin()
{
    startCertificateSignIn(
        [this] {
            qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::certLogin onFinalSuccess";
            releaseLater(std::move(signInByCertificateTask_));
        },
        [this] {
            qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::certLogin onFinalFail";
            releaseLater(std::move(signInByCertificateTask_));
        },
        [this](CoreApi::SignInResult result) {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1()
                << "AccountsModel::certLogin signInByCertificateTask_ lambda result:" << result;
            completeCertificateSignIn(result);
        });
}

void AccountsModel::startCertificateSignIn(std::function<void()> onFinalSuccess, std::function<void()> onFinalFail,
                                           std::function<void(CoreApi::SignInResult)> onResult)
{
    if (account_.loginKeyPairs.isEmpty()) {
        // Nothing to sign in with: a local failure, the server is not asked.
        qCWarning(lcAccountsModel).noquote()
            << objectName().toLatin1() << "AccountsModel: no login key pair to sign in with";
        if (onResult)
            onResult(CoreApi::SignInResult::UnknownError);
        if (onFinalFail)
            onFinalFail();
        return;
    }
    if (!signInByCertificateTask_)
        signInByCertificateTask_ = std::make_shared<SignInByCertificateTask>(frontendConnection_);
    // Storage order puts the New set first, then the Current one.
    const KeyPair keys = account_.loginKeyPairs.first();
    signInByCertificateTask_->start(account_.credentialOrigin, keys.privateKey, keys.certificate, account_.deviceHash,
                                    account_.deviceName, account_.deviceUniqueHash, osVersionString(),
                                    std::move(onFinalSuccess), std::move(onFinalFail), std::move(onResult));
}

void AccountsModel::completeCertificateSignIn(CoreApi::SignInResult result)
{
    const bool afterRenewal = std::exchange(certificatesJustRenewed_, false);
    if (result == CoreApi::SignInResult::Ok) {
        checkAndUpdateCertificatesStatuses();
        if (!afterRenewal)
            checkForNeedRenewKeyPairs();
    }
    emit callbackSignInResult(result);
}

void AccountsModel::requestSignIn(qint64 contactId, const QString &login, const QString &password,
                                  const CoreApi::DeviceIdent &deviceIdent)
{
    if (accountState_ == CoreApi::AccountStateResult::Ready
        || accountState_ == CoreApi::AccountStateResult::AccountRepeatAuthorizationInProcess) {
        // The present account signs in again; its record stays as stored.
        setRepeatAuthorizationInProcess(true);
        setAccountState(CoreApi::AccountStateResult::AccountRepeatAuthorizationInProcess);
    } else {
        loadSessionFromAccount(
            localAccountStorage_->upsertAccount(contactId, login, deviceIdent, CoreApi::CredentialType::Username));
        setAccountState(CoreApi::AccountStateResult::AccountRegistrationInProcess);
    }
    if (!signInByPasswordTask_)
        signInByPasswordTask_
            = std::make_shared<SignInByPasswordAndMakeCertsTask>(frontendConnection_, localAccountStorage_);

    auto onFinalSuccess = [this] {
        qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::requestSignIn onFinalSuccess";
        setAccountState(CoreApi::AccountStateResult::Ready);
        setAccountNamePublished();
        emit callbackSignInResult(CoreApi::SignInResult::Ok);
        releaseLater(std::move(signInByPasswordTask_));
        releaseLater(std::move(signInByCertificateTask_));
    };
    auto onFinalFail = [this] {
        qCDebug(lcAccountsModel).noquote() << objectName().toLatin1() << "AccountsModel::requestSignIn onFinalFail";
        setAccountState(CoreApi::AccountStateResult::NoAccountPresent);
        releaseLater(std::move(signInByPasswordTask_));
        // A failed certificate sign-in leaves its task refusing to reconnect; the next sign-in
        // needs a fresh one.
        releaseLater(std::move(signInByCertificateTask_));
    };
    auto onResult = [this](CoreApi::SignInResult result, std::function<void()> onSuccess,
                           std::function<void()> onFail) {
        qCDebug(lcAccountsModel).noquote()
            << objectName().toLatin1()
            << "AccountsModel::requestSignIn signInByPasswordTask taskResultFunc result:" << result;
        if (result == CoreApi::SignInResult::TwoFAValidationCodeNeed
            || result == CoreApi::SignInResult::TwoFAValidationCodeWrong) {
            // The task stays, waiting for a code.
            emit callbackSignInResult(result);
            return;
        }
        if (result != CoreApi::SignInResult::Ok) {
            emit callbackSignInResult(result);
            if (onFail)
                onFail();
            return;
        }
        // The record now holds the new key set.
        loadSessionFromAccount(localAccountStorage_->loadAccount());
        startCertificateSignIn(std::move(onSuccess), std::move(onFail), [this](CoreApi::SignInResult signInResult) {
            qCDebug(lcAccountsModel).noquote()
                << objectName().toLatin1()
                << "AccountsModel::requestSignIn signInByCertificateResultTask taskResultFunc result:" << signInResult;
            completeCertificateSignIn(signInResult);
        });
    };
    signInByPasswordTask_->start(login, password, deviceIdent.deviceHash, deviceIdent.deviceName,
                                 deviceIdent.deviceUniqueHash, osVersionString(), std::move(onFinalSuccess),
                                 std::move(onFinalFail), std::move(onResult));
}

void AccountsModel::releaseLater(std::shared_ptr<QObject> task)
{
    if (task)
        QTimer::singleShot(0, this, [task = std::move(task)]() mutable { task.reset(); });
}
