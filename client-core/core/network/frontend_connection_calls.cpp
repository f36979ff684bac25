/*
 * Carries call signalling between this client and the server: the send methods turn their
 * arguments into command frames, and the process methods decode incoming payloads and emit them as
 * callback signals. Starting and accepting a call are watched requests: a watchdog is registered
 * under the caller's opaque key before the frame is written, and the matching result handler stops
 * it. Refusals, timeouts and lost connections of these two come out through the same signal as the
 * server's answer, so a receiver handles one signal per request. The other sends are fire and
 * forget: they go out when the connection is online and are dropped otherwise. Fields are written
 * and read in a fixed order, which forms the message layout.
 */
#include "core/network/answer_fields.h"
#include "core/network/frontend_connection.h"

#include <QDebug>
#include <QTime>

namespace {

// These codes go into the frames as the command, so the receiving side has to know the same
// values; changing one here alone breaks that command.
constexpr quint16 kClientCall = 0x0901;
constexpr quint16 kCallEstablished = 0x0905;
constexpr quint16 kReadyForReceiveDirectCall = 0x0907;
constexpr quint16 kCallUnestablished = 0x0909;
constexpr quint16 kBreakCall = 0x090A;
constexpr quint16 kClientDirectCallBackPortReady = 0x090B;
constexpr quint16 kReadyContinueOutgoingDirectCall = 0x090C;
constexpr quint16 kIncreaseCallTimers = 0x090D;
constexpr quint16 kAcceptIncomingCallViaPush = 0x0910;
constexpr quint16 kRejectIncomingCallViaPush = 0x0911;
constexpr quint16 kStartCall = 0x0914;
constexpr quint16 kAcceptCall = 0x0915;
constexpr quint16 kCallBusy = 0x0916;
constexpr quint16 kCallReject = 0x0917;
constexpr quint16 kCallClientError = 0x0918;

// The server takes no more of the extra data of a direct call.
constexpr int kMaxCallExtraDataBytes = 1024;
// What the start of a call shows of the callee's login hash in its line.
constexpr int kLoggedHashBytes = 8;

QString timeOfDay()
{
    // Local wall clock in 24-hour form with milliseconds, such as 09:05:07.042. It carries no date
    // and can jump when the system clock is set, so it suits log lines but not measuring
    // durations.
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz"));
}

QString hexId(quint64 id)
{
    // Lower-case digits without padding: 255 gives 0xff and 0 gives 0x0.
    return QStringLiteral("0x") + QString::number(id, 16);
}

// Ports travel as signed 16-bit values.
qint16 portToWire(ushort port)
{
    // The cast keeps the 16 bits and changes only how they read: port 40000 becomes -25536, and
    // the quint16 casts in the handlers turn such a value back into 40000.
    return qint16(port);
}

} // namespace

// Returns true only when a watch now runs for the key. On false the failure has already been
// passed to report, during this call, so the caller must just return: writing the frame or
// reporting again would give the request a second outcome.
bool FrontendConnection::startReportingWatchDog(quint64 key, const QString &name,
                                                const std::function<void(quint64, quint64)> &report)
{
    if (getClientState() != StateOnline) {
        report(key, ClientResultCode::kStateNotAllowed);
        return false;
    }
    // The watch outlives this call, so the lambda keeps its own copy of report rather than the
    // reference. The two arguments swap places on the way: the watchdog hands over the flag first,
    // while report wants the id first and then the result code.
    auto callback = [report](bool timedOut, quint64 id) {
        report(id, timedOut ? ClientResultCode::kTimedOut : ClientResultCode::kConnectionLost);
    };
    // The address is that of the local by-value copy of the key, so a change made through it would
    // not reach the caller, who goes on using its own value.
    if (!startLongCommandWatchDog(&key, std::move(callback), nullptr, name, commandTimeout)) {
        report(key, ClientResultCode::kOpaqueAlreadyWaiting);
        return false;
    }
    return true;
}

// Expects a watch already running for the key. Only an oversized frame is settled here; with any
// other write result the watch stays in place and the outcome comes from the server's answer or
// from the watchdog.
void FrontendConnection::writeReportingFrame(quint64 key, CommandStream &frame,
                                             const std::function<void(quint64, quint64)> &report)
{
    if (writeFrame(frame) != FrameWriteResult::TooLarge)
        return;
    // Stopping comes before reporting, so that the watchdog does not later report the same key
    // again and a receiver reacting to the report finds the key released.
    stopLongCommandWatchDog(key);
    report(key, ClientResultCode::kBodyTooLarge);
}

