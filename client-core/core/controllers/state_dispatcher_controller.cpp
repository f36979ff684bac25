/*
 * Passes the core's state changes out as callbackStateChanged and the tone and ring-push flags in
 * to the dispatcher, which may be null: the setters then do nothing and the current state is null.
 */
#include "core/controllers/state_dispatcher_controller.h"

#include "core/state_dispatcher_interface.h"
#include "core/utils/corethread.h"

namespace CoreApi {

StateDispatcherController::StateDispatcherController(const std::shared_ptr<CoreThread> &thread,
                                                     std::shared_ptr<StateDispatcherInterface> dispatcher)
    : StatesGeneratedInterface(true), dispatcher_(std::move(dispatcher))
{
    if (thread)
        moveToThread(thread.get());
    // The application follows the state before the core is up, so nothing is held back until then.
    disableQueuedCallsFilter();
    // Connected last, once the object is on its thread, where relayState has to run.
    if (dispatcher_)
        dispatcher_->connectState(this, &StateDispatcherController::relayState);
}

void StateDispatcherController::relayState(const std::shared_ptr<CoreStateGeneratedInterface> &state)
{
    emit callbackStateChanged(state);
}

std::shared_ptr<CoreStateGeneratedInterface> StateDispatcherController::getCurrentState()
{
    // Asked of the dispatcher directly, so the answer does not wait for a change still on its way
    // to relayState.
    return dispatcher_ ? dispatcher_->getCurrentState() : nullptr;
}

void StateDispatcherController::setToneIsPlayingState(bool isRingOrBeepIsPlaying)
{
    if (dispatcher_)
        dispatcher_->setToneIsPlayingState(isRingOrBeepIsPlaying);
}

void StateDispatcherController::setRingPushRecievedState(bool isRingPushRecieved)
{
    if (dispatcher_)
        dispatcher_->setRingPushRecievedState(isRingPushRecieved);
}

} // namespace CoreApi

#include "moc_state_dispatcher_controller.cpp"
