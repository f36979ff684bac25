#include "frontend_connection_probe.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

using zorbel::test::TestPeer;
using State = FrontendConnectionInterface::FrontendConnectionState;
using Connection = FrontendConnectionInterface::ConnectionState;

constexpr int kWaitMs = 5000;
// The connect time-out of these tests, short enough for a test and long enough for a loopback
// TCP connect.
constexpr int kConnectTimeoutMs = 400;

QList<int> valuesOf(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &emission : spy)
        values.append(emission.at(0).toInt());
    return values;
}

} // namespace

class TstFrontendConnectionLifecycle : public QObject
{
    Q_OBJECT

    TestPeer peer_;
    std::unique_ptr<FrontendConnectionProbe> connection_;
    std::unique_ptr<QSignalSpy> states_;
    std::unique_ptr<QSignalSpy> connectionStates_;
    std::unique_ptr<QSignalSpy> online_;
    std::unique_ptr<QSignalSpy> firewall_;
    std::unique_ptr<QSignalSpy> results_;

    QJsonObject send(const QJsonObject &command)
    {
        const QJsonObject done = peer_.command(command);
        if (done.isEmpty())
            qWarning() << "peer refused" << command << ":" << peer_.errorText();
        return done;
    }

    bool connectEncrypted()
    {
        connection_->connectToServer();
        return QTest::qWaitFor([this] { return connection_->getClientState() == State::StateTlsEstablished; },
                               kWaitMs);
    }

    // Requests waiting for answers, started with the client state they need.
    QList<quint64> startRequests(int count)
    {
        const State before = connection_->getClientState();
        connection_->storeClientState(State::StateOnline);
        QList<quint64> opaques;
        for (int i = 0; i < count; ++i) {
            quint64 opaque = 0;
            if (connection_->startRequest(&opaque, 60000))
                opaques.append(opaque);
        }
        connection_->storeClientState(before);
        return opaques;
    }

