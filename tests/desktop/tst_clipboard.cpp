/*
 * Drives the QML Clipboard wrapper against the real application clipboard. Values go in through
 * setContent and are read back through content, contentFormat, formats and isEmpty, while signal
 * spies watch the notifications. The later tests cover values of no known type, clearing, and how
 * the selected mode decides what is read and announced. All tests share the one process-wide
 * clipboard, so each must leave it empty for the next.
 */
#include "qmlhost/qml_clipboard.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

// The QML clipboard over the application's: each type written and read back, its formats, whether
// it is empty, and the mode.
class TstClipboard : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after every test function and every data row, also after a failed one, so
    // no content leaks into the next run.
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    void contentRoundTrips_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariant>("read"); // contentFormat(format)
        QTest::addColumn<QVariant>("content");
        const QUrl a = QUrl::fromLocalFile("/tmp/a.txt"_s);
        const QUrl b("https://example.com/b"_s);
        QTest::newRow("a text") << QVariant("hello"_s) << "text/plain" << QVariant("hello"_s) << QVariant("hello"_s);
        QTest::newRow("urls") << QVariant(QVariantList {a, b}) << "text/uri-list" << QVariant(QVariantList {a, b})
                              << QVariant(QVariantList {a, b});
        // A typed QList<QUrl> goes in, but a QVariantList comes back, the same shape as in the row
        // above.
        QTest::newRow("a url list of Qt's") << QVariant::fromValue(QList<QUrl> {a}) << "text/uri-list"
                                            << QVariant(QVariantList {a}) << QVariant(QVariantList {a});
        // The colour is read back as the bytes of its hex name, not as a QColor.
        QTest::newRow("a colour") << QVariant(QColor(Qt::red)) << "application/x-color"
                                  << QVariant(QByteArray("#ff0000")) << QVariant(QByteArray("#ff0000"));
        QTest::newRow("a number as its text") << QVariant(42) << "text/plain" << QVariant("42"_s) << QVariant("42"_s);
        // Asking for a format that isn't there gives an empty byte array, not an invalid value,
        // and content() still finds the text.
        QTest::newRow("an unknown format")
            << QVariant("hello"_s) << "application/x-unknown" << QVariant(QByteArray()) << QVariant("hello"_s);
    }

    void contentRoundTrips()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QVariant, read);
        QFETCH(QVariant, content);
        Clipboard clipboard;
        QSignalSpy changed(&clipboard, &Clipboard::contentChanged);
        QSignalSpy empty(&clipboard, &Clipboard::isEmptyChanged);
        clipboard.setContent(value);
        // A lower bound, so several notifications for one write pass as well.
        QVERIFY(changed.count() >= 1);
        QVERIFY(empty.count() >= 1);
        QCOMPARE(clipboard.contentFormat(format), read);
        QCOMPARE(clipboard.content(), content);
        QVERIFY(!clipboard.isEmpty());
    }

    void anImageRoundTrips()
    {
        QImage image(5, 4, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        Clipboard clipboard;
        clipboard.setContent(image);
        QVERIFY(!clipboard.isEmpty());
        QVERIFY(clipboard.formats().contains("application/x-qt-image"_s));
        // The image is listed as application/x-qt-image yet can be requested as image/png. Size
        // and one pixel are compared, which leaves the pixel format free to change.
        const QImage read = qvariant_cast<QImage>(clipboard.contentFormat("image/png"_s));
        QCOMPARE(read.size(), QSize(5, 4));
        QCOMPARE(read.pixelColor(0, 0), QColor(Qt::blue));
    }

    void anUnknownValueIsStoredAsBytes()
    {
        Clipboard clipboard;
        // Must precede setContent: the expectation applies to messages still to come, and the test
        // fails if the warning never arrives.
        QTest::ignoreMessage(QtWarningMsg, "Couldn't figure out the content type, storing as application/octet-stream");
        clipboard.setContent(QVariant::fromValue(QSize(3, 4)));
        QCOMPARE(clipboard.formats(), QStringList {"application/octet-stream"_s});
        // Nothing to paste: no text, URLs, colour or image.
        QVERIFY(clipboard.isEmpty());
    }

    void clearingEmptiesIt()
    {
        Clipboard clipboard;
        clipboard.setContent("hello"_s);
        QVERIFY(!clipboard.isEmpty());
        clipboard.clear();
        QVERIFY(clipboard.isEmpty());
        // An empty clipboard gives an invalid QVariant, not an empty string.
        QVERIFY(!clipboard.content().isValid());
        QVERIFY(clipboard.formats().isEmpty());
    }

    void aModeThePlatformLacksHoldsNothing()
    {
        Clipboard clipboard;
        clipboard.setContent("main"_s);
        QSignalSpy mode(&clipboard, &Clipboard::modeChanged);
        clipboard.setMode(QClipboard::FindBuffer);
        // Setting the same mode again is announced too, hence a count of 2.
        clipboard.setMode(QClipboard::FindBuffer);
        QCOMPARE(mode.count(), 2);
        QCOMPARE(clipboard.mode(), QClipboard::FindBuffer);
        // Reads follow the mode, so the text stored in the main clipboard doesn't show here.
        QVERIFY(!clipboard.content().isValid());
        QVERIFY(clipboard.formats().isEmpty());
        // Judged on the main clipboard whatever the mode.
        QVERIFY(!clipboard.isEmpty());
    }

    void otherModesChangeNoContent()
    {
        Clipboard clipboard;
        QSignalSpy content(&clipboard, &Clipboard::contentChanged);
        QSignalSpy empty(&clipboard, &Clipboard::isEmptyChanged);
        // Calls the slot directly, as if the selection had changed. No mode was set on this
        // wrapper, so the selection isn't its content and contentChanged stays silent, while
        // isEmptyChanged is sent regardless.
        clipboard.clipboardChanged(QClipboard::Selection);
        QCOMPARE(content.count(), 0);
        QCOMPARE(empty.count(), 1);
    }
};

ZORBEL_TEST(TstClipboard)
#include "tst_clipboard.moc"
