/*
 * Drives a relay tunnel against a running relay process and checks both what the tunnel signals
 * and what the relay saw. A typical case configures the relay, registers a call, logs the tunnel
 * in, moves a fake clock and then reads the spies and the relay's events. The relay has to be
 * configured before the login, because its settings decide how it answers. Timers follow the fake
 * clock but socket traffic takes real time, so the code waits for a visible sign that a reply was
 * read before it moves the clock.
 */
#include "core/api/calls/group_call_connection.h"
#include "core/api/calls/relay_connection.h"
#include "core/api/calls/relay_records.h"
#include "fake_call_timers.h"
#include "group_relay_process.h"
#include "test_registry.h"

#include <QDataStream>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

using Result = RelayConnectionInterface::RelayTunnelResult;

namespace {

// The tunnel of one test: the call's socket, the tunnel on a fake clock, and what it signals.
struct Tunnel
{
    explicit Tunnel(const std::shared_ptr<FakeCallTimers> &timers)
        : relay(bound(udp), timers)
        , results(&relay, &RelayConnectionInterface::callbackRelayTunnelEstablishResult)
        , errors(&relay, &RelayConnectionInterface::callbackError)
        , data(&relay, &RelayConnectionInterface::callbackRelayEncapsulatedDataReceived)
    { }

    // Port 0 lets the system pick a free one. Returning the pointer lets the socket be bound
    // inside the initializer list, before the relay connection receives it.
    static QUdpSocket *bound(QUdpSocket &socket)
    {
        socket.bind(QHostAddress::Any, 0);
        return &socket;
    }
    // The first signal argument is the result, the second the call id. The index must be below
    // results.count(), so callers check the count first.
    Result result(int index) const { return results.at(index).at(0).value<Result>(); }

    // Declared before the relay connection that uses it, so it is built first and destroyed last.
    QUdpSocket udp;
    RelayConnection relay;
    QSignalSpy results;
    QSignalSpy errors;
    QSignalSpy data;
};

// The size is that of the whole record, header included, and must not be below the header's. Size
// 17 gives a 4-byte header and 13 bytes of 0x42. Padding and the final length are left to the
// sending side.
QByteArray recordOf(quint16 type, int size)
{
    QByteArray record;
    QDataStream stream(&record, QIODevice::WriteOnly);
    startRelayRecord(stream, type);
    stream.writeRawData(QByteArray(size - kRelayRecordHeader, '\x42').constData(), size - kRelayRecordHeader);
    return record;
}

} // namespace

// One relay process serves all the cases. Each starts with a new fake clock and a freshly
// configured relay, and takes its own call id from newCall(), so members of different cases do not
// meet in one call.
class TstRelayConnection : public QObject
{
    Q_OBJECT

    GroupRelayProcess relayProcess_;
    std::shared_ptr<FakeCallTimers> timers_;
    quint64 nextCall_ = 100;

    GroupCallServerKeysParams newCall() { return relayProcess_.registerCall(nextCall_++); }

    // Logs the tunnel in and waits for the login answer to be read; the member's number.
    int loggedIn(Tunnel &tunnel, const GroupCallServerKeysParams &call, bool isUdpBlocked = false)
    {
        tunnel.relay.loginAndSendTunnelRequest(relayInitParams(call, isUdpBlocked));
        const int member = relayProcess_.takeLogin();
        // Over UDP the peer port turns nonzero when the login answer is read, and only then may
        // the clock move. With UDP blocked there is no such wait here: those callers wait for the
        // tunnel's result if they need it. 0 means that no login came or its answer was not read.
        if (member != 0 && !isUdpBlocked && !QTest::qWaitFor([&] { return tunnel.relay.getTcpPeerPort() != 0; }))
            return 0;
        return member;
    }

private slots:
    void initTestCase() { QVERIFY2(relayProcess_.start(), qPrintable(relayProcess_.errorText())); }
    void init()
    {
        timers_ = std::make_shared<FakeCallTimers>();
        QVERIFY(relayProcess_.configure());
    }