    void verifyLostRequests(const QList<quint64> &opaques)
    {
        QCOMPARE(results_->size(), opaques.size());
        QList<quint64> answered;
        for (const QList<QVariant> &emission : qAsConst(*results_)) {
            QCOMPARE(emission.at(1).value<quint64>(), ClientResultCode::kConnectionLost);
            answered.append(emission.at(0).value<quint64>());
        }
        std::sort(answered.begin(), answered.end());
        QList<quint64> expected = opaques;
        std::sort(expected.begin(), expected.end());
        QCOMPARE(answered, expected);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY2(peer_.start(), qPrintable(peer_.errorText()));
        qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
        qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(peer_.port()));
    }

    void cleanupTestCase()
    {
        qunsetenv("ZORBEL_TEST_FORCE_TEST_SERVERS");
        qunsetenv("ZORBEL_TEST_FORCE_TEST_PORT");
    }

    void init()
    {
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("reset")}}).isEmpty());
        peer_.discardEvents();
        connection_ = std::make_unique<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        states_ = std::make_unique<QSignalSpy>(connection_.get(), &FrontendConnectionInterface::callbackStateChanged);
        connectionStates_ = std::make_unique<QSignalSpy>(connection_.get(),
                                                         &FrontendConnectionInterface::callbackConnectionStateChanged);
        online_ = std::make_unique<QSignalSpy>(connection_.get(), &FrontendConnectionInterface::callbackOnlineStatusChanged);
        firewall_ = std::make_unique<QSignalSpy>(connection_.get(), &FrontendConnectionInterface::callbackFirewallWarning);
        results_ = std::make_unique<QSignalSpy>(connection_.get(), &FrontendConnectionProbe::callbackProbeResult);
    }

    void cleanup()
    {
        FrontendConnection::restoreDefaultTimeouts();
        states_.reset();
        connectionStates_.reset();
        online_.reset();
        firewall_.reset();
        results_.reset();
        if (connection_)
            connection_->doDeinitialize();
        connection_.reset();
    }

    void oneConnectReportsEachStep()
    {
        QVERIFY(connectEncrypted());
        const QJsonObject encrypted = peer_.takeEvent(QStringLiteral("encrypted"), kWaitMs);
        QCOMPARE(encrypted.value(QStringLiteral("version")).toString(), QStringLiteral("TLSv1.3"));

        // Host lookup and connecting both report 1.
        QList<int> states = valuesOf(*states_);
        states.erase(std::unique(states.begin(), states.end()), states.end());
        QCOMPARE(states, QList<int>({State::StateConnecting, State::StateTcpConnected, State::StateTlsEstablished}));
        QCOMPARE(valuesOf(*connectionStates_),
                 QList<int>({Connection::ConnectionConnecting, Connection::ConnectionEncrypted}));
        QCOMPARE(connection_->getConnectionState(), Connection::ConnectionEncrypted);
        // The peer is on loopback.
        QCOMPARE(firewall_->size(), 1);
        QCOMPARE(online_->size(), 0);
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kConnectOpaque));
        QVERIFY(connection_->isKeepAliveRunning());
        QCOMPARE(connection_->getSocketSslConfiguration().sessionProtocol(), QSsl::TlsV1_3);
    }

    void secondConnectWhileConnectingChangesNothing()
    {
        connection_->connectToServer();
        const int reported = states_->size();
        connection_->connectToServer();
        QCOMPARE(states_->size(), reported);
        QCOMPARE(online_->size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getClientState(), State::StateTlsEstablished, kWaitMs);
    }

    // A server that takes the connection and never finishes TLS: the connect watchdog closes it and
    // cleans up as a drop would, once.
    void unfinishedHandshakeEndsAtTheConnectTimeout()
    {
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("config")}, {QStringLiteral("tls"), QStringLiteral("silent")}})
                         .isEmpty());
        FrontendConnection::commandTimeout = kConnectTimeoutMs;
        connection_->connectToServer();
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getClientState(), State::StateTcpConnected, kWaitMs);
        const QList<quint64> waiting = startRequests(3);
        QCOMPARE(waiting.size(), 3);

        QTRY_COMPARE_WITH_TIMEOUT(online_->size(), 1, kWaitMs);
        QCOMPARE(online_->at(0).at(0).toInt(), 0);
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        QCOMPARE(connection_->getConnectionState(), Connection::ConnectionDisconnected);
        QCOMPARE(valuesOf(*states_).last(), int(State::StateDisconnected));
        QCOMPARE(valuesOf(*connectionStates_).last(), int(Connection::ConnectionDisconnected));
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getSocketPeerAddress(), QHostAddress(), kWaitMs);

        // Cleaned up as a drop: the requests are answered, keep-alive stops, the gate is free and a
        // reconnection is due.
        verifyLostRequests(waiting);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!connection_->isKeepAliveRunning());
        QCOMPARE(connection_->connectingControlState(), FrontendConnection::ConnectingFree);
        QVERIFY(connection_->isReconnectPending());
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kConnectOpaque));

        runEventsFor(kConnectTimeoutMs);
        QCOMPARE(online_->size(), 1);
        QCOMPARE(results_->size(), 3);
    }

    void dropAnswersEveryWaitingRequest()
    {
        QVERIFY(connectEncrypted());
        const int peerConnection = peer_.takeEvent(QStringLiteral("encrypted"), kWaitMs)
                                           .value(QStringLiteral("conn"))
                                           .toInt();
        const QList<quint64> waiting = startRequests(3);
        QCOMPARE(waiting.size(), 3);

        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("close")}, {QStringLiteral("conn"), peerConnection}})
                         .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(online_->size(), 1, kWaitMs);
        verifyLostRequests(waiting);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        QCOMPARE(connection_->getConnectionState(), Connection::ConnectionDisconnected);
        QVERIFY(!connection_->isKeepAliveRunning());
        QVERIFY(connection_->isReconnectPending());
        runEventsFor(100);
        QCOMPARE(online_->size(), 1);
    }

    // A drop while the connect watchdog still waits ends the attempt once: the watchdog, erased
    // with the other waiting requests, adds no second clean-up.
    void dropBeforeTheHandshakeCleansUpOnce()
    {
        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("config")}, {QStringLiteral("tls"), QStringLiteral("silent")}})
                         .isEmpty());
        connection_->connectToServer();
        const int peerConnection
                = peer_.takeEvent(QStringLiteral("accepted"), kWaitMs).value(QStringLiteral("conn")).toInt();
        QTRY_COMPARE_WITH_TIMEOUT(connection_->getClientState(), State::StateTcpConnected, kWaitMs);
        const QList<quint64> waiting = startRequests(2);
        QVERIFY(connection_->hasWatchDog(FrontendConnection::kConnectOpaque));

        QVERIFY(!send({{QStringLiteral("op"), QStringLiteral("close")}, {QStringLiteral("conn"), peerConnection},
                       {QStringLiteral("abort"), true}})
                         .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(online_->size(), 1, kWaitMs);
        verifyLostRequests(waiting);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(!connection_->hasWatchDog(FrontendConnection::kConnectOpaque));
        runEventsFor(100);
        QCOMPARE(online_->size(), 1);
        QCOMPARE(results_->size(), 2);
    }

    void disconnectFromHostEndsTheConnection()
    {
        QVERIFY(connectEncrypted());
        connection_->setDisconnectWaitMs(kWaitMs);
        connection_->disconnectFromHost();
        QCOMPARE(connection_->getClientState(), State::StateDisconnected);
        QCOMPARE(connection_->getConnectionState(), Connection::ConnectionDisconnected);
        QCOMPARE(valuesOf(*connectionStates_).last(), int(Connection::ConnectionDisconnected));
        QCOMPARE(online_->size(), 1);
        QVERIFY(!peer_.takeEvent(QStringLiteral("closed"), kWaitMs).isEmpty());
    }
};

ZORBEL_TEST(TstFrontendConnectionLifecycle)
#include "tst_frontend_connection_lifecycle.moc"
