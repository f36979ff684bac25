#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

// Runs a function at most once per key (the call site) for the life of the holder.
// The owner's thread only.
class LazyCallHolder
{
public:
    LazyCallHolder() { onceFlags_.max_load_factor(1.0f); }

    template<typename Function> void callOnce(std::uint32_t key, Function &&function)
    {
        std::call_once(onceFlags_[key], std::forward<Function>(function));
    }

private:
    std::unordered_map<std::uint32_t, std::once_flag> onceFlags_;
};
