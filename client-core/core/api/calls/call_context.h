#pragma once

#include "core/api/calls/call_context_base.h"
#include "core/network/call_records.h"
#include "core/network/directconnection/direct_connection_sender_interface.h"
#include "core/network/directconnection/signal_cipher.h"
#include "core/network/directconnection/signal_transport.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>

#include <atomic>
#include <memory>

class AudioInputProcessorOpusDirect;
class AudioPlayerOpusDirect;
class CallContextCrypto;
class DirectConnection;
class DirectConnectionEncryptionEstablisher;
class MsecClock;
class QTcpSocket;
class QUdpSocket;
class RelayStreamReader;

// The clock and intervals of a one-to-one call, the running values by default; tests give a fake
// clock and may change an interval. The signal transport, the key agreement and the direct
// connection run their own intervals on the same clock.
struct CallContextTiming
{
    std::shared_ptr<zorbel::calls::CallTimerSource> timers = zorbel::calls::qtCallTimers();
    // The player's arrival clock; empty for the wall clock.
    std::shared_ptr<const MsecClock> playerClock;
    int keepAliveMs = 1000;
    int udpKeepAliveMs = 10000;
    int udpTestStepMs = 500;
    int reconnectMs = 1000;
    int deInitializeDelayMs = 1000;
};

// The context of a one-to-one call through a relay. It applies the server's call definition,
// logs in at the relay over TCP and keeps that connection alive, tests the relay's UDP port and
// falls back to a second TCP connection when UDP does not get through, agrees the call's keys with
// the peer through the relay, and carries voice and signal packets over the relay or a direct path
// once one is found. A lost relay connection is reconnected for about 29 s.
//
// Rules of our own, beyond the relay's protocol:
// - a definition whose relay key or IVs are short, or whose host or port is empty, ends the call
//   with UnknownError; so does a login or fallback answer whose fields are cut short;
// - the callee accepts the caller's certificate only when it names the device that rang
//   (the ringing notice's device hash); otherwise the call ends with EncryptionFailed, as it does
//   for a key block shorter than 192 bytes;
// - relay datagrams count only from the relay's address; an empty one from there ends the call;
// - the relay's records may be split and merged across reads anyhow (the reader keeps what is
//   short); the TCP fallback carries packets without framing, so each read is one packet and a
//   read that merged two is lost as a whole.
//
// The context's thread (the direct-connection thread) for every slot, socket and timer, except
// where a group says otherwise.
class CallContext : public CallContextBase,
                    public DirectConnectionsInternalObjectInterface,
                    public DirectConnectionSenderInterface
{
    Q_OBJECT
public:
    enum class UdpTestStatus : int { Testing = 0, Passed = 1, Failed = 2 };
    static constexpr int kUdpTestDatagrams = 8;
    // The 29th run of the reconnect routine ends the call.
    static constexpr int kLastReconnectRun = 28;
    static constexpr int kMaxDatagram = 1472;
    static constexpr int kKeyBlockSize = 192;

    // Any thread; the context moves itself to the thread.
    CallContext(CallEndPoint endPoint, const std::shared_ptr<CallApiInterface> &callApi,
                const std::shared_ptr<CoreThread> &thread, CallContextType type, CallContextTiming timing = {});
    ~CallContext() override;

    // The call API's thread, before initialize: what the key agreement signs and checks with.
    void setCredentials(QByteArray serverRootCertificate, QByteArray privateKey, QByteArray certificate);
    // The call API's thread, before initialize: the ringing call of an incoming context.
    void setRingingCall(CallId callId, quint64 callerDeviceHash);

    void sendToSignalSocket(QByteArray &record, QDataStream &stream) override;
    std::shared_ptr<AudioInputProcessorInterface> inputProcessor() override;
    std::shared_ptr<AudioPlayerInterface> player() override;
    bool hasCallDefinition() const override { return callDefinition_.has_value(); }
    void initialize() override;
    void deInitialize() override;

    // Called by the signal transport.
    void sequentialPacketReceived(const QByteArray &payload) override;
    void sendPacketLowestLevel(const QByteArray &packet) override;
    void finalizeConnection() override;

    // The capture thread of the audio I/O: the packet is handed to the context's thread, in order.
    bool sendVoicePacket(const QByteArray &payload, unsigned int packetNumber) override;
    bool sendSignalPacket(const QByteArray &data) override;

    // Any thread. The code the users compare once the keys are agreed; never logged.
    utility::optional<quint16> controlCode() const override;
    // Any thread: the state of the relay path, for the call's statistics and the tests.
    UdpTestStatus udpTestStatus() const { return udpTestStatus_.load(); }
    bool voiceBlocked() const { return voiceBlocked_.load(); }
    int reconnectAttempts() const { return reconnectAttempts_.load(); }
    // The context's thread: whether a direct path carries the call's packets now.
    bool hasDirectPath() const;
    QDateTime lastMediaTime() const;

public slots:
    void onTcpSocketError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void onTcpConnected();
    void onUdpReadyRead();
    void onUdpKeepAliveTimer();
    void processIncomingPacket(QByteArray data);
    void onConnectionEstablised(qulonglong callId, QByteArray sharedKey, ushort controlCode);
    void onHandshakingError(qulonglong callId, uint errorCode);
    void sendKeepAlive();
    void onStopRinging(qulonglong result);
    void onCallDefinitionsArrived(CallDefinitionParams params);
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> newState) override;

