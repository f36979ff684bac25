#pragma once

#include <chrono>
#include <thread>

namespace media {

// How long a pipeline thread keeps its turn for the other side's next step: a few times what an
// audio packet takes to decode, far less than what a video frame takes.
constexpr std::chrono::microseconds kBriefWait {150};

// Checks the condition, yielding the processor between checks, until it holds or kBriefWait has
// passed; whether it held. A thread that would otherwise sleep in its event loop and be woken for
// the next step saves the two wake-ups when that step comes this soon.
template<typename Condition> bool waitBriefly(Condition condition)
{
    const auto until = std::chrono::steady_clock::now() + kBriefWait;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::yield();
    }
}

} // namespace media
