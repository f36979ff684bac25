#pragma once

#include <QtGlobal>

namespace zorbel::voice {

// Extends a wrapping frame counter of the wire (15 or 16 bits) to the sender's 32-bit packet
// number, which is also the decryption counter. The counter is watched for a "zone" around the
// wrap: after more than 10 numbers in the high band the zone is entered, the wrap count rises at
// the first small number after one close to the top, and more than 10 numbers in the low band
// leave the zone again.
//
// Two rules go beyond that so that every frame keeps the sender's number:
// - a late frame from before the wrap (a number in the upper half, in the zone, once the wrap of
//   this visit has been counted) keeps the previous wrap count, which stays as it is;
// - a loss that skips the top of the counter (from below the wrap test's threshold to a small
//   number, or an outage before the zone was entered) leaves the following numbers half a counter
//   or more behind the newest one formed: the third such number in a row counts the wrap, and the
//   two before keep the old count (they lie far behind and the jitter buffer drops them). The
//   newest number moves more than 1000 ahead only on a run of three too, so one stray packet
//   cannot make the real stream look half a counter behind.
//
// The receiving thread only.
struct FrameCounterBands
{
    quint32 modulus; // 32768 or 65536
    quint32 highFirst; // high band, inclusive
    quint32 highLast;
    quint32 wrapThreshold; // the last number must be at least this for the wrap test
    quint32 smallLast; // a new number at most this passes the wrap test
    quint32 lowFirst; // low band, inclusive
    quint32 lowLast;
};

class FrameNumberExtension
{
public:
    explicit FrameNumberExtension(const FrameCounterBands &bands) : bands_(bands) { }
    void reset();
    quint32 extend(quint32 shortNumber);

    int wrapCount() const { return wrapCount_; }
    quint32 lastShortNumber() const { return lastShort_; }
    quint32 lastFrameNumber() const { return lastLong_; }

private:
    // Consecutive numbers half a counter behind the newest that make a missed wrap.
    static constexpr int kMissedWrapConfirmations = 3;
    // Frames (20 s) ahead of the newest beyond which one number alone does not move it.
    static constexpr quint32 kPlausibleJump = 1000;

    const FrameCounterBands bands_;
    int wrapCount_ = 0;
    bool inZone_ = false;
    bool wrapApplied_ = false;
    int highCount_ = 0;
    int lowCount_ = 0;
    int behindRun_ = 0;
    int aheadRun_ = 0;
    quint32 highest_ = 0;
    quint32 lastShort_ = 0;
    quint32 lastLong_ = 0;
};

} // namespace zorbel::voice

// The 15-bit frame number of one-to-one voice packets.
class CrossZoneFrameNumberWatcher
{
public:
    CrossZoneFrameNumberWatcher();
    void reset() { extension_.reset(); }
    unsigned computeFrameNumber32(unsigned short frameNumber) { return extension_.extend(frameNumber); }
    unsigned lastFrameNumber() const { return extension_.lastFrameNumber(); }

private:
    zorbel::voice::FrameNumberExtension extension_;
};

// A full 16-bit counter.
class CrossZoneFrameNumberWatcher16bit
{
public:
    CrossZoneFrameNumberWatcher16bit();
    void reset() { extension_.reset(); }
    unsigned computeFrameNumber32(unsigned short frameNumber) { return extension_.extend(frameNumber); }

private:
    zorbel::voice::FrameNumberExtension extension_;
};
