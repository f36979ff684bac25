/*
 * Checks how the devices controller turns the model's records and results into what the
 * application receives. A scripted model keeps the continuation of each request, so a test first
 * calls the controller, then looks at what reached the model, and then calls the continuation to
 * play the server's answer. The delegates are direct and everything stays on the test's thread, so
 * an answer has arrived when that call returns. The last test leaves the scripted model aside and
 * asks the devices area of a running core.
 */
#include "service_core_fixture.h"
#include "test_registry.h"

#include "core/controllers/devices_controller.h"
#include "core/models/device_model/device_model_interface.h"

#include <QtTest>

#include <memory>

using CoreApi::DeviceInfoData;
using CoreApi::DeviceListResult;
using CoreApi::DeviceRemoveResult;
using CoreApi::DevicesController;
using CoreApi::UpdateDeviceNameResult;
using zorbel::test::ServiceCoreFixture;

namespace {

// Wider than 32 bits, so a hash narrowed to an int on its way would no longer match. It is
// positive as a signed and as an unsigned 64-bit number, and compares equal in both.
constexpr qint64 kCurrent = 0x1234567890ABLL;

// The device model as the server would answer it: each request keeps its continuation for the
// test to answer; the current device is kCurrent.
class ScriptedDeviceModel : public CoreApi::DeviceModelInterface
{
public:
    ScriptedDeviceModel() : DeviceModelInterface(true) { }

    // Returns without an answer. The continuation stays after it has been called, which lets a
    // test complete the same request twice; a later request replaces it.
    void requestDeviceList(DeviceListContinuation continuation) override { list = std::move(continuation); }
    void requestRemoveDevice(quint64 deviceHash, DeviceRemoveContinuation continuation) override
    {
        removedHash = deviceHash;
        remove = std::move(continuation);
    }
    void requestUpdateDeviceName(const QString &name, UpdateDeviceNameContinuation continuation) override
    {
        newName = name;
        rename = std::move(continuation);
    }
    // The one question the model answers by itself, at once and without a continuation. The
    // controller learns from it which record is the current device.
    CoreApi::DeviceIdent createCurrentDeviceIdent() override
    {
        CoreApi::DeviceIdent ident;
        ident.deviceHash = kCurrent;
        return ident;
    }

    // Counts the kinds of request that have arrived, not the requests: two for the list still give
    // 1. Answering does not lower it, so 0 means that nothing was asked since the model was made.
    int requests() const { return int(bool(list)) + int(bool(remove)) + int(bool(rename)); }

    DeviceListContinuation list;
    DeviceRemoveContinuation remove;
    UpdateDeviceNameContinuation rename;
    quint64 removedHash = 0;
    QString newName;
};

// The defaults serve tests that care about one field. The registration time is fixed and in UTC,
// so the expected value does not depend on the machine's time zone.
DeviceInfo device(quint64 hash, const QByteArray &name = "d", const QByteArray &ip = "10.0.0.1", qint8 os = 1)
{
    DeviceInfo info;
    info.devHash = hash;
    info.name = name;
    info.ip = ip;
    info.os = os;
    info.registered = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    return info;
}

// The records carry unsigned hashes, but the application's data is compared as signed, hence the
// change of type between the two columns of the order test.
QList<qint64> hashesOf(const QList<DeviceInfoData> &list)
{
    QList<qint64> hashes;
    for (const DeviceInfoData &data : list)
        hashes.append(data.devHash);
    return hashes;
}

} // namespace

// The devices area over a device model that the test answers, on the test's thread.
class TstDevicesController : public QObject
{
    Q_OBJECT

    std::shared_ptr<ScriptedDeviceModel> model_;
    // Declared after the model, so it is destroyed before it.
    std::unique_ptr<DevicesController> controller_;

    // Asks for the list, lets the model answer with the records, and gives back what the
    // application receives.
    QList<DeviceInfoData> listed(const QList<DeviceInfo> &records, DeviceListResult result = DeviceListResult::Ok)
    {
        int answers = 0;
        // Starts as a result that no caller passes, so an answer that never came is not taken for
        // the expected one.
        DeviceListResult answered = DeviceListResult::UnknownError;
        QList<DeviceInfoData> list;
        controller_->requestDeviceList(
            DevicesController::DeviceListDelegate::direct([&](DeviceListResult r, const QList<DeviceInfoData> &l) {
                ++answers;
                answered = r;
                list = l;
            }));
        // Completes the request on the spot. The delegate writes to this function's locals, so the
        // answer has to come before it returns.
        model_->list(result, records);
        model_->list(result, records); // a second completion reaches no one
        // QCOMPARE cannot be used in a function that returns a value. A missing, repeated or
        // changed answer instead gives a list of one default record, which fails even the row that
        // expects an empty list.
        if (answers != 1 || answered != result)
            return {DeviceInfoData()};
        return list;
    }

private slots:
    // Qt Test calls this before each test function and each data row, so no kept continuation or
    // recorded name passes from one to the next.
    void init()
    {
        model_ = std::make_shared<ScriptedDeviceModel>();
        QVERIFY(model_->initialize());
        controller_ = std::make_unique<DevicesController>(nullptr, model_);
        QVERIFY(controller_->initialize());
    }

    void theCurrentDeviceComesFirst_data()
    {
        QTest::addColumn<QList<quint64>>("records");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("empty") << QList<quint64>() << QList<qint64>();
        QTest::newRow("current absent") << QList<quint64> {1, 2, 3} << QList<qint64> {1, 2, 3};
        // The current device moves to the head and the others keep their order: 1, 2, current
        // becomes current, 1, 2.
        QTest::newRow("current third") << QList<quint64> {1, 2, kCurrent} << QList<qint64> {kCurrent, 1, 2};
        QTest::newRow("current twice") << QList<quint64> {1, kCurrent, 2, kCurrent}
                                       << QList<qint64> {kCurrent, kCurrent, 1, 2};
    }

