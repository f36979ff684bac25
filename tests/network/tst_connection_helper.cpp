#include "frontend_connection_probe.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

constexpr quint8 kWhole = 0xFF;
constexpr quint8 kLast = 127;
// Long enough that nothing of it passes during a test.
constexpr int kNeverMs = 60000;

quint64 resultOf(const QList<QVariant> &emission)
{
    return emission.at(1).value<quint64>();
}

} // namespace

class TstConnectionHelper : public QObject
{
    Q_OBJECT

    std::unique_ptr<FrontendConnectionProbe> connection_;
    std::unique_ptr<QSignalSpy> results_;

    void feed(quint64 opaque, quint8 part, const QByteArray &chunk)
    {
        connection_->parsePartialPacket(*payloadStream(chunkPayload(opaque, part, chunk)));
    }

    bool feedKeyed(quint64 key, quint64 opaque, quint8 part, const QByteArray &chunk, QByteArray *body)
    {
        quint64 opaqueOut = 0;
        const bool complete
            = connection_->parsePartialPacket(key, *payloadStream(chunkPayload(opaque, part, chunk)), &opaqueOut, body);
        if (opaqueOut != opaque)
            qWarning("opaque read back as %llx", static_cast<unsigned long long>(opaqueOut));
        return complete;
    }

    quint64 startOnline(int timeoutMs = kNeverMs)
    {
        quint64 opaque = 0;
        connection_->startRequest(&opaque, timeoutMs);
        return opaque;
    }

private slots:
    void init()
    {
        connection_ = std::make_unique<FrontendConnectionProbe>();
        connection_->storeClientState(FrontendConnectionInterface::StateOnline);
        results_ = std::make_unique<QSignalSpy>(connection_.get(), &FrontendConnectionProbe::callbackProbeResult);
    }

    void cleanup()
    {
        results_.reset();
        connection_.reset();
    }

