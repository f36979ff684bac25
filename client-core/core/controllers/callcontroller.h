#pragma once

#include "core/api/calls/call_context_interface.h"
#include "core/controllers/api/calls_generated_interface.h"
#include "core/storages/local_calls_storage_interface.h"
#include "core/types/message_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CallModelInterface;
class ChatInfoInterface;
class ChatsModelInterface;
class ContactIdHashConverterInterface;
class ContactsModelInterface;
class CoreThread;
class NetworkManagerInterface;
class QHostInfo;
class UserMessagesModelInterface;

namespace zorbel::calls {
class CallTimer;
class CallTimerSource;
} // namespace zorbel::calls

namespace zorbel::settings {
class Settings;
}

namespace CoreApi {

class CoreStateGeneratedInterface;
class PlatformInterface;
class StateDispatcherInterface;

Q_DECLARE_LOGGING_CATEGORY(lcCallController)

// The public calls API over the call model. It turns chats into call end points and starts calls
// once the core is online (waiting a bounded time), passes the user's answers on, relays the call
// model's state changes, marks the one active call (holding the current network and raising the
// direct-connection thread's priority while it lasts), announces incoming calls after checking for
// a busy line and blocked or unknown callers, and keeps the calls announced by push until their
// real call arrives, ends or is rejected by a datagram to the service.
//
// Lives on the core execution thread: the slots, the handlers and the signals run there. The plain
// virtual functions of the interface run on the caller's thread.
class CallController : public CallsGeneratedInterface
{
    Q_OBJECT
public:
    // What a push told of an announced call, for showing it before the call itself arrives.
    struct CallByPushInfo_
    {
        QDateTime expiresAt;
        // 32 bytes.
        QByteArray callerSaltedHash;
    };

    // The controller's waits and the reject datagram's destination port. The settings keys below
    // override them at initialization.
    struct Timings
    {
        // How long a start waits for the core to come online.
        int startWaitMs = 10000;
        // How long after its push an announced call may still be shown early.
        int pushInfoLifeMs = 60000;
        // How long the id of an announced call that ended stays refused.
        qint64 endedPushKeepMs = 60LL * 60 * 1000;
        quint16 rejectPort = 9000;
    };
    enum GroupCallMemberAction : int { MemberConnected = 0, MemberDisconnected = 1 };

    static constexpr const char kRejectPortSetting[] = "calls_push_reject_port";
    static constexpr const char kEndedPushKeepSetting[] = "calls_ended_push_keep_ms";

    CallController(const std::shared_ptr<CoreThread> &thread, std::shared_ptr<PlatformInterface> platform,
                   std::shared_ptr<CoreThread> directConnectionThread, std::shared_ptr<CoreThread> uiInterchangeThread,
                   std::shared_ptr<StateDispatcherInterface> stateDispatcher,
                   std::shared_ptr<CallModelInterface> callModel, std::shared_ptr<ChatsModelInterface> chatsModel,
                   std::shared_ptr<UserMessagesModelInterface> userMessagesModel,
                   std::shared_ptr<ContactsModelInterface> contactsModel,
                   std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter,
                   std::shared_ptr<ChatInfoInterface> chatInfo,
                   std::shared_ptr<NetworkManagerInterface> networkManager);
    ~CallController() override;

    // Before initialization, on any thread: the source of the start timer and of the clock the
    // push expiries are measured against (QTimer and the wall clock by default), the waits, and
    // the settings table the waits are read from (none by default).
    void setTimers(std::shared_ptr<zorbel::calls::CallTimerSource> timers);
    void setTimings(const Timings &timings);
    void setSettings(std::shared_ptr<zorbel::settings::Settings> settings);

