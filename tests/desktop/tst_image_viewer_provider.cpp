/*
 * Checks the image cache behind the viewer: which entry is evicted when it is full, how a picture
 * is scaled to a requested size, and what remains after bytes that cannot be shown. Pictures go in
 * as encoded bytes under a string key and come back decoded through getImage or requestImage. Each
 * test run builds its own provider, so no entry or order of use carries over between rows.
 */
#include "qmlhost/image_viewer_provider.h"
#include "test_pictures.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QBuffer>
#include <QTest>

// Lets AddResult serve as a test table column; the macro must stand outside any namespace and
// before the first use.
Q_DECLARE_METATYPE(IImageCache::AddResult)

namespace image_viewer_provider_test {

QByteArray encoded(const QSize &size, const char *format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

} // namespace image_viewer_provider_test

using namespace image_viewer_provider_test;

class TstImageViewerProvider : public QObject
{
    Q_OBJECT

private slots:
    void theLeastRecentlyUsedGoesFirst_data()
    {
        QTest::addColumn<QString>("use");
        QTest::addColumn<bool>("firstKept");
        QTest::newRow("no use") << QString() << false;
        QTest::newRow("getImage") << "get"_s << true;
        QTest::newRow("requestImage") << "request"_s << true;
        QTest::newRow("contains") << "contains"_s << false;
    }

    void theLeastRecentlyUsedGoesFirst()
    {
        QFETCH(QString, use);
        QFETCH(bool, firstKept);
        ImageViewerProvider provider;
        const QByteArray png = test_pictures::solidPng(QSize(4, 3), Qt::red);
        // Fills the cache to its limit with key 0 as the oldest entry, so the next new key has to
        // push one out.
        for (int i = 0; i < ImageViewerProvider::kMaxImages; ++i)
            QCOMPARE(provider.addImage(IImageCache::messageKey(i), png), IImageCache::AddResult::Added);
        const QString first = IImageCache::messageKey(0);
        if (use == "get"_s)
            QVERIFY(!provider.getImage(first).isNull());
        else if (use == "request"_s)
            QVERIFY(!provider.requestImage(first, nullptr, QSize(-1, -1)).isNull());
        else if (use == "contains"_s)
            QVERIFY(provider.contains(first));
        // Key 0 goes if it was not used since; if getImage or requestImage touched it, key 1 is
        // now the oldest and goes instead. The checks below use contains because it does not alter
        // that order.
        provider.addImage(IImageCache::messageKey(100), png);
        QCOMPARE(provider.contains(first), firstKept);
        QCOMPARE(provider.contains(IImageCache::messageKey(1)), !firstKept);
        QVERIFY(provider.contains(IImageCache::messageKey(100)));
    }

    void theSameKeyIsReplaced()
    {
        ImageViewerProvider provider;
        provider.addImage("msg:1"_s, test_pictures::solidPng(QSize(4, 3), Qt::red));
        provider.addImage("msg:1"_s, test_pictures::solidPng(QSize(8, 2), Qt::blue));
        QCOMPARE(provider.getImage("msg:1"_s).size(), QSize(8, 2));
        QVERIFY(!provider.contains("share:1"_s));
    }

    void aRequestIsScaledIntoItsSize_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("own size") << QSize(-1, -1) << QSize(400, 300);
        // One negative side is enough for the request to count as unset, so the picture keeps its
        // own size.
        QTest::newRow("one side negative") << QSize(100, -1) << QSize(400, 300);
        // The smaller factor wins: 200 / 400 = 0.5 against 200 / 300 gives 200 x 150. In the next
        // row 2 against 3 gives 800 x 600.
        QTest::newRow("fitted") << QSize(200, 200) << QSize(200, 150);
        QTest::newRow("grown") << QSize(800, 900) << QSize(800, 600);
    }

    void aRequestIsScaledIntoItsSize()
    {
        QFETCH(QSize, requested);
        QFETCH(QSize, expected);
        ImageViewerProvider provider;
        provider.addImage("msg:5"_s, encoded(QSize(400, 300), "JPEG"));
        QSize untouched(7, 7);
        QCOMPARE(provider.requestImage("msg:5"_s, &untouched, requested).size(), expected);
        // The provider does not report a size through this pointer, so callers must take it from
        // the returned image.
        QCOMPARE(untouched, QSize(7, 7));
        QVERIFY(provider.requestImage("msg:6"_s, nullptr, requested).isNull());
    }

    void badBytesLeaveANullImage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<IImageCache::AddResult>("result");
        const QByteArray png = test_pictures::solidPng(QSize(40, 30), Qt::red);
        QTest::newRow("empty") << QByteArray() << IImageCache::AddResult::NotAnImage;
        // The first half keeps the PNG signature, so recognising the format is not enough; the
        // pixels must decode too.
        QTest::newRow("truncated") << png.left(png.size() / 2) << IImageCache::AddResult::NotAnImage;
        // The literal is split because the f of ftyp is a hex digit and would otherwise join the
        // \x18 escape. The length 12 keeps the leading zero bytes.
        QTest::newRow("not a picture") << QByteArray("\x00\x00\x00\x18"
                                                     "ftypmp42",
                                                     12)
                                       << IImageCache::AddResult::NotAnImage;
        QTest::newRow("60000 a side") << test_pictures::pngClaiming(60000, 60000) << IImageCache::AddResult::TooLarge;
        // 16000 x 16000 is 256 million pixels, four times the limit named by the row.
        QTest::newRow("over 64 MP") << test_pictures::pngClaiming(16000, 16000) << IImageCache::AddResult::TooLarge;
        QTest::newRow("a format not shown") << encoded(QSize(4, 4), "PPM") << IImageCache::AddResult::NotAnImage;
    }

    void badBytesLeaveANullImage()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(IImageCache::AddResult, result);
        ImageViewerProvider provider;
        QCOMPARE(provider.addImage("msg:9"_s, bytes), result);
        // A refused picture still takes its key with a null image, so contains alone does not tell
        // whether there is something to show.
        QVERIFY(provider.contains("msg:9"_s));
        QVERIFY(provider.getImage("msg:9"_s).isNull());
    }
};

ZORBEL_TEST(TstImageViewerProvider)
#include "tst_image_viewer_provider.moc"
