#include "command_test_fixture.h"
#include "test_registry.h"

#include <QDateTime>
#include <QtTest>

namespace {

constexpr quint64 kGroupCall = 0x000000CA11000007ULL;
constexpr qint64 kGroupCallsGroup = 77;

QByteArray serverKeys(quint64 result, quint64 groupCallId)
{
    return streamed(result, groupCallId, quint64(0x106), QByteArray(64, 'K'), QStringLiteral("relay"), qint16(443));
}

} // namespace

class TstFrontendConnectionGroupCalls : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void startGroupCall()
    {
        const auto spy = refusedThenDuplicate("callbackStartGroupCallResult", [this](quint64 opaque) {
            connection_->sendStartGroupCall(opaque, kGroupCallsGroup);
        });
        QVERIFY(spy);
        for (const QList<QVariant> &arguments : qAsConst(*spy))
            QCOMPARE(arguments.at(2).value<qlonglong>(), -1LL);
        QCOMPARE(connection_->frames, QList<QByteArray>({serverFrame(0x0B20, streamed(kOpaque, kGroupCallsGroup))}));

        receive(0x8B20, streamed(kOpaque, qint64(0x4000000800000005LL), qint64(900)));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(spy->size(), 3);
        QCOMPARE(spy->at(2).at(1).value<qlonglong>(), 0x4000000800000005LL);
        QCOMPARE(spy->at(2).at(2).value<qlonglong>(), 900LL);
    }

    void startGroupCallTimesOutWithNoServerGroup()
    {
        FrontendConnection::commandTimeout = 10;
        QSignalSpy starts(connection_.get(), &FrontendConnectionInterface::callbackStartGroupCallResult);
        connection_->sendStartGroupCall(kOpaque, kGroupCallsGroup);
        QTRY_COMPARE(starts.size(), 1);
        QCOMPARE(starts.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(starts.at(0).at(1).value<qlonglong>(), qlonglong(ClientResultCode::kTimedOut));
        QCOMPARE(starts.at(0).at(2).value<qlonglong>(), -1LL);
    }

    // No result in the signal: a refusal is the request's ids and an empty list.
    void activeMembersRefusedAsAnEmptyList()
    {
        QSignalSpy members(connection_.get(), &FrontendConnectionInterface::callbackGroupCallActiveMembers);
        connection_->storeClientState(State::StatePasswordLogin);
        connection_->sendGetGroupCallActiveMembers(kOpaque, kGroupCall);
        QVERIFY(connection_->frames.isEmpty());
        QCOMPARE(members.size(), 1);
        QCOMPARE(members.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(members.at(0).at(1).value<qlonglong>(), qlonglong(kGroupCall));
        QVERIFY(members.at(0).at(2).value<QList<QByteArray>>().isEmpty());
    }

    void activeMembersAnswer_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("two members") << byteArrayList({"alice", "bob"}) << QList<QByteArray>({"alice", "bob"});
        QTest::newRow("count 0") << byteArrayList({}) << QList<QByteArray>();
        QTest::newRow("count beyond the frame") << hex("ffffffff") + streamed(QByteArray("a")) << QList<QByteArray>();
        QTest::newRow("second member cut") << byteArrayList({"alice", "bob"}).chopped(2) << QList<QByteArray>();
    }

    void activeMembersAnswer()
    {
        QFETCH(QByteArray, list);
        QFETCH(QList<QByteArray>, expected);
        QSignalSpy members(connection_.get(), &FrontendConnectionInterface::callbackGroupCallActiveMembers);
        connection_->sendGetGroupCallActiveMembers(kOpaque, kGroupCall);
        QCOMPARE(connection_->frames, QList<QByteArray>({serverFrame(0x0B24, streamed(kOpaque, kGroupCall))}));
        receive(0x8B24, streamed(kOpaque, qint64(kGroupCall)) + list);
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(members.size(), 1);
        QCOMPARE(members.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(members.at(0).at(1).value<qlonglong>(), qlonglong(kGroupCall));
        QCOMPARE(members.at(0).at(2).value<QList<QByteArray>>(), expected);
    }

    // The key request and the server keys share the group call id as their watchdog's key.
    void aWaitingKeyRequestRefusesTheServerKeysOfItsCall()
    {
        QSignalSpy keys(connection_.get(), &FrontendConnectionInterface::callbackGroupCallServerKeys);
        connection_->sendRequestGroupCallEncryptionKey(kGroupCall);
        connection_->sendGetGroupCallServerKeys(kGroupCall);
        QCOMPARE(connection_->frames, QList<QByteArray>({serverFrame(0x0B26, streamed(kGroupCall))}));
        QCOMPARE(keys.size(), 1);
        const auto refused = keys.at(0).at(0).value<GroupCallServerKeysParams>();
        QCOMPARE(refused, GroupCallServerKeysParams::failure(kGroupCall, ClientResultCode::kOpaqueAlreadyWaiting));
        QVERIFY(refused.relayKeys.isNull() && refused.relayHost.isNull());
        // Another call's keys are not held back.
        connection_->sendGetGroupCallServerKeys(kGroupCall + 1);
        QCOMPARE(connection_->frames.size(), 2);
        QCOMPARE(keys.size(), 1);
    }

    // A refused key request is an answer too: its watchdog ends, no time-out follows, and the
    // server keys of that call may go out at once.
    void aRefusedKeyRequestEndsItsWatchDog()
    {
        FrontendConnection::commandTimeout = 20;
        QSignalSpy results(connection_.get(),
                           &FrontendConnectionInterface::callbackRequestGroupCallEncryptionKeyResult);
        connection_->sendRequestGroupCallEncryptionKey(kGroupCall);
        receive(0x8B26, streamed(qint64(0x4000000000000009LL), kGroupCall, QByteArray()));
        QVERIFY(!connection_->hasWatchDog(kGroupCall));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kGroupCall);
        QCOMPARE(results.at(0).at(2).value<qlonglong>(), 0x4000000000000009LL);

        QSignalSpy keys(connection_.get(), &FrontendConnectionInterface::callbackGroupCallServerKeys);
        connection_->sendGetGroupCallServerKeys(kGroupCall);
        QCOMPARE(connection_->frames.size(), 2);
        QVERIFY(keys.isEmpty());
        receive(0x8B27, serverKeys(0, kGroupCall));
        runEventsFor(60);
        QCOMPARE(results.size(), 1);
        QCOMPARE(keys.size(), 1);
    }

    void keyRequestAnswerCarriesTheKey()
    {
        QSignalSpy results(connection_.get(),
                           &FrontendConnectionInterface::callbackRequestGroupCallEncryptionKeyResult);
        connection_->storeClientState(State::StateTlsEstablished);
        connection_->sendRequestGroupCallEncryptionKey(kGroupCall);
        QVERIFY(connection_->frames.isEmpty());
        connection_->storeClientState(State::StateOnline);
        connection_->sendRequestGroupCallEncryptionKey(kGroupCall);
        receive(0x8B26, streamed(qint64(0), kGroupCall, QByteArray(256, 'w')));
        QCOMPARE(results.size(), 2);
        QCOMPARE(results.at(0).at(0).value<quint64>(), kGroupCall);
        QVERIFY(results.at(0).at(1).toByteArray().isEmpty());
        QCOMPARE(results.at(0).at(2).value<qlonglong>(), qlonglong(ClientResultCode::kStateNotAllowed));
        QCOMPARE(results.at(1).at(1).toByteArray(), QByteArray(256, 'w'));
        QCOMPARE(results.at(1).at(2).value<qlonglong>(), 0LL);
        QCOMPARE(connection_->watchDogCount(), 0);
    }

    // The server keys end their watchdog whatever their result.
    void serverKeysAnswer_data()
    {
        QTest::addColumn<quint64>("result");
        QTest::newRow("success") << quint64(0);
        QTest::newRow("failure") << quint64(0x4000000000000003ULL);
    }

    void serverKeysAnswer()
    {
        QFETCH(quint64, result);
        QSignalSpy keys(connection_.get(), &FrontendConnectionInterface::callbackGroupCallServerKeys);
        connection_->sendGetGroupCallServerKeys(kGroupCall);
        QCOMPARE(connection_->frames, QList<QByteArray>({serverFrame(0x0B27, streamed(kGroupCall))}));
        receive(0x8B27, serverKeys(result, kGroupCall));
        QVERIFY(!connection_->hasWatchDog(kGroupCall));
        QCOMPARE(keys.size(), 1);
        const auto params = keys.at(0).at(0).value<GroupCallServerKeysParams>();
        QCOMPARE(params.resultCode, result);
        QCOMPARE(params.groupCallId, kGroupCall);
        QCOMPARE(params.loginKey, 0x106ULL);
        QCOMPARE(params.relayKeys, QByteArray(64, 'K'));
        QCOMPARE(params.relayHost, QStringLiteral("relay"));
        QCOMPARE(params.relayPort, quint16(443));
    }

    // The server asks for the key for another device: the waiting request of that call ends, and
    // the certificate is handed on as it came.
    void keyAskStopsTheWatchDogOfItsCall()
    {
        QSignalSpy asks(connection_.get(), &FrontendConnectionInterface::callbackGetGroupCallEncryptionKey);
        QSignalSpy results(connection_.get(),
                           &FrontendConnectionInterface::callbackRequestGroupCallEncryptionKeyResult);
        connection_->sendRequestGroupCallEncryptionKey(kGroupCall);
        receive(0x0B25, streamed(kGroupCall, QByteArray("member"), quint64(0xDE), QByteArray("-----PEM-----")));
        QVERIFY(!connection_->hasWatchDog(kGroupCall));
        QVERIFY(results.isEmpty());
        QCOMPARE(asks.size(), 1);
        QCOMPARE(asks.at(0),
                 QVariantList({QVariant::fromValue(kGroupCall), QByteArray("member"), QVariant::fromValue(0xDEULL),
                               QByteArray("-----PEM-----")}));
    }

    void keyHandOverIsWrittenInAnyState_data()
    {
        QTest::addColumn<State>("state");
        QTest::newRow("online") << State::StateOnline;
        QTest::newRow("password login") << State::StatePasswordLogin;
        QTest::newRow("disconnected") << State::StateDisconnected;
    }

    void keyHandOverIsWrittenInAnyState()
    {
        QFETCH(State, state);
        connection_->storeClientState(state);
        connection_->sendGetGroupCallEncryptionKeyResult(kGroupCall, "member", 0xDE, QByteArray(3, 'x'));
        QCOMPARE(connection_->frames,
                 QList<QByteArray>({serverFrame(
                     0x8B25, streamed(kGroupCall, QByteArray("member"), quint64(0xDE), QByteArray(3, 'x')))}));
        QCOMPARE(connection_->watchDogCount(), 0);
    }

    void rejectGoesOutOnlyOnline()
    {
        connection_->storeClientState(State::StatePasswordLogin);
        connection_->sendGroupCallReject(kGroupCall);
        QVERIFY(connection_->frames.isEmpty());
        connection_->storeClientState(State::StateOnline);
        connection_->sendGroupCallReject(kGroupCall);
        QCOMPARE(connection_->frames, QList<QByteArray>({serverFrame(0x0B30, streamed(kGroupCall))}));
    }

    // The start time is the local time now less the seconds the server counted.
    void runningCallNoticesPlaceTheStart_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("group call runs, 90 s")
            << quint16(0x0B21) << streamed(kGroupCall, kGroupCallsGroup, QByteArray("initiator"), qint64(90))
            << QByteArray("callbackGroupCallNotify") << qint64(90);
        QTest::newRow("initiator, 90 s") << quint16(0x0B29) << streamed(kGroupCall, kGroupCallsGroup, qint64(90))
                                         << QByteArray("callbackGroupCallInitiatorNotify") << qint64(90);
        QTest::newRow("cut before the seconds") << quint16(0x0B29) << streamed(kGroupCall, kGroupCallsGroup) + hex("00")
                                                << QByteArray("callbackGroupCallInitiatorNotify") << qint64(0);
    }

    void runningCallNoticesPlaceTheStart()
    {
        QFETCH(quint16, code);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, signal);
        QFETCH(qint64, seconds);
        const auto spy = spyOn(connection_.get(), signal);
        const QDateTime before = QDateTime::currentDateTime();
        receive(code, payload);
        const QDateTime after = QDateTime::currentDateTime();
        QCOMPARE(spy->size(), 1);
        const QList<QVariant> &arguments = spy->at(0);
        QCOMPARE(arguments.at(0).value<quint64>(), kGroupCall);
        QCOMPARE(arguments.at(1).value<qlonglong>(), kGroupCallsGroup);
        if (code == 0x0B21)
            QCOMPARE(arguments.at(2).toByteArray(), QByteArray("initiator"));
        const QDateTime start = arguments.last().toDateTime();
        QVERIFY(start >= before.addSecs(-seconds));
        QVERIFY(start <= after.addSecs(-seconds));
        QCOMPARE(start.timeSpec(), Qt::LocalTime);
    }

    void memberAndEndNotices_data()
    {
        QTest::addColumn<quint16>("code");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("expected");
        const QVariant call = QVariant::fromValue(kGroupCall);
        const QVariant group = QVariant::fromValue(qlonglong(kGroupCallsGroup));
        QTest::newRow("member connected")
            << quint16(0x0B22) << streamed(kGroupCall, kGroupCallsGroup, QByteArray("m"))
            << QByteArray("callbackGroupCallMemberConnected") << QVariantList {call, group, QByteArray("m")};
        QTest::newRow("member disconnected")
            << quint16(0x0B23) << streamed(kGroupCall, kGroupCallsGroup, QByteArray("m"))
            << QByteArray("callbackGroupCallMemberDisconnected") << QVariantList {call, group, QByteArray("m")};
        QTest::newRow("member hash longer than the frame")
            << quint16(0x0B22) << streamed(kGroupCall, kGroupCallsGroup) + hex("00010000") + "m"
            << QByteArray("callbackGroupCallMemberConnected") << QVariantList {call, group, QByteArray()};
        QTest::newRow("call ended") << quint16(0x0B28) << streamed(kGroupCall, kGroupCallsGroup)
                                    << QByteArray("callbackGroupCallEndNotify") << QVariantList {call, group};
        QTest::newRow("call ended, empty")
            << quint16(0x0B28) << QByteArray() << QByteArray("callbackGroupCallEndNotify")
            << QVariantList {QVariant::fromValue(0ULL), QVariant::fromValue(0LL)};
    }

    void memberAndEndNotices()
    {
        QFETCH(quint16, code);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, expected);
        const auto spy = spyOn(connection_.get(), signal);
        receive(code, payload);
        QCOMPARE(spy->size(), 1);
        QCOMPARE(spy->at(0), expected);
    }
};

ZORBEL_TEST(TstFrontendConnectionGroupCalls)
#include "tst_frontend_connection_group_calls.moc"
