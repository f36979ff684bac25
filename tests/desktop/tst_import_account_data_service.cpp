/*
 * Exercises the account-import service from both sides: tests call its getters and requests and
 * look at what the fake import manager recorded, or let the fake emit callbacks and look at what
 * the service passes on. Each test builds its own FakeCoreKit and then the service on the kit's
 * API root, so the service is destroyed before the kit it uses. Requests, counts and signals cross
 * threads, so those tests wait with the QTRY macros before they compare, while getters are
 * compared straight away. Each test calls kit.settle() near its end, with the service still alive.
 */
#include "desktop_test_kit.h"
#include "services/import_account_data_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace import_account_data_service_test {

using CoreApi::ImportAccountDataState;

// A count answered to a delegate bound to a GUI object, and the thread it arrived on.
struct Count
{
    bool arrived = false;
    // Starts at -1, which no test expects, so a missing answer cannot pass for a real count of 0.
    qint64 value = -1;
    QThread *thread = nullptr;
};

// The delegate keeps a reference to count, so count must outlive a pending answer. The assignment
// replaces the whole struct, which sets the flag, the value and the thread together.
Delegate<qint64> countInto(QObject *receiver, Count &count)
{
    return Delegate<qint64>(receiver, [&count](qint64 value) { count = {true, value, QThread::currentThread()}; });
}

} // namespace import_account_data_service_test

using namespace import_account_data_service_test;

// The import of the account's data through the service over the fake import API: its getters,
// the counts and requests it posts to the core's thread, the signals it relays, and its answers
// when the API root gives no import API.
class TstImportAccountDataService : public QObject
{
    Q_OBJECT

private slots:
    void madeFromTheApiRoot()
    {
        FakeCoreKit kit;
        // The state is set before the service exists, so the getter must take it from the manager;
        // no relayed signal could have brought it.
        kit.importManager()->setState(ImportAccountDataState::ImportingMessages);
        ImportAccountDataService service(kit.apiRoot());
        QCOMPARE(service.objectName(), "ImportAccountDataService"_s);
        // A lookup by name finds the enum once it is registered under that name. Queued
        // connections need the registration to carry the enum from one thread to another.
        QVERIFY(QMetaType::type("::CoreApi::ImportAccountDataState") != QMetaType::UnknownType);
        QCOMPARE(service.getCurrentState(), ImportAccountDataState::ImportingMessages);
        QCOMPARE(service.getTotalContactsCount(), qint64(100));
        QCOMPARE(service.getTotalMessagesCount(), qint64(100));
        kit.settle();
    }

    // Without an import API: failed, no totals, the counts 0 at once, nothing posted.
    void withoutImportApi_data()
    {
        QTest::addColumn<bool>("withRoot");
        QTest::newRow("no API root") << false;
        QTest::newRow("a root without the import area") << true;
    }

    void withoutImportApi()
    {
        QFETCH(bool, withRoot);
        FakeCoreKit kit;
        // The manager leaves the root before the service is built, yet the kit still gives access
        // to it, so its call list can be checked at the end.
        kit.apiRoot()->setImportAccountDataManager(nullptr);
        ImportAccountDataService service(withRoot ? kit.apiRoot() : nullptr);
        QCOMPARE(service.getCurrentState(), ImportAccountDataState::ErrorState);
        QCOMPARE(service.getTotalContactsCount(), qint64(0));
        QCOMPARE(service.getTotalMessagesCount(), qint64(0));
        Count contacts;
        Count messages;
        // These direct delegates are checked without running an event loop in between, so the 0
        // must arrive inside the request call itself. The braces leave out the thread, which stays
        // null.
        service.requestCurrentContactsCount(Delegate<qint64>::direct([&](qint64 value) { contacts = {true, value}; }));
        service.requestCurrentMessagesCount(Delegate<qint64>::direct([&](qint64 value) { messages = {true, value}; }));
        QVERIFY(contacts.arrived);
        QCOMPARE(contacts.value, qint64(0));
        QVERIFY(messages.arrived);
        QCOMPARE(messages.value, qint64(0));
        service.requestStart();
        service.requestRetry();
        service.requestAbort();
        kit.settle();
        QVERIFY(kit.importManager()->calls().isEmpty());
    }

