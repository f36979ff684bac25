/*
 * Runs the device list model over the device service and a fake devices API, and checks the rows,
 * the signals a view depends on and the values of the roles. The answers are set first with
 * tellCurrent and tellList; the model asks for the id and the list while it is being built, and
 * the answers come later through the event loop, so the tests wait before they look at rows. Where
 * a QAbstractItemModelTester is attached, it turns inconsistent inserts and removals into test
 * failures.
 */
#include "base/int64.h"
#include "device_kit.h"
#include "models/device_list_model.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace device_list_model_test {

using CoreApi::DeviceInfoData;
using Infos = QList<DeviceInfoData>;

// Differs from the ids the tests give to other devices, so a 42 among the shown ids can only mean
// that this device was not left out.
constexpr qint64 kListedThisDevice = 42;

// Reads the ids through index() and data() in row order, as a view would, so a comparison with the
// result checks the order as well as the content. An empty model gives an empty list.
QList<qint64> shownIds(const DeviceListModel &model)
{
    QList<qint64> ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.index(row, 0).data(DeviceListModel::Id).value<Int64>());
    return ids;
}

// Ids count up from first and the names carry them: numbered(10, 2) gives 10 "device 10" and 11
// "device 11".
Infos numbered(qint64 first, int count)
{
    Infos list;
    for (int id = 0; id < count; ++id)
        list.append(DeviceKit::info(first + id, "device %1"_s.arg(first + id)));
    return list;
}

// A model over the kit that is to show devices 1, 2 and 3 besides this one; the kit's service owns
// it.
DeviceListModel *showingDevicesOneToThree(DeviceKit &devices)
{
    // Both answers have to be in place before the model exists, because its constructor sends the
    // requests. Device 42 is not in the list, so none of the three is left out.
    devices.tellCurrent(kListedThisDevice);
    devices.tellList(numbered(1, 3));
    // The pointer is good for as long as the kit that was passed in, so a caller has to keep that
    // kit alive while it uses the model.
    return new DeviceListModel(&devices.service);
}

} // namespace device_list_model_test

using namespace device_list_model_test;

// Makes the list type known to the meta-type system, so that addColumn and QFETCH can carry it in
// a table.
Q_DECLARE_METATYPE(Infos)

// The other devices of the account over the device service and the fake devices API: this device
// left out whichever answer comes first, lists that repeat or replace the rows, removals, the roles.
class TstDeviceListModel : public QObject
{
    Q_OBJECT

private slots:
    // Signals queued between threads need their argument types registered, and the fake answers
    // from a thread of its own, so this comes before the first test.
    void initTestCase() { CoreApi::DevicesGeneratedInterface::registerMetaTypes(); }

    void thisDeviceLeftOut_data()
    {
        QTest::addColumn<bool>("idFirst");
        QTest::addColumn<Infos>("list");
        QTest::addColumn<QList<qint64>>("shown");
        // This device stands in the middle, so leaving it out has to close the gap and keep the
        // order: 7, 42, 9 becomes 7, 9.
        const Infos three {DeviceKit::info(7, "Phone"_s), DeviceKit::info(kListedThisDevice, "Laptop"_s),
                           DeviceKit::info(9, "Tablet"_s)};
        QTest::newRow("id before the list") << true << three << QList<qint64> {7, 9};
        QTest::newRow("id after the list") << false << three << QList<qint64> {7, 9};
        Infos twice = three;
        // The list is now 7, 42, 9, 42. Code that stopped at the first match would leave a 42 in
        // the last row.
        twice.append(DeviceKit::info(kListedThisDevice, "Laptop"_s));
        QTest::newRow("listed twice, id first") << true << twice << QList<qint64> {7, 9};
        QTest::newRow("listed twice, id after") << false << twice << QList<qint64> {7, 9};
        QTest::newRow("only this device")
            << false << Infos {DeviceKit::info(kListedThisDevice, "Laptop"_s)} << QList<qint64> {};
        // Ids the interface would not give still make rows.
        QTest::newRow("ids 0 and negative")
            << true << Infos {DeviceKit::info(0, "zero"_s), DeviceKit::info(-3, "neg"_s)} << QList<qint64> {0, -3};
        Infos many = numbered(1000, 500);
        // Goes in after ids 1000 to 1249, so there are 250 others on either side: 501 entries come
        // in, and 1000 to 1499 must come out without a gap.
        many.insert(250, DeviceKit::info(kListedThisDevice, "Laptop"_s));
        QList<qint64> manyIds;
        for (int id = 1000; id < 1500; ++id)
            manyIds.append(id);
        QTest::newRow("500 others") << false << many << manyIds;
    }

