#pragma once

#include "async_utils.h"
#include "dcheck.h"
#include "thread_sanitizer.h"

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

namespace zorbel {
constexpr int kDefaultBlockingCallTimeoutMs = 30000;
} // namespace zorbel

// Runs the callable on the target's thread and blocks until it has run. The time-out bounds only
// the wait for the target's thread to pick the call up: a call that has begun is waited for to its
// end. A call not begun in time is cancelled (it will not run later) and reported as false, so a
// deadlock between two threads becomes a failed check instead of a hang.
// The caller processes no events meanwhile and must not be on the target's thread. The callable runs
// on the target's thread; the result is written there and read by the caller once the call is over.
template<typename Callable, typename Result = std::invoke_result_t<Callable>>
bool invokeBlockedQueuedConnectionWithoutDeadlock(QObject *target, Callable &&callable,
                                                  std::conditional_t<std::is_void_v<Result>, void, Result> *result
                                                  = nullptr,
                                                  int timeoutMs = zorbel::kDefaultBlockingCallTimeoutMs)
{
    QThread *const targetThread = target->thread();
    if (!targetThread || !targetThread->isRunning()) {
        DCHECK(false) << "thread is not running";
        return false;
    }

    enum Phase : int { Pending, Started, Cancelled };
    // The semaphores are Qt's, unseen by the thread sanitizer: the target's thread releases the
    // state to it before each of theirs, the caller acquires it after each wait.
    struct CallState
    {
        QSemaphore started;
        QSemaphore finished;
        // Whoever moves it away from Pending first decides: the call runs, or it never will.
        std::atomic<int> phase {Pending};
    };
    auto state = std::make_shared<CallState>();

    // A posted call, not a queued invocation: a component's filter of queued calls never drops it.
    zorbel::postUncancellableCall(target, [state, result, callable = std::forward<Callable>(callable)]() mutable {
        int expected = Pending;
        if (!state->phase.compare_exchange_strong(expected, Started))
            return;
        zorbel::tsanRelease(state.get());
        state->started.release();
        if constexpr (std::is_void_v<Result>) {
            (void)result;
            callable();
        } else {
            if (result)
                *result = callable();
            else
                callable();
        }
        zorbel::tsanRelease(state.get());
        state->finished.release();
    });

    if (state->started.tryAcquire(1, timeoutMs)) {
        state->finished.acquire();
        zorbel::tsanAcquire(state.get());
        return true;
    }

    int expected = Pending;
    if (!state->phase.compare_exchange_strong(expected, Cancelled)) {
        // The call began right at the time-out: it is waited for like any begun call.
        state->finished.acquire();
        zorbel::tsanAcquire(state.get());
        return true;
    }
    DCHECK(false) << "Possible deadlock found for " << target->metaObject()->className();
    return false;
}
