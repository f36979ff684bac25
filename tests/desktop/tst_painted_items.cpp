#include "qmlhost/audio_wave.h"
#include "qmlhost/cursor_shape_setter.h"
#include "qmlhost/donut_progress_bar.h"
#include "test_registry.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {
const QColor kBackground(Qt::blue);
const QColor kProgress(Qt::red);

// What the item paints on a transparent image of its size.
template<typename Item> QImage grab(Item &item)
{
    QImage image(int(item.width()), int(item.height()), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    return image;
}

// The rows of one column that are painted at all.
QList<int> paintedRows(const QImage &image, int x)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) > 128)
            rows << y;
    }
    return rows;
}
} // namespace

// The voice message's level curve and the load indicator's ring as they draw, and the cursor
// setter around its target.
class TstPaintedItems : public QObject
{
    Q_OBJECT

private slots:
    void audioWaveZeroLevelsDrawASixPixelBand()
    {
        AudioWave wave;
        wave.setSize(QSizeF(100, 40));
        wave.setBackgroundColor(kBackground);
        wave.setLevels({0, 0, 0, 0});
        const QList<int> rows = paintedRows(grab(wave), 50);
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.first(), 17);
        QCOMPARE(rows.last(), 22);
    }

    void audioWaveFullLevelTouchesBothEdges_data()
    {
        QTest::addColumn<QVariantList>("levels");
        QTest::newRow("100") << QVariantList {100, 100, 100};
        QTest::newRow("300 drawn as 100") << QVariantList {300, 300, 300};
    }

    void audioWaveFullLevelTouchesBothEdges()
    {
        QFETCH(QVariantList, levels);
        AudioWave wave;
        wave.setSize(QSizeF(90, 40));
        wave.setBackgroundColor(kBackground);
        wave.setLevels(levels);
        const QList<int> rows = paintedRows(grab(wave), 60);
        QCOMPARE(rows.size(), 40);
    }

    void audioWaveOutOfRangeLevelsAreClamped()
    {
        AudioWave wave;
        wave.setSize(QSizeF(100, 40));
        wave.setBackgroundColor(kBackground);
        wave.setLevels({-20, -20, -20});
        QCOMPARE(paintedRows(grab(wave), 50).size(), 6);
    }

    void audioWaveWithoutLevelsDrawsNothing()
    {
        AudioWave wave;
        wave.setSize(QSizeF(100, 40));
        wave.setBackgroundColor(kBackground);
        const QImage image = grab(wave);
        for (int x = 0; x < image.width(); x += 7)
            QVERIFY(paintedRows(image, x).isEmpty());
    }

    void audioWavePlayedPart_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QColor>("atQuarter");
        QTest::addColumn<QColor>("atThreeQuarters");
        QTest::newRow("half") << 0.5 << kProgress << kBackground;
        QTest::newRow("-1") << -1.0 << kBackground << kBackground;
        QTest::newRow("1.5") << 1.5 << kProgress << kProgress;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << kBackground << kBackground;
    }

    void audioWavePlayedPart()
    {
        QFETCH(double, progress);
        QFETCH(QColor, atQuarter);
        QFETCH(QColor, atThreeQuarters);
        AudioWave wave;
        wave.setSize(QSizeF(100, 40));
        wave.setBackgroundColor(kBackground);
        wave.setProgressColor(kProgress);
        QVariantList levels;
        for (int i = 0; i < 10000; ++i)
            levels << 50;
        wave.setLevels(levels);
        wave.setProgress(progress);
        const QImage image = grab(wave);
        QCOMPARE(QColor(image.pixel(25, 20)), atQuarter);
        QCOMPARE(QColor(image.pixel(75, 20)), atThreeQuarters);
    }

    void audioWaveSettersNotify()
    {
        AudioWave wave;
        QSignalSpy progress(&wave, &AudioWave::progressChanged);
        QSignalSpy levels(&wave, &AudioWave::levelsChanged);
        wave.setProgress(0.3);
        wave.setProgress(0.3);
        QCOMPARE(progress.count(), 2);
        const QVariantList list {1, 2};
        wave.setLevels(list);
        wave.setLevels(list);
        QCOMPARE(levels.count(), 2);
    }

    // Angle 36 promises a tenth of the ring before any progress; progress 4/9 then fills half.
    void donutCoversItsFraction_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("fraction");
        QTest::newRow("angle 36 at 0") << 36 << 0.0 << 0.1;
        QTest::newRow("angle 36 at 4/9") << 36 << 4.0 / 9.0 << 0.5;
        QTest::newRow("no angle at 1/4") << 0 << 0.25 << 0.25;
        QTest::newRow("1.5 drawn full") << 0 << 1.5 << 1.0;
        QTest::newRow("-1 drawn empty") << 0 << -1.0 << 0.0;
        QTest::newRow("NaN drawn empty") << 0 << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }

    void donutCoversItsFraction()
    {
        QFETCH(int, angle);
        QFETCH(double, progress);
        QFETCH(double, fraction);
        DonutProgressBar donut;
        donut.setSize(QSizeF(100, 100));
        donut.setColor(Qt::black);
        donut.setProgressLineWidth(6);
        donut.setPromisingAngle(angle);
        donut.setProgress(progress);
        QCOMPARE(donut.coveredFraction(), fraction);
        const QImage image = grab(donut);
        // Samples on the ring's middle line, clockwise from the top, every 10 degrees past 5.
        const double radius = 50 - 6;
        for (int degrees = 5; degrees < 360; degrees += 10) {
            const double rad = qDegreesToRadians(double(degrees));
            const int x = int(std::lround(50 + radius * std::sin(rad)));
            const int y = int(std::lround(50 - radius * std::cos(rad)));
            const bool painted = qAlpha(image.pixel(x, y)) > 128;
            QVERIFY2(painted == (degrees < fraction * 360), qPrintable(QString::number(degrees)));
        }
    }

    void donutStoresNaNAndSkipsEqualValues()
    {
        DonutProgressBar donut;
        QSignalSpy progress(&donut, &DonutProgressBar::progressChanged);
        donut.setProgress(0);
        QCOMPARE(progress.count(), 0);
        donut.setProgress(std::numeric_limits<double>::quiet_NaN());
        donut.setProgress(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(progress.count(), 2);
    }

    void cursorShapeSetterWithNullTarget()
    {
        CursorShapeSetter setter;
        QSignalSpy shape(&setter, &CursorShapeSetter::cursorShapeChanged);
        setter.setCursorShape(Qt::PointingHandCursor);
        QCOMPARE(shape.count(), 1);
        QCOMPARE(setter.target(), nullptr);
        setter.setTarget(nullptr);
        QCOMPARE(setter.target(), nullptr);
    }

    void cursorShapeSetterFollowsItsTarget()
    {
        auto first = std::make_unique<QQuickItem>();
        QQuickItem second;
        auto *setter = new CursorShapeSetter(first.get());
        QCOMPARE(setter->target(), first.get());
        QVERIFY(first->acceptHoverEvents());
        setter->setCursorShape(Qt::PointingHandCursor);
        QCOMPARE(first->cursor().shape(), Qt::PointingHandCursor);
        setter->setTarget(&second);
        QCOMPARE(first->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(second.cursor().shape(), Qt::PointingHandCursor);

        CursorShapeSetter outliving;
        auto doomed = std::make_unique<QQuickItem>();
        outliving.setTarget(doomed.get());
        doomed.reset();
        QCOMPARE(outliving.target(), nullptr);
        outliving.setCursorShape(Qt::IBeamCursor);
        QCOMPARE(outliving.cursorShape(), Qt::IBeamCursor);
    }
};

ZORBEL_TEST(TstPaintedItems)
#include "tst_painted_items.moc"
