#pragma once

#include <atomic>
#include <memory>
#include <thread>

namespace CoreApi {

// Holds the installed processor or player so that a real-time thread can take a counted reference
// without a lock: the reader marks itself present, loads the holder and copies its shared pointer
// (an atomic count increment); the installer swaps the holder by an atomic exchange and frees the
// outgoing holder only once no reader is inside that short window. std::atomic_load of a
// shared_ptr would not do: the standard library guards it with a mutex.
//
// Installers are serialised by their own lock; readers may run on any thread.
template<typename T> class InstalledSlot
{
public:
    InstalledSlot() = default;
    InstalledSlot(const InstalledSlot &) = delete;
    InstalledSlot &operator=(const InstalledSlot &) = delete;
    ~InstalledSlot() { delete holder_.load(); }

    // Any thread, never blocks.
    std::shared_ptr<T> load() const
    {
        readers_.fetch_add(1);
        std::shared_ptr<T> copy;
        if (const Holder *holder = holder_.load())
            copy = holder->object;
        readers_.fetch_sub(1);
        return copy;
    }

    // The installer, under its lock: the object installed before.
    std::shared_ptr<T> exchange(std::shared_ptr<T> object)
    {
        Holder *fresh = object ? new Holder {std::move(object)} : nullptr;
        Holder *outgoing = holder_.exchange(fresh);
        // A reader that came in before the exchange may still be copying from the outgoing holder;
        // the window is a few instructions long.
        while (readers_.load() != 0)
            std::this_thread::yield();
        std::shared_ptr<T> previous;
        if (outgoing) {
            previous = std::move(outgoing->object);
            delete outgoing;
        }
        return previous;
    }

private:
    struct Holder
    {
        std::shared_ptr<T> object;
    };
    std::atomic<Holder *> holder_ {nullptr};
    mutable std::atomic<int> readers_ {0};
};

} // namespace CoreApi
