#pragma once

// The headless client's blocking call into the core, from its main thread.

#include "core/utils/async_utils.h"

#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zorbel::e2e {

// Runs the function on the target's thread and returns once it has run, or was dropped unrun (the
// target gone, pending calls cancelled). Like a synchronous call from a thread with an event loop,
// this thread's own events are handled meanwhile, and code around a call must bear that re-entry;
// unlike it, the thread sleeps in its event loop until the answer comes instead of waking every
// half millisecond to look, which a client that asks about every text it sends and receives pays
// on each. Main thread only.
inline void waitForCore(QObject *target, std::function<void()> &&function)
{
    QThread *const thread = target->thread();
    if (thread == nullptr || thread == QThread::currentThread() || !thread->isRunning()) {
        function();
        return;
    }
    QEventLoop loop;
    // Set when the posted call goes, run or dropped: the event that carries it frees it on the
    // target's thread either way, and with it the waker.
    struct Gone
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool gone = false;
    };
    auto gone = std::make_shared<Gone>();
    struct Waker
    {
        Waker(QEventLoop *waiting, std::shared_ptr<Gone> state) : loop(waiting), gone(std::move(state)) { }
        Waker(const Waker &) = delete;
        Waker &operator=(const Waker &) = delete;
        ~Waker()
        {
            {
                const std::lock_guard<std::mutex> lock(gone->mutex);
                gone->gone = true;
            }
            gone->changed.notify_all();
            QEventLoop *const waiting = loop;
            // Through the seen call: what the function wrote is ordered before the waiter reads it.
            zorbel::invokeMethod(
                waiting, [waiting] { waiting->quit(); }, Qt::QueuedConnection);
        }
        QEventLoop *loop;
        std::shared_ptr<Gone> gone;
    };
    auto waker = std::make_shared<Waker>(&loop, gone);
    postCall(target, [function = std::move(function), waker]() mutable {
        function();
        waker.reset();
    });
    waker.reset();
    loop.exec();
    // Once the application is told to quit, every event loop of this thread returns at once, also
    // this one, before the call ran: it would then write into a frame that is gone. The rest of the
    // wait blocks instead.
    std::unique_lock<std::mutex> lock(gone->mutex);
    gone->changed.wait(lock, [&gone] { return gone->gone; });
}

} // namespace zorbel::e2e
