/*
 * Runs a real connection against a TLS server on loopback, the peer, through connecting, drops,
 * refused certificates, long bodies, device commands and disconnecting. send() gives the peer its
 * orders as JSON and takeEvent() returns what the peer saw, while the spies made in init() collect
 * what the connection reports. Most of the work is asynchronous, so a test starts an action, waits
 * with a limit and then compares. A lost connection must be cleaned up once: waiting requests are
 * answered with kConnectionLost, keep-alive stops and a reconnection becomes due.
 */
#include "frontend_connection_probe.h"
#include "peer_accounts.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;
using Connection = FrontendConnectionInterface::ConnectionState;

// An upper limit for waiting and not a delay: a wait ends as soon as its condition holds.
constexpr int kPeerWaitMs = 5000;
// The connect time-out of these tests, short enough for a test and long enough for a loopback
// TCP connect.
constexpr int kConnectTimeoutMs = 400;

QList<int> valuesOf(const QSignalSpy &spy)
{
    // Takes the first argument of each emission in order, which for the two state signals is the
    // new state.
    QList<int> values;
    for (const QList<QVariant> &emission : spy)
        values.append(emission.at(0).toInt());
    return values;
}

} // namespace

class TstFrontendConnectionOverPeer : public PeerTestFixture
{
    Q_OBJECT

    std::unique_ptr<FrontendConnectionProbe> connection_;
    // The spies watch connection_ and are declared after it, so they are destroyed before it even
    // if cleanup() did not run.
    std::unique_ptr<QSignalSpy> states_;
    std::unique_ptr<QSignalSpy> connectionStates_;
    std::unique_ptr<QSignalSpy> online_;
    std::unique_ptr<QSignalSpy> firewall_;
    std::unique_ptr<QSignalSpy> results_;

    bool connectEncrypted()
    {
        // The call just starts the attempt. qWaitFor() runs the event loop until TLS is up and
        // returns false when the limit passes first.
        connection_->connectToServer();
        return QTest::qWaitFor([this] { return connection_->getClientState() == State::StateTlsEstablished; },
                               kPeerWaitMs);
    }

    // Encrypted, with the client state of a certificate sign-in, frames going to the socket.
    bool signedInOverPeer()
    {
        if (!connectEncrypted())
            return false;
        connection_->setFrameSink({});
        // Sets the state by hand, with no sign-in exchanged with the peer, so that commands
        // needing StateOnline are accepted.
        connection_->storeClientState(State::StateOnline);
        return true;
    }

    // Requests waiting for answers, started with the client state they need.
    QList<quint64> startRequests(int count)
    {
        // The state is borrowed for the time of the loop and put back afterwards, so the tests go
        // on from the state the connection had really reached.
        const State before = connection_->getClientState();
        connection_->storeClientState(State::StateOnline);
        QList<quint64> opaques;
        for (int i = 0; i < count; ++i) {
            // Zero lets startRequest() choose the id and write it back. The 60000 ms lie far
            // beyond the waits in these tests, so the requests end through the drop and not
            // through their own time-out.
            quint64 opaque = 0;
            // A refused request is left out of the list, which is why the callers compare its size
            // before going on.
            if (connection_->startRequest(&opaque, 60000))
                opaques.append(opaque);
        }
        connection_->storeClientState(before);
        return opaques;
    }

