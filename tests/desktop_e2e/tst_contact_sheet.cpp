/*
 * Paints one-colour PNGs into a temporary folder, has them tiled into a sheet and reads single
 * pixels of the saved sheet back, so layout and colours are checked without a stored reference
 * picture. A second, data-driven test writes a step's plain and failed grabs with chosen
 * modification times and compares which path is picked. Both work in the same folder, which an
 * environment variable names for the lookup.
 */
#include "contact_sheet.h"
#include "test_registry.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace contact_sheet_test {

using namespace contact_sheet;

// Gives the path back only when the image was written; an empty string means the save failed, so
// callers test the result before using it.
QString solidPng(const QString &path, const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path) ? path : QString();
}

void setModified(const QString &path, const QDateTime &when)
{
    // The time can only be set on an open file, and ReadWrite opens it without emptying the PNG.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(when, QFileDevice::FileModificationTime);
}

} // namespace contact_sheet_test

using namespace contact_sheet_test;

// The road's contact sheet: each step's frames tiled in a labelled row, a missing frame as an empty
// box, and the frame a step kept last (a failed step names its frames so) taken for it.
class TstContactSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // keptStepGrab is handed no folder, so the variable has to be set before the first test
        // asks it for a path.
        QVERIFY(folder_.isValid());
        qputenv("ZORBEL_TEST_GRAB_DIR", folder_.path().toUtf8());
    }

    void cleanupTestCase() { qunsetenv("ZORBEL_TEST_GRAB_DIR"); }

    void framesAreTiledRowByRowAndAMissingOneShowsEmpty()
    {
        const QString red = solidPng(folder_.filePath(QStringLiteral("red.png")), {200, 100}, Qt::red);
        const QString blue = solidPng(folder_.filePath(QStringLiteral("blue.png")), {100, 100}, Qt::blue);
        QVERIFY(!red.isEmpty() && !blue.isEmpty());
        const QList<ContactSheetRow> rows {
            {QStringLiteral("1-first"), {{QStringLiteral("bob"), red}, {QStringLiteral("alice"), blue}}},
            {QStringLiteral("2-second"), {{QStringLiteral("bob"), blue}, {QStringLiteral("alice"), QString()}}}};
        // At a frame height of 100 the red frame stays 200 wide and the blue one 100. The first
        // row is the wider, so the sheet is 336 by 340.
        const QString path = keepContactSheetOf(rows, folder_.filePath(QStringLiteral("sheet.png")), 100);
        QCOMPARE(path, folder_.filePath(QStringLiteral("sheet.png")));
        const QImage sheet(path);
        // A margin of 12 around and between frames, a 26-pixel label above and under each row.
        // Each frame is scaled to the height of 100; a missing one is 4:3.
        QCOMPARE(sheet.size(), QSize(12 + 200 + 12 + 100 + 12, 12 + 2 * (26 + 100 + 26 + 12)));
        // The rows' frames start at y 38 and, after 100 of frame, a label below, a margin and the
        // next label, at y 202.
        const int firstTop = 12 + 26;
        const int secondTop = firstTop + 100 + 26 + 12 + 26;
        QCOMPARE(QColor(sheet.pixel(12 + 100, firstTop + 50)), QColor(Qt::red));
        QCOMPARE(QColor(sheet.pixel(12 + 200 + 12 + 50, firstTop + 50)), QColor(Qt::blue));
        QCOMPARE(QColor(sheet.pixel(12 + 50, secondTop + 50)), QColor(Qt::blue));
        // The second row's blue frame ends at x 112, so the empty box starts at 124 and this
        // samples 5 pixels inside its corner.
        QCOMPARE(QColor(sheet.pixel(12 + 100 + 12 + 5, secondTop + 5)), QColor(QStringLiteral("#555555")));
        // Between the frames, the sheet's own background.
        QCOMPARE(QColor(sheet.pixel(12 + 200 + 6, firstTop + 50)), QColor(QStringLiteral("#2b2b2b")));
    }

    void nothingToTileWritesNothing()
    {
        QVERIFY(keepContactSheetOf({}, folder_.filePath(QStringLiteral("empty.png"))).isEmpty());
        QVERIFY(!QFile::exists(folder_.filePath(QStringLiteral("empty.png"))));
    }

    void theStepsLastFrameIsTaken_data()
    {
        QTest::addColumn<bool>("plain");
        QTest::addColumn<bool>("failed");
        // Seconds from the plain grab's time to the failed one's; negative makes the failed grab
        // the older. It matters only in rows where both exist.
        QTest::addColumn<int>("failedLaterSeconds");
        QTest::addColumn<QString>("taken");
        QTest::newRow("passed") << true << false << 0 << QStringLiteral("step-bob.png");
        QTest::newRow("failed") << false << true << 0 << QStringLiteral("step-failed-bob.png");
        QTest::newRow("failed in this run") << true << true << 60 << QStringLiteral("step-failed-bob.png");
        QTest::newRow("failed in an earlier run") << true << true << -60 << QStringLiteral("step-bob.png");
        QTest::newRow("never kept") << false << false << 0 << QString();
    }

    void theStepsLastFrameIsTaken()
    {
        QFETCH(bool, plain);
        QFETCH(bool, failed);
        QFETCH(int, failedLaterSeconds);
        QFETCH(QString, taken);
        const QString plainPath = folder_.filePath(QStringLiteral("step-bob.png"));
        const QString failedPath = folder_.filePath(QStringLiteral("step-failed-bob.png"));
        // The rows share one folder, so the grabs of the row before must go first, or "never kept"
        // would find them.
        QFile::remove(plainPath);
        QFile::remove(failedPath);
        // One moment serves both files, so their times differ by exactly the row's seconds,
        // however long the writing takes.
        const QDateTime now = QDateTime::currentDateTime();
        if (plain) {
            QVERIFY(!solidPng(plainPath, {4, 4}, Qt::green).isEmpty());
            setModified(plainPath, now);
        }
        if (failed) {
            QVERIFY(!solidPng(failedPath, {4, 4}, Qt::red).isEmpty());
            setModified(failedPath, now.addSecs(failedLaterSeconds));
        }
        // No grab is expected as an empty string; filePath of an empty name would give the folder
        // instead.
        QCOMPARE(keptStepGrab(QStringLiteral("step"), QStringLiteral("bob")),
                 taken.isEmpty() ? QString() : folder_.filePath(taken));
    }

private:
    QTemporaryDir folder_;
};

ZORBEL_TEST(TstContactSheet)
#include "tst_contact_sheet.moc"
