/*
 * Tests a store of call records that are found by row id or by call id, listed newest first by
 * kind of call, and deleted singly, by chat or all together. Most tests first store the same six
 * calls and keep the resulting ids, so that expectations can be written as indexes into that
 * history. Deletes are watched through a signal spy, since the storage announces the rows it
 * removes. Triggers make inserts and deletes fail, to check that a failure changes and announces
 * nothing.
 */
#include "container_database_fixture.h"
#include "core/storages/local_calls_storage.h"
#include "open_storage.h"
#include "stored_version_helpers.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <memory>

using CoreApi::CallResult;
using CoreApi::CallSelectType;

namespace {

// The row id and the message id keep their defaults; the storage fills in the first on insert.
// `incoming` and `result` are set separately, so the caller has to pass a pair that agrees.
CacheCallInfo call(qint64 chatId, qint64 startMs, bool incoming, CallResult result, const QString &callId)
{
    CacheCallInfo info;
    info.chatId = chatId;
    info.dateTime = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC);
    info.duration = 1500;
    info.isIncoming = incoming;
    info.callResult = result;
    info.callId = callId;
    return info;
}

// Six calls stored out of time order, so that id order and time order differ. Index: start time.
// 0: 5000, 1: 1000, 2: 6000, 3: 3000, 4: 2000, 5: 4000.
const QList<CacheCallInfo> &history()
{
    static const QList<CacheCallInfo> calls {
        call(1, 5000, true, CallResult::IncomingMissed, QStringLiteral("a0")),
        call(1, 1000, false, CallResult::OutgoingAnswered, QStringLiteral("a1")),
        call(2, 6000, true, CallResult::IncomingAnswered, QStringLiteral("a2")),
        call(2, 3000, false, CallResult::OutgoingNotAnswered, QStringLiteral("a3")),
        call(1, 2000, true, CallResult::IncomingMissed, QStringLiteral("a4")),
        call(3, 4000, false, CallResult::Declined, QStringLiteral("a5")),
    };
    return calls;
}

QList<qint64> storeHistory(LocalCallsStorage &storage)
{
    QList<qint64> ids;
    // Takes a copy of each call, because insertCall() writes the new row id into the record it is
    // given and history() is shared and constant.
    for (CacheCallInfo info : history()) {
        if (!storage.insertCall(info))
            return {};
        ids.append(info.id);
    }
    return ids;
}

// Turns indexes into history() into row ids, keeping the order of `indexes`, so it serves for
// sorted listings as well as for plain sets.
QList<qint64> idsAt(const QList<qint64> &ids, const QList<int> &indexes)
{
    QList<qint64> result;
    for (int index : indexes)
        result.append(ids.at(index));
    return result;
}

QList<qint64> signalled(const QSignalSpy &spy)
{
    // The first argument of the signal is the id of the deleted row, and one signal stands for one
    // row.
    QList<qint64> ids;
    for (const QList<QVariant> &arguments : spy)
        ids.append(arguments.first().toLongLong());
    return ids;
}

} // namespace

class TstLocalCallsStorage : public QObject
{
    Q_OBJECT

private slots:
    void storedCallsReadBackByIdAndCallId_data()
    {
        QTest::addColumn<CacheCallInfo>("info");
        CacheCallInfo complete = call(7, 1700000000123, true, CallResult::IncomingMissed, QStringLiteral("5f3a"));
        complete.messageId = 88;
        complete.duration = 61000;
        // Given a value on purpose: the test expects the field to be absent from the record read
        // back, so this time is not restored from the store.
        complete.establishedTime = QDateTime::fromMSecsSinceEpoch(1700000000999);
        QTest::newRow("complete record") << complete;
        CacheCallInfo undated = call(7, 0, false, CallResult::Failed, QStringLiteral("undated"));
        undated.dateTime = QDateTime();
        QTest::newRow("no start time") << undated;
    }

