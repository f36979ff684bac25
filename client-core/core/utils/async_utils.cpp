#include "async_utils.h"

#include "corethread.h"
#include "dcheck.h"
#include "shared_mutex.h"
#include "thread_sanitizer.h"
#include "thread_stopping.h"
#include "zorbel_log.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QThread>

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <shared_mutex>
#include <thread>

namespace {

std::atomic<int> sEventsVersion {0};

// One posted call. It runs in the destructor: Qt delivers the event to the target, which ignores
// it, and deletes it on the target's thread. When the target is destroyed first, Qt deletes its
// pending events and the destructor finds the target gone. Made on the posting thread, it is handed
// over through Qt's event queue, whose lock the thread sanitizer does not see: the posting side
// releases the event (postEvent below), every reader on the delivering side acquires it first.
class PostFuncEvent final : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(0xFFFE);
    static constexpr int kUncancellable = std::numeric_limits<int>::min();

    // A relayed call is posted to another object of the target's thread, its target given as a weak
    // pointer that is not read on the posting thread.
    PostFuncEvent(const std::string &name, std::function<void()> &&function, QPointer<QObject> target,
                  int eventsVersion, bool relayed = false)
        : QEvent(kType)
        , name_(QString::fromStdString(name))
        , function_(std::move(function))
        , target_(std::move(target))
        , eventsVersion_(eventsVersion)
        , relayed_(relayed)
    { }

    // The thread that delivers or discards the event: the target's, or wherever the target's
    // thread is torn down.
    ~PostFuncEvent() override
    {
        zorbel::tsanAcquire(this);
        if (!target_ || !function_ || (eventsVersion_ != kUncancellable && eventsVersion_ != sEventsVersion.load()))
            return;
        // Pending events of a thread that is torn down are deleted wherever that happens; the call
        // belongs to the target's thread and nowhere else. A relayed call whose target has moved to
        // another thread since follows it there, as the target's own posted events would have.
        if (target_->thread() != QThread::currentThread()) {
            if (relayed_ && target_->thread() && target_->thread()->isRunning())
                postEvent(target_.data(),
                          new PostFuncEvent(name_.toStdString(), std::move(function_), target_.data(), eventsVersion_));
            return;
        }
        if (!name_.isEmpty())
            qCDebug(lcDebugTools).noquote() << name_ + QStringLiteral(" post call");
        function_();
    }

    // The posting thread: the event and all that was written before it reach the receiver's thread.
    static void postEvent(QObject *receiver, PostFuncEvent *event)
    {
        zorbel::tsanRelease(event);
        QCoreApplication::postEvent(receiver, event, Qt::NormalEventPriority);
    }

private:
    QString name_;
    std::function<void()> function_;
    QPointer<QObject> target_;
    int eventsVersion_;
    bool relayed_;
};

void post(QObject *target, std::function<void()> &&function, const std::string &name,
          int eventsVersion = sEventsVersion.load())
{
    QObject *receiver = target->thread() ? target : QCoreApplication::instance();
    PostFuncEvent::postEvent(receiver, new PostFuncEvent(name, std::move(function), target, eventsVersion));
}

// What a waiting postSyncCall watches. Whoever moves the call away from Pending decides: the
// target's thread runs it, or its caller cancels it after a bump of the events version. A call
// that has started is always waited for, because it may use the caller's stack.
struct SyncCallState
{
    enum Phase : int { Pending, Running, Done, Cancelled };

    std::atomic<int> phase {Pending};
    // Set when the posted function object is destroyed: without Done, the call never ran and never
    // will (its target died first).
    std::atomic<bool> released {false};
    // The blocking path's condition pair; null for a caller that pumps its own events.
    zorbel::CondVarPair *pair = nullptr;

    void wake()
    {
        if (!pair)
            return;
        std::lock_guard<std::mutex> lock(pair->mutex);
        pair->condition.notify_all();
    }
};

class SyncCallRelease
{
public:
    explicit SyncCallRelease(std::shared_ptr<SyncCallState> state) : state_(std::move(state)) { }
    ~SyncCallRelease()
    {
        state_->released.store(true);
        state_->wake();
    }

private:
    std::shared_ptr<SyncCallState> state_;
};

// Few threads are ever marked, and only while their pool is dismissed. Never destroyed: a thread
// object may go after the statics of the process.
struct StoppingThreads
{
    QMutex lock;
    QSet<QThread *> threads;
};

StoppingThreads &stoppingThreads()
{
    static auto &stopping = *new StoppingThreads;
    return stopping;
}

bool isStopping(QThread *thread)
{
    return zorbel::isThreadStopping(thread);
}

// A thread that has left its event loop, or is about to, delivers none of the posts still queued
// for it; nor does a stopping caller get back to its own loop while it waits.
bool callAbandoned(QThread *target, QThread *caller)
{
    return target->isFinished() || isStopping(target) || isStopping(caller);
}

bool waitIsOver(SyncCallState &state, int version, QThread *target, QThread *caller)
{
    int phase = state.phase.load();
    if (phase == SyncCallState::Done || phase == SyncCallState::Cancelled || state.released.load())
        return true;
    if (sEventsVersion.load() == version && !callAbandoned(target, caller))
        return false;
    if (state.phase.compare_exchange_strong(phase, SyncCallState::Cancelled))
        return true;
    return phase != SyncCallState::Running;
}

} // namespace

void postCall(QObject *target, std::function<void()> &&function, const std::string &name)
{
    if (!function)
        return;
    post(target, std::move(function), name);
}

void zorbel::postUncancellableCall(QObject *target, std::function<void()> &&function)
{
    post(target, std::move(function), {}, PostFuncEvent::kUncancellable);
}

