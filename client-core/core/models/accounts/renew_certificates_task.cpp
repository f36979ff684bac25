#include "core/models/accounts/renew_certificates_task.h"

#include "core/models/accounts/accounts_model.h"
#include "core/storages/local_account_storage_interface.h"

RenewCertificatesTask::RenewCertificatesTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
                                             const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage)
    : QObject(nullptr), frontendConnection_(frontendConnection), localAccountStorage_(localAccountStorage)
{
    qRegisterMetaType<CertMakeResultParams>("CertMakeResultParams");
}

void RenewCertificatesTask::start(const QString &login, qint64 deviceHash, const QString &deviceName,
                                  const QByteArray &deviceUniqueHash, const QString &osVersion,
                                  std::function<void(CoreApi::RenewKeyPairsResult)> taskResultFunc)
{
    login_ = login.toLower();
    deviceHash_ = deviceHash;
    deviceName_ = deviceName;
    deviceUniqueHash_ = deviceUniqueHash;
    osVersion_ = osVersion;
    taskResultFunc_ = std::move(taskResultFunc);
    // A new start supersedes whatever the last one still waits for.
    keySet_.stop();

    if (!frontendConnection_->isInitialized()) {
        qCCritical(lcAccountsModel) << objectName().toLatin1().constData()
                                    << "RenewCertificatesTask FrontendConnection is not initialized.";
        report(CoreApi::RenewKeyPairsResult::UnknownError);
        return;
    }
    FrontendConnectionInterface *connection = frontendConnection_.get();
    const auto type = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(connection, &FrontendConnectionInterface::callbackCertReq, this, &RenewCertificatesTask::onCallbackCertReq,
            type);
    connect(connection, &FrontendConnectionInterface::callbackCertMakeResult, this,
            &RenewCertificatesTask::onCallbackCertMakeResult, type);

    const int state = frontendConnection_->getConnectionState();
    if (state != FrontendConnectionInterface::ConnectionPasswordLogin
        && state != FrontendConnectionInterface::ConnectionOnline) {
        qCCritical(lcAccountsModel) << objectName().toLatin1().constData()
                                    << "RenewCertificatesTask FrontendConnection invalid connection state.";
        unsubscribe();
        report(CoreApi::RenewKeyPairsResult::WrongOnlineState);
        return;
    }
    qCDebug(lcAccountsModel) << objectName().toLatin1().constData() << "RenewCertificatesTask::start sending certReq";
    keySet_.start(connection, quint64(deviceHash_), deviceName_);
}

void RenewCertificatesTask::onCallbackCertReq(qulonglong opaqueData, qulonglong result, qulonglong reqId)
{
    const KeySetRequest::Step step = keySet_.takeCertReqAnswer(frontendConnection_.get(), opaqueData, result, reqId);
    if (step == KeySetRequest::Step::NotOurs)
        return;
    qCDebug(lcAccountsModel).nospace() << objectName().toLatin1().constData()
                                       << " RenewCertificatesTask::onCallbackCertReq result: 0x" << Qt::hex << result
                                       << " reqId: " << Qt::dec << reqId;
    if (step == KeySetRequest::Step::Failed) {
        qCCritical(lcAccountsModel) << objectName().toLatin1().constData()
                                    << "RenewCertificatesTask::onCallbackCertReq reqId = 0. Something wrong.";
        unsubscribe();
        report(CoreApi::RenewKeyPairsResult::UnknownError);
    }
}

void RenewCertificatesTask::onCallbackCertMakeResult(qulonglong opaqueData, qulonglong result,
                                                     CertMakeResultParams params)
{
    const KeySetRequest::Step step = keySet_.takeCertMakeAnswer(opaqueData, result, params);
    if (step == KeySetRequest::Step::NotOurs)
        return;
    qCDebug(lcAccountsModel).nospace() << objectName().toLatin1().constData()
                                       << " RenewCertificatesTask::onCallbackCertMakeResult result: 0x" << Qt::hex
                                       << result;
    unsubscribe();
    if (step != KeySetRequest::Step::Issued) {
        report(CoreApi::RenewKeyPairsResult::UnknownError);
        return;
    }
    report(storeKeyPairsIntoLocalDataBase() ? CoreApi::RenewKeyPairsResult::Ok
                                            : CoreApi::RenewKeyPairsResult::UnknownError);
}

void RenewCertificatesTask::unsubscribe()
{
    disconnect(frontendConnection_.get(), nullptr, this, nullptr);
}

bool RenewCertificatesTask::storeKeyPairsIntoLocalDataBase()
{
    qCDebug(lcAccountsModel) << objectName().toLatin1().constData()
                             << "RenewCertificatesTask::storeAccountIntoLocalDataBase";
    if (keySet_.store(*localAccountStorage_))
        return true;
    qCCritical(lcAccountsModel) << objectName().toLatin1().constData() << "Failed to updateAccountKeysAndCertificates.";
    return false;
}

void RenewCertificatesTask::report(CoreApi::RenewKeyPairsResult result)
{
    // The continuation may release this task or start it again; it is copied first.
    const auto taskResultFunc = taskResultFunc_;
    if (taskResultFunc)
        taskResultFunc(result);
}

#include "moc_renew_certificates_task.cpp"
