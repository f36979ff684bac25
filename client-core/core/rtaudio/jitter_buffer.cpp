/*
 * Buffers numbered 20 ms voice frames between a writer that calls insert and a reader that calls
 * read. insert files a frame under its number, notes the arrival gap and derives the desired
 * delay; read waits for 32 frames, lets start place it that delay behind the newest frame, then
 * pauses or skips to hold it there. Both sides meet in receivedCount_ and readCount_, whose
 * difference is the current delay in frames. When read overtakes the writer for long enough, it
 * raises a flag that makes the next insert step back.
 */
#include "core/rtaudio/jitter_buffer.h"

#include <algorithm>
#include <cstring>

namespace {

// A frame this far behind the newest is too late to play.
constexpr qint64 kLateLimit = 100;
// A jump further ahead than this restarts the stream.
constexpr qint64 kAheadLimit = 31;
// Slots at this distance behind the newest, and the 31 before, are cleared on every insert, so a
// slot never shows a frame from 1000 frames ago.
constexpr int kClearDistance = 512;
constexpr int kClearCount = 32;
// Frames of play between two pauses or skips.
constexpr int kAdjustmentSpacing = 25;
constexpr int kFrameMs = 20;
constexpr int kMinDesiredDelay = 6;
constexpr int kMinDesiredDelayFlagged = 10;

} // namespace

JitterBuffer::JitterBuffer(int slotBytes, std::shared_ptr<const MsecClock> clock)
    : slotBytes_(slotBytes)
    , clock_(clock ? std::move(clock) : std::make_shared<MsecResolutionTimer>())
    , slots_(kSlotCount)
    , data_(size_t(kSlotCount) * size_t(slotBytes))
{ }

int JitterBuffer::wrapSlot(int slot)
{
    slot %= kSlotCount;
    return slot < 0 ? slot + kSlotCount : slot;
}

void JitterBuffer::store(int slot, const char *data, int length, quint32 frameNumber, quint32 now)
{
    Slot &s = slots_[size_t(slot)];
    if (length > 0)
        std::memcpy(data_.data() + size_t(slot) * size_t(slotBytes_), data, size_t(length));
    s.length = length;
    s.state = Filled;
    s.arrival = now;
    s.frameNumber = frameNumber;
    // Measured from the previous stored arrival, late frames included. A clock set back makes it
    // negative, which computeDesiredDelay ignores.
    s.gap = static_cast<int>(now - lastArrival_);
    lastArrival_ = now;
}

void JitterBuffer::insert(const char *data, int length, quint32 n)
{
    // Never cut a frame, never write past its slot: the decoder would only make noise of a part.
    if (length < 0 || length > slotBytes_ || (length > 0 && !data))
        return;

    const std::lock_guard<std::mutex> locker(lock_);
    const quint32 now = clock_->now();
    const int i = int(n % kSlotCount);
    if (receivedCount_ == 0) {
        newestSlot_ = i;
        // The first frame is made to look one number and 20 ms after a predecessor, so it takes
        // the ordinary branch below with an ordinary gap.
        lastArrival_ = now - kFrameMs;
        newestFrameNumber_ = n - 1;
    }

    const quint32 last = newestFrameNumber_;
    // Signed distance modulo 2^32, so a counter that passes 0xFFFFFFFF still orders.
    const qint64 ahead = static_cast<qint32>(n - last);
    if (ahead == 1) {
        newestFrameNumber_ = n;
        newestSlot_ = i;
        store(i, data, length, n, now);
        ++receivedCount_;
    } else if (ahead > 1) {
        if (ahead > kAheadLimit) {
            // The frame that causes the restart is dropped too; the next one inserted counts as
            // the first.
            resetLocked();
            return;
        }
        // With 100 newest and 103 arriving, slots 102 and 101 become Lost and receivedCount_ grows
        // by 3: lost frames count as received, so the counters keep measuring distance in frame
        // numbers. A late arrival can still turn Lost into Filled.
        for (int slot = wrapSlot(i - 1); slot != newestSlot_; slot = wrapSlot(slot - 1)) {
            Slot &s = slots_[size_t(slot)];
            if (s.state == Empty) {
                s.state = Lost;
                s.gap = -1;
            }
        }
        newestSlot_ = i;
        newestFrameNumber_ = n;
        receivedCount_ += int(ahead);
        store(i, data, length, n, now);
    } else if (-ahead < kLateLimit) {
        store(i, data, length, n, now);
    }

    if (receivedCount_ >= kStartFrames)
        computeDesiredDelay();

    if (rewindPending_) {
        // Slot and count go back by the same number of steps, so they stay paired.
        readSlot_ = wrapSlot(readSlot_ - underrunCount_);
        readCount_ -= underrunCount_;
        rewindPending_ = false;
    }

    const int clearFrom = wrapSlot(newestSlot_ - kClearDistance);
    // The newest frame moves at most 31 ahead per insert and 32 slots are cleared, so successive
    // windows overlap. Only the state goes; the gaps stay for computeDesiredDelay.
    for (int k = 0; k < kClearCount; ++k)
        slots_[size_t(wrapSlot(clearFrom - k))].state = Empty;
}