    // The result must come without any move of the clock, since the login answer alone triggers
    // the switch to TCP.
    void aBlockedUdpGoesToTcpAtTheLoginAnswer()
    {
        const auto call = newCall();
        Tunnel tunnel(timers_);
        const int member = loggedIn(tunnel, call, true);
        QVERIFY(member != 0);
        QTRY_COMPARE(tunnel.results.count(), 1);
        QCOMPARE(tunnel.result(0), RelayConnectionInterface::EstablishedTcp);
        QCOMPARE(tunnel.results.at(0).at(1).toULongLong(), call.groupCallId);
        QVERIFY(!relayProcess_.takeEvent(QStringLiteral("force_tcp")).isEmpty());
        QVERIFY(tunnel.relay.isUdpBlocked());
        QCOMPARE(tunnel.relay.getTcpPeerPort(), relayProcess_.udpPort());
        // Thirty seconds is past the twenty-second time-out: still one result and no datagram
        // shows that neither the time-out nor a UDP test is left running.
        timers_->advance(30000);
        QCOMPARE(relayProcess_.udpTests(member), 0);
        QCOMPARE(tunnel.results.count(), 1);
        QCOMPARE(tunnel.errors.count(), 0);
    }

    // The first datagram goes out 20 ms after the login answer and the others 300 ms apart, so the
    // ninth leaves at 20 + 8 * 300 = 2420 ms. The tick at 2720 ms sends nothing more: it reports
    // the error and forces TCP.
    void nineUnansweredDatagramsForceTcpAtTheTenthTick()
    {
        QVERIFY(relayProcess_.configure({{"ignore_udp_tests"_l1, true}}));
        const auto call = newCall();
        Tunnel tunnel(timers_);
        const int member = loggedIn(tunnel, call);
        QVERIFY(member != 0);
        // Stopping at 19 ms and then adding 1 pins the first datagram to exactly 20 ms.
        timers_->advance(19);
        QCOMPARE(relayProcess_.udpTests(member), 0);
        timers_->advance(1);
        QCOMPARE(relayProcess_.udpTests(member), 1);
        for (int sent = 2; sent <= 9; ++sent) {
            timers_->advance(300);
            QCOMPARE(relayProcess_.udpTests(member), sent);
        }
        QVERIFY(relayProcess_.pendingEvents(QStringLiteral("force_tcp")).isEmpty());
        QCOMPARE(tunnel.errors.count(), 0);
        QVERIFY(!tunnel.relay.isUdpBlocked());

        timers_->advance(300);
        QCOMPARE(tunnel.errors.count(), 1);
        QCOMPARE(tunnel.errors.at(0).at(0).value<CoreApi::CalledPartyReturnCode>(),
                 CoreApi::CalledPartyReturnCode::NetworkError);
        QVERIFY(tunnel.relay.isUdpBlocked());
        QVERIFY(!relayProcess_.takeEvent(QStringLiteral("force_tcp")).isEmpty());
        QCOMPARE(tunnel.relay.getTcpPeerPort(), relayProcess_.udpPort());
        // No result follows, and the time-out was stopped.
        timers_->advance(30000);
        QCOMPARE(relayProcess_.udpTests(member), 9);
        QCOMPARE(tunnel.results.count(), 0);
    }

    // The second answer resets the count as well as the timer. Five datagrams are out by 1220 ms;
    // a count that merely went on would give up after four more, while a fresh one allows nine, 14
    // in all.
    void aSecondLoginAnswerStartsTheTestAgain()
    {
        QVERIFY(relayProcess_.configure({{"ignore_udp_tests"_l1, true}}));
        const auto call = newCall();
        Tunnel tunnel(timers_);
        const int member = loggedIn(tunnel, call);
        QVERIFY(member != 0);
        timers_->advance(20 + 4 * 300);
        QCOMPARE(relayProcess_.udpTests(member), 5);
        QByteArray answer;
        QDataStream stream(&answer, QIODevice::WriteOnly);
        const qint64 peerKey
            = relayProcess_.memberState(member).value(QStringLiteral("peer_key")).toString().toLongLong();
        // The fields are written in the order the tunnel reads them: a 64-bit result, the port,
        // then the 64-bit key. The key travels through JSON as text, which keeps all its bits.
        stream << qint64(0) << relayProcess_.udpPort() << peerKey;
        // The encapsulated record behind it shows when the answer has been read.
        QVERIFY(relayProcess_.send(
            member, {GroupRelayProcess::record(0x8801, answer), GroupRelayProcess::record(0x0803, "read")}));
        // Without this wait the clock could move while the first test's timer still runs, and the
        // counts below would be off.
        QTRY_COMPARE(tunnel.data.count(), 1);
        timers_->advance(20 + 8 * 300);
        QCOMPARE(relayProcess_.udpTests(member), 14);
        QCOMPARE(tunnel.errors.count(), 0);
        // This is the tenth tick of the second test, so it gives the error without a fifteenth
        // datagram.
        timers_->advance(300);
        QCOMPARE(tunnel.errors.count(), 1);
        QCOMPARE(relayProcess_.udpTests(member), 14);
    }

