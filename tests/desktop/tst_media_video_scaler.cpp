/*
 * Drives a VideoScaler through a worker thread and checks what comes out: size, pixel format, pts,
 * pixel values and which image buffer holds them. init() builds a new thread and scaler for each
 * test function and data row, while the stream is made once and shared. Tests that scale call
 * initWith() first, then scale(), which queues frames and polls until they are back.
 * fitsTheScreen() only calls the static size calculation and needs neither.
 */
#include "media_clips.h"
#include "mediaplayer/decoding/video_scaler.h"
#include "test_registry.h"

#include <QTest>

#include <algorithm>

// With the element type declared, Qt also accepts QList<AVPixelFormat> as a data column.
Q_DECLARE_METATYPE(AVPixelFormat)

// The scaler on its own thread, with frames made in the test.
class TstMediaVideoScaler : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<media_test::WorkerThread> thread_;
    // A plain pointer that init() overwrites; once cleanup() has reset thread_, it must not be
    // used until the next init().
    VideoScaler *scaler_ = nullptr;
    media_test::Media media_;
    AVStream *stream_ = nullptr;

    // The size limit and formats have to be set before initialise(), because initialisation fails
    // on an empty format list. The expected sizes in this class are worked out from 1440x900, so
    // changing it means changing them too.
    bool initWith(const QList<AVPixelFormat> &formats, AVStream *stream)
    {
        scaler_->setMaxSize(QSize(1440, 900));
        scaler_->setAcceptableFormats(formats);
        return media_test::initialise(scaler_, stream);
    }
    // May return fewer frames than it was given, on an error or a timeout, so callers check size()
    // before they touch first() or at().
    QQueue<QSharedPointer<AVFrame>> scale(const QList<QSharedPointer<AVFrame>> &frames)
    {
        QQueue<QSharedPointer<AVFrame>> scaled;
        QQueue<QSharedPointer<AVFrame>> queue;
        queue.append(frames);
        scaler_->addFrames(queue);
        // The caller compares the frames that came out; a deadline passed shows there.
        (void)QTest::qWaitFor(
            [&] {
                // Frames may arrive over several polls, so each poll adds to what the earlier ones
                // collected.
                scaled.append(scaler_->getReadyFrames());
                // Stopping on Error spares a failed scaler the wait for the whole deadline.
                return scaled.size() == frames.size() || scaler_->state() == MultimediaThreadWorker::Error;
            },
            media_test::kWorkerDeadlineMs);
        return scaled;
    }

