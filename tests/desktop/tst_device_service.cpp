/*
 * Checks the Device record and the service that turns the core's answers into records, ids and
 * error texts. The tests of the record and of the platform codes need no core. Most of the others
 * set the fake's answer with tell, hand the service a function that returns the API object, send
 * one request and wait for the signal of success or of failure. Without a core the function
 * returns null and the outcome is there when the request returns, so nothing is waited for.
 */
#include "desktop_test_kit.h"
#include "services/device_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace device_service_test {

using CoreApi::DeviceInfoData;
using CoreApi::DeviceListResult;
using CoreApi::DeviceRemoveResult;

// A fixed time in UTC, shared by the raw records and the expected ones, so a difference between
// them has to come from another field.
const QDateTime kRegistered = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// Takes the name before the address, the other way round from the constructor of Device, and the
// system as the core's raw platform code rather than a Device::Os.
DeviceInfoData info(qint64 id, const QString &name, const QString &ip, int os)
{
    DeviceInfoData data;
    data.devHash = id;
    data.name = name;
    data.ip = ip;
    data.os = os;
    data.registered = kRegistered;
    return data;
}

} // namespace device_service_test

using namespace device_service_test;

// Lets a table row carry a function that changes a device, since QVariant has to know the type
// before it can hold it.
Q_DECLARE_METATYPE(std::function<void(Device &)>)