    // Any thread.
    bool checkCallStillExists(qint64 chatId) override;
    QString getVoiceCallInternalInfo() override;
    void cancelAllCallsRequests() override;
    std::shared_ptr<Disposer> requestCallRecordData(qint64 callId,
                                                    std::shared_ptr<GetCallRecordListener> listener) override;
    utility::optional<QDateTime> checkIfGroupCallExists(qint64 chatId) override;
    utility::optional<quint16> getCallControlCode(qint64 chatId) override;
    // Any thread: the record requests kept for cancelAllCallsRequests; those answered or let go
    // are dropped when the next one is made.
    int keptCallRecordRequests();

public slots:
    void startNewVoiceCall(qint64 chatId, CoreApi::CallsGeneratedInterface::StartNewCallDelegate delegate) override;
    void acceptVoiceCall(qint64 chatId) override;
    void acceptVoiceCallViaPush(QString callId) override;
    void notifyAboutCallPush(QString callId) override;
    void notifyAboutCallPush2(QString callId, QString callerSaltedHash) override;
    void notifyAboutCallEndPush2(QString callId) override;
    void rejectVoiceCall(qint64 chatId) override;
    void rejectVoiceCallViaPush(QString callId, QString key, QString calleeDevId,
                                utility::optional<QString> callEndHost) override;
    void hangup(qint64 chatId) override;
    void setMicrophoneMuteForCall(qint64 chatId, bool mute) override;
    void setLoudspeakerForCall(qint64 chatId, bool on) override;
    void eraseTotalMissedCount() override;
    void requestCallsDataVM(CoreApi::CallSelectType selectType, int count,
                            std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> listener) override;
    void requestCallsDataVMFiltered(QString filter, CoreApi::CallSelectType selectType, int count,
                                    std::shared_ptr<CoreApi::GetRecordListDataViewModelListener> listener) override;
    void requestMore(int count, std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel) override;
    void deleteCallHistoryRecord(qint64 callId) override;
    void deleteAllHistoryRecords(std::shared_ptr<CoreApi::RecordListDataViewModel> viewModel) override;
    utility::optional<CoreApi::CallRecordEntity> getCallRecordByServiceMessageData(QString data) override;
    CoreApi::CallRecordEntity getOrCreateCallRecordByServiceMessageData(QString data, qint64 messageId) override;
    void getGroupCallMembers(qint64 chatId,
                             CoreApi::CallsGeneratedInterface::GroupCallMembersDelegate delegate) override;

signals:
    void callbackNewCallHistoryItem(qlonglong callId, bool isIncoming, CoreApi::CallResult callResult);
    void callbackCallHistoryRecordInvalidated(qlonglong callId);

protected:
    bool doInitialize() override;
    void doDeinitialize() override;

private slots:
    void onStartNewVoiceCallResult(qint64 chatId, CoreApi::StartNewCallResult result);
    void onStateVoiceChanged(qint64 chatId, CoreApi::CallState previous, CoreApi::CallState state,
                             CoreApi::CalledPartyReturnCode code);
    void onStateVoiceChanged2(CoreApi::CallDirection direction, CoreApi::CallState2 previous, CoreApi::CallState2 state,
                              CoreApi::CallError error, qint64 chatId);
    void onIncomingCall(const CallEndPoint &endPoint, CallId callId, const utility::optional<QDateTime> &startDate);
    void onUnknownCallDroppedWithId(CallId callId);
    void onGroupCallMemberAction(qint64 chatId, const QByteArray &loginHash, GroupCallMemberAction action);
    void onGroupCallActiveMembers(qint64 groupServerId, const QList<QByteArray> &loginHashes);
    void onGroupCallEnded(qint64 groupServerId);
    void onWeAreGroupCallInitiator(qint64 chatId, const QDateTime &date);

private:
    using Completion = std::function<void(bool setUp)>;

    // Core state.
    void onStateChanged(const std::shared_ptr<CoreStateGeneratedInterface> &state);

    // The active call.
    void setActiveCall(qint64 chatId);
    void dropActiveCall(qint64 chatId);
    // Whether an active call runs that the call model still knows; one it has forgotten is dropped.
    bool activeCallIsLive();

    // Outgoing starts.
    utility::optional<CallEndPoint> endPointOfChat(qint64 chatId);
    void failStart(qint64 chatId, const StartNewCallDelegate &delegate);
    void onStartTimedOut(qint64 chatId, StartNewCallDelegate delegate);
    void leaveWaitingForNetwork();

