#pragma once

#include "core/rtaudio/msec_resolution_timer.h"

#include <QByteArray>

#include <memory>
#include <mutex>
#include <vector>

// Reorders received voice frames in 1000 slots indexed by frame number (n mod 1000), marks lost
// ones, measures the arrival gaps and keeps a playout delay that follows the largest gap of the
// last 1000 slots: between 6 frames (10 with the minimum-delay flag) and 80 frames (1.6 s), so a
// bad network never grows the delay without bound.
//
// The slot size is fixed at construction: 256 bytes hold the one-to-one encoder's largest packet
// and 640 bytes a group-call frame. A frame longer than its slot is dropped whole.
//
// insert runs on the receiving thread, read on the playback thread; one lock serialises insert,
// read and reset, and read copies the frame before it lets go.
class JitterBuffer
{
public:
    static constexpr int kSlotCount = 1000;
    static constexpr int kStartFrames = 32;
    static constexpr int kMaxDesiredDelay = 80;

    enum ReadStatus : int {
        FrameReady = 0,
        FrameMissing = 1,
        Paused = 2,
        NotStarted = 4,
    };

    enum SlotState : int {
        Empty = 0,
        Filled = 1,
        Lost = 2,
    };

    JitterBuffer(int slotBytes, std::shared_ptr<const MsecClock> clock);

    void insert(const char *data, int length, quint32 frameNumber);
    // For FrameReady, *frame receives a copy of the frame's bytes; otherwise it is left as it is.
    int read(QByteArray *frame);
    void reset();
    void setMinDelay(bool on);

    // Any thread.
    int currentDelay() const;
    int desiredDelay() const;
    int slotBytes() const { return slotBytes_; }

    // For tests and measurements, any thread.
    int receivedCount() const;
    int readCount() const;
    int slotState(int slot) const;
    bool started() const;

private:
    struct Slot
    {
        int length = 0;
        int state = Empty;
        quint32 arrival = 0;
        int gap = -1;
        quint32 frameNumber = 0;
    };

    static int wrapSlot(int slot);
    void store(int slot, const char *data, int length, quint32 frameNumber, quint32 now);
    void computeDesiredDelay();
    void start();
    void resetLocked();
    void handOut(int slot, QByteArray *frame) const;

    const int slotBytes_;
    const std::shared_ptr<const MsecClock> clock_;
    // A standard lock, which the thread sanitizer sees: insert on the receiving thread, read on the
    // playback thread.
    mutable std::mutex lock_;
    std::vector<Slot> slots_;
    std::vector<char> data_; // kSlotCount × slotBytes_, slot by slot
    int readSlot_ = -1;
    int newestSlot_ = -1;
    bool minDelay_ = false;
    quint32 newestFrameNumber_ = 0xFFFFFFFFu;
    quint32 lastArrival_ = 0;
    bool rewindPending_ = false;
    bool notStarted_ = true;
    int receivedCount_ = 0;
    int readCount_ = 0;
    int underrunCount_ = 0;
    int lastAdjustment_ = 0;
    int desiredDelay_ = 10;
};
