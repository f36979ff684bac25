#pragma once

#include "core/rtaudio/audio_interfaces.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace zorbel::test {

// A processor that keeps every captured frame (float form).
class RecordingProcessor : public AudioInputProcessorInterface
{
public:
    explicit RecordingProcessor(bool priority = false) : AudioInputProcessorInterface(priority) { }
    void processFrame(float *samples, int count) override
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Counts calls, not samples; the lock ends before the notification, so a woken waiter
            // doesn't run into it.
            ++frames_;
            captured_.insert(captured_.end(), samples, samples + count);
        }
        arrived_.notify_all();
    }
    // Waits for a real device's frames; false when fewer than count came within timeoutMs.
    bool waitForFrames(int count, int timeoutMs) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before sleeping and after each wake-up, so frames that came
        // earlier count and a spurious wake-up doesn't end the wait.
        return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return frames_ >= count; });
    }
    void processFrame(short *, int) override { }
    void reset() override { }
    int getBitrate() override { return 0; }
    void setDebugPacketsSendDropLevel(int) override { }
    bool muted() const { return micMuted_.load(); }
    int frames() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return frames_;
    }
    std::vector<float> captured() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return captured_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    int frames_ = 0;
    std::vector<float> captured_;
};

// A player whose blocks come from a function of the sample index (16-bit values).
class GeneratedPlayer : public AudioPlayerInterface
{
public:
    using Generator = std::function<short(qint64 index)>;

    explicit GeneratedPlayer(
        bool priority = false, Generator generator = [](qint64) { return short(0); })
        : AudioPlayerInterface(priority), generator_(std::move(generator))
    { }
    short *needSamples(int count, bool *finished) override
    {
        // The caller may pass null; otherwise the answer is that the player has more, so it never
        // runs dry.
        if (finished)
            *finished = false;
        ++blocks_;
        block_.resize(size_t(count));
        for (short &sample : block_)
            sample = generator_(next_++);
        // Points into the player's own buffer, which the next call overwrites or reallocates.
        return block_.data();
    }
    void addFrameToBuffer(const char *, int, unsigned short) override { }
    void reset() override { }
    void setMinDelay(bool) override { }
    int getCurrentDelay() override { return 0; }
    int getDesiredDelay() override { return 0; }
    int getBitrate() override { return 0; }
    int getLostCount() override { return 0; }
    void setTmpMuteMode(bool on) override { tmpMuted_ = on; }
    int blocks() const { return blocks_.load(); }
    bool tmpMuted() const { return tmpMuted_.load(); }

private:
    Generator generator_;
    std::vector<short> block_;
    // Not atomic, like the block buffer: only the thread that pulls blocks may touch it, while the
    // two atomics below can be read from another.
    qint64 next_ = 0;
    std::atomic<int> blocks_ {0};
    std::atomic<bool> tmpMuted_ {false};
};

// A sine of the given frequency and peak at the given rate.
inline short toneSample(qint64 index, double frequency, int rate, double peak = 16000)
{
    // At 1000 Hz and 16000 Hz a period is 16 samples, so index 4 gives the full peak of 16000. The
    // peak must stay within the range of a short.
    return short(std::lround(peak * std::sin(2 * M_PI * frequency * double(index) / rate)));
}

// The power of one frequency in a block of samples (the Goertzel filter), per sample squared.
inline double goertzelPower(const float *samples, size_t count, double frequency, int rate)
{
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
    double previous = 0;
    double beforePrevious = 0;
    for (size_t i = 0; i < count; ++i) {
        const double current = samples[i] + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    const double power
        = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
    // Dividing by the squared count makes blocks of different length comparable: a long tone of
    // amplitude 0.5 gives about 0.0625. The count must not be zero.
    return power / (double(count) * double(count));
}

inline double energy(const float *samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return sum;
}

} // namespace zorbel::test
