#include "qmlhost/video_frame_item.h"
#include "quick_scene.h"
#include "test_registry.h"

#include <QQuickWindow>
#include <QScreen>
#include <QtTest>
#include <QVideoSurfaceFormat>

namespace video_frame_item_test {

// A 320 x 120 frame: red on the left half, blue on the right.
QVideoFrame twoColourFrame(QVideoFrame::PixelFormat format)
{
    QImage image(320, 120, QVideoFrame::imageFormatFromPixelFormat(format));
    image.fill(Qt::blue);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width() / 2; ++x)
            image.setPixelColor(x, y, Qt::red);
    }
    return QVideoFrame(image);
}

bool near(const QColor &seen, const QColor &wanted)
{
    return qAbs(seen.red() - wanted.red()) < 16 && qAbs(seen.green() - wanted.green()) < 16
        && qAbs(seen.blue() - wanted.blue()) < 16;
}

} // namespace video_frame_item_test

namespace vfi = video_frame_item_test;

// The viewer's video item on the software scene graph, where Qt Multimedia's VideoOutput draws
// nothing: what a player presents to its surface is drawn, kept whole and centred, and stopping
// the surface clears it.
class TstVideoFrameItem : public QObject
{
    Q_OBJECT

    std::unique_ptr<QuickScene> scene_;
    VideoFrameItem *item_ = nullptr;

    // The next frame drawn, with every change made so far. The software renderer paints into the
    // window's backing store, which the screen reads back.
    QImage frameOnScreen()
    {
        QQuickWindow *window = scene_->window();
        QSignalSpy swapped(window, &QQuickWindow::frameSwapped);
        window->update();
        if (!swapped.wait(5000))
            return {};
        return window->screen()->grabWindow(window->winId()).toImage();
    }

private slots:
    void init()
    {
        scene_ = std::make_unique<QuickScene>();
        QVERIFY2(scene_->loadText("import QtQuick 2.12\n"
                                  "import com.desktop.project 1.0\n"
                                  "Rectangle { width: 400; height: 300; color: \"black\"\n"
                                  "  VideoFrameItem { objectName: \"video\"; anchors.fill: parent } }"),
                 qPrintable(scene_->errors()));
        item_ = qobject_cast<VideoFrameItem *>(scene_->item(QStringLiteral("video")));
        QVERIFY(item_);
    }
    void cleanup()
    {
        item_ = nullptr;
        scene_.reset();
    }

    void presentedFrameIsDrawnFittedAndCentred_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("RGB32") << int(QVideoFrame::Format_RGB32);
        QTest::newRow("ARGB32") << int(QVideoFrame::Format_ARGB32);
    }

    void presentedFrameIsDrawnFittedAndCentred()
    {
        QFETCH(int, format);
        const auto pixelFormat = QVideoFrame::PixelFormat(format);
        QAbstractVideoSurface *surface = item_->videoSurface();
        QVERIFY(surface->start(QVideoSurfaceFormat(QSize(320, 120), pixelFormat)));
        QVERIFY(surface->present(vfi::twoColourFrame(pixelFormat)));
        QCOMPARE(item_->frameSize(), QSize(320, 120));

        // 320 x 120 in 400 x 300: 400 x 150, from y 75 to 225.
        const QImage shown = frameOnScreen();
        QVERIFY2(vfi::near(shown.pixelColor(100, 150), Qt::red), qPrintable(shown.pixelColor(100, 150).name()));
        QVERIFY2(vfi::near(shown.pixelColor(300, 150), Qt::blue), qPrintable(shown.pixelColor(300, 150).name()));
        QVERIFY(vfi::near(shown.pixelColor(100, 80), Qt::red));
        QVERIFY(vfi::near(shown.pixelColor(100, 60), Qt::black));
        QVERIFY(vfi::near(shown.pixelColor(300, 240), Qt::black));
    }

    void stopClearsTheFrame()
    {
        QAbstractVideoSurface *surface = item_->videoSurface();
        QVERIFY(surface->start(QVideoSurfaceFormat(QSize(320, 120), QVideoFrame::Format_RGB32)));
        QVERIFY(surface->present(vfi::twoColourFrame(QVideoFrame::Format_RGB32)));
        QVERIFY(vfi::near(frameOnScreen().pixelColor(100, 150), Qt::red));
        QSignalSpy sizes(item_, &VideoFrameItem::frameSizeChanged);
        surface->stop();
        QCOMPARE(sizes.count(), 1);
        QVERIFY(item_->frameSize().isEmpty());
        QVERIFY(vfi::near(frameOnScreen().pixelColor(100, 150), Qt::black));
    }

    // What the player's adapter cannot hand over as 32-bit RGB in memory is refused at start, and
    // a frame of another format than the started one is not drawn.
    void otherFormatsAreRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("handle");
        QTest::newRow("YUV420P") << int(QVideoFrame::Format_YUV420P) << int(QAbstractVideoBuffer::NoHandle);
        QTest::newRow("RGB565") << int(QVideoFrame::Format_RGB565) << int(QAbstractVideoBuffer::NoHandle);
        QTest::newRow("an OpenGL texture")
            << int(QVideoFrame::Format_RGB32) << int(QAbstractVideoBuffer::GLTextureHandle);
    }

    void otherFormatsAreRefused()
    {
        QFETCH(int, format);
        QFETCH(int, handle);
        QAbstractVideoSurface *surface = item_->videoSurface();
        QVERIFY(!surface->start(QVideoSurfaceFormat(QSize(320, 120), QVideoFrame::PixelFormat(format),
                                                    QAbstractVideoBuffer::HandleType(handle))));
        QCOMPARE(surface->error(), QAbstractVideoSurface::UnsupportedFormatError);
        QVERIFY(!surface->isActive());
    }

    void frameOfAnotherFormatIsNotDrawn()
    {
        QAbstractVideoSurface *surface = item_->videoSurface();
        QVERIFY(surface->present(vfi::twoColourFrame(QVideoFrame::Format_RGB32)) == false);
        QVERIFY(surface->start(QVideoSurfaceFormat(QSize(320, 120), QVideoFrame::Format_ARGB32)));
        QVERIFY(!surface->present(vfi::twoColourFrame(QVideoFrame::Format_RGB32)));
        QCOMPARE(surface->error(), QAbstractVideoSurface::IncorrectFormatError);
        QVERIFY(item_->frameSize().isEmpty());
        QVERIFY(vfi::near(frameOnScreen().pixelColor(100, 150), Qt::black));
    }
};

ZORBEL_TEST(TstVideoFrameItem)
#include "tst_video_frame_item.moc"
