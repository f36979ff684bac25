#pragma once

#include "core/models/calls/call_model_interface.h"
#include "core/models/calls/call_model_utils.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <map>
#include <memory>

class AudioInputOutputInterface;
class CallApiInterface;
class CoreThread;
class GroupCallApiInterface;
class LocalSettingsStorageInterface;
class ServiceInfoApiInterface;
namespace CoreApi {
class CoreStateGeneratedInterface;
class StateDispatcherInterface;
} // namespace CoreApi
namespace zorbel::calls {
class CallTimer;
class CallTimerSource;
} // namespace zorbel::calls
namespace zorbel::settings {
class Settings;
}

Q_DECLARE_LOGGING_CATEGORY(lcCallModel)

// The calls that are going on, one per chat, between the calls controller and the two call APIs:
// it starts outgoing calls, announces incoming ones, carries out accept, reject and hang-up, puts a
// call's encoder and player into the audio I/O, keeps the calling flags of the core state, turns two
// parties calling each other at once into one call, and writes each call's history record when it
// ends, with the missed-call count and the markers of calls that died here.
//
// A call API the core does not have yet may be given as null: the model then comes up without that
// kind of call, answering a start of it at once with Undefined.
//
// Core execution thread; the lookups of CallModelInterface that say so run on any thread.
class CallModel : public CallModelInterface, public CallModelUtils
{
    Q_OBJECT
public:
    CallModel(const std::shared_ptr<CoreThread> &thread,
              std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
              std::shared_ptr<CallApiInterface> callApi, std::shared_ptr<GroupCallApiInterface> groupCallApi,
              std::shared_ptr<LocalCallsStorageInterface> callsStorage,
              std::shared_ptr<LocalSettingsStorageInterface> settingsStorage,
              std::shared_ptr<AudioInputOutputInterface> audioInputOutput,
              std::shared_ptr<ServiceInfoApiInterface> serviceInfoApi);
    ~CallModel() override;

    // Before initialization: the cross-call timer and the model's clock (the wall clock and a
    // QTimer unless replaced).
    void setTimers(std::shared_ptr<zorbel::calls::CallTimerSource> timers);

    // The unencrypted settings, where the ringing time may be set (kRingingTimeSetting, in ms).
    void setSettings(std::shared_ptr<zorbel::settings::Settings> settings);

    // A one-to-one call that nobody answered ends after this long, on both sides: ours with
    // NoAnswer, theirs as missed.
    static constexpr int kRingingMs = 30000;
    static constexpr const char *kRingingTimeSetting = "call_ringing_timeout";
    static constexpr int kCrossCallWaitMs = 5000;
    // How long an incoming call of a cross call hung up during its wait is still refused.
    static constexpr int kCrossCallHungUpWaitMs = 2000;
    // Died markers older than this go at the next online transition.
    static constexpr qint64 kDiedMarkerLifetimeSecs = 21600;

public slots:
    void startNewVoiceCall(qint64 chatId, const CallEndPoint &endPoint) override;
    void acceptVoiceCall(qint64 chatId) override;
    void rejectVoiceCall(qint64 chatId) override;
    void rejectVoiceCallByCallEndPoint(const CallEndPoint &endPoint) override;
    void hangup(qint64 chatId) override;
    void setMicrophoneMuteForCall(qint64 chatId, bool mute) override;
    void setLoudspeakerForCall(qint64 chatId, bool on) override;
    QString getVoiceCallInternalInfo() override;
    void rejectPeerIncomingConnection(const CallEndPoint &endPoint, CoreApi::CalledPartyReturnCode code) override;
    bool cacheIncomingCall(qint64 chatId, CallId callId, const CallEndPoint &endPoint) override;
    void eraseTotalMissedCount() override;
    bool checkCallActiveByEndPoint(const CallEndPoint &endPoint) override;
    bool checkCallStillActive(qint64 chatId) override;
    bool checkCallStillActiveByCallId(qint64 chatId, CallId callId) override;
    bool deleteCallHistoryRecord(qint64 recordId) override;
    bool deleteChatCallHistoryRecords(qint64 chatId) override;
    void deleteAllCallHistoryRecords() override;
    void getGroupCallMembers(qint64 chatId) override;
    bool checkWasDeclinedBefore(CallId callId) override;
    bool updateCallMessageId(qint64 recordId, qint64 messageId) override;
    bool updateActiveCallMessageId(qint64 chatId, qint64 messageId) override;
    utility::optional<quint16> callControlCode(qint64 chatId) override;

public:
    utility::optional<CacheCallInfo> getCallInfoByLocalID(qint64 recordId) override;
    utility::optional<CacheCallInfo> getCallInfoByInitiatoGeneratedId(const QString &callId) override;
    QList<qint64> getLocalCallIds(CoreApi::CallSelectType selection, int count) override;
    QList<qint64> getMoreLocalCallIds(qint64 sinceId, CoreApi::CallSelectType selection, int count) override;
    bool storeCallInHistory(CacheCallInfo &info) override;

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private slots:
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state);
    void onCrossCallTimer();
    void onGroupCallMemberConnected(qulonglong callId, qlonglong groupId, const QByteArray &loginHash);
    void onGroupCallMemberDisconnected(qulonglong callId, qlonglong groupId, const QByteArray &loginHash);
    void onGroupCallEnded(qlonglong groupId);
    void onWeAreGroupCallInitiator(qlonglong groupId, const QDateTime &date);
    // Directly in the call API's emission, so the context is known before the API goes on.
    void onNewCallContextCreated(CallContextPtr context);
    void onCallbackIncomingCall(const CallEndPoint &endPoint, CallId callId,
                                const utility::optional<QDateTime> &startDate);

