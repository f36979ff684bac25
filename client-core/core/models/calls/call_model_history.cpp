// The history half of the call model: the record each call builds while it runs, its
// classification and storage at the end, the missed-call count and the died markers.

#include "core/models/calls/call_model.h"

#include "core/state_dispatcher_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/text/stringutils.h"

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallResult;

namespace {

// The name is part of what is stored: under another spelling, the count kept so far would no
// longer be found.
const QString kMissedCountKey = QStringLiteral("TotalMissedCallsCountKey");
const QString kDiedMarkerPrefix = QStringLiteral("WasDied_");
// A call that ends busy before the server named it is still kept, under an id of its own.
constexpr int kSubstituteCallIdLength = 16;

// Lower-case hexadecimal with no prefix or padding: call id 255 becomes "ff". History records and
// died markers both use this text, so a change of format would break lookups of what is already
// stored.
QString callIdText(CallId callId)
{
    return QString::number(callId, 16);
}

// Classifies a call that was never established. For an incoming call only NoError means missed,
// the one result that raises the missed-call count in recordCallEnd; Busy or Rejected gives Failed
// there.
CallResult unansweredResult(bool isIncoming, CalledPartyReturnCode code)
{
    if (isIncoming)
        return code == CalledPartyReturnCode::NoError ? CallResult::IncomingMissed : CallResult::Failed;
    switch (code) {
    // For an outgoing call, an end without an error still means that nobody picked up, so it
    // shares the result of NoAnswer.
    case CalledPartyReturnCode::NoError:
    case CalledPartyReturnCode::NoAnswer:
        return CallResult::OutgoingNotAnswered;
    case CalledPartyReturnCode::Busy:
        return CallResult::OutgoingBusy;
    case CalledPartyReturnCode::Rejected:
        return CallResult::Declined;
    default:
        return CallResult::Failed;
    }
}

} // namespace

// A model without its storages never came up; the pass-throughs then answer as for nothing stored.

CacheCallInfo CallModel::newHistoryRecord(bool isIncoming) const
{
    CacheCallInfo record;
    // Marks a record that is not stored yet; the insert replaces it with the real id. The call id,
    // chat id, duration and result are filled in by recordCallEnd.
    record.id = -1;
    record.dateTime = now();
    record.isIncoming = isIncoming;
    return record;
}

// Finishes the record of a call and stores it. It must run while the call is still in callsMap_,
// since both the record and the context with the server's call id are read from there.
void CallModel::recordCallEnd(qint64 chatId, CalledPartyReturnCode code, const CallEndPoint &endPoint)
{
    // Done before the lookups, so the in-process state is cleared even when the table has no such
    // call.
    stateDispatcher_->setCallInProcessState(false);
    const utility::optional<CacheCallInfo> stored = callsMap_.getCallInfo(endPoint);
    const CallContextPtr context = callsMap_.getCallByEndPoint(endPoint);
    // An entry can hold a record without a context, as the two are put in separately. Such a call
    // leaves no history.
    if (!stored || !context)
        return;

    // Work goes on in a copy; the record in the table stays as it was.
    CacheCallInfo record = *stored;
    if (const utility::optional<CallId> callId = context->callId())
        record.callId = callIdText(*callId);
    record.chatId = chatId;
    // Whether the call was ever established decides how the end code is read: NoError after that
    // is an answered call, before it a missed or unanswered one.
    if (record.establishedTime) {
        // In milliseconds: a call established at 12:00:00 and ended at 12:01:30 gets 90000.
        record.duration = qint32(record.establishedTime->msecsTo(now()));
        // Rejected on an established call still counts as answered. Another code, such as Busy,
        // gives Failed in either direction.
        const bool answered = code == CalledPartyReturnCode::NoError || code == CalledPartyReturnCode::Rejected;
        record.callResult = !answered ? CallResult::Failed
            : record.isIncoming       ? CallResult::IncomingAnswered
                                      : CallResult::OutgoingAnswered;
    } else {
        record.duration = 0;
        stateDispatcher_->setRingingState(false);
        stateDispatcher_->setRingPushRecievedState(false);
        record.callResult = unansweredResult(record.isIncoming, code);
        // This needs NoError, so a call that ends Unauthorized, and is dropped further down, has
        // not been counted.
        if (record.callResult == CallResult::IncomingMissed)
            increaseMissedCount();
    }

    // The server refused us the call: nothing of it is ours to keep.
    if (code == CalledPartyReturnCode::Unauthorized)
        return;
    // With any other code a record without a call id is stored as it is, and the search for an
    // early record is skipped.
    if (code == CalledPartyReturnCode::Busy && record.callId.isEmpty())
        record.callId = stringutils::randString(kSubstituteCallIdLength);

    // The other party's call service message can come before this side's call has ended; its
    // record then stands for this call already. This side's own record replaces it and keeps its
    // link to the message, so the history holds the call once.
    const utility::optional<CacheCallInfo> early = record.callId.isEmpty()
        ? utility::optional<CacheCallInfo>()
        : localCallsStorage_->getCallInfoByInitiatoGeneratedId(record.callId);
    // The message id has to be taken over before the early record is deleted, as the new record
    // has no other source for it here.
    if (early) {
        record.messageId = early->messageId;
        localCallsStorage_->deleteCall(early->id);
    }
    // The insert comes first because it sets record.id, which the signal hands on. A failed insert
    // announces no new item.
    if (localCallsStorage_->insertCall(record))
        emit callbackNewCallHistoryItem(record.id, record.isIncoming, record.callResult);
    // Incoming calls, and calls to another kind of end point, do not raise this signal.
    if (endPoint.kind() == SingleUserCall && !record.isIncoming)
        emit callbackNewOutgoingCallHistoryItem(record);
}