    void theCurrentDeviceComesFirst()
    {
        QFETCH(QList<quint64>, records);
        QFETCH(QList<qint64>, expected);
        QList<DeviceInfo> devices;
        // The name is the record's index, which tells apart two records with the same hash: in
        // "current twice" they are named "1" and "3".
        for (int i = 0; i < records.size(); ++i)
            devices.append(device(records.at(i), QByteArray::number(i)));
        const QList<DeviceInfoData> list = listed(devices);
        QCOMPARE(hashesOf(list), expected);
        // Two of the current hash: each went to the head in turn, so the later one leads.
        if (QTest::currentDataTag() == QByteArray("current twice"))
            QCOMPARE(list.first().name, QStringLiteral("3"));
    }

    void aFailedListIsPassedOnWithWhatTheModelGave()
    {
        // An error does not empty the list: the record that came with NetworkError still reaches
        // the application.
        QCOMPARE(hashesOf(listed({device(5)}, DeviceListResult::NetworkError)), QList<qint64> {5});
    }

    void textsAreCutAtTheirFirstZeroByte()
    {
        // The lengths are given because a QByteArray made from the literal alone would end at the
        // zero byte, and there would be nothing left to cut.
        const QList<DeviceInfoData> list
            = listed({device(9, QByteArray("B\xc3\xbcro\0hidden", 12), QByteArray("192.168.0.\xe9\0junk", 16))});
        QCOMPARE(list.size(), 1);
        // The two encodings differ. The name is read as UTF-8, where the bytes C3 BC make one
        // letter; the address is read as Latin-1, where the single byte E9 is a letter by itself.
        QCOMPARE(list.first().name, QStringLiteral("B\u00fcro"));
        QCOMPARE(list.first().ip, QStringLiteral("192.168.0.\u00e9"));
        QCOMPARE(list.first().registered, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
        QCOMPARE(list.first().devHash, qint64(9));
    }

    void thePlatformTable()
    {
        // Bytes 1 to 3 give 0 to 2, and 5 to 8 give 3 to 6. The 4 between them shares code 7 with
        // values outside the range, negative ones included.
        const QList<QPair<qint8, qint32>> table {{1, 0}, {2, 1}, {3, 2}, {5, 3}, {6, 4},  {7, 5},
                                                 {8, 6}, {4, 7}, {0, 7}, {9, 7}, {-1, 7}, {127, 7}};
        for (const auto &[serverByte, code] : table) {
            const QList<DeviceInfoData> list = listed({device(1, "d", "ip", serverByte)});
            QCOMPARE(list.size(), 1);
            QCOMPARE(list.first().os, code);
        }
    }

    void aRejectedRemovalAnswersInvalidIdWithTheHash()
    {
        QList<QPair<DeviceRemoveResult, long long>> answers;
        controller_->requestRemoveDevice(
            -42, DevicesController::DeviceRemovedDelegate::direct([&](DeviceRemoveResult r, long long h) {
                answers.append({r, h});
            }));
        // The hash crosses to the model as unsigned, where -42 is 18446744073709551574, and has to
        // come back to the delegate as -42.
        QCOMPARE(model_->removedHash, quint64(-42LL));
        model_->remove(DeviceRemoveResult::InvalidId);
        QCOMPARE(answers, (QList<QPair<DeviceRemoveResult, long long>> {{DeviceRemoveResult::InvalidId, -42}}));
    }

    void aRenameIsPassedOnUnchecked()
    {
        QList<UpdateDeviceNameResult> answers;
        controller_->updateDeviceName(
            QString(),
            DevicesController::DeviceNameDelegate::direct([&](UpdateDeviceNameResult r) { answers.append(r); }));
        QCOMPARE(model_->newName, QString());
        // Reaching the continuation shows that the empty name was passed on as a request and not
        // refused by the controller.
        model_->rename(UpdateDeviceNameResult::NetworkError);
        QCOMPARE(answers, QList<UpdateDeviceNameResult> {UpdateDeviceNameResult::NetworkError});
    }

    void theCurrentDeviceIsAnsweredWithoutARequest()
    {
        QList<long long> answers;
        controller_->currentDevice(
            DevicesController::DeviceCurrentDelegate::direct([&](long long hash) { answers.append(hash); }));
        QCOMPARE(answers, QList<long long> {kCurrent});
        QCOMPARE(model_->requests(), 0);
    }

    // The core's area answers this device's hash as its device model makes it.
    void theCoreHandsOutItsDevicesArea()
    {
        ServiceCoreFixture *fixture = ServiceCoreFixture::instance();
        QVERIFY2(fixture, qPrintable(ServiceCoreFixture::failure()));
        const auto devices = fixture->core()->createDeviceManager();
        QVERIFY(devices && devices->isInitialized());
        const auto model = fixture->member<CoreApi::DeviceModelInterface>("deviceModel_");
        QVERIFY(model);
        QList<long long> answers;
        qint64 expected = -1;
        // Both hashes are taken on the core's thread. The delegate is direct, so its answer is in
        // the list before the call ends and can be compared on the test's thread.
        fixture->onCoreThread([&] {
            expected = model->createCurrentDeviceIdent().deviceHash;
            devices->currentDevice(
                DevicesController::DeviceCurrentDelegate::direct([&](long long hash) { answers.append(hash); }));
        });
        QCOMPARE(answers, QList<long long> {expected});
    }
};

ZORBEL_TEST(TstDevicesController)
#include "tst_devices_controller.moc"
