/*
 * Checks the choice of a window's top-left corner against a table of wanted rectangles, screen
 * lists and fit modes. Screens are passed in as plain rectangles, so the results don't depend on
 * the monitors of the machine that runs the test. Qt Test calls place() once for each row that
 * place_data() adds.
 */
#include "test_registry.h"
#include "utils/window_placement.h"

#include <QTest>

using WindowPlacement::Fit;

// addColumn and QFETCH carry the value through the meta-type system, and the macro has to stand at
// global scope.
Q_DECLARE_METATYPE(Fit)

// Where the main window goes on the screens there are: a kept place on a screen gone, or the
// cascade of new profiles' windows past the screen's edge, starts again at the primary screen.
class TstWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void place_data()
    {
        // The column names and types must match the QFETCH lines in place(), as they are looked up
        // at run time.
        QTest::addColumn<QRect>("wanted");
        QTest::addColumn<QVector<QRect>>("screens");
        QTest::addColumn<Fit>("fit");
        QTest::addColumn<QPoint>("expected");
        const QRect one(0, 0, 1600, 1000);
        // A second screen right of the first, with a panel along its top.
        const QVector<QRect> two {one, QRect(1600, 30, 1280, 994)};
        QTest::newRow("kept, on the screen")
            << QRect(200, 100, 1000, 750) << QVector<QRect> {one} << Fit::Reachable << QPoint(200, 100);
        // 1600 - 1450 leaves 150 pixels of the width on the screen, enough for Reachable.
        QTest::newRow("kept, mostly past the right edge, its grip still on it")
            << QRect(1450, 100, 1000, 750) << QVector<QRect> {one} << Fit::Reachable << QPoint(1450, 100);
        QTest::newRow("kept, its top above the screen")
            << QRect(200, -10, 1000, 750) << QVector<QRect> {one} << Fit::Reachable << QPoint(0, 0);
        QTest::newRow("kept, on the second screen")
            << QRect(1700, 60, 1000, 750) << two << Fit::Reachable << QPoint(1700, 60);
        QTest::newRow("kept, on a second screen gone")
            << QRect(1700, 60, 1000, 750) << QVector<QRect> {one} << Fit::Reachable << QPoint(0, 0);
        QTest::newRow("kept, across both screens")
            << QRect(1200, 100, 1000, 750) << two << Fit::Reachable << QPoint(1200, 100);
        // Its top at 0 is above that screen's usable area, which begins at y = 30.
        QTest::newRow("kept, under the second screen's panel")
            << QRect(2000, 0, 800, 600) << two << Fit::Reachable << QPoint(0, 0);
        QTest::newRow("far off every screen")
            << QRect(12962, 12962, 1000, 750) << two << Fit::Reachable << QPoint(0, 0);
        // Touches both edges exactly: 600 + 1000 = 1600 and 250 + 750 = 1000 still count as whole.
        QTest::newRow("a step, the window whole on the screen")
            << QRect(600, 250, 1000, 750) << QVector<QRect> {one} << Fit::Whole << QPoint(600, 250);
        // 280 + 750 = 1030, 30 pixels below the screen's 1000.
        QTest::newRow("a step past the bottom edge")
            << QRect(280, 280, 1000, 750) << QVector<QRect> {one} << Fit::Whole << QPoint(0, 0);
        // Ends at x = 1640, so neither screen holds all of it.
        QTest::newRow("a step past the right edge, the second screen not whole under it")
            << QRect(640, 40, 1000, 750) << two << Fit::Whole << QPoint(0, 0);
        QTest::newRow("a step on the second screen")
            << QRect(1640, 70, 1000, 750) << two << Fit::Whole << QPoint(1640, 70);
        // Can't fit whole anywhere, so a corner on the screen is enough to keep the position.
        QTest::newRow("a step, a window larger than the screen, its corner on it")
            << QRect(40, 40, 2000, 1200) << QVector<QRect> {one} << Fit::Whole << QPoint(40, 40);
        // Without a screen to start again on, the wanted position comes back unchanged.
        QTest::newRow("no screens") << QRect(5000, 5000, 100, 100) << QVector<QRect> {} << Fit::Whole
                                    << QPoint(5000, 5000);
    }
    void place()
    {
        QFETCH(QRect, wanted);
        QFETCH(QVector<QRect>, screens);
        QFETCH(Fit, fit);
        QFETCH(QPoint, expected);
        QCOMPARE(WindowPlacement::place(wanted, screens, fit), expected);
    }
};

ZORBEL_TEST(TstWindowPlacement)
#include "tst_window_placement.moc"
