#include "core/api/calls/call_context.h"

#include "core/api/calls/call_context_crypto.h"
#include "core/api/calls/relay_records.h"
#include "core/network/directconnection/direct_connection.h"
#include "core/network/directconnection/encryption_establisher.h"
#include "core/rtaudio/audio_input_processor_opus_direct.h"
#include "core/rtaudio/audio_player_opus_direct.h"
#include "core/state_dispatcher_interface.h"

#include <QDataStream>
#include <QMetaObject>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallError;
using CoreApi::CallState;
using CoreApi::CallState2;

namespace {

constexpr quint64 kCrossCallA = 0x4000000300000008ULL;
constexpr quint64 kCrossCallB = 0x4000000700000008ULL;

QDataStream &preparedStream(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    return stream;
}

QByteArray bigEndian64(quint64 value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    preparedStream(stream) << value;
    return bytes;
}

// The encoder's sender: the context, held weakly, so that an encoder still installed in the audio
// I/O does not keep a dead context alive (the context owns the encoder).
class WeakVoiceSender final : public DirectConnectionSenderInterface
{
public:
    explicit WeakVoiceSender(std::weak_ptr<CallContextInterface> context) : context_(std::move(context)) { }
    bool sendVoicePacket(const QByteArray &payload, unsigned int packetNumber) override
    {
        const auto context = std::static_pointer_cast<CallContext>(context_.lock());
        return context && context->sendVoicePacket(payload, packetNumber);
    }
    bool sendSignalPacket(const QByteArray &data) override
    {
        const auto context = std::static_pointer_cast<CallContext>(context_.lock());
        return context && context->sendSignalPacket(data);
    }

private:
    std::weak_ptr<CallContextInterface> context_;
};

} // namespace

CallContext::CallContext(CallEndPoint endPoint, const std::shared_ptr<CallApiInterface> &callApi,
                         const std::shared_ptr<CoreThread> &thread, CallContextType type, CallContextTiming timing)
    : CallContextBase(std::move(endPoint), callApi, thread, type, timing.timers,
                      CallContextIntervals {timing.deInitializeDelayMs})
    , timing_(std::move(timing))
    , relayReader_(std::make_unique<RelayStreamReader>())
{
    qRegisterMetaType<CallDefinitionParams>("CallDefinitionParams");
    qRegisterMetaType<QAbstractSocket::SocketError>();
    qRegisterMetaType<std::shared_ptr<CoreApi::CoreStateGeneratedInterface>>(
        "std::shared_ptr<CoreApi::CoreStateGeneratedInterface>");
}

CallContext::~CallContext() = default;

void CallContext::setCredentials(QByteArray serverRootCertificate, QByteArray privateKey, QByteArray certificate)
{
    serverRootCertificate_ = std::move(serverRootCertificate);
    privateKey_ = std::move(privateKey);
    certificate_ = std::move(certificate);
}

void CallContext::setRingingCall(CallId callId, quint64 callerDeviceHash)
{
    setCallId(callId);
    callerDeviceHash_ = callerDeviceHash;
    callerDeviceKnown_ = true;
}

std::shared_ptr<AudioInputProcessorInterface> CallContext::inputProcessor()
{
    return encoder_;
}

std::shared_ptr<AudioPlayerInterface> CallContext::player()
{
    return player_;
}

utility::optional<quint16> CallContext::controlCode() const
{
    const int code = controlCode_.load();
    if (code < 0)
        return {};
    return quint16(code);
}

QDateTime CallContext::lastMediaTime() const
{
    return lastMediaTimeMs_ == 0 ? QDateTime() : QDateTime::fromMSecsSinceEpoch(lastMediaTimeMs_);
}

