/*
 * Feeds frames from media_test::stripedFrame through an FFmpegQtVideoAdapter that runs on a worker
 * thread, and compares the QVideoFrames that come out with the sources' bytes, times and colours.
 * QtTest calls init() and cleanup() around each test function and each data row, so a row starts
 * with a fresh thread and adapter, while the stream made in initTestCase() serves the whole run. A
 * test that converts frames calls start() first, then adapt(), which queues the frames and
 * collects the results on the test thread. The format tables are static functions and are also
 * checked directly, without a worker.
 */
#include "media_clips.h"
#include "mediaplayer/decoding/ffmpeg_qt_video_adapter.h"
#include "test_registry.h"

#include <QImage>
#include <QTest>

namespace {

// Whether the pixel is near the colour, allowing for the chroma rounding of YUV.
bool near(QRgb pixel, QRgb colour)
{
    // Each channel may be off by at most 47 of 255. That absorbs the loss of a trip through YUV or
    // 5-bit channels, yet still tells pure red, green and blue apart, which differ by 255 in two
    // channels.
    return qAbs(qRed(pixel) - qRed(colour)) < 48 && qAbs(qGreen(pixel) - qGreen(colour)) < 48
        && qAbs(qBlue(pixel) - qBlue(colour)) < 48;
}

} // namespace

// The frame adapter on its own thread: packed copies into QVideoFrames, their times, and the format
// tables checked by pixel against Qt's own reading of each format.
class TstMediaFrameAdapter : public QObject
{
    Q_OBJECT

private:
    // Replaced before each row and dropped after it.
    std::unique_ptr<media_test::WorkerThread> thread_;
    // Created in init() and handed to thread_ at once; nothing here deletes it. The pointer is
    // meant for use only between init() and cleanup().
    FFmpegQtVideoAdapter *adapter_ = nullptr;
    // Has to outlive the tests, since stream_ comes from it.
    media_test::Media media_;
    AVStream *stream_ = nullptr;

    // Must succeed before adapt() is called. It is not part of init() because
    // initRefusesNonVideoStreams needs an adapter that has not been given the video stream.
    bool start() { return media_test::initialise(adapter_, stream_); }
    // Hands the frames over as one queue, then polls until as many have come out as went in, the
    // worker is in Error, or the deadline has passed. The result can therefore be shorter than the
    // input, and callers check its size before they index it.
    QList<QVideoFrame> adapt(const QList<QSharedPointer<AVFrame>> &frames)
    {
        QList<QVideoFrame> adapted;
        QQueue<QSharedPointer<AVFrame>> queue;
        queue.append(frames);
        adapter_->addFrames(queue);
        // The caller compares the frames that came out; a deadline passed shows there.
        (void)QTest::qWaitFor(
            [&] {
                // Taken before the state is looked at, so frames finished ahead of an error are
                // still returned.
                adapted.append(adapter_->getReadyFrames());
                return adapted.size() == frames.size() || adapter_->state() == MultimediaThreadWorker::Error;
            },
            media_test::kWorkerDeadlineMs);
        return adapted;
    }

private slots:
    // The time base of 1/90000 s is what timesInMicroseconds counts on. The frames are handed to
    // the adapter ready made, so no packet of this stream is decoded.
    void initTestCase() { stream_ = media_.addStream(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MJPEG, AVRational {1, 90000}); }
    void init()
    {
        thread_ = std::make_unique<media_test::WorkerThread>(QStringLiteral("VideoDecoderThread"));
        adapter_ = new FFmpegQtVideoAdapter;
        thread_->adopt(adapter_);
    }
    // QtTest runs this after a failed row too, so a QVERIFY that returns early leaves no worker
    // behind for the next row.
    void cleanup() { thread_.reset(); }

    // Each plane packed by its own line length, odd sizes included.
    void packsTheImage_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("qtFormat");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<int>("bytesPerLine");
        QTest::addColumn<int>("bytes");

