#pragma once

#include <shared_mutex>

namespace zorbel {

// A non-recursive reader/writer lock with the standard shared-mutex names, so that
// std::unique_lock and std::shared_lock can hold it. The standard one underneath, which the thread
// sanitizer sees, unlike Qt's uninstrumented locks.
class shared_mutex
{
public:
    shared_mutex() = default;
    shared_mutex(const shared_mutex &) = delete;
    shared_mutex &operator=(const shared_mutex &) = delete;

    void lock() { lock_.lock(); }
    bool try_lock() { return lock_.try_lock(); }
    void unlock() { lock_.unlock(); }

    void lock_shared() { lock_.lock_shared(); }
    bool try_lock_shared() { return lock_.try_lock_shared(); }
    void unlock_shared() { lock_.unlock_shared(); }

private:
    std::shared_mutex lock_;
};

} // namespace zorbel
