#pragma once

#include "thread_sanitizer.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

class QThread;
class SafeQThread;

// Cross-thread calls. Every function here may be called from any thread.
//
// A posted call runs on the target's thread when its event loop next delivers posted events: never
// inside the posting function, only while the target still exists, and only if markEventsVersionUp
// has not been called since it was posted. The name is for the debug log only.

void postCall(QObject *target, std::function<void()> &&function, const std::string &name = {});
void postCallInThread(SafeQThread *thread, std::function<void()> &&function, const std::string &name = {});
// For a target that may already be gone: then nothing is posted.
void postWeak(QPointer<QObject> target, std::function<void()> &&function, const std::string &name = {});

// Runs the function on the target's thread and returns once it has run, was cancelled by
// markEventsVersionUp, or can no longer run because the target was destroyed first. Runs it at once
// when the caller is on the target's thread or that thread is not running. A waiting caller with an
// event dispatcher (except on CoreExecutionThread) keeps processing its own events, so it must
// tolerate re-entry; any other caller blocks.
void postSyncCall(QObject *target, std::function<void()> &&function, const std::string &name = {});
void postSyncCallInThread(SafeQThread *thread, std::function<void()> &&function, const std::string &name = {});

// Qt's blocking queued call: runs the function on the target's thread and returns once it has run.
// What the caller wrote before and what the function wrote are ordered for the thread sanitizer as
// well, which does not see the semaphore Qt waits on. The caller must not be on the target's thread
// and processes no events meanwhile. False when Qt could not queue the call.
bool invokeBlocking(QObject *target, const std::function<void()> &function);

// Cancels every pending post and releases every waiting postSyncCall.
void markEventsVersionUp();
int currentEventsVersion();

// The delivery hooks of Delegate: to the receiver's thread while the receiver exists, or at once.
void postPlatformDependentObjectMethod(QPointer<QObject> receiver, std::function<void()> &&function);
// The same for a receiver that lives on receiverThread and may be deleted there at any time: the
// receiver is not read on the calling thread. Any thread.
void postPlatformDependentObjectMethod(QPointer<QObject> receiver, QThread *receiverThread,
                                       std::function<void()> &&function);
void postPlatformDependentFreeFunction(std::function<void()> &&function);

namespace zorbel {

struct CondVarPair
{
    std::condition_variable condition;
    std::mutex mutex;
};

// A posted call that no bump of the events version cancels, for a caller that waits for it
// itself. Otherwise as postCall; unlike a queued invocation, no component ever filters it out.
void postUncancellableCall(QObject *target, std::function<void()> &&function);

// A call handed to Qt's event queue, which the thread sanitizer does not see through. Each copy
// releases itself once made, on the thread that makes it, so everything written before it (the
// copy Qt keeps included) is ordered before the thread that runs or destroys that copy acquires it.
template<typename Function> class SanitizerSeenCall
{
public:
    explicit SanitizerSeenCall(Function &&function) : function_(std::move(function)) { tsanRelease(this); }
    SanitizerSeenCall(SanitizerSeenCall &&other) : function_(std::move(other.function_)) { tsanRelease(this); }
    SanitizerSeenCall(const SanitizerSeenCall &other) : function_(other.function_) { tsanRelease(this); }
    SanitizerSeenCall &operator=(const SanitizerSeenCall &) = delete;
    SanitizerSeenCall &operator=(SanitizerSeenCall &&) = delete;
    ~SanitizerSeenCall() { tsanAcquire(this); }

    // The thread that runs the call; whichever thread destroys Qt's copy afterwards acquires it.
    void operator()()
    {
        tsanAcquire(this);
        function_();
        tsanRelease(this);
    }

private:
    Function function_;
};

// QMetaObject::invokeMethod of a function, ordered for the thread sanitizer as Qt's event queue
// orders it: what the caller wrote before it happens before the function. Any thread; the function
// runs where Qt's call would run it.
template<typename Function>
bool invokeMethod(QObject *target, Function &&function, Qt::ConnectionType type = Qt::AutoConnection)
{
    return QMetaObject::invokeMethod(
        target, SanitizerSeenCall<std::decay_t<Function>>(std::decay_t<Function>(std::forward<Function>(function))),
        type);
}

// A function connected as a slot on one thread and called on another. Qt's copy is made where
// connect() runs and read where the signal is delivered, ordered by Qt's connection lock, which the
// thread sanitizer does not see: each copy releases itself once made and is acquired where it is
// called. The slot takes the arguments the function does, so a connection passes no more.
template<typename Function, typename... Args> class SanitizerSeenSlot
{
public:
    explicit SanitizerSeenSlot(Function function) : function_(std::move(function)) { tsanRelease(this); }
    SanitizerSeenSlot(const SanitizerSeenSlot &other) : function_(other.function_) { tsanRelease(this); }
    SanitizerSeenSlot(SanitizerSeenSlot &&other) : function_(std::move(other.function_)) { tsanRelease(this); }
    SanitizerSeenSlot &operator=(const SanitizerSeenSlot &) = delete;
    SanitizerSeenSlot &operator=(SanitizerSeenSlot &&) = delete;

    void operator()(Args... arguments) const
    {
        tsanAcquire(this);
        function_(arguments...);
    }

private:
    Function function_;
};

template<typename Function, typename Class, typename... Args>
SanitizerSeenSlot<Function, Args...> seenSlotOf(Function function, void (Class::*)(Args...) const)
{
    return SanitizerSeenSlot<Function, Args...>(std::move(function));
}

template<typename Function> auto seenSlot(Function function)
{
    return seenSlotOf(std::move(function), &Function::operator());
}

// The condition pair of a thread, made on first use and kept for the life of the process.
CondVarPair &getCondVarPairForThread(QThread *thread);

} // namespace zorbel

// Keeps signal connections and breaks them, last kept first, when flushed or destroyed.
class ConnectionsBank
{
public:
    ConnectionsBank() = default;
    ConnectionsBank(const ConnectionsBank &) = delete;
    ConnectionsBank &operator=(const ConnectionsBank &) = delete;
    ~ConnectionsBank() { flush(); }

    ConnectionsBank &operator+=(QMetaObject::Connection connection)
    {
        connections_.push_back(std::move(connection));
        return *this;
    }

    void flush()
    {
        while (!connections_.empty()) {
            QObject::disconnect(connections_.back());
            connections_.pop_back();
        }
    }

private:
    std::deque<QMetaObject::Connection> connections_;
};
