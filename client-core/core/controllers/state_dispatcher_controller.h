#pragma once

#include "core/controllers/api/states_generated_interface.h"

#include <memory>

class CoreThread;

namespace CoreApi {

class StateDispatcherInterface;

// The states area over the core's state dispatcher. It is up from its construction: queued calls
// reach it before it is initialized, and the dispatcher's changes are relayed from then on.
//
// Lives on the core execution thread; getCurrentState runs on the caller's thread.
class StateDispatcherController : public StatesGeneratedInterface
{
    Q_OBJECT
public:
    StateDispatcherController(const std::shared_ptr<CoreThread> &thread,
                              std::shared_ptr<StateDispatcherInterface> dispatcher);

    std::shared_ptr<CoreApi::CoreStateGeneratedInterface> getCurrentState() override;

public slots:
    void setToneIsPlayingState(bool isRingOrBeepIsPlaying) override;
    void setRingPushRecievedState(bool isRingPushRecieved) override;

private:
    // This object's thread: re-emits a state of the dispatcher once its hand-over is acquired.
    void relayState(const std::shared_ptr<CoreStateGeneratedInterface> &state);

    const std::shared_ptr<StateDispatcherInterface> dispatcher_;
};

} // namespace CoreApi
