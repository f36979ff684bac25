/*
 * Table-driven checks of the two time conversions in MultimediaDecoder: each row's num and den
 * become the time_base of a zeroed AVStream on the stack, so no clip, codec or thread is involved.
 * The two directions have separate tables because truncation keeps them from being exact inverses.
 * Two plain tests cover a null stream and the error texts.
 */
#include "mediaplayer/decoding/multimedia_decoder.h"
#include "test_registry.h"

#include <QTest>

#include <limits>

// Stream times to milliseconds and back, truncated toward zero, and FFmpeg's error texts.
class TstMediaTime : public QObject
{
    Q_OBJECT

private slots:
    void toMilliseconds_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<qint64>("milliseconds");

        QTest::newRow("90 kHz clock") << 1 << 90000 << qint64(90000) << qint64(1000);
        QTest::newRow("a third truncated") << 1 << 3 << qint64(1) << qint64(333);
        // One frame at 30 fps is 3000 ticks: 3000 * 1000 / 90000 = 33.3, cut to 33.
        QTest::newRow("a frame at 30 fps in 90 kHz") << 1 << 90000 << qint64(3000) << qint64(33);
        QTest::newRow("negative truncated toward zero") << 1 << 3 << qint64(-1) << qint64(-333);
        // A time base with a zero denominator has no meaning as a time; the result must be 0
        // instead of a division by zero.
        QTest::newRow("zero denominator") << 0 << 0 << qint64(90000) << qint64(0);
        QTest::newRow("zero denominator, numerator set") << 1 << 0 << qint64(90000) << qint64(0);
        const qint64 huge = std::numeric_limits<qint64>::max() / 2;
        // Multiplying this timestamp by 1000 first would overflow 64 bits. The expected value uses
        // the reduced factor, 1000 / 90000 = 1 / 90.
        QTest::newRow("no overflow near the top") << 1 << 90000 << huge << huge / 90;
    }
    void toMilliseconds()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(qint64, timestamp);
        QFETCH(qint64, milliseconds);
        AVStream stream {};
        stream.time_base = AVRational {num, den};
        QCOMPARE(MultimediaDecoder::streamTimeBaseToMilliseconds(&stream, timestamp), milliseconds);
    }

    void fromMilliseconds_data()
    {
        QTest::addColumn<int>("num");
        QTest::addColumn<int>("den");
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<qint64>("timestamp");

        QTest::newRow("90 kHz clock") << 1 << 90000 << qint64(1000) << qint64(90000);
        // 333 * 3 / 1000 = 0.999, cut to 0. Tick 1 gives 333 ms in the table above, so a round
        // trip can lose a tick.
        QTest::newRow("thirds truncated") << 1 << 3 << qint64(333) << qint64(0);
        QTest::newRow("whole thirds") << 1 << 3 << qint64(1000) << qint64(3);
        QTest::newRow("zero denominator") << 1 << 0 << qint64(1000) << qint64(0);
        // In this direction the numerator is the divisor, so it needs its own zero row.
        QTest::newRow("zero numerator") << 0 << 1 << qint64(1000) << qint64(0);
    }
    void fromMilliseconds()
    {
        QFETCH(int, num);
        QFETCH(int, den);
        QFETCH(qint64, milliseconds);
        QFETCH(qint64, timestamp);
        AVStream stream {};
        stream.time_base = AVRational {num, den};
        QCOMPARE(MultimediaDecoder::millisecondsToStreamTimeBase(&stream, milliseconds), timestamp);
    }

    void nullStreamGivesZero()
    {
        QCOMPARE(MultimediaDecoder::streamTimeBaseToMilliseconds(nullptr, 90000), qint64(0));
        QCOMPARE(MultimediaDecoder::millisecondsToStreamTimeBase(nullptr, 1000), qint64(0));
    }

    void errorTextIsFFmpegsTrimmed()
    {
        QCOMPARE(MultimediaDecoder::errorText(AVERROR_INVALIDDATA),
                 QStringLiteral("Invalid data found when processing input"));
        // AVERROR wraps an errno value, so this wording comes from the C library and not from
        // FFmpeg's own table.
        QCOMPARE(MultimediaDecoder::errorText(AVERROR(EAGAIN)), QStringLiteral("Resource temporarily unavailable"));
    }
};

ZORBEL_TEST(TstMediaTime)
#include "tst_media_time.moc"
