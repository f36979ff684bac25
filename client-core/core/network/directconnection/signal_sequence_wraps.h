#pragma once

#include <QtGlobal>

namespace zorbel::calls {

// Extends the 15-bit sequence number of a signal packet to the sender's full number. After more
// than 10 numbers in 32001..32759 the counter is near its wrap; the first number at most 499
// after one of at least 32701 then counts one wrap, and more than 10 numbers in 501..999 end the
// near-wrap span. The span is entered once per visit, so one wrap is counted per visit however
// many packets near the top follow; and a number of the upper half that arrives late, after the
// wrap of this visit was counted, keeps the count from before the wrap (it was sent before it).
//
// The receiving thread only.
class SignalSequenceWraps
{
public:
    static constexpr quint32 kModulus = 32768;

    quint32 extend(quint32 shortNumber);
    void reset() { *this = SignalSequenceWraps(); }
    quint32 wrapCount() const { return wrapCount_; }

private:
    quint32 wrapCount_ = 0;
    bool nearWrap_ = false;
    bool wrapCounted_ = false;
    int highCount_ = 0;
    int lowCount_ = 0;
    quint32 previous_ = 0;
};

} // namespace zorbel::calls
