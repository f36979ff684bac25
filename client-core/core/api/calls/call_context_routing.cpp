// The key agreement of a one-to-one call and the routing of its packets: which path each outgoing
// packet takes, how incoming ones are told apart, and the direct-connection hosts.

#include "core/api/calls/call_context.h"

#include "core/api/calls/relay_records.h"
#include "core/network/directconnection/direct_connection.h"
#include "core/network/directconnection/encryption_establisher.h"
#include "core/network/directconnection/voice_packet_format.h"
#include "core/rtaudio/audio_input_processor_opus_direct.h"
#include "core/rtaudio/audio_player_opus_direct.h"
#include "core/utils/config/config.h"
#include "core/utils/crypto/x509_utils.h"

#include <QDataStream>
#include <QDateTime>
#include <QMetaObject>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallError;
using CoreApi::CallState;
using CoreApi::CallState2;

namespace {

// Where the pieces of the agreed key block lie.
struct KeyPiece
{
    int offset;
    int length;
};
// The pieces lie back to back: each offset is the one before plus its length, so kIv3 starts at 80
// + 16 = 96 and the block ends at 160 + 32 = 192. Both sides must cut it alike.
constexpr KeyPiece kK1 {0, 32};
constexpr KeyPiece kK2 {32, 32};
constexpr KeyPiece kIv1 {64, 16};
constexpr KeyPiece kIv2 {80, 16};
constexpr KeyPiece kIv3 {96, 16};
constexpr KeyPiece kIv4 {112, 16};
constexpr KeyPiece kK3 {128, 32};
constexpr KeyPiece kK4 {160, 32};

// QByteArray::mid cuts short without complaint: a 170-byte block would give 10 bytes for kK4. The
// size is therefore checked before a block gets here.
QByteArray piece(const QByteArray &block, KeyPiece at)
{
    return block.mid(at.offset, at.length);
}

} // namespace

void CallContext::processReadyForCall(QDataStream &body)
{
    qCDebug(lcCallsApi) << objectName() << "CallContext::processReadyForCall";
    if (contextType() == CallContextType::Outgoing) {
        setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
        setCallState2(CallState2::ConnectingToCall, CallError::NoError);
    }
    // While the flag is set, a further record returns here with its certificate unread, so a
    // running handshake is not started over.
    if (handshakeStarted_)
        return;
    handshakeStarted_ = true;
    QByteArray peerCertificate;
    body >> peerCertificate;
    setCallState2(CallState2::Establishing, CallError::NoError);
    doStartHandshake(peerCertificate);
    // sendHosts does nothing outside Established, and the handshake has only begun here, so it
    // goes to whenEstablished instead of being called directly.
    whenEstablished([this] { sendHosts(); });
}

bool CallContext::peerCertificateNamesRingingDevice(const QByteArray &certificatePem) const
{
    // A PEM that yields no certificate object counts as a mismatch.
    const SharedX509 certificate = makeSharedX509(certificatePem);
    return certificate && getDeviceIdFromX509(certificate.get()) == callerDeviceHash_;
}

void CallContext::doStartHandshake(const QByteArray &peerCertificatePem)
{
    // The relay hands over the caller's certificate; the ringing notice named the caller's device.
    // Only the callee knows that device, so only it can hold the certificate to it.
    if (contextType() == CallContextType::Incoming && callerDeviceKnown_
        && !peerCertificateNamesRingingDevice(peerCertificatePem)) {
        qCWarning(lcCallsApi) << objectName() << "processReadyForCall: the certificate is not the ringing device's";
        die(CalledPartyReturnCode::EncryptionFailed);
        return;
    }
    DirectConnectionEncryptionEstablisher::StartHandshakingParams params;
    params.callId = callId().value_or(0);
    // The callee takes the client role and the caller the server role, so the two ends differ
    // although both run this code.
    params.isClient = contextType() == CallContextType::Incoming;
    params.waitForCallback = false;
    params.protocolVersion = 1;
    params.peerCertificatePem = peerCertificatePem;
    params.privateKeyPem = privateKey_;
    params.certificatePem = certificate_;
    params.ecParametersPem = getECDHParams();
    params.untrustedCertificateDer = serverRootCertificate_;
    params.caCertificatePem = Config::rootCertificate();
    encryptionEstablisher_->startHandshaking(params);
}

void CallContext::onConnectionEstablised(qulonglong, QByteArray sharedKey, ushort controlCode)
{
    // The call can die while the handshake is still running; a late result must not bring it back
    // to Established.
    if (!alive())
        return;
    // From a short block, piece would cut truncated or empty keys. A longer block passes and its
    // tail stays unused.
    if (sharedKey.size() < kKeyBlockSize) {
        qCWarning(lcCallsApi) << objectName() << "onConnectionEstablised: the key block is short";
        die(CalledPartyReturnCode::EncryptionFailed);
        return;
    }
    // The ciphers come first: requestAudioDevice hands the audio objects over to the call model's
    // thread, so keying them after it would race with their installation.
    setUpCiphers(sharedKey);
    controlCode_ = int(controlCode);
    setCallState(CallState::Established, CalledPartyReturnCode::NoError);
    setCallState2(CallState2::Established, CallError::NoError);
    requestAudioDevice();
}

