/*
 * Keeps the calls in callsMap_ and turns what their contexts signal into state flags, audio
 * changes, history records and signals addressed by chat id. A party is tied to its chat first, by
 * startNewVoiceCall or cacheIncomingCall; onNewCallContextCreated then adds the context and wires
 * its signals, and onCallDied takes the entry out. The state handlers find the chat id through
 * that entry, so it has to exist before the call does. Beside the map, autoAcceptParams with its
 * timer holds the one cross call being waited for, and ringingTimers_ ends calls nobody answers.
 */
#include "core/models/calls/call_model.h"

#include "core/api/calls/call_api_interface.h"
#include "core/api/calls/group_call_api_interface.h"
#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/network/directconnection/call_timers.h"
#include "core/rtaudio/audio_interfaces.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/local_settings_storage_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/settings/settings.h"

#include <mutex>

// The same category name as the call history model uses, so one logging rule covers both.
Q_LOGGING_CATEGORY(lcCallModel, "c.calls.md")

using CoreApi::CallDirection;
using CoreApi::CalledPartyReturnCode;
using CoreApi::CallError;
using CoreApi::CallState;
using CoreApi::CallState2;
using CoreApi::StartNewCallResult;

namespace {

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The two call APIs, the audio I/O and the service info API may be null, and their users check for
// it. The calls storage, the settings storage and the state dispatcher are required by
// doInitialize.
CallModel::CallModel(const std::shared_ptr<CoreThread> &thread,
                     std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
                     std::shared_ptr<CallApiInterface> callApi, std::shared_ptr<GroupCallApiInterface> groupCallApi,
                     std::shared_ptr<LocalCallsStorageInterface> callsStorage,
                     std::shared_ptr<LocalSettingsStorageInterface> settingsStorage,
                     std::shared_ptr<AudioInputOutputInterface> audioInputOutput,
                     std::shared_ptr<ServiceInfoApiInterface> serviceInfoApi)
    : localSettingsStorage_(std::move(settingsStorage))
    , settingsSection_(QStringLiteral("CallModel"))
    , callApi_(std::move(callApi))
    , groupCallApi_(std::move(groupCallApi))
    , localCallsStorage_(std::move(callsStorage))
    , audioInputOutput_(std::move(audioInputOutput))
    , stateDispatcher_(std::move(stateDispatcher))
    , serviceInfoApi_(std::move(serviceInfoApi))
    , timers_(zorbel::calls::qtCallTimers())
{
    if (thread)
        moveToThread(thread.get());
}

CallModel::~CallModel() = default;

// Belongs before initialization: doInitialize makes crossCallTimer_ from this source, and timers
// already made stay with the old one.
void CallModel::setTimers(std::shared_ptr<zorbel::calls::CallTimerSource> timers)
{
    timers_ = std::move(timers);
}

void CallModel::setSettings(std::shared_ptr<zorbel::settings::Settings> settings)
{
    settings_ = std::move(settings);
}

// Falls back to kRingingMs without settings, with settings not yet initialized and for a value
// that is not positive: a stored 30000 gives 30000, a stored 0 or -5 gives kRingingMs.
int CallModel::ringingMs() const
{
    if (!settings_ || !settings_->isInitialized())
        return kRingingMs;
    const int ms = settings_->getValue<int>(QLatin1String(kRingingTimeSetting), kRingingMs);
    return ms > 0 ? ms : kRingingMs;
}

void CallModel::startRingingTimer(const CallContextPtr &context)
{
    // One timer for each context: a ringing state reported twice does not extend the time. Group
    // calls get no limit.
    if (context->callEndPoint().kind() != SingleUserCall || ringingTimers_.count(context.get()) != 0)
        return;
    // The timer holds the call weakly, so waiting for an answer does not keep a finished call in
    // memory.
    const WeakContext weak = context;
    std::unique_ptr<zorbel::calls::CallTimer> timer = timers_->makeTimer(this, true, [this, weak] {
        const CallContextPtr ringing = weak.lock();
        if (!ringing)
            return;
        // Asked anew when the timer fires, since the call may have been answered or have ended
        // while the time-out was on its way.
        const CallState state = ringing->state();
        if (!ringing->alive() || (state != CallState::Outgoing && state != CallState::Incoming))
            return;
        qCDebug(lcCallModel).noquote() << objectName() << "nobody answered the call within" << ringingMs()
                                       << "ms, chatId:" << callsMap_.getChatIdOf(ringing->callEndPoint()).value_or(0);
        // The caller's end tells the relay, and through it the server, which stops the callee's
        // ringing; the callee's end is a missed call.
        ringing->die(state == CallState::Outgoing ? CalledPartyReturnCode::NoAnswer : CalledPartyReturnCode::NoError);
    });
    timer->start(ringingMs());
    ringingTimers_[context.get()] = std::move(timer);
}

// The key is the bare address of the context, so the entry has to go with the call. Left behind,
// it would make startRingingTimer skip a later context created at the same address.
void CallModel::dropRingingTimer(const CallContextPtr &context)
{
    ringingTimers_.erase(context.get());
}

bool CallModel::doInitialize()
{
    // A call API that is not there is left out (see the class comment); one that is there must be up.
    const bool ready = (!callApi_ || dependenciesReady(callApi_))
        && (!groupCallApi_ || dependenciesReady(groupCallApi_))
        && dependenciesReady(localCallsStorage_, localSettingsStorage_, stateDispatcher_);
    if (!ready)
        return false;
    if (!callApi_)
        qCWarning(lcCallModel).noquote() << objectName() << "no call API: one-to-one calls are off";
    if (!groupCallApi_)
        qCWarning(lcCallModel).noquote() << objectName() << "no group call API: group calls are off";

    // Connections are made only after the checks above, so an initialization refused there leaves
    // none behind.
    connections_.append(stateDispatcher_->connectState(this, &CallModel::onStateChanged));
    const auto connectCallApi = [this](CallApiInterface *api) {
        connections_.append(
            connect(api, &CallApiInterface::callbackIncomingCall, this, &CallModel::onCallbackIncomingCall));
        // Direct, so the context is in the map and wired before the API goes on from its emit, and
        // its first signals find their handlers. The handler runs on the emitting thread, which
        // need not be the model's; it takes the map's lock for that.
        connections_.append(connect(api, &CallApiInterface::callbackNewCallContextCreated, this,
                                    &CallModel::onNewCallContextCreated, Qt::DirectConnection));
    };
    if (callApi_)
        connectCallApi(callApi_.get());
    if (groupCallApi_) {
        GroupCallApiInterface *group = groupCallApi_.get();
        connectCallApi(group);
        connections_.append(connect(group, &GroupCallApiInterface::callbackGroupCallMemberConnected, this,
                                    &CallModel::onGroupCallMemberConnected));
        connections_.append(connect(group, &GroupCallApiInterface::callbackGroupCallMemberDisconnected, this,
                                    &CallModel::onGroupCallMemberDisconnected));
        // Queued, so that the call is ended after the API has left its emit and not from inside
        // it.
        connections_.append(connect(group, &GroupCallApiInterface::callbackGroupCallEnded, this,
                                    &CallModel::onGroupCallEnded, Qt::QueuedConnection));
        connections_.append(connect(group, &GroupCallApiInterface::callbackWeAreGroupCallInitiator, this,
                                    &CallModel::onWeAreGroupCallInitiator));
        // Signal to signal: the list goes out unchanged, under the id the group call API gave it.
        connections_.append(connect(group, &GroupCallApiInterface::callbackGroupCallActiveMembers, this,
                                    &CallModelInterface::callbackGroupCallActiveMembers));
    }
    connections_.append(connect(localCallsStorage_.get(), &LocalCallsStorageInterface::callbackCallHistoryRecordDeleted,
                                this, &CallModelInterface::callbackCallHistoryRecordDeleted));

    // Made at initialization, so that it comes from the source setTimers has put in place.
    crossCallTimer_ = timers_->makeTimer(this, true, [this] { onCrossCallTimer(); });
    return CallModelInterface::doInitialize();
}

void CallModel::doDeinitialize()
{
    // The timers go before the map, so none of them is left to fire for a call that is being
    // dropped.
    ringingTimers_.clear();
    callsMap_.clear();
    if (crossCallTimer_)
        crossCallTimer_->stop();
    crossCallTimer_.reset();
    // Back to offline, so that the first online state after another initialization counts as a
    // change and runs expireDiedMarkers again.
    isOnline_ = false;
    CallModelInterface::doDeinitialize();
}

// Reads the clock of the timer source, so that deadlines and timers follow the same time, also
// when setTimers has replaced the source.
QDateTime CallModel::now() const
{
    return QDateTime::fromMSecsSinceEpoch(timers_->nowMs());
}

void CallModel::onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state)
{
    if (!state)
        return;
    const bool online = state->isOnlineState();
    // State changes of other kinds arrive here too, and only a flip of the online flag counts:
    // offline to online runs expireDiedMarkers once, a second online state does nothing.
    if (online == isOnline_)
        return;
    isOnline_ = online;
    if (online)
        expireDiedMarkers();
}

