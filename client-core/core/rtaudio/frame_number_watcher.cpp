#include "core/rtaudio/frame_number_watcher.h"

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
    smallRun_ = 0;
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
        smallRun_ = 0;
    }

    quint32 wraps = quint32(wrapCount_);
    if (inZone_) {
        const bool small = f <= bands_.smallLast;
        if (small && !wrapApplied_) {
            // A small number after one near the top is the wrap; after a loss that skipped the
            // top, a short run of small numbers confirms it.
            smallRun_ = lastShort_ >= bands_.wrapThreshold ? kMissedWrapConfirmations : smallRun_ + 1;
            if (smallRun_ >= kMissedWrapConfirmations) {
                ++wrapCount_;
                wrapApplied_ = true;
                wraps = quint32(wrapCount_);
            }
        } else {
            smallRun_ = 0;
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

    const quint32 n = wraps * bands_.modulus + f;
    lastShort_ = f;
    lastLong_ = n;
    return n;
}

} // namespace zorbel::voice

CrossZoneFrameNumberWatcher::CrossZoneFrameNumberWatcher()
    : extension_(zorbel::voice::k15BitBands)
{
}

CrossZoneFrameNumberWatcher16bit::CrossZoneFrameNumberWatcher16bit()
    : extension_(zorbel::voice::k16BitBands)
{
}
