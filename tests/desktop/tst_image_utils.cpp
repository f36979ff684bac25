/*
 * Checks the ImageUtils helpers on painted pictures, on files and on raw bytes. The crop tests
 * share two helpers: one paints red, green and blue bands, the other accepts only green at its
 * sample points, so a cut that drifts off centre shows up as red or blue. Slots ending in _data
 * fill a table, and the slot of the same name runs once for each row. File tests write into a
 * temporary directory of their own. Signature tests compare format names, where an empty name
 * means that no format was recognised.
 */
#include "desktop_test_kit.h"
#include "log_capture.h"
#include "test_registry.h"
#include "utils/image_utils.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

namespace tst_image_utils {

// Three bands across the longer side: red, then green over the middle half, then blue; the
// centre of the picture is green whichever way it is cut.
QImage bands(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage of a given size holds uninitialised pixels, so the fill must come before the
    // bands are painted over it.
    image.fill(Qt::red);
    QPainter painter(&image);
    if (size.width() >= size.height()) {
        // For 1000 x 500 green covers columns 250 to 749, exactly the centred 500 x 500 square, so
        // a cut that is off centre takes in red or blue.
        painter.fillRect(size.width() / 4, 0, size.width() / 2, size.height(), Qt::green);
        // The width is what the integer division leaves, so blue reaches the last column: 30 wide
        // starts it at 30 * 3 / 4 = 22 and gives it 8 columns.
        painter.fillRect(size.width() * 3 / 4, 0, size.width() - size.width() * 3 / 4, size.height(), Qt::blue);
    } else {
        // For 100 x 300 green covers rows 75 to 224, which leaves 25 spare rows on both sides of
        // the centred square, rows 100 to 199.
        painter.fillRect(0, size.height() / 4, size.width(), size.height() / 2, Qt::green);
        painter.fillRect(0, size.height() * 3 / 4, size.width(), size.height() - size.height() * 3 / 4, Qt::blue);
    }
    return image;
}

// Whether the picture is green at its four edge midpoints and centre: nothing outside the cut.
bool greenThroughout(const QImage &image)
{
    // Last valid index rather than the size: a 500 wide picture is sampled at columns 0, 249 and
    // 499.
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    for (const QPoint &p :
         {QPoint(0, h / 2), QPoint(w, h / 2), QPoint(w / 2, 0), QPoint(w / 2, h), QPoint(w / 2, h / 2)}) {
        const QColor c = image.pixelColor(p);
        // Qt::green is (0, 255, 0). The margins allow for slight blending where scaling mixes
        // neighbouring bands, while plain red or blue still fails.
        if (c.green() < 200 || c.red() > 60 || c.blue() > 60)
            return false;
    }
    return true;
}

} // namespace tst_image_utils

// The image steps: the avatar's centred square never enlarged, crop-to-fill cut around the centre,
// corners rounded within half the width, file sizes read from the header, and the two avatar
// images of a file, with warnings for what cannot be read.
class TstImageUtils : public QObject
{
    Q_OBJECT

private slots:
    void avatarIsTheCentredSquareNeverEnlarged_data()
    {
        // QFETCH looks a column up by name and type at run time, so renaming one here without its
        // QFETCH fails the test run, not the build.
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QSize>("expected");
        // The square's side is the picture's shorter side, reduced only if the target is smaller:
        // 500 against 512 stays 500, and 500 against 120 in the next row becomes 120.
        QTest::newRow("wide, larger target: not enlarged") << QSize(1000, 500) << QSize(512, 512) << QSize(500, 500);
        QTest::newRow("wide, smaller target") << QSize(1000, 500) << QSize(120, 120) << QSize(120, 120);
        QTest::newRow("tall: the square from y = 100") << QSize(100, 300) << QSize(512, 512) << QSize(100, 100);
    }

