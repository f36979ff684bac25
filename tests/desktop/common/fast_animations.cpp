#include "fast_animations.h"

#include <private/qabstractanimation_p.h>

namespace {

// The animation clock's slowdown: under one runs it faster, 0.1 ten times as fast.
constexpr qreal kAnimationSlowdown = 0.1;

} // namespace

void runAnimationsFast()
{
    QUnifiedTimer::instance()->setSlowModeEnabled(true);
    QUnifiedTimer::instance()->setSlowdownFactor(kAnimationSlowdown);
}