void CallContext::initialize()
{
    relaySocket_ = new QTcpSocket(this);
    connect(relaySocket_, &QTcpSocket::readyRead, this, &CallContext::onReadyRead);
    connect(relaySocket_, &QTcpSocket::connected, this, &CallContext::onTcpConnected);
    connect(relaySocket_, &QTcpSocket::errorOccurred, this, &CallContext::onTcpSocketError);

    signalTransport_ = std::make_shared<DirectConnectionSignalTransportProtocolImpl>(this, timing_.timers);
    signalTransport_->setObjectName(QStringLiteral("#DC TRANSPORT"));
    encryptionEstablisher_ = std::make_shared<DirectConnectionEncryptionEstablisher>(signalTransport_, timing_.timers);
    encryptionEstablisher_->setObjectName(QStringLiteral("#ENCRYPT-ESTABL:"));
    connect(encryptionEstablisher_.get(), &DirectConnectionEncryptionEstablisher::callbackConnectionEstablised, this,
            &CallContext::onConnectionEstablised);
    connect(encryptionEstablisher_.get(), &DirectConnectionEncryptionEstablisher::callbackHandshakingError, this,
            &CallContext::onHandshakingError);

    encoder_ = std::make_shared<AudioInputProcessorOpusDirect>();
    encoder_->setSender(std::make_shared<WeakVoiceSender>(weak_from_this()));
    player_ = std::make_shared<AudioPlayerOpusDirect>(timing_.playerClock);

    keepAliveTimer_ = timing_.timers->makeTimer(this, true, [this] { sendKeepAlive(); });
    udpKeepAliveTimer_ = timing_.timers->makeTimer(this, false, [this] { onUdpKeepAliveTimer(); });
    udpTestTimer_ = timing_.timers->makeTimer(this, true, [this] { doUdpTest(); });
    reconnectTimer_ = timing_.timers->makeTimer(this, true, [this] { reconnectRoutine(); });

    CallContextBase::initialize();
}

void CallContext::deInitialize()
{
    online_ = false;
    CallContextBase::deInitialize();
    udpKeepAliveTimer_.reset();
    keepAliveTimer_.reset();
    udpTestTimer_.reset();
    reconnectTimer_.reset();
    if (relaySocket_ != nullptr) {
        relaySocket_->disconnect(this);
        relaySocket_->close();
        delete relaySocket_;
        relaySocket_ = nullptr;
    }
    if (relayUdpSocket_ != nullptr) {
        relayUdpSocket_->disconnect(this);
        relayUdpSocket_->close();
        delete relayUdpSocket_;
        relayUdpSocket_ = nullptr;
    }
    if (signalTransport_)
        signalTransport_->stop();
    encryptionEstablisher_.reset();
    signalTransport_.reset();
    encoder_.reset();
    player_.reset();
}

// ---- the call definition and the relay connection

void CallContext::onCallDefinitionsArrived(CallDefinitionParams params)
{
    qCDebug(lcCallsApi) << objectName() << "CallContext::onCallDefinitionsArrived"
                        << "resultCode:" << QString::number(params.resultCode, 16) << "callId:" << params.callId
                        << " died:" << !alive();
    if (params.opaque != opaque() || !alive())
        return;
    if (params.resultCode == 0) {
        applyDefinition(params);
        return;
    }
    if (params.resultCode == kCrossCallA || params.resultCode == kCrossCallB) {
        emit callbackStartNewVoiceCallCrossCallResult();
        onStopRinging(params.resultCode);
        return;
    }
    emit callbackStartNewVoiceCallResult(CoreApi::StartNewCallResult::Unreachable);
    onStopRinging(params.resultCode);
}

void CallContext::applyDefinition(const CallDefinitionParams &params)
{
    if (contextType() == CallContextType::Outgoing && !callDefinition_) {
        emit callbackStartNewVoiceCallResult(CoreApi::StartNewCallResult::Ok);
        setCallState2(CallState2::Connecting, CallError::NoError, true);
        setCallState2(CallState2::Ringing, CallError::NoError);
    }
    setCallId(params.callId);
    callDefinition_ = params;
    relayCrypto_ = CallContextCrypto::newCrypto(params.relayKey, params.sendIv, params.receiveIv);
    relayReader_->reset();
    if (!relayCrypto_ || params.relayHost.isEmpty() || params.relayPort == 0) {
        qCWarning(lcCallsApi) << objectName() << "onCallDefinitionsArrived: unusable relay definition";
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    if (relaySocket_->state() != QAbstractSocket::UnconnectedState)
        relaySocket_->abort();
    relaySocket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    relaySocket_->connectToHost(params.relayHost, params.relayPort, QIODevice::ReadWrite,
                                QAbstractSocket::AnyIPProtocol);
}

void CallContext::onTcpConnected()
{
    // Not once the call API has told the server that this side gave the call up.
    if (!alive() || !callDefinition_ || !takeEndToRelay())
        return;
    const quint64 key = relayLoginKey_ ? *relayLoginKey_ : callDefinition_->loginKey;
    qCDebug(lcCallsApi) << objectName() << "CallContext::onTcpConnected:";
    relaySocket_->write(relayLoginRecord(key));
}

void CallContext::sendToSignalSocket(QByteArray &record, QDataStream &stream)
{
    if (!sealRelayRecord(record, stream))
        return;
    // Death may be asked for on another thread; the socket and the cipher are this thread's.
    if (QThread::currentThread() != thread()) {
        zorbel::invokeMethod(
            this, [this, record] { writeSealedRecord(record); }, Qt::QueuedConnection);
        return;
    }
    writeSealedRecord(record);
}

void CallContext::writeSealedRecord(const QByteArray &record)
{
    if (relaySocket_ == nullptr || relaySocket_->state() != QAbstractSocket::ConnectedState || !relaySocket_->isValid()
        || !relayCrypto_)
        return;
    QByteArray encrypted;
    relayCrypto_->encrypt(record, encrypted);
    relaySocket_->write(encrypted);
}

void CallContext::sendRecord(quint16 type)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    startRelayRecord(stream, type);
    sendToSignalSocket(record, stream);
}