// Returns to the idle state, chat id 0 and an invalid deadline, in which crossCallWaitingFor
// answers false for every chat.
void CallModel::clearCrossCall()
{
    if (crossCallTimer_)
        crossCallTimer_->stop();
    autoAcceptParams.chatId = 0;
    autoAcceptParams.hungUp = false;
    autoAcceptParams.validUntil = QDateTime();
}

// The deadline is compared with the clock besides having a timer, as a timer can fire late. A wait
// that was hung up counts as well; onCallbackIncomingCall looks at hungUp to choose between
// accepting and rejecting.
bool CallModel::crossCallWaitingFor(qint64 chatId) const
{
    return autoAcceptParams.validUntil.isValid() && autoAcceptParams.validUntil > now() && autoAcceptParams.chatId != 0
        && autoAcceptParams.chatId == chatId;
}

void CallModel::startNewVoiceCall(qint64 chatId, const CallEndPoint &endPoint)
{
    qCDebug(lcCallModel).noquote() << objectName()
                                   << QStringLiteral("callsDebug startNewVoiceCall callEndPoint: ")
            + endPoint.toString();
    // The user has moved on to a new call; an older wait left in place could still accept a call
    // without asking.
    clearCrossCall();

    if (const CallContextPtr existing = callsMap_.getCallByChatId(chatId)) {
        // Calling a party whose own call is ringing here means answering it: the ringing context
        // is accepted, and no second one is made.
        if (existing->contextType() == CallContextType::Incoming && existing->state() == CallState::Incoming) {
            qCDebug(lcCallModel).noquote()
                << objectName() << "startNewVoiceCall answers the ringing call of chatId:" << chatId;
            stateDispatcher_->setRingingState(false);
            stateDispatcher_->setStartingNewCallState(false);
            stateDispatcher_->setStartingNewGroupCallState(false);
            stateDispatcher_->setCallInProcessState(true);
            existing->accept();
            return;
        }
        qCWarning(lcCallModel).noquote() << objectName() << "We already have call with such chatId, how could that be?";
    }

    const bool single = endPoint.kind() == SingleUserCall;
    // The group call API is a call API as well, so one pointer serves both kinds from here on.
    CallApiInterface *api = single ? callApi_.get() : static_cast<CallApiInterface *>(groupCallApi_.get());
    // A missing API and an end point of a third kind are answered with Undefined before the map or
    // a state flag is touched, so there is nothing to undo.
    if (!api || (!single && endPoint.kind() != GroupCall)) {
        qCWarning(lcCallModel).noquote() << objectName() << "startNewVoiceCall: no call API for" << endPoint.toString();
        emit callbackStartNewVoiceCallResult(chatId, StartNewCallResult::Undefined);
        return;
    }

    {
        // Cached before the API is asked: the new context is announced by a direct call, possibly
        // from within startNewVoiceCall below, and its handlers look up the chat id through this
        // entry.
        const std::lock_guard<std::recursive_mutex> locker(callsMap_.lock());
        callsMap_.cacheCall(chatId, endPoint);
    }
    if (single)
        stateDispatcher_->setStartingNewCallState(true);
    else
        stateDispatcher_->setStartingNewGroupCallState(true);
    // The argument tells whether the call is incoming, as in onNewCallContextCreated. The chat id
    // is added by hand, because newHistoryRecord is not given it.
    CacheCallInfo record = newHistoryRecord(false);
    record.chatId = chatId;
    callsMap_.upsertCallInfo(endPoint, record);

    api->startNewVoiceCall(endPoint);

    if (serviceInfoApi_)
        serviceInfoApi_->addAnalyticsEvent(CoreApi::AnalyticsEventType::VoiceCallStarted,
                                           single ? QStringLiteral("{\"Call Type\": \"Single\"}")
                                                  : QStringLiteral("{\"Call Type\": \"Group\"}"),
                                           QString());
}

