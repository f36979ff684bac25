#pragma once

#include "core/utils/thread_sanitizer.h"

#include <memory>
#include <mutex>
#include <utility>

// Lets work on another thread reach a GUI-side object only while it lives, without reading the
// object, a QPointer to it or the Registry off the GUI thread. The owner makes one, hands copies of
// share() to the work it starts, and calls end() first in its destructor; a copy's whileAlive runs
// its function (a post to the owner, say) only before end() and holds end() off until it is done.
// Any thread.
class LifetimeToken
{
public:
    class Shared
    {
    public:
        // Whether the owner still lived and the function ran.
        template<typename Function> bool whileAlive(Function &&function) const
        {
            const std::lock_guard<std::recursive_mutex> lock(state_->mutex);
            if (!state_->alive)
                return false;
            std::forward<Function>(function)();
            return true;
        }

        // A slot for a direct connection from another thread: the function runs inside whileAlive,
        // so an owner being deleted on its own thread waits for a slot in progress, and none runs
        // after that. The emitting thread.
        template<typename Function> auto guard(Function function) const
        {
            return guardCall(std::move(function), &Function::operator());
        }
        template<typename Owner, typename... Args> auto guard(Owner *owner, void (Owner::*slot)(Args...)) const
        {
            auto call = [self = *this, owner, slot](Args... arguments) {
                self.whileAlive([&] { (owner->*slot)(arguments...); });
            };
            return SeenSlot<decltype(call), Args...>(std::move(call));
        }

    private:
        friend class LifetimeToken;

        // The slot as a connection keeps it: Qt's copy is made where connect() runs and read on the
        // emitting thread, ordered by Qt's connection lock, which the thread sanitizer does not see.
        // Each copy releases itself once made and is acquired where it is called.
        template<typename Function, typename... Args> class SeenSlot
        {
        public:
            explicit SeenSlot(Function function) : function_(std::move(function)) { zorbel::tsanRelease(this); }
            SeenSlot(const SeenSlot &other) : function_(other.function_) { zorbel::tsanRelease(this); }
            SeenSlot(SeenSlot &&other) : function_(std::move(other.function_)) { zorbel::tsanRelease(this); }
            SeenSlot &operator=(const SeenSlot &) = delete;
            SeenSlot &operator=(SeenSlot &&) = delete;

            void operator()(Args... arguments) const
            {
                zorbel::tsanAcquire(this);
                function_(arguments...);
            }

        private:
            Function function_;
        };

        // The slot takes the arguments the function does, so that a connection passes no more.
        template<typename Function, typename... Args>
        auto guardCall(Function function, void (Function::*)(Args...) const) const
        {
            auto call = [self = *this, function = std::move(function)](Args... arguments) {
                self.whileAlive([&] { function(arguments...); });
            };
            return SeenSlot<decltype(call), Args...>(std::move(call));
        }

        struct State
        {
            // Recursive: a slot whose core read emits another event on its thread comes in again.
            std::recursive_mutex mutex;
            bool alive = true;
        };
        explicit Shared(std::shared_ptr<State> state) : state_(std::move(state)) { }

        std::shared_ptr<State> state_;
    };

    LifetimeToken() : state_(std::make_shared<Shared::State>()) { }
    ~LifetimeToken() { end(); }

    LifetimeToken(const LifetimeToken &) = delete;
    LifetimeToken &operator=(const LifetimeToken &) = delete;

    Shared share() const { return Shared(state_); }
    // Waits for a whileAlive in progress; none runs its function afterwards.
    void end()
    {
        const std::lock_guard<std::recursive_mutex> lock(state_->mutex);
        state_->alive = false;
    }

private:
    std::shared_ptr<Shared::State> state_;
};
