/*
 * Runs the key agreement of a call over the signal transport, as client or as server. The client
 * goes from hello to the server's key, the server from the client's hello to the client's key; if
 * a callback is asked for, the client first waits for the server's. packetReceived accepts a
 * message only in the state that waits for it, and setState moves the state, the watchdog and the
 * result signals together. An agreement ends established or failed, and error_ holds the code for
 * the second case.
 */
#include "core/network/directconnection/encryption_establisher.h"

#include "core/network/directconnection/signal_transport.h"
#include "core/utils/dcheck.h"

#include <QDataStream>

namespace {

// Fixes the format for both ends. Big-endian order is also what packetReceived counts on when it
// puts the message code together from the first two bytes by hand.
QDataStream &prepared(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}

} // namespace

DirectConnectionEncryptionEstablisher::DirectConnectionEncryptionEstablisher(
    const std::shared_ptr<DirectConnectionSignalTransportProtocolImpl> &transport,
    std::shared_ptr<zorbel::calls::CallTimerSource> timers, Intervals intervals)
    : transport_(transport), timers_(std::move(timers)), intervals_(intervals)
{
    watchdog_ = timers_->makeTimer(this, false, [this] { onWatchDogTimerTimeout(); });
}

DirectConnectionEncryptionEstablisher::~DirectConnectionEncryptionEstablisher() = default;

// The state only moves to a higher value; a call with the same or a lower one does nothing. A
// second failure therefore emits no second signal. Each waiting state restarts the watchdog, so
// every step gets its full interval.
void DirectConnectionEncryptionEstablisher::setState(int state)
{
    if (state <= state_)
        return;
    const int previous = state_;
    state_ = state;
    if (state == HandshakeEstablished) {
        watchdog_->stop();
        emit callbackConnectionEstablised(params_.callId, keyBlock_, controlCode_);
    } else if (state == HandshakeFailed) {
        watchdog_->stop();
        emit callbackHandshakingError(params_.callId, error_);
    } else {
        watchdog_->start(state <= WaitServerHello ? intervals_.waitHelloMs : intervals_.waitKeyMs);
    }
    // A packet that came before the start is handled now, when the new state and its timer are in
    // place and the message can be judged against them.
    if (previous == NotStarted && hasPendingPacket_) {
        hasPendingPacket_ = false;
        packetReceived(std::exchange(pendingPacket_, QByteArray()));
    }
}

void DirectConnectionEncryptionEstablisher::fail(quint32 code)
{
    // Set before setState, which passes error_ on in its signal.
    error_ = code;
    setState(HandshakeFailed);
}

void DirectConnectionEncryptionEstablisher::send(const QByteArray &message)
{
    // The transport is not kept alive from here; once it is gone, messages are dropped silently
    // and the watchdog ends the wait.
    if (const auto transport = transport_.lock())
        transport->sendSignalPacket(message);
}

void DirectConnectionEncryptionEstablisher::sendClientHello()
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    prepared(stream) << qint16(ClientHello) << qint8(params_.protocolVersion) << ownKeyId_ << peerKeyId_;
    // The state changes before the message leaves, so an answer that arrives during the send
    // already finds the state that accepts it.
    setState(WaitServerHello);
    send(message);
}

void DirectConnectionEncryptionEstablisher::sendServerHello(qint32 result)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    prepared(stream) << qint16(ServerHello) << result;
    send(message);
}

void DirectConnectionEncryptionEstablisher::sendKey(Message code, const QByteArray &key, const QByteArray &signature)
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    prepared(stream) << qint16(code) << key << signature;
    send(message);
}

void DirectConnectionEncryptionEstablisher::startHandshaking(const StartHandshakingParams &params)
{
    params_ = params;
    if (!validateAndDecodeStartParams()) {
        // The failed validation has left its code in error_, which is passed on unchanged.
        fail(error_);
        return;
    }
    if (!params_.isClient) {
        setState(WaitClientHello);
        if (params_.waitForCallback) {
            QByteArray message;
            QDataStream stream(&message, QIODevice::WriteOnly);
            prepared(stream) << qint16(ServerCallback);
            send(message);
        }
    } else if (params_.waitForCallback) {
        setState(WaitServerCallback);
    } else {
        sendClientHello();
    }
}

