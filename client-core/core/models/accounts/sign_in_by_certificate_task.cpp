#include "core/models/accounts/sign_in_by_certificate_task.h"

#include "core/models/accounts/accounts_model.h"
#include "core/network/frontend_connection.h"
#include "core/utils/async_utils.h"

#include <utility>

namespace signin {

StartStep startStep(int connectionState)
{
    if (connectionState == FrontendConnectionInterface::ConnectionDisconnected)
        return StartStep::LogIn;
    if (connectionState >= FrontendConnectionInterface::ConnectionEncrypted
        && connectionState <= FrontendConnectionInterface::ConnectionOnline)
        return StartStep::DropFirst;
    return StartStep::Wait;
}

StartStep beginLogin(FrontendConnectionInterface *connection, const std::function<void()> &logIn)
{
    const StartStep step = startStep(connection->getConnectionState());
    if (step == StartStep::LogIn)
        logIn();
    else if (step == StartStep::DropFirst)
        postDisconnect(connection);
    return step;
}

LoginDevice loginDevice(const QString &login, qint64 deviceHash, const QString &deviceName,
                        const QByteArray &deviceUniqueHash, const QString &osVersion)
{
    return {login.toLower().toUtf8(), quint64(deviceHash), deviceName, deviceUniqueHash, osVersion.toUtf8()};
}

void postPrepareAndConnect(FrontendConnectionInterface *connection, std::function<void()> prepare)
{
    postCall(connection, std::move(prepare), "prepareForLogin");
    postCall(
        connection, [connection] { connection->connectToServer(); }, "connectToServer");
}

void postDisconnect(FrontendConnectionInterface *connection)
{
    postCall(
        connection, [connection] { connection->disconnectAndStopTrying(); }, "disconnectAndStopTrying");
}

} // namespace signin

SignInByCertificateTask::SignInByCertificateTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection)
    : QObject(nullptr), frontendConnection_(frontendConnection)
{
    qRegisterMetaType<FrontendConnectionInterface::ConnectionState>("FrontendConnectionInterface::ConnectionState");
}

void SignInByCertificateTask::start(const QString &login, const QByteArray &loginPrivateKey,
                                    const QByteArray &loginCertificate, qint64 deviceHash, const QString &deviceName,
                                    const QByteArray &deviceUniqueHash, const QString &osVersion,
                                    std::function<void()> onFinalSuccess, std::function<void()> onFinalFail,
                                    std::function<void(CoreApi::SignInResult)> taskResultFunc)
{
    device_ = signin::loginDevice(login, deviceHash, deviceName, deviceUniqueHash, osVersion);
    loginPrivateKey_ = loginPrivateKey;
    loginCertificate_ = loginCertificate;
    onFinalSuccess_ = std::move(onFinalSuccess);
    onFinalFail_ = std::move(onFinalFail);
    taskResultFunc_ = std::move(taskResultFunc);

    if (!frontendConnection_->isInitialized())
        qCCritical(lcAccountsModel) << objectName().toLatin1().constData() << "FrontendConnection is not initialized.";
    subscribe();
    linkWait_.arm();
    reconnectAfterDrop_ = signin::beginLogin(frontendConnection_.get(), [this] { prepareAndConnect(); })
        == signin::StartStep::DropFirst;
}

void SignInByCertificateTask::onConnectionStateChanged(FrontendConnectionInterface::ConnectionState state)
{
    if (linkWait_.worthLogging(int(state)))
        qCDebug(lcAccountsModel) << objectName().toLatin1().constData()
                                 << "SignInWithCertificateTask::onConnectionStateChanged" << int(state);
    if (state == FrontendConnectionInterface::ConnectionDisconnected) {
        if (loginRejected_)
            return;
        // Any other fall is the connection's to mend, at its reconnect timer's pace, with the login
        // it was prepared for.
        linkWait_.arm();
        if (std::exchange(reconnectAfterDrop_, false))
            prepareAndConnect();
    } else if (state == FrontendConnectionInterface::ConnectionOnline) {
        finish(CoreApi::SignInResult::Ok);
    } else if (state >= FrontendConnectionInterface::ConnectionEncrypted && !reconnectAfterDrop_) {
        // The login now runs under the connection's own watchdog.
        linkWait_.stop();
    }
}

void SignInByCertificateTask::onNoLink()
{
    qCWarning(lcAccountsModel) << objectName().toLatin1().constData() << "SignInWithCertificateTask: no link within"
                               << FrontendConnection::commandTimeout << "ms";
    finish(CoreApi::SignInResult::NetworkError);
}

void SignInByCertificateTask::onLoginError(qulonglong resultCode, QByteArray)
{
    qCDebug(lcAccountsModel).nospace() << objectName().toLatin1().constData()
                                       << " SignInWithCertificateTask::onLoginError 0x" << Qt::hex << resultCode;
    CoreApi::SignInResult result = CoreApi::SignInResult::UnknownError;
    if (resultCode == signin::kCertificateNotFound)
        result = CoreApi::SignInResult::CertNotFound;
    else if (signin::isTemporaryFailure(resultCode))
        result = CoreApi::SignInResult::NetworkError;
    if (result != CoreApi::SignInResult::NetworkError)
        loginRejected_ = true;
    finish(result);
}

void SignInByCertificateTask::onClientVersionNotSupported()
{
    qCWarning(lcAccountsModel) << objectName().toLatin1().constData()
                               << "SignInWithCertificateTask: client version not supported";
    loginRejected_ = true;
    finish(CoreApi::SignInResult::UnknownError);
}

void SignInByCertificateTask::subscribe()
{
    FrontendConnectionInterface *connection = frontendConnection_.get();
    const auto type = Qt::ConnectionType(Qt::AutoConnection | Qt::UniqueConnection);
    connect(connection, &FrontendConnectionInterface::callbackConnectionStateChanged, this,
            &SignInByCertificateTask::onConnectionStateChanged, type);
    connect(connection, &FrontendConnectionInterface::callbackLoginError, this, &SignInByCertificateTask::onLoginError,
            type);
    connect(connection, &FrontendConnectionInterface::callbackClientVersionNotSupported, this,
            &SignInByCertificateTask::onClientVersionNotSupported, type);
}

void SignInByCertificateTask::unsubscribe()
{
    disconnect(frontendConnection_.get(), nullptr, this, nullptr);
}

void SignInByCertificateTask::prepareAndConnect()
{
    FrontendConnectionInterface *connection = frontendConnection_.get();
    signin::postPrepareAndConnect(
        connection, [connection, device = device_, privateKey = loginPrivateKey_, certificate = loginCertificate_] {
            connection->prepareForCertLogin(device.deviceHash, device.deviceName.toUtf8(), device.deviceUniqueHash,
                                            device.osVersion, device.login, privateKey, certificate);
        });
}

void SignInByCertificateTask::finish(CoreApi::SignInResult result)
{
    unsubscribe();
    linkWait_.stop();
    reconnectAfterDrop_ = false;
    // The continuations may release this task; what they need is copied first.
    const auto taskResultFunc = taskResultFunc_;
    const auto onFinal = result == CoreApi::SignInResult::Ok ? onFinalSuccess_ : onFinalFail_;
    if (taskResultFunc)
        taskResultFunc(result);
    if (onFinal)
        onFinal();
}

#include "moc_sign_in_by_certificate_task.cpp"
