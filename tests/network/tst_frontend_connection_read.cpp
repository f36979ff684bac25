#include "frontend_connection_probe.h"
#include "test_registry.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

using Frame = QPair<quint16, QByteArray>;

// A socket stand-in: bytes arrive at the end while the reader takes them from the front.
class ArrivingBytes
{
public:
    ArrivingBytes() { buffer_.open(QIODevice::ReadWrite); }

    QIODevice *device() { return &buffer_; }
    void arrive(const QByteArray &bytes)
    {
        const qint64 readPosition = buffer_.pos();
        buffer_.seek(buffer_.size());
        buffer_.write(bytes);
        buffer_.seek(readPosition);
    }
    qint64 waiting() const { return buffer_.bytesAvailable(); }

private:
    QBuffer buffer_;
};

// The codes the server sends, as the protocol lists them, written out apart from the reader's table.
const quint16 kServerCodes[] = {
    0x0816, 0x090A, 0x0910, 0x0B28, 0x8820, 0x8824, 0x8825, 0x88B8, 0x88C5, 0x8B04, 0x8B15, 0x8B20, 0x8B2A, 0x8B31,
    0x8C09, 0x8A20, 0x8B0D, 0x8B2F, 0x8B45, 0x8B49, 0x8B51, 0x8C03, 0x8C05, 0x8C06, 0x0814, 0x0827, 0x085E, 0x8801,
    0x8806, 0x8818, 0x8819, 0x8821, 0x8864, 0x8866, 0x88B3, 0x88B9, 0x8B03, 0x8B05, 0x8B07, 0x8B0B, 0x8B10, 0x8B16,
    0x8B17, 0x8B18, 0x8B1A, 0x8B1B, 0x8B1C, 0x8B32, 0x8C0C, 0x0B54, 0x8861, 0x8B2B, 0x8B2C, 0x8B2D, 0x8B2E, 0x8B33,
    0x8B53, 0x8B57, 0x8C0A, 0x085B, 0x085C, 0x0860, 0x8856, 0x8857, 0x8863, 0x8868, 0x8869, 0x886A, 0x886B, 0x8A14,
    0x8A15, 0x8B52, 0x8B55, 0x0829, 0x0B09, 0x8A22, 0x8B12, 0x8B13, 0x8B14, 0x8B47, 0x8B48, 0x8C01, 0x8C02, 0x8C04,
    0x0902, 0x0908, 0x0909, 0x0912, 0x0913, 0x0B21, 0x0B22, 0x0B23, 0x0B25, 0x0B29, 0x8901, 0x890F, 0x8914, 0x8915,
    0x8B24, 0x8B26, 0x8B27, 0x8B5B, 0x8826, 0x8B4B, 0x8B50, 0x8B5A,
};

QByteArray bytes(int count, char fill)
{
    return QByteArray(count, fill);
}

} // namespace

class TstFrontendConnectionRead : public QObject
{
    Q_OBJECT

private slots:
    void theTableHoldsEveryServerCode()
    {
        QList<quint16> expected(std::begin(kServerCodes), std::end(kServerCodes));
        QList<quint16> known = FrontendConnection::knownCommands();
        QCOMPARE(known.size(), 106);
        std::sort(expected.begin(), expected.end());
        std::sort(known.begin(), known.end());
        QCOMPARE(std::adjacent_find(known.cbegin(), known.cend()), known.cend());
        QCOMPARE(known, expected);
    }

    // The same three frames, arriving in slices of every size that splits headers and payloads.
    void framesCutFromAnyArrival_data()
    {
        QTest::addColumn<int>("slice");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("header split") << 2;
        QTest::newRow("header, then payload") << 4;
        QTest::newRow("seven bytes") << 7;
        QTest::newRow("all in one read") << 1000;
    }

