/*
 * Logs in to a relay over TCP, then finds out whether voice can travel by UDP. A login answer
 * brings the relay's UDP port and a key; the key is sent in test datagrams until the relay
 * confirms one over TCP or the ticks run out. When UDP is already known to be blocked, the test is
 * skipped and the relay is told to use TCP. One timer bounds the whole attempt and another paces
 * the test, and the paths that settle the outcome stop them before they signal it. Incoming bytes
 * pass through the cipher and the reader to dispatch, while outgoing records go in clear or
 * sealed.
 */
#include "core/api/calls/relay_connection.h"

#include "core/api/calls/call_context_crypto.h"
#include "core/api/calls/calls_log.h"

#include <QDataStream>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

constexpr int kKeyBytes = 32;
constexpr int kIvBytes = 16;

// Fixes the byte order and the stream version, so the bytes on the wire do not depend on the Qt in
// use.
QDataStream &bigEndian(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}

} // namespace

RelayConnection::RelayConnection(QUdpSocket *udpSocket, std::shared_ptr<zorbel::calls::CallTimerSource> timers,
                                 Intervals intervals, QObject *parent)
    : RelayConnectionInterface(parent), udpSocket_(udpSocket), tcpSocket_(new QTcpSocket(this)), intervals_(intervals)
{
    setObjectName(QStringLiteral("RelayConnection"));
    // Registered by name so that the signals' arguments can also travel through queued
    // connections.
    qRegisterMetaType<RelayConnectionInterface::RelayTunnelResult>("RelayConnectionInterface::RelayTunnelResult");
    qRegisterMetaType<CoreApi::CalledPartyReturnCode>();
    timeoutTimer_ = timers->makeTimer(this, true, [this] { onTimerTimeout(); });
    udpTestTimer_ = timers->makeTimer(this, true, [this] { onUdpTestTimerTimeout(); });
    connect(tcpSocket_, &QTcpSocket::readyRead, this, &RelayConnection::onReadyRead);
    connect(tcpSocket_, &QTcpSocket::connected, this, &RelayConnection::onTcpConnected);
    connect(tcpSocket_, &QTcpSocket::errorOccurred, this, &RelayConnection::onTcpSocketError);
    if (udpSocket_)
        qCDebug(lcCallsNetwork) << objectName() << "RelayConnection" << udpSocket_->state()
                                << udpSocket_->localAddress() << udpSocket_->localPort();
}

RelayConnection::~RelayConnection()
{
    qCDebug(lcCallsNetwork) << objectName() << "~RelayConnection";
    // The timers go first: their callbacks reach into this object.
    timeoutTimer_.reset();
    udpTestTimer_.reset();
    // Cut off before the close, so that signals raised by closing do not run slots of a
    // half-destroyed object.
    tcpSocket_->disconnect(this);
    tcpSocket_->close();
}

void RelayConnection::loginAndSendTunnelRequest(const RelayInitParams &params)
{
    // A key block too short for the cipher gives none: nothing is read, and the time-out ends the
    // attempt.
    crypto_.reset();
    // The 64 bytes are split as 0-31 the key, 32-47 the IV for reading and 48-63 the IV for
    // writing; the writing IV is passed before the reading one.
    crypto_ = CallContextCrypto::newCrypto(params.keys.left(kKeyBytes), params.keys.mid(kKeyBytes + kIvBytes, kIvBytes),
                                           params.keys.mid(kKeyBytes, kIvBytes));
    // Drops a partial record left from an earlier attempt, which the new cipher could not
    // continue.
    reader_.reset();
    callId_ = params.callId;
    loginKey_ = params.loginKey;
    isUdpBlocked_.store(params.isUdpBlocked);

    if (proxySet_) {
        QNetworkProxy proxy(QNetworkProxy::ProxyType(proxy_.type), proxy_.host, proxy_.port);
        if (proxy_.useAuthentication) {
            proxy.setPassword(proxy_.password);
            proxy.setUser(proxy_.user);
        }
        tcpSocket_->setProxy(proxy);
    } else {
        tcpSocket_->setProxy(QNetworkProxy::NoProxy);
    }
    // Started before the connect, so the one limit covers connecting, the login and the UDP test
    // together.
    timeoutTimer_->start(intervals_.timeoutMs);
    tcpSocket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    tcpSocket_->connectToHost(params.address, params.port, QIODevice::ReadWrite);
}