void CallModel::onNewCallContextCreated(CallContextPtr context)
{
    if (!context)
        return;
    const CallEndPoint endPoint = context->callEndPoint();
    if (context->contextType() == CallContextType::Incoming && endPoint.kind() == SingleUserCall) {
        if (const CallContextPtr existing = callsMap_.getCallByEndPoint(endPoint)) {
            // The new call wins only against our own call that is still Outgoing and has no call
            // definition. If we call A and A's call arrives at that point, ours gives way; if A
            // already has an incoming call here, or ours is Established, the new one is refused.
            if (existing->contextType() == CallContextType::Incoming || existing->state() != CallState::Outgoing
                || existing->hasCallDefinition()) {
                // The refused context has been neither put in the map nor wired, so its death does
                // not reach onCallDied and leaves the running call's flags and audio alone.
                context->die(CalledPartyReturnCode::Busy);
                return;
            }
            // Both parties called each other before either heard of the other: our call gives way
            // to theirs, which is taken without ringing.
            existing->dieSilent(CalledPartyReturnCode::NoError);
            // Read by onCallbackIncomingCall, which accepts the call on this mark and then clears
            // it.
            context->autoAccept() = true;
            qCDebug(lcCallModel).noquote()
                << objectName()
                << "cross call: our outgoing call gave way, entry kept:" << boolText(callsMap_.contains(endPoint));
        }
    }

    callsMap_.upsertCallInfo(endPoint, newHistoryRecord(context->contextType() == CallContextType::Incoming));
    {
        const std::lock_guard<std::recursive_mutex> locker(callsMap_.lock());
        callsMap_.upsertCallCtx(endPoint, context);
    }
    connectContext(context);

    // Silent for both forms of a cross call: the one our outgoing call has just given way to, and
    // the one awaited after our call has ended.
    bool silent = context->autoAccept();
    if (!silent) {
        const utility::optional<qint64> chatId = callsMap_.getChatIdOf(endPoint);
        silent = chatId && crossCallWaitingFor(*chatId);
    }
    // Comes last, when the entry and the signal connections are in place, so that a state reported
    // from here on finds its handler and its chat id.
    context->markInitialState(silent);
}

