#include "core/network/frontend_connection.h"

#include "core/network/network_manager_interface.h"
#include "core/utils/config/config.h"

#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>

namespace {

constexpr quint16 kKeepAlive = 0x0815;

} // namespace

void FrontendConnection::onKeepAliveTimerTimeout()
{
    // Straight to the socket: no queue, no watchdog, no answer awaited. A closed socket sends nothing.
    CommandStream frame(kKeepAlive, 0);
    writeFrame(frame);
}

int FrontendConnection::reconnectPeriod() const
{
    return reconnectTimer_ && reconnectTimer_->isActive() ? reconnectTimer_->interval() : 0;
}

void FrontendConnection::startReconnectTimer(int period, bool addRandomness)
{
    if (!reconnectTimer_)
        return;
    if (reconnectTimer_->isActive())
        reconnectTimer_->stop();
    if (addRandomness) {
        const quint32 draw = randomSource_ ? randomSource_() : QRandomGenerator::global()->generate();
        const int half = period / 2;
        // Uniform over [period / 2, period).
        period = half + int((quint64(draw) * quint64(period - half)) >> 32);
        qCDebug(lcFrontendConnection) << "void FrontendConnection::startReconnectTimer(int, bool)"
                                      << " with randomized period = " << period;
    } else if (!quietRetry()) {
        qCDebug(lcFrontendConnection) << "void FrontendConnection::startReconnectTimer(int, bool)"
                                      << " with period = " << period;
    }
    reconnectTimer_->start(period);
}

void FrontendConnection::stopReconnectTimer()
{
    if (reconnectTimer_)
        reconnectTimer_->stop();
}

void FrontendConnection::onReconnectTimerTimeout()
{
    if (!quietRetry())
        qCDebug(lcFrontendConnection) << "void FrontendConnection::onReconnectTimerTimeout()";
    const FrontendConnectionState state = getClientState();
    if ((state != StateDisconnected && state != StateSocketError) || connectingControlState_ != ConnectingFree)
        return;
    if (socket_ && socket_->state() == QAbstractSocket::ConnectingState)
        return;
    if (!quietRetry())
        qCDebug(lcFrontendConnection) << "RECONNECTING...";
    setConnectingControlState(ConnectingOnReconnectTimer);
    connectToServer();
}

void FrontendConnection::setConnectingControlState(ConnectingControlState state)
{
    connectingControlState_ = state;
    armGateRelease(state);
}

void FrontendConnection::armGateRelease(ConnectingControlState state)
{
    const quint64 generation = ++connectingGeneration_;
    // Bound to this object: a release never outlives the connection, and a newer state set
    // meanwhile keeps the gate to itself.
    QTimer::singleShot(timings_.gateReleaseMs, this, [this, state, generation] {
        if (connectingControlState_ == state && connectingGeneration_ == generation)
            connectingControlState_ = ConnectingFree;
    });
}

void FrontendConnection::onNetworkDown()
{
    if (!socket_)
        return;
    qCDebug(lcFrontendConnection) << "onNetworkDown"
                                  << "but connetion is not connected yet";
    socket_->abort();
}

void FrontendConnection::onNeedReconnect()
{
    qCDebug(lcFrontendConnection) << "onNeedReconnect";
    if (commandAfterConnect_ != CertificateLoginAfterConnect || connectingControlState_ != ConnectingFree)
        return;
    if (socket_ && socket_->state() == QAbstractSocket::ConnectingState)
        return;
    setConnectingControlState(ConnectingOnNeedReconnect);
    if (getClientState() < StateTlsEstablished) {
        connectToServer();
        return;
    }
    // Posted: the signal comes from inside disconnectFromHost's wait, which would otherwise go on
    // waiting on the new attempt and swallow its handshake.
    if (socket_)
        connectOnce(socket_.data(), &QAbstractSocket::disconnected, this,
                    [this] { QTimer::singleShot(0, this, [this] { connectToServer(); }); });
    disconnectFromHost();
}

void FrontendConnection::connectAndStartReconnectingIfNeed()
{
    qCDebug(lcFrontendConnection) << "virtual void FrontendConnection::connectAndStartReconnectingIfNeed()";
    foregroundMode_ = true;
    if (networkManager_)
        networkManager_->reload();
    if (!Config::reconnectEnabled() || getClientState() != StateDisconnected)
        return;
    stopTrying_ = false;
    stopReconnectTimer();
    startReconnectTimer(timings_.foregroundReconnectMs, false);
}

void FrontendConnection::backgroundReconnectiongMode()
{
    qCDebug(lcFrontendConnection) << "virtual void FrontendConnection::backgroundReconnectiongMode()";
    foregroundMode_ = false;
    if (Config::reconnectEnabled() && isReconnectPending()) {
        stopReconnectTimer();
        startReconnectTimer(timings_.backgroundReconnectMs, true);
    }
}

void FrontendConnection::disconnectAndStopTrying()
{
    stopTrying_ = true;
    disconnectFromHost();
    stopReconnectTimer();
}
