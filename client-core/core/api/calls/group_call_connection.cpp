#include "core/api/calls/group_call_connection.h"

#include "core/api/calls/calls_log.h"
#include "core/network/directconnection/voice_packet_format.h"
#include "core/utils/async_utils.h"
#include "core/utils/dcheck.h"

#include <QUdpSocket>

namespace {

bool sameAddress(const QHostAddress &a, const QHostAddress &b)
{
    // A socket bound to both protocols reports an IPv4 sender in its mapped IPv6 form.
    return !a.isNull() && a.isEqual(b, QHostAddress::TolerantConversion);
}

} // namespace

RelayConnectionInterface::RelayInitParams relayInitParams(const GroupCallServerKeysParams &keys, bool isUdpBlocked)
{
    RelayConnectionInterface::RelayInitParams params;
    params.callId = keys.groupCallId;
    params.address = QHostAddress(keys.relayHost);
    params.port = keys.relayPort;
    params.loginKey = qint64(keys.loginKey);
    params.keys = keys.relayKeys;
    params.isUdpBlocked = isUdpBlocked;
    return params;
}

GroupCallConnection::GroupCallConnection(std::shared_ptr<zorbel::calls::CallTimerSource> timers,
                                         RelayConnection::Intervals intervals)
    : timers_(std::move(timers)), intervals_(intervals)
{
    setObjectName(QStringLiteral("GroupCallConnection"));
}

GroupCallConnection::~GroupCallConnection()
{
    voiceStopped_.store(true);
    auto [relay, socket] = takeTransport();
    // The tunnel borrows the socket: it goes first.
    relay.reset();
    socket.reset();
}

std::pair<std::unique_ptr<RelayConnection>, std::unique_ptr<QUdpSocket>> GroupCallConnection::takeTransport()
{
    std::lock_guard<std::mutex> lock(transportLock_);
    voiceAddress_.clear();
    voicePort_ = 0;
    return {std::move(relay_), std::move(socket_)};
}

quint16 GroupCallConnection::localPort() const
{
    return socket_ ? socket_->localPort() : 0;
}

void GroupCallConnection::start(GroupCallServerKeysParams params, bool isUdpBlocked, std::function<void(bool)> isOk)
{
    if (started_.exchange(true))
        return;

    // No socket or tunnel is left: stop took them.
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress::Any, 0)) {
        qCWarning(lcCallsApi) << objectName() << "start"
                              << "the UDP socket could not be bound" << socket->errorString();
        {
            std::lock_guard<std::mutex> lock(transportLock_);
            socket_ = std::move(socket);
        }
        if (isOk)
            isOk(false);
        return;
    }
    connect(socket.get(), &QUdpSocket::readyRead, this, &GroupCallConnection::onUdpReadyRead);

    auto relay = std::make_unique<RelayConnection>(socket.get(), timers_, intervals_);
    connect(relay.get(), &RelayConnectionInterface::callbackRelayEncapsulatedDataReceived, this,
            &GroupCallConnection::callbackIncomingPacket);
    connect(relay.get(), &RelayConnectionInterface::callbackError, this, &GroupCallConnection::callbackError);
    // Only the first result of this start reaches isOk.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(relay.get(), &RelayConnectionInterface::callbackRelayTunnelEstablishResult, this,
                    [this, once, isOk](RelayConnectionInterface::RelayTunnelResult result, qulonglong) {
                        QObject::disconnect(*once);
                        onTunnelResult(result, isOk);
                    });

    const RelayConnectionInterface::RelayInitParams init = relayInitParams(params, isUdpBlocked);
    RelayConnection *tunnel = relay.get();
    {
        std::lock_guard<std::mutex> lock(transportLock_);
        socket_ = std::move(socket);
        relay_ = std::move(relay);
    }
    tunnel->loginAndSendTunnelRequest(init);
}

void GroupCallConnection::onTunnelResult(RelayConnectionInterface::RelayTunnelResult result,
                                         const std::function<void(bool)> &isOk)
{
    const bool ok
        = result == RelayConnectionInterface::EstablishedUdp || result == RelayConnectionInterface::EstablishedTcp;
    if (ok && relay_) {
        std::lock_guard<std::mutex> lock(transportLock_);
        voiceAddress_ = relay_->getTcpPeerAddress();
        voicePort_ = relay_->getTcpPeerPort();
    }
    if (isOk)
        isOk(ok);
    // What came before the tunnel was up. The socket is not read here: a read between its
    // announcement and its handling would leave the announcement with nothing to read, after
    // which it announces no more.
    if (ok)
        emitHeld();
}

void GroupCallConnection::emitHeld()
{
    // A receiver may stop voice, or the connection, which lets the rest go.
    while (!held_.isEmpty() && !voiceStopped_.load())
        emit callbackIncomingPacket(held_.takeFirst());
}

void GroupCallConnection::onUdpReadyRead()
{
    if (!socket_)
        return;
    if (!voiceStopped_.load())
        emitHeld();
    while (socket_ && socket_->hasPendingDatagrams()) {
        QHostAddress sender;
        qint64 read = 0;
        qint64 size = 0;
        {
            std::lock_guard<std::mutex> lock(transportLock_);
            size = socket_->pendingDatagramSize();
            read = socket_->readDatagram(receiveBuffer_, kReceiveBufferBytes, &sender);
        }
        if (read < 0)
            break;
        // Read to the buffer's end and no further: the rest of a longer one is gone, and so is it.
        if (size > kReceiveBufferBytes || read == 0)
            continue;
        if (!relay_ || !sameAddress(relay_->getTcpPeerAddress(), sender))
            continue;
        if (voiceStopped_.load()) {
            if (held_.size() == kHeldDatagrams)
                held_.removeFirst();
            held_.append(QByteArray(receiveBuffer_, int(read)));
            continue;
        }
        emit callbackIncomingPacket(QByteArray(receiveBuffer_, int(read)));
    }
}

bool GroupCallConnection::sendVoicePacket(const QByteArray &payload, unsigned int packetNumber)
{
    if (voiceStopped_.load())
        return false;
    const QByteArray packet = zorbel::voice::writeGroupVoicePacket(payload, packetNumber);
    std::lock_guard<std::mutex> lock(transportLock_);
    // stop raises the flag under this lock before it takes the tunnel and the socket away.
    if (voiceStopped_.load() || !relay_ || !socket_)
        return false;
    if (relay_->isUdpBlocked()) {
        RelayConnection *relay = relay_.get();
        postCall(relay, [relay, packet] { relay->sendTcpEncapsulatedData(packet); });
    } else if (voicePort_ != 0) {
        // Before the tunnel is up there is nowhere to send to yet.
        socket_->writeDatagram(packet, voiceAddress_, voicePort_);
    }
    return true;
}

bool GroupCallConnection::sendSignalPacket(const QByteArray &)
{
    DCHECK(false) << "UNIMPLEMENTED";
    return false;
}

void GroupCallConnection::sendToSignalSocket(QByteArray &record, QDataStream &stream)
{
    if (relay_)
        relay_->sendToSignalSocket(record, stream);
}

void GroupCallConnection::stop()
{
    voiceStopped_.exchange(true);
    started_.exchange(false);
    held_.clear();
    auto [relay, socket] = takeTransport();
    // Either may be the sender of the signal this stop runs in: both go with deleteLater, the
    // tunnel first, and neither reaches this object again.
    if (relay) {
        relay->disconnect(this);
        relay.release()->deleteLater();
    }
    if (socket) {
        socket->disconnect(this);
        socket->close();
        socket.release()->deleteLater();
    }
}

#include "moc_group_call_connection.cpp"