void CallModel::connectContext(const CallContextPtr &context)
{
    CallContextInterface *source = context.get();
    // The lambdas hold the context weakly: a strong pointer kept in the context's own connections
    // would never let it be freed. With the model as receiver they run on the model's thread,
    // whichever thread the context emits from.
    const WeakContext weak = context;
    const CallEndPoint endPoint = context->callEndPoint();
    connect(source, &CallContextInterface::callbackStateVoiceChanged, this,
            [this, weak](CallState state, CallState previous, CalledPartyReturnCode code) {
                onCallStateVoiceChanged(weak, state, previous, code);
            });
    connect(source, &CallContextInterface::callbackStateVoiceChanged2, this,
            [this, weak](CallState2 state, CallState2 previous, CallError error) {
                onCallStateVoiceChanged2(weak, state, previous, error);
            });
    connect(source, &CallContextInterface::sigRequestAudioDevice, this,
            [this, weak] { onCallAudioDeviceRequest(weak); });
    connect(source, &CallContextInterface::callbackDied, this, [this, weak] { onCallDied(weak); });
    // Bound to the party and not to the context: the handler takes the call the map holds for that
    // party when the result arrives.
    connect(source, &CallContextInterface::callbackStartNewVoiceCallResult, this,
            [this, endPoint](StartNewCallResult result) { onStartNewVoiceCallResult(endPoint, result); });
    connect(source, &CallContextInterface::callbackStartNewVoiceCallCrossCallResult, this,
            [this, endPoint] { onStartNewVoiceCallCrossCallResult(endPoint); });
}

// An announced call ends in one of four ways: accepted as the cross call marked at its creation,
// settled as the awaited one, ignored because it was refused as busy, or rung.
void CallModel::onCallbackIncomingCall(const CallEndPoint &endPoint, CallId callId,
                                       const utility::optional<QDateTime> &startDate)
{
    const utility::optional<qint64> chatId = callsMap_.getChatIdOf(endPoint);
    qCDebug(lcCallModel).noquote() << objectName() << "callsDebug onCallbackIncomingCall chatId:" << chatId.value_or(0)
                                   << "cross call chatId:" << autoAcceptParams.chatId;
    if (const CallContextPtr context = callsMap_.getCallByEndPoint(endPoint)) {
        if (context->autoAccept()) {
            qCDebug(lcCallModel).noquote() << objectName() << "onCallbackIncomingCall accepts the cross call";
            // Cleared before accepting, so that a repeated announcement is not accepted a second
            // time.
            context->autoAccept() = false;
            context->accept();
            return;
        }
        if (chatId && crossCallWaitingFor(*chatId)) {
            const bool hungUp = autoAcceptParams.hungUp;
            qCDebug(lcCallModel).noquote() << objectName() << "onCallbackIncomingCall takes the awaited cross call,"
                                           << (hungUp ? "hung up: rejects it" : "accepts it");
            // The user hung up while the other party's call was still on its way, so it is refused
            // without ringing.
            if (hungUp)
                context->reject(CalledPartyReturnCode::Rejected);
            else
                context->accept();
            clearCrossCall();
            return;
        }
        // The call API rings even for a call this model refused as busy a moment ago; the party's
        // call in the table is another one, which must neither ring again nor be refused itself.
        if (context->callId() != utility::optional<CallId>(callId)) {
            qCDebug(lcCallModel).noquote()
                << objectName() << "onCallbackIncomingCall: a call refused as busy, callId:" << callId;
            return;
        }
    }
    stateDispatcher_->setRingingState(true);
    emit callbackIncomingCall(endPoint, callId, startDate);
}