void DirectConnectionEncryptionEstablisher::packetReceived(const QByteArray &packet)
{
    // There is one slot: a later early packet replaces the one before it. setState replays it.
    if (state_ == NotStarted) {
        pendingPacket_ = packet;
        hasPendingPacket_ = true;
        return;
    }
    // A packet too short for a code carries no message.
    if (packet.size() < int(sizeof(qint16)))
        return;
    const qint16 code = qint16((quint8(packet[0]) << 8) | quint8(packet[1]));
    switch (code) {
    case ClientHello:
        if (state_ == WaitClientHello) {
            handleClientHello(packet);
        } else {
            // A repeated ClientHello also lands here, since the first one has moved the state on,
            // so the transport must not deliver a message twice. The peer learns the code from the
            // ServerHello result and fails with the same one.
            error_ = UnexpectedMessage;
            sendServerHello(qint32(UnexpectedMessage));
            fail(UnexpectedMessage);
        }
        break;
    case ServerHello:
        state_ == WaitServerHello ? handleServerHello(packet) : fail(UnexpectedMessage);
        break;
    case ServerCallback:
        state_ == WaitServerCallback ? sendClientHello() : fail(UnexpectedMessage);
        break;
    case ClientKeyAgreementPubKey:
        state_ == WaitClientKey ? handleClientKey(packet) : fail(UnexpectedMessage);
        break;
    case ServerKeyAgreementPubKey:
        state_ == WaitServerKey ? handleServerKey(packet) : fail(UnexpectedMessage);
        break;
    case PeerError:
        fail(PeerReportedError);
        break;
    // An unknown code is ignored, while a known one in the wrong state fails the agreement.
    default:
        break;
    }
}

void DirectConnectionEncryptionEstablisher::handleClientHello(const QByteArray &packet)
{
    QDataStream stream(packet);
    prepared(stream).skipRawData(2);
    qint8 version = 0;
    QByteArray senderKeyId;
    QByteArray receiverKeyId;
    stream >> version >> senderKeyId >> receiverKeyId;
    quint32 refusal = 0;
    if (stream.status() != QDataStream::Ok)
        refusal = UnexpectedMessage;
    else if (quint8(version) >= 2)
        params_.protocolVersion = 1;
    else
        params_.protocolVersion = version;

    // Versions of 2 and up were lowered to 1 above, and so were negative ones, which read as 128
    // to 255 when unsigned; only 0 is refused here. The first check that fails decides the code
    // the client gets.
    if (refusal == 0 && params_.protocolVersion <= 0)
        refusal = ProtocolVersionRefused;
    else if (refusal == 0 && receiverKeyId != ownKeyId_)
        refusal = ReceiverKeyIdMismatch;
    else if (refusal == 0 && senderKeyId != peerKeyId_)
        refusal = SenderKeyIdMismatch;
    else if (refusal == 0 && !peerCertificateTrusted())
        refusal = PeerCertificateNotTrusted;
    if (refusal != 0) {
        sendServerHello(qint32(refusal));
        fail(refusal);
        return;
    }
    setState(WaitClientKey);
    sendServerHello(0);
}

void DirectConnectionEncryptionEstablisher::handleServerHello(const QByteArray &packet)
{
    QDataStream stream(packet);
    prepared(stream).skipRawData(2);
    qint32 result = 0;
    stream >> result;
    if (stream.status() != QDataStream::Ok) {
        fail(UnexpectedMessage);
        return;
    }
    // A refusal carries the server's error code, which becomes this side's error as well.
    if (result != 0) {
        fail(quint32(result));
        return;
    }
    if (params_.protocolVersion <= 0) {
        fail(ProtocolVersionRefused);
        return;
    }
    if (!peerCertificateTrusted()) {
        fail(PeerCertificateNotTrusted);
        return;
    }
    const QByteArray publicKey = initEcKeysAndReturnPublicKey();
    // Making the keys can fail the agreement by itself. Leaving here keeps that error; the check
    // below would overwrite error_ with OwnPublicKeyEmpty.
    if (state_ == HandshakeFailed)
        return;
    if (publicKey.isEmpty()) {
        fail(OwnPublicKeyEmpty);
        return;
    }
    QByteArray signature;
    if (!signECDHPublicKey(publicKey, signature))
        return;
    setState(WaitServerKey);
    sendKey(ClientKeyAgreementPubKey, publicKey, signature);
}

