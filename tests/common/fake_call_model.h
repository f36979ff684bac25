#pragma once

// The call model as the calls controller asks it: every request is logged with its arguments and
// answered from what the test set; the test emits the model's signals itself.
//
//   auto calls = std::make_shared<FakeCallModel>();   not initialized: call initialize()
//   calls->activeChats << 5             checkCallStillActive(5) is true
//   calls->activeEndPoints << endPoint  checkCallActiveByEndPoint answers true for it
//   calls->liveCallIds.insert(5, 77)    checkCallStillActiveByCallId(5, 77) is true
//   calls->refuseCaching = true         cacheIncomingCall answers false
//   calls->declinedCallIds << 77        checkWasDeclinedBefore(77) is true
//   calls->controlCodes.insert(5, 1234) callControlCode(5)
//   calls->records.insert(3, info)      the history: found by local id and by call id, listed newest
//                                       local id first; storeCallInHistory adds one with the next id
//   calls->log                          each request: "startNewVoiceCall" (chat, end point text), ...
// The test's thread, which the controller shares.

#include "call_log.h"
#include "core/models/calls/call_model_interface.h"

#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QSet>

class FakeCallModel : public CallModelInterface
{
    Q_OBJECT
public:
    CallLog log;
    QSet<qint64> activeChats;
    QSet<CallEndPoint> activeEndPoints;
    QMultiHash<qint64, CallId> liveCallIds;
    QSet<CallId> declinedCallIds;
    QHash<qint64, quint16> controlCodes;
    bool refuseCaching = false;
    QMap<qint64, CacheCallInfo> records;
    qint64 nextRecordId = 100;

    void startNewVoiceCall(qint64 chatId, const CallEndPoint &endPoint) override;
    void acceptVoiceCall(qint64 chatId) override;
    void rejectVoiceCall(qint64 chatId) override;
    void rejectVoiceCallByCallEndPoint(const CallEndPoint &endPoint) override;
    void hangup(qint64 chatId) override;
    void setMicrophoneMuteForCall(qint64 chatId, bool mute) override;
    void setLoudspeakerForCall(qint64 chatId, bool on) override;
    QString getVoiceCallInternalInfo() override { return QStringLiteral("fake call model"); }
    void rejectPeerIncomingConnection(const CallEndPoint &endPoint, CoreApi::CalledPartyReturnCode code) override;
    bool cacheIncomingCall(qint64 chatId, CallId callId, const CallEndPoint &endPoint) override;
    void eraseTotalMissedCount() override;
    bool checkCallActiveByEndPoint(const CallEndPoint &endPoint) override;
    bool checkCallStillActive(qint64 chatId) override;
    bool checkCallStillActiveByCallId(qint64 chatId, CallId callId) override;
    utility::optional<quint16> callControlCode(qint64 chatId) override;
    bool checkWasDeclinedBefore(CallId callId) override;

    // The history and the group calls; each request is logged.
    utility::optional<CacheCallInfo> getCallInfoByLocalID(qint64 recordId) override;
    QList<qint64> getLocalCallIds(CoreApi::CallSelectType selection, int count) override;
    QList<qint64> getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count) override;
    void deleteAllCallHistoryRecords() override;
    bool storeCallInHistory(CacheCallInfo &info) override;
    void getGroupCallMembers(qint64 chatId) override;
    bool updateCallMessageId(qint64 recordId, qint64 messageId) override;
    bool updateActiveCallMessageId(qint64 chatId, qint64 messageId) override;
    utility::optional<CacheCallInfo> getCallInfoByInitiatoGeneratedId(const QString &callId) override;
    bool deleteCallHistoryRecord(qint64 recordId) override;
    bool deleteChatCallHistoryRecords(qint64 chatId) override;

private:
    QList<qint64> idsBelow(qint64 sinceId, CoreApi::CallSelectType selection, int count) const;
};