// A frame is dropped, not queued, when the state is not online, and the write result is ignored.
// Callers learn of neither, and since they log before coming here, their log line does not prove
// that a frame went out.
void FrontendConnection::writeWhenOnline(CommandStream &frame)
{
    if (getClientState() == StateOnline)
        writeFrame(frame);
}

// The outcome arrives through callbackStartCall, which may be emitted before this method returns,
// for instance when offline. The caller should therefore have its record of opaqueData ready
// beforehand.
void FrontendConnection::sendStartCall(quint64 opaqueData, const QByteArray &calleeLoginHash)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendStartCall" << calleeLoginHash.left(kLoggedHashBytes).toHex();
    qCDebug(lcFrontendConnection) << objectName() << " #NETSTAT"
                                  << "sendStartCall"
                                  << " OUTGOUING CALL";
    // Used both at once and later from the watchdog, so it takes the opaque value as an argument
    // and captures only this. The connection object must still exist whenever the watchdog calls
    // it.
    const auto report = [this](quint64 opaque, quint64 result) {
        emit callbackStartCall(CallDefinitionParams::failure(opaque, result));
    };
    if (!startReportingWatchDog(opaqueData, QStringLiteral("sendStartCall"), report))
        return;
    CommandStream frame(kStartCall, 0);
    frame << opaqueData << calleeLoginHash;
    writeReportingFrame(opaqueData, frame, report);
}

// Follows the same path as sendStartCall, but failures go to callbackAcceptCall. The opaque key
// identifies the request, while callId names the call being accepted.
void FrontendConnection::sendAcceptCall(quint64 opaqueData, quint64 callId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendAcceptCall" << hexId(callId);
    const auto report = [this](quint64 opaque, quint64 result) {
        emit callbackAcceptCall(CallDefinitionParams::failure(opaque, result));
    };
    if (!startReportingWatchDog(opaqueData, QStringLiteral("sendAcceptCall"), report))
        return;
    CommandStream frame(kAcceptCall, 0);
    frame << opaqueData << callId;
    writeReportingFrame(opaqueData, frame, report);
}

