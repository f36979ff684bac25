/*
 * Drives a call context from its first state to its delayed teardown. The coarse and the detailed
 * state are atomics changed by exchange, and the signals carry the value that the exchange
 * replaced. A death goes through dieInternal, which lets the first caller through, moves both
 * states unless it is silent, announces the death and cuts the context's signal connections. The
 * context then owns itself until a timer on its thread, or the end of that thread, releases it.
 * The call API is held weakly, so accept, reject and hangup skip it once it is gone.
 */
#include "core/api/calls/call_context_base.h"

#include "core/api/calls/relay_records.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/dcheck.h"
#include "core/utils/thread_sanitizer.h"

#include <QDataStream>
#include <QMetaObject>
#include <QThread>

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallError;
using CoreApi::CallState;
using CoreApi::CallState2;

namespace {

// None leaves the detailed state alone, IfChanged signals when the exchange replaced a different
// state, and Always signals even when the state was already the new one.
enum class DeathSignal { None, IfChanged, Always };

struct DeathMove
{
    CallState2 after;
    DeathSignal signal;
    CallError error;
};

// The detailed state a death leaves, by the detailed state before it and the death's code.
DeathMove deathMove(CallState2 before, CalledPartyReturnCode code)
{
    const DeathMove ended {CallState2::CallEnded, DeathSignal::IfChanged, CallError::NoError};
    const DeathMove ringingFailed {CallState2::RingingFailed, DeathSignal::Always, CallError::NetworkError};
    switch (before) {
    case CallState2::Connecting:
        if (code == CalledPartyReturnCode::NoError)
            return ended;
        if (code == CalledPartyReturnCode::Busy)
            return {CallState2::Busy, DeathSignal::IfChanged, CallError::NoError};
        // Rejected and NoAnswer land here too: Rejected while Connecting gives RingingFailed with
        // NetworkError, while Rejected during Ringing gives Rejected with NoError.
        return ringingFailed;
    case CallState2::Ringing:
        switch (code) {
        case CalledPartyReturnCode::NoError:
            return ended;
        case CalledPartyReturnCode::Busy:
            return {CallState2::Busy, DeathSignal::IfChanged, CallError::NoError};
        case CalledPartyReturnCode::Rejected:
            return {CallState2::Rejected, DeathSignal::IfChanged, CallError::NoError};
        case CalledPartyReturnCode::NoAnswer:
            return {CallState2::NoAnswer, DeathSignal::IfChanged, CallError::NoError};
        default:
            return ringingFailed;
        }
    // The code makes no difference to the detailed state here; listeners still get it from
    // callbackStateVoiceChanged, unless the death is silent, and from callbackDied.
    case CallState2::IncomingCall:
    case CallState2::Established:
        return ended;
    case CallState2::ConnectingToCall:
        if (code == CalledPartyReturnCode::NoError)
            return ended;
        return {CallState2::ConnectingToCallFailed, DeathSignal::IfChanged, CallError::NoError};
    case CallState2::Establishing:
        switch (code) {
        case CalledPartyReturnCode::NoError:
            return ended;
        case CalledPartyReturnCode::AudioFailed:
            return {CallState2::EstablishingAudioFailed, DeathSignal::IfChanged, CallError::NoError};
        case CalledPartyReturnCode::EncryptionFailed:
            return {CallState2::EstablishingEncryptionFailed, DeathSignal::IfChanged, CallError::NoError};
        default:
            return {CallState2::ConnectingToCallFailed, DeathSignal::IfChanged, CallError::NoError};
        }
    case CallState2::Reconnecting:
        if (code == CalledPartyReturnCode::NoError)
            return ended;
        return {CallState2::CallEnded, DeathSignal::Always, CallError::NetworkError};
    // A state without a row keeps its value, so a context that is already Busy stays Busy when it
    // dies.
    default:
        return {before, DeathSignal::None, CallError::NoError};
    }
}

} // namespace

CallContextBase::CallContextBase(CallEndPoint endPoint, const std::shared_ptr<CallApiInterface> &callApi,
                                 const std::shared_ptr<CoreThread> &thread, CallContextType type,
                                 std::shared_ptr<zorbel::calls::CallTimerSource> timers, Intervals intervals)
    : callEndPoint_(std::move(endPoint))
    , callApi_(callApi)
    , contextType_(type)
    , timers_(std::move(timers))
    , intervals_(intervals)
{
    // The static's initialiser runs once per process, at the first context. Queued connections
    // need these types registered to copy their arguments.
    static const bool registered = [] {
        qRegisterMetaType<CallContextPtr>("CallContextPtr");
        qRegisterMetaType<CallEndPoint>("CallEndPoint");
        qRegisterMetaType<CoreApi::CallState>();
        qRegisterMetaType<CoreApi::CallState2>();
        qRegisterMetaType<CoreApi::CalledPartyReturnCode>();
        qRegisterMetaType<CoreApi::CallError>();
        qRegisterMetaType<CoreApi::StartNewCallResult>();
        return true;
    }();
    Q_UNUSED(registered)
    // Made before the move, so that the timer, a child, moves along to the context's thread.
    deInitializeTimer_ = timers_->makeTimer(this, true, [this] { releaseDeathHold(); });
    if (thread)
        moveToThread(thread.get());
}

