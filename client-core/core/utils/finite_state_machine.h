#pragma once

#include "dcheck.h"

#include <QReadLocker>
#include <QReadWriteLock>
#include <QWriteLocker>

#include <functional>
#include <utility>
#include <vector>

using FSMReadLocker = QReadLocker;
using FSMWriteLocker = QWriteLocker;

// A state behind a read-write lock, with guarded transitions and per-state handlers. Always a
// direct member of its owner. The lock is not recursive: a handler run by invokeForState must not
// make a transition of the same machine.
template<typename StateType, typename ReadLocker = FSMReadLocker, typename WriteLocker = FSMWriteLocker>
class FiniteStateMachine
{
public:
    using Handler = std::function<void()>;

    explicit FiniteStateMachine(StateType initial = StateType(0)) : state_(initial) { }
    virtual ~FiniteStateMachine() = default;

    // No lock: only through the locking operations, or while no other thread can reach the machine.
    virtual bool tryTransition(StateType from, StateType to)
    {
        DCHECK(state_ == from || state_ == to) << "Wrong state expected";
        if (state_ != from)
            return false;
        state_ = to;
        return true;
    }

    virtual void setState(StateType to) { state_ = to; }

    // Any thread.
    StateType state()
    {
        ReadLocker locker(&lock_);
        return state_;
    }

    bool transition(StateType from, StateType to)
    {
        WriteLocker locker(&lock_);
        return tryTransition(from, to);
    }

    bool transitionFromAny(const std::vector<StateType> &from, StateType to)
    {
        WriteLocker locker(&lock_);
        for (const StateType candidate : from) {
            if (candidate == state_ && tryTransition(candidate, to))
                return true;
        }
        return false;
    }

    // Runs every handler registered for the current state, in list order.
    bool invokeForState(const std::vector<std::pair<StateType, Handler>> &handlers)
    {
        ReadLocker locker(&lock_);
        bool ran = false;
        for (const auto &[state, handler] : handlers) {
            if (state == state_ && handler) {
                handler();
                ran = true;
            }
        }
        return ran;
    }

private:
    QReadWriteLock lock_ {QReadWriteLock::NonRecursive};
    StateType state_;
};
