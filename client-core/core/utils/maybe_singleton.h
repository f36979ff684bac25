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
    static T *instance() { return static_cast<T *>(sInstance_.load(std::memory_order_acquire)); }

protected:
    // Kept as the base: while this constructor and the destructor run, the object is no T yet (or
    // no more), and must not be taken for one.
    MaybeSingleton() { sInstance_.store(this, std::memory_order_release); }

    virtual ~MaybeSingleton()
    {
        // An object that was replaced by a newer one must not unregister its successor.
        MaybeSingleton *self = this;
        sInstance_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    }

private:
    static std::atomic<MaybeSingleton *> sInstance_;
};

template<typename T> std::atomic<MaybeSingleton<T> *> MaybeSingleton<T>::sInstance_ {nullptr};