    void refusedOutsideOnlineState_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("password login") << int(FrontendConnectionInterface::StatePasswordLogin);
        QTest::newRow("tls only") << int(FrontendConnectionInterface::StateTlsEstablished);
        QTest::newRow("disconnected") << int(FrontendConnectionInterface::StateDisconnected);
        QTest::newRow("socket error") << int(FrontendConnectionInterface::StateSocketError);
    }

    void refusedOutsideOnlineState()
    {
        QFETCH(int, state);
        connection_->storeClientState(static_cast<FrontendConnectionInterface::FrontendConnectionState>(state));
        quint64 opaque = 0x1234;
        QVERIFY(!connection_->startRequest(&opaque, kNeverMs));
        QCOMPARE(connection_->watchDogCount(), 0);
        QCOMPARE(results_->size(), 1);
        const QList<QVariant> emission = results_->takeFirst();
        QCOMPARE(emission.at(0).value<quint64>(), quint64(0x1234));
        QCOMPARE(resultOf(emission), ClientResultCode::kStateNotAllowed);
        QCOMPARE(emission.at(2).toByteArray(), QByteArray());
        QCOMPARE(emission.at(3).toInt(), 0);
    }

    void freshIdsComeFromTheCounter()
    {
        QCOMPARE(startOnline(), quint64(0x8000000000000001ULL));
        QCOMPARE(startOnline(), quint64(0x8000000000000002ULL));
        QCOMPARE(connection_->getUniqueOpaque(), quint64(0x8000000000000003ULL));
        QCOMPARE(results_->size(), 0);
    }

    void duplicateIdRefusedFirstUnaffected()
    {
        quint64 opaque = 0x42;
        QVERIFY(connection_->startRequest(&opaque, kNeverMs));
        quint64 again = 0x42;
        QVERIFY(!connection_->startRequest(&again, 1));
        QCOMPARE(results_->size(), 1);
        QCOMPARE(results_->at(0).at(0).value<quint64>(), quint64(0x42));
        QCOMPARE(resultOf(results_->at(0)), ClientResultCode::kOpaqueAlreadyWaiting);

        // The refused one's 1 ms time-out belongs to nobody: the first still waits, and its
        // answer completes it.
        runEventsFor(20);
        QVERIFY(connection_->hasWatchDog(0x42));
        feed(0x42, kWhole, QByteArray("answer"));
        QCOMPARE(connection_->bodies.size(), 1);
        QCOMPARE(connection_->bodies.at(0).second, QByteArray("answer"));
        QCOMPARE(results_->size(), 1);
    }

    void timeoutReportsOnce()
    {
        QTest::ignoreMessage(QtDebugMsg, "FrontendConnection::[onCommandTimeout lambda](): sendSlowThing()");
        quint64 opaque = 0;
        QVERIFY(connection_->startRequest(&opaque, 1, QStringLiteral("sendSlowThing")));
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        QCOMPARE(results_->at(0).at(0).value<quint64>(), opaque);
        QCOMPARE(resultOf(results_->at(0)), ClientResultCode::kTimedOut);
        QVERIFY(!connection_->hasWatchDog(opaque));
        runEventsFor(20);
        QCOMPARE(results_->size(), 1);
    }

    void eraseWatchDogs_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("loud") << false;
        QTest::newRow("silent") << true;
    }

    void eraseWatchDogs()
    {
        QFETCH(bool, silent);
        const QList<quint64> opaques {startOnline(), startOnline(), startOnline()};
        connection_->eraseWatchDogs(silent);
        QCOMPARE(connection_->watchDogCount(), 0);
        if (silent) {
            QCOMPARE(results_->size(), 0);
        } else {
            QCOMPARE(results_->size(), 3);
            QList<quint64> reported;
            for (const QList<QVariant> &emission : qAsConst(*results_)) {
                QCOMPARE(resultOf(emission), ClientResultCode::kConnectionLost);
                reported.append(emission.at(0).value<quint64>());
            }
            std::sort(reported.begin(), reported.end());
            QCOMPARE(reported, opaques);
        }
        // Their timers went with them.
        runEventsFor(20);
        QCOMPARE(results_->size(), silent ? 0 : 3);
    }

    void cancelledRequestsReportNothing()
    {
        const quint64 first = startOnline(1);
        const quint64 second = startOnline(1);
        const quint64 kept = startOnline();
        connection_->cancelRequests({first, second, 0x777});
        QVERIFY(connection_->hasWatchDog(kept));
        QCOMPARE(connection_->watchDogCount(), 1);
        runEventsFor(20);
        QCOMPARE(results_->size(), 0);
    }

    // However a request ended, the next one times out on its own time-out, reported once under its
    // own id, and the ended one reports nothing more.
    void theNextRequestTimesOutAloneAfterOneEnded_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("answered") << QStringLiteral("answered");
        QTest::newRow("timed out") << QStringLiteral("timed out");
        QTest::newRow("cancelled") << QStringLiteral("cancelled");
    }

    void theNextRequestTimesOutAloneAfterOneEnded()
    {
        QFETCH(QString, ending);
        QTest::ignoreMessage(QtDebugMsg, "FrontendConnection::[onCommandTimeout lambda](): probeRequest()");
        const bool timesOut = ending == QLatin1String("timed out");
        if (timesOut)
            QTest::ignoreMessage(QtDebugMsg, "FrontendConnection::[onCommandTimeout lambda](): probeRequest()");
        const quint64 ended = startOnline(timesOut ? 1 : kNeverMs);
        if (ending == QLatin1String("answered"))
            feed(ended, kWhole, QByteArray("answer"));
        else if (ending == QLatin1String("cancelled"))
            connection_->cancelRequests({ended});
        QTRY_VERIFY_WITH_TIMEOUT(!connection_->hasWatchDog(ended), 5000);
        const int before = results_->size();

        const quint64 next = startOnline(1);
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), before + 1, 5000);
        QCOMPARE(results_->last().at(0).value<quint64>(), next);
        QCOMPARE(resultOf(results_->last()), ClientResultCode::kTimedOut);
        runEventsFor(20);
        QCOMPARE(results_->size(), before + 1);
        QCOMPARE(connection_->watchDogCount(), 0);
    }

    // An answered request leaves its timer running towards its own, earlier deadline; the longer
    // request that takes the timer is reported when its own time-out has passed, not before.
    void aLongerRequestOnAStillRunningTimerWaitsItsOwnTimeOut()
    {
        QTest::ignoreMessage(QtDebugMsg, "FrontendConnection::[onCommandTimeout lambda](): probeRequest()");
        const quint64 answered = startOnline(20);
        feed(answered, kWhole, QByteArray("answer"));
        const int before = results_->size();
        QElapsedTimer clock;
        clock.start();
        const quint64 longer = startOnline(300);
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), before + 1, 5000);
        QVERIFY2(clock.elapsed() >= 298, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(results_->last().at(0).value<quint64>(), longer);
        QCOMPARE(resultOf(results_->last()), ClientResultCode::kTimedOut);
    }

    // More answers at once than spare timers are kept: the kept ones watch later requests, the
    // rest are deleted, and none of them reports a request it no longer watches.
    void timersKeptAfterABurstWatchOnlyTheirNextRequest()
    {
        QTest::ignoreMessage(QtDebugMsg, "FrontendConnection::[onCommandTimeout lambda](): probeRequest()");
        QList<quint64> burst;
        for (int i = 0; i < 20; ++i)
            burst.append(startOnline(kNeverMs));
        for (const quint64 opaque : qAsConst(burst))
            feed(opaque, kWhole, QByteArray("answer"));
        QCOMPARE(connection_->watchDogCount(), 0);
        const int before = results_->size();

        const quint64 slow = startOnline(1);
        const quint64 answered = startOnline(kNeverMs);
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), before + 1, 5000);
        QCOMPARE(results_->last().at(0).value<quint64>(), slow);
        QCOMPARE(resultOf(results_->last()), ClientResultCode::kTimedOut);
        QVERIFY(connection_->hasWatchDog(answered));
        feed(answered, kWhole, QByteArray("answer"));
        runEventsFor(20);
        QCOMPARE(results_->size(), before + 1);
        QCOMPARE(connection_->watchDogCount(), 0);
    }

    // Each further chunk must come within the gap, which replaces the request's own time-out.
    void chunksWithinTheGapAreJoined()
    {
        connection_->setChunkGapMs(kNeverMs);
        const quint64 opaque = startOnline(5);
        feed(opaque, 0, QByteArray("ab"));
        runEventsFor(30);
        feed(opaque, 1, QByteArray("cd"));
        feed(opaque, kLast, QByteArray("ef"));
        QCOMPARE(results_->size(), 0);
        QCOMPARE(connection_->bodies.size(), 1);
        QCOMPARE(connection_->bodies.at(0), qMakePair(opaque, QByteArray("abcdef")));
        QVERIFY(!connection_->hasWatchDog(opaque));
    }

    void chunkAfterTheGapIsTooLate()
    {
        connection_->setChunkGapMs(1);
        const quint64 opaque = startOnline();
        feed(opaque, 0, QByteArray("ab"));
        QTRY_COMPARE_WITH_TIMEOUT(results_->size(), 1, 5000);
        QCOMPARE(resultOf(results_->at(0)), ClientResultCode::kTimedOut);
        feed(opaque, 1, QByteArray("cd"));
        feed(opaque, kLast, QByteArray("ef"));
        QCOMPARE(connection_->bodies.size(), 0);
        QCOMPARE(results_->size(), 1);
    }

    // Bad input from the peer is joined or dropped by the rules, never more.
    void oddChunks_data()
    {
        QTest::addColumn<QList<int>>("parts");
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("delivered");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("whole") << QList<int> {0xFF} << QList<QByteArray> {"x"} << true << QByteArray("x");
        QTest::newRow("127 first") << QList<int> {127} << QList<QByteArray> {"x"} << true << QByteArray("x");
        QTest::newRow("126 continues") << QList<int> {126} << QList<QByteArray> {"x"} << false << QByteArray();
        QTest::newRow("0x7E then 0xFF") << QList<int> {0x7E, 0xFF} << QList<QByteArray> {"a", "b"} << true
                                        << QByteArray("ab");
        QTest::newRow("any other byte continues")
            << QList<int> {0x80, 0x3F, 0xFE} << QList<QByteArray> {"a", "b", "c"} << false << QByteArray();
        QTest::newRow("empty chunks") << QList<int> {0, 1, 127} << QList<QByteArray> {"", "a", ""} << true
                                      << QByteArray("a");
        QTest::newRow("empty whole") << QList<int> {0xFF} << QList<QByteArray> {""} << true << QByteArray();
        QTest::newRow("out of order parts")
            << QList<int> {5, 0, 127} << QList<QByteArray> {"a", "b", "c"} << true << QByteArray("abc");
    }

    void oddChunks()
    {
        QFETCH(QList<int>, parts);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, delivered);
        QFETCH(QByteArray, body);
        const quint64 opaque = startOnline();
        for (int i = 0; i < parts.size(); ++i)
            feed(opaque, quint8(parts.at(i)), chunks.at(i));
        QCOMPARE(connection_->bodies.size(), delivered ? 1 : 0);
        QCOMPARE(connection_->hasWatchDog(opaque), !delivered);
        if (delivered)
            QCOMPARE(connection_->bodies.at(0).second, body);

        QByteArray keyedBody;
        bool complete = false;
        for (int i = 0; i < parts.size(); ++i)
            complete = feedKeyed(0x085B, opaque, quint8(parts.at(i)), chunks.at(i), &keyedBody);
        QCOMPARE(complete, delivered);
        QCOMPARE(keyedBody, body);
        QCOMPARE(connection_->openKeyedRecordCount(), delivered ? 0 : 1);
        QCOMPARE(results_->size(), 0);
    }

    void truncatedOrUnknownChunksAreDropped_data()
    {
        QTest::addColumn<QByteArray>("payload");
        const QByteArray whole = chunkPayload(0x8000000000000001ULL, kWhole, QByteArray("body"));
        QTest::newRow("empty frame") << QByteArray();
        QTest::newRow("opaque only") << whole.left(8);
        QTest::newRow("no chunk") << whole.left(9);
        QTest::newRow("chunk cut short") << whole.left(whole.size() - 1);
        QTest::newRow("length claims 1 GB") << (whole.left(9) + QByteArray::fromHex("40000000") + "body");
        QTest::newRow("unknown opaque") << chunkPayload(0x9999, kWhole, QByteArray("body"));
    }

    void truncatedOrUnknownChunksAreDropped()
    {
        QFETCH(QByteArray, payload);
        const quint64 opaque = startOnline();
        QCOMPARE(opaque, quint64(0x8000000000000001ULL));
        connection_->parsePartialPacket(*payloadStream(payload));
        QVERIFY(connection_->hasWatchDog(opaque));
        QCOMPARE(connection_->bodies.size(), 0);
        QCOMPARE(results_->size(), 0);
    }

    void truncatedKeyedChunkOpensNoRecord()
    {
        const QByteArray whole = chunkPayload(7, 0, QByteArray("body"));
        quint64 opaqueOut = 0;
        QByteArray body;
        QVERIFY(!connection_->parsePartialPacket(0x8863, *payloadStream(whole.left(10)), &opaqueOut, &body));
        QCOMPARE(connection_->openKeyedRecordCount(), 0);
        QVERIFY(body.isEmpty());
    }

    void oversizedWatchedAnswerEndsAsOnTimeout()
    {
        connection_->setMaxPartialBodySize(10);
        const quint64 opaque = startOnline();
        feed(opaque, 0, QByteArray(6, 'a'));
        QCOMPARE(results_->size(), 0);
        feed(opaque, 1, QByteArray(5, 'b'));
        QCOMPARE(results_->size(), 1);
        QCOMPARE(resultOf(results_->at(0)), ClientResultCode::kTimedOut);
        QVERIFY(!connection_->hasWatchDog(opaque));
        feed(opaque, kLast, QByteArray("c"));
        QCOMPARE(connection_->bodies.size(), 0);

        // A body at the bound is still whole.
        const quint64 fits = startOnline();
        feed(fits, 0, QByteArray(4, 'a'));
        feed(fits, kLast, QByteArray(6, 'b'));
        QCOMPARE(connection_->bodies.size(), 1);
        QCOMPARE(connection_->bodies.at(0).second.size(), 10);
    }

    void keyedReassembly()
    {
        QByteArray body;
        QVERIFY(!feedKeyed(0x8868, 1, 0, QByteArray("a1"), &body));
        QVERIFY(!feedKeyed(0x8868, 2, 0, QByteArray("b1"), &body));
        QVERIFY(!feedKeyed(0x8863, 1, 0, QByteArray("c1"), &body));
        QCOMPARE(connection_->openKeyedRecordCount(), 3);
        QVERIFY(feedKeyed(0x8868, 1, kLast, QByteArray("a2"), &body));
        QCOMPARE(body, QByteArray("a1a2"));
        QVERIFY(feedKeyed(0x8863, 1, kWhole, QByteArray("c2"), &body));
        QCOMPARE(body, QByteArray("c1c2"));
        QVERIFY(feedKeyed(0x8868, 2, kLast, QByteArray("b2"), &body));
        QCOMPARE(body, QByteArray("b1b2"));
        QCOMPARE(connection_->openKeyedRecordCount(), 0);
    }

    void keyedRecordExpiresAlone()
    {
        connection_->setChunkGapMs(1);
        QByteArray body;
        QVERIFY(!feedKeyed(0x085B, 1, 0, QByteArray("lost"), &body));
        QTRY_COMPARE_WITH_TIMEOUT(connection_->openKeyedRecordCount(), 0, 5000);
        // A later chunk with the same opaque starts anew.
        QVERIFY(feedKeyed(0x085B, 1, kLast, QByteArray("new"), &body));
        QCOMPARE(body, QByteArray("new"));
    }

    void keyedBodyOverTheBoundIsDropped()
    {
        connection_->setMaxPartialBodySize(10);
        QByteArray body;
        QVERIFY(!feedKeyed(0x085B, 1, 0, QByteArray(8, 'a'), &body));
        QVERIFY(!feedKeyed(0x085B, 1, 1, QByteArray(8, 'b'), &body));
        QCOMPARE(connection_->openKeyedRecordCount(), 0);
        QVERIFY(body.isEmpty());
        QVERIFY(!feedKeyed(0x085B, 2, kWhole, QByteArray(11, 'c'), &body));
        QVERIFY(body.isEmpty());
    }

    void openKeyedRecordsAreBounded()
    {
        connection_->setMaxOpenKeyedRecords(2);
        QByteArray body;
        QVERIFY(!feedKeyed(0x8863, 1, 0, QByteArray("a"), &body));
        QVERIFY(!feedKeyed(0x8868, 2, 0, QByteArray("b"), &body));
        QVERIFY(!feedKeyed(0x8868, 3, 0, QByteArray("c"), &body));
        QCOMPARE(connection_->openKeyedRecordCount(), 2);
        // The refused one left nothing to join to.
        QVERIFY(feedKeyed(0x8868, 3, kLast, QByteArray("d"), &body));
        QCOMPARE(body, QByteArray("d"));
        // Open records still complete.
        QVERIFY(feedKeyed(0x8863, 1, kLast, QByteArray("e"), &body));
        QCOMPARE(body, QByteArray("ae"));
    }
};

ZORBEL_TEST(TstConnectionHelper)
#include "tst_connection_helper.moc"