private:
    // The relay connection.
    bool dispatchRecord(quint16 type, const QByteArray &body);
    void applyDefinition(const CallDefinitionParams &params);
    void writeSealedRecord(const QByteArray &record);
    void enterReconnecting();
    void startReconnectIfCan();
    void reconnectRoutine();
    void processRelayLogin(QDataStream &body);
    void processRelayUdpKeyReceived();
    void processRelayTcpKeyReceived();
    void processRelayForceTcpResult(QDataStream &body);
    void processStopRinging(QDataStream &body);
    void doUdpTest();
    void initializeTcpFallbackSocket();
    void onFallbackReadyRead();
    QHostAddress relayAddress() const;
    void sendRecord(quint16 type);

    // The key agreement and the packet routing.
    void processReadyForCall(QDataStream &body);
    bool peerCertificateNamesRingingDevice(const QByteArray &certificatePem) const;
    void doStartHandshake(const QByteArray &peerCertificatePem);
    void setUpCiphers(const QByteArray &keyBlock);
    void processMediaPacket(const QByteArray &packet);
    void processDirectCallHosts(QDataStream &body);
    void sendHosts();
    DirectConnection *dc();
    void dropDirectConnection();

    CallContextTiming timing_;
    bool handshakeStarted_ = false;
    std::shared_ptr<DirectConnectionSignalTransportProtocolImpl> signalTransport_;
    std::shared_ptr<DirectConnectionEncryptionEstablisher> encryptionEstablisher_;
    std::shared_ptr<AudioInputProcessorOpusDirect> encoder_;
    std::shared_ptr<AudioPlayerOpusDirect> player_;
    std::atomic<bool> voiceBlocked_ {true};
    DirectConnectionSignalDecryptor signalDecryptor_;
    DirectConnectionSignalEncryptor signalEncryptor_;
    utility::optional<CallDefinitionParams> callDefinition_;
    QTcpSocket *relaySocket_ = nullptr;
    QUdpSocket *relayUdpSocket_ = nullptr;
    QTcpSocket *tcpFallbackSocket_ = nullptr;
    QMetaObject::Connection fallbackTokenConnection_;
    std::unique_ptr<CallContextCrypto> relayCrypto_;
    std::unique_ptr<RelayStreamReader> relayReader_;
    QByteArray serverRootCertificate_;
    QByteArray privateKey_;
    QByteArray certificate_;
    quint64 callerDeviceHash_ = 0;
    bool callerDeviceKnown_ = false;
    qint64 lastMediaTimeMs_ = 0;
    QHostAddress localAddress_;
    QHostAddress publicAddress_;
    bool hostsSent_ = false;
    std::shared_ptr<DirectConnection> directConnection_;
    bool online_ = true;
    std::unique_ptr<zorbel::calls::CallTimer> udpKeepAliveTimer_;
    std::unique_ptr<zorbel::calls::CallTimer> keepAliveTimer_;
    std::unique_ptr<zorbel::calls::CallTimer> udpTestTimer_;
    std::unique_ptr<zorbel::calls::CallTimer> reconnectTimer_;
    utility::optional<quint16> relayUdpPort_;
    char datagramBuffer_[kMaxDatagram] {};
    std::atomic<UdpTestStatus> udpTestStatus_ {UdpTestStatus::Testing};
    int udpTestSeries_ = 0;
    int udpTestPacketsSent_ = 0;
    quint64 udpTestKey_ = 0;
    std::atomic<int> reconnectAttempts_ {0};
    utility::optional<quint64> relayLoginKey_;
    std::atomic<int> controlCode_ {-1};
};