QHostAddress CallContext::relayAddress() const
{
    return relaySocket_ != nullptr ? relaySocket_->peerAddress() : QHostAddress();
}

void CallContext::onReadyRead()
{
    if (relaySocket_ == nullptr || relaySocket_->bytesAvailable() <= 3)
        return;
    const QByteArray bytes = relaySocket_->readAll();
    if (!alive() || !relayCrypto_)
        return;
    const auto result = relayReader_->feed(
        *relayCrypto_, bytes, [this](quint16 type, const QByteArray &body) { return dispatchRecord(type, body); });
    if (result == RelayStreamReader::Result::DecryptFailed)
        die(CalledPartyReturnCode::UnknownError);
}

bool CallContext::dispatchRecord(quint16 type, const QByteArray &record)
{
    QDataStream body(record);
    preparedStream(body);
    switch (type) {
    case RelayRecordType::RelayUdpKeyReceived:
        processRelayUdpKeyReceived();
        break;
    case RelayRecordType::RelayTcpKeyReceived:
        processRelayTcpKeyReceived();
        break;
    case RelayRecordType::StopRinging:
        processStopRinging(body);
        break;
    case RelayRecordType::ReadyForCall:
        processReadyForCall(body);
        if (alive())
            sendHosts();
        break;
    case RelayRecordType::PeerLost:
        if (state() == CallState::Establishing) {
            die(CalledPartyReturnCode::NetworkError);
            return false;
        }
        enterReconnecting();
        break;
    case RelayRecordType::PeerConnected:
        voiceBlocked_ = false;
        setCallState(CallState::Established, CalledPartyReturnCode::NoError);
        setCallState2(CallState2::Established, CallError::NoError);
        sendHosts();
        break;
    case RelayRecordType::DirectCallHosts:
        processDirectCallHosts(body);
        break;
    case RelayRecordType::RelayLoginResult:
        processRelayLogin(body);
        break;
    case RelayRecordType::RelayForceTcpResult:
        processRelayForceTcpResult(body);
        break;
    default:
        break;
    }
    return alive();
}

