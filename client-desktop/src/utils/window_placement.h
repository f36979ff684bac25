#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

// Where a main window goes on the screens there are now. A place kept from an earlier run can lie on
// a screen no longer there, and each new profile's window opens a step from the last one placed,
// which, step after step, leaves every screen. Pure functions; any thread.
namespace WindowPlacement {

enum class Fit {
    // A place the user chose: kept while a grip of the window's top edge lies on a screen.
    Reachable,
    // A place the program picks: kept while the whole window lies on one screen (or, larger than
    // the screen, its top left corner on it).
    Whole,
};

// Height of the band along the window's top that must lie on a screen, and the least width of it.
constexpr int kGripHeight = 40;
constexpr int kGripWidth = 100;

// The wanted top left corner where it fits, else the top left corner of the first screen's
// available area (the primary one). Without screens, the wanted place as it is.
QPoint place(const QRect &wanted, const QVector<QRect> &screens, Fit fit);

} // namespace WindowPlacement
