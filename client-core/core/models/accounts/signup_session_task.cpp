#include "core/models/accounts/signup_session_task.h"

#include "core/models/accounts/accounts_model.h"
#include "core/utils/async_utils.h"

SignUpSessionTask::SignUpSessionTask(const std::shared_ptr<FrontendConnectionInterface> &frontendConnection)
    : QObject(nullptr), frontendConnection_(frontendConnection)
{
    qRegisterMetaType<FrontendConnectionInterface::ConnectionState>("FrontendConnectionInterface::ConnectionState");
}

bool SignUpSessionTask::connectionInitialized() const
{
    if (frontendConnection_->isInitialized())
        return true;
    qCCritical(lcAccountsModel).noquote() << logName() << "FrontendConnection is not initialized.";
    return false;
}

void SignUpSessionTask::keepDevice(qint64 deviceHash, const QString &deviceName, const QByteArray &deviceUniqueHash,
                                   const QString &osVersion, bool withOsVersion)
{
    deviceHash_ = deviceHash;
    deviceName_ = deviceName;
    deviceUniqueHash_ = deviceUniqueHash;
    osVersion_ = osVersion;
    withOsVersion_ = withOsVersion;
}

void SignUpSessionTask::actOnConnectionState(const std::function<void()> &send)
{
    const FrontendConnectionInterface::ConnectionState state = frontendConnection_->getConnectionState();
    if (isWithoutLogin(state))
        send();
    else if (state == FrontendConnectionInterface::ConnectionPasswordLogin
             || state == FrontendConnectionInterface::ConnectionOnline)
        postDisconnect();
    else if (state == FrontendConnectionInterface::ConnectionDisconnected)
        postConnect();
}

void SignUpSessionTask::bringUpWithDevice()
{
    // The connection is down: it reads these values only once the posted connect runs.
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    connection->setDeviceHash(quint64(deviceHash_));
    connection->setDevName(deviceName_.toUtf8());
    connection->setDevUniqueHash(deviceUniqueHash_);
    if (withOsVersion_)
        connection->setOSVersionString(osVersion_.toUtf8());
    connection->setCommandAfterConnect(FrontendConnectionInterface::NoCommandAfterConnect);
    postConnect();
}

void SignUpSessionTask::postConnect()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    postCall(
        connection, [connection] { connection->connectToServer(); }, "connectToServer");
}

void SignUpSessionTask::postDisconnect()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    postCall(
        connection, [connection] { connection->disconnectAndStopTrying(); }, "disconnectAndStopTrying");
}

void SignUpSessionTask::unsubscribe()
{
    disconnect(frontendConnection_.get(), nullptr, this, nullptr);
}
