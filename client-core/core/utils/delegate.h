#pragma once

#include "async_utils.h"
#include "no_child_events_object.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

// A continuation that carries a result back to its caller. Made from a receiver object, it is
// posted to the receiver's thread and runs there later, only while the receiver exists; made from
// a callable alone, it runs at once through the free-function hook; marked direct, it is called at
// once on the answering thread. Arguments are copied into the posted call.
template<typename... Args> class Delegate
{
public:
    using Function = std::function<void(Args...)>;

    enum Mode : int { None = 0, ReceiverThread = 1, FreeFunction = 2 };

    Delegate() = default;

    template<typename Receiver, typename = std::enable_if_t<std::is_base_of_v<QObject, Receiver>>>
    Delegate(Receiver *receiver, void (Receiver::*method)(Args...))
        : receiver_(receiver)
        , receiverThread_(receiver ? receiver->thread() : nullptr)
        , function_([receiver, method](Args... args) { (receiver->*method)(std::forward<Args>(args)...); })
        , mode_(ReceiverThread)
    { }

    template<typename Callable, typename = std::enable_if_t<std::is_invocable_v<Callable, Args...>>>
    Delegate(QObject *receiver, Callable &&callable)
        : receiver_(receiver)
        , receiverThread_(receiver ? receiver->thread() : nullptr)
        , function_(std::forward<Callable>(callable))
        , mode_(ReceiverThread)
    { }

    template<typename Callable,
             typename = std::enable_if_t<
                 std::is_invocable_v<Callable, Args...> && !std::is_same_v<std::decay_t<Callable>, Delegate>>>
    explicit Delegate(Callable &&callable) : function_(std::forward<Callable>(callable)), mode_(FreeFunction)
    { }

    // The core's own continuations: called on the answering thread before the call returns.
    template<typename Callable> static Delegate direct(Callable &&callable)
    {
        Delegate delegate(std::forward<Callable>(callable));
        delegate.direct_ = true;
        return delegate;
    }

    void operator()(Args... args) const { deliver(function_, std::forward<Args>(args)...); }

    // Delivers once: every later call does nothing. The function is taken out before it runs, so
    // a continuation may arm its owner again, or destroy it.
    void callOnce(Args... args) const
    {
        const Function function = std::move(function_);
        function_ = nullptr;
        deliver(function, std::forward<Args>(args)...);
    }

    // From now on called at once on the answering thread, whatever its mode.
    void makeDirect() { direct_ = true; }

    bool isDirect() const { return direct_; }
    int mode() const { return mode_; }
    bool hasFunction() const { return bool(function_); }
    QObject *receiver() const { return receiver_.data(); }

private:
    void deliver(const Function &function, Args... args) const
    {
        if (!function)
            return;
        if (direct_) {
            function(std::forward<Args>(args)...);
            return;
        }
        switch (mode_) {
        case FreeFunction:
            postPlatformDependentFreeFunction(bind(function, std::forward<Args>(args)...));
            break;
        case ReceiverThread:
            if (receiver_)
                postPlatformDependentObjectMethod(receiver_, receiverThread_,
                                                  bind(function, std::forward<Args>(args)...));
            break;
        default:
            break;
        }
    }

    template<typename... Values> static std::function<void()> bind(const Function &function, Values &&...values)
    {
        return [function, arguments = std::make_tuple(std::decay_t<Args>(std::forward<Values>(values))...)]() mutable {
            std::apply(function, std::move(arguments));
        };
    }

    bool direct_ = false;
    QPointer<QObject> receiver_;
    // Taken when the delegate is made, where the receiver is known to exist: the answering thread
    // must not read a receiver that its own thread may be deleting.
    QThread *receiverThread_ = nullptr;
    mutable Function function_;
    int mode_ = None;
};

// Forwards the first emission of a signal after each arming to the delegate it holds: connect the
// signal to callOnce once, and assign the caller's delegate before each request. A new delegate
// replaces the held one, which is dropped uncalled. Made as a child of its owner, it sends the
// owner no child events.
template<typename... Args> class DelegateProxy : public QNoChildEventsObject
{
public:
    explicit DelegateProxy(QObject *parent = nullptr) : QNoChildEventsObject(parent) { }
    ~DelegateProxy() override = default;

    void setDelegate(Delegate<Args...> delegate) { delegate_ = std::move(delegate); }
    const Delegate<Args...> &delegate() const { return delegate_; }

    void callOnce(Args... args) { delegate_.callOnce(std::forward<Args>(args)...); }

private:
    Delegate<Args...> delegate_;
};