    void verifyLostRequests(const QList<quint64> &opaques)
    {
        // Equal sizes and equal sorted lists together mean that each request was answered exactly
        // once. The order of the answers is left open.
        QCOMPARE(results_->size(), opaques.size());
        QList<quint64> answered;
        for (const QList<QVariant> &emission : qAsConst(*results_)) {
            // A mismatch leaves only this function and not the test that called it, so callers
            // check QTest::currentTestFailed() afterwards.
            QCOMPARE(emission.at(1).value<quint64>(), ClientResultCode::kConnectionLost);
            answered.append(emission.at(0).value<quint64>());
        }
        std::sort(answered.begin(), answered.end());
        QList<quint64> expected = opaques;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(answered, expected);
    }

private slots:
    void init()
    {
        QVERIFY(resetPeer());
        connection_ = std::make_unique<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        // The spies are attached before the first connectToServer(), so their counts and first
        // values belong to the attempt under test.
        states_ = std::make_unique<QSignalSpy>(connection_.get(), &FrontendConnectionInterface::callbackStateChanged);
        connectionStates_ = std::make_unique<QSignalSpy>(connection_.get(),
                                                         &FrontendConnectionInterface::callbackConnectionStateChanged);
        online_ = std::make_unique<QSignalSpy>(connection_.get(),
                                               &FrontendConnectionInterface::callbackOnlineStatusChanged);
        firewall_
            = std::make_unique<QSignalSpy>(connection_.get(), &FrontendConnectionInterface::callbackFirewallWarning);
        results_ = std::make_unique<QSignalSpy>(connection_.get(), &FrontendConnectionProbe::callbackProbeResult);
    }

    void cleanup()
    {
        // The time-outs are static and outlive the connection. Without this, the 400 ms set in one
        // test would apply to those after it.
        FrontendConnection::restoreDefaultTimeouts();
        // The spies go before the connection they watch, and the connection is shut down before it
        // is destroyed.
        states_.reset();
        connectionStates_.reset();
        online_.reset();
        firewall_.reset();
        results_.reset();
        // Still null when init() stopped at resetPeer(), before the probe was made.
        if (connection_)
            connection_->doDeinitialize();
        connection_.reset();
    }