    // A count is read on the core's thread and arrives on the asking object's thread.
    void countsArriveOnTheCallersThread()
    {
        FakeCoreKit kit;
        auto importer = kit.importManager();
        // The two counts differ from each other and from the totals of 100, so a mixed-up getter
        // or a total given as a current count fails the comparison.
        importer->setCurrentCounts(40, 65);
        ImportAccountDataService service(kit.apiRoot());
        QObject receiver;
        Count contacts;
        Count messages;
        service.requestCurrentContactsCount(countInto(&receiver, contacts));
        service.requestCurrentMessagesCount(countInto(&receiver, messages));
        // The wait runs this thread's event loop; a queued answer could not be delivered to the
        // receiver without it.
        QTRY_VERIFY(contacts.arrived && messages.arrived);
        QCOMPARE(contacts.value, qint64(40));
        QCOMPARE(messages.value, qint64(65));
        QCOMPARE(contacts.thread, QThread::currentThread());
        QCOMPARE(messages.thread, QThread::currentThread());
        QCOMPARE(importer->calls(QStringLiteral("getCurrentContactsCount")).first().arguments, QVariantList {true});
        QCOMPARE(importer->calls(QStringLiteral("getCurrentMessagesCount")).first().arguments, QVariantList {true});
        kit.settle();
    }

    void requestsRunOnTheCoresThread_data()
    {
        // Slots and operations are given as strings, so a renamed slot shows up as a failed
        // invokeMethod() at run time, not as a compile error.
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("operation");
        QTest::newRow("start") << "requestStart"_s
                               << "start"_s;
        QTest::newRow("retry") << "requestRetry"_s
                               << "retry"_s;
        QTest::newRow("abort") << "requestAbort"_s
                               << "abort"_s;
    }

    void requestsRunOnTheCoresThread()
    {
        QFETCH(QString, slot);
        QFETCH(QString, operation);
        FakeCoreKit kit;
        auto importer = kit.importManager();
        ImportAccountDataService service(kit.apiRoot());
        // DirectConnection runs the slot in this thread before invokeMethod() returns, so a change
        // to another thread has to be made by the service, not by this call.
        QVERIFY(QMetaObject::invokeMethod(&service, qPrintable(slot), Qt::DirectConnection));
        QTRY_COMPARE(importer->callCount(operation), 1);
        // The wait above has seen one recorded call, so first() has an element to return.
        QCOMPARE(importer->calls(operation).first().arguments, QVariantList {true});
        kit.settle();
    }

    // The core's signals, emitted on its thread, reach the GUI thread with their values.
    void signalsRelayed_data()
    {
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariant>("value");
        // One integer column serves the three signals: the state row expects ImportFinished to
        // convert to 3, so renumbering that enumerator fails here.
        QTest::addColumn<qlonglong>("expected");
        QTest::newRow("state") << QByteArray("callbackStateChanged")
                               << QVariant::fromValue(ImportAccountDataState::ImportFinished) << 3LL;
        QTest::newRow("contacts") << QByteArray("callbackCurrentContactsCountChanged") << QVariant(qlonglong(30))
                                  << 30LL;
        QTest::newRow("messages") << QByteArray("callbackCurrentMessagesCountChanged") << QVariant(qlonglong(100))
                                  << 100LL;
    }

    void signalsRelayed()
    {
        QFETCH(QByteArray, signal);
        QFETCH(QVariant, value);
        QFETCH(qlonglong, expected);
        FakeCoreKit kit;
        ImportAccountDataService service(kit.apiRoot());
        // None of the rows expects -1, so the wait below cannot succeed before a signal has
        // arrived.
        qlonglong received = -1;
        QThread *thread = nullptr;
        const auto record = [&](qlonglong v) {
            received = v;
            thread = QThread::currentThread();
        };
        // Passing this as context makes the handler run in the test object's thread: an emission
        // from another thread is queued and delivered during the wait. Without a context object
        // the lambda would run in the emitting thread.
        connect(&service, &IImportAccountDataService::callbackStateChanged, this,
                [&](ImportAccountDataState state) { record(qlonglong(state)); });
        connect(&service, &IImportAccountDataService::callbackCurrentContactsCountChanged, this,
                [&](qlonglong count) { record(count); });
        connect(&service, &IImportAccountDataService::callbackCurrentMessagesCountChanged, this,
                [&](qlonglong count) { record(count); });
        QVERIFY(kit.importManager()->emitCallback(signal.constData(), {value}));
        QTRY_COMPARE(received, expected);
        QCOMPARE(thread, QThread::currentThread());
        kit.settle();
    }
};

ZORBEL_TEST(TstImportAccountDataService)
#include "tst_import_account_data_service.moc"
