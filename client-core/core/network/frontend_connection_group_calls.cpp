/*
 * Starts and rejects group calls, fetches their members and keys, and reports the server's call
 * notices as signals. Starting a call and listing members are matched to their answers by the
 * caller's opaque value. The two key requests carry no opaque value and use the group call id as
 * the watchdog key instead, so for one call they share a key. Notices and the reject command have
 * no watchdog. The handlers read fields strictly by position, so each read order has to follow the
 * layout of its own message.
 */
#include "core/network/answer_fields.h"
#include "core/network/frontend_connection.h"

#include <QDebug>

namespace {

constexpr quint16 kStartGroupCall = 0x0B20;
constexpr quint16 kGetGroupCallActiveMembers = 0x0B24;
constexpr quint16 kGetGroupCallEncryptionKeyResult = 0x8B25;
constexpr quint16 kRequestGroupCallEncryptionKey = 0x0B26;
constexpr quint16 kGetGroupCallServerKeys = 0x0B27;
constexpr quint16 kGroupCallReject = 0x0B30;

// What a start the connection could not complete reports as the server's group id.
constexpr qint64 kNoServerGroupId = -1;

// The server counts how long a call has run; the client places its start on its own clock.
QDateTime startedSecondsAgo(qint64 seconds)
{
    // With 90 seconds elapsed and a local time of 12:01:30, the start is 12:00:00. Time spent in
    // transit is not counted, so the result can be slightly late.
    return QDateTime::currentDateTime().addSecs(-seconds);
}

} // namespace

void FrontendConnection::sendStartGroupCall(quint64 opaqueData, qint64 groupId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendStartGroupCall" << opaqueData << groupId;
    // The trailing value fills the group id place of the callback when the request fails, so
    // listeners can tell such a start from one that carries a real id.
    sendWatchedRequest(
        opaqueData, kStartGroupCall, QStringLiteral("sendStartGroupCall"), commandTimeout, nullptr,
        &FrontendConnectionInterface::callbackStartGroupCallResult, [&](QDataStream &frame) { frame << groupId; },
        kNoServerGroupId);
}