// What one side sends with, the other receives with: the caller's encoder and the callee's player
// both take K1/IV1. Changing one of these choices alone makes that direction unreadable at the far
// end.
void CallContext::setUpCiphers(const QByteArray &block)
{
    // The caller sends voice under K1/IV1 and signals under K2/IV2; the callee under K4/IV3 and
    // K3/IV4.
    const bool caller = contextType() == CallContextType::Outgoing;
    // An encryptor that is already there is kept and only keyed anew.
    if (encoder_->encryptor() == nullptr)
        encoder_->setEncryptor(std::make_unique<DirectConnectionVoiceEncryptor>());
    encoder_->encryptor()->setup(piece(block, caller ? kK1 : kK4), piece(block, caller ? kIv1 : kIv3));
    player_->decryptor().setup(piece(block, caller ? kK4 : kK1), piece(block, caller ? kIv3 : kIv1));
    signalEncryptor_.setup(piece(block, caller ? kK2 : kK3), piece(block, caller ? kIv2 : kIv4));
    signalDecryptor_.setup(piece(block, caller ? kK3 : kK2), piece(block, caller ? kIv4 : kIv2));
}

// Every handshake error ends the call the same way; the code itself goes only to the log.
void CallContext::onHandshakingError(qulonglong, uint errorCode)
{
    qCWarning(lcCallsApi) << objectName() << "onHandshakingError" << Qt::hex << errorCode;
    die(CalledPartyReturnCode::EncryptionFailed);
}

// One channel serves two phases. Before Established the payloads are handshake messages for the
// establisher; afterwards they are encrypted signals. In the remaining states, such as OnHold,
// they are dropped.
void CallContext::sequentialPacketReceived(const QByteArray &payload)
{
    qCDebug(lcCallsApi) << objectName() << "CallContext::sequentialPacketReceived: packet size:" << payload.size();
    switch (state()) {
    case CallState::Outgoing:
    case CallState::Incoming:
    case CallState::Establishing:
        if (encryptionEstablisher_)
            encryptionEstablisher_->packetReceived(payload);
        break;
    case CallState::Established:
        // No signal message is acted on once the call is up; the stream still has to run on.
        signalDecryptor_.decryptPacket(payload);
        break;
    default:
        break;
    }
}

void CallContext::finalizeConnection()
{
    qCDebug(lcCallsApi) << objectName() << "Unimplemented";
}

// True means only that the packet was accepted: sendPacketLowestLevel may still drop it later, and
// nothing reports that back.
bool CallContext::sendVoicePacket(const QByteArray &payload, unsigned int packetNumber)
{
    if (voiceBlocked_.load())
        return false;
    const QByteArray packet = zorbel::voice::writeDirectVoicePacket(payload, packetNumber);
    if (QThread::currentThread() == thread()) {
        sendPacketLowestLevel(packet);
        return true;
    }
    // The sockets are the context thread's. Events posted from one thread to one receiver run in
    // the order they were posted, so the voice keeps its order.
    zorbel::invokeMethod(
        this, [this, packet] { sendPacketLowestLevel(packet); }, Qt::QueuedConnection);
    return true;
}

bool CallContext::sendSignalPacket(const QByteArray &data)
{
    // Tested before encrypting: the cipher is a running stream that the peer follows, and
    // encrypting a packet that never leaves would put the two out of step.
    if (!signalTransport_)
        return false;
    return signalTransport_->sendSignalPacket(signalEncryptor_.encryptPacket(data)).first;
}

// Picks one path per packet in a fixed order: the direct connection once it has a path, TCP if the
// UDP test failed, otherwise the relay's UDP port. A packet whose path is not ready is dropped,
// not queued, and does not try the next one.
void CallContext::sendPacketLowestLevel(const QByteArray &packet)
{
    if (!alive())
        return;
    if (directConnection_ && directConnection_->path() != DirectConnection::NoPath) {
        directConnection_->sendPacketLowestLevel(packet);
        return;
    }
    // Any status but Failed goes on to UDP below.
    if (udpTestStatus_.load() == UdpTestStatus::Failed) {
        if (tcpFallbackSocket_ != nullptr && tcpFallbackSocket_->state() == QAbstractSocket::ConnectedState
            && tcpFallbackSocket_->isValid())
            tcpFallbackSocket_->write(packet);
        return;
    }
    if (relayUdpPort_ && relaySocket_ != nullptr && relayUdpSocket_ != nullptr)
        relayUdpSocket_->writeDatagram(packet, relayAddress(), *relayUdpPort_);
}