void CallContext::processRelayLogin(QDataStream &body)
{
    qint64 result = 0;
    body >> result;
    if (result != 0 || body.status() != QDataStream::Ok) {
        qCWarning(lcCallsApi) << objectName() << "processRelayLogin" << result;
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    quint16 port = 0;
    quint64 testKey = 0;
    quint64 loginKey = 0;
    body >> port >> testKey >> loginKey;
    if (body.status() != QDataStream::Ok) {
        qCWarning(lcCallsApi) << objectName() << "processRelayLogin: the answer is cut short";
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    relayLoginKey_ = loginKey;

    delete relayUdpSocket_;
    relayUdpSocket_ = new QUdpSocket(this);
    if (!relayUdpSocket_->bind(QHostAddress::Any, 0)) {
        qCWarning(lcCallsApi) << objectName() << "processRelayLogin: cannot bind the UDP socket";
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    connect(relayUdpSocket_, &QUdpSocket::readyRead, this, &CallContext::onUdpReadyRead);
    udpKeepAliveTimer_->stop();
    keepAliveTimer_->start(timing_.keepAliveMs);

    relayUdpPort_ = port;
    udpTestPacketsSent_ = 0;
    udpTestStatus_ = UdpTestStatus::Testing;
    ++udpTestSeries_;
    udpTestKey_ = testKey;
    udpTestTimer_->stop();
    doUdpTest();
}

void CallContext::doUdpTest()
{
    if (udpTestStatus_.load() != UdpTestStatus::Testing || relaySocket_ == nullptr || !relayUdpPort_)
        return;
    const int n = udpTestPacketsSent_++;
    if (n == kUdpTestDatagrams) {
        udpTestStatus_ = UdpTestStatus::Failed;
        qCDebug(lcCallsApi) << objectName() << "UdpTestStatus::Failed";
        sendRecord(RelayRecordType::RelayForceTcp);
        return;
    }
    const QHostAddress address = relayAddress();
    relayUdpSocket_->writeDatagram(bigEndian64(udpTestKey_), address, *relayUdpPort_);
    qCDebug(lcCallsApi) << objectName() << "doUdpTest"
                        << "writing test UDP packet #" << udpTestPacketsSent_ << "to:" << address << ":"
                        << *relayUdpPort_;
    // One timer for the series: a new series restarts it, so a step of an older one never runs.
    udpTestTimer_->start(timing_.udpTestStepMs);
}

void CallContext::processRelayUdpKeyReceived()
{
    qCDebug(lcCallsApi) << objectName() << "CallContext::processRelayUdpKeyReceived";
    udpTestStatus_ = UdpTestStatus::Passed;
    udpTestTimer_->stop();
    udpKeepAliveTimer_->start(timing_.udpKeepAliveMs);
    voiceBlocked_ = false;
}

void CallContext::processRelayTcpKeyReceived()
{
    qCDebug(lcCallsApi) << objectName() << "processRelayTcpKeyReceived";
    voiceBlocked_ = false;
}

void CallContext::processRelayForceTcpResult(QDataStream &body)
{
    qint64 result = 0;
    quint16 port = 0;
    quint64 token = 0;
    body >> result >> port >> token;
    if (result != 0 || body.status() != QDataStream::Ok) {
        qCWarning(lcCallsApi) << objectName() << "processRelayForceTcpResult" << result;
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    if (tcpFallbackSocket_ == nullptr)
        initializeTcpFallbackSocket();
    if (tcpFallbackSocket_->state() != QAbstractSocket::UnconnectedState)
        tcpFallbackSocket_->abort();
    // Only this answer's token goes out, once: an attempt that never connected leaves none behind.
    QObject::disconnect(fallbackTokenConnection_);
    fallbackTokenConnection_ = connect(tcpFallbackSocket_, &QTcpSocket::connected, this, [this, token] {
        QObject::disconnect(fallbackTokenConnection_);
        tcpFallbackSocket_->write(bigEndian64(token));
        qCDebug(lcCallsApi) << objectName()
                            << "processRelayForceTcpResult: write: " << tcpFallbackSocket_->peerAddress()
                            << tcpFallbackSocket_->peerPort();
    });
    qCDebug(lcCallsApi) << objectName() << "processRelayForceTcpResult: connect: " << port;
    tcpFallbackSocket_->connectToHost(relayAddress(), port, QIODevice::ReadWrite);
}

void CallContext::initializeTcpFallbackSocket()
{
    tcpFallbackSocket_ = new QTcpSocket(this);
    tcpFallbackSocket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(tcpFallbackSocket_, &QTcpSocket::errorOccurred, this, &CallContext::onTcpSocketError);
    connect(tcpFallbackSocket_, &QTcpSocket::readyRead, this, &CallContext::onFallbackReadyRead);
}

void CallContext::onFallbackReadyRead()
{
    if (!alive() || tcpFallbackSocket_->bytesAvailable() <= 3)
        return;
    // The fallback has no framing: what one read brings is one packet.
    processIncomingPacket(tcpFallbackSocket_->readAll());
}

void CallContext::sendKeepAlive()
{
    sendRecord(RelayRecordType::KeepAlive);
    if (keepAliveTimer_)
        keepAliveTimer_->start(timing_.keepAliveMs);
}

void CallContext::onUdpKeepAliveTimer()
{
    if (int(state()) > int(CallState::Incoming)) {
        udpKeepAliveTimer_->stop();
        return;
    }
    if (relayUdpSocket_ != nullptr)
        relayUdpSocket_->writeDatagram(QByteArray(1, '\0'), relayAddress(), relayUdpPort_ ? *relayUdpPort_ : 0);
}

void CallContext::processStopRinging(QDataStream &body)
{
    quint64 callId = 0;
    quint64 reason = 0;
    body >> callId >> reason;
    if (body.status() != QDataStream::Ok) {
        qCWarning(lcCallsApi) << objectName() << "CallContext::processStopRinging: the record is cut short";
        die(CalledPartyReturnCode::UnknownError);
        return;
    }
    qCDebug(lcCallsApi) << objectName() << "CallContext::processStopRinging  callsDebug: "
                        << " callId: " << callId << " reason: " << QString::number(reason, 16);
    onStopRinging(reason);
}

void CallContext::onStopRinging(qulonglong result)
{
    qCDebug(lcCallsApi) << objectName() << "CallContext::onStopRinging"
                        << "callsDebug:"
                        << " result:" << QString::number(result, 16) << ", state" << state();
    const bool crossA = result >= kCrossCallA && result <= kCrossCallA + 9;
    const bool crossB = result >= kCrossCallB && result <= kCrossCallB + 9;
    if (crossA || crossB) {
        switch (result - (crossA ? kCrossCallA : kCrossCallB)) {
        case 0:
            dieSilent(CalledPartyReturnCode::Busy);
            return;
        case 6:
            die(state() == CallState::Reconnecting || state() == CallState::Established
                    ? CalledPartyReturnCode::NoError
                    : CalledPartyReturnCode::NoAnswer);
            return;
        case 7:
            die(CalledPartyReturnCode::Busy);
            return;
        case 8:
            die(contextType() == CallContextType::Incoming ? CalledPartyReturnCode::NoAnswer
                                                           : CalledPartyReturnCode::Rejected);
            return;
        default:
            die(CalledPartyReturnCode::NetworkError);
            return;
        }
    }
    if (result != 0) {
        die(CalledPartyReturnCode::NetworkError);
        return;
    }
    die(state() == CallState::Outgoing ? CalledPartyReturnCode::NoAnswer : CalledPartyReturnCode::NoError);
}

// ---- loss and reconnection

void CallContext::onTcpSocketError(QAbstractSocket::SocketError error)
{
    if (!alive())
        return;
    qCDebug(lcCallsApi) << objectName() << "CallContext::onTcpSocketError: state:" << state() << " err:" << error;
    const CallState current = state();
    if (current == CallState::Established) {
        enterReconnecting();
    } else if (current != CallState::Reconnecting) {
        die(CalledPartyReturnCode::NetworkError);
        return;
    }
    startReconnectIfCan();
}

void CallContext::enterReconnecting()
{
    hostsSent_ = false;
    setCallState(CallState::Reconnecting, CalledPartyReturnCode::NoError);
    setCallState2(CallState2::Reconnecting, CallError::NoError);
    voiceBlocked_ = true;
    dropDirectConnection();
    if (tcpFallbackSocket_ != nullptr)
        tcpFallbackSocket_->close();
}

void CallContext::startReconnectIfCan()
{
    if (reconnectAttempts_.load() == 0 && reconnectTimer_)
        reconnectTimer_->start(timing_.reconnectMs);
}

void CallContext::reconnectRoutine()
{
    if (!alive())
        return;
    if (state() != CallState::Reconnecting) {
        reconnectAttempts_ = 0;
        return;
    }
    const int n = reconnectAttempts_++;
    if (n == kLastReconnectRun) {
        die(CalledPartyReturnCode::NetworkError);
        return;
    }
    if (online_ && relaySocket_->state() == QAbstractSocket::UnconnectedState && callDefinition_)
        onCallDefinitionsArrived(*callDefinition_);
    if (reconnectTimer_)
        reconnectTimer_->start(timing_.reconnectMs);
}

void CallContext::onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> newState)
{
    if (!newState || !alive())
        return;
    const bool online = newState->isOnlineState();
    if (online == online_)
        return;
    online_ = online;
    if (!online) {
        localAddress_.clear();
        publicAddress_.clear();
        const CallState current = state();
        if (current != CallState::Reconnecting && current != CallState::Established) {
            die(CalledPartyReturnCode::NetworkError);
            return;
        }
        if (current == CallState::Established) {
            enterReconnecting();
            startReconnectIfCan();
        }
        relaySocket_->disconnectFromHost();
        return;
    }
    startReconnectIfCan();
}

#include "moc_call_context.cpp"
