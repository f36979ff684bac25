/*
 * Drives DirectConnection over real loopback sockets, with its timers supplied by a FakeCallTimers
 * that the tests advance by hand. A test first initializes the connection so that it has a local
 * port, then gives it the other party's addresses and port, and then exchanges probe codes with a
 * second connection or with a plain QUdpSocket playing the peer. Results are read back through
 * path(), confirmations() and the incoming-packet signal. Arrivals depend on the event loop, so
 * the checks on them poll, while the retry cycles are stepped exactly.
 */
#include "core/network/directconnection/direct_connection.h"
#include "fake_call_timers.h"
#include "test_registry.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

namespace {

const QHostAddress kLoopback(QStringLiteral("127.0.0.1"));
const QHostAddress kOtherLoopback(QStringLiteral("127.0.0.2"));

// Packs each value as two bytes, high byte first and with no separator, so 0x0148 becomes 01 48
// and several codes travel in one datagram.
QByteArray codes(std::initializer_list<quint16> values)
{
    QByteArray datagram;
    for (quint16 value : values)
        datagram.append(char(value >> 8)).append(char(value & 0xFF));
    return datagram;
}

} // namespace

class TstDirectConnection : public QObject
{
    Q_OBJECT

    std::shared_ptr<FakeCallTimers> timers_;

private slots:
    void init() { timers_ = std::make_shared<FakeCallTimers>(); }

    void twoPartiesOnLoopbackSettleTheRemotePath()
    {
        DirectConnection a(timers_);
        DirectConnection b(timers_);
        a.initialize();
        b.initialize();
        // Each side is told the other's port, so both must have been initialized before either
        // gets its party info.
        QVERIFY(a.localPort() != 0 && b.localPort() != 0);
        a.setOtherPartyInfo(kLoopback, kLoopback, b.localPort());
        b.setOtherPartyInfo(kLoopback, kLoopback, a.localPort());
        a.startTest();
        b.startTest();
        QTRY_COMPARE(a.path(), int(DirectConnection::RemotePath));
        QTRY_COMPARE(b.path(), int(DirectConnection::RemotePath));

        QSignalSpy incoming(&b, &DirectConnection::callbackIncomingPacket);
        a.sendPacketLowestLevel("voice");
        QTRY_COMPARE(incoming.count(), 1);
        QCOMPARE(incoming[0][0].toByteArray(), QByteArray("voice"));
    }

    void aPeerThatAnswersOnlyLocalProbesGivesTheLocalPath()
    {
        DirectConnection a(timers_);
        a.initialize();
        QUdpSocket peer;
        QVERIFY(peer.bind(kLoopback, 0));
        // The peer's remote address is one that nothing is sent to.
        a.setOtherPartyInfo(kLoopback, QHostAddress(), peer.localPort());
        a.startTest();
        QTRY_VERIFY(peer.hasPendingDatagrams());
        // The datagram confirms the local address only. No remote answer is sent, so LocalPath is
        // the one path these codes can settle.
        peer.writeDatagram(codes({DirectConnection::LocalProbe, DirectConnection::LocalProbeAnswer}), kLoopback,
                           a.localPort());
        QTRY_COMPARE(a.path(), int(DirectConnection::LocalPath));
    }

    void silenceEndsATestAfterEightCyclesAndASecondTestSendsEightMore()
    {
        DirectConnection a(timers_);
        a.initialize();
        QUdpSocket peer;
        QVERIFY(peer.bind(kLoopback, 0));
        a.setOtherPartyInfo(kLoopback, kLoopback, peer.localPort());
        int received = 0;
        // The total runs on through the whole test. The comma expressions below call this again at
        // each poll, so late datagrams are still counted.
        const auto drain = [&peer, &received] {
            while (peer.hasPendingDatagrams()) {
                peer.receiveDatagram();
                ++received;
            }
        };
        a.startTest();
        // The first cycle goes out without any timer advance. Both addresses are the same loopback
        // address, so a cycle puts two datagrams into this one socket.
        QTRY_COMPARE((drain(), received), 2);
        for (int cycle = 2; cycle <= 8; ++cycle) {
            // The interval is pinned to the millisecond: in cycle 2 the total is still 2 after 399
            // ms and becomes 4 at 400.
            timers_->advance(399);
            QTest::qWait(0);
            drain();
            QCOMPARE(received, 2 * (cycle - 1));
            timers_->advance(1);
            QTRY_COMPARE((drain(), received), 2 * cycle);
        }
        // Ten more intervals add nothing to the 8 * 2 = 16 datagrams already received.
        timers_->advance(10 * 400);
        QTest::qWait(20);
        drain();
        QCOMPARE(received, 16);

        a.startTest();
        // Twenty intervals pass in one step, yet only eight cycles are sent: 16 + 16 = 32.
        timers_->advance(20 * 400);
        QTRY_COMPARE((drain(), received), 32);
        QTest::qWait(20);
        drain();
        QCOMPARE(received, 32);
    }

    void strangersCountForNothing()
    {
        DirectConnection a(timers_);
        a.initialize();
        QUdpSocket peer;
        QVERIFY(peer.bind(kLoopback, 0));
        QUdpSocket stranger;
        QVERIFY(stranger.bind(kOtherLoopback, 0));
        a.setOtherPartyInfo(kLoopback, kLoopback, peer.localPort());
        QSignalSpy incoming(&a, &DirectConnection::callbackIncomingPacket);

        // Before a path: a stranger's probes and answers confirm nothing.
        stranger.writeDatagram(codes({DirectConnection::RemoteProbe, DirectConnection::RemoteProbeAnswer}), kLoopback,
                               a.localPort());
        // One byte is never read, from anybody.
        peer.writeDatagram(QByteArray("\x48", 1), kLoopback, a.localPort());
        peer.writeDatagram(codes({DirectConnection::LocalProbe}), kLoopback, a.localPort());
        // The peer's local probe is enough for 4 confirmations but not for a path.
        QTRY_COMPARE(a.confirmations(), 4);
        QCOMPARE(a.path(), int(DirectConnection::NoPath));

        // These are the same two codes the stranger sent; from the peer's address they settle the
        // path.
        peer.writeDatagram(codes({DirectConnection::RemoteProbe, DirectConnection::RemoteProbeAnswer}), kLoopback,
                           a.localPort());
        QTRY_COMPARE(a.path(), int(DirectConnection::RemotePath));

        // After the path: the stranger's datagram is dropped, the peer's (from any port) passed up.
        stranger.writeDatagram("injected", kLoopback, a.localPort());
        peer.writeDatagram(QByteArray("\x01", 1), kLoopback, a.localPort());
        QUdpSocket peerOtherPort;
        QVERIFY(peerOtherPort.bind(kLoopback, 0));
        peerOtherPort.writeDatagram("genuine", kLoopback, a.localPort());
        QTRY_COMPARE(incoming.count(), 1);
        // The extra wait gives a wrongly accepted datagram time to show up before the count is
        // checked again.
        QTest::qWait(20);
        QCOMPARE(incoming.count(), 1);
        QCOMPARE(incoming[0][0].toByteArray(), QByteArray("genuine"));
    }
};

ZORBEL_TEST(TstDirectConnection)
#include "tst_direct_connection.moc"