    void oneConnectReportsEachStep()
    {
        QVERIFY(connectEncrypted());
        const QJsonObject encrypted = peer_.takeEvent(QStringLiteral("encrypted"), kPeerWaitMs);
        QCOMPARE(encrypted.value(QStringLiteral("version")).toString(), QStringLiteral("TLSv1.3"));

        // Host lookup and connecting both report 1.
        QList<int> states = valuesOf(*states_);
        // std::unique merges only neighbours, so a state that returned later in the attempt would
        // still show up in the list.
        states.erase(std::unique(states.begin(), states.end()), states.end());
        QCOMPARE(states, QList<int>({State::StateConnecting, State::StateTcpConnected, State::StateTlsEstablished}));
        QCOMPARE(valuesOf(*connectionStates_),
                 QList<int>({Connection::ConnectionConnecting, Connection::ConnectionEncrypted}));
        QCOMPARE(connection_->getConnectionState(), Connection::ConnectionEncrypted);
        // The peer is on loopback.
        QCOMPARE(firewall_->size(), 1);
        // Reaching TLS does not count as being online, so this signal stays silent although the
        // keep-alive is already running.
        QCOMPARE(online_->size(), 0);
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kConnectOpaque));
        QVERIFY(connection_->isKeepAliveRunning());
        QCOMPARE(connection_->getSocketSslConfiguration().sessionProtocol(), QSsl::TlsV1_3);
    }

    void secondConnectWhileConnectingChangesNothing()
    {
        connection_->connectToServer();
        // The count is taken between the two calls, so any state signal from the second one would
        // show. The wait at the end proves that the first attempt was not disturbed either.
        const int reported = states_->size();
        connection_->connectToServer();
        QCOMPARE(states_->size(), reported);
        QCOMPARE(online_->size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getClientState(), State::StateTlsEstablished, kPeerWaitMs);
    }

    // A server that takes the connection and never finishes TLS: the connect watchdog closes it and
    // cleans up as a drop would, once.
    void unfinishedHandshakeEndsAtTheConnectTimeout()
    {
        QVERIFY(
            !send({{QStringLiteral("op"), QStringLiteral("config")}, {QStringLiteral("tls"), QStringLiteral("silent")}})
                 .isEmpty());
        // Has to be set before connectToServer(), because the connect watchdog takes its time from
        // this value.
        FrontendConnection::commandTimeout = kConnectTimeoutMs;
        connection_->connectToServer();
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getClientState(), State::StateTcpConnected, kPeerWaitMs);
        // Started once TCP is up and before the watchdog fires, so that the clean-up has requests
        // to answer.
        const QList<quint64> waiting = startRequests(3);
        QCOMPARE(waiting.size(), 3);

        QTRY_COMPARE_WITH_TIMEOUT(online_->size(), 1, kPeerWaitMs);
        QCOMPARE(online_->at(0).at(0).toInt(), 0);
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        QCOMPARE(connection_->getConnectionState(), Connection::ConnectionDisconnected);
        QCOMPARE(valuesOf(*states_).last(), int(State::StateDisconnected));
        QCOMPARE(valuesOf(*connectionStates_).last(), int(Connection::ConnectionDisconnected));
        // A default QHostAddress means the socket no longer has a peer. It is waited for because
        // the socket may let go after the signal has been sent.
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getSocketPeerAddress(), QHostAddress(), kPeerWaitMs);

        // Cleaned up as a drop: the requests are answered, keep-alive stops, the gate is free and a
        // reconnection is due.
        verifyLostRequests(waiting);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!connection_->isKeepAliveRunning());
        QCOMPARE(connection_->connectingControlState(), FrontendConnection::ConnectingFree);
        QVERIFY(connection_->isReconnectPending());
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kConnectOpaque));

        // Waits for the length of the time-out once more. If closing the socket set off the
        // clean-up a second time, the counts below would grow.
        runEventsFor(kConnectTimeoutMs);
        QCOMPARE(online_->size(), 1);
        QCOMPARE(results_->size(), 3);
    }

    void dropAnswersEveryWaitingRequest()
    {
        QVERIFY(connectEncrypted());
        // The number the peer gave this connection; the order to close has to name it.
        const int peerConnection
            = peer_.takeEvent(QStringLiteral("encrypted"), kPeerWaitMs).value(QStringLiteral("conn")).toInt();
        const QList<quint64> waiting = startRequests(3);
        QCOMPARE(waiting.size(), 3);

        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("close")}, {QStringLiteral("conn"), peerConnection}})
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(online_->size(), 1, kPeerWaitMs);
        verifyLostRequests(waiting);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        QCOMPARE(connection_->getConnectionState(), Connection::ConnectionDisconnected);
        QVERIFY(!connection_->isKeepAliveRunning());
        QVERIFY(connection_->isReconnectPending());
        // Leaves time for a second report, which would raise the count.
        runEventsFor(100);
        QCOMPARE(online_->size(), 1);
    }

    // A drop while the connect watchdog still waits ends the attempt once: the watchdog, erased
    // with the other waiting requests, adds no second clean-up.
    void dropBeforeTheHandshakeCleansUpOnce()
    {
        QVERIFY(
            !send({{QStringLiteral("op"), QStringLiteral("config")}, {QStringLiteral("tls"), QStringLiteral("silent")}})
                 .isEmpty());
        connection_->connectToServer();
        // Waits for "accepted", because a peer that stays silent in TLS does not get as far as
        // "encrypted".
        const int peerConnection
            = peer_.takeEvent(QStringLiteral("accepted"), kPeerWaitMs).value(QStringLiteral("conn")).toInt();
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getClientState(), State::StateTcpConnected, kPeerWaitMs);
        const QList<quint64> waiting = startRequests(2);
        // Confirms the starting point: without the watchdog still waiting, its absence after the
        // drop would prove nothing.
        QVERIFY(connection_->hasWatchDog(FrontendConnection::kConnectOpaque));

        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("close")},
                       {QStringLiteral("conn"), peerConnection},
                       {QStringLiteral("abort"), true}})
                     .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(online_->size(), 1, kPeerWaitMs);
        verifyLostRequests(waiting);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kConnectOpaque));
        runEventsFor(100);
        QCOMPARE(online_->size(), 1);
        // Two and not three: the erased connect watchdog gives no probe result of its own.
        QCOMPARE(results_->size(), 2);
    }

    // A server whose certificate does not lead to the built-in root is refused before anything is
    // sent, and the attempt ends as a drop.
    void serverOfAnotherRootIsRefused_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::newRow("another root") << QStringLiteral("other");
        QTest::newRow("a root of the same name, another key") << QStringLiteral("impostor");
    }

    void serverOfAnotherRootIsRefused()
    {
        QFETCH(QString, certificate);
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("config")}, {QStringLiteral("certificate"), certificate}})
                     .isEmpty());
        connection_->connectToServer();
        QTRY_COMPARE_WITH_TIMEOUT(online_->size(), 1, kPeerWaitMs);
        // The error state is followed by StateDisconnected, so it is looked up in the recorded
        // signals and not in the current state.
        QVERIFY(valuesOf(*states_).contains(int(State::StateSocketError)));
        QVERIFY(!valuesOf(*states_).contains(int(State::StateTlsEstablished)));
        QVERIFY(!valuesOf(*connectionStates_).contains(int(Connection::ConnectionEncrypted)));
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kConnectOpaque));
        QVERIFY(connection_->isReconnectPending());
        // The server side of TLS 1.3 ends its handshake before the client checks the certificate;
        // the client then sends nothing and goes.
        QVERIFY(!peer_.takeEvent(QStringLiteral("closed"), kPeerWaitMs).isEmpty());
        // Counted after the "closed" event, when the connection has ended and no further frame can
        // come in on it.
        QCOMPARE(peer_.pendingEvents(QStringLiteral("frame")).size(), 0);
    }

    // Long bodies over a real socket: the pieces leave as its send buffer empties and the server
    // joins them in the client's layout.
    void longBodiesReachTheServerWhole_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pieces");
        // 64999 and 65000 bytes both have to arrive as one piece. 150000 bytes do not fit into two
        // pieces of 65000, which hold 130000, so a third is needed.
        QTest::newRow("whole") << 64999 << 1;
        QTest::newRow("one last piece") << 65000 << 1;
        QTest::newRow("three pieces") << 150000 << 3;
    }

    void longBodiesReachTheServerWhole()
    {
        QFETCH(int, size);
        QFETCH(int, pieces);
        QVERIFY(signedInOverPeer());
        QByteArray body(size, Qt::Uninitialized);
        // i * 13 alone repeats every 256 bytes; i / 509 shifts the pattern slowly. Bytes 65000
        // apart then differ by 71 or 72 modulo 256, so pieces joined in the wrong order change the
        // hash.
        for (int i = 0; i < size; ++i)
            body[i] = static_cast<char>((i * 13 + i / 509) & 0xFF);
        const quint64 opaque = connection_->getUniqueOpaque();
        QVERIFY(connection_->sendPartialPacket(opaque, 0x0B48, body));

        const QJsonObject joined = peer_.takeEvent(QStringLiteral("body"), kPeerWaitMs);
        QCOMPARE(joined.value(QStringLiteral("size")).toInt(), size);
        QCOMPARE(joined.value(QStringLiteral("pieces")).toInt(), pieces);
        // The peer reports the id as sixteen hex digits, so leading zeros are added: 2a would
        // become 000000000000002a.
        QCOMPARE(joined.value(QStringLiteral("opaque")).toString(),
                 QString::number(opaque, 16).rightJustified(16, u'0'));
        QCOMPARE(joined.value(QStringLiteral("faults")).toArray(), QJsonArray());
        QCOMPARE(joined.value(QStringLiteral("body_sha256")).toString().toLatin1(),
                 QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
        // The timer that watches the send buffer has to stop by itself once everything has left.
        // This is waited for because the peer's report can come first.
        QTRY_VERIFY_WITH_TIMEOUT(!connection_->isCheckSendBufferRunning(), kPeerWaitMs);
    }

    void deviceCommandsOverThePeer()
    {
        const QJsonObject laptop {
            {QStringLiteral("hash"), 11},
            {QStringLiteral("name"), QStringLiteral("laptop")},
            {QStringLiteral("registered"), QJsonObject {{QStringLiteral("utc_ms"), qint64(1700000000000)}}},
            {QStringLiteral("ip"), QStringLiteral("192.0.2.1")},
            {QStringLiteral("os"), 3}};
        // A copy of the laptop entry with another hash and name; the registration time, address
        // and system stay the same.
        QJsonObject phone = laptop;
        phone[QStringLiteral("hash")] = 12;
        phone[QStringLiteral("name")] = QStringLiteral("phone");
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("devices")},
                       {QStringLiteral("on"), true},
                       {QStringLiteral("current"), 11},
                       {QStringLiteral("devices"), QJsonArray {laptop, phone}}})
                     .isEmpty());
        // The peer got its device list before the connection was made, so it is in place when the
        // first command arrives.
        QVERIFY(signedInOverPeer());
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackDeviceList);
        QSignalSpy removals(connection_.get(), &FrontendConnectionInterface::callbackDeviceRemoved);
        QSignalSpy renames(connection_.get(), &FrontendConnectionInterface::callbackCurrentDeviceNameUpdatedWithResult);

        connection_->sendGetDeviceList(0);
        QTRY_COMPARE_WITH_TIMEOUT(lists.size(), 1, kPeerWaitMs);
        QCOMPARE(lists.at(0).at(1).value<quint64>(), quint64(0));
        const QList<DeviceInfo> devices = lists.at(0).at(2).value<QList<DeviceInfo>>();
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices.at(1).devHash, quint64(12));
        QCOMPARE(devices.at(1).name, QByteArray("phone"));
        QCOMPARE(devices.at(0).registered, QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC));
        // The list given to listeners must also be the one the connection keeps for later queries.
        QCOMPARE(connection_->getDeviceList(), devices);

        const quint64 removal = connection_->getUniqueOpaque();
        connection_->sendRemoveDevice(12, removal);
        // Sent without waiting for the first answer, under the next id. No device has the hash 99,
        // so the peer refuses: the third signal argument is 0 here and 1 for the removed phone.
        connection_->sendRemoveDevice(99, removal + 1);
        QTRY_COMPARE_WITH_TIMEOUT(removals.size(), 2, kPeerWaitMs);
        QCOMPARE(removals.at(0).at(0).value<quint64>(), removal);
        QCOMPARE(removals.at(0).at(1).value<quint64>(), quint64(0));
        QCOMPARE(removals.at(0).at(2).toInt(), 1);
        QCOMPARE(removals.at(1).at(1).value<quint64>(), quint64(0x4000000200000027ULL));
        QCOMPARE(removals.at(1).at(2).toInt(), 0);

        // Longer than what is kept: of these 200 bytes the peer holds 128 at the end, as the last
        // comparison shows.
        connection_->sendUpdateCurrentDeviceName(0, QByteArray(200, 'd'));
        QTRY_COMPARE_WITH_TIMEOUT(renames.size(), 1, kPeerWaitMs);
        QCOMPARE(renames.at(0).at(1).value<quint64>(), quint64(0));
        connection_->sendConfirmReceivingDeviceDeleted();

        // No signal is awaited for the confirmation, so the peer is asked for its state again and
        // again until it has counted one.
        QTRY_COMPARE_WITH_TIMEOUT(send({{QStringLiteral("op"), QStringLiteral("devices_state")}})
                                      .value(QStringLiteral("deletions_seen"))
                                      .toInt(),
                                  1, kPeerWaitMs);
        const QJsonArray left = send({{QStringLiteral("op"), QStringLiteral("devices_state")}})
                                    .value(QStringLiteral("devices"))
                                    .toArray();
        // Device 12 was removed, so the one left is the laptop, the current device, and the new
        // name must be on it.
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.at(0).toObject().value(QStringLiteral("name_hex")).toString().toLatin1(),
                 QByteArray(128, 'd').toHex());
    }

    void disconnectFromHostEndsTheConnection()
    {
        QVERIFY(connectEncrypted());
        // Gives disconnectFromHost() up to five seconds for its own waiting.
        connection_->setDisconnectWaitMs(kPeerWaitMs);
        connection_->disconnectFromHost();
        // Checked with no event loop in between: the states and the signals must be complete when
        // disconnectFromHost() returns.
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        QCOMPARE(connection_->getConnectionState(), Connection::ConnectionDisconnected);
        QCOMPARE(valuesOf(*connectionStates_).last(), int(Connection::ConnectionDisconnected));
        QCOMPARE(online_->size(), 1);
        QVERIFY(!peer_.takeEvent(QStringLiteral("closed"), kPeerWaitMs).isEmpty());
    }
};

ZORBEL_TEST(TstFrontendConnectionOverPeer)
#include "tst_frontend_connection_peer.moc"
