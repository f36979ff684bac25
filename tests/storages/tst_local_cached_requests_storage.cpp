/*
 * Tests a table of pending requests, each an id, a tag and a payload of bytes. The storage hands
 * out the id on insert, and requests are later listed by tag, looked up by id, or removed by
 * either. Much of the checking concerns ids: where they start, that they rise, and that the
 * sequence outlives a reopened storage or a migrated table. Other tests make the database fail, to
 * keep an error distinct from an empty answer.
 */
#include "container_database_fixture.h"
#include "core/storages/local_cached_requests_storage.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "open_storage.h"
#include "stored_version_helpers.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using Tag = LocalCachedRequestsStorageInterface::CachedRequestTags;
// The argument type's name of the call by name.
using CachedRequestTags = LocalCachedRequestsStorageInterface::CachedRequestTags;

namespace {

// A store as an older client left it: the table with rows of small ids and no version row.
void writeUnversionedStore(ContainerDatabaseFixture &fixture)
{
    QVERIFY(fixture.run(QStringLiteral(
        "CREATE TABLE CachedRequests (id INTEGER PRIMARY KEY AUTOINCREMENT, tag INTEGER, request BLOB)")));
    // The first number is the tag. The migration test reads 0 back as PendingUpload, 2 as
    // PendingDownload and 12 as DeleteMessages, so these numbers must follow the enum's values.
    const QList<QPair<int, QByteArray>> rows {{0, "upload one"}, {2, "download"}, {0, "upload two"}, {12, "deletion"}};
    // Ids are given as 1 to 4, which also moves the AUTOINCREMENT sequence to 4. The next insert
    // after the migration must therefore get 5.
    for (int i = 0; i < rows.size(); ++i)
        QVERIFY(fixture.run(QStringLiteral("INSERT INTO CachedRequests(id, tag, request) VALUES(?, ?, ?)"),
                            {i + 1, rows[i].first, rows[i].second}));
}

QList<QByteArray> payloads(const QList<CachedRequest> &requests)
{
    QList<QByteArray> result;
    for (const CachedRequest &request : requests)
        result.append(request.request);
    return result;
}

} // namespace

class TstLocalCachedRequestsStorage : public QObject
{
    Q_OBJECT

private slots:
    void firstIdIsARandomHighNumberAndIdsFollowIt()
    {
        ContainerDatabaseFixture fixture;
        qint64 first = 0;
        {
            auto storage = openStorage<LocalCachedRequestsStorage>(fixture);
            QVERIFY(storage);
            first = storage->addNewRequest(Tag::ChatLastReadPointer, "a");
            QCOMPARE(storage->addNewRequest(Tag::ChatLastReadPointer, "b"), first + 1);
        }
        // The first id is a random number r shifted up by 32 bits, with the low half zero. With r
        // = 5 it is 21474836480, and the next id is 21474836481. Keeping r between 1 and 2^31 - 1
        // makes the id positive in a signed 64-bit integer.
        QCOMPARE(first & 0xffffffffLL, 0LL);
        const qint64 r = first >> 32;
        QVERIFY2(r > 0 && r < (1LL << 31), qPrintable(QString::number(r)));

        // A table that has held rows keeps its sequence when it is opened again.
        auto reopened = openStorage<LocalCachedRequestsStorage>(fixture);
        QVERIFY(reopened);
        // Another tag, yet the number goes on from the last one: the sequence belongs to the
        // table, not to a tag.
        QCOMPARE(reopened->addNewRequest(Tag::DeleteMessages, "c"), first + 2);
    }