void RelayConnection::setProxyParams(const RelayProxyParams &params)
{
    proxy_ = params;
    proxySet_ = true;
}

QHostAddress RelayConnection::getTcpPeerAddress()
{
    return tcpSocket_->peerAddress();
}

void RelayConnection::onTcpConnected()
{
    // The login key is a credential of the call: never logged.
    qCDebug(lcCallsNetwork) << objectName() << "RELAY TCP_CONNECTED";
    tcpSocket_->write(relayLoginRecord(quint64(loginKey_)));
}

void RelayConnection::onReadyRead()
{
    // While the reader still needs more, the bytes stay in the socket and are counted again at the
    // next readyRead.
    if (reader_.waitsFor(tcpSocket_->bytesAvailable()))
        return;
    // Read even without a cipher, so that the input is discarded and does not pile up in the
    // socket.
    const QByteArray chunk = tcpSocket_->readAll();
    if (!crypto_)
        return;
    const auto fed
        = reader_.feed(*crypto_, chunk, [this](quint16 type, const QByteArray &body) { return dispatch(type, body); });
    if (fed == RelayTunnelReader::Fed::DecryptFailed)
        qCWarning(lcCallsNetwork) << objectName() << "onReadyRead"
                                  << "the relay stream could not be decrypted";
}

// Returns true for every type; unknown ones are ignored, so a new kind of record does not disturb
// the stream.
bool RelayConnection::dispatch(quint16 type, const QByteArray &body)
{
    switch (type) {
    case RelayTunnelReader::kLoginResult:
        onLoginResult(body);
        break;
    case RelayTunnelReader::kEncapsulatedData:
        emit callbackRelayEncapsulatedDataReceived(body);
        break;
    case RelayTunnelReader::kUdpKeyReceived:
        onUdpKeyReceived();
        break;
    default:
        break;
    }
    return true;
}

// Only a zero result with a port and key moves the attempt on; the other answers change no timer
// and leave the running time-out to report the failure.
void RelayConnection::onLoginResult(const QByteArray &body)
{
    const std::optional<RelayTunnelReader::LoginAnswer> answer = RelayTunnelReader::readLoginAnswer(body);
    if (!answer) {
        qCDebug(lcCallsNetwork) << objectName() << "onReadyRead"
                                << "short login answer";
        return;
    }
    loginResult_ = answer->result;
    if (answer->result != 0) {
        // The time-out ends the attempt.
        qCDebug(lcCallsNetwork) << objectName() << "onReadyRead" << answer->result;
        return;
    }
    if (!answer->udpPort) {
        // Without the port and the key there is nothing to test; the time-out ends the attempt.
        qCDebug(lcCallsNetwork) << objectName() << "onReadyRead"
                                << "login answer without port and key";
        return;
    }
    relayUdpPort_ = *answer->udpPort;
    peerKey_ = answer->peerKey;
    qCDebug(lcCallsNetwork) << objectName() << "Successfull logged to relay server. Relay Port" << relayUdpPort_;
    if (isUdpBlocked_.load()) {
        timeoutTimer_->stop();
        // The relay is told before the owner hears of the tunnel, so the switch precedes any voice
        // the owner sends in response.
        forceToTcp();
        emit callbackRelayTunnelEstablishResult(EstablishedTcp, callId_);
    } else {
        udpTestCounter_ = 0;
        udpTestTimer_->start(intervals_.firstUdpTestMs);
    }
}

void RelayConnection::onUdpKeyReceived()
{
    qCDebug(lcCallsNetwork) << objectName() << "RELAY confirm of rcv datagram";
    datagramConfirmed_ = true;
    udpTestTimer_->stop();
    timeoutTimer_->stop();
    emit callbackRelayTunnelEstablishResult(EstablishedUdp, callId_);
}

