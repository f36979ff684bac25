/*
 * Wrapping copies in and span views out serve two rings built on the same pair of helpers. The
 * single-threaded ring keeps an explicit count, which put and get adjust directly. The two-thread
 * ring keeps no count: it subtracts two running totals, and a running total modulo the capacity
 * gives a place in the storage. That holds because the write position and the written total start
 * at zero together and advance by the same clamped length.
 */
#include "core/rtaudio/ring_buffer.h"

#include <algorithm>
#include <cstring>

namespace CoreApi {

namespace {

// Copies length bytes (at most the capacity) to position, wrapping once; the new write position.
int copyIn(char *storage, int capacity, int position, const char *data, int length)
{
    // With capacity 8, position 6 and length 4, room is 2: two bytes go to 6 and 7, two to 0 and
    // 1, and the new position is 2.
    const int room = capacity - position;
    if (room < length) {
        std::memcpy(storage + position, data, static_cast<size_t>(room));
        std::memcpy(storage, data + room, static_cast<size_t>(length - room));
        return length - room;
    }
    std::memcpy(storage + position, data, static_cast<size_t>(length));
    position += length;
    // A copy that ends exactly at the storage's end gives 0, because a position must stay below
    // the capacity.
    return position == capacity ? 0 : position;
}

void noSpans(char **first, int *firstLength, char **second, int *secondLength)
{
    *first = nullptr;
    *firstLength = 0;
    *second = nullptr;
    *secondLength = 0;
}

// Fills the spans of length bytes at position; the read position after them.
int spansAt(char *storage, int capacity, int position, int length, char **first, int *firstLength, char **second,
            int *secondLength)
{
    *first = storage + position;
    // With capacity 8, position 6 and length 5, the first span is 2 bytes at 6, the second 3 bytes
    // at 0, and the next position is 3.
    if (capacity - position < length) {
        *firstLength = capacity - position;
        *second = storage;
        *secondLength = length - *firstLength;
    } else {
        *firstLength = length;
        *second = nullptr;
        *secondLength = 0;
    }
    position += length;
    return position >= capacity ? position - capacity : position;
}

} // namespace

RingBuffer::RingBuffer(int capacity)
    : storage_(new char[static_cast<size_t>(std::max(capacity, 1))]()), capacity_(std::max(capacity, 1))
{ }

void RingBuffer::reset()
{
    std::memset(storage_.get(), 0, static_cast<size_t>(capacity_));
    writePosition_ = 0;
    readPosition_ = 0;
    count_ = 0;
}

int RingBuffer::put(const char *data, int length)
{
    if (length <= 0)
        return count_;
    // Only the newest capacity bytes of an oversized put can be kept.
    if (length > capacity_) {
        data += length - capacity_;
        length = capacity_;
    }
    writePosition_ = copyIn(storage_.get(), capacity_, writePosition_, data, length);
    count_ += length;
    // With capacity 8, 6 bytes held and 5 put, the count would be 11, so the 3 oldest bytes are
    // gone. In a full ring the oldest byte sits where the next write goes, hence the read position
    // follows the write position.
    if (count_ > capacity_) {
        count_ = capacity_;
        readPosition_ = writePosition_;
    }
    return count_;
}

void RingBuffer::get(int length, char **first, int *firstLength, char **second, int *secondLength)
{
    if (length <= 0 || count_ < length) {
        noSpans(first, firstLength, second, secondLength);
        return;
    }
    readPosition_ = spansAt(storage_.get(), capacity_, readPosition_, length, first, firstLength, second, secondLength);
    count_ -= length;
}

// The capacity is at least 1 because get takes a remainder by it.
RingBufferThreadSafe::RingBufferThreadSafe(int capacity, int initialDelay)
    : storage_(new char[static_cast<size_t>(std::max(capacity, 1))]())
    , capacity_(std::max(capacity, 1))
    , initialDelay_(std::clamp(initialDelay, 0, std::max(capacity, 1)))
{ }

void RingBufferThreadSafe::reset()
{
    std::memset(storage_.get(), 0, static_cast<size_t>(capacity_));
    writePosition_ = 0;
    readPosition_ = 0;
    // Rearms the first-read rule, so reading aligns with the newest data again.
    firstReadPending_ = true;
    written_.store(0);
    read_.store(0);
}

int RingBufferThreadSafe::put(const char *data, int length)
{
    if (length > 0) {
        if (length > capacity_) {
            data += length - capacity_;
            length = capacity_;
        }
        // The copy must come before the release add: a reader that acquires the new total then
        // also sees the bytes it counts.
        writePosition_ = copyIn(storage_.get(), capacity_, writePosition_, data, length);
        written_.fetch_add(length, std::memory_order_release);
    }
    return getBytesInBuffer();
}

int RingBufferThreadSafe::get(int length, char **first, int *firstLength, char **second, int *secondLength)
{
    const std::int64_t written = written_.load(std::memory_order_acquire);
    // Relaxed is enough here, since outside reset only the reader thread stores this total.
    std::int64_t read = read_.load(std::memory_order_relaxed);
    std::int64_t held = written - read;
    if (length <= 0 || length > capacity_ || held < length) {
        noSpans(first, firstLength, second, secondLength);
        return static_cast<int>(std::min<std::int64_t>(held, capacity_));
    }
    std::int64_t keep = -1;
    if (firstReadPending_) {
        // With capacity 100, delay 20, length 10 and 70 bytes held, need is 30: the read total
        // jumps to 40 and 20 bytes remain afterwards. Until need bytes are held, the first read
        // hands out nothing, even if length bytes are there.
        const int need = std::min(length + initialDelay_, capacity_);
        if (held < need) {
            noSpans(first, firstLength, second, secondLength);
            return static_cast<int>(std::min<std::int64_t>(held, capacity_));
        }
        firstReadPending_ = false;
        keep = need;
    } else if (held > capacity_) {
        // The writer went round the reader: what is left of the oldest bytes is overwritten.
        keep = capacity_;
    }
    if (keep >= 0) {
        // A skip moves the read total, so the position has to be derived from it again.
        read = written - keep;
        readPosition_ = static_cast<int>(read % capacity_);
        held = keep;
    }
    readPosition_ = spansAt(storage_.get(), capacity_, readPosition_, length, first, firstLength, second, secondLength);
    read_.store(read + length, std::memory_order_release);
    return static_cast<int>(held - length);
}

int RingBufferThreadSafe::getBytesInBuffer() const
{
    // After an overrun the totals differ by more than the capacity until the next read skips
    // ahead, so the result is capped.
    const std::int64_t held = written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
    return static_cast<int>(std::min<std::int64_t>(held, capacity_));
}

} // namespace CoreApi
