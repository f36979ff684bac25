/*
 * Keeps a window's wanted corner if at least one screen passes the test of the chosen fit, and
 * otherwise falls back to the first screen.
 */
#include "utils/window_placement.h"

#include <algorithm>

namespace WindowPlacement {

namespace {

bool fitsOn(const QRect &wanted, const QRect &screen, Fit fit)
{
    if (fit == Fit::Reachable) {
        // On a screen 1920 wide starting at 0, a window 800 wide at x 1850 shows 70 of its band,
        // under 100, and is refused. A window smaller than the grip must show its full width or
        // height.
        const QRect grip = QRect(wanted.topLeft(), QSize(wanted.width(), kGripHeight)).intersected(screen);
        return grip.height() >= std::min(kGripHeight, wanted.height())
            && grip.width() >= std::min(kGripWidth, wanted.width());
    }
    if (wanted.width() > screen.width() || wanted.height() > screen.height())
        return screen.contains(wanted.topLeft());
    return screen.contains(wanted);
}

} // namespace

QPoint place(const QRect &wanted, const QVector<QRect> &screens, Fit fit)
{
    if (screens.isEmpty())
        return wanted.topLeft();
    const bool fits = std::any_of(screens.cbegin(), screens.cend(),
                                  [&](const QRect &screen) { return fitsOn(wanted, screen, fit); });
    return fits ? wanted.topLeft() : screens.first().topLeft();
}

} // namespace WindowPlacement
