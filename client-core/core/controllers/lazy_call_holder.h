#pragma once

#include <mutex>
#include <unordered_map>
#include <utility>

// Runs a set-up step at most once for the life of the object: each call site has a key of its own
// (an enumerator of the owner's, or __LINE__ when every call site is in one source file), and the
// step guarded by a key runs on its first call only. A controller makes its connection to a model's
// answer signal this way at the first request that needs it, and never twice, across its
// de-initializations.
// The owner's thread: the map of keys is not locked.
class LazyCallHolder
{
public:
    LazyCallHolder();
    virtual ~LazyCallHolder();

    LazyCallHolder(const LazyCallHolder &) = delete;
    LazyCallHolder &operator=(const LazyCallHolder &) = delete;

    template<typename Step> void lazyCall(unsigned key, Step &&step)
    {
        std::call_once(onceFlags_[key], std::forward<Step>(step));
    }

private:
    // Node-based: a flag stays where it is while others are added.
    std::unordered_map<unsigned, std::once_flag> onceFlags_;
};