void CallModel::increaseMissedCount()
{
    qint64 count = 0;
    // On success count holds the new total, not the step: with 4 stored, listeners are told 5. On
    // failure they are told nothing and keep the number they had.
    if (!localSettingsStorage_->increment(settingsSection_, kMissedCountKey, count)) {
        qCWarning(lcCallModel).noquote() << objectName() << "the missed-call count could not be increased";
        return;
    }
    emit callbackTotalMissedCallsCountChanged(int(count));
}

void CallModel::eraseTotalMissedCount()
{
    // The stored value is replaced by an invalid QVariant rather than a number, and listeners are
    // given 0 without reading it back.
    localSettingsStorage_->setValue(settingsSection_, kMissedCountKey, QVariant(), false);
    emit callbackTotalMissedCallsCountChanged(0);
}

// Call id 255 gives "WasDied_ff". Writing and checking both build the key here, so they cannot
// drift apart.
QString CallModel::diedMarkerKey(CallId callId)
{
    return kDiedMarkerPrefix + callIdText(callId);
}

void CallModel::writeDiedMarker(CallId callId)
{
    // The marker's text carries no meaning. A QVariant made from a QString is valid whatever the
    // text, and validity is what checkWasDeclinedBefore tests.
    localSettingsStorage_->setValue(settingsSection_, diedMarkerKey(callId), QVariant(QString()), true);
}

bool CallModel::checkWasDeclinedBefore(CallId callId)
{
    if (!localSettingsStorage_)
        return false;
    return localSettingsStorage_->getValue(settingsSection_, diedMarkerKey(callId)).isValid();
}

void CallModel::expireDiedMarkers()
{
    // A negative step takes addSecs back in time, so the cut-off lies one marker lifetime before
    // now.
    localSettingsStorage_->clearSectionOlderThan(settingsSection_, now().addSecs(-kDiedMarkerLifetimeSecs));
}

QList<qint64> CallModel::getLocalCallIds(CoreApi::CallSelectType selection, int count)
{
    if (!localCallsStorage_)
        return {};
    return localCallsStorage_->getLocalCallIds(selection, count);
}

QList<qint64> CallModel::getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count)
{
    if (!localCallsStorage_)
        return {};
    return localCallsStorage_->getMoreLocalCallIds(sinceId, selection, count);
}

utility::optional<CacheCallInfo> CallModel::getCallInfoByLocalID(qint64 recordId)
{
    if (!localCallsStorage_)
        return {};
    return localCallsStorage_->getCallInfoByLocalID(recordId);
}

utility::optional<CacheCallInfo> CallModel::getCallInfoByInitiatoGeneratedId(const QString &callId)
{
    if (!localCallsStorage_)
        return {};
    return localCallsStorage_->getCallInfoByInitiatoGeneratedId(callId);
}

// False stands both for a model without storage and for a delete that failed; only the second is
// logged.
bool CallModel::deleteCallHistoryRecord(qint64 recordId)
{
    if (!localCallsStorage_)
        return false;
    const bool deleted = localCallsStorage_->deleteCall(recordId);
    if (!deleted)
        qCWarning(lcCallModel).noquote() << objectName() << "deleteCallHistoryRecord failed, id=" << recordId;
    return deleted;
}

bool CallModel::deleteChatCallHistoryRecords(qint64 chatId)
{
    if (!localCallsStorage_)
        return false;
    const bool deleted = localCallsStorage_->deleteChatCalls(chatId);
    if (!deleted)
        qCWarning(lcCallModel).noquote() << objectName() << "deleteChatCallHistoryRecords failed, chatId=" << chatId;
    return deleted;
}

void CallModel::deleteAllCallHistoryRecords()
{
    if (!localCallsStorage_)
        return;
    localCallsStorage_->deleteAllCalls();
}

// The record is taken by reference so that the caller gets the id the insert gives it. No count is
// raised and no signal emitted, unlike in recordCallEnd.
bool CallModel::storeCallInHistory(CacheCallInfo &info)
{
    if (!localCallsStorage_)
        return false;
    return localCallsStorage_->insertCall(info);
}

bool CallModel::updateCallMessageId(qint64 recordId, qint64 messageId)
{
    if (!localCallsStorage_)
        return false;
    return localCallsStorage_->updateCallMessageId(recordId, messageId);
}

// Neither argument is read and nothing is written, so true does not mean that a message was
// linked. Links reach a record through updateCallMessageId or from the early record in
// recordCallEnd.
bool CallModel::updateActiveCallMessageId(qint64, qint64)
{
    return true;
}