    void framesCutFromAnyArrival()
    {
        QFETCH(int, slice);
        const QList<Frame> sent = {
            {0x890F, QByteArray("token-bytes")},
            {0x0913, bytes(24, '\x05')},
            {0x0B21, QByteArray()},
        };
        QByteArray stream;
        for (const Frame &frame : sent)
            stream += serverFrame(frame.first, frame.second);

        FrontendConnectionProbe connection;
        ArrivingBytes socket;
        for (int offset = 0; offset < stream.size(); offset += slice) {
            socket.arrive(stream.mid(offset, slice));
            connection.readFrames(socket.device());
        }
        QCOMPARE(connection.dispatched, sent);
        QCOMPARE(socket.waiting(), 0);
    }

    void aHeaderIsReadOnceAndThePayloadWaitsForItsLastByte()
    {
        FrontendConnectionProbe connection;
        ArrivingBytes socket;
        const QByteArray frame = serverFrame(0x890F, bytes(9, 'n'));
        socket.arrive(frame.left(12));
        connection.readFrames(socket.device());
        connection.readFrames(socket.device());
        QVERIFY(connection.dispatched.isEmpty());
        // The header is taken; the partial payload stays on the device.
        QCOMPARE(socket.waiting(), 8);

        socket.arrive(frame.mid(12));
        connection.readFrames(socket.device());
        QCOMPARE(connection.dispatched, QList<Frame>({{0x890F, bytes(9, 'n')}}));
    }