    void avatarIsTheCentredSquareNeverEnlarged()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(QSize, expected);
        const QByteArray png = ImageUtils::preprocessAvatarImage(tst_image_utils::bands(source), target);
        // The result is encoded bytes, not an image. The signature is checked separately because
        // fromData would decode other formats just as well.
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage avatar = QImage::fromData(png);
        QCOMPARE(avatar.size(), expected);
        QVERIFY(tst_image_utils::greenThroughout(avatar));
    }

    void cropToFillCutsAroundTheCentre_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        // Scaled by 0.5 the picture is 100 x 50, the smallest size that covers the target, and
        // (100 - 50) / 2 = 25 columns go from either side. Green then spans columns 25 to 74, the
        // whole cut.
        QTest::newRow("200 x 100 to 50 x 50: the middle from x = 25") << QSize(200, 100) << QSize(50, 50);
        QTest::newRow("tall to square") << QSize(100, 400) << QSize(40, 40);
        // Unlike the avatar square, this crop does enlarge: the larger factor, 100 / 20 = 5, gives
        // 200 x 100, of which columns 50 to 149 are kept.
        QTest::newRow("enlarged") << QSize(40, 20) << QSize(100, 100);
        QTest::newRow("a long thin size") << QSize(512, 512) << QSize(1, 10000);
    }

    void cropToFillCutsAroundTheCentre()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        const QImage result
            = ImageUtils::scaleKeepAspectRatioByExpandingCropCenter(tst_image_utils::bands(source), target);
        QCOMPARE(result.size(), target);
        // At 1 x 10000 the factor is 10000 / 512, about 19.5, so the single column covers only a
        // twentieth of a source column; that row checks the size alone.
        if (target.width() > 1)
            QVERIFY(tst_image_utils::greenThroughout(result));
    }

    void cropToFillOfNothingIsNull_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("target");
        QTest::newRow("null picture") << QImage() << QSize(50, 50);
        QTest::newRow("0 x 0") << tst_image_utils::bands({20, 20}) << QSize(0, 0);
        // These are the values of a default-constructed QSize, so a target that was never set
        // gives a null image too.
        QTest::newRow("(-1, -1)") << tst_image_utils::bands({20, 20}) << QSize(-1, -1);
    }

    void cropToFillOfNothingIsNull()
    {
        QFETCH(QImage, image);
        QFETCH(QSize, target);
        QVERIFY(ImageUtils::scaleKeepAspectRatioByExpandingCropCenter(image, target).isNull());
    }

    void roundingStaysWithinHalfTheWidth_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<bool>("cornerClear");
        QTest::addColumn<bool>("nearCornerClear");
        // (3, 3) lies outside a circle of the 40 x 40 picture, inside a corner of radius 5.
        QTest::newRow("1000: a circle") << 1000.0 << true << true;
        // With radius 5 the corner's circle is centred on (5, 5): pixel (3, 3) is about 2 away and
        // stays, (0, 0) is about 6.4 away and goes. Radius 1000 is held to 20, and (3, 3) is then
        // about 23 from the centre.
        QTest::newRow("5") << 5.0 << true << false;
        QTest::newRow("-1: unrounded") << -1.0 << false << false;
        QTest::newRow("0: unrounded") << 0.0 << false << false;
    }

    void roundingStaysWithinHalfTheWidth()
    {
        QFETCH(double, radius);
        QFETCH(bool, cornerClear);
        QFETCH(bool, nearCornerClear);
        QImage source(40, 40, QImage::Format_ARGB32);
        source.fill(Qt::green);
        const QImage rounded = ImageUtils::makeRoundedImage(source, radius);
        QCOMPARE(rounded.size(), source.size());
        QCOMPARE(qAlpha(rounded.pixel(0, 0)) == 0, cornerClear);
        QCOMPARE(qAlpha(rounded.pixel(3, 3)) == 0, nearCornerClear);
        QCOMPARE(qAlpha(rounded.pixel(20, 20)), 255);
        // The middle of the top edge is about 18.5 from the centre of the 40 x 40 picture, inside
        // even the full circle of radius 20, so it stays opaque for every row.
        QCOMPARE(qAlpha(rounded.pixel(20, 1)), 255);
        QVERIFY(ImageUtils::makeRoundedImage(QImage(), radius).isNull());
    }

    void sizeIsReadFromTheFile()
    {
        QTemporaryDir dir;
        const QString png = dir.filePath(QStringLiteral("a.png"));
        QVERIFY(tst_image_utils::bands({30, 12}).save(png));
        const QString text = dir.filePath(QStringLiteral("b.png"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Plain text under a .png name: the suffix alone must not yield a size. Closing the file
        // flushes the text to disk before it is read back.
        file.write("not a picture");
        file.close();
        QCOMPARE(ImageUtils::getImageSize(QUrl::fromLocalFile(png)), QSize(30, 12));
        QVERIFY(!ImageUtils::getImageSize(QUrl::fromLocalFile(text)).isValid());
        QVERIFY(!ImageUtils::getImageSize(QUrl::fromLocalFile(dir.filePath(QStringLiteral("none.png")))).isValid());
        QVERIFY(!ImageUtils::getImageSize(QUrl(QStringLiteral("https://example.org/a.png"))).isValid());
    }

    void avatarsFromAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        QVERIFY(tst_image_utils::bands({1000, 500}).save(path));
        QByteArray small;
        QByteArray big;
        ImageUtils::getAvatarsFromUrl(QUrl::fromLocalFile(path), QSize(120, 120), QSize(512, 512), small, big);
        QCOMPARE(QImage::fromData(small).size(), QSize(120, 120));
        // The target is 512 but the shorter side is 500, so the big avatar keeps 500 while the
        // small one is reduced to its full target.
        QCOMPARE(QImage::fromData(big).size(), QSize(500, 500));
    }

    void avatarsFromWhatCannotBeRead_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("warning");
        QTest::newRow("empty URL: not even a warning") << QString() << QString();
        QTest::newRow("remote") << QStringLiteral("https://example.org/a.png") << QStringLiteral("URL is not local:");
        QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("Failed to open avatar file:");
        QTest::newRow("not a picture") << QStringLiteral("text")
                                       << QStringLiteral("Failed to open avatar file as image!");
    }

    void avatarsFromWhatCannotBeRead()
    {
        QFETCH(QString, url);
        QFETCH(QString, warning);
        QTemporaryDir dir;
        QFile text(dir.filePath(QStringLiteral("text")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        QUrl source(url);
        // The directory exists only while this slot runs, so the table cannot hold its paths.
        // These two words become file names in it; the other rows are used as URLs unchanged.
        if (url == QLatin1String("missing") || url == QLatin1String("text"))
            source = QUrl::fromLocalFile(dir.filePath(url));
        // The rule turns on this category's warnings, and the capture has to exist before the call
        // to see them.
        LogCapture log(QStringLiteral("com.zorbel.utils.imageUtils.warning=true"));
        // Filled beforehand so that a failed read can be seen to leave both outputs as they were,
        // neither cleared nor partly written.
        QByteArray small("kept");
        QByteArray big("kept");
        ImageUtils::getAvatarsFromUrl(source, QSize(120, 120), QSize(512, 512), small, big);
        QCOMPARE(small, QByteArray("kept"));
        QCOMPARE(big, QByteArray("kept"));
        if (warning.isEmpty()) {
            QVERIFY(log.lines.isEmpty());
        } else {
            QCOMPARE(log.lines.size(), 1);
            QVERIFY2(log.lines.first().contains(warning), qPrintable(log.lines.first()));
        }
    }

    void formatFromSignature_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("format");
        // The explicit lengths are needed because QByteArray would otherwise end the literal at
        // its first zero byte.
        QTest::newRow("png") << QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) << QByteArray("png");
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10) << QByteArray("jpeg");
        QTest::newRow("gif 89a") << QByteArray("GIF89a\x02\0") << QByteArray("gif");
        QTest::newRow("gif 87a") << QByteArray("GIF87a") << QByteArray("gif");
        QTest::newRow("webp") << QByteArray("RIFF\x3A\0\0\0WEBPVP8 ", 16) << QByteArray("webp");
        QTest::newRow("bmp") << QByteArray("BM\x9A\0\0\0", 6) << QByteArray("bmp");
        QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\"/>") << QByteArray("svg");
        QTest::newRow("svg after a BOM, a declaration and a comment")
            << QByteArray("\xEF\xBB\xBF  <?xml version=\"1.0\"?>\n<!-- drawn -->\n<svg width=\"2\"/>")
            << QByteArray("svg");
        QTest::newRow("xml that is no svg") << QByteArray("<?xml version=\"1.0\"?><html/>") << QByteArray();
        // RIFF is a container shared by several kinds of file, so the name after the length field
        // has to be checked as well.
        QTest::newRow("a wave, not a webp") << QByteArray("RIFF\x3A\0\0\0WAVEfmt ", 16) << QByteArray();
        QTest::newRow("gif of no known version") << QByteArray("GIF88a") << QByteArray();
        // The first four bytes are not enough for a PNG; a head this short stays unrecognised.
        QTest::newRow("png cut short") << QByteArray("\x89PNG") << QByteArray();
        // TIFF and WBMP have no signature here, so the answer is empty although both can be read,
        // as everyKindStillReads shows.
        QTest::newRow("tiff") << QByteArray("II*\0\x08\0\0\0", 8) << QByteArray();
        QTest::newRow("wbmp") << QByteArray("\0\0\x02\x02\0\0", 6) << QByteArray();
        QTest::newRow("text") << QByteArray("hello") << QByteArray();
        QTest::newRow("nothing") << QByteArray() << QByteArray();
    }

    void formatFromSignature()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, format);
        QCOMPARE(ImageUtils::formatFromSignature(head), format);
    }

    // The pinned reader reads every kind Qt reads here, those without a signature of ours by Qt's
    // own detection; bytes that are no picture read as nothing.
    void everyKindStillReads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("format");
        const QImage picture = tst_image_utils::bands({12, 6});
        for (const char *format : {"png", "jpeg", "bmp", "webp", "wbmp", "tiff", "ico"}) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // A format that cannot be written here fails in the table itself, before a row with
            // useless bytes is added.
            QVERIFY2(picture.save(&buffer, format), format);
            QTest::newRow(format) << bytes << QByteArray(format);
        }
        // GIF and SVG are given as ready bytes because Qt reads these formats but does not write
        // them through QImage::save.
        QTest::newRow("gif") << QByteArray::fromBase64(
            "R0lGODlhDAAGAPAAABBgwAAAACH5BAAAAAAALAAAAAAMAAYAAAIHhI+py+2vCgA7")
                             << QByteArray("gif");
        QTest::newRow("svg") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"12\" height=\"6\">"
                                           "<rect width=\"12\" height=\"6\" fill=\"red\"/></svg>")
                             << QByteArray("svg");
        QTest::newRow("no picture") << QByteArray("hello, not a picture") << QByteArray();
    }

    void everyKindStillReads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, format);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer);
        ImageUtils::pinFormat(reader);
        // With no format pinned, format() asks Qt to detect one from the device, which is how the
        // TIFF, WBMP and ICO rows get their names.
        QCOMPARE(reader.format(), format);
        const QImage image = ImageUtils::imageFromData(bytes);
        // Only sizes are compared, since JPEG is lossy and WBMP has two colours. A null QImage
        // reports 0 x 0, not the invalid (-1, -1) of a default QSize.
        QCOMPARE(image.size(), format.isEmpty() ? QSize(0, 0) : QSize(12, 6));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the
// Q_OBJECT code to be compiled.
ZORBEL_TEST(TstImageUtils)
#include "tst_image_utils.moc"