// The opaque value echoed in the answer is what ties it to the request, so it has to be decoded
// before the watch can be stopped. The unnamed quint16 is part of the signature these handlers
// share and is not used.
void FrontendConnection::processStartCallResult(quint16, QDataStream &payload)
{
    const CallDefinitionParams params = CallDefinitionParams::read(payload);
    // The watch ends before the signal is emitted, so a slot that starts another request with the
    // same opaque value does not collide with the finished one.
    stopLongCommandWatchDog(params.opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processStartCallResult" << params.opaque << params.resultCode
                                  << hexId(params.callId);
    emit callbackStartCall(params);
}

void FrontendConnection::processAcceptCallResult(quint16, QDataStream &payload)
{
    const CallDefinitionParams params = CallDefinitionParams::read(payload);
    stopLongCommandWatchDog(params.opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processAcceptCallResult" << params.opaque << params.resultCode
                                  << hexId(params.callId);
    emit callbackAcceptCall(params);
}

void FrontendConnection::processStartRinging(quint16, QDataStream &payload)
{
    qCDebug(lcFrontendConnection) << objectName() << " #NETSTAT"
                                  << "processStartRinging"
                                  << " INCOMING CALL";
    quint64 callId = 0;
    QByteArray callerLoginHash;
    quint64 callerDeviceHash = 0;
    // The extraction order is the message layout: call id, login hash, device hash. Swapping the
    // two quint64 fields would still compile and deliver wrong values.
    AnswerFields(payload) >> callId >> callerLoginHash >> callerDeviceHash;
    qCDebug(lcFrontendConnection) << objectName() << "processStartRinging"
                                  << " callId: " << hexId(callId) << " callerLoginHash: " << callerLoginHash.toHex()
                                  << " callerDeviceHash: " << callerDeviceHash;
    emit callbackStartRinging(callId, callerLoginHash, callerDeviceHash);
}

void FrontendConnection::processStopRinging(quint16, QDataStream &payload)
{
    quint64 callId = 0;
    quint64 reason = 0;
    AnswerFields(payload) >> callId >> reason;
    qCDebug(lcFrontendConnection) << objectName() << "processStopRinging"
                                  << " callId: " << hexId(callId) << " reason: " << reason;
    emit callbackStopRinging(callId, reason);
}

void FrontendConnection::sendCallBusy(quint64 callId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCallBusy"
                                  << " callId: " << hexId(callId);
    // The 8 matches the body, a single quint64. Adding a field means changing this number too, as
    // in sendBreakCall, where two quint64 values give 16.
    CommandStream frame(kCallBusy, 8);
    frame << callId;
    writeWhenOnline(frame);
}

void FrontendConnection::sendCallReject(quint64 callId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCallReject"
                                  << " callId: " << hexId(callId);
    CommandStream frame(kCallReject, 8);
    frame << callId;
    writeWhenOnline(frame);
}

void FrontendConnection::sendCallClientError(quint64 callId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendCallClientError"
                                  << " callId: " << hexId(callId);
    CommandStream frame(kCallClientError, 8);
    frame << callId;
    writeWhenOnline(frame);
}

void FrontendConnection::sendAcceptIncomingCallViaPush(quint64 callId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendAcceptIncomingCallViaPush" << hexId(callId);
    CommandStream frame(kAcceptIncomingCallViaPush, 8);
    frame << callId;
    writeWhenOnline(frame);
}

void FrontendConnection::sendRejectIncomingCallViaPush(quint64 callId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendRejectIncomingCallViaPush" << hexId(callId);
    CommandStream frame(kRejectIncomingCallViaPush, 8);
    frame << callId;
    writeWhenOnline(frame);
}

// No watch is started here, so unlike sendStartCall this method reports neither a timeout nor an
// offline state.
void FrontendConnection::sendClientCall(quint64 callId, const QByteArray &callingLoginHash, quint64 oldCallId,
                                        quint64 oldOtherPartyDeviceHash, const QByteArray &callExtraData)
{
    qCDebug(lcFrontendConnection) << objectName() << timeOfDay() << "sendClientCall"
                                  << " callId: " << hexId(callId) << " oldCallId: " << hexId(oldCallId)
                                  << " oldOtherPartyDeviceHash: " << oldOtherPartyDeviceHash;
    CommandStream frame(kClientCall, 0);
    // Extra data over the limit is cut without notice: of 1500 bytes the first 1024 are sent,
    // while shorter data goes out whole.
    frame << callId << callingLoginHash << oldCallId << oldOtherPartyDeviceHash
          << callExtraData.left(kMaxCallExtraDataBytes);
    writeWhenOnline(frame);
}

void FrontendConnection::processClientCallResult(quint16, QDataStream &payload)
{
    quint64 initialCallId = 0;
    quint64 result = 0;
    AnswerFields(payload) >> initialCallId >> result;
    ClientCallResultParams params;
    // The parameters follow the two leading fields in the same stream, so they are read only if
    // those were read without error. Otherwise the signal carries default-constructed parameters,
    // and receivers should look at result first.
    if (payload.status() == QDataStream::Ok)
        params = ClientCallResultParams::read(payload);
    qCDebug(lcFrontendConnection) << objectName() << "processClientCallResult" << result;
    emit callbackClientCallResult(initialCallId, result, params);
}

void FrontendConnection::processServerCall(quint16, QDataStream &payload)
{
    const ServerCallParams params = ServerCallParams::read(payload);
    qCDebug(lcFrontendConnection) << objectName() << timeOfDay() << "processServerCall"
                                  << " callId: " << hexId(params.callId) << " oldCallId: " << hexId(params.oldCallId);
    emit callbackServerCall(params);
}

void FrontendConnection::processServerCallConfirm(quint16, QDataStream &payload)
{
    quint64 callId = 0;
    quint64 result = 0;
    QHostAddress destAddress;
    qint16 destUdpPort = 0;
    quint64 calleeDeviceHash = 0;
    AnswerFields(payload) >> callId >> result >> destAddress >> destUdpPort >> calleeDeviceHash;
    qCDebug(lcFrontendConnection) << objectName() << timeOfDay() << "processServerCallConfirm" << hexId(callId)
                                  << result << destAddress << quint16(destUdpPort);
    // The signal's order differs from the wire order: the device hash is read last but passed
    // third, ahead of address and port.
    emit callbackServerCallConfirm(callId, result, calleeDeviceHash, destAddress, quint16(destUdpPort));
}

void FrontendConnection::processServerCallError(quint16, QDataStream &payload)
{
    quint64 callId = 0;
    // Signed, unlike the quint64 result codes in the other handlers, so negative codes keep their
    // sign up to the signal.
    qint64 errorCode = 0;
    AnswerFields(payload) >> callId >> errorCode;
    qCDebug(lcFrontendConnection) << objectName() << "processServerCallError" << hexId(callId) << errorCode;
    emit callbackCallError(callId, errorCode);
}

void FrontendConnection::processBreakCall(quint16, QDataStream &payload)
{
    quint64 callId = 0;
    // Only the call id is taken from the payload, so receivers get no reason, although
    // sendBreakCall sends one.
    AnswerFields(payload) >> callId;
    qCDebug(lcFrontendConnection) << objectName() << "processBreakCall" << hexId(callId);
    emit callbackBreakCall(callId);
}

void FrontendConnection::processServerUdpPacketReceived(quint16, QDataStream &payload)
{
    qint16 udpPort = 0;
    quint64 key = 0;
    AnswerFields(payload) >> udpPort >> key;
    // The port goes back to unsigned before it leaves, so receivers can compare it directly with a
    // local port number.
    emit callbackServerUdpPortCatchConfirm(quint16(udpPort), key);
}

void FrontendConnection::sendCallEstablished(quint64 callId)
{
    qCDebug(lcFrontendConnection) << objectName() << timeOfDay()
                                  << "sending call established to server. callId:" << hexId(callId);
    CommandStream frame(kCallEstablished, 8);
    frame << callId;
    writeWhenOnline(frame);
}

void FrontendConnection::sendCallUnestablished(quint64 callId)
{
    qCDebug(lcFrontendConnection) << objectName() << timeOfDay()
                                  << "sending call unestablished to server. callId:" << hexId(callId);
    CommandStream frame(kCallUnestablished, 8);
    frame << callId;
    writeWhenOnline(frame);
}

void FrontendConnection::sendBreakCall(quint64 callId, quint64 reason)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendBreakCall"
                                  << " callId: " << hexId(callId) << " reason: " << reason;
    CommandStream frame(kBreakCall, 16);
    frame << callId << reason;
    writeWhenOnline(frame);
}

void FrontendConnection::sendReadyForReceiveDirectCall(quint64 callId, const QHostAddress &ha, ushort udpPort,
                                                       quint64 resultCode)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendReadyForReceiveDirectCall" << hexId(callId) << ha << udpPort
                                  << resultCode;
    CommandStream frame(kReadyForReceiveDirectCall, 0);
    // The result code comes after address and port, which are written whatever its value, so the
    // layout is the same for every outcome.
    frame << callId << ha << portToWire(udpPort) << resultCode;
    writeWhenOnline(frame);
}

void FrontendConnection::sendClientDirectCallBackPortReady(quint64 callId, const QHostAddress &udpAddress, ushort port)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendClientDirectCallBackPortReady" << udpAddress << port;
    CommandStream frame(kClientDirectCallBackPortReady, 0);
    frame << callId << udpAddress << portToWire(port);
    writeWhenOnline(frame);
}

void FrontendConnection::sendReadyContinueOutgoingDirectCall(quint64 callId, const QHostAddress &udpAddress,
                                                             ushort port)
{
    qCDebug(lcFrontendConnection) << objectName() << timeOfDay() << "sendReadyContinueOutgoingDirectCall" << udpAddress
                                  << port;
    CommandStream frame(kReadyContinueOutgoingDirectCall, 0);
    frame << callId << udpAddress << portToWire(port);
    writeWhenOnline(frame);
}

void FrontendConnection::sendIncreaseCallTimers(quint64 callId, uint seconds)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendIncreaseCallTimers" << hexId(callId) << seconds;
    CommandStream frame(kIncreaseCallTimers, 0);
    // The cast fixes the field's type as a 32-bit value, independent of how wide uint is on the
    // platform.
    frame << callId << quint32(seconds);
    writeWhenOnline(frame);
}