    void unknownCodeIsFrameWithItsPayload_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::newRow("request code") << quint16(0x0825);
        QTest::newRow("never used") << quint16(0x0BFF);
        QTest::newRow("answer bit set") << quint16(0x8CFF);
    }

    void unknownCodeIsFrameWithItsPayload()
    {
        QFETCH(quint16, code);
        FrontendConnectionProbe connection;
        ArrivingBytes socket;
        // The unknown payload looks like a header itself, so a reader that did not skip it whole
        // would cut a wrong frame from it.
        const QByteArray unknownPayload = serverFrame(0x0814, bytes(6, 'u'));
        QCOMPARE(unknownPayload.size(), 10);
        socket.arrive(serverFrame(code, unknownPayload) + serverFrame(0x0902, QByteArray("device")));
        connection.readFrames(socket.device());
        QCOMPARE(connection.skipped, QList<Frame>({{code, unknownPayload}}));
        QCOMPARE(connection.dispatched, QList<Frame>({{0x0902, QByteArray("device")}}));
        QCOMPARE(socket.waiting(), 0);
    }

    void emptyIgnoredFrameIsReadAndNothingElse()
    {
        FrontendConnectionProbe connection;
        QSignalSpy stops(&connection, &FrontendConnectionInterface::callbackStopRinging);
        ArrivingBytes socket;
        socket.arrive(serverFrame(0x0816, QByteArray()) + serverFrame(0x0816, bytes(30, 'x'))
                      + serverFrame(0x0913, bytes(8, '\1')));
        connection.readFrames(socket.device());
        QCOMPARE(connection.dispatched,
                 QList<Frame>({{0x0816, QByteArray()}, {0x0816, bytes(30, 'x')}, {0x0913, bytes(8, '\1')}}));
        QVERIFY(connection.skipped.isEmpty());
        // The frame after the ignored ones reaches its own handler whole: call id, no reason.
        QCOMPARE(stops.size(), 1);
        QCOMPARE(stops.at(0).at(0).value<quint64>(), 0x0101010101010101ULL);
        QCOMPARE(stops.at(0).at(1).value<quint64>(), 0ULL);
        QCOMPARE(socket.waiting(), 0);
    }

    // A peer that announces the largest payload and sends little of it holds at most one frame's
    // worth back and has nothing dispatched.
    void announcedLengthIsWaitedFor()
    {
        FrontendConnectionProbe connection;
        ArrivingBytes socket;
        const QByteArray frame = serverFrame(0x0902, bytes(65535, 'h'));
        socket.arrive(frame.left(104));
        connection.readFrames(socket.device());
        QVERIFY(connection.dispatched.isEmpty());
        QCOMPARE(socket.waiting(), 100);

        socket.arrive(frame.mid(104) + serverFrame(0x0913, QByteArray()));
        connection.readFrames(socket.device());
        QCOMPARE(connection.dispatched, QList<Frame>({{0x0902, bytes(65535, 'h')}, {0x0913, QByteArray()}}));
    }

    // A code of none of the server's families means the stream has lost its frame boundaries
    // (garbage, or a frame cut wrong): nothing more is read from it and the link is dropped.
    void headerOfNoServerFamilyDropsTheLink_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::newRow("never used") << quint16(0x1234);
        QTest::newRow("answer bit set") << quint16(0xFFFF);
        QTest::newRow("zero") << quint16(0x0000);
    }

    void headerOfNoServerFamilyDropsTheLink()
    {
        QFETCH(quint16, code);
        FrontendConnectionProbe connection;
        connection.storeClientState(FrontendConnectionInterface::StateOnline);
        QSignalSpy online(&connection, &FrontendConnectionInterface::callbackOnlineStatusChanged);
        ArrivingBytes socket;
        socket.arrive(serverFrame(code, bytes(10, 'g')) + serverFrame(0x0902, QByteArray("device")));
        connection.readFrames(socket.device());
        QVERIFY(connection.skipped.isEmpty());
        QVERIFY(connection.dispatched.isEmpty());
        QCOMPARE(connection.getClientState(), FrontendConnectionInterface::StateDisconnected);
        QCOMPARE(online.size(), 1);
    }

    // A frame begun and not completed within the command time-out drops the link; one that
    // completes in time stops the deadline.
    void frameNotCompletedInTimeDropsTheLink()
    {
        FrontendConnectionProbe connection;
        QVERIFY(connection.doInitialize());
        FrontendConnection::Timings timings;
        // Nothing here to reconnect to.
        timings.foregroundReconnectMs = 3600000;
        connection.setTimings(timings);
        FrontendConnection::commandTimeout = 100;
        connection.storeClientState(FrontendConnectionInterface::StateOnline);
        ArrivingBytes socket;
        const QByteArray frame = serverFrame(0x0902, bytes(300, 'h'));
        socket.arrive(frame.left(100));
        connection.readFrames(socket.device());
        QVERIFY(connection.isFrameDeadlineRunning());
        socket.arrive(frame.mid(100));
        connection.readFrames(socket.device());
        QVERIFY(!connection.isFrameDeadlineRunning());
        QCOMPARE(connection.dispatched.size(), 1);

        socket.arrive(QByteArray::fromHex("0860ffff") + bytes(50, 'x'));
        connection.readFrames(socket.device());
        QVERIFY(connection.isFrameDeadlineRunning());
        QTRY_COMPARE(connection.getClientState(), FrontendConnectionInterface::StateDisconnected);
        QCOMPARE(connection.dispatched.size(), 1);
        connection.doDeinitialize();
        FrontendConnection::restoreDefaultTimeouts();
    }

    void chunkedAnswerReachesTheBodyHandlerOfItsRequest()
    {
        FrontendConnectionProbe connection;
        connection.storeClientState(FrontendConnectionInterface::StateOnline);
        quint64 opaque = 0;
        QVERIFY(connection.startRequest(&opaque, 60000));
        ArrivingBytes socket;
        socket.arrive(serverFrame(0x8C03, chunkPayload(opaque, 0, "first "))
                      + serverFrame(0x8B45, chunkPayload(opaque, 127, "last")));
        connection.readFrames(socket.device());
        QCOMPARE(connection.bodies, (QList<QPair<quint64, QByteArray>>({{opaque, QByteArray("first last")}})));
        QVERIFY(!connection.hasWatchDog(opaque));
        QCOMPARE(
            connection.dispatched,
            QList<Frame>({{0x8C03, chunkPayload(opaque, 0, "first ")}, {0x8B45, chunkPayload(opaque, 127, "last")}}));
        QVERIFY(connection.skipped.isEmpty());
    }
};

ZORBEL_TEST(TstFrontendConnectionRead)
#include "tst_frontend_connection_read.moc"