// The device record, and the account's devices through the service over the fake devices API:
// the list as records, this device's id, removal, the texts of refusals, and the answers while the
// core is not started.
class TstDeviceService : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy keeps signal arguments as variants and looks their types up by name, so the list
    // type has to be registered before a spy on deviceList is made.
    void initTestCase() { qRegisterMetaType<QList<Device>>("QList<Device>"); }

    void defaultDevice()
    {
        const Device device;
        QCOMPARE(device.id(), qint64(0));
        QVERIFY(device.ip().isEmpty());
        QVERIFY(device.name().isEmpty());
        QCOMPARE(device.os(), Device::Os::Unknown);
        QVERIFY(!device.registered().isValid());
        // Two devices without a valid registration time still count as equal. Both operators are
        // checked, as either could be wrong on its own.
        QVERIFY(device == Device());
        QVERIFY(!(device != Device()));
    }

    // Any one field that differs makes two devices differ; the constructor's order is the
    // address before the name before the system.
    void oneFieldDiffers_data()
    {
        QTest::addColumn<std::function<void(Device &)>>("change");
        QTest::newRow("address only") << std::function<void(Device &)>([](Device &d) { d.setIp("10.0.0.2"_s); });
        QTest::newRow("id") << std::function<void(Device &)>([](Device &d) { d.setId(8); });
        QTest::newRow("name") << std::function<void(Device &)>([](Device &d) { d.setName("Other"_s); });
        QTest::newRow("system") << std::function<void(Device &)>([](Device &d) { d.setOs(Device::Os::Mac); });
        // One second is enough to make two registrations differ.
        QTest::newRow("registered") << std::function<void(Device &)>(
            [](Device &d) { d.setRegistered(kRegistered.addSecs(1)); });
    }

    void oneFieldDiffers()
    {
        QFETCH(std::function<void(Device &)>, change);
        const Device device(7, QStringLiteral("10.0.0.1"), QStringLiteral("Laptop"), Device::Os::Linux, kRegistered);
        // The address and the name are both strings, so swapping them in the constructor call
        // would still compile; reading both back catches that.
        QCOMPARE(device.ip(), QStringLiteral("10.0.0.1"));
        QCOMPARE(device.name(), QStringLiteral("Laptop"));
        Device other = device;
        // The copy is equal before the change, so the difference afterwards comes from the one
        // field that the row sets.
        QVERIFY(other == device);
        change(other);
        QVERIFY(other != device);
        QVERIFY(!(other == device));
    }

    // The same instant in another zone is the same registration.
    void sameInstantIsEqual()
    {
        const Device utc(7, {}, {}, Device::Os::Linux, kRegistered);
        // toLocalTime() changes how the time is expressed but not the instant, and QDateTime
        // compares instants. A comparison of the formatted texts would fail wherever the local
        // zone is not UTC.
        const Device local(7, {}, {}, Device::Os::Linux, kRegistered.toLocalTime());
        QVERIFY(utc == local);
    }

    void platformCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<Device::Os>("os");
        // The codes don't map one to one: 0 and 6 both give Linux, 4 and 5 both give Ios. Codes
        // outside 0 to 6, negative ones included, give Unknown, so converting a code straight into
        // the enumeration would be wrong.
        QTest::newRow("0") << 0 << Device::Os::Linux;
        QTest::newRow("1") << 1 << Device::Os::Windows;
        QTest::newRow("2") << 2 << Device::Os::Mac;
        QTest::newRow("3") << 3 << Device::Os::Android;
        QTest::newRow("4") << 4 << Device::Os::Ios;
        QTest::newRow("5") << 5 << Device::Os::Ios;
        QTest::newRow("6") << 6 << Device::Os::Linux;
        QTest::newRow("7") << 7 << Device::Os::Unknown;
        QTest::newRow("-1") << -1 << Device::Os::Unknown;
    }

    void platformCodes()
    {
        QFETCH(int, code);
        QFETCH(Device::Os, os);
        QCOMPARE(DeviceService::osFromPlatformCode(code), os);
    }

    // The core's list in its order, each device made a record.
    void listInTheCoresOrder()
    {
        FakeCoreKit kit;
        auto devices = kit.devicesManager();
        // The raw codes are 0, 5 and 7, and the last device has no address, so the list covers a
        // plain code, a doubled one and an unknown one.
        const QList<DeviceInfoData> list {info(11, QStringLiteral("This laptop"), QStringLiteral("127.0.0.1"), 0),
                                          info(22, QStringLiteral("Phone"), QStringLiteral("10.1.2.3"), 5),
                                          info(33, QStringLiteral("Toaster"), QString(), 7)};
        devices->tell(QStringLiteral("requestDeviceList"),
                      {QVariant::fromValue(DeviceListResult::Ok), QVariant::fromValue(list)});
        // The service is given a function that returns the API object, not the object itself; the
        // lambda holds the pointer by value.
        DeviceService service([devices] { return devices; });
        QSignalSpy listed(&service, &IDeviceService::deviceList);
        service.requestDeviceList();
        QTRY_COMPARE(listed.count(), 1);
        const auto got = listed.first().first().value<QList<Device>>();
        // Code 5 has become Ios and 7 has become Unknown. A device with an unknown system or an
        // empty address keeps its place and is not dropped.
        QCOMPARE(got,
                 (QList<Device> {Device(11, "127.0.0.1"_s, "This laptop"_s, Device::Os::Linux, kRegistered),
                                 Device(22, "10.1.2.3"_s, "Phone"_s, Device::Os::Ios, kRegistered),
                                 Device(33, {}, "Toaster"_s, Device::Os::Unknown, kRegistered)}));
        kit.settle();
    }

    void emptyListIsAList()
    {
        FakeCoreKit kit;
        auto devices = kit.devicesManager();
        DeviceService service([devices] { return devices; });
        QSignalSpy listed(&service, &IDeviceService::deviceList);
        QSignalSpy failed(&service, &IDeviceService::deviceListError);
        // No answer was set, and the fake then reports success with an empty list.
        service.requestDeviceList();
        QTRY_COMPARE(listed.count(), 1);
        // An account without devices comes as a list with no entries, not as an error, so a screen
        // can tell it from a failed request.
        QVERIFY(listed.first().first().value<QList<Device>>().isEmpty());
        QCOMPARE(failed.count(), 0);
        kit.settle();
    }

    void listRefused_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown") << 1 << "Unknown error."_s;
        QTest::newRow("network") << 2 << "Network error."_s;
        // A result that has no text of its own falls back to the unknown error instead of an empty
        // text.
        QTest::newRow("outside the list") << 9 << "Unknown error."_s;
    }

    void listRefused()
    {
        QFETCH(int, result);
        QFETCH(QString, text);
        FakeCoreKit kit;
        auto devices = kit.devicesManager();
        // A refusal carries a list argument as well. The service must go by the result and not
        // pass that empty list on, which would look like an account without devices.
        devices->tell(QStringLiteral("requestDeviceList"),
                      {QVariant::fromValue(DeviceListResult(result)), QVariant::fromValue(QList<DeviceInfoData>())});
        DeviceService service([devices] { return devices; });
        QSignalSpy listed(&service, &IDeviceService::deviceList);
        QSignalSpy failed(&service, &IDeviceService::deviceListError);
        service.requestDeviceList();
        // Waits for the failure first; when it is in, the answer has been handled, so a list count
        // of 0 is final.
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.first().first().toString(), text);
        QCOMPARE(listed.count(), 0);
        kit.settle();
    }

    // The id goes to the core as given, whatever it is; the answer's id is the one reported.
    void removal_data()
    {
        QTest::addColumn<qlonglong>("id");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        // An empty error text marks the row that expects success; the test picks its check by it.
        QTest::newRow("removed") << 22LL << 0 << QString();
        QTest::newRow("id 0") << 0LL << 1 << "Invalid ID."_s;
        QTest::newRow("negative id") << -5LL << 1 << "Invalid ID."_s;
        QTest::newRow("unknown id") << 987654321LL << 1 << "Invalid ID."_s;
        QTest::newRow("unknown error") << 22LL << 2 << "Unknown error."_s;
        // Removals number their results differently from lists: the network error is 3 here and 2
        // in listRefused_data, so the two can't share one mapping.
        QTest::newRow("network") << 22LL << 3 << "Network error."_s;
        QTest::newRow("outside the list") << 22LL << 4 << "Unknown error."_s;
    }

    void removal()
    {
        QFETCH(qlonglong, id);
        QFETCH(int, result);
        QFETCH(QString, error);
        FakeCoreKit kit;
        auto devices = kit.devicesManager();
        // The scripted answer repeats the id of the request, so the id that deviceRemoved reports
        // can be compared with it.
        devices->tell(QStringLiteral("requestRemoveDevice"),
                      {QVariant::fromValue(DeviceRemoveResult(result)), QVariant::fromValue<long long>(id)});
        DeviceService service([devices] { return devices; });
        QSignalSpy removed(&service, &IDeviceService::deviceRemoved);
        QSignalSpy failed(&service, &IDeviceService::deviceRemovedError);
        service.requestRemoveDevice(id);
        // The sum works for rows of both kinds: exactly one of the two signals is expected for one
        // request.
        QTRY_COMPARE(removed.count() + failed.count(), 1);
        // The id must reach the API unchanged. Filtering 0 or -5 in the service would leave no
        // call to look at.
        QCOMPARE(devices->calls(QStringLiteral("requestRemoveDevice")).first().arguments, QVariantList {id});
        if (error.isEmpty()) {
            QCOMPARE(removed.first().first().toLongLong(), id);
        } else {
            QCOMPARE(failed.first().first().toString(), error);
        }
        kit.settle();
    }

    void currentDevice()
    {
        FakeCoreKit kit;
        auto devices = kit.devicesManager();
        // A value set by the test, so an id left at its default can't pass for the answer.
        devices->tell(QStringLiteral("currentDevice"), {QVariant::fromValue(4242LL)});
        DeviceService service([devices] { return devices; });
        QSignalSpy current(&service, &IDeviceService::currentDeviceId);
        service.requestCurrentDeviceId();
        QTRY_COMPARE(current.count(), 1);
        QCOMPARE(current.first().first().toLongLong(), 4242LL);
        kit.settle();
    }

    // No core: each request writes its critical line; the list and the removal answer with the
    // network's text at once, so the screen that asked does not wait.
    void withoutCore_data()
    {
        // The method's name does two jobs: it selects the request to make and begins the critical
        // line that is expected.
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("listError");
        QTest::addColumn<QString>("removeError");
        QTest::newRow("list") << "requestDeviceList"_s
                              << "Network error."_s << QString();
        QTest::newRow("removal") << "requestRemoveDevice"_s << QString() << "Network error."_s;
        // Both texts are empty because this request has no failure signal to check: without a core
        // it just writes its line.
        QTest::newRow("current device") << "requestCurrentDeviceId"_s << QString() << QString();
    }

    void withoutCore()
    {
        QFETCH(QString, request);
        QFETCH(QString, listError);
        QFETCH(QString, removeError);
        // The return type is spelled out by the null pointer itself; a bare nullptr would not give
        // the lambda the pointer type that the service's function returns.
        DeviceService service([] { return std::shared_ptr<CoreApi::DevicesGeneratedInterface>(); });
        QSignalSpy listed(&service, &IDeviceService::deviceList);
        QSignalSpy listFailed(&service, &IDeviceService::deviceListError);
        QSignalSpy current(&service, &IDeviceService::currentDeviceId);
        QSignalSpy removed(&service, &IDeviceService::deviceRemoved);
        QSignalSpy removeFailed(&service, &IDeviceService::deviceRemovedError);
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(request + QStringLiteral(" Device manager not available")));
        // The removal needs an id, so it is called directly. The other two take no arguments and
        // are invoked by name; the direct connection runs them inside the call, and QVERIFY fails
        // if the name can't be invoked.
        if (request == QLatin1String("requestRemoveDevice"))
            service.requestRemoveDevice(22);
        else
            QVERIFY(QMetaObject::invokeMethod(&service, qPrintable(request), Qt::DirectConnection));
        // Counted right after the call, without an event loop, which proves that the failure was
        // sent before the request returned.
        QCOMPARE(listFailed.count(), listError.isEmpty() ? 0 : 1);
        if (!listError.isEmpty())
            QCOMPARE(listFailed.first().first().toString(), listError);
        QCOMPARE(removeFailed.count(), removeError.isEmpty() ? 0 : 1);
        if (!removeError.isEmpty())
            QCOMPARE(removeFailed.first().first().toString(), removeError);
        // None of the three success signals may come, for otherwise a screen would take a missing
        // core for an answer.
        QCOMPARE(listed.count() + current.count() + removed.count(), 0);
    }
};

ZORBEL_TEST(TstDeviceService)
#include "tst_device_service.moc"