    void thisDeviceLeftOut()
    {
        QFETCH(bool, idFirst);
        QFETCH(Infos, list);
        QFETCH(QList<qint64>, shown);
        DeviceKit devices;
        devices.tellCurrent(kListedThisDevice);
        devices.tellList(list);
        // The held call is the one that has to answer last: with idFirst the list waits while the
        // id gets through, otherwise the id waits.
        const QString held = idFirst ? "requestDeviceList"_s : "currentDevice"_s;
        devices.devices_->hold(held);
        // The spies are connected before the model is built, since its constructor already sends
        // both requests and the first answer must be counted.
        QSignalSpy current(&devices.service, &IDeviceService::currentDeviceId);
        QSignalSpy listed(&devices.service, &IDeviceService::deviceList);
        DeviceListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_COMPARE(idFirst ? current.count() : listed.count(), 1);
        // The other answer can come before the held call reached the fake's thread.
        QTRY_COMPARE(devices.devices_->callCount(held), 1);
        // The answer has to fit the held call: a list for requestDeviceList, a single id for
        // currentDevice. The result 1 says that one waiting call was answered.
        QCOMPARE(devices.devices_->releaseHeld(held,
                                               idFirst
                                                   ? DeviceKit::listAnswer(list)
                                                   : QVariantList {QVariant::fromValue<long long>(kListedThisDevice)}),
                 1);
        // One answer of each kind is expected, so a sum of 2 means both are in. The rows can't be
        // judged earlier, because until then the model may not know which device to leave out.
        QTRY_COMPARE(current.count() + listed.count(), 2);
        QCOMPARE(shownIds(model), shown);
        QCOMPARE(model.property("count").toInt(), shown.size());
        devices.kit.settle();
    }