void CallContext::onUdpReadyRead()
{
    // Reads until nothing is pending, because Qt does not signal readyRead again while a datagram
    // waits unread. The pointer is tested on each round, since handling a packet can end the call.
    while (relayUdpSocket_ != nullptr && relayUdpSocket_->hasPendingDatagrams()) {
        const qint64 size = relayUdpSocket_->pendingDatagramSize();
        // A datagram over kMaxDatagram would not fit the buffer. The zero-length read discards it;
        // without that the loop would meet the same datagram forever.
        if (size > kMaxDatagram || size == 1) {
            relayUdpSocket_->readDatagram(nullptr, 0);
            continue;
        }
        // The comparison below is tolerant because a dual-stack socket may report an IPv4 relay as
        // an IPv4-mapped IPv6 address.
        QHostAddress sender;
        const qint64 read = relayUdpSocket_->readDatagram(datagramBuffer_, kMaxDatagram, &sender);
        // Only the relay speaks on this socket: anybody else who learns the port is not heard.
        if (read >= 0 && !sender.isEqual(relayAddress(), QHostAddress::TolerantConversion))
            continue;
        // A failed read has no sender to judge and lands here, as does an empty datagram from the
        // relay.
        if (read <= 0) {
            if (alive())
                die(CalledPartyReturnCode::NetworkError);
            return;
        }
        if (alive())
            processIncomingPacket(QByteArray(datagramBuffer_, int(read)));
    }
}

// Relay datagrams and direct-connection packets both enter here. The top bit of the first byte
// marks media: 0x81 is media and is passed on as 0x01, while 0x01 is a signal packet. The array is
// taken by value because that bit is cleared in place.
void CallContext::processIncomingPacket(QByteArray data)
{
    if (!alive())
        return;
    if (!data.isEmpty() && (quint8(data[0]) & 0x80) != 0) {
        data[0] = char(quint8(data[0]) & 0x7F);
        processMediaPacket(data);
        return;
    }
    if (signalTransport_)
        signalTransport_->processRcvdSignalPacket(data);
}

void CallContext::processMediaPacket(const QByteArray &packet)
{
    // Stamped before the checks, so a packet too short to play still counts as media received.
    lastMediaTimeMs_ = timing_.timers->nowMs();
    if (!player_ || packet.size() < 2)
        return;
    // The number is big-endian and its top bit was the media flag, so it runs from 0 to 32767:
    // bytes 0x01 0x2C give 256 + 44 = 300.
    const auto frameNumber = quint16((quint8(packet[0]) << 8) | quint8(packet[1]));
    player_->addFrameToBuffer(packet.constData() + 2, packet.size() - 2, frameNumber);
}

// ---- direct-connection hosts

DirectConnection *CallContext::dc()
{
    // Made on first use by whichever comes first, sending our hosts or receiving the peer's; both
    // then work on the same object.
    if (!directConnection_) {
        directConnection_ = std::make_shared<DirectConnection>(timing_.timers);
        directConnection_->initialize();
        connect(directConnection_.get(), &DirectConnection::callbackIncomingPacket, this,
                &CallContext::processIncomingPacket);
    }
    return directConnection_.get();
}

void CallContext::dropDirectConnection()
{
    if (!directConnection_)
        return;
    directConnection_->deinitialize();
    // The object is shared, so another owner could keep it alive after the reset; disconnecting
    // stops its packets from still reaching this context.
    directConnection_->disconnect(this);
    directConnection_.reset();
}

bool CallContext::hasDirectPath() const
{
    return directConnection_ && directConnection_->path() != DirectConnection::NoPath;
}

void CallContext::sendHosts()
{
    localAddress_ = Config::callLocalAddress();
    // A call that comes too early leaves hostsSent_ unset, so a later one can still send.
    if (!hostsSent_ && !localAddress_.isNull() && state() == CallState::Established) {
        hostsSent_ = true;
        const quint16 port = dc()->localPort();
        QByteArray record;
        QDataStream stream(&record, QIODevice::WriteOnly);
        startRelayRecord(stream, RelayRecordType::Hosts);
        // The field order is the one processDirectCallHosts reads. The signed cast keeps the 16
        // bits: port 50000 is written as -15536 and reads back as 50000 into a quint16.
        stream << localAddress_ << QHostAddress(QHostAddress::Any) << qint16(port);
        sendToSignalSocket(record, stream);
        qCDebug(lcCallsApi) << objectName() << "CallContext::sendHosts   localAddress:" << localAddress_
                            << "publicAddress:" << QHostAddress(QHostAddress::Any) << "port:" << port;
    }
}

void CallContext::processDirectCallHosts(QDataStream &body)
{
    QHostAddress local;
    QHostAddress remote;
    quint16 port = 0;
    body >> local >> remote >> port;
    qCDebug(lcCallsApi) << objectName() << "processDirectCallHosts" << local << remote << port;
    // QDataStream reports a short record only through its status, so it is checked before dc() can
    // create a connection for a broken one.
    if (body.status() != QDataStream::Ok)
        return;
    DirectConnection *direct = dc();
    direct->setOtherPartyInfo(local, remote, port);
    direct->startTest();
}
