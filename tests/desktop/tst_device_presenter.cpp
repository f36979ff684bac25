/*
 * Checks the presenter of this device: when it asks the service, which change signals follow and
 * in what order, and how removals and refusals are passed on. Reading a property is what sends the
 * request: the read returns the value known so far, and the answer arrives later by a signal of
 * the service. The tests set the fake's answers, build presenters, read and then wait. The
 * presenters and list models of a test listen to the same service, so an answer that one of them
 * asked for can reach the others too.
 */
#include "device_kit.h"
#include "models/device_list_model.h"
#include "presenters/device_presenter.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace device_presenter_test {

using CoreApi::DeviceInfoData;

constexpr qint64 kPresentedDevice = 42;
const QDateTime kPresentedRegistered = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// The presenter's change signals that the action makes, in the order they came.
QStringList changesOf(const std::function<void()> &action, DevicePresenter &presenter)
{
    // Holds just what is signalled while the action runs, so an action that expects answers has to
    // wait for them itself before it returns.
    QStringList changes;
    QList<QMetaObject::Connection> connections;
    // Generic because the signals differ in their pointer types. The name is captured by value,
    // since the parameter ends with the call, and the list by reference, so that the slots fill
    // the one that is returned.
    const auto track = [&](auto signal, const QString &name) {
        connections << QObject::connect(&presenter, signal, [&changes, name] { changes << name; });
    };
    track(&DevicePresenter::idChanged, "id"_s);
    track(&DevicePresenter::ipChanged, "ip"_s);
    track(&DevicePresenter::osChanged, "os"_s);
    track(&DevicePresenter::nameChanged, "name"_s);
    track(&DevicePresenter::registeredChanged, "registered"_s);
    action();
    // The slots refer to the local list, so they must be gone before the function returns; a later
    // signal of the presenter would otherwise write into a list that no longer belongs to them.
    for (const auto &connection : connections)
        QObject::disconnect(connection);
    return changes;
}

} // namespace device_presenter_test

using namespace device_presenter_test;