CallContextBase::~CallContextBase()
{
    // The core's states still queued to this context are deleted with it, on its thread.
    zorbel::tsanAcquire(CoreApi::StateDispatcherInterface::handOverPoint());
}

void CallContextBase::setCallState(CallState state, CalledPartyReturnCode code, bool silent)
{
    const CallState previous = state_.exchange(state);
    // Setting the same state again with NoError is quiet, but an error code is signalled even when
    // the state does not change.
    if (!silent && (previous != state || code != CalledPartyReturnCode::NoError))
        emit callbackStateVoiceChanged(state, previous, code);
}

void CallContextBase::setCallState2(CallState2 state, CallError code, bool silent)
{
    const CallState2 previous = state2_.exchange(state);
    if (!silent && (previous != state || code != CallError::NoError))
        emit callbackStateVoiceChanged2(state, previous, code);
}

void CallContextBase::markInitialState(bool silent)
{
    // Acts only on a fresh context, so a second call, or one after the call has moved on, changes
    // nothing.
    if (state_.load() != CallState::NoConnection)
        return;
    if (contextType_ == CallContextType::Outgoing) {
        setCallState(CallState::Outgoing, CalledPartyReturnCode::NoError, silent);
        setCallState2(CallState2::Connecting, CallError::NoError, silent);
    } else {
        setCallState(CallState::Incoming, CalledPartyReturnCode::NoError, silent);
        // The incoming detailed state is set without a signal even when silent is false; listeners
        // hear of it through the coarse Incoming change above.
        setCallState2(CallState2::IncomingCall, CallError::NoError, true);
    }
}

void CallContextBase::accept()
{
    if (state_.load() != CallState::Incoming)
        return;
    // Both states move before the call API is told, so a second accept finds Establishing and
    // returns above. The move stands even when the API is gone.
    setCallState(CallState::Establishing, CalledPartyReturnCode::NoError);
    setCallState2(CallState2::ConnectingToCall, CallError::NoError);
    if (const auto callApi = callApi_.lock())
        callApi->accept(shared_from_this());
}

void CallContextBase::reject(CalledPartyReturnCode code)
{
    // No state changes here. shared_from_this needs the context to be owned by a CallContextPtr
    // already, so this cannot be called from a constructor.
    if (const auto callApi = callApi_.lock())
        callApi->reject(shared_from_this(), code);
}

void CallContextBase::hangup()
{
    if (const auto callApi = callApi_.lock())
        callApi->hangup(shared_from_this());
}

bool CallContextBase::takeEndToRelay()
{
    EndTeller teller = EndTeller::Unsettled;
    // A failed exchange writes the stored value into teller, so a repeated claim for the relay is
    // true again, and false means that the server holds the claim.
    return endTeller_.compare_exchange_strong(teller, EndTeller::Relay) || teller == EndTeller::Relay;
}

bool CallContextBase::takeEndToServer()
{
    EndTeller teller = EndTeller::Unsettled;
    // Unlike the relay's claim this one succeeds once: the first call on Unsettled returns true,
    // the next returns false although the server still holds the claim.
    return endTeller_.compare_exchange_strong(teller, EndTeller::Server);
}

void CallContextBase::moveDetailedStateOnDeath(CalledPartyReturnCode code)
{
    const CallState2 before = state2_.load();
    const DeathMove move = deathMove(before, code);
    if (move.signal == DeathSignal::None)
        return;
    // The move was chosen from the earlier load; the signal reports the value actually replaced,
    // which can differ if another thread changed the state in between.
    const CallState2 previous = state2_.exchange(move.after);
    if (move.signal == DeathSignal::Always || previous != move.after)
        emit callbackStateVoiceChanged2(move.after, previous, move.error);
}

