#include "core/rtaudio/ring_buffer.h"
#include "test_registry.h"

#include <QtTest>

#include <numeric>
#include <vector>

using CoreApi::RingBuffer;
using CoreApi::RingBufferThreadSafe;

namespace {

// The bytes 0, 1, 2, ... from a start value, as a ring's input.
QByteArray counting(int length, int start = 0)
{
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i)
        bytes[i] = char((start + i) & 0xFF);
    return bytes;
}

struct RingBufferRead
{
    char *first = nullptr;
    int firstLength = 0;
    char *second = nullptr;
    int secondLength = 0;

    QByteArray joined() const
    {
        QByteArray bytes;
        if (first)
            bytes.append(first, firstLength);
        if (second)
            bytes.append(second, secondLength);
        return bytes;
    }
};

template<typename Ring> RingBufferRead take(Ring &ring, int length)
{
    RingBufferRead read;
    ring.get(length, &read.first, &read.firstLength, &read.second, &read.secondLength);
    return read;
}

} // namespace

class TstRingBuffer : public QObject
{
    Q_OBJECT

private slots:
    // Puts of the given lengths into a ring of 16 bytes, then one get: what comes out and where.
    void putsAndGet_data()
    {
        QTest::addColumn<QList<int>>("puts");
        QTest::addColumn<int>("getLength");
        QTest::addColumn<int>("firstLength");
        QTest::addColumn<int>("secondLength");
        QTest::addColumn<int>("leftAfter");
        QTest::newRow("exactly what is held leaves it empty") << QList<int> {10} << 10 << 10 << 0 << 0;
        QTest::newRow("one byte more than held gives nothing") << QList<int> {10} << 11 << 0 << 0 << 10;
        QTest::newRow("a put ending at the storage end, then a get of all") << QList<int> {16} << 16 << 16 << 0 << 0;
        QTest::newRow("a read to the storage end starts the next at its start")
            << QList<int> {16, -16, 4} << 4 << 4 << 0 << 0;
        QTest::newRow("a get across the end splits at it") << QList<int> {12, -10, 10} << 12 << 6 << 6 << 0;
        QTest::newRow("a get longer than the capacity gives nothing") << QList<int> {16} << 17 << 0 << 0 << 16;
    }
    void putsAndGet()
    {
        QFETCH(QList<int>, puts);
        QFETCH(int, getLength);
        QFETCH(int, firstLength);
        QFETCH(int, secondLength);
        QFETCH(int, leftAfter);
        RingBuffer ring(16);
        int written = 0;
        QByteArray expected;
        for (const int length : puts) {
            if (length < 0) {
                // A negative entry is a get of that many bytes.
                QCOMPARE(take(ring, -length).joined(), expected.left(-length));
                expected.remove(0, -length);
            } else {
                const QByteArray bytes = counting(length, written);
                written += length;
                ring.put(bytes.constData(), length);
                expected.append(bytes);
            }
        }
        const RingBufferRead read = take(ring, getLength);
        QCOMPARE(read.firstLength, firstLength);
        QCOMPARE(read.secondLength, secondLength);
        QCOMPARE(read.first == nullptr, firstLength == 0);
        QCOMPARE(read.second == nullptr, secondLength == 0);
        if (firstLength > 0)
            QCOMPARE(read.joined(), expected.left(getLength));
        QCOMPARE(ring.getBytesInBuffer(), leftAfter);
    }

    void positionsReturnToTheStartAtTheStorageEnd()
    {
        RingBuffer ring(8);
        const QByteArray bytes = counting(8);
        ring.put(bytes.constData(), 8);
        const RingBufferRead whole = take(ring, 8);
        // Both positions went back to the start: the next put and get begin at the first byte.
        ring.put(bytes.constData(), 3);
        const RingBufferRead next = take(ring, 3);
        QCOMPARE(next.first, whole.first);
        QCOMPARE(next.secondLength, 0);
    }

    // A writer that overtakes the reader: the ring keeps the newest bytes, never reports more than
    // its capacity and hands out nothing outside its storage.
    void overflowKeepsTheNewestBytes_data()
    {
        QTest::addColumn<bool>("threadSafe");
        QTest::newRow("single thread") << false;
        QTest::newRow("two threads") << true;
    }
    void overflowKeepsTheNewestBytes()
    {
        QFETCH(bool, threadSafe);
        constexpr int capacity = 64;
        RingBuffer plain(capacity);
        RingBufferThreadSafe shared(capacity, 0);
        const auto put = [&](const QByteArray &bytes) {
            return threadSafe ? shared.put(bytes.constData(), bytes.size())
                              : plain.put(bytes.constData(), bytes.size());
        };
        const auto get = [&](int length) { return threadSafe ? take(shared, length) : take(plain, length); };
        // The thread-safe ring's first read is its own rule; start it off.
        put(counting(8));
        get(8);
        int written = 8;
        for (const int length : {40, 50, 200}) {
            QVERIFY(put(counting(length, written)) <= capacity);
            written += length;
        }
        const RingBufferRead read = get(capacity);
        QCOMPARE(read.firstLength + read.secondLength, capacity);
        // Split reads run from the read position to the storage end, then from its start.
        if (read.second)
            QCOMPARE(static_cast<const void *>(read.first + read.firstLength),
                     static_cast<const void *>(read.second + capacity));
        QCOMPARE(read.joined(), counting(capacity, written - capacity));
        QCOMPARE(threadSafe ? shared.getBytesInBuffer() : plain.getBytesInBuffer(), 0);
    }

    void firstThreadSafeReadGivesTheNewestBytes()
    {
        RingBufferThreadSafe ring(25600, 0);
        const QByteArray bytes = counting(3000);
        ring.put(bytes.constData(), bytes.size());
        const RingBufferRead read = take(ring, 640);
        QCOMPARE(read.joined(), bytes.right(640));
        QCOMPARE(ring.getBytesInBuffer(), 0);
    }

    void initialDelayHoldsBackTheFirstReadOnly()
    {
        RingBufferThreadSafe ring(1000, 100);
        const QByteArray bytes = counting(600);
        ring.put(bytes.constData(), 139);
        QVERIFY(!take(ring, 40).first);
        QCOMPARE(ring.getBytesInBuffer(), 139);
        ring.put(bytes.constData() + 139, 1);
        // 140 bytes: the first read takes the oldest 40 of the newest 140 and leaves the delay.
        QCOMPARE(take(ring, 40).joined(), bytes.mid(0, 40));
        QCOMPARE(ring.getBytesInBuffer(), 100);
        QCOMPARE(take(ring, 100).joined(), bytes.mid(40, 100));
        ring.put(bytes.constData() + 140, 40);
        // Later reads need only their own length.
        QCOMPARE(take(ring, 40).joined(), bytes.mid(140, 40));
    }

    void resetStartsTheFirstReadRuleAgain()
    {
        RingBufferThreadSafe ring(256, 0);
        const QByteArray bytes = counting(200);
        ring.put(bytes.constData(), 100);
        take(ring, 10);
        ring.reset();
        ring.put(bytes.constData(), 200);
        QCOMPARE(take(ring, 10).joined(), bytes.right(10));
    }
};

ZORBEL_TEST(TstRingBuffer)
#include "tst_ring_buffer.moc"