// Our call met the other party's call to us. Nothing is reported as ended yet: their call is
// awaited for kCrossCallWaitMs, and onCrossCallTimer reports the failure if it does not come.
void CallModel::onStartNewVoiceCallCrossCallResult(const CallEndPoint &endPoint)
{
    qCDebug(lcCallModel).noquote() << objectName()
                                   << QStringLiteral("callsDebug CallModel onStartNewVoiceCallCrossCallResult callId: ")
            + endPoint.toString();
    const utility::optional<qint64> chatId = callsMap_.getChatIdOf(endPoint);
    if (!chatId)
        return;
    // The deadline and the timer below get the same span: the first turns away a call that comes
    // too late, the second ends the wait when none comes.
    autoAcceptParams.validUntil = now().addMSecs(kCrossCallWaitMs);
    autoAcceptParams.chatId = *chatId;
    autoAcceptParams.hungUp = false;
    if (crossCallTimer_)
        crossCallTimer_->start(kCrossCallWaitMs);
}

void CallModel::onCrossCallTimer()
{
    qCDebug(lcCallModel).noquote() << objectName() << "callsDebug onCrossCallTimer chatId:" << autoAcceptParams.chatId
                                   << "hung up:" << boolText(autoAcceptParams.hungUp);
    const qint64 chatId = autoAcceptParams.chatId;
    // A hang-up during the wait has reported the end already.
    if (chatId != 0 && !autoAcceptParams.hungUp) {
        // The end is signalled by hand, in both forms of the state signal, with the previous
        // states of an outgoing call that was still connecting.
        emit callbackStateVoiceChanged(chatId, CallState::Outgoing, CallState::NoConnection,
                                       CalledPartyReturnCode::NetworkError);
        emit callbackStateVoiceChanged2(CallDirection::Outgoing, CallState2::Connecting, CallState2::RingingFailed,
                                        CallError::NetworkError, chatId);
    }
    clearCrossCall();
}

void CallModel::onStartNewVoiceCallResult(const CallEndPoint &endPoint, StartNewCallResult result)
{
    qCDebug(lcCallModel).noquote() << objectName()
                                   << QStringLiteral("callsDebug CallModel onStartNewVoiceCallResult callId: ")
            + endPoint.toString() + QStringLiteral(" errorCode: ") + CoreApi::callEnumName(result);
    const CallContextPtr context = callsMap_.getCallByEndPoint(endPoint);
    if (!context)
        return;
    // Ok and PushSent leave the call running, and another result ends it. Ok and failures are
    // passed on to the listeners, while PushSent is kept from them.
    if (result != StartNewCallResult::Ok && result != StartNewCallResult::PushSent)
        context->die(CalledPartyReturnCode::UnknownError);
    if (result == StartNewCallResult::PushSent)
        return;
    if (const utility::optional<qint64> chatId = callsMap_.getChatIdOf(endPoint))
        emit callbackStartNewVoiceCallResult(*chatId, result);
}

void CallModel::onCallStateVoiceChanged(const WeakContext &weak, CallState state, CallState previous,
                                        CalledPartyReturnCode code)
{
    const CallContextPtr context = weak.lock();
    if (!context)
        return;
    const CallEndPoint endPoint = context->callEndPoint();
    const utility::optional<qint64> chatId = callsMap_.getChatIdOf(endPoint);
    // Without a chat id the signal has no address, so the timer, the record and the signal are all
    // left out.
    if (!chatId)
        return;
    // These are the two ringing states. Leaving them for another state drops the timer, so it
    // cannot end a call that was answered.
    if (state == CallState::Outgoing || state == CallState::Incoming)
        startRingingTimer(context);
    else
        dropRingingTimer(context);
    switch (state) {
    case CallState::Established:
        onCallEstablished(endPoint, previous);
        break;
    // The ringing is announced by callbackIncomingCall, so this state is not emitted as well.
    case CallState::Incoming:
        return;
    case CallState::NoConnection:
        // On the called side these three codes are no errors. An incoming call that ends with
        // Rejected is recorded and reported as NoError, while an outgoing one keeps Rejected. The
        // change comes before recordCallEnd, so that the history and the signal agree.
        if (context->contextType() == CallContextType::Incoming
            && (code == CalledPartyReturnCode::Busy || code == CalledPartyReturnCode::Rejected
                || code == CalledPartyReturnCode::NoAnswer))
            code = CalledPartyReturnCode::NoError;
        recordCallEnd(*chatId, code, endPoint);
        break;
    default:
        break;
    }
    // The previous state goes first here, while the context's own signal gives the new state
    // first.
    emit callbackStateVoiceChanged(*chatId, previous, state, code);
}