private:
    using WeakContext = std::weak_ptr<CallContextInterface>;

    // The per-call connections, each bound to the call that speaks.
    void connectContext(const CallContextPtr &context);
    void onStartNewVoiceCallResult(const CallEndPoint &endPoint, CoreApi::StartNewCallResult result);
    void onStartNewVoiceCallCrossCallResult(const CallEndPoint &endPoint);
    void onCallStateVoiceChanged(const WeakContext &context, CoreApi::CallState state, CoreApi::CallState previous,
                                 CoreApi::CalledPartyReturnCode code);
    void onCallStateVoiceChanged2(const WeakContext &context, CoreApi::CallState2 state, CoreApi::CallState2 previous,
                                  CoreApi::CallError error);
    void onCallAudioDeviceRequest(const WeakContext &context);
    void onCallDied(const WeakContext &context);
    void onCallEstablished(const CallEndPoint &endPoint, CoreApi::CallState previous);

    // The ringing time of a one-to-one call, started when it rings and dropped when it leaves the
    // ringing state or dies.
    void startRingingTimer(const CallContextPtr &context);
    void dropRingingTimer(const CallContextPtr &context);
    int ringingMs() const;

    void clearCrossCall();
    bool crossCallWaitingFor(qint64 chatId) const;
    QDateTime now() const;

    // The history half.
    CacheCallInfo newHistoryRecord(bool isIncoming) const;
    void recordCallEnd(qint64 chatId, CoreApi::CalledPartyReturnCode code, const CallEndPoint &endPoint);
    void increaseMissedCount();
    void writeDiedMarker(CallId callId);
    void expireDiedMarkers();
    static QString diedMarkerKey(CallId callId);

    std::shared_ptr<LocalSettingsStorageInterface> localSettingsStorage_;
    const QString settingsSection_;
    std::shared_ptr<CallApiInterface> callApi_;
    std::shared_ptr<GroupCallApiInterface> groupCallApi_;
    std::shared_ptr<LocalCallsStorageInterface> localCallsStorage_;
    std::shared_ptr<AudioInputOutputInterface> audioInputOutput_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;
    std::shared_ptr<ServiceInfoApiInterface> serviceInfoApi_;
    CallsMap callsMap_;
    bool isOnline_ = false;
    // The pending cross call: the chat whose incoming call is awaited (0: none), until when, and
    // whether the user hung up meanwhile.
    struct AutoAcceptParams
    {
        qint64 chatId = 0;
        QDateTime validUntil;
        bool hungUp = false;
    } autoAcceptParams;
    std::shared_ptr<zorbel::calls::CallTimerSource> timers_;
    std::unique_ptr<zorbel::calls::CallTimer> crossCallTimer_;
    std::shared_ptr<zorbel::settings::Settings> settings_;
    // Each ringing call's timer, by the context it was started for.
    std::map<const CallContextInterface *, std::unique_ptr<zorbel::calls::CallTimer>> ringingTimers_;
};
