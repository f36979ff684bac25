#include "fake_call_model.h"

namespace {

QString endPointText(const CallEndPoint &endPoint)
{
    return endPoint.toString();
}

} // namespace

void FakeCallModel::startNewVoiceCall(qint64 chatId, const CallEndPoint &endPoint)
{
    log.record("startNewVoiceCall", {chatId, endPointText(endPoint)}, true);
}

void FakeCallModel::acceptVoiceCall(qint64 chatId)
{
    log.record("acceptVoiceCall", {chatId}, true);
}

void FakeCallModel::rejectVoiceCall(qint64 chatId)
{
    log.record("rejectVoiceCall", {chatId}, true);
}

void FakeCallModel::rejectVoiceCallByCallEndPoint(const CallEndPoint &endPoint)
{
    log.record("rejectVoiceCallByCallEndPoint", {endPointText(endPoint)}, true);
}

void FakeCallModel::hangup(qint64 chatId)
{
    log.record("hangup", {chatId}, true);
}

void FakeCallModel::setMicrophoneMuteForCall(qint64 chatId, bool mute)
{
    log.record("setMicrophoneMuteForCall", {chatId, mute}, true);
}

void FakeCallModel::setLoudspeakerForCall(qint64 chatId, bool on)
{
    log.record("setLoudspeakerForCall", {chatId, on}, true);
}

void FakeCallModel::rejectPeerIncomingConnection(const CallEndPoint &endPoint, CoreApi::CalledPartyReturnCode code)
{
    log.record("rejectPeerIncomingConnection", {endPointText(endPoint), int(code)}, true);
}

bool FakeCallModel::cacheIncomingCall(qint64 chatId, CallId callId, const CallEndPoint &endPoint)
{
    log.record("cacheIncomingCall", {chatId, callId, endPointText(endPoint)}, true);
    return !refuseCaching;
}

void FakeCallModel::eraseTotalMissedCount()
{
    log.record("eraseTotalMissedCount", {}, true);
}

bool FakeCallModel::checkCallActiveByEndPoint(const CallEndPoint &endPoint)
{
    return activeEndPoints.contains(endPoint);
}

bool FakeCallModel::checkCallStillActive(qint64 chatId)
{
    return activeChats.contains(chatId);
}

bool FakeCallModel::checkCallStillActiveByCallId(qint64 chatId, CallId callId)
{
    return liveCallIds.contains(chatId, callId);
}

utility::optional<quint16> FakeCallModel::callControlCode(qint64 chatId)
{
    const auto found = controlCodes.constFind(chatId);
    if (found == controlCodes.constEnd())
        return utility::optional<quint16>();
    return *found;
}

bool FakeCallModel::checkWasDeclinedBefore(CallId callId)
{
    return declinedCallIds.contains(callId);
}

utility::optional<CacheCallInfo> FakeCallModel::getCallInfoByLocalID(qint64 recordId)
{
    log.record("getCallInfoByLocalID", {recordId}, true);
    return utility::optional<CacheCallInfo>();
}

QList<qint64> FakeCallModel::getLocalCallIds(CoreApi::CallSelectType selection, int count)
{
    log.record("getLocalCallIds", {int(selection), count}, true);
    return {};
}

QList<qint64> FakeCallModel::getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count)
{
    log.record("getMoreLocalCallIds", {sinceId, int(selection), count}, true);
    return {};
}

void FakeCallModel::deleteAllCallHistoryRecords()
{
    log.record("deleteAllCallHistoryRecords", {}, true);
}

bool FakeCallModel::storeCallInHistory(CacheCallInfo &info)
{
    log.record("storeCallInHistory", {info.chatId, info.callId}, true);
    return false;
}

void FakeCallModel::getGroupCallMembers(qint64 chatId)
{
    log.record("getGroupCallMembers", {chatId}, true);
}

bool FakeCallModel::updateCallMessageId(qint64 recordId, qint64 messageId)
{
    log.record("updateCallMessageId", {recordId, messageId}, true);
    return false;
}

bool FakeCallModel::updateActiveCallMessageId(qint64 chatId, qint64 messageId)
{
    log.record("updateActiveCallMessageId", {chatId, messageId}, true);
    return false;
}

utility::optional<CacheCallInfo> FakeCallModel::getCallInfoByInitiatoGeneratedId(const QString &callId)
{
    log.record("getCallInfoByInitiatoGeneratedId", {callId}, true);
    return utility::optional<CacheCallInfo>();
}

bool FakeCallModel::deleteCallHistoryRecord(qint64 recordId)
{
    log.record("deleteCallHistoryRecord", {recordId}, true);
    return false;
}

bool FakeCallModel::deleteChatCallHistoryRecords(qint64 chatId)
{
    log.record("deleteChatCallHistoryRecords", {chatId}, true);
    return false;
}
