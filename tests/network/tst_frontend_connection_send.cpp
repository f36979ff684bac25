/*
 * Sends bodies of chosen sizes through a probe connection and checks how they are cut into frames,
 * which go out at once and which wait in the queue. init() hands the connection two lambdas over
 * connected_ and unsentBytes_, so a test changes the socket's apparent state by setting a member.
 * The send-buffer timer is not waited for: tests call its handler directly, one call per tick.
 * Written frames gather in connection_->frames, where piecesOf() decodes them and compares them
 * with the body. One test leaves the probe aside and measures the output queue of a real socket
 * pair.
 */
#include "command_test_fixture.h"
#include "core/network/socket_output_queue.h"
#include "test_registry.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <QtTest>

namespace {

constexpr quint16 kCommand = 0x0B48;
constexpr quint64 kChunkedOpaque = 0x8000000000000021ULL;

struct ChunkFrame
{
    quint16 code = 0;
    int length = 0;
    quint64 opaque = 0;
    quint8 part = 0;
    QByteArray body;
};

// Reads one written frame apart from the writer: header, id, part byte, length-prefixed body.
ChunkFrame decode(const QByteArray &frame)
{
    ChunkFrame chunk;
    QDataStream stream(frame);
    stream.setVersion(QDataStream::Qt_5_4);
    quint16 length = 0;
    stream >> chunk.code >> length >> chunk.opaque >> chunk.part >> chunk.body;
    chunk.length = length;
    return chunk;
}

// A body whose bytes tell their offset apart, so a piece from the wrong place shows.
QByteArray patternBody(int size, char salt = 0)
{
    QByteArray body(size, Qt::Uninitialized);
    // Byte 0 is 0 without salt, while byte 65000, the first of a second full piece, is 90: 65000 *
    // 7 leaves 88 in the low byte and 65000 / 251 = 258 adds 2 more.
    for (int i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7 + i / 251 + salt) & 0xFF);
    return body;
}

using Pieces = QList<QPair<int, int>>; // (part byte, piece size)

} // namespace

class TstFrontendConnectionSend : public CommandTestFixture
{
    Q_OBJECT

    bool connected_ = true;
    int unsentBytes_ = 0;

    // Ticks of the send-buffer timer, run by hand: one queued piece per tick at most.
    void drainQueue()
    {
        // The limit ends the loop when nothing can leave, so a held-back queue fails a later check
        // instead of hanging. It is enough for the longest queue here, 126 pieces.
        for (int ticks = 0; ticks < 200 && connection_->queuedPacketCount() > 0; ++ticks)
            connection_->onCheckSendBufferTimerTimeout();
    }

    // Checks the frames against the body they cut, piece after piece, and gives their parts and sizes.
    Pieces piecesOf(const QByteArray &body, quint64 opaque)
    {
        Pieces pieces;
        int offset = 0;
        for (const QByteArray &frame : qAsConst(connection_->frames)) {
            const ChunkFrame chunk = decode(frame);
            // Besides the body, the announced length covers the id (8 bytes), the part byte (1)
            // and the body's length prefix (4), hence 13; the code and the length field itself
            // make the other 4. A 65000-byte piece announces 65013 and fills a frame of 65017.
            if (chunk.code != kCommand || chunk.opaque != opaque || chunk.length != chunk.body.size() + 13
                || frame.size() != chunk.length + 4 || chunk.body != body.mid(offset, chunk.body.size())) {
                QTest::qFail("a frame is not the next piece of the body", __FILE__, __LINE__);
                return {};
            }
            offset += chunk.body.size();
            pieces.append({chunk.part, chunk.body.size()});
        }
        // A body with its end missing still passes the loop; the caller's comparison of parts and
        // sizes is what shows it.
        return pieces;
    }

private slots:
    void init()
    {
        connected_ = true;
        unsentBytes_ = 0;
        connection_ = std::make_unique<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        // The lambdas read the members when they are called, so a change made by a test takes
        // effect at the next tick.
        connection_->setSendPathProbe({[this] { return connected_; }, [this] { return unsentBytes_; }});
        connection_->storeClientState(FrontendConnectionInterface::StateOnline);
    }

    void cleanup()
    {
        connection_->doDeinitialize();
        stopProbe();
    }

    void bodySizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<Pieces>("atOnce");
        QTest::addColumn<Pieces>("fromQueue");