    // Datagrams leave at 20, 320 and 620 ms, and the third brings the confirmation. After that
    // neither the datagram timer nor the time-out may fire again, which the thirty seconds below
    // check.
    void aConfirmationAfterThreeDatagramsEstablishesUdpOnce()
    {
        QVERIFY(relayProcess_.configure({{"confirm_after"_l1, 3}}));
        const auto call = newCall();
        Tunnel tunnel(timers_);
        const int member = loggedIn(tunnel, call);
        QVERIFY(member != 0);
        timers_->advance(20 + 300 + 300);
        QTRY_COMPARE(tunnel.results.count(), 1);
        QCOMPARE(tunnel.result(0), RelayConnectionInterface::EstablishedUdp);
        timers_->advance(30000);
        QCOMPARE(relayProcess_.udpTests(member), 3);
        QCOMPARE(tunnel.results.count(), 1);
        QCOMPARE(tunnel.errors.count(), 0);
        QVERIFY(!tunnel.relay.isUdpBlocked());
    }

    void aConfirmationBeforeTheLoginAnswerStillEstablishesUdp()
    {
        QVERIFY(relayProcess_.configure({{"login_answer"_l1, "none"_l1}}));
        const auto call = newCall();
        Tunnel tunnel(timers_);
        // loggedIn() does not fit here: it waits for a peer port, and without a login answer that
        // stays 0.
        tunnel.relay.loginAndSendTunnelRequest(relayInitParams(call, false));
        const int member = relayProcess_.takeLogin();
        QVERIFY(member != 0);
        QVERIFY(relayProcess_.confirm(member));
        QTRY_COMPARE(tunnel.results.count(), 1);
        QCOMPARE(tunnel.result(0), RelayConnectionInterface::EstablishedUdp);
        QCOMPARE(tunnel.relay.getTcpPeerPort(), quint16(0));
    }

