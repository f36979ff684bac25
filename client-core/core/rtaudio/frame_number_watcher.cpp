#include "core/rtaudio/frame_number_watcher.h"

#include <algorithm>

namespace zorbel::voice {

namespace {

constexpr FrameCounterBands k15BitBands {32768, 32001, 32759, 32701, 499, 501, 999};
constexpr FrameCounterBands k16BitBands {65536, 65001, 65499, 65451, 499, 501, 999};

} // namespace

void FrameNumberExtension::reset()
{
    wrapCount_ = 0;
    inZone_ = false;
    wrapApplied_ = false;
    highCount_ = 0;
    lowCount_ = 0;
    behindRun_ = 0;
    aheadRun_ = 0;
    highest_ = 0;
    lastShort_ = 0;
    lastLong_ = 0;
}

quint32 FrameNumberExtension::extend(quint32 f)
{
    f %= bands_.modulus;
    if (f >= bands_.highFirst && f <= bands_.highLast)
        ++highCount_;
    if (highCount_ > 10 && !inZone_) {
        inZone_ = true;
        wrapApplied_ = false;
        lowCount_ = 0;
    }

    quint32 wraps = quint32(wrapCount_);
    if (inZone_) {
        if (f <= bands_.smallLast && lastShort_ >= bands_.wrapThreshold && !wrapApplied_) {
            ++wrapCount_;
            wrapApplied_ = true;
            wraps = quint32(wrapCount_);
        } else {
            if (wrapApplied_ && f >= bands_.modulus / 2 && wrapCount_ > 0)
                wraps = quint32(wrapCount_ - 1);
            if (f >= bands_.lowFirst && f <= bands_.lowLast)
                ++lowCount_;
        }
        if (lowCount_ > 10) {
            inZone_ = false;
            highCount_ = 0;
        }
    }

    quint32 n = wraps * bands_.modulus + f;
    // A loss that skipped the top of the counter leaves every following number half a counter
    // or more behind the newest one: a short run of those is a wrap nobody saw.
    if (qint64(n) + bands_.modulus / 2 < qint64(highest_)) {
        if (++behindRun_ >= kMissedWrapConfirmations) {
            ++wrapCount_;
            wrapApplied_ = inZone_;
            behindRun_ = 0;
            n = quint32(wrapCount_) * bands_.modulus + f;
        }
    } else {
        behindRun_ = 0;
    }
    // The newest number follows the stream, not a stray packet: a jump far ahead counts once a
    // short run of numbers confirms it.
    if (n <= highest_ + kPlausibleJump) {
        highest_ = std::max(highest_, n);
        aheadRun_ = 0;
    } else if (++aheadRun_ >= kMissedWrapConfirmations) {
        highest_ = n;
        aheadRun_ = 0;
    }
    lastShort_ = f;
    lastLong_ = n;
    return n;
}

} // namespace zorbel::voice

CrossZoneFrameNumberWatcher::CrossZoneFrameNumberWatcher() : extension_(zorbel::voice::k15BitBands)
{ }

CrossZoneFrameNumberWatcher16bit::CrossZoneFrameNumberWatcher16bit() : extension_(zorbel::voice::k16BitBands)
{ }