void JitterBuffer::computeDesiredDelay()
{
    int maxGap = 0;
    for (const Slot &s : slots_)
        maxGap = std::max(maxGap, s.gap);
    // Rounded up to whole frames: a largest gap of 130 ms gives (130 + 19) / 20 = 7, while 2000 ms
    // gives 100, cut to 80.
    qint64 desired = (qint64(maxGap) + kFrameMs - 1) / kFrameMs;
    desired = std::min<qint64>(desired, kMaxDesiredDelay);
    desired = std::max<qint64>(desired, minDelay_ ? kMinDesiredDelayFlagged : kMinDesiredDelay);
    desiredDelay_ = int(desired);
}

void JitterBuffer::start()
{
    // One step further back than the desired delay, because read advances before it hands out.
    // With 32 received and a desired delay of 10, readCount_ becomes 21 and the first read sees 11
    // available.
    readSlot_ = wrapSlot(newestSlot_ - desiredDelay_ - 1);
    readCount_ = receivedCount_ - desiredDelay_ - 1;
    notStarted_ = false;
    // Keep only the newest desired frames.
    int slot = wrapSlot(newestSlot_ - desiredDelay_);
    for (int k = 0; k < kSlotCount - desiredDelay_; ++k, slot = wrapSlot(slot - 1))
        slots_[size_t(slot)].state = Empty;
}

void JitterBuffer::handOut(int slot, QByteArray *frame) const
{
    const Slot &s = slots_[size_t(slot)];
    if (frame)
        *frame = QByteArray(data_.data() + size_t(slot) * size_t(slotBytes_), s.length);
}

int JitterBuffer::read(QByteArray *frame)
{
    const std::lock_guard<std::mutex> locker(lock_);
    if (notStarted_) {
        if (receivedCount_ < kStartFrames)
            return NotStarted;
        start();
    }

    const int available = receivedCount_ - readCount_;
    if (available >= 0) {
        underrunCount_ = 0;
        // Too little delay: both cursors stand still for one call, which lets the delay grow by a
        // frame.
        if (available < desiredDelay_ && readCount_ - lastAdjustment_ > kAdjustmentSpacing) {
            lastAdjustment_ = readCount_;
            return Paused;
        }
        ++readCount_;
        readSlot_ = wrapSlot(readSlot_ + 1);
        // Too much delay: play passes over one frame, or two when the distance exceeds the desired
        // delay by more than 20 (31 or more for a delay of 10), and only to land on a Filled slot.
        if (available > desiredDelay_ && readCount_ - lastAdjustment_ > kAdjustmentSpacing) {
            const int distance = wrapSlot(newestSlot_ - readSlot_);
            const int next = wrapSlot(readSlot_ + 1);
            const bool far = desiredDelay_ + 20 < distance;
            const int target = far ? wrapSlot(next + 1) : next;
            if (slots_[size_t(target)].state == Filled) {
                readSlot_ = target;
                readCount_ += far ? 2 : 1;
                lastAdjustment_ = readCount_;
                handOut(target, frame);
                return FrameReady;
            }
        }
        if (slots_[size_t(readSlot_)].state == Filled) {
            handOut(readSlot_, frame);
            return FrameReady;
        }
        return FrameMissing;
    }

    // The reader has overtaken the writer: after a run of these, the next insert moves it back.
    if (underrunCount_ > 6)
        rewindPending_ = true;
    ++underrunCount_;
    readSlot_ = wrapSlot(readSlot_ + 1);
    ++readCount_;
    return FrameMissing;
}

// Needs the lock held: insert calls it in mid-operation, and a std::mutex cannot be taken twice by
// one thread. Slots and their gaps stay, so old gaps still shape the next desired delay.
void JitterBuffer::resetLocked()
{
    readSlot_ = -1;
    newestSlot_ = -1;
    receivedCount_ = 0;
    readCount_ = 0;
    underrunCount_ = 0;
    lastAdjustment_ = 0;
    desiredDelay_ = 10;
    newestFrameNumber_ = 0xFFFFFFFFu;
    rewindPending_ = false;
    notStarted_ = true;
}

void JitterBuffer::reset()
{
    const std::lock_guard<std::mutex> locker(lock_);
    resetLocked();
}

void JitterBuffer::setMinDelay(bool on)
{
    const std::lock_guard<std::mutex> locker(lock_);
    // Takes effect at the next insert that recomputes the delay.
    minDelay_ = on;
}

int JitterBuffer::currentDelay() const
{
    const std::lock_guard<std::mutex> locker(lock_);
    return notStarted_ ? 0 : std::max(0, receivedCount_ - readCount_);
}

int JitterBuffer::desiredDelay() const
{
    const std::lock_guard<std::mutex> locker(lock_);
    return desiredDelay_;
}

int JitterBuffer::receivedCount() const
{
    const std::lock_guard<std::mutex> locker(lock_);
    return receivedCount_;
}

int JitterBuffer::readCount() const
{
    const std::lock_guard<std::mutex> locker(lock_);
    return readCount_;
}

int JitterBuffer::slotState(int slot) const
{
    const std::lock_guard<std::mutex> locker(lock_);
    return slots_[size_t(wrapSlot(slot))].state;
}

bool JitterBuffer::started() const
{
    const std::lock_guard<std::mutex> locker(lock_);
    return !notStarted_;
}