        // Luma 640 * 480 = 307200 bytes plus two chroma planes of 320 * 240 = 76800 each give
        // 460800.
        QTest::newRow("640 x 480 YUV420P") << int(AV_PIX_FMT_YUV420P) << QSize(640, 480)
                                           << int(QVideoFrame::Format_YUV420P) << QSize(640, 480) << 640 << 460800;
        // Four bytes a pixel: 1280 * 4 = 5120 a line, times 720 lines.
        QTest::newRow("1280 x 720 BGRA") << int(AV_PIX_FMT_BGRA) << QSize(1280, 720) << int(QVideoFrame::Format_RGB32)
                                         << QSize(1280, 720) << 5120 << 3686400;
        // Subsampled planes of odd sides are padded to even ones, the last column and row repeated.
        QTest::newRow("641 x 481 YUV420P")
            << int(AV_PIX_FMT_YUV420P) << QSize(641, 481) << int(QVideoFrame::Format_YUV420P) << QSize(642, 482) << 642
            << 642 * 482 + 2 * 321 * 241;
        // 4:2:2 halves the chroma across but not down, so only the width is padded and the height
        // stays 481.
        QTest::newRow("641 x 481 YUV422P")
            << int(AV_PIX_FMT_YUV422P) << QSize(641, 481) << int(QVideoFrame::Format_YUV422P) << QSize(642, 481) << 642
            << 642 * 481 + 2 * 321 * 481;
        // The chroma is one plane of interleaved pairs: 17 pairs make 34 bytes a line, on 4 lines.
        QTest::newRow("NV12 of odd size") << int(AV_PIX_FMT_NV12) << QSize(33, 7) << int(QVideoFrame::Format_NV12)
                                          << QSize(34, 8) << 34 << 34 * 8 + 34 * 4;
        // 101 * 3 = 303, which is not rounded up to a multiple of four: lines are packed without
        // alignment.
        QTest::newRow("RGB24") << int(AV_PIX_FMT_RGB24) << QSize(101, 11) << int(QVideoFrame::Format_RGB24)
                               << QSize(101, 11) << 303 << 303 * 11;
        QTest::newRow("YUYV") << int(AV_PIX_FMT_YUYV422) << QSize(64, 8) << int(QVideoFrame::Format_YUYV)
                              << QSize(64, 8) << 128 << 128 * 8;
        // No subsampling here, so the odd sides stay as they are: 33 * 2 = 66 bytes a line.
        QTest::newRow("RGB565 of odd size") << int(AV_PIX_FMT_RGB565LE) << QSize(33, 7)
                                            << int(QVideoFrame::Format_RGB565) << QSize(33, 7) << 66 << 66 * 7;
    }
    void packsTheImage()
    {
        QFETCH(int, format);
        QFETCH(QSize, size);
        QFETCH(int, qtFormat);
        QFETCH(QSize, shown);
        QFETCH(int, bytesPerLine);
        QFETCH(int, bytes);
        QVERIFY(start());
        const QSharedPointer<AVFrame> frame
            = media_test::stripedFrame(size.width(), size.height(), AVPixelFormat(format));
        QList<QVideoFrame> frames = adapt({frame});
        QCOMPARE(frames.size(), 1);
        QVideoFrame &adapted = frames.first();
        QCOMPARE(int(adapted.pixelFormat()), qtFormat);
        QCOMPARE(adapted.size(), shown);
        // The line length, byte count and bits read below are valid only while the frame is
        // mapped.
        QVERIFY(adapted.map(QAbstractVideoBuffer::ReadOnly));
        QCOMPARE(adapted.bytesPerLine(0), bytesPerLine);
        QCOMPARE(adapted.mappedBytes(), bytes);
        // The first plane's lines are the source's, byte for byte, down to the last (repeated when padded).
        const int sourceLine = av_image_get_linesize(AVPixelFormat(format), size.width(), 0);
        const int lastLine = size.height() - 1;
        // Steps by the packed line length but takes only the source's bytes, so a padding column
        // is left out of the comparison.
        const auto adaptedLine = [&](int line) {
            return QByteArray(reinterpret_cast<const char *>(adapted.bits(0)) + line * bytesPerLine, sourceLine);
        };
        // The source steps by its own linesize, which may be longer than the pixels need. The last
        // line is the one a wrong step would displace furthest.
        QCOMPARE(
            adaptedLine(lastLine),
            QByteArray(reinterpret_cast<const char *>(frame->data[0]) + lastLine * frame->linesize[0], sourceLine));
        QCOMPARE(adaptedLine(shown.height() - 1), adaptedLine(lastLine));
        adapted.unmap();
    }

    // A released frame's buffer carries a later frame of the same size, whose image is wholly its
    // own; a frame still held keeps its image; a new stream lets the idle buffers go.
    void releasedBuffersCarryLaterFrames()
    {
        QVERIFY(start());
        // The expected bytes: the planes one after another with an alignment of 1. This equals the
        // adapter's layout only for even sides, where nothing is padded, so the sizes used in this
        // test must stay even.
        const auto packed = [](const AVFrame &frame) {
            const auto format = AVPixelFormat(frame.format);
            QByteArray bytes(av_image_get_buffer_size(format, frame.width, frame.height, 1), '\0');
            av_image_copy_to_buffer(reinterpret_cast<uint8_t *>(bytes.data()), bytes.size(), frame.data, frame.linesize,
                                    format, frame.width, frame.height, 1);
            return bytes;
        };
        // Takes the frame by value because mapping changes it; the copy shares the same buffer.
        // The bytes are copied out before the unmap, and a failed map gives an empty array, which
        // matches no packed image.
        const auto image = [](QVideoFrame frame) {
            if (!frame.map(QAbstractVideoBuffer::ReadOnly))
                return QByteArray();
            const QByteArray bytes(reinterpret_cast<const char *>(frame.bits()), frame.mappedBytes());
            frame.unmap();
            return bytes;
        };
        const QSharedPointer<AVFrame> first = media_test::stripedFrame(64, 32, AV_PIX_FMT_YUV420P);
        // The second source differs in every byte of its luma plane.
        const QSharedPointer<AVFrame> second = media_test::stripedFrame(64, 32, AV_PIX_FMT_YUV420P);
        // The loop below writes into the plane, so the data must not be shared with another frame.
        QCOMPARE(av_frame_make_writable(second.data()), 0);
        for (int row = 0; row < second->height; ++row) {
            for (int x = 0; x < second->width; ++x)
                second->data[0][row * second->linesize[0] + x] ^= 0xff;
        }

        QList<QVideoFrame> held = adapt({first});
        QCOMPARE(held.size(), 1);
        // The only buffer in use is with the held frame, so none is idle.
        QCOMPARE(adapter_->buffers().idleCount(), 0);
        // The first frame is still held, so this one needs a second buffer; the two comparisons
        // below would show it if the first were overwritten.
        QList<QVideoFrame> later = adapt({second});
        QCOMPARE(later.size(), 1);
        QCOMPARE(image(held.first()), packed(*first));
        QCOMPARE(image(later.first()), packed(*second));

        held.clear();
        later.clear();
        // Both frames are gone, and their two buffers have come back.
        QCOMPARE(adapter_->buffers().idleCount(), 2);
        QList<QVideoFrame> reused = adapt({first, second});
        QCOMPARE(reused.size(), 2);
        // Both idle buffers were taken again. Their old contents must not show in the images
        // compared next.
        QCOMPARE(adapter_->buffers().idleCount(), 0);
        QCOMPARE(image(reused.at(0)), packed(*first));
        QCOMPARE(image(reused.at(1)), packed(*second));

        // A frame of another size takes a buffer of its own size; at most a few are kept.
        const QSharedPointer<AVFrame> small = media_test::stripedFrame(32, 16, AV_PIX_FMT_YUV420P);
        QList<QVideoFrame> other = adapt({small, small});
        QCOMPARE(other.size(), 2);
        QCOMPARE(image(other.first()), packed(*small));
        reused.clear();
        other.clear();
        // Four buffers are released here, two of 64 x 32 and two of 32 x 16, and the count stops
        // at the limit. The check thus needs kKept to be no more than four.
        QCOMPARE(adapter_->buffers().idleCount(), VideoFrameBuffers::kKept);

        // Initialising again with the same stream is enough to empty the pool. It happens on the
        // worker's thread, hence the wait instead of a direct comparison.
        adapter_->initFor(stream_);
        QTRY_COMPARE_WITH_TIMEOUT(adapter_->buffers().idleCount(), 0, media_test::kWorkerDeadlineMs);
    }

    void timesInMicroseconds()
    {
        QVERIFY(start());
        const QSharedPointer<AVFrame> frame = media_test::stripedFrame(16, 16, AV_PIX_FMT_YUV420P);
        // At 90000 ticks a second, 90000 is 1 s. The duration of 3000 ticks is 33.33 ms, and the
        // expected end is 1033000 rather than 1033333: the times are in microseconds but fall on
        // whole milliseconds.
        frame->pts = 90000;
        frame->pkt_duration = 3000;
        const QList<QVideoFrame> frames = adapt({frame});
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames.first().startTime(), qint64(1000000));
        QCOMPARE(frames.first().endTime(), qint64(1033000));
    }

    // A frame without a time is passed on without one.
    void frameWithoutTimeHasNone()
    {
        QVERIFY(start());
        const QList<QVideoFrame> frames = adapt({media_test::stripedFrame(16, 16, AV_PIX_FMT_YUV420P)});
        QCOMPARE(frames.size(), 1);
        // QVideoFrame uses -1 for an undefined time, which keeps it apart from 0, a valid start.
        QCOMPARE(frames.first().startTime(), qint64(-1));
        QCOMPARE(frames.first().endTime(), qint64(-1));
    }

    // Red, green and blue stripes come back in place through every format Qt can read back,
    // the corners included, so no row of the table swaps channels and no plane is sheared.
    void coloursStayInPlace_data()
    {
        QTest::addColumn<int>("qtFormat");
        QTest::addColumn<QSize>("size");

        const QList<QPair<const char *, QVideoFrame::PixelFormat>> formats {
            {"ARGB32", QVideoFrame::Format_ARGB32},   {"RGB32", QVideoFrame::Format_RGB32},
            {"BGRA32", QVideoFrame::Format_BGRA32},   {"BGR32", QVideoFrame::Format_BGR32},
            {"RGB24", QVideoFrame::Format_RGB24},     {"BGR24", QVideoFrame::Format_BGR24},
            {"RGB565", QVideoFrame::Format_RGB565},   {"BGR565", QVideoFrame::Format_BGR565},
            {"RGB555", QVideoFrame::Format_RGB555},   {"BGR555", QVideoFrame::Format_BGR555},
            {"YUV420P", QVideoFrame::Format_YUV420P}, {"NV12", QVideoFrame::Format_NV12},
            {"NV21", QVideoFrame::Format_NV21},       {"YUYV", QVideoFrame::Format_YUYV},
            {"UYVY", QVideoFrame::Format_UYVY},
        };
        // Each format runs once with even sides and once with odd ones, where subsampled planes
        // need padding.
        for (const auto &format : formats) {
            QTest::addRow("%s 640 x 480", format.first) << int(format.second) << QSize(640, 480);
            QTest::addRow("%s 641 x 481", format.first) << int(format.second) << QSize(641, 481);
        }
    }
    void coloursStayInPlace()
    {
        QFETCH(int, qtFormat);
        QFETCH(QSize, size);
        const AVPixelFormat format = FFmpegQtVideoAdapter::ffmpegFormatFromQt(QVideoFrame::PixelFormat(qtFormat));
        QVERIFY(format != AV_PIX_FMT_NONE);
        // Only the existence of a way back is checked, not that it leads to the same Qt format;
        // exact pairs are left to formatTables.
        QCOMPARE(int(FFmpegQtVideoAdapter::ffmpegFormatToQt(format)) != QVideoFrame::Format_Invalid, true);
        QVERIFY(start());
        const QSharedPointer<AVFrame> frame = media_test::stripedFrame(size.width(), size.height(), format);
        const QList<QVideoFrame> frames = adapt({frame});
        QCOMPARE(frames.size(), 1);
        const QImage image = frames.first().image();
        QVERIFY(!image.isNull());
        // The middle of each third, well away from the borders where subsampled chroma mixes two
        // colours: x = 106, 320 and 534 for a width of 641.
        const QList<QPair<int, QRgb>> stripes {{size.width() / 6, qRgb(255, 0, 0)},
                                               {size.width() / 2, qRgb(0, 255, 0)},
                                               {size.width() * 5 / 6, qRgb(0, 0, 255)}};
        const auto where = [&](int x, int y) {
            return QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(image.pixel(x, y), 8, 16);
        };
        // A line length wrong by one byte shifts line y by y bytes, so the error grows downwards
        // and is clearest in the last row. Coordinates come from the source's size, so a padded
        // column or row is not read.
        for (int y : {0, 1, size.height() / 2, size.height() - 1}) {
            for (const auto &stripe : stripes)
                QVERIFY2(near(image.pixel(stripe.first, y), stripe.second), qPrintable(where(stripe.first, y)));
            // The two outermost columns on either side share a chroma sample when the width is
            // even, and at the right edge of an odd width they straddle two.
            for (int x : {0, 1})
                QVERIFY2(near(image.pixel(x, y), qRgb(255, 0, 0)), qPrintable(where(x, y)));
            for (int x : {size.width() - 2, size.width() - 1})
                QVERIFY2(near(image.pixel(x, y), qRgb(0, 0, 255)), qPrintable(where(x, y)));
        }
    }

    void formatTables_data()
    {
        QTest::addColumn<int>("ffmpeg");
        QTest::addColumn<int>("qt");

        QTest::newRow("YUV420P") << int(AV_PIX_FMT_YUV420P) << int(QVideoFrame::Format_YUV420P);
        // Format_RGB32 is a 32-bit word with blue in its lowest byte, which lies in memory as B,
        // G, R and a filler on a little-endian machine.
        QTest::newRow("BGRA is RGB32") << int(AV_PIX_FMT_BGRA) << int(QVideoFrame::Format_RGB32);
        QTest::newRow("RGB565LE") << int(AV_PIX_FMT_RGB565LE) << int(QVideoFrame::Format_RGB565);
        QTest::newRow("NV21") << int(AV_PIX_FMT_NV21) << int(QVideoFrame::Format_NV21);
    }
    // Each pair must hold in both directions, so a row suits only formats that are each other's
    // first choice.
    void formatTables()
    {
        QFETCH(int, ffmpeg);
        QFETCH(int, qt);
        QCOMPARE(int(FFmpegQtVideoAdapter::ffmpegFormatToQt(AVPixelFormat(ffmpeg))), qt);
        QCOMPARE(int(FFmpegQtVideoAdapter::ffmpegFormatFromQt(QVideoFrame::PixelFormat(qt))), ffmpeg);
    }

    void formatsWithoutAMatch()
    {
        QCOMPARE(FFmpegQtVideoAdapter::ffmpegFormatToQt(AV_PIX_FMT_GRAY8), QVideoFrame::Format_Invalid);
        QCOMPARE(FFmpegQtVideoAdapter::ffmpegFormatFromQt(QVideoFrame::Format_YV12), AV_PIX_FMT_NONE);
        QCOMPARE(FFmpegQtVideoAdapter::ffmpegFormatFromQt(QVideoFrame::Format_Jpeg), AV_PIX_FMT_NONE);
        // Formats without a match are dropped and the rest keep their order: YV12 goes, NV12 stays
        // ahead of BGRA.
        QCOMPARE(FFmpegQtVideoAdapter::convertQtFormatsToFFmpeg(
                     {QVideoFrame::Format_YV12, QVideoFrame::Format_NV12, QVideoFrame::Format_RGB32}),
                 QList<AVPixelFormat>({AV_PIX_FMT_NV12, AV_PIX_FMT_BGRA}));
    }

    // A frame in a format the surface cannot show is a fault: Error, the frame kept.
    void incompatibleFormatIsAnError()
    {
        QVERIFY(start());
        // Has to be announced before the frame is sent. QtTest also fails the test if the message
        // never comes.
        QTest::ignoreMessage(QtCriticalMsg, "onProcess Pixel format is not compatible.");
        const QList<QVideoFrame> frames = adapt({media_test::stripedFrame(16, 16, AV_PIX_FMT_GRAY8)});
        QVERIFY(frames.isEmpty());
        // adapt() stops waiting once it sees Error, so the failure shows without the deadline
        // running out.
        QCOMPARE(adapter_->state(), MultimediaThreadWorker::Error);
    }

    // Goes without start(), so the audio stream is the first this adapter is given.
    void initRefusesNonVideoStreams()
    {
        media_test::Media media;
        AVStream *audio = media.addStream(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_FLAC, AVRational {1, 48000});
        QTest::ignoreMessage(QtCriticalMsg, "onInit Stream is not valid format.");
        adapter_->initFor(audio);
        // The refusal happens on the worker's thread after initFor() was called, so the state is
        // polled.
        QTRY_COMPARE_WITH_TIMEOUT(adapter_->state(), MultimediaThreadWorker::Error, media_test::kWorkerDeadlineMs);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a source file,
// not a header.
ZORBEL_TEST(TstMediaFrameAdapter)
#include "tst_media_frame_adapter.moc"