void CallContextBase::dieInternal(CalledPartyReturnCode code, bool silent)
{
    // The first death wins: a later one, silent or not, returns here and its code is dropped.
    if (died_.exchange(true))
        return;
    // This strong reference keeps the context alive through the signals below, even if a listener
    // lets go of its own.
    CallContextPtr self = weak_from_this().lock();
    DCHECK(self != nullptr) << "a call context must be owned by a CallContextPtr";
    if (!silent) {
        const CallState previous = state_.exchange(CallState::NoConnection);
        if (previous != CallState::NoConnection || code != CalledPartyReturnCode::NoError)
            emit callbackStateVoiceChanged(CallState::NoConnection, previous, code);
        moveDetailedStateOnDeath(code);
    }
    // Sent for silent deaths too, and before the disconnect, because the relay's ContextDied
    // record hangs on this signal (see initialize).
    emit callbackDied(self, code);
    disconnect(this, nullptr, nullptr, nullptr);
    if (self)
        scheduleDeInitialize(std::move(self));
}

void CallContextBase::scheduleDeInitialize(CallContextPtr self)
{
    QThread *const own = thread();
    // A thread that has ended runs no timer: nothing is held, and the last owner's release
    // destroys the context at once.
    if (own == nullptr || own->isFinished())
        return;
    {
        // The thread may finish as soon as the hook is connected; the lock makes releaseDeathHold
        // wait until both the hold and the connection are stored. It must be free again before the
        // check below, which can call releaseDeathHold on this same thread.
        const std::lock_guard locker(deathHoldLock_);
        deathHold_ = std::move(self);
        // The thread may end within the delay (the core stopping right after a call): its timer
        // never fires then, and the hold, the context's only owner by now, would keep the context
        // and all it made for good. The hold ends with the thread, on it (a slot connected here and
        // called there).
        threadEnd_ = connect(own, &QThread::finished, this, zorbel::seenSlot([this] { releaseDeathHold(); }),
                             Qt::DirectConnection);
    }
    // Ended while the hook was being connected: it may not have been called.
    if (own->isFinished()) {
        // This may drop the last owner, so no member is touched afterwards.
        releaseDeathHold();
        return;
    }
    // The timer lives on the context's thread and is started there: a death on another thread
    // queues the start. With the default 1000 ms, deInitialize runs about a second after that
    // start.
    const auto start = [this] { deInitializeTimer_->start(intervals_.deInitializeDelayMs); };
    if (QThread::currentThread() == own)
        start();
    else
        zorbel::invokeMethod(this, start, Qt::QueuedConnection);
}

void CallContextBase::releaseDeathHold()
{
    CallContextPtr self;
    {
        const std::lock_guard locker(deathHoldLock_);
        // Moving the pointer out leaves the hold empty, so whichever of timer, thread end and late
        // check comes second finds nothing to do.
        self = std::move(deathHold_);
        disconnect(threadEnd_);
    }
    // Runs after the lock is released, since deInitialize is virtual and may do anything. When
    // another thread ends the hold, deInitialize is skipped and just the reference is dropped.
    if (self && QThread::currentThread() == thread())
        deInitialize();
    // The last owner goes here: on a running thread the deletion waits for its loop, on an ending
    // one the context is destroyed at once.
}

void CallContextBase::whenEstablished(std::function<void()> fn)
{
    if (state_.load() == CallState::Established) {
        fn();
        return;
    }
    // The handle exists only once connect has returned, yet the slot needs it to disconnect
    // itself, so both share it through this pointer.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        this, &CallContextInterface::callbackStateVoiceChanged, this,
        [fn = std::move(fn), connection](CallState state, CallState, CalledPartyReturnCode) {
            if (state != CallState::Established || !*connection)
                return;
            // The shared handle is cleared before fn runs: a state change that fn itself causes
            // cannot run it twice, nor can a return to Established after Reconnecting.
            const QMetaObject::Connection once = *connection;
            *connection = QMetaObject::Connection();
            QObject::disconnect(once);
            fn();
        },
        Qt::DirectConnection);
}

void CallContextBase::connectToFc(std::shared_ptr<FrontendConnectionInterface>)
{ }

void CallContextBase::onStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface>)
{ }

void CallContextBase::deInitialize()
{
    // Cuts the connections from this context's signals, including pending whenEstablished
    // callbacks; connections in which it is the receiver stay.
    disconnect(this, nullptr, nullptr, nullptr);
}

void CallContextBase::initialize()
{
    // The direct connection makes the record go out inside dieInternal's emit, on the thread that
    // called it. Each call adds another connection, so initializing twice would send the record
    // twice, and a deInitialize before the death means none is sent.
    connect(
        this, &CallContextInterface::callbackDied, this,
        [this](const CallContextPtr &, CalledPartyReturnCode) {
            QByteArray record;
            QDataStream stream(&record, QIODevice::WriteOnly);
            startRelayRecord(stream, RelayRecordType::ContextDied);
            sendToSignalSocket(record, stream);
        },
        Qt::DirectConnection);
}

#include "moc_call_context_base.cpp"