// Runs once per tick and restarts its own timer until the test is settled. With the default
// intervals, ticks 1 to 9 send a datagram and tick 10 gives up, about 20 + 9 * 300 = 2720 ms after
// the login answer.
void RelayConnection::onUdpTestTimerTimeout()
{
    ++udpTestCounter_;
    if (udpTestCounter_ >= intervals_.udpTestTicks) {
        udpTestTimer_->stop();
        timeoutTimer_->stop();
        forceToTcp();
        // Set before the signal, so a receiver that asks isUdpBlocked while handling the error
        // already sees true.
        isUdpBlocked_.store(true);
        emit callbackError(CoreApi::CalledPartyReturnCode::NetworkError);
        return;
    }
    QByteArray datagram;
    QDataStream stream(&datagram, QIODevice::WriteOnly);
    // The whole datagram is the key as eight big-endian bytes.
    bigEndian(stream) << peerKey_;
    const QHostAddress relay = tcpSocket_->peerAddress();
    // If the borrowed socket is gone, the ticks still count without sending, and the test ends by
    // giving up.
    if (!datagramConfirmed_ && udpSocket_) {
        udpSocket_->writeDatagram(datagram, relay, relayUdpPort_);
        // The key is the relay's proof of this socket: never logged.
        qCDebug(lcCallsNetwork) << objectName() << "onUdpTestTimerTimeout"
                                << "Sending datagramm" << udpTestCounter_ << "to relay server" << relay << " port"
                                << relayUdpPort_ << "from port" << udpSocket_->localPort()
                                << "via proxy: " << udpSocket_->proxy().type() << udpSocket_->proxy().hostName()
                                << udpSocket_->proxy().port();
    }
    udpTestTimer_->start(intervals_.udpTestMs);
}

void RelayConnection::forceToTcp()
{
    qCDebug(lcCallsNetwork) << objectName() << "forceToTcp";
    // An empty body makes a record of four bytes: the type and a zero length.
    writeClear(RelayRecordType::RelayForceTcp, {});
}

void RelayConnection::sendTcpEncapsulatedData(const QByteArray &data)
{
    // The length field holds at most 65535 bytes; voice packets are far smaller.
    if (data.size() > 0xFFFF)
        return;
    writeClear(RelayTunnelReader::kEncapsulatedData, data);
}

// Writes the header by hand in big-endian order: a body of 300 bytes (0x012C) gets the length
// bytes 01 2C. The length has 16 bits, so callers must keep the body within 65535 bytes.
void RelayConnection::writeClear(quint16 type, const QByteArray &body)
{
    QByteArray record;
    record.reserve(kRelayRecordHeader + body.size());
    record.append(char(type >> 8)).append(char(type & 0xFF));
    record.append(char(body.size() >> 8)).append(char(body.size() & 0xFF));
    record.append(body);
    tcpSocket_->write(record);
}

void RelayConnection::sendToSignalSocket(QByteArray &record, QDataStream &stream)
{
    // Checked before sealing, so a record that cannot be sent is neither padded nor run through
    // the cipher.
    if (!crypto_ || tcpSocket_->state() != QAbstractSocket::ConnectedState)
        return;
    if (!sealRelayRecord(record, stream))
        return;
    QByteArray encrypted;
    if (crypto_->encrypt(record, encrypted))
        tcpSocket_->write(encrypted);
}

// Can also fire after the tunnel is established, since Qt reports the relay closing the connection
// as a socket error.
void RelayConnection::onTcpSocketError(QAbstractSocket::SocketError error)
{
    qCDebug(lcCallsNetwork) << objectName() << "relay connection onTcpSocketError" << error;
    emit callbackError(CoreApi::CalledPartyReturnCode::NetworkError);
}

void RelayConnection::onTimerTimeout()
{
    // Both timers stop before the signal, so no further test datagram or UDP failure follows a
    // reported time-out.
    timeoutTimer_->stop();
    udpTestTimer_->stop();
    emit callbackRelayTunnelEstablishResult(TunnelTimeout, callId_);
}

#include "moc_relay_connection.cpp"