        QTest::newRow("64999: whole") << 64999 << Pieces {{0xFF, 64999}} << Pieces {};
        // From 65000 bytes on the body is cut: part 0 is a first piece that leaves at once, 127
        // the last one. A single piece counts as the last, so here nothing goes out before a tick.
        QTest::newRow("65000: one last piece, queued") << 65000 << Pieces {} << Pieces {{127, 65000}};
        QTest::newRow("65001") << 65001 << Pieces {{0, 65000}} << Pieces {{127, 1}};
        QTest::newRow("150000") << 150000 << Pieces {{0, 65000}} << Pieces {{1, 65000}, {127, 20000}};
        // Parts 0 to 125 carry 65000 bytes each, 8190000 together, and part 127 the remaining
        // 64999. Number 126 does not occur.
        Pieces largest;
        for (int part = 1; part <= 125; ++part)
            largest.append({part, 65000});
        largest.append({127, 64999});
        QTest::newRow("8254999: the largest") << 8254999 << Pieces {{0, 65000}} << largest;
    }

    void bodySizes()
    {
        QFETCH(int, size);
        QFETCH(Pieces, atOnce);
        QFETCH(Pieces, fromQueue);
        const QByteArray body = patternBody(size);

        QVERIFY(connection_->sendPartialPacket(kChunkedOpaque, kCommand, body));
        QCOMPARE(piecesOf(body, kChunkedOpaque), atOnce);
        QCOMPARE(connection_->queuedPacketCount(), fromQueue.size());
        QCOMPARE(connection_->isCheckSendBufferRunning(), size > 64999);

        // A full send buffer holds the queue back.
        unsentBytes_ = 1;
        connection_->onCheckSendBufferTimerTimeout();
        QCOMPARE(connection_->frames.size(), atOnce.size());
        unsentBytes_ = 0;

        if (!fromQueue.isEmpty()) {
            connection_->onCheckSendBufferTimerTimeout();
            QCOMPARE(connection_->frames.size(), atOnce.size() + 1);
        }
        drainQueue();
        QCOMPARE(piecesOf(body, kChunkedOpaque), atOnce + fromQueue);
        // The tick after the last piece finds the queue empty and stops.
        connection_->onCheckSendBufferTimerTimeout();
        QVERIFY(!connection_->isCheckSendBufferRunning());
    }

    // What the socket and the system still hold for it: written bytes count until they have left.
    void outputQueueOfARealSocket()
    {
        QCOMPARE(CoreApi::getSocketOutputQueueSize(nullptr), 0);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(5000));
        QTRY_VERIFY_WITH_TIMEOUT(server.hasPendingConnections(), 5000);
        // The accepted socket is a child of the server. Declared after it, this pointer deletes
        // the socket first, which also takes it off the parent's list, so it is not deleted twice.
        std::unique_ptr<QTcpSocket> accepted(server.nextPendingConnection());
        QCOMPARE(CoreApi::getSocketOutputQueueSize(&client), 0);

        client.write(QByteArray(1000, 'q'));
        QVERIFY(CoreApi::getSocketOutputQueueSize(&client) >= 1000);
        QTRY_COMPARE_WITH_TIMEOUT(CoreApi::getSocketOutputQueueSize(&client), 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(accepted->bytesAvailable(), qint64(1000), 5000);
    }

    void tooLargeBodyIsRefusedAndItsWatchdogEnds()
    {
        quint64 opaque = 0;
        QVERIFY(connection_->startRequest(&opaque, 60000));
        // 8255000 is 127 times 65000, one byte above the largest size that is accepted.
        QVERIFY(!connection_->sendPartialPacket(opaque, kCommand, QByteArray(8255000, 'x')));
        QVERIFY(connection_->frames.isEmpty());
        QCOMPARE(connection_->queuedPacketCount(), 0);
        QVERIFY(!connection_->hasWatchDog(opaque));
    }

    void nothingLeavesBeforeSignIn()
    {
        connection_->storeClientState(FrontendConnectionInterface::StateTlsEstablished);
        // A true result does not mean that a frame was written, as the check below shows.
        QVERIFY(connection_->sendPartialPacket(kChunkedOpaque, kCommand, QByteArray(100, 'x')));
        connection_->sendSinglePacket(kChunkedOpaque, kCommand, 0, QByteArray(10, 'y'));
        QVERIFY(connection_->frames.isEmpty());
    }

    void queueWaitsForAConnectedSocket()
    {
        const QByteArray body = patternBody(150000);
        QVERIFY(connection_->sendPartialPacket(kChunkedOpaque, kCommand, body));
        connected_ = false;
        connection_->onCheckSendBufferTimerTimeout();
        // A tick without a connected socket stops the timer but keeps both remaining pieces.
        // drainQueue() calls the handler itself later, so the test does not depend on the timer
        // starting again.
        QVERIFY(!connection_->isCheckSendBufferRunning());
        QCOMPARE(connection_->queuedPacketCount(), 2);
        QCOMPARE(connection_->frames.size(), 1);

        connected_ = true;
        drainQueue();
        QCOMPARE(piecesOf(body, kChunkedOpaque), (Pieces {{0, 65000}, {1, 65000}, {127, 20000}}));
    }

    // Pieces of a body whose connection went away never go out, not even under the same id on
    // the next connection, where they would be joined to another body.
    void connectionEndEmptiesTheQueue_data()
    {
        QTest::addColumn<bool>("deinitialize");
        QTest::newRow("connection lost") << false;
        QTest::newRow("de-initialization") << true;
    }

    void connectionEndEmptiesTheQueue()
    {
        QFETCH(bool, deinitialize);
        // Salts 1 and 2 make the two bodies differ at each offset, so a leftover piece of the
        // first cannot pass for one of the second.
        QVERIFY(connection_->sendPartialPacket(kChunkedOpaque, kCommand, patternBody(150000, 1)));
        QCOMPARE(connection_->queuedPacketCount(), 2);

        if (deinitialize) {
            connection_->doDeinitialize();
            QVERIFY(connection_->doInitialize());
        } else {
            connection_->onTcpSocketStateChanged(QAbstractSocket::UnconnectedState);
        }
        QCOMPARE(connection_->queuedPacketCount(), 0);
        QVERIFY(!connection_->isCheckSendBufferRunning());

        // piecesOf() counts offsets from the first frame kept, so the frame of the old body has to
        // go.
        connection_->frames.clear();
        connection_->storeClientState(FrontendConnectionInterface::StateOnline);
        const QByteArray next = patternBody(150000, 2);
        QVERIFY(connection_->sendPartialPacket(kChunkedOpaque, kCommand, next));
        drainQueue();
        QCOMPARE(piecesOf(next, kChunkedOpaque), (Pieces {{0, 65000}, {1, 65000}, {127, 20000}}));
    }
};

ZORBEL_TEST(TstFrontendConnectionSend)
#include "tst_frontend_connection_send.moc"
