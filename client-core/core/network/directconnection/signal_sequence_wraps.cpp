/*
 * Rebuilds the full sequence number by adding 32768 for each wrap counted so far, with the state
 * carried from one packet to the next.
 */
#include "core/network/directconnection/signal_sequence_wraps.h"

namespace zorbel::calls {

namespace {

constexpr quint32 kHighFirst = 32001;
constexpr quint32 kHighLast = 32759;
constexpr quint32 kWrapFrom = 32701;
constexpr quint32 kSmallLast = 499;
constexpr quint32 kLowFirst = 501;
constexpr quint32 kLowLast = 999;
constexpr int kBandCount = 10;

} // namespace

quint32 SignalSequenceWraps::extend(quint32 number)
{
    number %= kModulus;
    if (number >= kHighFirst && number <= kHighLast)
        ++highCount_;
    if (highCount_ > kBandCount && !nearWrap_) {
        nearWrap_ = true;
        wrapCounted_ = false;
        lowCount_ = 0;
    }
    quint32 wraps = wrapCount_;
    if (nearWrap_) {
        if (number <= kSmallLast && previous_ >= kWrapFrom && !wrapCounted_) {
            ++wrapCount_;
            wrapCounted_ = true;
            wraps = wrapCount_;
        } else {
            // Say 3 follows 32760 and counts the first wrap, giving 32771. A late 32750 then uses
            // 0 wraps and stays 32750.
            if (wrapCounted_ && number >= kModulus / 2 && wrapCount_ > 0)
                wraps = wrapCount_ - 1;
            if (number >= kLowFirst && number <= kLowLast)
                ++lowCount_;
        }
        if (lowCount_ > kBandCount) {
            nearWrap_ = false;
            // Without this the next call would enter the span again at once.
            highCount_ = 0;
        }
    }
    previous_ = number;
    return wraps * kModulus + number;
}

} // namespace zorbel::calls