    void requestsOfATagComeBackInIdOrder_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QList<QByteArray>>("expected");
        // The payload in the middle holds a zero byte and 0xff, with its length given as 5, to
        // show that payloads are kept as raw bytes and not as text.
        QTest::newRow("tag stored between others")
            << int(Tag::PendingDownload) << QList<QByteArray> {"first", QByteArray("\0bin\xff", 5), "last"};
        QTest::newRow("single row") << int(Tag::ChatLastReadPointer) << QList<QByteArray> {"read pointer"};
        // An empty payload still counts as a request, so the answer is a list of one empty entry
        // and not an empty list.
        QTest::newRow("empty payload") << int(Tag::ServiceMessageReadPointer) << QList<QByteArray> {QByteArray()};
        QTest::newRow("tag without rows") << int(Tag::ImportContactsFromAddressBook) << QList<QByteArray> {};
    }

    void requestsOfATagComeBackInIdOrder()
    {
        QFETCH(int, tag);
        QFETCH(QList<QByteArray>, expected);
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedRequestsStorage>(fixture);
        QVERIFY(storage);
        const QList<QPair<Tag, QByteArray>> stored {{Tag::PendingDownload, "first"},
                                                    {Tag::ChatLastReadPointer, "read pointer"},
                                                    {Tag::PendingDownload, QByteArray("\0bin\xff", 5)},
                                                    {Tag::ServiceMessageReadPointer, QByteArray()},
                                                    {Tag::PendingDownload, "last"}};
        // Ties each id to what was stored under it, so that the loop below would notice ids and
        // payloads that are right on their own but paired wrongly.
        QHash<qint64, QByteArray> payloadById;
        for (const auto &row : stored) {
            const qint64 id = storage->addNewRequest(row.first, row.second);
            QVERIFY(id > 0);
            payloadById.insert(id, row.second);
        }

        const QList<CachedRequest> requests = storage->getRequestsByTag(static_cast<Tag>(tag));

        QCOMPARE(payloads(requests), expected);
        for (int i = 0; i < requests.size(); ++i) {
            QCOMPARE(payloadById.value(requests[i].id), requests[i].request);
            if (i > 0)
                QVERIFY(requests[i].id > requests[i - 1].id);
        }
    }

    void removalByIdAndByTag()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedRequestsStorage>(fixture);
        QVERIFY(storage);
        const qint64 kept = storage->addNewRequest(Tag::AddToContactList, "kept");
        const qint64 removed = storage->addNewRequest(Tag::AddToContactList, "removed");
        storage->addNewRequest(Tag::SaveContactVCard, "vcard one");
        storage->addNewRequest(Tag::SaveContactVCard, "vcard two");

        QVERIFY(storage->isRequestExist(removed));
        QVERIFY(storage->removeRequestById(removed));
        QVERIFY(!storage->isRequestExist(removed));
        QVERIFY(storage->removeRequestById(removed)); // no row left: no error
        QVERIFY(storage->isRequestExist(kept));

        QVERIFY(storage->removeRequestsByTag(Tag::SaveContactVCard));
        QVERIFY(storage->getRequestsByTag(Tag::SaveContactVCard).isEmpty());
        QCOMPARE(payloads(storage->getRequestsByTag(Tag::AddToContactList)), QList<QByteArray> {"kept"});
    }

    void requestsAreReadByABlockingCallByName()
    {
        ContainerDatabaseFixture fixture;
        CoreThreadPool pool;
        auto thread = pool.thread(CoreThreadPool::UserThread1);
        QVERIFY(thread);
        LocalCachedRequestsStorage storage(thread, fixture.database());
        QVERIFY(storage.initialize());
        qint64 id = 0;
        // The storage lives on the pool thread, so the insert is run there and not called
        // directly. The lambda writes to a local by reference, which works because the call waits
        // for it to end.
        postSyncCall(&storage, [&] { id = storage.addNewRequest(Tag::ChatScreenshotTaken, "notice"); });
        QVERIFY(id > 0);

        QList<CachedRequest> requests;
        QVERIFY(QMetaObject::invokeMethod(&storage, "getRequestsByTag", Qt::BlockingQueuedConnection,
                                          Q_RETURN_ARG(QList<CachedRequest>, requests),
                                          Q_ARG(CachedRequestTags, Tag::ChatScreenshotTaken)));

        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().id, id);
        QCOMPARE(requests.first().request, QByteArray("notice"));
        storage.deinitialize();
    }

    void migrationByStoredVersion_data()
    {
        QTest::addColumn<int>("stored"); // -1: no version row
        QTest::addColumn<QList<QByteArray>>("uploadsLeft");
        // Both cases start from the same four rows and differ in the version alone. Without a
        // version the rows of tag 0 go and the other tags stay; at version 1 nothing is dropped.
        QTest::newRow("unversioned store drops tag 0") << -1 << QList<QByteArray> {};
        QTest::newRow("version 1 keeps tag 0") << 1 << QList<QByteArray> {"upload one", "upload two"};
    }

    void migrationByStoredVersion()
    {
        QFETCH(int, stored);
        QFETCH(QList<QByteArray>, uploadsLeft);
        ContainerDatabaseFixture fixture;
        writeUnversionedStore(fixture);
        // A failing QVERIFY in writeUnversionedStore() returns from that helper and not from here,
        // so the test has to ask whether it failed and stop by itself.
        if (QTest::currentTestFailed())
            return;
        if (stored >= 0)
            QVERIFY(stored_version::write(fixture, QStringLiteral("LocalCachedRequestsStorage"), stored));

        auto storage = openStorage<LocalCachedRequestsStorage>(fixture);
        QVERIFY(storage);

        QCOMPARE(payloads(storage->getRequestsByTag(Tag::PendingUpload)), uploadsLeft);
        QCOMPARE(payloads(storage->getRequestsByTag(Tag::PendingDownload)), QList<QByteArray> {"download"});
        QCOMPARE(payloads(storage->getRequestsByTag(Tag::DeleteMessages)), QList<QByteArray> {"deletion"});
        // The store ends at version 1 in both cases, so the unversioned one will not be migrated a
        // second time.
        QCOMPARE(stored_version::read(fixture, QStringLiteral("LocalCachedRequestsStorage")), 1);
        // The old table's sequence is kept, not replaced by a random one.
        QCOMPARE(storage->addNewRequest(Tag::PendingDownload, "next"), 5);
    }

    void existingRowsOfManyIdsAreReadTogether()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedRequestsStorage>(fixture);
        QVERIFY(storage);
        // More ids than one statement takes, so that the answer joins several.
        QList<qint64> asked;
        QSet<qint64> left;
        // Every third request is removed again. Of the 1203 ids, 401 are gone and 802 are left,
        // spread over the whole range, so a batch that is skipped or read twice in place of
        // another changes the set.
        for (int i = 0; i < 1203; ++i) {
            const qint64 id = storage->addNewRequest(Tag::PendingDownload, QByteArray::number(i));
            QVERIFY(id > 0);
            asked.append(id);
            if (i % 3 == 0)
                QVERIFY(storage->removeRequestById(id));
            else
                left.insert(id);
        }
        // An id that had no row at all is left out of the answer just like a removed one.
        const qint64 neverStored = asked.last() + 1000;
        asked.append(neverStored);
        QCOMPARE(storage->existingRequests(asked), std::optional<QSet<qint64>>(left));
        // Asking for nothing gives a set that is present and empty, which is a different answer
        // from the nullopt of a failed read.
        QCOMPARE(storage->existingRequests({}), std::optional<QSet<qint64>>(QSet<qint64>()));

        // A read that fails is not an empty answer: nothing may be taken as gone.
        QVERIFY(fixture.run(QStringLiteral("ALTER TABLE CachedRequests RENAME TO Elsewhere")));
        QCOMPARE(storage->existingRequests(asked), std::nullopt);
    }

    void failedInsertAnswersZeroAndWritesNothing()
    {
        ContainerDatabaseFixture fixture;
        auto storage = openStorage<LocalCachedRequestsStorage>(fixture);
        QVERIFY(storage);
        QVERIFY(fixture.run(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON CachedRequests "
                                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        // The failure is logged at debug level, so the category is switched on first; with it off
        // the expected message might not come, and QTest would then fail the test.
        QLoggingCategory::setFilterRules(QStringLiteral("c.other.st.debug=true"));
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^addNewRequest 0 \".*refused.*\" code: "
                                                               "\"\\d+\"$")));
        const qint64 id = storage->addNewRequest(Tag::MessagingErrorReport, "report");
        // The rules are global to the process. They are reset before the comparisons, because a
        // failing QCOMPARE returns at once and would leave them on for later tests.
        QLoggingCategory::setFilterRules(QString());
        // An id of 0 marks the failure. It cannot be mistaken for a stored request, since ids
        // given out by the storage are positive.
        QCOMPARE(id, 0LL);
        QCOMPARE(fixture.rows(QStringLiteral("CachedRequests")), 0LL);
    }
};

ZORBEL_TEST(TstLocalCachedRequestsStorage)
#include "tst_local_cached_requests_storage.moc"
