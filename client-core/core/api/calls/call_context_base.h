#pragma once

#include "core/api/calls/call_api_interface.h"
#include "core/api/calls/call_context_interface.h"
#include "core/api/calls/calls_log.h"
#include "core/network/directconnection/call_timers.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class CoreThread;

// The intervals, the running values by default; tests shorten or lengthen them.
struct CallContextIntervals
{
    int deInitializeDelayMs = 1000; // after death
};

// The state machine every call context shares: the two state values and their signals, accept,
// reject and hang-up through the call API, the one death of a context, and whenEstablished.
// The context's thread, except the groups of CallContextInterface that say any thread.
class CallContextBase : public CallContextInterface
{
    Q_OBJECT
public:
    using Intervals = CallContextIntervals;

    CallContextBase(CallEndPoint endPoint, const std::shared_ptr<CallApiInterface> &callApi,
                    const std::shared_ptr<CoreThread> &thread, CallContextType type,
                    std::shared_ptr<zorbel::calls::CallTimerSource> timers = zorbel::calls::qtCallTimers(),
                    Intervals intervals = {});
    ~CallContextBase() override;

    void setOpaque(quint64 opaque) override { opaque_ = opaque; }
    quint64 opaque() const { return opaque_; }
    const CallContextType &contextType() const override { return contextType_; }
    const CallEndPoint &callEndPoint() const override { return callEndPoint_; }
    utility::optional<CallId> callId() const override { return callId_; }
    bool isAudioDeviceSet() const override { return audioDeviceSet_; }
    void setAudioDeviceSet() override { audioDeviceSet_ = true; }

    void accept() override;
    void reject(CoreApi::CalledPartyReturnCode code) override;
    void hangup() override;
    CoreApi::CallState state() const override { return state_.load(); }
    CoreApi::CallState2 state2() const override { return state2_.load(); }
    void markInitialState(bool silent) override;
    bool alive() const override { return !died_.load(); }
    void die(CoreApi::CalledPartyReturnCode code) override { dieInternal(code, false); }
    void dieSilent(CoreApi::CalledPartyReturnCode code) override { dieInternal(code, true); }
    bool takeEndToRelay() override;
    bool takeEndToServer() override;

    void connectToFc(std::shared_ptr<FrontendConnectionInterface> connection) override;
    void setLoudspeaker(bool on) override { loudspeaker_ = on; }
    bool isLoudspeaker() const override { return loudspeaker_; }
    void setMicrophoneMute(bool mute) override { microphoneMute_ = mute; }
    bool isMicrophoneMute() const override { return microphoneMute_; }
    bool &autoAccept() override { return autoAccept_; }
    void onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state) override;
    void deInitialize() override;
    // Tells the relay when the context dies (a ContextDied record).
    void initialize() override;

    // Runs fn once the call is established: at once when it is, otherwise at the first change to
    // Established. A context that dies first never runs it.
    void whenEstablished(std::function<void()> fn);

protected:
    void setCallState(CoreApi::CallState state, CoreApi::CalledPartyReturnCode code, bool silent = false);
    void setCallState2(CoreApi::CallState2 state, CoreApi::CallError code, bool silent = false);
    void setCallId(CallId id) { callId_ = id; }
    void dieInternal(CoreApi::CalledPartyReturnCode code, bool silent);

private:
    enum class EndTeller { Unsettled, Relay, Server };
    void moveDetailedStateOnDeath(CoreApi::CalledPartyReturnCode code);
    // Any thread: the dead context holds itself until its delayed deInitialize.
    void scheduleDeInitialize(CallContextPtr self);
    // Any thread: ends that hold, once; deInitialize runs when on the context's thread.
    void releaseDeathHold();

    CallEndPoint callEndPoint_;
    std::weak_ptr<CallApiInterface> callApi_;
    CallContextType contextType_;
    utility::optional<CallId> callId_;
    bool audioDeviceSet_ = false;
    std::atomic<bool> died_ {false};
    std::atomic<EndTeller> endTeller_ {EndTeller::Unsettled};
    bool loudspeaker_ = false;
    bool microphoneMute_ = false;
    bool autoAccept_ = false;
    std::atomic<CoreApi::CallState> state_ {CoreApi::CallState::NoConnection};
    std::atomic<CoreApi::CallState2> state2_ {CoreApi::CallState2::NoConnection};
    quint64 opaque_ = 0;

    std::shared_ptr<zorbel::calls::CallTimerSource> timers_;
    Intervals intervals_;
    std::unique_ptr<zorbel::calls::CallTimer> deInitializeTimer_;
    std::mutex deathHoldLock_;
    // Keeps a dead context alive until its delayed deInitialize has run, or until its thread ends
    // first (deathHoldLock_).
    CallContextPtr deathHold_;
    QMetaObject::Connection threadEnd_;
};
