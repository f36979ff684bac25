#include "command_test_fixture.h"
#include "test_registry.h"

#include <QtTest>

namespace {

using State = FrontendConnectionInterface::FrontendConnectionState;

FrontendConnection::Timings shortTimings()
{
    FrontendConnection::Timings timings;
    timings.keepAliveMs = 20;
    timings.foregroundReconnectMs = 1000;
    timings.backgroundReconnectMs = 10000;
    timings.gateReleaseMs = 200;
    return timings;
}

} // namespace

// Keep-alive and reconnection without a server: the timers, the random period and the gate.
class TstFrontendConnectionKeepAlive : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void init()
    {
        connection_ = std::make_unique<FrontendConnectionProbe>();
        QVERIFY(connection_->doInitialize());
        connection_->setTimings(shortTimings());
    }

    void cleanup()
    {
        connection_->doDeinitialize();
        stopProbe();
    }

    void keepAliveIsTheBareFrame()
    {
        connection_->storeClientState(State::StateDisconnected);
        connection_->onKeepAliveTimerTimeout();
        QCOMPARE(connection_->frames, QList<QByteArray>({QByteArray::fromHex("08150000")}));
    }

    void randomizedPeriodSpansTheUpperHalf_data()
    {
        QTest::addColumn<int>("period");
        QTest::addColumn<quint32>("draw");
        QTest::addColumn<int>("expected");
        QTest::newRow("lowest draw") << 10000 << quint32(0) << 5000;
        QTest::newRow("middle draw") << 10000 << quint32(0x80000000u) << 7500;
        QTest::newRow("highest draw") << 10000 << quint32(0xFFFFFFFFu) << 9999;
        QTest::newRow("odd period") << 9 << quint32(0xFFFFFFFFu) << 8;
        QTest::newRow("odd period, lowest") << 9 << quint32(0) << 4;
    }

    void randomizedPeriodSpansTheUpperHalf()
    {
        QFETCH(int, period);
        QFETCH(quint32, draw);
        QFETCH(int, expected);
        connection_->setRandomSource([draw] { return draw; });
        connection_->startReconnectTimer(period, true);
        QCOMPARE(connection_->reconnectPeriod(), expected);
        connection_->startReconnectTimer(period, false);
        QCOMPARE(connection_->reconnectPeriod(), period);
    }

    // Each background restart draws again; the foreground mode always takes a second.
    void backgroundModeDrawsAgainAtEachRestart()
    {
        QList<quint32> draws = {0, 0x40000000u, 0xC0000000u};
        connection_->setRandomSource([&draws] { return draws.takeFirst(); });
        connection_->startReconnectTimer(1000);
        connection_->backgroundReconnectiongMode();
        QCOMPARE(connection_->reconnectPeriod(), 5000);
        connection_->backgroundReconnectiongMode();
        QCOMPARE(connection_->reconnectPeriod(), 6250);
        connection_->backgroundReconnectiongMode();
        QCOMPARE(connection_->reconnectPeriod(), 8750);
        QVERIFY(draws.isEmpty());

        connection_->storeClientState(State::StateDisconnected);
        connection_->connectAndStartReconnectingIfNeed();
        QCOMPARE(connection_->reconnectPeriod(), 1000);
    }

    // A connection initialized again after its de-initialization (the core stopped and started in
    // one run) is in the foreground, as a new one: a lost attempt is tried again after a second.
    void aConnectionInitializedAgainReconnectsInTheForeground()
    {
        connection_->doDeinitialize();
        QVERIFY(connection_->doInitialize());
        connection_->setTimings(shortTimings());
        connection_->onTcpSocketStateChanged(QAbstractSocket::ConnectingState);
        connection_->onTcpSocketStateChanged(QAbstractSocket::UnconnectedState);
        QVERIFY(connection_->isReconnectPending());
        QCOMPARE(connection_->reconnectPeriod(), 1000);
    }

    // While the timer is idle the background mode only changes the mode.
    void backgroundModeLeavesAnIdleTimerIdle()
    {
        connection_->backgroundReconnectiongMode();
        QVERIFY(!connection_->isReconnectPending());
    }

    void foregroundModeRestartsOnlyWhenDisconnected_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("restarted");
        QTest::newRow("disconnected") << int(State::StateDisconnected) << true;
        QTest::newRow("socket error") << int(State::StateSocketError) << false;
        QTest::newRow("online") << int(State::StateOnline) << false;
    }

    void foregroundModeRestartsOnlyWhenDisconnected()
    {
        QFETCH(int, state);
        QFETCH(bool, restarted);
        connection_->storeClientState(State(state));
        connection_->connectAndStartReconnectingIfNeed();
        QCOMPARE(connection_->isReconnectPending(), restarted);
    }

    // The older arming finds a newer generation and leaves the gate; the newer one frees it.
    void gateReleaseBelongsToTheLastArming()
    {
        connection_->setConnectingControlState(FrontendConnection::ConnectingOnReconnectTimer);
        runEventsFor(120);
        connection_->setConnectingControlState(FrontendConnection::ConnectingOnReconnectTimer);
        runEventsFor(120);
        // 240 ms after the first arming, 120 ms after the second.
        QCOMPARE(connection_->connectingControlState(), FrontendConnection::ConnectingOnReconnectTimer);
        QTRY_COMPARE_WITH_TIMEOUT(connection_->connectingControlState(), FrontendConnection::ConnectingFree, 2000);
    }

    void timerTickWaitsForAFreeGate()
    {
        QSignalSpy states(connection_.get(), &FrontendConnectionInterface::callbackStateChanged);
        connection_->setConnectingControlState(FrontendConnection::ConnectingOnNeedReconnect);
        connection_->onReconnectTimerTimeout();
        QCOMPARE(connection_->connectingControlState(), FrontendConnection::ConnectingOnNeedReconnect);
        QCOMPARE(states.size(), 0);
    }

    void needReconnectIgnoresAPasswordLogin()
    {
        connection_->setCommandAfterConnect(FrontendConnectionInterface::PasswordLoginAfterConnect);
        connection_->setConnectingControlState(FrontendConnection::ConnectingOnReconnectTimer);
        QTRY_COMPARE_WITH_TIMEOUT(connection_->connectingControlState(), FrontendConnection::ConnectingFree, 2000);
        connection_->onNeedReconnect();
        QCOMPARE(connection_->connectingControlState(), FrontendConnection::ConnectingFree);
    }

    void stopTryingStopsTheTimer()
    {
        connection_->startReconnectTimer(1000);
        connection_->disconnectAndStopTrying();
        QVERIFY(!connection_->isReconnectPending());
    }
};

ZORBEL_TEST(TstFrontendConnectionKeepAlive)
#include "tst_frontend_connection_keepalive.moc"