void CallModel::onCallEstablished(const CallEndPoint &endPoint, CallState previous)
{
    stateDispatcher_->setStartingNewCallState(false);
    stateDispatcher_->setStartingNewGroupCallState(false);
    stateDispatcher_->setCallInProcessState(true);
    // The context keeps the user's choices, and they are put back into the device once the link
    // has been restored.
    if (previous == CallState::Reconnecting && audioInputOutput_) {
        if (const CallContextPtr context = callsMap_.getCallByEndPoint(endPoint)) {
            audioInputOutput_->setLoudSpeaker(context->isLoudspeaker());
            audioInputOutput_->setMicMuted(context->isMicrophoneMute());
        }
    }
    // Only the step from Establishing sets the time. A call that returns from Reconnecting keeps
    // the time it was first established.
    if (previous == CallState::Establishing) {
        // Held over both the read and the write, or a change another thread made to the record in
        // between would be overwritten.
        const std::lock_guard<std::recursive_mutex> locker(callsMap_.lock());
        if (utility::optional<CacheCallInfo> record = callsMap_.getCallInfo(endPoint)) {
            record->establishedTime = now();
            callsMap_.upsertCallInfo(endPoint, *record);
        }
    }
}

// Only adds the direction and the chat id and passes the state on. The flags, the ringing timer
// and the history depend on onCallStateVoiceChanged. Here too the previous state moves to the
// front.
void CallModel::onCallStateVoiceChanged2(const WeakContext &weak, CallState2 state, CallState2 previous,
                                         CallError error)
{
    const CallContextPtr context = weak.lock();
    if (!context)
        return;
    const utility::optional<qint64> chatId = callsMap_.getChatIdOf(context->callEndPoint());
    if (!chatId)
        return;
    const CallDirection direction
        = context->contextType() == CallContextType::Incoming ? CallDirection::Incoming : CallDirection::Outgoing;
    emit callbackStateVoiceChanged2(direction, previous, state, error, *chatId);
}

void CallModel::onCallAudioDeviceRequest(const WeakContext &weak)
{
    const CallContextPtr context = weak.lock();
    if (!context)
        return;
    // What the call set up in them on its thread (CallContextInterface::requestAudioDevice).
    zorbel::tsanAcquire(context.get());
    // The call's objects replace a voice message's, which the audio I/O hands to nobody.
    const bool installed = audioInputOutput_
        && audioInputOutput_->setInputProcessorAndPlayer(context->inputProcessor(), OnReplaceInputProcessor(),
                                                         context->player(), OnReplacePlayer());
    // Reached without an audio I/O as well: a call that cannot get its sound is ended instead of
    // going on in silence.
    if (!installed) {
        qCWarning(lcCallModel).noquote() << objectName() << "the call's audio could not be installed";
        context->die(CalledPartyReturnCode::AudioFailed);
        return;
    }
    // Both settings may have been changed before the device was there. They are applied before
    // setActive, so that the sound starts with them.
    audioInputOutput_->setLoudSpeaker(context->isLoudspeaker());
    audioInputOutput_->setMicMuted(context->isMicrophoneMute());
    audioInputOutput_->setActive(true, true);
    // Marks this call as the one that uses the device. onCallDied releases the device only for a
    // marked call, so a call that ended before getting its audio leaves it alone.
    context->setAudioDeviceSet();
}

void CallModel::onCallDied(const WeakContext &weak)
{
    const CallContextPtr context = weak.lock();
    if (!context)
        return;
    const std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state = stateDispatcher_->getCurrentState();
    const utility::optional<CallId> callId = context->callId();
    // A marker is made from the call's id, which a call that died early may not have, and is
    // written only while the state reports the container open.
    if (state && state->isContainerOpenState() && callId)
        writeDiedMarker(*callId);
    if (context->isAudioDeviceSet() && audioInputOutput_) {
        // The call's objects are taken out before the device is switched off, so that the audio
        // I/O does not go on using those of a dead call.
        audioInputOutput_->setInputProcessor(nullptr, OnReplaceInputProcessor());
        audioInputOutput_->setPlayer(nullptr, OnReplacePlayer());
        audioInputOutput_->setActive(false, false);
    }
    dropRingingTimer(context);
    stateDispatcher_->setCallInProcessState(false);
    stateDispatcher_->setStartingNewCallState(false);
    stateDispatcher_->setStartingNewGroupCallState(false);
    const std::lock_guard<std::recursive_mutex> locker(callsMap_.lock());
    // A death that arrives late must not take the entry of a newer call of the same party.
    const CallContextPtr holder = callsMap_.getCallByEndPoint(context->callEndPoint());
    // If call X of a party dies after call Y has taken the entry, the holder is Y and the entry
    // stays. An entry without a context has no other owner, so it is removed.
    if (!holder || holder == context)
        callsMap_.remove(context->callEndPoint());
}