    void storedCallsReadBackByIdAndCallId()
    {
        QFETCH(CacheCallInfo, info);
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCallsStorage>(fixture);
        QVERIFY(storage);
        QCOMPARE(stored_version::read(fixture, QStringLiteral("LocalCallsStorage")), 3);

        QVERIFY(storage->insertCall(info));
        QVERIFY(info.id > 0);

        // Both lookups must give the same record, so one set of checks runs over the two answers.
        for (const auto &read :
             {storage->getCallInfoByLocalID(info.id), storage->getCallInfoByInitiatoGeneratedId(info.callId)}) {
            QVERIFY(read.has_value());
            QCOMPARE(read->id, info.id);
            QCOMPARE(read->chatId, info.chatId);
            QCOMPARE(read->messageId, info.messageId);
            QCOMPARE(read->dateTime.isValid(), info.dateTime.isValid());
            // An undated call must come back undated. Its milliseconds are not compared, as an
            // invalid QDateTime has no meaningful value there.
            if (info.dateTime.isValid())
                QCOMPARE(read->dateTime.toMSecsSinceEpoch(), info.dateTime.toMSecsSinceEpoch());
            QCOMPARE(read->duration, info.duration);
            QCOMPARE(read->isIncoming, info.isIncoming);
            QCOMPARE(read->callResult, info.callResult);
            QCOMPARE(read->callId, info.callId);
            QVERIFY(!read->establishedTime.has_value());
        }
        QVERIFY(!storage->getCallInfoByLocalID(info.id + 1).has_value());
        QVERIFY(!storage->getCallInfoByInitiatoGeneratedId(QStringLiteral("other")).has_value());
    }