void postCallInThread(SafeQThread *thread, std::function<void()> &&function, const std::string &name)
{
    postCall(thread->controlObj(), std::move(function), name);
}

void postWeak(QPointer<QObject> target, std::function<void()> &&function, const std::string &name)
{
    if (!target || !function)
        return;
    QObject *const object = target.data();
    post(
        object,
        [target = std::move(target), function = std::move(function)] {
            if (target)
                function();
        },
        name);
}

void postSyncCall(QObject *target, std::function<void()> &&function, const std::string &name)
{
    const int version = sEventsVersion.load();
    QThread *const targetThread = target->thread();
    QThread *const callerThread = QThread::currentThread();
    if (!targetThread || targetThread == callerThread || !targetThread->isRunning()) {
        function();
        return;
    }
    if (callAbandoned(targetThread, callerThread)) {
        qCWarning(lcDebugTools).noquote()
            << QString::fromStdString(name) << "synchronous call given up: a thread stops";
        return;
    }

    auto state = std::make_shared<SyncCallState>();
    const bool pumping = callerThread->isRunning()
        && CoreThreadPool::getCoreThreadId(callerThread) != CoreThreadPool::CoreExecutionThread
        && QAbstractEventDispatcher::instance(callerThread) != nullptr;
    if (!pumping)
        state->pair = &zorbel::getCondVarPairForThread(targetThread);

    // The function runs without any lock held: it may post, pump or destroy objects itself.
    post(
        target,
        [state, release = std::make_shared<SyncCallRelease>(state), function = std::move(function)] {
            int expected = SyncCallState::Pending;
            if (!state->phase.compare_exchange_strong(expected, SyncCallState::Running))
                return;
            function();
            state->phase.store(SyncCallState::Done);
            state->wake();
        },
        name, version);

    if (pumping) {
        QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance(callerThread);
        while (!waitIsOver(*state, version, targetThread, callerThread)) {
            if (!dispatcher->processEvents(QEventLoop::AllEvents))
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return;
    }

    std::unique_lock<std::mutex> lock(state->pair->mutex);
    // One condition serves every caller waiting on this target thread; the slices bound the delay
    // of a check that raced with a wake-up, and of one for a thread that ended meanwhile.
    while (!waitIsOver(*state, version, targetThread, callerThread))
        state->pair->condition.wait_for(lock, std::chrono::milliseconds(10));
}

void postSyncCallInThread(SafeQThread *thread, std::function<void()> &&function, const std::string &name)
{
    postSyncCall(thread->controlObj(), std::move(function), name);
}

bool invokeBlocking(QObject *target, const std::function<void()> &function)
{
    // Back to the caller: the function's writes are released once it has run.
    int handBack = 0;
    const bool invoked = zorbel::invokeMethod(
        target,
        [&handBack, &function] {
            function();
            zorbel::tsanRelease(&handBack);
        },
        Qt::BlockingQueuedConnection);
    zorbel::tsanAcquire(&handBack);
    return invoked;
}

void markEventsVersionUp()
{
    sEventsVersion.fetch_add(1);
}

int currentEventsVersion()
{
    return sEventsVersion.load();
}

void postPlatformDependentObjectMethod(QPointer<QObject> receiver, std::function<void()> &&function)
{
    if (!receiver)
        return;
    postCall(receiver.data(), std::move(function), {});
}

void postPlatformDependentObjectMethod(QPointer<QObject> receiver, QThread *receiverThread,
                                       std::function<void()> &&function)
{
    // A receiver of the application's thread may be deleted there while another thread answers it,
    // and posting to an object that is being deleted on another thread reads freed memory. The
    // answer goes to the application object instead, which outlives every such receiver, and finds
    // out on that thread, where the receiver is deleted, whether it is still there. Same thread,
    // same queue: the answer keeps its place among the posts to the receiver itself.
    QObject *const application = QCoreApplication::instance();
    if (application == nullptr || receiverThread != application->thread()
        || QThread::currentThread() == receiverThread) {
        postPlatformDependentObjectMethod(std::move(receiver), std::move(function));
        return;
    }
    if (!receiver || !function)
        return;
    PostFuncEvent::postEvent(
        application, new PostFuncEvent({}, std::move(function), std::move(receiver), sEventsVersion.load(), true));
}

void postPlatformDependentFreeFunction(std::function<void()> &&function)
{
    function();
}

namespace zorbel {

void markThreadStopping(QThread *thread)
{
    StoppingThreads &stopping = stoppingThreads();
    const QMutexLocker locker(&stopping.lock);
    stopping.threads.insert(thread);
}

void clearThreadStopping(QThread *thread)
{
    StoppingThreads &stopping = stoppingThreads();
    const QMutexLocker locker(&stopping.lock);
    stopping.threads.remove(thread);
}

bool isThreadStopping(QThread *thread)
{
    StoppingThreads &stopping = stoppingThreads();
    const QMutexLocker locker(&stopping.lock);
    return stopping.threads.contains(thread);
}

CondVarPair &getCondVarPairForThread(QThread *thread)
{
    static shared_mutex mapLock;
    // Never destroyed either, so that a leak checker still sees the pairs at exit.
    static auto &pairs = *new QHash<QThread *, CondVarPair *>;

    DCHECK(thread);
    {
        std::shared_lock<shared_mutex> readLock(mapLock);
        if (auto found = pairs.constFind(thread); found != pairs.constEnd())
            return *found.value();
    }
    std::unique_lock<shared_mutex> writeLock(mapLock);
    if (auto found = pairs.constFind(thread); found != pairs.constEnd())
        return *found.value();
    // Never freed: waiters keep the address.
    auto *pair = new CondVarPair;
    pairs.insert(thread, pair);
    return *pair;
}

} // namespace zorbel