void CallModel::acceptVoiceCall(qint64 chatId)
{
    clearCrossCall();
    const CallContextPtr context = callsMap_.getCallByChatId(chatId);
    // An unknown chat leaves the state flags as they are, unlike in rejectVoiceCall, which lowers
    // them before it looks for the call.
    if (!context) {
        qCWarning(lcCallModel).noquote() << objectName() << "Unknown call";
        return;
    }
    context->accept();
    stateDispatcher_->setRingingState(false);
    stateDispatcher_->setCallInProcessState(true);
    stateDispatcher_->setRingPushRecievedState(false);
}

void CallModel::rejectVoiceCall(qint64 chatId)
{
    clearCrossCall();
    // Lowered even if no call is found: the user has refused, and the ringing must stop also when
    // there is no context to reject.
    stateDispatcher_->setRingingState(false);
    stateDispatcher_->setRingPushRecievedState(false);
    if (const CallContextPtr context = callsMap_.getCallByChatId(chatId))
        context->reject(CalledPartyReturnCode::Rejected);
    else
        qCWarning(lcCallModel).noquote() << objectName() << "Unknown call";
}

// Does what rejectVoiceCall does, for a caller that knows the party and not the chat.
void CallModel::rejectVoiceCallByCallEndPoint(const CallEndPoint &endPoint)
{
    clearCrossCall();
    stateDispatcher_->setRingingState(false);
    stateDispatcher_->setRingPushRecievedState(false);
    if (const CallContextPtr context = callsMap_.getCallByEndPoint(endPoint))
        context->reject(CalledPartyReturnCode::Rejected);
    else
        qCWarning(lcCallModel).noquote() << objectName() << "Unknown call";
}

void CallModel::hangup(qint64 chatId)
{
    qCDebug(lcCallModel).noquote() << objectName() << QStringLiteral("hangup chatId: ") + QString::number(chatId);
    // Lowered before the lookup, so the flag does not stay up when the call has already gone.
    stateDispatcher_->setCallInProcessState(false);
    if (const CallContextPtr context = callsMap_.getCallByChatId(chatId)) {
        const utility::optional<CallId> callId = context->callId();
        qCDebug(lcCallModel).noquote() << objectName()
                                       << QStringLiteral("callsDebug CallModel hangup alive:")
                + boolText(context->alive())
                + (callId ? QStringLiteral(" callId:") + QString::number(*callId) : QStringLiteral(" no callId"));
        // The context reports its end through its own signals, so none is emitted here, unlike in
        // the branch for a call that is gone.
        context->hangup();
        clearCrossCall();
        return;
    }
    // The test for 0 keeps a hang-up of chat 0 from matching an idle wait, whose chat id is 0 too.
    if (chatId != 0 && chatId == autoAcceptParams.chatId) {
        // Our call is gone already; the other party's, still on its way, is refused when it comes.
        emit callbackStateVoiceChanged(chatId, CallState::Outgoing, CallState::NoConnection,
                                       CalledPartyReturnCode::NoError);
        emit callbackStateVoiceChanged2(CallDirection::Outgoing, CallState2::Connecting, CallState2::RingingFailed,
                                        CallError::NetworkError, chatId);
        // The wait goes on with hungUp set instead of being cleared: once cleared, the other
        // party's call would ring just after the user had given up.
        autoAcceptParams.validUntil = now().addMSecs(kCrossCallHungUpWaitMs);
        autoAcceptParams.hungUp = true;
        return;
    }
    qCWarning(lcCallModel).noquote() << objectName() << "Unknown call";
    clearCrossCall();
}

void CallModel::setMicrophoneMuteForCall(qint64 chatId, bool mute)
{
    const CallContextPtr context = callsMap_.getCallByChatId(chatId);
    if (!context)
        return;
    // Stored in the context and not only in the device: onCallAudioDeviceRequest and
    // onCallEstablished read it from there when they set the device up or restore it.
    context->setMicrophoneMute(mute);
    if (audioInputOutput_)
        audioInputOutput_->setMicMuted(mute);
}

void CallModel::setLoudspeakerForCall(qint64 chatId, bool on)
{
    const CallContextPtr context = callsMap_.getCallByChatId(chatId);
    if (!context)
        return;
    // Kept in the context for the same reason as the microphone's state, and therefore also
    // accepted before the call has its audio.
    context->setLoudspeaker(on);
    if (audioInputOutput_)
        audioInputOutput_->setLoudSpeaker(on);
}

QString CallModel::getVoiceCallInternalInfo()
{
    return QStringLiteral("\U0001F47A");
}

