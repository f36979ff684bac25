#pragma once

#include "core/network/directconnection/call_timers.h"
#include "core/utils/crypto/openssl_ptr.h"

#include <QByteArray>
#include <QObject>

#include <functional>
#include <memory>

class DirectConnectionSignalTransportProtocolImpl;

// The intervals, the running values by default; tests shorten or lengthen them.
struct KeyAgreementIntervals
{
    int waitHelloMs = 15000; // states 1 to 3
    int waitKeyMs = 5000; // states 4 and 5
};

// Agrees the keys of a one-to-one call. Each party signs an ephemeral P-256 ECDH public key with
// its account key over SHA-256(EC parameters text || compressed point || call id, 8 bytes
// little-endian); both derive a 192-byte key block, SHA-256(secret || i) for i = 0..5, and a
// 16-bit control code (the first two bytes of its MD5 digest, low byte first) for the users to
// compare. The messages go unencrypted through the signal transport.
//
// Rules of our own, beyond the exchange itself:
// - a ClientHello that announces protocol version 0 is refused with ProtocolVersionRefused (sent
//   in the ServerHello); a client set to version 0 refuses a ServerHello that accepts it. No
//   side ever reports success with an empty key block;
// - a peer point that is not on the curve, or an ECDH computation that fails, fails the
//   agreement with PeerPublicKeyInvalid; the server then sends an empty key message, as for a
//   refused signature;
// - a message whose fields run past its end is refused like a message the state does not expect;
// - the state moves before the message that follows from it goes out, so a peer that answers
//   at once finds this side already waiting for the answer.
//
// The thread of the call context that owns it: the transport, the watchdog and every call.
class DirectConnectionEncryptionEstablisher : public QObject
{
    Q_OBJECT
public:
    enum EncryptionEstablisherState : int {
        NotStarted = 0,
        WaitServerCallback = 1,
        WaitClientHello = 2,
        WaitServerHello = 3,
        WaitClientKey = 4,
        WaitServerKey = 5,
        HandshakeEstablished = 6,
        HandshakeFailed = 7,
    };
    enum Message : qint16 {
        ClientHello = 200,
        ServerHello = 201,
        ServerCallback = 205,
        ClientKeyAgreementPubKey = 208,
        ServerKeyAgreementPubKey = 209,
        PeerError = 300,
    };
    enum Error : quint32 {
        PeerCertificateNotTrusted = 0x10000001,
        ReceiverKeyIdMismatch = 0x10000002,
        SenderKeyIdMismatch = 0x10000003,
        EcKeyGenerationFailed = 0x10000004,
        EcParametersUnreadable = 0x10000005,
        PrivateKeyUnreadable = 0x10000006,
        PeerSignatureInvalid = 0x10000007,
        PeerPublicKeyInvalid = 0x10000008,
        SignInitFailed = 0x10000009,
        SignUpdateFailed = 0x1000000a,
        SignFinalFailed = 0x1000000b,
        VerifyInitFailed = 0x1000000c,
        VerifyUpdateFailed = 0x1000000d,
        OwnCertificateUnreadable = 0x1000000e,
        RootCertificateUnreadable = 0x1000000f,
        UntrustedCertificateUnreadable = 0x10000010,
        PeerCertificateUnreadable = 0x10000011,
        OwnPublicKeyEmpty = 0x10000012,
        ProtocolVersionRefused = 0x10000013,
        UnexpectedMessage = 0x20000,
        PeerReportedError = 0x20001,
        WaitClientHelloTimedOut = 0x80000004,
        WaitServerCallbackTimedOut = 0x80000003,
        WaitServerHelloTimedOut = 0x80000001,
        WaitClientKeyTimedOut = 0x80000005,
        WaitServerKeyTimedOut = 0x80000002,
    };
    static constexpr int kKeyBlockSize = 192;