    // Incoming calls.
    void onIncomingSingleCall(const QByteArray &loginHash, CallId callId);
    void onIncomingGroupCall(qint64 groupServerId, CallId callId, const QDateTime &startDate);
    void setUpSingleCall(qint64 contactId, const QByteArray &loginHash, CallId callId, Completion completion);
    void emitIncomingCall(qint64 chatId, CallId callId);
    void reportIncoming(CallState2 previous, CallState2 state, qint64 chatId);

    // Group-call members: the known contacts, then each unknown hash added as a contact in turn.
    void resolveGroupCallMembers(GroupCallMembersDelegate delegate, QList<qint64> contactIds,
                                 QList<QByteArray> unknownHashes);

    // Call service messages and the call history.
    void onChatCallService(qint64 chatId, const QString &data, const QDateTime &date, MessageType type,
                           const std::function<void(std::function<void(qint64)>)> &addMessage);
    utility::optional<CacheCallInfo> onChatCallServiceImpl(qint64 chatId, const QString &text, const QDateTime &date,
                                                           MessageType type, qint64 messageId);
    void onNewOutgoingCallHistoryItem(const CacheCallInfo &info);
    // Hands a new list of those calls to the listener on UIInterchangeThread.
    void deliverCallsList(CallSelectType selectType, const QList<qint64> &callIds,
                          const std::shared_ptr<GetRecordListDataViewModelListener> &listener);
    utility::optional<CallRecordEntity> findCallRecord(const QString &data);

    // Calls announced by push.
    void checkPushCall();
    // Shows nothing more for the shown announced call and reports that it failed.
    void failShownPushCall();
    bool isShownPushCall(CallId callId) const { return shownPushCallId_ != 0 && shownPushCallId_ == callId; }
    void forgetPendingPushCall(CallId callId);
    void subtractEndedPushCalls();
    QString acceptedRejectHost(const utility::optional<QString> &callEndHost) const;
    void rejectVoiceCallViaPushImpl(const QHostInfo &hostInfo);
    qint64 nowMs() const;

    const std::shared_ptr<PlatformInterface> platform_;
    const std::shared_ptr<CoreThread> directConnectionThread_;
    const std::shared_ptr<CoreThread> uiInterchangeThread_;
    const std::shared_ptr<ChatsModelInterface> chatsModel_;
    const std::shared_ptr<UserMessagesModelInterface> userMessagesModel_;
    const std::shared_ptr<CallModelInterface> callModel_;
    const std::shared_ptr<ContactsModelInterface> contactsModel_;
    const std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter_;
    const std::shared_ptr<ChatInfoInterface> chatInfo_;
    const std::shared_ptr<NetworkManagerInterface> networkManager_;
    const std::shared_ptr<StateDispatcherInterface> stateDispatcher_;

    QHash<qint64, StartNewCallDelegate> pendingStartDelegates_;
    utility::optional<qint64> activeCallChatId_;
    QByteArray unknownCallerHash_;
    QSet<CallId> pendingVoicePushCalls_;
    // Each ended announced call with the time its end push arrived; kept for endedPushKeepMs.
    QHash<CallId, qint64> endedVoicePushCalls_;
    QHash<CallId, CallByPushInfo_> pushCallsInfo_;
    QHash<CallId, qint64> pushCallChats_;
    std::vector<std::weak_ptr<Disposer>> callRecordRequests_;
    std::mutex callRecordRequestsMutex_;
    QString rejectCallId_;
    QString rejectKey_;
    QString rejectCalleeDevId_;
    QHash<qint64, utility::optional<GroupCallMembersDelegate>> pendingGroupCallMembers_;
    std::mutex groupCallsMutex_;
    QHash<qint64, utility::optional<QDateTime>> activeGroupCalls_;
    std::function<void()> pendingStart_;
    // The time-out of the start that waits for the network: one at a time, detached when that
    // start goes on, is hung up or is replaced.
    std::function<void()> startTimeout_;
    std::unique_ptr<zorbel::calls::CallTimer> startTimer_;
    bool online_ = false;
    bool containerOpen_ = false;
    CallId shownPushCallId_ = 0;
    qint64 shownPushCallChatId_ = 0;

    std::shared_ptr<zorbel::calls::CallTimerSource> timers_;
    std::shared_ptr<zorbel::settings::Settings> settings_;
    Timings timings_;
};

} // namespace CoreApi
