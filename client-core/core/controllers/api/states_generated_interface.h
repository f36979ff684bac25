#pragma once

#include "core/components/corecomponent.h"

#include <memory>

namespace CoreApi {

class CoreStateGeneratedInterface;

// The public states API: the core's state word as the application follows it. Unlike the other
// areas it takes queued calls before it is initialized, so the application may set its flags and
// hear of changes from the moment the core is made.
//
// Lives on the core execution thread. The slots run there (the application queues them);
// getCurrentState answers on the calling thread.
class StatesGeneratedInterface : public CoreComponent
{
    Q_OBJECT
public:
    using CoreComponent::CoreComponent;

    // Any thread: a fresh snapshot of the state word.
    virtual std::shared_ptr<CoreApi::CoreStateGeneratedInterface> getCurrentState() = 0;

public slots:
    virtual void setToneIsPlayingState(bool isRingOrBeepIsPlaying) = 0;
    virtual void setRingPushRecievedState(bool isRingPushRecieved) = 0;

signals:
    // Every change of the state word, with the snapshot that the dispatcher broadcast.
    void callbackStateChanged(std::shared_ptr<CoreApi::CoreStateGeneratedInterface> currentState);
};

} // namespace CoreApi
