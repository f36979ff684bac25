#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace CoreApi {

// A byte ring between two stages of the voice engine, used by one thread. A read copies nothing: it
// hands out up to two spans into the storage, the part up to the storage's end and, when the data
// wraps, the part from its start.
//
// A put larger than the free room overwrites the oldest bytes: the ring then holds the newest
// capacity bytes, so no access leaves the storage and the count never exceeds the capacity.
class RingBuffer
{
public:
    explicit RingBuffer(int capacity);
    RingBuffer(const RingBuffer &) = delete;
    RingBuffer &operator=(const RingBuffer &) = delete;

    void reset();
    // Copies length bytes in; the number of bytes held afterwards.
    int put(const char *data, int length);
    // Takes length bytes out as two spans; with fewer bytes held, both spans are null and nothing is
    // taken. A span stays valid until a later put reaches it.
    void get(int length, char **first, int *firstLength, char **second, int *secondLength);
    int getBytesInBuffer() const { return count_; }
    int capacity() const { return capacity_; }

private:
    std::unique_ptr<char[]> storage_;
    int capacity_;
    int writePosition_ = 0;
    int readPosition_ = 0;
    int count_ = 0;
};

// The same ring between exactly one writer thread and one reader thread, without a lock: the
// writer owns the write position, the reader the read position and the first-read rule, and the two
// meet only in the running totals of bytes written and read.
//
// The first read leaves initialDelay bytes unread and skips everything older, so a reader starts
// aligned with the newest data. When the writer has overtaken the reader, the next read skips to
// the newest capacity bytes.
class RingBufferThreadSafe
{
public:
    RingBufferThreadSafe(int capacity, int initialDelay);
    RingBufferThreadSafe(const RingBufferThreadSafe &) = delete;
    RingBufferThreadSafe &operator=(const RingBufferThreadSafe &) = delete;

    // Neither thread may use the ring meanwhile.
    void reset();
    // The writer thread. Copies length bytes in; the number of bytes held afterwards.
    int put(const char *data, int length);
    // The reader thread. As RingBuffer::get; returns the number of bytes held afterwards. A span
    // stays valid until the writer has put a whole capacity more.
    int get(int length, char **first, int *firstLength, char **second, int *secondLength);
    // Any thread.
    int getBytesInBuffer() const;
    int capacity() const { return capacity_; }

private:
    std::unique_ptr<char[]> storage_;
    const int capacity_;
    const int initialDelay_;
    // The writer's.
    int writePosition_ = 0;
    // The reader's.
    bool firstReadPending_ = true;
    int readPosition_ = 0;
    // Bytes ever written (stored by the writer after its copy) and ever read (by the reader).
    std::atomic<std::int64_t> written_ {0};
    std::atomic<std::int64_t> read_ {0};
};

} // namespace CoreApi