    // The same list again, whoever asked for it, changes nothing a view sees.
    void anEqualListIsIgnored()
    {
        DeviceKit devices;
        devices.tellCurrent(kListedThisDevice);
        // The answer has two devices and the model one row, so comparing the raw answer with the
        // rows would take each repeat for a change.
        devices.tellList(
            {DeviceKit::info(7, "Phone"_s, "10.0.0.7"_s, 3), DeviceKit::info(kListedThisDevice, "Laptop"_s)});
        DeviceListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy counted(&model, &DeviceListModel::countChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy listed(&devices.service, &IDeviceService::deviceList);
        QTRY_COMPARE(listed.count(), 1);
        // Asked at the service and not by the model, yet the model hears the answer too, since the
        // service's signal goes to whoever is connected.
        devices.service.requestDeviceList();
        QTRY_COMPARE(listed.count(), 2);
        QCOMPARE(shownIds(model), QList<qint64> {7});
        // The single change and the single insertion belong to the first fill. The repeat adds
        // none, and the zero removals show that the rows were not rebuilt with equal content.
        QCOMPARE(counted.count(), 1);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(removed.count(), 0);
        devices.kit.settle();
    }

    // A different list: views see every old row go, then the new ones come from row 0.
    void aNewListReplacesTheRows()
    {
        DeviceKit devices;
        DeviceListModel &model = *showingDevicesOneToThree(devices);
        // Declared after the kit, so it is destroyed before the kit's service takes the model with
        // it.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 3; }));
        // The spies start once the first three rows are in, so their counts cover the replacement
        // alone.
        QSignalSpy counted(&model, &DeviceListModel::countChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // This changes what the fake will answer from now on; the model sees nothing of it until
        // the list is requested again.
        devices.tellList(numbered(10, 2));
        devices.service.requestDeviceList();
        // Going from 3 rows to 2 counts as one change, although it is made of a removal and an
        // insertion.
        QTRY_COMPARE(counted.count(), 1);
        QCOMPARE(shownIds(model), (QList<qint64> {10, 11}));
        QCOMPARE(removed.count(), 1);
        // The arguments of rowsRemoved and rowsInserted are the parent, the first and the last
        // row. Removing 0 to 2 covers the three old rows, and inserting 0 to 1 the two new ones.
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(removed.first().at(2).toInt(), 2);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 1);
        QCOMPARE(model.property("count").toInt(), 2);
        devices.kit.settle();
    }

    void removal_data()
    {
        QTest::addColumn<qlonglong>("id");
        QTest::addColumn<QList<qint64>>("shown");
        // Serves for two checks: one removed row means one countChanged and one rowsRemoved, no
        // removed row means neither.
        QTest::addColumn<int>("countChanges");
        QTest::newRow("listed") << 2LL << QList<qint64> {1, 3} << 1;
        QTest::newRow("not listed") << 99LL << QList<qint64> {1, 2, 3} << 0;
        // The service reports this removal like the others, but 42 has no row, so the model has
        // nothing to take out.
        QTest::newRow("this device") << kListedThisDevice << QList<qint64> {1, 2, 3} << 0;
    }

    void removal()
    {
        QFETCH(qlonglong, id);
        QFETCH(QList<qint64>, shown);
        QFETCH(int, countChanges);
        DeviceKit devices;
        DeviceListModel &model = *showingDevicesOneToThree(devices);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(QTest::qWaitFor([&] { return model.rowCount() == 3; }));
        QSignalSpy counted(&model, &DeviceListModel::countChanged);
        QSignalSpy removedRows(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy removed(&devices.service, &IDeviceService::deviceRemoved);
        // No answer was set for the removal; the fake then reports success, which is why
        // deviceRemoved is awaited for all three ids.
        devices.service.requestRemoveDevice(id);
        // Waited for even where nothing should change: without it, the checks for no change could
        // pass before the answer had arrived.
        QTRY_COMPARE(removed.count(), 1);
        QCOMPARE(shownIds(model), shown);
        QCOMPARE(counted.count(), countChanges);
        QCOMPARE(removedRows.count(), countChanges);
        devices.kit.settle();
    }

    void roles_data()
    {
        QTest::addColumn<int>("role");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("logged");
        // The test gives DeviceKit::info no time, so this has to equal the time the kit fills in
        // by default.
        const QDateTime registered = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        QTest::newRow("id") << int(DeviceListModel::Id) << QVariant::fromValue(Int64(7)) << false;
        QTest::newRow("ip") << int(DeviceListModel::Ip) << QVariant("not an address"_s) << false;
        // The record holds platform code 3; the model hands out the translated system as a plain
        // int, not the raw code.
        QTest::newRow("os") << int(DeviceListModel::Os) << QVariant(int(Device::Os::Android)) << false;
        // Markup in a name comes back as it was received, so a view that must not render it has to
        // see to that itself.
        QTest::newRow("name") << int(DeviceListModel::Name) << QVariant("<b>Phone</b>"_s) << false;
        QTest::newRow("registered") << int(DeviceListModel::Registered) << QVariant(registered) << false;
        // Invalid is a role the model knows: it gives an empty variant in silence, while 300 and
        // Qt's own DisplayRole also log a warning.
        QTest::newRow("invalid") << int(DeviceListModel::Invalid) << QVariant() << false;
        QTest::newRow("300") << 300 << QVariant() << true;
        QTest::newRow("display") << int(Qt::DisplayRole) << QVariant() << true;
    }

    void roles()
    {
        QFETCH(int, role);
        QFETCH(QVariant, value);
        QFETCH(bool, logged);
        DeviceKit devices;
        devices.tellCurrent(kListedThisDevice);
        devices.tellList({DeviceKit::info(7, "<b>Phone</b>"_s, "not an address"_s, 3)});
        DeviceListModel model;
        QTRY_COMPARE(model.rowCount(), 1);
        if (logged)
            QTest::ignoreMessage(QtWarningMsg, "intToRole Role not in range!");
        const QVariant got = model.index(0, 0).data(role);
        QCOMPARE(got.isValid(), value.isValid());
        // Int64 is unwrapped and compared as a number, because comparing variants that hold a
        // custom type depends on how that type was registered.
        if (value.userType() == qMetaTypeId<Int64>())
            QCOMPARE(got.value<Int64>().value(), value.value<Int64>().value());
        else
            QCOMPARE(got, value);
        const QHash<int, QByteArray> names {{DeviceListModel::Id, "id"},
                                            {DeviceListModel::Ip, "ip"},
                                            {DeviceListModel::Os, "os"},
                                            {DeviceListModel::Name, "name"},
                                            {DeviceListModel::Registered, "registered"}};
        // The whole hash is compared, so a name added for Invalid or left over from Qt's default
        // roles would fail here as well.
        QCOMPARE(model.roleNames(), names);
        // Past the last row, nothing and no line.
        QVERIFY(!model.index(0, 0).data(DeviceListModel::Name).isNull());
        QVERIFY(!model.data(model.index(1, 0), DeviceListModel::Name).isValid());
        devices.kit.settle();
    }

    // Without a device service the model says so twice and stays empty.
    void withoutService()
    {
        // The root has to be in place before the model is built, because the model looks for the
        // service in its constructor; both critical lines come from there.
        const ScopedClientRoot root(DeviceKit::sourcesFor(nullptr));
        QTest::ignoreMessage(QtCriticalMsg, "makeConnections Device service isn't available");
        QTest::ignoreMessage(QtCriticalMsg, "initModel Device service isn't available");
        DeviceListModel model;
        QCOMPARE(model.rowCount(), 0);
    }
};

ZORBEL_TEST(TstDeviceListModel)
#include "tst_device_list_model.moc"
