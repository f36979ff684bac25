#include "fake_call_model.h"

#include <limits>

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
    if (!records.contains(recordId))
        return utility::optional<CacheCallInfo>();
    CacheCallInfo found = records.value(recordId);
    found.id = recordId;
    return found;
}

QList<qint64> FakeCallModel::getLocalCallIds(CoreApi::CallSelectType selection, int count)
{
    log.record("getLocalCallIds", {int(selection), count}, true);
    return idsBelow(std::numeric_limits<qint64>::max(), selection, count);
}

QList<qint64> FakeCallModel::getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count)
{
    log.record("getMoreLocalCallIds", {sinceId, int(selection), count}, true);
    return idsBelow(sinceId, selection, count);
}

QList<qint64> FakeCallModel::idsBelow(qint64 sinceId, CoreApi::CallSelectType selection, int count) const
{
    QList<qint64> ids;
    for (auto record = records.constEnd(); record != records.constBegin() && ids.size() < count;) {
        --record;
        const bool taken = selection == CoreApi::CallSelectType::All
            || (selection == CoreApi::CallSelectType::Incoming && record->isIncoming)
            || (selection == CoreApi::CallSelectType::Outgoing && !record->isIncoming)
            || (selection == CoreApi::CallSelectType::Missed
                && record->callResult == CoreApi::CallResult::IncomingMissed);
        if (record.key() < sinceId && taken)
            ids.append(record.key());
    }
    return ids;
}

void FakeCallModel::deleteAllCallHistoryRecords()
{
    log.record("deleteAllCallHistoryRecords", {}, true);
    records.clear();
}

bool FakeCallModel::storeCallInHistory(CacheCallInfo &info)
{
    log.record("storeCallInHistory", {info.chatId, info.callId}, true);
    info.id = nextRecordId++;
    records.insert(info.id, info);
    return true;
}

void FakeCallModel::getGroupCallMembers(qint64 chatId)
{
    log.record("getGroupCallMembers", {chatId}, true);
}

bool FakeCallModel::updateCallMessageId(qint64 recordId, qint64 messageId)
{
    log.record("updateCallMessageId", {recordId, messageId}, true);
    if (!records.contains(recordId))
        return false;
    records[recordId].messageId = messageId;
    return true;
}

bool FakeCallModel::updateActiveCallMessageId(qint64 chatId, qint64 messageId)
{
    log.record("updateActiveCallMessageId", {chatId, messageId}, true);
    return false;
}

utility::optional<CacheCallInfo> FakeCallModel::getCallInfoByInitiatoGeneratedId(const QString &callId)
{
    log.record("getCallInfoByInitiatoGeneratedId", {callId}, true);
    for (auto record = records.constBegin(); record != records.constEnd(); ++record) {
        if (record->callId == callId) {
            CacheCallInfo found = *record;
            found.id = record.key();
            return found;
        }
    }
    return utility::optional<CacheCallInfo>();
}

bool FakeCallModel::deleteCallHistoryRecord(qint64 recordId)
{
    log.record("deleteCallHistoryRecord", {recordId}, true);
    return records.remove(recordId) > 0;
}

bool FakeCallModel::deleteChatCallHistoryRecords(qint64 chatId)
{
    log.record("deleteChatCallHistoryRecords", {chatId}, true);
    return false;
}

#include "moc_fake_call_model.cpp"