bool DirectConnectionEncryptionEstablisher::readVerifiedKey(const QByteArray &packet, QByteArray &peerKey)
{
    QDataStream stream(packet);
    prepared(stream).skipRawData(2);
    QByteArray peerSignature;
    stream >> peerKey >> peerSignature;
    if (stream.status() != QDataStream::Ok) {
        fail(UnexpectedMessage);
        return false;
    }
    // A signature that does not verify has already failed the agreement.
    return verifySignatureOfECDHPublicKey(peerKey, peerSignature);
}

void DirectConnectionEncryptionEstablisher::handleClientKey(const QByteArray &packet)
{
    QByteArray peerKey;
    if (!readVerifiedKey(packet, peerKey)) {
        // The refusal is an ordinary key message with both arrays null. Each is written as a
        // 4-byte marker, so the message is 2 + 4 + 4 = 10 bytes.
        sendKey(ServerKeyAgreementPubKey, QByteArray(), QByteArray());
        return;
    }
    // The own key pair has to exist before the shared secret is computed from its private half and
    // the peer's public key.
    const QByteArray publicKey = initEcKeysAndReturnPublicKey();
    if (state_ == HandshakeFailed)
        return;
    if (publicKey.isEmpty()) {
        fail(OwnPublicKeyEmpty);
        return;
    }
    if (!computeECDHDerivedKeyFromOtherPublicAndMyPrivate(peerKey)) {
        fail(PeerPublicKeyInvalid);
        sendKey(ServerKeyAgreementPubKey, QByteArray(), QByteArray());
        return;
    }
    // These two steps come before setState, because its signal hands out keyBlock_ and
    // controlCode_.
    generateSharedKeyFromMasterSecret();
    calcShortControlCode();
    QByteArray signature;
    if (!signECDHPublicKey(publicKey, signature))
        return;
    // This side announces the key before its answer leaves. The client cannot derive the key
    // without that answer, so the listeners here have it first.
    setState(HandshakeEstablished);
    sendKey(ServerKeyAgreementPubKey, publicKey, signature);
}

void DirectConnectionEncryptionEstablisher::handleServerKey(const QByteArray &packet)
{
    QByteArray peerKey;
    if (!readVerifiedKey(packet, peerKey))
        return;
    // The client's own key pair dates from handleServerHello, so the secret can be computed at
    // once.
    if (!computeECDHDerivedKeyFromOtherPublicAndMyPrivate(peerKey)) {
        fail(PeerPublicKeyInvalid);
        return;
    }
    generateSharedKeyFromMasterSecret();
    calcShortControlCode();
    setState(HandshakeEstablished);
}

void DirectConnectionEncryptionEstablisher::onWatchDogTimerTimeout()
{
    // Indexed by the state's value, from WaitServerCallback at 1 to WaitServerKey at 5. A new
    // waiting state needs its entry at the matching place.
    static const quint32 kTimeouts[] = {0,
                                        WaitServerCallbackTimedOut,
                                        WaitClientHelloTimedOut,
                                        WaitServerHelloTimedOut,
                                        WaitClientKeyTimedOut,
                                        WaitServerKeyTimedOut};
    if (state_ >= WaitServerCallback && state_ <= WaitServerKey) {
        fail(kTimeouts[state_]);
        return;
    }
    DCHECK(false) << "Should not get here";
    fail(error_);
}

#include "moc_encryption_establisher.cpp"
