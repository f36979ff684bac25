#pragma once

#include "core/api/calls/call_context_interface.h"
#include "core/models/calls/call_history_interface.h"
#include "core/types/call_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The core's one owner of the calls that are going on, addressed by chat id from above and by call
// end point from below, with the call history they leave behind.
//
// Core execution thread, where every signal is emitted. The lookups of running calls
// (checkCall..., callControlCode) may be called from any thread.
class CallModelInterface : public CallHistoryInterface
{
    Q_OBJECT
public:
    // Registers the metatypes the signals carry across threads.
    CallModelInterface();

    virtual void startNewVoiceCall(qint64 chatId, const CallEndPoint &endPoint) = 0;
    virtual void acceptVoiceCall(qint64 chatId) = 0;
    virtual void rejectVoiceCall(qint64 chatId) = 0;
    virtual void rejectVoiceCallByCallEndPoint(const CallEndPoint &endPoint) = 0;
    virtual void hangup(qint64 chatId) = 0;
    virtual void setMicrophoneMuteForCall(qint64 chatId, bool mute) = 0;
    virtual void setLoudspeakerForCall(qint64 chatId, bool on) = 0;
    virtual QString getVoiceCallInternalInfo() = 0;
    virtual void rejectPeerIncomingConnection(const CallEndPoint &endPoint, CoreApi::CalledPartyReturnCode code) = 0;
    // Pairs the chat with the end point before its call rings; always true.
    virtual bool cacheIncomingCall(qint64 chatId, CallId callId, const CallEndPoint &endPoint) = 0;
    virtual void eraseTotalMissedCount() = 0;
    virtual bool checkCallActiveByEndPoint(const CallEndPoint &endPoint) = 0;
    virtual bool checkCallStillActive(qint64 chatId) = 0;
    // False while the chat's call has no server call id.
    virtual bool checkCallStillActiveByCallId(qint64 chatId, CallId callId) = 0;
    virtual utility::optional<CacheCallInfo> getCallInfoByLocalID(qint64 recordId) = 0;
    virtual QList<qint64> getLocalCallIds(CoreApi::CallSelectType selection, int count) = 0;
    virtual QList<qint64> getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count) = 0;
    virtual void deleteAllCallHistoryRecords() = 0;
    // Stores the record as it stands and sets its id; announces nothing.
    virtual bool storeCallInHistory(CacheCallInfo &info) = 0;
    // Answered by callbackGroupCallActiveMembers.
    virtual void getGroupCallMembers(qint64 chatId) = 0;
    // Whether a call with that server id died here within the last hours.
    virtual bool checkWasDeclinedBefore(CallId callId) = 0;
    virtual bool updateCallMessageId(qint64 recordId, qint64 messageId) = 0;
    virtual bool updateActiveCallMessageId(qint64 chatId, qint64 messageId) = 0;
    // The code the two parties of the chat's one-to-one call can compare, while the call is
    // established; empty otherwise.
    virtual utility::optional<quint16> callControlCode(qint64 chatId) = 0;

signals:
    void callbackStartNewVoiceCallResult(qint64 chatId, CoreApi::StartNewCallResult result);
    void callbackIncomingCall(const CallEndPoint &endPoint, CallId callId,
                              const utility::optional<QDateTime> &startDate);
    void callbackStateVoiceChanged(qint64 chatId, CoreApi::CallState previous, CoreApi::CallState state,
                                   CoreApi::CalledPartyReturnCode code);
    void callbackStateVoiceChanged2(CoreApi::CallDirection direction, CoreApi::CallState2 previous,
                                    CoreApi::CallState2 state, CoreApi::CallError error, qint64 chatId);
    void callbackTotalMissedCallsCountChanged(int count);
    // Declared for the public API; nothing emits it.
    void callbackUnknownCallDroppedWithId(CallId callId);
    void callbackNewCallHistoryItem(qint64 recordId, bool isIncoming, CoreApi::CallResult result);
    void callbackNewOutgoingCallHistoryItem(const CacheCallInfo &info);
    void callbackCallHistoryRecordDeleted(qint64 recordId);
    void callbackGroupCallMemberConnected(qint64 chatId, const QByteArray &loginHash);
    void callbackGroupCallMemberDisconnected(qint64 chatId, const QByteArray &loginHash);
    // The group's server id, as the group call API answers.
    void callbackGroupCallActiveMembers(qint64 groupId, const QList<QByteArray> &loginHashes);
    void callbackGroupCallEnded(qint64 groupId);
    void callbackWeAreGroupCallInitiator(qint64 chatId, const QDateTime &date);
};