// This device through the presenter over the device service and the fake devices API: lazy reads,
// lists before and after the id, and removals, which reach every presenter and list model while a
// refusal reaches only the presenter that asked.
class TstDevicePresenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreApi::DevicesGeneratedInterface::registerMetaTypes(); }

    // Each read before the answer asks again; the answers change the id once.
    void idReadsAskUntilKnown()
    {
        DeviceKit devices;
        // With the answer held back the id stays unknown during the three reads, however fast the
        // fake is.
        devices.devices_->hold("currentDevice"_s);
        DevicePresenter presenter;
        QSignalSpy changed(&presenter, &DevicePresenter::idChanged);
        // An id of 0 means not known yet. These reads return it at once and send one request
        // apiece, which makes three waiting calls.
        for (int read = 0; read < 3; ++read)
            QCOMPARE(presenter.id().value(), qint64(0));
        QTRY_COMPARE(devices.devices_->callCount("currentDevice"_s), 3);
        // Answers the three waiting calls together, with the same id.
        QCOMPARE(devices.devices_->releaseHeld("currentDevice"_s, {QVariant::fromValue<long long>(kPresentedDevice)}),
                 3);
        // The first answer moves the id from 0 to 42; the other two bring the value that is
        // already there and must stay silent.
        QTRY_COMPARE(changed.count(), 1);
        QTRY_COMPARE(presenter.id().value(), kPresentedDevice);
        // The reads above that found the id known sent no request, so the count is still 3.
        QCOMPARE(devices.devices_->callCount("currentDevice"_s), 3);
        QCOMPARE(changed.count(), 1);
        devices.kit.settle();
    }

    // The record is filled whichever of the id and the list comes first; the four fields change
    // in this order, the id on its own.
    void recordFilledInEitherOrder_data()
    {
        QTest::addColumn<bool>("listFirst");
        QTest::newRow("list before the id") << true;
        QTest::newRow("id before the list") << false;
    }

    void recordFilledInEitherOrder()
    {
        QFETCH(bool, listFirst);
        DeviceKit devices;
        // This device comes second, so a presenter that took the first entry instead of looking
        // for its id would show "Phone".
        devices.tellList(
            {DeviceKit::info(7, "Phone"_s, "10.0.0.7"_s, 3),
             DeviceKit::info(kPresentedDevice, "Linux Test Box"_s, "127.0.0.1"_s, 0, kPresentedRegistered)});
        // The id has to wait in both rows: in one until the list is in, in the other until its
        // call has been seen.
        devices.devices_->hold("currentDevice"_s);
        DevicePresenter presenter;
        QSignalSpy listed(&devices.service, &IDeviceService::deviceList);
        QStringList changes;
        if (listFirst) {
            changes = changesOf(
                [&] {
                    // This read sends the list request and returns an empty name, as there is no
                    // record yet.
                    QCOMPARE(presenter.name(), QString());
                    // The list arrives while the id is unknown, so no record can be chosen from
                    // it. It still has to serve later, since the count of list requests at the end
                    // allows just one.
                    QVERIFY(QTest::qWaitFor([&] { return listed.count() == 1; }));
                    devices.devices_->releaseHeld("currentDevice"_s,
                                                  {QVariant::fromValue<long long>(kPresentedDevice)});
                    // The predicate calls id(), which asks again while the id is unknown, so the
                    // number of currentDevice calls is not checked here.
                    QVERIFY(QTest::qWaitFor([&] { return presenter.id().value() == kPresentedDevice; }));
                },
                presenter);
        } else {
            changes = changesOf(
                [&] {
                    QCOMPARE(presenter.id().value(), qint64(0));
                    // The call has to reach the fake before it can be released; releasing earlier
                    // would find nothing waiting.
                    QVERIFY(QTest::qWaitFor([&] { return devices.devices_->callCount("currentDevice"_s) == 1; }));
                    devices.devices_->releaseHeld("currentDevice"_s,
                                                  {QVariant::fromValue<long long>(kPresentedDevice)});
                    QVERIFY(QTest::qWaitFor([&] { return presenter.id().value() == kPresentedDevice; }));
                    // The id alone brings no record. This first read of a field is what sends the
                    // list request, so the list can't arrive before the id in this branch.
                    QCOMPARE(presenter.name(), QString());
                    QVERIFY(QTest::qWaitFor([&] { return listed.count() == 1; }));
                },
                presenter);
        }
        // The same five names in both orders: the id is announced first even when the list was
        // there before it, because the record is picked by the id.
        QCOMPARE(changes, QStringList({"id"_s, "ip"_s, "os"_s, "name"_s, "registered"_s}));
        QCOMPARE(presenter.name(), "Linux Test Box"_s);
        QCOMPARE(presenter.ip(), "127.0.0.1"_s);
        QCOMPARE(presenter.os(), int(Device::Os::Linux));
        QCOMPARE(presenter.registered(), kPresentedRegistered);
        // One list request for all four reads.
        QCOMPARE(devices.devices_->callCount("requestDeviceList"_s), 1);
        devices.kit.settle();
    }

    // Later lists, whoever asked: one without this device or an equal one changes nothing.
    void laterLists_data()
    {
        QTest::addColumn<QList<DeviceInfoData>>("later");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("name");
        // Equals the record the test starts from, so the row that sends it again brings no change
        // at all.
        const DeviceInfoData self = DeviceKit::info(kPresentedDevice, "Laptop"_s, "127.0.0.1"_s);
        QTest::newRow("without this device")
            << QList<DeviceInfoData> {DeviceKit::info(7, "Phone"_s)} << QStringList() << "Laptop"_s;
        QTest::newRow("equal") << QList<DeviceInfoData> {self} << QStringList() << "Laptop"_s;
        // An empty list does not clear the presenter; the last known record stays.
        QTest::newRow("empty") << QList<DeviceInfoData> {} << QStringList() << "Laptop"_s;
        // Just the name differs, yet the four record fields are announced together. The id is not
        // part of the record's change and stays out.
        QTest::newRow("renamed") << QList<DeviceInfoData> {DeviceKit::info(kPresentedDevice, "Work"_s, "127.0.0.1"_s)}
                                 << QStringList({"ip"_s, "os"_s, "name"_s, "registered"_s}) << "Work"_s;
        QTest::newRow("listed twice: the first") << QList<DeviceInfoData> {DeviceKit::info(kPresentedDevice, "A"_s),
                                                                           DeviceKit::info(kPresentedDevice, "B"_s)}
                                                 << QStringList({"ip"_s, "os"_s, "name"_s, "registered"_s}) << "A"_s;
        // The 10000 characters have to come through uncut.
        QTest::newRow("long name") << QList<DeviceInfoData> {DeviceKit::info(kPresentedDevice,
                                                                             QString(10000, QLatin1Char('n')))}
                                   << QStringList({"ip"_s, "os"_s, "name"_s, "registered"_s})
                                   << QString(10000, QLatin1Char('n'));
    }

    void laterLists()
    {
        QFETCH(QList<DeviceInfoData>, later);
        QFETCH(QStringList, changes);
        QFETCH(QString, name);
        DeviceKit devices;
        devices.tellCurrent(kPresentedDevice);
        devices.tellList({DeviceKit::info(kPresentedDevice, "Laptop"_s, "127.0.0.1"_s)});
        DevicePresenter presenter;
        // The first read of a property just sends the request, so its result is dropped; the next
        // line waits for the value. The same pattern follows for the name.
        presenter.id();
        QTRY_COMPARE(presenter.id().value(), kPresentedDevice);
        presenter.name();
        QTRY_COMPARE(presenter.name(), "Laptop"_s);
        // Set after the first record is in, or the presenter might start from the later list and
        // have nothing to compare.
        devices.tellList(later);
        QSignalSpy listed(&devices.service, &IDeviceService::deviceList);
        // The list is requested at the service, not through the presenter, and the action waits
        // for it so that the changes fall within the recording.
        const QStringList got = changesOf(
            [&] {
                devices.service.requestDeviceList();
                QVERIFY(QTest::qWaitFor([&] { return listed.count() == 1; }));
            },
            presenter);
        QCOMPARE(got, changes);
        QCOMPARE(presenter.name(), name);
        devices.kit.settle();
    }

    // One presenter's removal reaches every presenter and list model.
    void aRemovalReachesEveryone()
    {
        DeviceKit devices;
        devices.tellCurrent(kPresentedDevice);
        devices.tellList({DeviceKit::info(7, "Phone"_s), DeviceKit::info(8, "Tablet"_s)});
        DevicePresenter asking;
        DevicePresenter other;
        DeviceListModel first;
        DeviceListModel second;
        // Either model can show two rows at most, 7 and 8, so a sum of 4 means that both are
        // filled before the removal starts.
        QTRY_COMPARE(first.rowCount() + second.rowCount(), 4);
        QSignalSpy askingRemoved(&asking, &DevicePresenter::deviceRemoved);
        QSignalSpy otherRemoved(&other, &DevicePresenter::deviceRemoved);
        QSignalSpy refused(&asking, &DevicePresenter::deviceRemovedError);
        asking.removeDevice(7);
        QTRY_COMPARE(askingRemoved.count(), 1);
        // No further wait is needed: both presenters are told by the same signal of the service.
        QCOMPARE(otherRemoved.count(), 1);
        QCOMPARE(askingRemoved.first().first().value<Int64>().value(), qint64(7));
        QCOMPARE(otherRemoved.first().first().value<Int64>().value(), qint64(7));
        QCOMPARE(first.rowCount(), 1);
        QCOMPARE(second.rowCount(), 1);
        QCOMPARE(first.index(0, 0).data(DeviceListModel::Id).value<Int64>().value(), qint64(8));
        QCOMPARE(refused.count(), 0);
        // The id reaches the devices API as a plain 64-bit number, not wrapped in Int64.
        QCOMPARE(devices.devices_->calls("requestRemoveDevice"_s).first().arguments, QVariantList {7LL});
        devices.kit.settle();
    }

    // A refusal, with the service's text or none at all, is shown by the presenter that asked; the
    // others keep still.
    void aRefusalReachesTheOneThatAsked_data()
    {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown id") << int(CoreApi::DeviceRemoveResult::InvalidId) << "Invalid ID."_s;
        QTest::newRow("network") << int(CoreApi::DeviceRemoveResult::NetworkError) << "Network error."_s;
        // A refusal without a text still says something.
        QTest::newRow("empty text") << -1 << "Unknown error."_s;
    }

    void aRefusalReachesTheOneThatAsked()
    {
        QFETCH(int, result);
        QFETCH(QString, error);
        DeviceKit devices;
        devices.devices_->tell("requestRemoveDevice"_s,
                               {QVariant::fromValue(CoreApi::DeviceRemoveResult(result)), QVariant::fromValue(-5LL)});
        DevicePresenter asking;
        DevicePresenter other;
        QSignalSpy askingRefused(&asking, &DevicePresenter::deviceRemovedError);
        QSignalSpy otherRefused(&other, &DevicePresenter::deviceRemovedError);
        QSignalSpy removed(&other, &DevicePresenter::deviceRemoved);
        // A negative result stands for a refusal that the API does not send: the call is held so
        // that no answer interferes, and the test emits the service's signal itself with an empty
        // text.
        if (result < 0)
            devices.devices_->hold("requestRemoveDevice"_s);
        // Comes before the signal is emitted, because a presenter shows a refusal just when it has
        // a removal of its own pending.
        asking.removeDevice(-5);
        if (result < 0)
            emit devices.service.deviceRemovedError(QString());
        QTRY_COMPARE(askingRefused.count(), 1);
        QCOMPARE(askingRefused.first().first().toString(), error);
        // A second refusal that nobody here asked for is shown by no one.
        QSignalSpy serviceRefused(&devices.service, &IDeviceService::deviceRemovedError);
        if (result < 0)
            emit devices.service.deviceRemovedError(QString());
        else
            devices.service.requestRemoveDevice(-5);
        // Waiting on the service's own signal shows that the second refusal was really sent, so
        // unchanged counts mean it was ignored and not merely late.
        QTRY_COMPARE(serviceRefused.count(), 1);
        // The first refusal ended the pending removal, so even the presenter that asked earlier
        // stays at 1.
        QCOMPARE(askingRefused.count(), 1);
        QCOMPARE(otherRefused.count(), 0);
        QCOMPARE(removed.count(), 0);
        devices.kit.settle();
    }

    // Without a core the service refuses inside the request, which the presenter still shows.
    void refusedWithoutCore()
    {
        // The function hands out a null pointer, which is how the service sees a core that is not
        // there.
        DeviceService service([] { return std::shared_ptr<CoreApi::DevicesGeneratedInterface>(); });
        // Service, root and presenter are declared in this order because locals are destroyed in
        // reverse: the presenter goes while the other two still exist.
        const ScopedClientRoot root(DeviceKit::sourcesFor(&service));
        DevicePresenter presenter;
        QSignalSpy refused(&presenter, &DevicePresenter::deviceRemovedError);
        QTest::ignoreMessage(QtCriticalMsg, "requestRemoveDevice Device manager not available");
        presenter.removeDevice(7);
        // Checked without waiting, as the refusal arrives before removeDevice returns. The
        // presenter therefore has to note its pending removal before it calls the service; noting
        // it afterwards would make it ignore its own refusal.
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.first().first().toString(), "Network error."_s);
    }

    // Without a device service every read and the removal say so; a later read tries again.
    void withoutService()
    {
        const ScopedClientRoot root(DeviceKit::sourcesFor(nullptr));
        // Written by the constructor, which tries to connect to the service, so it is announced
        // before the presenter is built.
        QTest::ignoreMessage(QtCriticalMsg, "makeConnection Device service isn't available");
        DevicePresenter presenter;
        QTest::ignoreMessage(QtCriticalMsg, "id Device service isn't available");
        QCOMPARE(presenter.id().value(), qint64(0));
        // Two reads, two lines: a request that could not be sent is not remembered as pending, so
        // the next read tries again.
        for (int read = 0; read < 2; ++read) {
            QTest::ignoreMessage(QtCriticalMsg, "requestDeviceList Device service isn't available");
            QCOMPARE(presenter.name(), QString());
        }
        QTest::ignoreMessage(QtCriticalMsg, "removeDevice Device service isn't available");
        presenter.removeDevice(7);
        // os() goes through the same list request as name(), hence the same line, and gives
        // Unknown while there is no record.
        QTest::ignoreMessage(QtCriticalMsg, "requestDeviceList Device service isn't available");
        QCOMPARE(presenter.os(), int(Device::Os::Unknown));
    }
};

ZORBEL_TEST(TstDevicePresenter)
#include "tst_device_presenter.moc"
