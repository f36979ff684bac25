#pragma once

#include "core/utils/async_utils.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// The one way from the GUI side to an area of the core and back. The work is posted to the area's
// thread, finds the area there again and answers once; when it cannot run, the answer is the
// neutral value instead. A post goes without running when no area is there to post to, when the
// area is gone by the time it would run, and when the core's stop cancels what was posted to it
// (markEventsVersionUp) or the object posted to goes first: in every case the caller hears once,
// so that nothing waits for good. Whoever is to hear is the answer's business: a Delegate bound to
// an object delivers to it while it lives, and to nobody once it is gone.

// An answer given exactly once: by the work, or by the core the work hands it to, or else with the
// neutral value when the last copy goes unanswered. A value, shared by its copies. Any thread: the
// answer is called on the thread that gives it, the neutral one where the last copy goes.
template<typename Answer> class OnceAnswer
{
public:
    template<typename... Neutral>
    explicit OnceAnswer(Answer answer, Neutral... neutral)
        : state_(std::make_shared<State>(std::move(answer),
                                         [neutral...](const Answer &unanswered) { unanswered(neutral...); }))
    { }

    // Any thread: the first answer, or the neutral one, is the only one.
    template<typename... Args> void operator()(Args &&...args) const
    {
        if (!state_->given.exchange(true))
            state_->answer(std::forward<Args>(args)...);
    }

    // Any thread: the neutral answer now, unless one was given.
    void neutral() const
    {
        if (!state_->given.exchange(true))
            state_->neutral(state_->answer);
    }

    // The core's thread: the answer for a core request that answers later itself, which answers it
    // from now on. A second hand-over gets an answer that does nothing.
    Answer handOver() const { return state_->given.exchange(true) ? Answer() : state_->answer; }

private:
    struct State
    {
        State(Answer whom, std::function<void(const Answer &)> fallback)
            : answer(std::move(whom)), neutral(std::move(fallback))
        { }
        ~State()
        {
            if (!given.load())
                neutral(answer);
        }
        State(const State &) = delete;
        State &operator=(const State &) = delete;

        const Answer answer;
        const std::function<void(const Answer &)> neutral;
        std::atomic<bool> given {false};
    };

    std::shared_ptr<State> state_;
};

namespace CorePost {

// Gives the area as the core has it now, or null. Called on the calling thread and again on the
// area's, so it must be safe on both.
template<typename Area> using Finder = std::function<std::shared_ptr<Area>()>;

// Work and answer for a post that answers nothing.
template<typename Area, typename Work> auto silent(Work work)
{
    return [work = std::move(work)](Area &area, const auto &) { work(area); };
}
inline OnceAnswer<std::function<void()>> nothingToAnswer()
{
    return OnceAnswer<std::function<void()>>([] {});
}

// Any thread: a finder of an area held weakly, gone once its last holder has let go.
template<typename Area> Finder<Area> weakly(std::weak_ptr<Area> area)
{
    return [area = std::move(area)] { return area.lock(); };
}

// Any thread; the callers are on the GUI thread. Posts work(area, answer) to the thread of the
// object posted to, where find() gives the area again; answer is answered by the work, or with its
// neutral value when find() gives none there, or one of another thread (a core started anew), or
// when the post goes unrun. The label names the post in the debug log.
template<typename Area, typename Work, typename Answer>
void post(QObject *postedTo, Finder<Area> find, Work work, OnceAnswer<Answer> answer, const std::string &label = {})
{
    postCall(
        postedTo,
        [find = std::move(find), work = std::move(work), answer] {
            const std::shared_ptr<Area> area = find();
            if (!area || area->thread() != QThread::currentThread()) {
                answer.neutral();
                return;
            }
            work(*area, answer);
        },
        label);
}

// Any thread; the callers are on the GUI thread. As post, to the area as it is now, found again
// there through a weak pointer: gone when the core has let it go meanwhile. Without an area now,
// the neutral answer is given at once, on the calling thread, and false returned.
template<typename Area, typename Work, typename Answer>
bool toArea(const std::shared_ptr<Area> &now, Work work, OnceAnswer<Answer> answer, const std::string &label = {})
{
    if (!now) {
        answer.neutral();
        return false;
    }
    post(now.get(), weakly(std::weak_ptr<Area>(now)), std::move(work), std::move(answer), label);
    return true;
}

// The same, to the area find() gives now, which it gives again there.
template<typename Area, typename Work, typename Answer>
bool toArea(const Finder<Area> &find, Work work, OnceAnswer<Answer> answer, const std::string &label = {})
{
    const std::shared_ptr<Area> now = find ? find() : nullptr;
    if (!now) {
        answer.neutral();
        return false;
    }
    post(now.get(), find, std::move(work), std::move(answer), label);
    return true;
}

// Work that answers nothing: work(area) on the area's thread, the area found there again; nothing
// runs without it. As the three above; the two toArea return false, posting nothing, without an
// area now.
template<typename Area, typename Work>
void post(QObject *postedTo, Finder<Area> find, Work work, const std::string &label = {})
{
    post(postedTo, std::move(find), silent<Area>(std::move(work)), nothingToAnswer(), label);
}

template<typename Area, typename Work>
bool toArea(const std::shared_ptr<Area> &now, Work work, const std::string &label = {})
{
    return toArea(now, silent<Area>(std::move(work)), nothingToAnswer(), label);
}

template<typename Area, typename Work> bool toArea(const Finder<Area> &find, Work work, const std::string &label = {})
{
    return toArea(find, silent<Area>(std::move(work)), nothingToAnswer(), label);
}

} // namespace CorePost
