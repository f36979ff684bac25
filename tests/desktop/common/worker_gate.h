#pragma once

#include "fake_core_kit.h"

#include "core/utils/async_utils.h"

#include <QSemaphore>

// Keeps the kit's worker busy until released, so that the requests posted meanwhile run later in
// the order they were posted. Test thread.
class WorkerGate
{
public:
    explicit WorkerGate(FakeCoreKit &kit)
    {
        postCall(kit.apiRoot().get(), [this] {
            entered_.release();
            open_.acquire();
        });
        entered_.acquire();
    }
    ~WorkerGate() { release(); }

    WorkerGate(const WorkerGate &) = delete;
    WorkerGate &operator=(const WorkerGate &) = delete;

    void release()
    {
        if (!released_)
            open_.release();
        released_ = true;
    }

private:
    QSemaphore entered_;
    QSemaphore open_;
    bool released_ = false;
};
