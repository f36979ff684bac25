/*
 * Keeps a list of timer states and a clock that moves only inside advance(), which runs the due
 * callbacks on the calling thread. A handle and the list share each state, so start and stop act
 * on what advance() scans. The source must outlive its handles, which read its clock through a
 * plain pointer.
 */
#pragma once

#include "core/network/directconnection/call_timers.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

// Timers on a clock that only moves when the test says so. advance() fires every timer that falls
// due on the way, in time order, with the clock set to each one's due time.
class FakeCallTimers : public zorbel::calls::CallTimerSource
{
public:
    struct State
    {
        bool singleShot = false;
        bool active = false;
        int interval = 0;
        qint64 due = 0;
        std::function<void()> onTimeout;
    };

    class Timer : public zorbel::calls::CallTimer
    {
    public:
        Timer(FakeCallTimers *source, std::shared_ptr<State> state) : source_(source), state_(std::move(state)) { }
        // The state stays in the list, so a destroyed timer has to be marked inactive or it would
        // still fire.
        ~Timer() override { state_->active = false; }
        void start(int msec) override
        {
            state_->interval = msec;
            state_->due = source_->now_ + msec;
            state_->active = true;
        }
        void stop() override { state_->active = false; }
        bool isActive() const override { return state_->active; }
        int interval() const override { return state_->interval; }

    private:
        FakeCallTimers *source_;
        std::shared_ptr<State> state_;
    };

    std::unique_ptr<zorbel::calls::CallTimer> makeTimer(QObject *, bool singleShot,
                                                        std::function<void()> onTimeout) override
    {
        auto state = std::make_shared<State>();
        state->singleShot = singleShot;
        state->onTimeout = std::move(onTimeout);
        states_.push_back(state);
        return std::make_unique<Timer>(this, state);
    }
    qint64 nowMs() const override { return now_; }

    void advance(qint64 ms)
    {
        const qint64 target = now_ + ms;
        for (;;) {
            std::shared_ptr<State> next;
            for (const auto &state : states_) {
                // The strict comparison lets timers with equal due times fire in creation order.
                // The scan restarts after each callback, so a timer started there fires in the
                // same advance if it falls due in time.
                if (state->active && state->due <= target && (!next || state->due < next->due))
                    next = state;
            }
            if (!next)
                break;
            now_ = std::max(now_, next->due);
            // Settled before the callback, so a stop or restart made there stands. A repeating
            // interval of 0 becomes 1 ms, or the loop would never end.
            if (next->singleShot)
                next->active = false;
            else
                next->due = now_ + std::max(next->interval, 1);
            const auto onTimeout = next->onTimeout;
            onTimeout();
        }
        now_ = target;
    }

private:
    qint64 now_ = 1000000;
    std::vector<std::shared_ptr<State>> states_;
};