void FrontendConnection::processStartGroupCallResult(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    qint64 resultCode = 0;
    qint64 serverGroupId = 0;
    AnswerFields(payload) >> opaque >> resultCode >> serverGroupId;
    // Stopped before the signal, so slots run when this request is no longer being timed.
    stopLongCommandWatchDog(opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processStartGroupCallResult" << opaque << resultCode
                                  << serverGroupId;
    emit callbackStartGroupCallResult(opaque, resultCode, serverGroupId);
}

void FrontendConnection::sendGetGroupCallActiveMembers(quint64 opaqueData, quint64 groupCallId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetGroupCallActiveMembers" << opaqueData << groupCallId;
    // The signal has no result: every failure is the request's ids with an empty list.
    const auto report = [this, groupCallId](quint64 opaque, quint64) {
        // The signal takes a signed id, as the answer handler reads it. The cast keeps the 64
        // bits, so a failure and a real answer name the same call in the same way.
        emit callbackGroupCallActiveMembers(opaque, qint64(groupCallId), QList<QByteArray>());
    };
    if (!startReportingWatchDog(opaqueData, QStringLiteral("sendGetGroupCallActiveMembers"), report))
        return;
    CommandStream frame(kGetGroupCallActiveMembers, 0);
    frame << opaqueData << groupCallId;
    // The same lambda serves the watchdog and the writer, so a time-out and a failed write look
    // alike to listeners.
    writeReportingFrame(opaqueData, frame, report);
}

void FrontendConnection::processGroupCallActiveMembers(quint16, QDataStream &payload)
{
    quint64 opaque = 0;
    qint64 groupCallId = 0;
    QList<QByteArray> loginHashes;
    AnswerFields(payload) >> opaque >> groupCallId >> loginHashes;
    stopLongCommandWatchDog(opaque);
    qCDebug(lcFrontendConnection) << objectName() << "processGroupCallActiveMembers" << opaque << groupCallId
                                  << "members:" << loginHashes.size();
    emit callbackGroupCallActiveMembers(opaque, groupCallId, loginHashes);
}

// The frame holds only the call id, which also serves as the watchdog key. If the watchdog does
// not start, no frame is sent. On failure the report wraps the key and the result in the same
// parameter type a real answer is read into, so listeners handle one shape.
void FrontendConnection::sendGetGroupCallServerKeys(quint64 groupCallId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendGetGroupCallServerKeys" << groupCallId;
    const auto report = [this](quint64 key, quint64 result) {
        emit callbackGroupCallServerKeys(GroupCallServerKeysParams::failure(key, result));
    };
    if (!startReportingWatchDog(groupCallId, QStringLiteral("sendGetGroupCallServerKeys"), report))
        return;
    CommandStream frame(kGetGroupCallServerKeys, 0);
    frame << groupCallId;
    writeReportingFrame(groupCallId, frame, report);
}

void FrontendConnection::processGroupCallServerKeysResult(quint16, QDataStream &payload)
{
    const GroupCallServerKeysParams params = GroupCallServerKeysParams::read(payload);
    // Whatever the result: a failed answer is an answer all the same.
    stopLongCommandWatchDog(params.groupCallId);
    qCDebug(lcFrontendConnection) << objectName() << "processGroupCallServerKeysResult" << params.groupCallId
                                  << params.resultCode;
    emit callbackGroupCallServerKeys(params);
}

// Uses the same watchdog key as sendGetGroupCallServerKeys for a given call, so a wait left open
// by one affects the other. A failure is reported with an empty encryption key and the result
// converted to the signed type of the signal.
void FrontendConnection::sendRequestGroupCallEncryptionKey(quint64 groupCallId)
{
    qCDebug(lcFrontendConnection) << objectName() << "sendRequestGroupCallEncryptionKey" << groupCallId;
    const auto report = [this](quint64 key, quint64 result) {
        emit callbackRequestGroupCallEncryptionKeyResult(key, QByteArray(), qint64(result));
    };
    if (!startReportingWatchDog(groupCallId, QStringLiteral("sendRequestGroupCallEncryptionKey"), report))
        return;
    CommandStream frame(kRequestGroupCallEncryptionKey, 0);
    frame << groupCallId;
    writeReportingFrame(groupCallId, frame, report);
}

void FrontendConnection::processRequestGroupCallEncryptionKeyResult(quint16, QDataStream &payload)
{
    qCDebug(lcFrontendConnection) << objectName() << "processRequestGroupCallEncryptionKeyResult";
    qint64 resultCode = 0;
    quint64 groupCallId = 0;
    QByteArray encryptionKey;
    // On the wire the result comes first and the call id second, unlike the start answer, where
    // the result follows the id. The signal uses yet another order: id, key, result.
    AnswerFields(payload) >> resultCode >> groupCallId >> encryptionKey;
    // A refusal is the answer too: left running, the watchdog would report a time-out for a call
    // the server already refused, and hold back the server keys of that call meanwhile.
    stopLongCommandWatchDog(groupCallId);
    emit callbackRequestGroupCallEncryptionKeyResult(groupCallId, encryptionKey, resultCode);
}

// Handles a device's request for the call's encryption key, relayed by the server. The reply goes
// out through sendGetGroupCallEncryptionKeyResult, which needs the call id, login hash and device
// hash given to the signal here.
void FrontendConnection::processGetGroupCallEncryptionKey(quint16, QDataStream &payload)
{
    quint64 groupCallId = 0;
    QByteArray loginHash;
    quint64 deviceHash = 0;
    QByteArray certPem;
    AnswerFields(payload) >> groupCallId >> loginHash >> deviceHash >> certPem;
    // Ends whatever wait is running under this call id, the key that both key requests of the call
    // use.
    stopLongCommandWatchDog(groupCallId);
    qCDebug(lcFrontendConnection) << objectName() << "processGetGroupCallEncryptionKey" << groupCallId << deviceHash;
    emit callbackGetGroupCallEncryptionKey(groupCallId, loginHash, deviceHash, certPem);
}

void FrontendConnection::sendGetGroupCallEncryptionKeyResult(quint64 groupCallId, QByteArray loginHash,
                                                             quint64 deviceHash, QByteArray encryptionKey)
{
    // The server's own question: answered whatever the client state.
    CommandStream frame(kGetGroupCallEncryptionKeyResult, 0);
    // Repeats the first three fields of the question in the same order, with the encryption key
    // where the certificate stood. They tell which call and device the key is for.
    frame << groupCallId << loginHash << deviceHash << encryptionKey;
    writeFrame(frame);
}

void FrontendConnection::sendGroupCallReject(quint64 groupCallId)
{
    CommandStream frame(kGroupCallReject, 0);
    frame << groupCallId;
    // Goes through writeWhenOnline, where the key reply above uses writeFrame. There is no
    // watchdog, so the caller is not told whether the rejection arrived.
    writeWhenOnline(frame);
}

void FrontendConnection::processGroupCallNotify(quint16, QDataStream &payload)
{
    quint64 groupCallId = 0;
    qint64 groupId = 0;
    QByteArray initiatorHash;
    qint64 seconds = 0;
    // The elapsed seconds come last, after the initiator's hash, and become a local start time
    // before listeners see them.
    AnswerFields(payload) >> groupCallId >> groupId >> initiatorHash >> seconds;
    qCDebug(lcFrontendConnection) << objectName() << "processGroupCallNotify" << groupCallId;
    emit callbackGroupCallNotify(groupCallId, groupId, initiatorHash, startedSecondsAgo(seconds));
}

void FrontendConnection::processGroupCallInitiatorNotify(quint16, QDataStream &payload)
{
    quint64 groupCallId = 0;
    qint64 groupId = 0;
    qint64 seconds = 0;
    // This layout has no initiator hash. Reading it with the layout of processGroupCallNotify
    // would take the seconds for part of a hash.
    AnswerFields(payload) >> groupCallId >> groupId >> seconds;
    qCDebug(lcFrontendConnection) << objectName() << "processGroupCallInitiatorNotify" << groupCallId;
    emit callbackGroupCallInitiatorNotify(groupCallId, groupId, startedSecondsAgo(seconds));
}

void FrontendConnection::processGroupCallMemberConnected(quint16, QDataStream &payload)
{
    qCDebug(lcFrontendConnection) << objectName() << "processGroupCallMemberConnected";
    quint64 callId = 0;
    qint64 groupId = 0;
    QByteArray loginHash;
    AnswerFields(payload) >> callId >> groupId >> loginHash;
    emit callbackGroupCallMemberConnected(callId, groupId, loginHash);
}

void FrontendConnection::processGroupCallMemberDisconnected(quint16, QDataStream &payload)
{
    quint64 callId = 0;
    qint64 groupId = 0;
    QByteArray loginHash;
    // Same layout as the connected notice: call, group, then the login hash of the member
    // concerned.
    AnswerFields(payload) >> callId >> groupId >> loginHash;
    emit callbackGroupCallMemberDisconnected(callId, groupId, loginHash);
}

void FrontendConnection::processGroupCallEndNotify(quint16, QDataStream &payload)
{
    quint64 groupCallId = 0;
    qint64 groupId = 0;
    // The notice carries no reason or duration, only the two ids that listeners need to find the
    // call.
    AnswerFields(payload) >> groupCallId >> groupId;
    emit callbackGroupCallEndNotify(groupCallId, groupId);
}