    // One row has a success code with nothing behind it, the other a nonzero code in a full
    // answer. Neither may set the peer port or start the UDP test.
    void aLoginAnswerWithoutPortAndKeyLeavesOnlyTheTimeout_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("result");
        QTest::newRow("result 0 alone") << QStringLiteral("short") << 0;
        QTest::newRow("refused") << QStringLiteral("full") << 7;
    }
    void aLoginAnswerWithoutPortAndKeyLeavesOnlyTheTimeout()
    {
        QFETCH(QString, answer);
        QFETCH(int, result);
        QVERIFY(relayProcess_.configure({{"login_answer"_l1, answer}, {"login_result"_l1, result}}));
        const auto call = newCall();
        Tunnel tunnel(timers_);
        tunnel.relay.loginAndSendTunnelRequest(relayInitParams(call, false));
        const int member = relayProcess_.takeLogin();
        QVERIFY(member != 0);
        // The answer is read once a record of ours behind it is answered in turn.
        QVERIFY(relayProcess_.send(member, {GroupRelayProcess::record(0x0803, "after")}));
        QTRY_COMPARE(tunnel.data.count(), 1);
        // The clock has stood still since the login was asked for, so 19999 + 1 pins the time-out
        // to 20000 ms counted from that call.
        timers_->advance(19999);
        QCOMPARE(relayProcess_.udpTests(member), 0);
        QCOMPARE(tunnel.relay.getTcpPeerPort(), quint16(0));
        QCOMPARE(tunnel.results.count(), 0);
        timers_->advance(1);
        QCOMPARE(tunnel.results.count(), 1);
        QCOMPARE(tunnel.result(0), RelayConnectionInterface::TunnelTimeout);
    }

    // The error comes from the socket in real time, before the clock has moved. It does not end
    // the attempt: the time-out keeps running and still delivers the one result.
    void aRefusedConnectIsAnErrorAtOnceAndATimeoutAfterTwentySeconds()
    {
        auto call = newCall();
        // Only the port is replaced. The call id stays that of the registered call, and the
        // time-out must report it.
        call.relayPort = refusedPort();
        Tunnel tunnel(timers_);
        tunnel.relay.loginAndSendTunnelRequest(relayInitParams(call, false));
        QTRY_COMPARE(tunnel.errors.count(), 1);
        QCOMPARE(tunnel.errors.at(0).at(0).value<CoreApi::CalledPartyReturnCode>(),
                 CoreApi::CalledPartyReturnCode::NetworkError);
        timers_->advance(19999);
        QCOMPARE(tunnel.results.count(), 0);
        timers_->advance(1);
        QCOMPARE(tunnel.results.count(), 1);
        QCOMPARE(tunnel.result(0), RelayConnectionInterface::TunnelTimeout);
        QCOMPARE(tunnel.results.at(0).at(1).toULongLong(), call.groupCallId);
    }

    void signallingRecordsArePaddedToWholeBlocks()
    {
        const auto call = newCall();
        Tunnel tunnel(timers_);
        const int member = loggedIn(tunnel, call, true);
        QVERIFY(member != 0);
        QTRY_COMPARE(tunnel.results.count(), 1);
        // One chain for all three: the relay reads each only after the one before.
        const QList<QPair<int, QPair<int, int>>> table {{12, {16, 12}}, {16, {16, 12}}, {17, {32, 28}}};
        // Each row holds the size handed in, then the padded size and the length field the relay
        // saw. 17 bytes grow to 32, and the length is 32 - 4 = 28 because it leaves out the
        // header.
        for (const auto &row : table) {
            QByteArray record = recordOf(0x4014, row.first);
            QDataStream stream(&record, QIODevice::ReadWrite);
            tunnel.relay.sendToSignalSocket(record, stream);
            // Takes only records of the type sent here, so any other record the relay reports is
            // not mistaken for it.
            const QJsonObject seen = relayProcess_.takeEvent(QStringLiteral("record"), 5000, [](const QJsonObject &e) {
                return e.value(QStringLiteral("type")).toInt() == 0x4014;
            });
            QVERIFY2(!seen.isEmpty(), qPrintable(QString::number(row.first)));
            QCOMPARE(seen.value(QStringLiteral("encrypted")).toBool(), true);
            QCOMPARE(seen.value(QStringLiteral("size")).toInt(), row.second.first);
            QCOMPARE(seen.value(QStringLiteral("length")).toInt(), row.second.second);
            // Compares just the bytes put in, 13 for the record of 17, as the body the relay
            // reports also holds the padding.
            QCOMPARE(QByteArray::fromHex(seen.value(QStringLiteral("body")).toString().toLatin1()).left(row.first - 4),
                     QByteArray(row.first - 4, '\x42'));
        }
    }

    void recordsSplitAcrossReadsArePutTogether()
    {
        const auto call = newCall();
        Tunnel tunnel(timers_);
        const int member = loggedIn(tunnel, call, true);
        QVERIFY(member != 0);
        QTRY_COMPARE(tunnel.results.count(), 1);
        // Three bytes first (a read too short for a header), then pieces across headers, bodies
        // and blocks.
        const QByteArray first(20, '\x11');
        const QByteArray second("encapsulated");
        // The pieces of 3 and 1 complete the first header, 17 more end at byte 21 inside the
        // second block, 5 at byte 26, and 9 at byte 35, three bytes into the second record. The
        // record of type 0x7777 is read and passed over without a signal, so two data signals are
        // expected from three records.
        QVERIFY(relayProcess_.send(member,
                                   {GroupRelayProcess::record(0x0803, first), GroupRelayProcess::record(0x7777, "skip"),
                                    GroupRelayProcess::record(0x0803, second)},
                                   {3, 1, 17, 5, 9}));
        QTRY_COMPARE(tunnel.data.count(), 2);
        // A body holds the record's padding: 24 bytes grow to 32.
        QCOMPARE(tunnel.data.at(0).at(0).toByteArray(), first + QByteArray(8, '\0'));
        QCOMPARE(tunnel.data.at(1).at(0).toByteArray(), second);
    }

    // The eight bytes behind the zeros must go with them. If any of the 12 stayed in the buffer,
    // the 16-byte blocks of the next record would be cut at the wrong places and would not
    // decrypt.
    void fourZeroBytesAtARecordBoundaryAreDroppedAndTheChainGoesOn()
    {
        const auto call = newCall();
        Tunnel tunnel(timers_);
        const int member = loggedIn(tunnel, call, true);
        QVERIFY(member != 0);
        QTRY_COMPARE(tunnel.results.count(), 1);
        // Two reads: the zeros, then the record.
        QVERIFY(relayProcess_.sendRaw(member, QByteArray::fromHex("00000000deadbeefdeadbeef"),
                                      {GroupRelayProcess::record(0x0803, "still in step")}, {12, 16}));
        QTRY_COMPARE(tunnel.data.count(), 1);
        // Only the start is compared: 13 bytes and the header are padded to 32, so the body ends
        // in zeros.
        QVERIFY(tunnel.data.at(0).at(0).toByteArray().startsWith("still in step"));
    }

    void theProxyIsOnlyTheOneSetForTheTunnel_data()
    {
        QTest::addColumn<bool>("proxySet");
        QTest::newRow("set for the tunnel") << true;
        QTest::newRow("only the application's") << false;
    }
    void theProxyIsOnlyTheOneSetForTheTunnel()
    {
        QFETCH(bool, proxySet);
        // A proxy that takes connections and keeps what they ask for.
        QTcpServer proxy;
        QVERIFY(proxy.listen(QHostAddress::LocalHost, 0));
        QByteArray asked;
        connect(&proxy, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *client = proxy.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [&asked, client] { asked += client->readAll(); });
        });
        // Back to the application's own once the test ends, however it ends.
        struct ApplicationProxy
        {
            // A failed QVERIFY returns from the function, so a reset written as its last statement
            // would be skipped; the destructor is not.
            const QNetworkProxy saved = QNetworkProxy::applicationProxy();
            ~ApplicationProxy() { QNetworkProxy::setApplicationProxy(saved); }
        } restore;
        // Set before the tunnel is built, so a socket that fell back on the application's proxy
        // would show up in asked.
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
        const auto call = newCall();
        Tunnel tunnel(timers_);
        if (proxySet) {
            RelayConnectionInterface::RelayProxyParams params;
            params.host = QStringLiteral("127.0.0.1");
            params.port = proxy.serverPort();
            params.type = QNetworkProxy::HttpProxy;
            tunnel.relay.setProxyParams(params);
        }
        tunnel.relay.loginAndSendTunnelRequest(relayInitParams(call, true));
        if (proxySet) {
            // The blank line ends the proxy request, so the whole request line is there to
            // compare. The proxy never replies, and this row therefore ends without a tunnel
            // result.
            QTRY_VERIFY(asked.contains("\r\n\r\n"));
            QVERIFY2(asked.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(call.relayPort) + " HTTP/1.1\r\n"),
                     asked.constData());
        } else {
            // The login reaches the relay although the application's proxy is set, and that proxy
            // receives no byte.
            QVERIFY(relayProcess_.takeLogin() != 0);
            QTRY_COMPARE(tunnel.results.count(), 1);
            QVERIFY(asked.isEmpty());
        }
    }

    // The record is type 0803, length 0006 and the six bytes as given. At 10 bytes it is not
    // padded to a block, unlike the signalling records.
    void encapsulatedDataGoesOutInClear()
    {
        QVERIFY(relayProcess_.configure({{"report_voice"_l1, true}}));
        const auto call = newCall();
        Tunnel tunnel(timers_);
        const int member = loggedIn(tunnel, call, true);
        QVERIFY(member != 0);
        tunnel.relay.sendTcpEncapsulatedData(QByteArray::fromHex("0000000aabcd"));
        const QJsonObject voice = relayProcess_.takeEvent(QStringLiteral("voice"));
        QCOMPARE(voice.value(QStringLiteral("record")).toString(), QStringLiteral("080300060000000aabcd"));
    }
};

ZORBEL_TEST(TstRelayConnection)
#include "tst_relay_connection.moc"
