#pragma once

#include "fake_core_kit.h"

#include "core/utils/async_utils.h"
#include "core/utils/thread_sanitizer.h"

#include <QSemaphore>

#include <memory>

// Keeps the kit's worker busy until released, so that the requests posted meanwhile run later in
// the order they were posted. Test thread.
class WorkerGate
{
public:
    explicit WorkerGate(FakeCoreKit &kit)
    {
        // Shared with the worker's task, which may still be on its way into the wait when the gate
        // has been released and destroyed.
        postCall(kit.apiRoot().get(), [gates = gates_] {
            gates->entered.release();
            gates->open.acquire();
            zorbel::tsanAcquire(gates.get());
        });
        gates_->entered.acquire();
    }
    ~WorkerGate() { release(); }

    WorkerGate(const WorkerGate &) = delete;
    WorkerGate &operator=(const WorkerGate &) = delete;

    void release()
    {
        if (!released_) {
            // What the test did while the worker waited reaches the worker, past Qt's semaphore.
            zorbel::tsanRelease(gates_.get());
            gates_->open.release();
        }
        released_ = true;
    }

private:
    struct Gates
    {
        QSemaphore entered;
        QSemaphore open;
    };

    const std::shared_ptr<Gates> gates_ = std::make_shared<Gates>();
    bool released_ = false;
};
