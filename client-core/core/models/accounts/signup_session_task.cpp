/*
 * Finds a request a session without login to go out in. actOnConnectionState sends at once or
 * starts the way to such a session, and followConnectionState, which the derived task calls on
 * state changes, carries it on: the fall of a dropped session brings the link up again, and a link
 * without login ends the wait. keepDevice has to come before that, since its values are read when
 * the link is brought back.
 */
#include "core/models/accounts/signup_session_task.h"

#include "core/models/accounts/accounts_model.h"
#include "core/utils/async_utils.h"

#include <utility>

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
    // send runs inside this call or not at all. It is not stored, so in the other branches the
    // derived task has to send the request itself once a link without login is there.
    if (isWithoutLogin(state)) {
        send();
        return;
    }
    linkWait_.arm();
    if (state == FrontendConnectionInterface::ConnectionPasswordLogin
        || state == FrontendConnectionInterface::ConnectionOnline) {
        // Ahead of the disconnect: followConnectionState brings the link back only if it finds
        // this flag at the fall.
        reconnectAfterDrop_ = true;
        postDisconnect();
    } else if (state == FrontendConnectionInterface::ConnectionDisconnected) {
        postConnect();
    }
}

bool SignUpSessionTask::followConnectionState(FrontendConnectionInterface::ConnectionState state)
{
    if (state == FrontendConnectionInterface::ConnectionDisconnected) {
        // Cleared as it is read, so one drop causes one reconnect.
        if (std::exchange(reconnectAfterDrop_, false))
            bringUpWithDevice();
    } else if (isWithoutLogin(state)) {
        linkWait_.stop();
    }
    return linkWait_.worthLogging(int(state));
}

void SignUpSessionTask::bringUpWithDevice()
{
    FrontendConnectionInterface *const connection = frontendConnection_.get();
    // The values are converted and copied here, on the task's thread, so the posted lambda does
    // not read the task's members.
    postCall(
        connection,
        [connection, deviceHash = quint64(deviceHash_), deviceName = deviceName_.toUtf8(),
         uniqueHash = deviceUniqueHash_, osVersion = osVersion_.toUtf8(), withOsVersion = withOsVersion_] {
            connection->setDeviceHash(deviceHash);
            connection->setDevName(deviceName);
            connection->setDevUniqueHash(uniqueHash);
            if (withOsVersion)
                connection->setOSVersionString(osVersion);
            // Keeps the new session without login: no command is left to run once the link is up.
            connection->setCommandAfterConnect(FrontendConnectionInterface::NoCommandAfterConnect);
        },
        "prepareForSessionWithoutLogin");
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
    linkWait_.stop();
    reconnectAfterDrop_ = false;
}

#include "moc_signup_session_task.cpp"
