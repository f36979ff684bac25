#include "command_test_fixture.h"
#include "test_registry.h"

#include <QBuffer>
#include <QtTest>

namespace {

constexpr quint64 kRefused = 0x4000000200000027ULL;

QByteArray deviceListBytes(const QList<DeviceInfo> &devices)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_4);
    stream << quint32(devices.size());
    for (const DeviceInfo &device : devices)
        stream << device;
    return bytes;
}

DeviceInfo device(quint64 devHash, const QByteArray &name)
{
    DeviceInfo info;
    info.serverData = 3;
    info.devHash = devHash;
    info.name = name;
    info.registered = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);
    info.ip = "192.0.2.1";
    info.os = 3;
    return info;
}

} // namespace

class TstFrontendConnectionDevices : public CommandTestFixture
{
    Q_OBJECT

private slots:
    void requestFrames_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("device list") << 0
                                     << hex("08250008"
                                            "8000000000000005");
        QTest::newRow("removal: device, then opaque") << 1
                                                      << hex("08260010"
                                                             "8000000000000005"
                                                             "0000000000000007");
        QTest::newRow("rename, 200 bytes cut to 128") << 2
                                                      << hex("0824008c"
                                                             "8000000000000005"
                                                             "00000080")
                + QByteArray(128, 'n');
        QTest::newRow("rename, empty") << 3
                                       << hex("0824000c"
                                              "8000000000000005"
                                              "00000000");
        QTest::newRow("deleted confirmation") << 4 << hex("0a270000");
    }

    void requestFrames()
    {
        QFETCH(int, request);
        QFETCH(QByteArray, frame);
        switch (request) {
        case 0:
            connection_->sendGetDeviceList(kOpaque);
            break;
        case 1:
            connection_->sendRemoveDevice(7, kOpaque);
            break;
        case 2:
            connection_->sendUpdateCurrentDeviceName(kOpaque, QByteArray(200, 'n'));
            break;
        case 3:
            connection_->sendUpdateCurrentDeviceName(kOpaque, QByteArray());
            break;
        default:
            connection_->sendConfirmReceivingDeviceDeleted();
            break;
        }
        QCOMPARE(connection_->frames, QList<QByteArray>({frame}));
        QCOMPARE(connection_->hasWatchDog(kOpaque), request < 4);
    }

    void confirmationNeedsNoSignIn()
    {
        connection_->storeClientState(FrontendConnectionInterface::StateDisconnected);
        connection_->sendConfirmReceivingDeviceDeleted();
        QCOMPARE(connection_->frames, QList<QByteArray>({hex("0a270000")}));
    }

    void requestsBeforeSignInAreRefused()
    {
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackDeviceList);
        QSignalSpy removals(connection_.get(), &FrontendConnectionInterface::callbackDeviceRemoved);
        QSignalSpy renames(connection_.get(), &FrontendConnectionInterface::callbackCurrentDeviceNameUpdatedWithResult);
        receive(0x8825, answerPayload(1, 0, deviceListBytes({device(9, "kept")})));
        connection_->storeClientState(FrontendConnectionInterface::StatePasswordLogin);
        lists.clear();

        connection_->sendGetDeviceList(kOpaque);
        connection_->sendRemoveDevice(7, kOpaque);
        connection_->sendUpdateCurrentDeviceName(kOpaque, "name");
        QVERIFY(connection_->frames.isEmpty());
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        QVERIFY(lists.at(0).at(2).value<QList<DeviceInfo>>().isEmpty());
        QCOMPARE(removals.at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        QCOMPARE(removals.at(0).at(2).toInt(), 0);
        QCOMPARE(renames.at(0).at(1).value<quint64>(), ClientResultCode::kStateNotAllowed);
        QCOMPARE(connection_->getDeviceList(), QList<DeviceInfo>({device(9, "kept")}));
    }

    void deviceListAnswer_data()
    {
        QTest::addColumn<QByteArray>("rest");
        QTest::addColumn<QList<DeviceInfo>>("expected");
        const QList<DeviceInfo> two = {device(11, "laptop"), device(12, "phone")};
        QTest::newRow("two devices") << deviceListBytes(two) << two;
        QTest::newRow("none") << deviceListBytes({}) << QList<DeviceInfo>();
        QTest::newRow("third device cut short")
            << deviceListBytes(two + QList<DeviceInfo>({device(13, "x")})).chopped(3) << QList<DeviceInfo>();
        QTest::newRow("hostile count") << hex("7fffffff") + deviceListBytes(two).mid(4) << QList<DeviceInfo>();
        QTest::newRow("no list at all") << QByteArray() << QList<DeviceInfo>();
    }

    void deviceListAnswer()
    {
        QFETCH(QByteArray, rest);
        QFETCH(QList<DeviceInfo>, expected);
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackDeviceList);
        receive(0x8825, answerPayload(0, 0, deviceListBytes({device(1, "stale")})));
        lists.clear();

        connection_->sendGetDeviceList(kOpaque);
        receive(0x8825, answerPayload(kOpaque, 0, rest));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(lists.at(0).at(1).value<quint64>(), quint64(0));
        QCOMPARE(lists.at(0).at(2).value<QList<DeviceInfo>>(), expected);
        // Every answer replaces the stored list whole.
        QCOMPARE(connection_->getDeviceList(), expected);
    }

    void removalAnswer_data()
    {
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("rowsDeleted");
        QTest::newRow("removed") << quint64(0) << 1;
        QTest::newRow("refused") << kRefused << 0;
        QTest::newRow("other failure") << quint64(0x4000000000000001ULL) << 0;
    }

    void removalAnswer()
    {
        QFETCH(quint64, result);
        QFETCH(int, rowsDeleted);
        QSignalSpy removals(connection_.get(), &FrontendConnectionInterface::callbackDeviceRemoved);
        connection_->sendRemoveDevice(7, kOpaque);
        receive(0x8826, answerPayload(kOpaque, result));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
        QCOMPARE(removals.size(), 1);
        QCOMPARE(removals.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(removals.at(0).at(1).value<quint64>(), result);
        QCOMPARE(removals.at(0).at(2).toInt(), rowsDeleted);
    }

    void renameAnswerAndALateOne()
    {
        QSignalSpy renames(connection_.get(), &FrontendConnectionInterface::callbackCurrentDeviceNameUpdatedWithResult);
        connection_->sendUpdateCurrentDeviceName(kOpaque, "desk");
        receive(0x8824, answerPayload(kOpaque, 0));
        // An answer without a waiting request is still reported; a short one gives zeros.
        receive(0x8824, hex("8000000000000005"));
        QCOMPARE(renames.size(), 2);
        QCOMPARE(renames.at(0).at(0).value<quint64>(), kOpaque);
        QCOMPARE(renames.at(0).at(1).value<quint64>(), quint64(0));
        QCOMPARE(renames.at(1).at(0).value<quint64>(), kOpaque);
        QCOMPARE(renames.at(1).at(1).value<quint64>(), quint64(0));
        QVERIFY(!connection_->hasWatchDog(kOpaque));
    }

    void lostConnectionGivesTheDefaults()
    {
        QSignalSpy lists(connection_.get(), &FrontendConnectionInterface::callbackDeviceList);
        QSignalSpy removals(connection_.get(), &FrontendConnectionInterface::callbackDeviceRemoved);
        connection_->sendGetDeviceList(kOpaque);
        connection_->sendRemoveDevice(7, kOpaque + 1);
        connection_->onTcpSocketStateChanged(QAbstractSocket::UnconnectedState);
        QCOMPARE(lists.size(), 1);
        QCOMPARE(lists.at(0).at(1).value<quint64>(), ClientResultCode::kConnectionLost);
        QVERIFY(lists.at(0).at(2).value<QList<DeviceInfo>>().isEmpty());
        QCOMPARE(removals.size(), 1);
        QCOMPARE(removals.at(0).at(0).value<quint64>(), kOpaque + 1);
        QCOMPARE(removals.at(0).at(1).value<quint64>(), ClientResultCode::kConnectionLost);
        QCOMPARE(removals.at(0).at(2).toInt(), 0);
    }
};

ZORBEL_TEST(TstFrontendConnectionDevices)
#include "tst_frontend_connection_devices.moc"