// The ringing flag is settled even if the party has no call here. With calls of A and B ringing,
// refusing A leaves the flag up for B; refusing B as well lowers it.
void CallModel::rejectPeerIncomingConnection(const CallEndPoint &endPoint, CalledPartyReturnCode code)
{
    if (const CallContextPtr context = callsMap_.getCallByEndPoint(endPoint))
        context->dieSilent(code);
    // The refused call's ringing, which its announcement started, ends with it unless another
    // call still rings.
    if (!callsMap_.anyIncomingRings())
        stateDispatcher_->setRingingState(false);
}

// Ties the party to its chat ahead of the call itself; the context is added later by
// onNewCallContextCreated. The call id goes into the log only, and the answer is always true.
bool CallModel::cacheIncomingCall(qint64 chatId, CallId callId, const CallEndPoint &endPoint)
{
    qCDebug(lcCallModel).noquote() << objectName()
                                   << QStringLiteral(
                                          " CallModel cacheIncomingCall chatId: %1 callId: %2 callEndPoint: %3")
                                          .arg(chatId)
                                          .arg(callId)
                                          .arg(endPoint.toString());
    const std::lock_guard<std::recursive_mutex> locker(callsMap_.lock());
    callsMap_.cacheCall(chatId, endPoint);
    return true;
}

// A party that is only cached has no context yet and counts as not active.
bool CallModel::checkCallActiveByEndPoint(const CallEndPoint &endPoint)
{
    return callsMap_.getCallByEndPoint(endPoint) != nullptr;
}

bool CallModel::checkCallStillActive(qint64 chatId)
{
    return callsMap_.getCallByChatId(chatId) != nullptr;
}

// Tells calls of the same chat apart: asked for call 7 while call 9 is running, it answers false,
// as it does for a call that has no id yet.
bool CallModel::checkCallStillActiveByCallId(qint64 chatId, CallId callId)
{
    const CallContextPtr context = callsMap_.getCallByChatId(chatId);
    if (!context)
        return false;
    const utility::optional<CallId> id = context->callId();
    return id && *id == callId;
}

utility::optional<quint16> CallModel::callControlCode(qint64 chatId)
{
    const CallContextPtr context = callsMap_.getCallByChatId(chatId);
    // Reconnecting is not Established, so the code is withheld during a break of the link as well
    // as before the call is answered.
    if (!context || context->state() != CallState::Established)
        return {};
    return context->controlCode();
}

// The group's server id is made into an end point to find its chat. A group without an entry is
// passed over in silence.
void CallModel::onGroupCallMemberConnected(qulonglong, qlonglong groupId, const QByteArray &loginHash)
{
    if (const utility::optional<qint64> chatId = callsMap_.getChatIdOf(CallEndPoint(qint64(groupId))))
        emit callbackGroupCallMemberConnected(*chatId, loginHash);
}

void CallModel::onGroupCallMemberDisconnected(qulonglong, qlonglong groupId, const QByteArray &loginHash)
{
    if (const utility::optional<qint64> chatId = callsMap_.getChatIdOf(CallEndPoint(qint64(groupId))))
        emit callbackGroupCallMemberDisconnected(*chatId, loginHash);
}

// Unlike the member signals, this one carries the group's own id and goes out even if no call of
// that group is held here.
void CallModel::onGroupCallEnded(qlonglong groupId)
{
    if (const CallContextPtr context = callsMap_.getCallByEndPoint(CallEndPoint(qint64(groupId))))
        context->die(CalledPartyReturnCode::NoError);
    emit callbackGroupCallEnded(groupId);
}

void CallModel::onWeAreGroupCallInitiator(qlonglong groupId, const QDateTime &date)
{
    if (const utility::optional<qint64> chatId = callsMap_.getChatIdOf(CallEndPoint(qint64(groupId))))
        emit callbackWeAreGroupCallInitiator(*chatId, date);
}

void CallModel::getGroupCallMembers(qint64 chatId)
{
    const utility::optional<CallEndPoint> endPoint = callsMap_.getEndPointOf(chatId);
    if (!endPoint || endPoint->kind() != GroupCall) {
        // No group call this model knows of: the controller answers such a request itself.
        qCDebug(lcCallModel).noquote() << objectName() << "getGroupCallMembers: no group call of chatId:" << chatId;
        return;
    }
    const CallContextPtr context = callsMap_.getCallByEndPoint(*endPoint);
    // A known group may have no context, or one without an id. The API cannot be asked then, and
    // the answer below is an empty list.
    const utility::optional<CallId> callId = context ? context->callId() : utility::optional<CallId>();
    if (callId && groupCallApi_) {
        // The answer comes later, through the signal that doInitialize passes on.
        groupCallApi_->getGroupCallMembers(*callId, endPoint->groupChatServerId());
        return;
    }
    // Under the group's server id, as the group call API answers, so the controller can match it.
    emit callbackGroupCallActiveMembers(endPoint->groupChatServerId(), {});
}

#include "moc_call_model.cpp"
