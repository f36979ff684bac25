#include "core/models/accounts/register_user_with_login_task.h"

#include "core/models/accounts/accounts_model.h"
#include "core/storages/local_account_storage_interface.h"
#include "core/utils/async_utils.h"

#include <QCryptographicHash>

RegisterUserWithLoginTask::RegisterUserWithLoginTask(
    const std::shared_ptr<FrontendConnectionInterface> &frontendConnection,
    const std::shared_ptr<LocalAccountStorageInterface> &localAccountStorage)
    : SignUpSessionTask(frontendConnection), localAccountStorage_(localAccountStorage)
{ }

void RegisterUserWithLoginTask::start(const QString &login, const QString &password, qint64 deviceHash,
                                      const QString &deviceName, const QByteArray &deviceUniqueHash,
                                      const QString &osVersion, std::function<void()> onFinalSuccess,
                                      std::function<void()> onFinalFail, ResultFunc taskResultFunc)
{
    // The connection's own codes then tell the outcome.
    connectionInitialized();
    login_ = login.toLower();
    password_ = password;
    passwordHash_ = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256);
    keepDevice(deviceHash, deviceName, deviceUniqueHash, osVersion, true);
    onFinalSuccess_ = std::move(onFinalSuccess);
    onFinalFail_ = std::move(onFinalFail);
    taskResultFunc_ = std::move(taskResultFunc);
    registered_ = false;
    pendingOpaque_ = 0;
    localAccountStorage_->setCurrentCredTypeAndOrigin(int(CoreApi::CredentialType::Username), login_);

    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const auto unique = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(connection, &FrontendConnectionInterface::callbackConnectionStateChanged, this,
            &RegisterUserWithLoginTask::onConnectionStateChanged, unique);
    connect(connection, &FrontendConnectionInterface::callbackNewUserWithoutCaptchaResult, this,
            &RegisterUserWithLoginTask::onNewUserWithoutCaptchaResult, unique);
    actOnConnectionState([this] { sendNewUser(); });
}

void RegisterUserWithLoginTask::onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state)
{
    if (followConnectionState(state))
        qCDebug(lcAccountsModel).noquote()
            << logName() << "RegisterUserWithLoginTask::onConnectionStateChanged" << int(state);
    if (isWithoutLogin(state) && !registered_)
        sendNewUser();
}

void RegisterUserWithLoginTask::onNoLink()
{
    qCWarning(lcAccountsModel).noquote() << logName() << "RegisterUserWithLoginTask: no link for the new user";
    // As the connection's own answer for a request it could not send.
    onNewUserWithoutCaptchaResult(pendingOpaque_ = freshOpaque(), signup::kNotConnected);
}

void RegisterUserWithLoginTask::onNewUserWithoutCaptchaResult(qulonglong opaqueData, qulonglong result)
{
    if (pendingOpaque_ == 0 || opaqueData != pendingOpaque_)
        return;
    pendingOpaque_ = 0;
    qCDebug(lcAccountsModel).noquote() << logName()
                                       << "RegisterUserWithLoginTask::onNewUserWithoutCaptchaResult result:"
                                       << QByteArray::number(result, 16);
    unsubscribe();
    // The continuation may start this task again or release it: what the report needs is copied.
    const ResultFunc report = taskResultFunc_;
    const QString login = login_;
    const QString password = password_;
    const std::function<void()> onFinalSuccess = onFinalSuccess_;
    const std::function<void()> onFinalFail = onFinalFail_;
    if (signup::isConnectionFailure(result)) {
        if (report)
            report(CoreApi::NewAccountResult::NetworkError, login, password, false, onFinalSuccess, onFinalFail);
    } else if (result == 0) {
        registered_ = true;
        if (report)
            report(CoreApi::NewAccountResult::Ok, login, password, false, onFinalSuccess, onFinalFail);
        // Posted after whatever the sign-in that follows posted on finding this session up: the
        // session the user was made in has no login, and the sign-in brings up its own.
        postDisconnect();
    } else if (report) {
        report(CoreApi::NewAccountResult::UnknownError, login, password, false, onFinalSuccess, onFinalFail);
    }
}

void RegisterUserWithLoginTask::sendNewUser()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    const quint64 opaque = freshOpaque();
    pendingOpaque_ = opaque;
    postCall(
        connection,
        [connection, opaque, login = login_.toUtf8(), hash = passwordHash_] {
            connection->sendNewUserLoginWithoutCaptcha(opaque, login, hash);
        },
        "sendNewUserLoginWithoutCaptcha");
}

#include "moc_register_user_with_login_task.cpp"
