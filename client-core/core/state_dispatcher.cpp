/*
 * Keeps the core's flags as bits of one atomic word and broadcasts the changes made to it. A
 * setter swaps in a new word by compare-exchange, stops if nothing changed, and otherwise emits an
 * immutable State with the words after and before, on its own thread. Flags that exclude one
 * another are set and cleared in a single exchange, so no reader sees the step between. The
 * operation description lies outside the word, under its own mutex, and is not broadcast.
 */
#include "state_dispatcher.h"

#include "core/utils/thread_sanitizer.h"

#include <QMutexLocker>
#include <QThread>

Q_LOGGING_CATEGORY(lcStateDispatcher, "c.state.  ")

namespace CoreApi {
namespace {

constexpr quint32 bit(int number)
{
    return 1u << number;
}

// Indexed by State::Bit, so the order must be the same. The array is sized by BitCount: a bit
// added there without a name here would leave a null entry at the end.
const char *const kBitNames[State::BitCount] = {
    "ConnectingToFrontend",
    "Online",
    "Ringing",
    "StartingNewCall",
    "StartingNewGroupCall",
    "CallInProcess",
    "SendingMessages",
    "SendingFiles",
    "ReceivingMessages",
    "ReceivingFiles",
    "PlayingAudioMsg",
    "RecordingAudioMsg",
    "ContainerOpen",
    "ContainerLockedByPin",
    "CoreIsStarting",
    "CoreStarted",
    "CoreIsStopping",
    "CoreStopped",
    "FetchingContactData",
    "FetchingGroupsData",
    "WritingContainerFile",
    "ToneIsPlaying",
    "RingPushRecieved",
    "ApplicationInBackground",
    "ImportingAccountData",
};

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A new state reaches the other threads through Qt's queued signals, whose hand-over the thread
// sanitizer does not see: released here, acquired by the receiver before it reads the state
// (StateDispatcherInterface::connectState).
std::shared_ptr<CoreStateGeneratedInterface> handedOver(std::shared_ptr<CoreStateGeneratedInterface> state)
{
    zorbel::tsanRelease(state.get());
    zorbel::tsanRelease(StateDispatcherInterface::handOverPoint());
    return state;
}

} // namespace

QString State::bitName(int number)
{
    return number >= 0 && number < BitCount ? QString::fromLatin1(kBitNames[number]) : QString();
}

// Going online from connecting turns the word from 1 to 2. The xor is 3, and the text names just
// bit 0, ConnectingToFrontend false; a caller that needs the other changes asks hasChanged.
QString State::toString() const
{
    const quint32 changed = current_ ^ previous_;
    for (int number = 0; number < BitCount; ++number) {
        if (changed & bit(number))
            return QStringLiteral("#CORE_STATE_CHANGED %1 %2").arg(bitName(number), boolText(test(number)));
    }
    return QString();
}

// An unchanged bit leaves the caller's text as it was.
bool State::hasChanged(int number, QString &value) const
{
    const quint32 mask = bit(number % 32);
    if (((current_ ^ previous_) & mask) == 0)
        return false;
    value = boolText(current_ & mask);
    return true;
}

// The word starts at CoreStopped, the predecessor that setCoreIsStartingState clears.
StateDispatcher::StateDispatcher(const std::shared_ptr<QThread> &thread)
    : StateDispatcherInterface(true), word_(bit(State::CoreStopped))
{
    if (thread)
        moveToThread(thread.get());
    disableQueuedCallsFilter();
    // A queued connection copies its argument through the registered type, so this has to precede
    // the first delivery to another thread.
    qRegisterMetaType<std::shared_ptr<CoreStateGeneratedInterface>>("std::shared_ptr<CoreStateGeneratedInterface>");
}

StateDispatcher::~StateDispatcher() = default;

void StateDispatcher::setState(int number, bool value)
{
    const quint32 mask = bit(number % 32);
    quint32 previous = word_.load();
    // A failed exchange reloads previous with the word as it is now, and the new value is computed
    // again from that, so a bit set meanwhile by another thread is not lost.
    while (!word_.compare_exchange_weak(previous, value ? previous | mask : previous & ~mask)) { }
    if (bool(previous & mask) == value)
        return;
    // Read again: the snapshot may already carry other threads' later changes.
    auto snapshot = std::make_shared<State>(word_.load(), previous);
    qCDebug(lcStateDispatcher) << objectName() << snapshot->toString();
    emit callbackStateChanged(handedOver(std::move(snapshot)));
}

// Changes several bits with one broadcast. A bit in both masks ends up clear, as the clearing is
// applied last. The snapshot carries exactly the word swapped in, without later changes.
void StateDispatcher::setNewValue(quint32 setMask, quint32 clearMask)
{
    quint32 previous = word_.load();
    quint32 next = 0;
    do {
        next = (previous | setMask) & ~clearMask;
    } while (!word_.compare_exchange_weak(previous, next));
    if (next == previous)
        return;
    emit callbackStateChanged(handedOver(std::make_shared<State>(next, previous)));
}

// Going offline clears Online alone; it does not claim that a new connection attempt has begun.
void StateDispatcher::setOnlineState(bool value)
{
    if (value)
        setNewValue(bit(State::Online), bit(State::ConnectingToFrontend));
    else
        setState(State::Online, false);
}

// The states that lead up to a call end in the same change that starts it. Ending the call clears
// its own bit and restores none of them.
void StateDispatcher::setCallInProcessState(bool value)
{
    if (value)
        setNewValue(bit(State::CallInProcess),
                    bit(State::Ringing) | bit(State::StartingNewCall) | bit(State::StartingNewGroupCall)
                        | bit(State::RingPushRecieved));
    else
        setState(State::CallInProcess, false);
}

// Opening and locking by PIN clear each other, but closing leaves the lock bit alone, so both can
// be clear at once.
void StateDispatcher::setContainerOpenState(bool value)
{
    if (value)
        setNewValue(bit(State::ContainerOpen), bit(State::ContainerLockedByPin));
    else
        setState(State::ContainerOpen, false);
}

void StateDispatcher::setContainerLockedByPinState()
{
    setNewValue(bit(State::ContainerLockedByPin), bit(State::ContainerOpen));
}

// The lifecycle chain: CoreStopped, CoreIsStarting, CoreStarted, CoreIsStopping, CoreStopped. Each
// step clears only its predecessor, so a step out of turn leaves two lifecycle bits set.
void StateDispatcher::setCoreIsStartingState()
{
    setNewValue(bit(State::CoreIsStarting), bit(State::CoreStopped));
}

void StateDispatcher::setCoreStartedState()
{
    setNewValue(bit(State::CoreStarted), bit(State::CoreIsStarting));
}

void StateDispatcher::setCoreIsStoppingState()
{
    setNewValue(bit(State::CoreIsStopping), bit(State::CoreStarted));
}

void StateDispatcher::setCoreStoppedState()
{
    setNewValue(bit(State::CoreStopped), bit(State::CoreIsStopping));
}

// Both words are the same here, so hasChanged answers false and toString is empty for this
// snapshot.
std::shared_ptr<CoreStateGeneratedInterface> StateDispatcher::getCurrentState()
{
    const quint32 word = word_.load();
    return std::make_shared<State>(word, word);
}

void StateDispatcher::setOperationDescription(const QString &description)
{
    QMutexLocker locker(&descriptionLock_);
    operationDescription_ = description;
}

QString StateDispatcher::getOperationDescription()
{
    QMutexLocker locker(&descriptionLock_);
    return operationDescription_;
}

} // namespace CoreApi

#include "moc_state_dispatcher.cpp"
