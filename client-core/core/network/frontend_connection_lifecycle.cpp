#include "core/network/frontend_connection.h"

#include "core/network/network_manager_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/config/config.h"

#include <QSslCipher>
#include <QSslSocket>
#include <QTimer>

bool FrontendConnection::isKeepAliveRunning() const
{
    return keepAliveTimer_ && keepAliveTimer_->isActive();
}

bool FrontendConnection::isReconnectPending() const
{
    return reconnectTimer_ && reconnectTimer_->isActive();
}

void FrontendConnection::setStates(FrontendConnectionState clientState, ConnectionState connectionState)
{
    storeClientState(clientState);
    storeConnectionState(connectionState);
}

void FrontendConnection::initSslConfiguration(const QString &)
{
    if (!socket_)
        return;
    socket_->setProtocol(QSsl::TlsV1_3OrLater);
    socket_->setSslConfiguration(Config::getSslConfigurationFrontend());
}

void FrontendConnection::connectToServer()
{
    if (!quietRetry())
        qCDebug(lcFrontendConnection) << " #NETSTAT"
                                      << "connectToServer"
                                      << " CONNECT TO SERVER BEGIN";
    if (!socket_)
        return;
    if (socket_->state() != QAbstractSocket::UnconnectedState) {
        qCDebug(lcFrontendConnection) << "connectToServer"
                                      << "wrong state for connect." << socket_->state();
        return;
    }
    if (stateDispatcher_)
        stateDispatcher_->setConnectingToFrontendState(true);
    initSslConfiguration(hostName_);
    stopTrying_ = false;

    quint64 opaque = kConnectOpaque;
    if (startLongCommandWatchDog(
            &opaque, [this](bool timedOut, quint64) { onConnectWatchDog(timedOut); }, nullptr,
            QStringLiteral("connectToServer"), commandTimeout)) {
        lossCleanedUp_ = false;
        reachedTls_ = false;
        if (!quietRetry())
            qCDebug(lcFrontendConnection)
                << "connectToServer" << hostName_ << ":" << port_ << "clientState:" << getClientState();
        socket_->connectToHostEncrypted(hostName_, port_, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        return;
    }

    // An earlier attempt still waits for its end; this one is not made.
    setStates(StateDisconnected, ConnectionDisconnected);
    emit callbackConnectionStateChanged(ConnectionDisconnected);
    emit callbackStateChanged(StateDisconnected);
    emit callbackOnlineStatusChanged(0);
    if (stateDispatcher_)
        stateDispatcher_->setOnlineState(false);
}

void FrontendConnection::onConnectWatchDog(bool timedOut)
{
    if (!timedOut)
        return;
    qCDebug(lcFrontendConnection) << "connectToServer: no connection within" << commandTimeout << "ms";
    // With the client state 0 first, the socket's fall to unconnected only reports the state; the
    // clean-up below is the attempt's one.
    storeClientState(StateDisconnected);
    if (socket_)
        socket_->close();
    storeConnectionState(ConnectionDisconnected);
    emit callbackConnectionStateChanged(ConnectionDisconnected);
    emit callbackStateChanged(StateDisconnected);
    cleanUpLostConnection();
}

void FrontendConnection::cleanUpLostConnection()
{
    if (lossCleanedUp_)
        return;
    lossCleanedUp_ = true;
    setStates(StateDisconnected, ConnectionDisconnected);
    connectingControlState_ = ConnectingFree;
    if (reachedTls_) {
        failedAttempts_ = 0;
    } else if (++failedAttempts_ == 1) {
        qCDebug(lcFrontendConnection) << "connection attempt failed; further failures of this run are not logged";
    }
    reachedTls_ = false;
    pendingLength_ = 0;
    if (keepAliveTimer_)
        keepAliveTimer_->stop();
    if (frameDeadlineTimer_)
        frameDeadlineTimer_->stop();
    clearPacketQueue();
    eraseWatchDogs(false);
    clearPartialPackets();
    emit callbackOnlineStatusChanged(0);
    if (stateDispatcher_)
        stateDispatcher_->setOnlineState(false);
    if (Config::reconnectEnabled() && !stopTrying_) {
        if (foregroundMode_)
            startReconnectTimer(timings_.foregroundReconnectMs, false);
        else
            startReconnectTimer(timings_.backgroundReconnectMs, true);
    }
}

void FrontendConnection::onTcpSocketStateChanged(QAbstractSocket::SocketState state)
{
    if (!quietRetry())
        qCDebug(lcFrontendConnection) << "FrontendConnection::onTcpSocketStateChanged To:" << state;
    if (state > QAbstractSocket::ClosingState)
        return;
    const ConnectionState before = getConnectionState();

    switch (state) {
    case QAbstractSocket::UnconnectedState:
    case QAbstractSocket::ClosingState:
        if (getClientState() != StateDisconnected)
            cleanUpLostConnection();
        break;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        // A new attempt, whoever started it, gets its own clean-up when it is lost.
        lossCleanedUp_ = false;
        setStates(StateConnecting, ConnectionConnecting);
        break;
    case QAbstractSocket::ConnectedState: {
        if (Config::reconnectEnabled())
            stopReconnectTimer();
        pendingLength_ = 0;
        if (keepAliveTimer_)
            keepAliveTimer_->start(timings_.keepAliveMs);
        setStates(StateTcpConnected, ConnectionConnecting);
        connectingControlState_ = ConnectingFree;
        // The loopback check waits for the socket's connected signal: a TLS socket learns its
        // local address only after it has reported this state.
        break;
    }
    default:
        return;
    }

    emit callbackStateChanged(getClientState());
    if (getConnectionState() != before)
        emit callbackConnectionStateChanged(getConnectionState());
}

void FrontendConnection::onSocketConnected()
{
    const QHostAddress local = getSocketLocalAddress();
    if (local == QHostAddress(QHostAddress::LocalHost) || local == QHostAddress(QHostAddress::LocalHostIPv6))
        emit callbackFirewallWarning();
}

void FrontendConnection::socketEncrypted()
{
    qCDebug(lcFrontendConnection) << " #NETSTAT"
                                  << "socketEncrypted"
                                  << " CONNECT TO SERVER TLS ENCRYPTED";
    if (socket_) {
        const QSslCipher cipher = socket_->sessionCipher();
        const QString description = QStringLiteral("%1, %2 (%3/%4)")
                                        .arg(cipher.authenticationMethod(), cipher.name())
                                        .arg(cipher.usedBits())
                                        .arg(cipher.supportedBits());
        qCDebug(lcFrontendConnection) << "socketEncrypted"
                                      << "cipher:" << description << socket_->peerAddress() << socket_->peerName();
    }
    if (failedAttempts_ > 1)
        qCDebug(lcFrontendConnection) << "socketEncrypted"
                                      << "after" << failedAttempts_ << "failed attempts";
    failedAttempts_ = 0;
    reachedTls_ = true;
    lastSocketError_.clear();
    setStates(StateTlsEstablished, ConnectionEncrypted);
    stopLongCommandWatchDog(kConnectOpaque);
    emit callbackStateChanged(StateTlsEstablished);
    emit callbackConnectionStateChanged(ConnectionEncrypted);
}

void FrontendConnection::sslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &error : errors)
        qCDebug(lcFrontendConnection) << "FrontendConnection::sslErrors  ERROR:" << error.errorString();
    // With verification on, the handshake fails and the socket reports the error.
    if (!Config::sslVerificationEnabled() && socket_)
        socket_->ignoreSslErrors(errors);
}

