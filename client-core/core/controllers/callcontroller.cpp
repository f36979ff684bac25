/*
 * Connects the call model, the chats model and the core state to the controller's handlers and
 * clears their shared state again at shutdown. Initialization checks the dependencies, reads the
 * overrides from the settings, makes the connections and creates the start timer; deinitialization
 * releases the active call before it forgets the rest. A state change can release a start that
 * waits for the network, end the listed group calls or check the calls announced by push. Voice
 * states pass through here to the public signals, after the active call's network hold has been
 * updated. Incoming calls are split into group and single calls by the kind of their end point.
 */
#include "core/controllers/callcontroller.h"

#include "core/models/calls/call_model_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/models/messages/usermessagesmodel_interface.h"
#include "core/network/directconnection/call_timers.h"
#include "core/network/network_manager_interface.h"
#include "core/platform_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/settings/settings.h"

#include <QDebug>
#include <QThread>

namespace CoreApi {

Q_LOGGING_CATEGORY(lcCallController, "c.calls.cn")

CallController::CallController(
    const std::shared_ptr<CoreThread> &thread, std::shared_ptr<PlatformInterface> platform,
    std::shared_ptr<CoreThread> directConnectionThread, std::shared_ptr<CoreThread> uiInterchangeThread,
    std::shared_ptr<StateDispatcherInterface> stateDispatcher, std::shared_ptr<CallModelInterface> callModel,
    std::shared_ptr<ChatsModelInterface> chatsModel, std::shared_ptr<UserMessagesModelInterface> userMessagesModel,
    std::shared_ptr<ContactsModelInterface> contactsModel,
    std::shared_ptr<ContactIdHashConverterInterface> contactIdHashConverter,
    std::shared_ptr<ChatInfoInterface> chatInfo, std::shared_ptr<NetworkManagerInterface> networkManager)
    : CallsGeneratedInterface(true)
    , platform_(std::move(platform))
    , directConnectionThread_(std::move(directConnectionThread))
    , uiInterchangeThread_(std::move(uiInterchangeThread))
    , chatsModel_(std::move(chatsModel))
    , userMessagesModel_(std::move(userMessagesModel))
    , callModel_(std::move(callModel))
    , contactsModel_(std::move(contactsModel))
    , contactIdHashConverter_(std::move(contactIdHashConverter))
    , chatInfo_(std::move(chatInfo))
    , networkManager_(std::move(networkManager))
    , stateDispatcher_(std::move(stateDispatcher))
    , timers_(zorbel::calls::qtCallTimers())
{
    registerMetaTypes();
    // The queued connection to onIncomingCall copies its arguments through Qt's meta-type system,
    // so the end point and the optional start date are registered before that connection is made.
    qRegisterMetaType<CallEndPoint>("CallEndPoint");
    qRegisterMetaType<utility::optional<QDateTime>>("utility::optional<QDateTime>");
    setObjectName(QStringLiteral("CallController"));
    // An object can be moved only from the thread it lives on, so the constructing thread hands
    // the controller over here, after the setup above. With no thread given, it stays where it was
    // made.
    if (thread)
        moveToThread(thread.get());
}

// Defined here, not in the header, because the unique_ptr to CallTimer needs the complete type to
// delete it and the header only declares that class.
CallController::~CallController() = default;

void CallController::setTimers(std::shared_ptr<zorbel::calls::CallTimerSource> timers)
{
    // doInitialize makes the start timer from this source. A source set after that would drive
    // nowMs but not the existing timer, and a null one would break nowMs, which uses it unchecked.
    timers_ = std::move(timers);
}

void CallController::setTimings(const Timings &timings)
{
    // rejectPort and endedPushKeepMs may still be replaced from the settings in doInitialize. The
    // other two waits stay as given here.
    timings_ = timings;
}

void CallController::setSettings(std::shared_ptr<zorbel::settings::Settings> settings)
{
    // The table is read once, in doInitialize. A value changed later has no effect until the next
    // initialization.
    settings_ = std::move(settings);
}

qint64 CallController::nowMs() const
{
    return timers_->nowMs();
}

bool CallController::doInitialize()
{
    // platform_, directConnectionThread_, uiInterchangeThread_ and chatInfo_ are not part of this
    // check, so code that uses them has to allow for null. Failing here leaves no connection or
    // timer behind.
    if (!dependenciesReady(callModel_, chatsModel_, userMessagesModel_, contactsModel_, contactIdHashConverter_,
                           networkManager_, stateDispatcher_))
        return false;
    if (settings_ && settings_->isInitialized()) {
        const int port = settings_->getValue<int>(QLatin1String(kRejectPortSetting), timings_.rejectPort);
        // The port is read as an int so that its range can be tested before it is narrowed. A
        // setting of 70000 is refused and the current port kept, while a direct cast to quint16
        // would have turned it into 4464. Zero is refused too.
        if (port > 0 && port <= 0xffff)
            timings_.rejectPort = quint16(port);
        const qint64 keep = settings_->getValue<qint64>(QLatin1String(kEndedPushKeepSetting), timings_.endedPushKeepMs);
        // Zero is accepted here, unlike for the port. A negative setting such as -1 leaves the
        // current time in place.
        if (keep >= 0)
            timings_.endedPushKeepMs = keep;
    }

    CallModelInterface *model = callModel_.get();
    connections_.append(stateDispatcher_->connectState(this, &CallController::onStateChanged));
    connections_.append(connect(model, &CallModelInterface::callbackStartNewVoiceCallResult, this,
                                &CallController::onStartNewVoiceCallResult));
    // Signal to signal: the count goes out through the public interface with no handler in
    // between.
    connections_.append(connect(model, &CallModelInterface::callbackTotalMissedCallsCountChanged, this,
                                &CallsGeneratedInterface::callbackTotalMissedCallsCountChanged));
    connections_.append(
        connect(model, &CallModelInterface::callbackStateVoiceChanged, this, &CallController::onStateVoiceChanged));
    connections_.append(
        connect(model, &CallModelInterface::callbackStateVoiceChanged2, this, &CallController::onStateVoiceChanged2));
    // Queued: the call is handled once the call model's emission has returned.
    connections_.append(connect(model, &CallModelInterface::callbackIncomingCall, this, &CallController::onIncomingCall,
                                Qt::QueuedConnection));
    connections_.append(connect(model, &CallModelInterface::callbackUnknownCallDroppedWithId, this,
                                &CallController::onUnknownCallDroppedWithId));
    // This relay and the one for deleted records below also feed the call lists made by
    // deliverCallsList, which connect to the controller's signals and not to the call model.
    connections_.append(connect(model, &CallModelInterface::callbackNewCallHistoryItem, this,
                                &CallController::callbackNewCallHistoryItem));
    connections_.append(connect(model, &CallModelInterface::callbackNewOutgoingCallHistoryItem, this,
                                &CallController::onNewOutgoingCallHistoryItem));
    connections_.append(connect(chatsModel_.get(), &ChatsModelInterface::callbackChatCallService, this,
                                &CallController::onChatCallService));
    connections_.append(connect(model, &CallModelInterface::callbackCallHistoryRecordDeleted, this,
                                &CallController::callbackCallHistoryRecordInvalidated));
    // Joining and leaving share one handler, so a lambda adds the action the model's signal lacks.
    // Passing this as the context object ends the connection together with the controller.
    connections_.append(connect(model, &CallModelInterface::callbackGroupCallMemberConnected, this,
                                [this](qint64 chatId, const QByteArray &loginHash) {
                                    onGroupCallMemberAction(chatId, loginHash, MemberConnected);
                                }));
    connections_.append(connect(model, &CallModelInterface::callbackGroupCallMemberDisconnected, this,
                                [this](qint64 chatId, const QByteArray &loginHash) {
                                    onGroupCallMemberAction(chatId, loginHash, MemberDisconnected);
                                }));
    connections_.append(connect(model, &CallModelInterface::callbackGroupCallActiveMembers, this,
                                &CallController::onGroupCallActiveMembers));
    connections_.append(
        connect(model, &CallModelInterface::callbackGroupCallEnded, this, &CallController::onGroupCallEnded));
    connections_.append(connect(model, &CallModelInterface::callbackWeAreGroupCallInitiator, this,
                                &CallController::onWeAreGroupCallInitiator));

    startTimer_ = timers_->makeTimer(this, true, [this] {
        // Taken out first: the handler may arm a new start.
        const std::function<void()> timeout = std::move(startTimeout_);
        // A moved-from std::function has an unspecified content, so it is emptied explicitly.
        // Otherwise a later expiry could find something callable here.
        startTimeout_ = nullptr;
        if (timeout)
            timeout();
    });
    // The base class comes last, when the connections and the timer exist, and its answer decides
    // whether initialization succeeded.
    return CallsGeneratedInterface::doInitialize();
}

void CallController::doDeinitialize()
{
    qCDebug(lcCallController).noquote() << objectName() << " callsDebug:"
                                        << "doDeinitialize";
    pendingStartDelegates_.clear();
    // The hold and the raised priority of the active call end with the controller.
    if (activeCallChatId_) {
        // This has to run while activeCallChatId_ is still set, since the name of the network hold
        // to release is built from the chat id.
        const qint64 chatId = *activeCallChatId_;
        dropActiveCall(chatId);
    }
    activeCallChatId_.reset();
    unknownCallerHash_.clear();
    pendingVoicePushCalls_.clear();
    pushCallsInfo_.clear();
    pushCallChats_.clear();
    {
        // Record requests may be added or cancelled on any thread, so even the shutdown takes the
        // lock. The table of group calls below has its own mutex for the same reason.
        std::lock_guard<std::mutex> guard(callRecordRequestsMutex_);
        callRecordRequests_.clear();
    }
    rejectCallId_.clear();
    rejectKey_.clear();
    rejectCalleeDevId_.clear();
    pendingGroupCallMembers_.clear();
    {
        std::lock_guard<std::mutex> guard(groupCallsMutex_);
        activeGroupCalls_.clear();
    }
    // Zero means that no announced call is shown; isShownPushCall never matches while it is set.
    shownPushCallId_ = 0;
    pendingStart_ = nullptr;
    startTimeout_ = nullptr;
    // The timer is made anew by the next doInitialize, with a callback that reads startTimeout_
    // afresh.
    startTimer_.reset();
    // Both flags go back to false so that, after another initialization, the first state that is
    // online or has the container open counts as a change.
    online_ = false;
    containerOpen_ = false;
    CallsGeneratedInterface::doDeinitialize();
}

void CallController::onStateChanged(const std::shared_ptr<CoreStateGeneratedInterface> &state)
{
    if (!state)
        return;
    const bool online = state->isOnlineState();
    // Only a change counts. Two online states in a row run a waiting start once, and a state that
    // repeats offline ends no group call again.
    if (online != online_) {
        online_ = online;
        if (online && pendingStart_) {
            // The waiting time-out is detached before the start runs, so that it cannot fail a
            // start that is already going on.
            leaveWaitingForNetwork();
            // Moved to a local and cleared before the call, because the start may itself store a
            // new pendingStart_, which clearing afterwards would lose.
            const std::function<void()> start = std::move(pendingStart_);
            pendingStart_ = nullptr;
            start();
        } else if (!online) {
            // The ids are copied and the table emptied under the lock, but the signals go out
            // after it is released. The mutex is not recursive, so a directly connected slot that
            // calls checkIfGroupCallExists would otherwise deadlock.
            QList<qint64> ended;
            {
                std::lock_guard<std::mutex> guard(groupCallsMutex_);
                ended = activeGroupCalls_.keys();
                activeGroupCalls_.clear();
            }
            for (const qint64 chatId : qAsConst(ended))
                emit callbackGroupCallEnded(chatId);
        }
    }
    // Looked at after the online part: when one state brings both changes, a waiting start runs
    // before the announced calls are checked. Closing the container only updates the flag.
    const bool containerOpen = state->isContainerOpenState();
    if (containerOpen != containerOpen_) {
        containerOpen_ = containerOpen;
        if (containerOpen)
            checkPushCall();
    }
}

bool CallController::checkCallStillExists(qint64 chatId)
{
    return callModel_->checkCallStillActive(chatId);
}

QString CallController::getVoiceCallInternalInfo()
{
    return callModel_->getVoiceCallInternalInfo();
}

utility::optional<quint16> CallController::getCallControlCode(qint64 chatId)
{
    return callModel_->callControlCode(chatId);
}

utility::optional<QDateTime> CallController::checkIfGroupCallExists(qint64 chatId)
{
    std::lock_guard<std::mutex> guard(groupCallsMutex_);
    const auto found = activeGroupCalls_.constFind(chatId);
    if (found == activeGroupCalls_.constEnd())
        return utility::optional<QDateTime>();
    // The stored value is itself optional, so an entry without a date gives the caller the same
    // answer as no entry.
    return *found;
}

void CallController::setMicrophoneMuteForCall(qint64 chatId, bool mute)
{
    callModel_->setMicrophoneMuteForCall(chatId, mute);
}

void CallController::setLoudspeakerForCall(qint64 chatId, bool on)
{
    callModel_->setLoudspeakerForCall(chatId, on);
}

void CallController::eraseTotalMissedCount()
{
    callModel_->eraseTotalMissedCount();
}

// The hold is named after the chat, and dropActiveCall must build the same name to release it. If
// chat 42 is active and 57 takes over, calls_42 is released and then calls_57 is held. Setting 42
// again releases nothing and asks for calls_42 once more.
void CallController::setActiveCall(qint64 chatId)
{
    // A call that replaces another lets the other's network hold go first.
    if (activeCallChatId_ && *activeCallChatId_ != chatId)
        emit networkManager_->sigCanSwitchCurrentNetwork(QStringLiteral("calls_")
                                                         + QString::number(*activeCallChatId_));
    activeCallChatId_ = chatId;
    emit networkManager_->sigNeedHoldCurrentNetwork(QStringLiteral("calls_") + QString::number(chatId));
    if (directConnectionThread_)
        directConnectionThread_->setPriority(QThread::HighestPriority);
}

void CallController::dropActiveCall(qint64 chatId)
{
    // The end of another chat's call must not clear the mark: when 42 ends while 57 is active, 57
    // and the unknown caller's hash stay.
    if (activeCallChatId_ && *activeCallChatId_ == chatId) {
        activeCallChatId_.reset();
        unknownCallerHash_.clear();
    }
    emit networkManager_->sigCanSwitchCurrentNetwork(QStringLiteral("calls_") + QString::number(chatId));
    if (directConnectionThread_)
        directConnectionThread_->setPriority(QThread::NormalPriority);
}

// This check can change state. It catches an active call the model has stopped knowing without a
// NoConnection state having cleared it, and then releases its hold as dropActiveCall does at a
// regular end.
bool CallController::activeCallIsLive()
{
    if (!activeCallChatId_)
        return false;
    if (callModel_->checkCallStillActive(*activeCallChatId_))
        return true;
    dropActiveCall(*activeCallChatId_);
    return false;
}

void CallController::onStateVoiceChanged(qint64 chatId, CallState previous, CallState state, CalledPartyReturnCode code)
{
    qCDebug(lcCallController).noquote() << objectName() << "onStateVoiceChanged"
                                        << "callsDebug: chatId:" << chatId << "prevState:" << previous
                                        << ", newState:" << state << ", code:" << code;
    // Done before the signal, so that a directly connected slot already finds the call's mark and
    // hold gone.
    if (state == CallState::NoConnection)
        dropActiveCall(chatId);
    emit callbackStateVoiceChanged(chatId, previous, state, code);
}

void CallController::onStateVoiceChanged2(CallDirection direction, CallState2 previous, CallState2 state,
                                          CallError error, qint64 chatId)
{
    // A chat id of 0 names no chat to look up, and its state is passed on. So is the state of a
    // chat whose type cannot be read: only a confirmed group is held back.
    if (chatId != 0) {
        // Group calls tell their state on the first channel only.
        ChatType type = Single;
        ChatTypeProperties properties;
        if (chatsModel_->getChatType(chatId, type, properties) == ChatsModelResult::Ok && type == Group)
            return;
    }
    qCDebug(lcCallController).noquote() << objectName() << "onStateVoiceChanged2"
                                        << "direction:" << direction << "   chatId:" << chatId
                                        << "prevState:" << previous << ", newState:" << state << ", code:" << error;
    emit callbackStateVoiceChanged2(direction, previous, state, error, chatId);
}

void CallController::onIncomingCall(const CallEndPoint &endPoint, CallId callId,
                                    const utility::optional<QDateTime> &startDate)
{
    qCDebug(lcCallController).noquote() << objectName() << "onIncomingCall"
                                        << "callsDebug:"
                                        << "callId: " << callId;
    // The kind decides which identity the end point carries: the group's server id or the caller's
    // login hash. There is no default branch, so a compiler can warn when a new kind is added.
    switch (endPoint.kind()) {
    case GroupCall:
        // onIncomingGroupCall takes a plain date, so a group call without one ends here and the
        // optional is never read empty.
        if (!startDate) {
            DCHECK(false) << "";
            return;
        }
        onIncomingGroupCall(endPoint.groupChatServerId(), callId, *startDate);
        return;
    case SingleUserCall:
        onIncomingSingleCall(endPoint.loginHash(), callId);
        return;
    case Unset:
        return;
    }
}

} // namespace CoreApi

#include "moc_callcontroller.cpp"