    void callWithoutCallIdIsNotStored()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCallsStorage>(fixture);
        QVERIFY(storage);
        CacheCallInfo info = call(7, 1000, false, CallResult::OutgoingBusy, QString());
        // A value that no insert would give, so that a refused insert which still touched the id
        // would show.
        info.id = -1;
        QVERIFY(!storage->insertCall(info));
        QCOMPARE(info.id, -1LL);
        QCOMPARE(fixture.rows(QStringLiteral("Calls")), 0LL);
    }

    void selectionsListNewestFirst_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<int>("sinceIndex"); // -1: getLocalCallIds
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("expected");
        // Start times run 6000, 5000, 4000, 3000, 2000, 1000 in this order of indexes. Listing by
        // id would give 5, 4, 3, 2, 1, 0 instead, so the two orders cannot be confused.
        QTest::newRow("all") << int(CallSelectType::All) << -1 << 10 << QList<int> {2, 0, 5, 3, 4, 1};
        QTest::newRow("all, count 2") << int(CallSelectType::All) << -1 << 2 << QList<int> {2, 0};
        QTest::newRow("count 0") << int(CallSelectType::All) << -1 << 0 << QList<int> {};
        QTest::newRow("incoming") << int(CallSelectType::Incoming) << -1 << 10 << QList<int> {2, 0, 4};
        QTest::newRow("outgoing") << int(CallSelectType::Outgoing) << -1 << 10 << QList<int> {5, 3, 1};
        QTest::newRow("missed") << int(CallSelectType::Missed) << -1 << 10 << QList<int> {0, 4};
        // The bound is on the id, the order on the time. Ids below that of index 3 belong to 0, 1
        // and 2, which sort by time as 2, 0, 1. Index 4 is left out although it started earlier
        // than index 3, because its id is higher.
        QTest::newRow("all below the fourth id") << int(CallSelectType::All) << 3 << 10 << QList<int> {2, 0, 1};
        // Indexes 0 and 2 are both incoming and below the bound; the count of 1 keeps the newer,
        // index 2 at 6000.
        QTest::newRow("incoming below the fourth id, count 1")
            << int(CallSelectType::Incoming) << 3 << 1 << QList<int> {2};
        QTest::newRow("outgoing below the first id") << int(CallSelectType::Outgoing) << 0 << 10 << QList<int> {};
    }

    void selectionsListNewestFirst()
    {
        QFETCH(int, selection);
        QFETCH(int, sinceIndex);
        QFETCH(int, count);
        QFETCH(QList<int>, expected);
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCallsStorage>(fixture);
        QVERIFY(storage);
        const QList<qint64> ids = storeHistory(*storage);
        // storeHistory() answers an empty list when an insert fails, so this check must come
        // before the ids are indexed.
        QCOMPARE(ids.size(), history().size());

        const auto type = static_cast<CallSelectType>(selection);
        const QList<qint64> listed = sinceIndex < 0 ? storage->getLocalCallIds(type, count)
                                                    : storage->getMoreLocalCallIds(ids.at(sinceIndex), type, count);

        QCOMPARE(listed, idsAt(ids, expected));
    }

    void deletesAnnounceEveryDeletedRow_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QList<int>>("deleted");
        QTest::newRow("one call") << QStringLiteral("call") << QList<int> {3};
        // Deleting a call that does not exist counts as success, but it must not be announced.
        QTest::newRow("a missing call") << QStringLiteral("missing") << QList<int> {};
        QTest::newRow("a chat's calls") << QStringLiteral("chat") << QList<int> {0, 1, 4};
        QTest::newRow("all calls") << QStringLiteral("all") << QList<int> {0, 1, 2, 3, 4, 5};
    }

    void deletesAnnounceEveryDeletedRow()
    {
        QFETCH(QString, form);
        QFETCH(QList<int>, deleted);
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCallsStorage>(fixture);
        QVERIFY(storage);
        const QList<qint64> ids = storeHistory(*storage);
        // The spy is attached after the history is stored and before the delete, so what it holds
        // comes from the delete alone.
        QSignalSpy spy(storage.get(), &LocalCallsStorageInterface::callbackCallHistoryRecordDeleted);

        bool result = false;
        if (form == QLatin1String("call"))
            result = storage->deleteCall(ids.at(3));
        else if (form == QLatin1String("missing"))
            result = storage->deleteCall(ids.last() + 100);
        else if (form == QLatin1String("chat"))
            result = storage->deleteChatCalls(1);
        else
            result = storage->deleteAllCalls();

        QVERIFY(result);
        QList<qint64> announced = signalled(spy);
        // The order of the signals is left open. Sorting brings them into the rising id order in
        // which the expected indexes are written.
        std::sort(announced.begin(), announced.end());
        QCOMPARE(announced, idsAt(ids, deleted));
        QCOMPARE(fixture.rows(QStringLiteral("Calls")), qint64(ids.size() - deleted.size()));
        for (int index : deleted)
            QVERIFY(!storage->getCallInfoByLocalID(ids.at(index)).has_value());
    }

    void failedDeleteKeepsEveryRowAndAnnouncesNothing()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCallsStorage>(fixture);
        QVERIFY(storage);
        const QList<qint64> ids = storeHistory(*storage);
        // The statement fails part way, after the rows of chat 1 have gone.
        QVERIFY(fixture.run(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON Calls WHEN OLD.chatId = 3 "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QSignalSpy spy(storage.get(), &LocalCallsStorageInterface::callbackCallHistoryRecordDeleted);

        QVERIFY(!storage->deleteAllCalls());

        QVERIFY(storage->lastError().text().contains(QStringLiteral("refused")));
        // No signal may go out before the whole delete has succeeded. Otherwise listeners would
        // have been told of rows of chat 1 that are back in the table after the failure.
        QCOMPARE(spy.count(), 0);
        QCOMPARE(fixture.rows(QStringLiteral("Calls")), qint64(ids.size()));
        // Chat 2 has no row that sets off the trigger, so the storage must still work after the
        // failed delete, and its two calls, indexes 2 and 3, give two signals.
        QVERIFY(storage->deleteChatCalls(2));
        QCOMPARE(spy.count(), 2);
    }

    void failedInsertLeavesTheRecordAndTheTable()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCallsStorage>(fixture);
        QVERIFY(storage);
        QVERIFY(fixture.run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Calls "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        CacheCallInfo info = call(1, 1000, true, CallResult::IncomingAnswered, QStringLiteral("c1"));
        QVERIFY(!storage->insertCall(info));
        // The id keeps its default of 0, so the record does not look stored after a failed insert.
        QCOMPARE(info.id, 0LL);
        QCOMPARE(fixture.rows(QStringLiteral("Calls")), 0LL);
    }

    void messageIdOfAStoredCallChanges()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCallsStorage>(fixture);
        QVERIFY(storage);
        const QList<qint64> ids = storeHistory(*storage);

        QVERIFY(storage->updateCallMessageId(ids.at(2), 4242));
        // An update that matches no row answers false, unlike deleteCall(), which answers true for
        // a missing call.
        QVERIFY(!storage->updateCallMessageId(ids.last() + 100, 1));

        QCOMPARE(storage->getCallInfoByLocalID(ids.at(2))->messageId, 4242LL);
        // A neighbouring call is read as well, to show that the update reached the one row it was
        // meant for.
        QCOMPARE(storage->getCallInfoByLocalID(ids.at(1))->messageId, 0LL);
    }
};

ZORBEL_TEST(TstLocalCallsStorage)
#include "tst_local_calls_storage.moc"
