#include "async_utils.h"

#include "corethread.h"
#include "dcheck.h"
#include "debug_tools.h"
#include "shared_mutex.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <shared_mutex>
#include <thread>

namespace {

std::atomic<int> sEventsVersion {0};

// One posted call. It runs in the destructor: Qt delivers the event to the target, which ignores
// it, and deletes it on the target's thread. When the target is destroyed first, Qt deletes its
// pending events and the destructor finds the target gone.
class PostFuncEvent final : public QEvent
{
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(0xFFFE);

    PostFuncEvent(const std::string &name, std::function<void()> &&function, QObject *target)
        : QEvent(kType)
        , name_(QString::fromStdString(name))
        , function_(std::move(function))
        , target_(target)
        , eventsVersion_(sEventsVersion.load())
    { }

    ~PostFuncEvent() override
    {
        if (!target_ || !function_ || eventsVersion_ != sEventsVersion.load())
            return;
        // Pending events of a thread that is torn down are deleted wherever that happens; the call
        // belongs to the target's thread and nowhere else.
        if (target_->thread() != QThread::currentThread())
            return;
        if (!name_.isEmpty())
            qCDebug(lcDebugTools).noquote() << name_ + QStringLiteral(" post call");
        function_();
    }

private:
    QString name_;
    std::function<void()> function_;
    QPointer<QObject> target_;
    int eventsVersion_;
};

void post(QObject *target, std::function<void()> &&function, const std::string &name)
{
    QObject *receiver = target->thread() ? target : QCoreApplication::instance();
    QCoreApplication::postEvent(receiver, new PostFuncEvent(name, std::move(function), target),
                                Qt::NormalEventPriority);
}

// What a waiting postSyncCall watches. `released` is set when the posted function object is
// destroyed, whether it ran or not, so a call that can never run no longer holds its caller.
struct SyncCallState
{
    std::atomic<bool> done {false};
    std::atomic<bool> released {false};
};

class SyncCallRelease
{
public:
    SyncCallRelease(std::shared_ptr<SyncCallState> state, zorbel::CondVarPair *pair)
        : state_(std::move(state)), pair_(pair)
    { }
    ~SyncCallRelease()
    {
        if (!pair_) {
            state_->released.store(true);
            return;
        }
        std::lock_guard<std::mutex> lock(pair_->mutex);
        state_->released.store(true);
        pair_->condition.notify_all();
    }

private:
    std::shared_ptr<SyncCallState> state_;
    zorbel::CondVarPair *pair_;
};

bool waitIsOver(const SyncCallState &state, int version)
{
    return state.done.load() || state.released.load() || sEventsVersion.load() != version;
}

} // namespace

void postCall(QObject *target, std::function<void()> &&function, const std::string &name)
{
    if (!function)
        return;
    post(target, std::move(function), name);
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

    auto state = std::make_shared<SyncCallState>();
    const bool pumping = callerThread->isRunning()
        && CoreThreadPool::getCoreThreadId(callerThread) != CoreThreadPool::CoreExecutionThread
        && QAbstractEventDispatcher::instance(callerThread) != nullptr;

    if (pumping) {
        post(
            target,
            [state, release = std::make_shared<SyncCallRelease>(state, nullptr), function = std::move(function)] {
                function();
                state->done.store(true);
            },
            name);
        QAbstractEventDispatcher *const dispatcher = QAbstractEventDispatcher::instance(callerThread);
        while (!waitIsOver(*state, version)) {
            if (!dispatcher->processEvents(QEventLoop::AllEvents))
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return;
    }

    zorbel::CondVarPair &pair = zorbel::getCondVarPairForThread(targetThread);
    post(
        target,
        [state, release = std::make_shared<SyncCallRelease>(state, &pair), &pair, function = std::move(function)] {
            std::lock_guard<std::mutex> lock(pair.mutex);
            function();
            pair.condition.notify_one();
            state->done.store(true);
        },
        name);

    std::unique_lock<std::mutex> lock(pair.mutex);
    // One condition serves every caller waiting on this target thread; the slices bound the delay
    // of a caller whose wake-up went to another.
    while (!waitIsOver(*state, version))
        pair.condition.wait_for(lock, std::chrono::milliseconds(10));
}

void postSyncCallInThread(SafeQThread *thread, std::function<void()> &&function, const std::string &name)
{
    postSyncCall(thread->controlObj(), std::move(function), name);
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

void postPlatformDependentFreeFunction(std::function<void()> &&function)
{
    function();
}

namespace zorbel {

CondVarPair &getCondVarPairForThread(QThread *thread)
{
    static shared_mutex mapLock;
    static QHash<QThread *, CondVarPair *> pairs;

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