private slots:
    void initTestCase() { stream_ = media_.addStream(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MJPEG, AVRational {1, 25}); }
    void init()
    {
        thread_ = std::make_unique<media_test::WorkerThread>(QStringLiteral("VideoDecoderThread"));
        scaler_ = new VideoScaler;
        thread_->adopt(scaler_);
    }
    void cleanup() { thread_.reset(); }

    void fitsTheScreen_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("fitted");

        // 1440 / 1920 = 0.75, and 1080 * 0.75 = 810.
        QTest::newRow("full HD") << QSize(1920, 1080) << QSize(1440, 810);
        // Here the height decides: 900 / 1920 = 0.46875 and 1080 * 0.46875 = 506.25, which is
        // expected as 507, so the fraction goes up and not to the nearest integer.
        QTest::newRow("portrait") << QSize(1080, 1920) << QSize(507, 900);
        QTest::newRow("large square") << QSize(2000, 2000) << QSize(900, 900);
        // The width of 1000 is within 1440; only the height of 1000 against 900 forces the
        // scaling.
        QTest::newRow("square taller than the screen") << QSize(1000, 1000) << QSize(900, 900);
        QTest::newRow("landscape ends up taller") << QSize(3000, 2000) << QSize(1440, 960);
        // A smaller frame is not enlarged to fill the screen.
        QTest::newRow("fits already") << QSize(1280, 720) << QSize(1280, 720);
        QTest::newRow("odd size that fits") << QSize(641, 481) << QSize(641, 481);
    }
    void fitsTheScreen()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, fitted);
        QCOMPARE(VideoScaler::fitSize(source, QSize(1440, 900)), fitted);
    }

    // A frame that fits in an accepted format is delivered as the very same frame.
    void passesFittingFramesThrough()
    {
        // The frame's format is second in the list, so a match at any position has to count, not
        // just at the first.
        QVERIFY(initWith({AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P}, stream_));
        const QSharedPointer<AVFrame> frame = media_test::stripedFrame(1280, 720, AV_PIX_FMT_YUV420P);
        const QQueue<QSharedPointer<AVFrame>> scaled = scale({frame});
        QCOMPARE(scaled.size(), 1);
        // Compares addresses: an equal copy would fail.
        QCOMPARE(scaled.first().data(), frame.data());
    }

    // Converted frames keep an accepted source format, else take the first accepted one.
    void convertsSizeAndFormat_data()
    {
        QTest::addColumn<QSize>("source");
        // Formats travel as int because AVFrame::format is an int, which QCOMPARE needs on both
        // sides.
        QTest::addColumn<int>("sourceFormat");
        QTest::addColumn<QList<AVPixelFormat>>("accepted");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");

        // YUV420P stays although BGRA comes first in the list: the size alone is no reason to
        // change format.
        QTest::newRow("too large, accepted format") << QSize(1920, 1080) << int(AV_PIX_FMT_YUV420P)
                                                    << QList<AVPixelFormat>({AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P})
                                                    << QSize(1440, 810) << int(AV_PIX_FMT_YUV420P);
        QTest::newRow("fits, format not accepted")
            << QSize(1280, 720) << int(AV_PIX_FMT_YUV420P) << QList<AVPixelFormat>({AV_PIX_FMT_BGRA, AV_PIX_FMT_RGB24})
            << QSize(1280, 720) << int(AV_PIX_FMT_BGRA);
        // With 4:2:0 the chroma planes of 641x481 are 321x241, rounded up; the output must still
        // be 641x481.
        QTest::newRow("odd size, format not accepted")
            << QSize(641, 481) << int(AV_PIX_FMT_YUV420P) << QList<AVPixelFormat>({AV_PIX_FMT_RGB24}) << QSize(641, 481)
            << int(AV_PIX_FMT_RGB24);
    }
    void convertsSizeAndFormat()
    {
        QFETCH(QSize, source);
        QFETCH(int, sourceFormat);
        QFETCH(QList<AVPixelFormat>, accepted);
        QFETCH(QSize, size);
        QFETCH(int, format);
        QVERIFY(initWith(accepted, stream_));
        const QSharedPointer<AVFrame> frame
            = media_test::stripedFrame(source.width(), source.height(), AVPixelFormat(sourceFormat));
        // A value no default would give, so the check below proves that pts is carried over to the
        // new frame.
        frame->pts = 1234;
        const QQueue<QSharedPointer<AVFrame>> scaled = scale({frame});
        QCOMPARE(scaled.size(), 1);
        QVERIFY(scaled.first() != frame);
        QCOMPARE(QSize(scaled.first()->width, scaled.first()->height), size);
        QCOMPARE(scaled.first()->format, format);
        QCOMPARE(scaled.first()->pts, qint64(1234));
    }

    // A stream whose frames change size midway: each frame is scaled from its own shape.
    void sizeChangeMidStreamRebuildsTheContext()
    {
        QVERIFY(initWith({AV_PIX_FMT_RGB24}, stream_));
        // One batch through one scaler, so anything it keeps from a frame meets the next. The
        // second frame is halved to 1440x900; the third changes both size and pixel format.
        const QQueue<QSharedPointer<AVFrame>> scaled = scale({media_test::stripedFrame(640, 480, AV_PIX_FMT_YUV420P),
                                                              media_test::stripedFrame(2880, 1800, AV_PIX_FMT_YUV420P),
                                                              media_test::stripedFrame(320, 240, AV_PIX_FMT_YUV422P)});
        QCOMPARE(scaled.size(), 3);
        QCOMPARE(QSize(scaled.at(0)->width, scaled.at(0)->height), QSize(640, 480));
        QCOMPARE(QSize(scaled.at(1)->width, scaled.at(1)->height), QSize(1440, 900));
        QCOMPARE(QSize(scaled.at(2)->width, scaled.at(2)->height), QSize(320, 240));
        // The last frame's red stripe is still red: its context read it as 4:2:2.
        const uint8_t *pixel = scaled.at(2)->data[0] + 120 * scaled.at(2)->linesize[0] + 50 * 3;
        // The pixel is at row 120, column 50, with three bytes per RGB24 pixel. The loose limits
        // leave room for rounding in the colour conversion.
        QVERIFY(pixel[0] > 200 && pixel[1] < 60 && pixel[2] < 60);
    }

    // A freed scaled frame's image buffer carries a later one; a frame still held keeps its own, and
    // every scaled image is its source's, whatever the buffer held before.
    void freedImagesCarryLaterFrames()
    {
        QVERIFY(initWith({AV_PIX_FMT_BGRA}, stream_));
        const QSharedPointer<AVFrame> striped = media_test::stripedFrame(64, 32, AV_PIX_FMT_YUV420P);
        // The same stripes, mirrored: blue on the left, red on the right.
        const QSharedPointer<AVFrame> mirrored = media_test::stripedFrame(64, 32, AV_PIX_FMT_YUV420P);
        // The planes are changed in place below, which needs buffers that nobody else refers to; 0
        // means success.
        QCOMPARE(av_frame_make_writable(mirrored.data()), 0);
        for (int plane = 0; plane < 3; ++plane) {
            // In 4:2:0 both chroma planes have half the luma width and height: 32x16 for a 64x32
            // image.
            const int width = plane == 0 ? 64 : 32;
            const int rows = plane == 0 ? 32 : 16;
            // Only the visible bytes of a row are reversed; linesize may be larger than width, and
            // reversing it whole would pull padding into the picture.
            for (int row = 0; row < rows; ++row)
                std::reverse(mirrored->data[plane] + row * mirrored->linesize[plane],
                             mirrored->data[plane] + row * mirrored->linesize[plane] + width);
        }
        // B, G, R, A in memory: the left column's pixel, blue first.
        const auto leftPixel = [](const QSharedPointer<AVFrame> &frame) {
            const uint8_t *pixel = frame->data[0] + 16 * frame->linesize[0] + 2 * 4;
            return QList<int> {pixel[0] > 200, pixel[1] > 200, pixel[2] > 200};
        };
        const QList<int> red {0, 0, 1};
        const QList<int> blue {1, 0, 0};

        // held lives to the end of the test, so its buffer is never free for the later frames.
        QQueue<QSharedPointer<AVFrame>> held = scale({striped});
        QCOMPARE(held.size(), 1);
        const uint8_t *heldImage = held.first()->data[0];
        QQueue<QSharedPointer<AVFrame>> later = scale({mirrored});
        QCOMPARE(later.size(), 1);
        QVERIFY(later.first()->data[0] != heldImage);
        QCOMPARE(leftPixel(held.first()), red);
        QCOMPARE(leftPixel(later.first()), blue);

        // Noted before clear() releases the frame, and afterwards only compared as an address,
        // never read through.
        const uint8_t *freedImage = later.first()->data[0];
        later.clear();
        const QQueue<QSharedPointer<AVFrame>> reused = scale({striped});
        QCOMPARE(reused.size(), 1);
        QCOMPARE(reused.first()->data[0], freedImage);
        // The reused buffer last held the mirrored image with blue on the left, so red here shows
        // that the new image replaced it.
        QCOMPARE(leftPixel(reused.first()), red);
        QCOMPARE(leftPixel(held.first()), red);
    }

    void unusableSetups_data()
    {
        QTest::addColumn<bool>("withStream");
        QTest::addColumn<QList<AVPixelFormat>>("accepted");
        QTest::addColumn<QString>("message");

        // Each row leaves out just one requirement, so the message tells which check refused.
        QTest::newRow("no stream") << false << QList<AVPixelFormat>({AV_PIX_FMT_RGB24})
                                   << "onInit Video stream is not set.";
        QTest::newRow("no accepted formats")
            << true << QList<AVPixelFormat>() << "onInit Acceptable formats are not set.";
    }
    void unusableSetups()
    {
        QFETCH(bool, withStream);
        QFETCH(QList<AVPixelFormat>, accepted);
        QFETCH(QString, message);
        // Has to come before the call that logs; the test also fails if this exact message never
        // appears.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
        QVERIFY(!initWith(accepted, withStream ? stream_ : nullptr));
        QCOMPARE(scaler_->state(), MultimediaThreadWorker::Error);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included after
// it.
ZORBEL_TEST(TstMediaVideoScaler)
#include "tst_media_video_scaler.moc"
