#pragma once

#include <QtGlobal>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

// Requests of one kind that wait for the same answer signal of a model, oldest first. An answer
// goes to the request it names; one that names no request goes to the oldest, so overlapping
// requests each get their own answer, and each exactly once. The owner's thread only.
template<typename Key, typename Answer> class WaitingAnswers
{
public:
    using Reply = std::function<void(const Answer &)>;
    // Whether the request is the one an answer with that key names; empty for a request that
    // names nothing an answer could carry.
    using Names = std::function<bool(const Key &)>;

    void add(Names names, Reply reply) { waiting_.push_back({std::move(names), std::move(reply)}); }

    // The first request that the key names; failing that, when the key names nothing (`anonymous`)
    // or no waiting request can be named, the oldest request that names nothing. False when the
    // answer was nobody's.
    bool deliver(const Key &key, bool anonymous, const Answer &answer)
    {
        auto found = waiting_.end();
        if (!anonymous)
            found = findNamed(key);
        if (found == waiting_.end())
            found = anonymous ? waiting_.begin() : findUnnamed();
        if (found == waiting_.end())
            return false;
        const Reply reply = std::move(found->reply);
        // Out before the reply runs: it may start another request of the same kind.
        waiting_.erase(found);
        reply(answer);
        return true;
    }

    // Every request that the key names, for answers that serve them all alike. Requests made by the
    // replies wait for an answer of their own.
    int deliverToAllNamed(const Key &key, const Answer &answer)
    {
        std::vector<Reply> replies;
        for (auto found = findNamed(key); found != waiting_.end(); found = findNamed(key)) {
            replies.push_back(std::move(found->reply));
            waiting_.erase(found);
        }
        for (const Reply &reply : replies)
            reply(answer);
        return int(replies.size());
    }

    // Dropped unanswered.
    void clear() { waiting_.clear(); }
    int size() const { return int(waiting_.size()); }

private:
    struct Waiting
    {
        Names names;
        Reply reply;
    };

    typename std::deque<Waiting>::iterator findNamed(const Key &key)
    {
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (it->names && it->names(key))
                return it;
        }
        return waiting_.end();
    }

    typename std::deque<Waiting>::iterator findUnnamed()
    {
        for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
            if (!it->names)
                return it;
        }
        return waiting_.end();
    }

    std::deque<Waiting> waiting_;
};
