#pragma once

#include <QList>
#include <QQueue>

#include <atomic>
#include <mutex>

// A worker's input and output queues under one mutex. A pass peeks at the head of the input, works
// on it without the lock, and hands its results over only if that head is still the same item, so
// a result whose input a seek (clearPending) or a new stream removed meanwhile is dropped. Every
// member may be called from any thread.
template<typename In, typename Out, typename OutList = QList<Out>> class HandoverQueue
{
public:
    void append(const In &item)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        inQueue_.enqueue(item);
        inSize_.store(inQueue_.size(), std::memory_order_release);
    }
    void append(const QQueue<In> &items)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        inQueue_.append(items);
        inSize_.store(inQueue_.size(), std::memory_order_release);
    }
    // The head of the input without removing it, or a null item.
    In head() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return inQueue_.isEmpty() ? In() : inQueue_.head();
    }
    int inCount() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return inQueue_.size();
    }
    // The input's length without taking the lock, for a thread that polls it while the worker
    // works: the lock would make one of the two sleep.
    int inCountUnlocked() const { return inSize_.load(std::memory_order_acquire); }
    // Items in both queues: what the worker still holds.
    int heldCount() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return inQueue_.size() + outQueue_.size();
    }
    // Whether the head was the source (compared by the object pointed to). If it was, the results
    // are appended and, with removeSource, the source leaves the input; leftEmpty then says whether
    // the input became empty through that removal.
    bool handOver(const In &source, const QList<Out> &results, bool removeSource, bool *leftEmpty = nullptr)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (leftEmpty)
            *leftEmpty = false;
        if (inQueue_.isEmpty() || inQueue_.head() != source)
            return false;
        if (removeSource) {
            inQueue_.dequeue();
            inSize_.store(inQueue_.size(), std::memory_order_release);
            if (leftEmpty)
                *leftEmpty = inQueue_.isEmpty();
        }
        outQueue_.append(results);
        return true;
    }
    // Takes the whole output, oldest first, and empties it.
    OutList takeReady()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        OutList taken;
        taken.swap(outQueue_);
        return taken;
    }
    void clear()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        inQueue_.clear();
        outQueue_.clear();
        inSize_.store(0, std::memory_order_release);
    }

private:
    mutable std::mutex mutex_;
    QQueue<In> inQueue_;
    OutList outQueue_;
    std::atomic<int> inSize_ {0};
};
