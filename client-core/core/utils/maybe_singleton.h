#pragma once

#include <atomic>

// Makes the one living object of T reachable from anywhere, without owning it: the object registers
// itself when constructed and leaves when destroyed. instance() is null while there is none, so
// callers that can do without the object (logging, for one) simply skip their part.
template<typename T> class MaybeSingleton
{
public:
    MaybeSingleton(const MaybeSingleton &) = delete;
    MaybeSingleton &operator=(const MaybeSingleton &) = delete;

    // Any thread. The pointer is only as good as the caller's knowledge that the object outlives
    // its use.
    static T *instance() { return sInstance_.load(std::memory_order_acquire); }

protected:
    MaybeSingleton() { sInstance_.store(static_cast<T *>(this), std::memory_order_release); }

    virtual ~MaybeSingleton()
    {
        // An object that was replaced by a newer one must not unregister its successor.
        T *self = static_cast<T *>(this);
        sInstance_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }

private:
    static std::atomic<T *> sInstance_;
};

template<typename T> std::atomic<T *> MaybeSingleton<T>::sInstance_ {nullptr};
