#pragma once

#include <QReadWriteLock>

namespace zorbel {

// A non-recursive reader/writer lock with the standard shared-mutex names, so that
// std::unique_lock and std::shared_lock can hold it.
class shared_mutex
{
public:
    shared_mutex() = default;
    shared_mutex(const shared_mutex &) = delete;
    shared_mutex &operator=(const shared_mutex &) = delete;

    void lock() { lock_.lockForWrite(); }
    bool try_lock() { return lock_.tryLockForWrite(); }
    void unlock() { lock_.unlock(); }

    void lock_shared() { lock_.lockForRead(); }
    bool try_lock_shared() { return lock_.tryLockForRead(); }
    void unlock_shared() { lock_.unlock(); }

private:
    QReadWriteLock lock_ {QReadWriteLock::NonRecursive};
};

} // namespace zorbel