void FrontendConnection::onTcpSocketError(QAbstractSocket::SocketError)
{
    // A run of attempts failing the same way is one line; a new kind of failure gets its own.
    const QString text = socket_ ? socket_->errorString() : QString();
    if (!quietRetry() || text != lastSocketError_)
        qCDebug(lcFrontendConnection) << "FrontendConnection::onTcpSocketError" << text;
    lastSocketError_ = text;
    // State -1, not 0, so the fall to unconnected that follows cleans up.
    setStates(StateSocketError, ConnectionDisconnected);
    emit callbackStateChanged(StateSocketError);
    emit callbackConnectionStateChanged(ConnectionDisconnected);
    if (commandAfterConnect_ == CertificateLoginAfterConnect)
        connectingControlState_ = ConnectingFree;
}

void FrontendConnection::dropLink(const char *reason)
{
    qCWarning(lcFrontendConnection) << "dropping the link:" << reason;
    const ConnectionState before = getConnectionState();
    if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState)
        socket_->abort();
    // No socket went down (a link driven without one): the loss is cleaned up here instead.
    if (getClientState() != StateDisconnected || getConnectionState() != ConnectionDisconnected) {
        cleanUpLostConnection();
        emit callbackStateChanged(StateDisconnected);
        if (before != ConnectionDisconnected)
            emit callbackConnectionStateChanged(ConnectionDisconnected);
    }
}

void FrontendConnection::disconnectFromHost()
{
    qCDebug(lcFrontendConnection) << "FrontendConnection::disconnectFromHost";
    if (socket_) {
        if (networkManager_ && !networkManager_->networkReachable()) {
            socket_->close();
            setStates(StateDisconnected, ConnectionDisconnected);
            emit callbackConnectionStateChanged(ConnectionDisconnected);
            return;
        }
        socket_->disconnectFromHost();
        if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState)
            socket_->waitForDisconnected(disconnectWaitMs_);
    }
    setStates(StateDisconnected, ConnectionDisconnected);
    emit callbackConnectionStateChanged(ConnectionDisconnected);
}