    struct StartHandshakingParams
    {
        quint64 callId = 0;
        bool isClient = false;
        bool waitForCallback = false;
        int protocolVersion = 1;
        QByteArray peerCertificatePem;
        QByteArray privateKeyPem;
        QByteArray certificatePem;
        QByteArray ecParametersPem;
        QByteArray untrustedCertificateDer;
        QByteArray caCertificatePem;
    };

    using Intervals = KeyAgreementIntervals;

    // Makes the ephemeral key pair on the group of the EC parameters; null when it cannot.
    using EphemeralKeyMaker = std::function<zorbel::ossl::EvpPkeyPtr(const EVP_PKEY *parameters)>;

    explicit DirectConnectionEncryptionEstablisher(
        const std::shared_ptr<DirectConnectionSignalTransportProtocolImpl> &transport,
        std::shared_ptr<zorbel::calls::CallTimerSource> timers = zorbel::calls::qtCallTimers(),
        Intervals intervals = {});
    ~DirectConnectionEncryptionEstablisher() override;

    // Tests fix the ephemeral key to check the derivation against an independent computation.
    void setEphemeralKeyMaker(EphemeralKeyMaker maker) { ephemeralKeyMaker_ = std::move(maker); }

    void startHandshaking(const StartHandshakingParams &params);
    void packetReceived(const QByteArray &packet);
    void setState(int state);
    void calcShortControlCode();

    int state() const { return state_; }
    quint32 errorCode() const { return error_; }
    const QByteArray &keyBlock() const { return keyBlock_; }
    quint16 controlCode() const { return controlCode_; }

signals:
    void callbackConnectionEstablised(qulonglong callId, QByteArray sharedKey, ushort controlCode);
    void callbackHandshakingError(qulonglong callId, uint errorCode);

public slots:
    void onWatchDogTimerTimeout();

private:
    bool validateAndDecodeStartParams();
    void fail(quint32 code);
    void send(const QByteArray &message);
    void sendClientHello();
    void sendServerHello(qint32 result);
    void sendKey(Message message, const QByteArray &key, const QByteArray &signature);
    void handleClientHello(const QByteArray &packet);
    void handleServerHello(const QByteArray &packet);
    void handleClientKey(const QByteArray &packet);
    void handleServerKey(const QByteArray &packet);
    // The peer's key from a key message, when the message reads whole and its signature verifies.
    bool readVerifiedKey(const QByteArray &packet, QByteArray &peerKey);
    bool peerCertificateTrusted() const;
    QByteArray initEcKeysAndReturnPublicKey();
    bool signECDHPublicKey(const QByteArray &publicKey, QByteArray &signature);
    bool verifySignatureOfECDHPublicKey(const QByteArray &publicKey, const QByteArray &signature);
    bool computeECDHDerivedKeyFromOtherPublicAndMyPrivate(const QByteArray &peerPublicKey);
    void generateSharedKeyFromMasterSecret();
    QByteArray signedData(const QByteArray &publicKey) const;

    std::weak_ptr<DirectConnectionSignalTransportProtocolImpl> transport_;
    std::shared_ptr<zorbel::calls::CallTimerSource> timers_;
    Intervals intervals_;
    EphemeralKeyMaker ephemeralKeyMaker_;
    int state_ = NotStarted;
    quint32 error_ = 0;
    StartHandshakingParams params_;
    QByteArray pendingPacket_;
    bool hasPendingPacket_ = false;
    zorbel::ossl::SecretBuffer masterSecret_;
    QByteArray keyBlock_;
    quint16 controlCode_ = 0;

    zorbel::ossl::EvpPkeyPtr ecParameters_;
    zorbel::ossl::EvpPkeyPtr ephemeralKey_;
    zorbel::ossl::X509Ptr peerCertificate_;
    QByteArray peerKeyId_;
    QByteArray ownKeyId_;
    zorbel::ossl::X509Ptr ownCertificate_;
    zorbel::ossl::EvpPkeyPtr privateKey_;
    zorbel::ossl::X509Ptr rootCertificate_;
    zorbel::ossl::X509Ptr untrustedCertificate_;
    std::unique_ptr<zorbel::calls::CallTimer> watchdog_;
};
