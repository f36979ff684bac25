#include "deleted_during_event.h"

#include <QSemaphore>

#include <memory>
#include <thread>

bool deleteWhileAnEventIsRead(FakeCoreObject &fake, const QString &gate, const std::function<bool()> &emitEvent,
                              const std::function<void()> &deleteObject)
{
    struct Steps
    {
        QSemaphore entered;
        QSemaphore deleting;
        QSemaphore resumed;
    };
    // Shared with the gate, which may still run after a failed wait.
    const auto steps = std::make_shared<Steps>();
    fake.runInside(gate, [steps] {
        steps->entered.release();
        steps->resumed.acquire();
    });
    if (!emitEvent() || !steps->entered.tryAcquire(1, 5000)) {
        steps->resumed.release();
        return false;
    }
    // The read goes on once the deletion has begun: a deletion that waits for it is not stuck.
    std::thread resumer([steps] {
        steps->deleting.acquire();
        steps->resumed.release();
    });
    steps->deleting.release();
    deleteObject();
    resumer.join();
    return true;
}
