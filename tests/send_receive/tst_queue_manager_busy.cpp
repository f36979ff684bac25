/*
 * Takes a QueueManager through fetching, busy marks, pauses and dequeuing, and checks after each
 * step what is in flight and what can be fetched next. A data row carries a whole scenario as a
 * function, and the single test body runs it on a queue built for that row, so scenarios share no
 * state. The pause starts with setWaitingForRetry(true) and ends with setWaitingForRetry(false).
 * Fetched items are compared by pointer, so a scenario holds on to the objects it queued.
 */
#include "core/api/messages/queuemanager.h"
#include "test_registry.h"
#include "tst_queue_manager_items.h"

#include <QtTest>

#include <functional>

using namespace CoreApi::ApiV2;
using namespace queue_manager_test;

namespace {

// The queues in memory: what is in flight and what a pause does with it needs no rows.
using BusyScenario = std::function<void(QueueManager &)>;

// Two uploads and two downloads queued, the first of each fetched.
struct TwoOfEach
{
    // The member initializers below run before this body, so the four items exist by the time they
    // are queued.
    explicit TwoOfEach(QueueManager &queue)
    {
        for (const auto &item : {upload, waitingUpload})
            queue.enqueue(item);
        for (const auto &item : {download, waitingDownload})
            queue.enqueue(item);
        // A fetch takes the front item: upload 1 and download 11 are now in flight, while 2 and 12
        // wait.
        queue.fetchUpload();
        queue.fetchDownload();
    }

    const std::shared_ptr<PendingUpload> upload = textUpload(1);
    const std::shared_ptr<PendingUpload> waitingUpload = textUpload(2);
    // The helper needs its namespace here, because inside the struct the plain name means this
    // member.
    const std::shared_ptr<FileForDeviceExInternal2> download = queue_manager_test::download(11, -1);
    const std::shared_ptr<FileForDeviceExInternal2> waitingDownload = queue_manager_test::download(12, -1);
};

} // namespace

// QtTest carries column values in a QVariant, which needs the function type declared as a
// metatype. The macro has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(BusyScenario)

class TstQueueManagerBusy : public QObject
{
    Q_OBJECT

private slots:
    void busyItemsAndPauses_data()
    {
        QTest::addColumn<BusyScenario>("scenario");

        QTest::newRow("a busy upload stays in flight through a pause and blocks the queue until it leaves")
            << BusyScenario([](QueueManager &queue) {
                   const auto transferring = fileUpload(1, "/a"_s);
                   const auto next = fileUpload(2, "/b"_s);
                   queue.enqueue(transferring);
                   queue.enqueue(next);
                   QCOMPARE(queue.fetchUpload(), transferring);
                   // Being in flight and being busy are separate states: the fetch alone sets no
                   // mark.
                   QVERIFY(!queue.isBusy(transferring));
                   QVERIFY(queue.setUploadBusy(transferring, true));
                   QVERIFY(queue.isBusy(transferring));
                   queue.setWaitingForRetry(true);
                   QVERIFY(queue.isInFlight(transferring));
                   QVERIFY(!queue.canFetchUploads());
                   queue.setWaitingForRetry(false);
                   // The end of the pause frees nothing. Upload 1 still holds the one place in
                   // flight, so the fetch gives null until the dequeue.
                   QVERIFY(!queue.canFetchUploads());
                   QVERIFY(!queue.fetchUpload());
                   queue.dequeue(transferring);
                   QCOMPARE(queue.fetchUpload(), next);
               });

        QTest::newRow("a busy download stays in flight through a pause") << BusyScenario([](QueueManager &queue) {
            const auto decrypting = download(11, -1);
            const auto next = download(12, -1);
            queue.enqueue(decrypting);
            queue.enqueue(next);
            QCOMPARE(queue.fetchDownload(), decrypting);
            QVERIFY(queue.setDownloadBusy(decrypting, true));
            queue.setWaitingForRetry(true);
            queue.setWaitingForRetry(false);
            QVERIFY(queue.isInFlight(decrypting));
            QVERIFY(!queue.canFetchDownloads());
            QVERIFY(!queue.fetchDownload());
            queue.dequeue(decrypting);
            QCOMPARE(queue.fetchDownload(), next);
        });

        QTest::newRow("only the item in flight takes the mark") << BusyScenario([](QueueManager &queue) {
            const TwoOfEach items(queue);
            QVERIFY(!queue.setUploadBusy(items.waitingUpload, true));
            // Sender id 1 is also the id of the upload in flight, but this is another object, and
            // the mark goes by the object.
            QVERIFY(!queue.setUploadBusy(textUpload(1), true));
            QVERIFY(!queue.setUploadBusy(nullptr, true));
            QVERIFY(!queue.setDownloadBusy(items.waitingDownload, true));
            QVERIFY(!queue.setDownloadBusy(download(11, -1), true));
            QVERIFY(!queue.isInFlight(items.waitingUpload));
            // The refused calls must have left the fetched items unmarked. With a mark, they would
            // stay in flight through the pause and the fetches below would give null.
            queue.setWaitingForRetry(true);
            queue.setWaitingForRetry(false);
            QCOMPARE(queue.fetchUpload(), items.upload);
            QCOMPARE(queue.fetchDownload(), items.download);
        });

        QTest::newRow("a cleared mark lets the pause put the item back in front")
            << BusyScenario([](QueueManager &queue) {
                   const TwoOfEach items(queue);
                   QVERIFY(queue.setUploadBusy(items.upload, true));
                   QVERIFY(queue.setDownloadBusy(items.download, true));
                   // Clearing succeeds while the item is still in flight, and from here the pause
                   // treats it like one that was never marked.
                   QVERIFY(queue.setUploadBusy(items.upload, false));
                   QVERIFY(queue.setDownloadBusy(items.download, false));
                   QVERIFY(!queue.isBusy(items.upload));
                   QVERIFY(!queue.isBusy(items.download));
                   queue.setWaitingForRetry(true);
                   QVERIFY(!queue.isInFlight(items.upload));
                   queue.setWaitingForRetry(false);
                   QCOMPARE(queue.fetchUpload(), items.upload);
                   QCOMPARE(queue.fetchDownload(), items.download);
               });

        QTest::newRow("the mark ends with the item's flight") << BusyScenario([](QueueManager &queue) {
            const TwoOfEach items(queue);
            QVERIFY(queue.setUploadBusy(items.upload, true));
            QVERIFY(queue.setDownloadBusy(items.download, true));
            queue.dequeue(items.upload);
            queue.dequeue(items.download);
            QVERIFY(!queue.isBusy(items.upload));
            QCOMPARE(queue.fetchUpload(), items.waitingUpload);
            QCOMPARE(queue.fetchDownload(), items.waitingDownload);
            // Items 2 and 12 took the places of marked ones. A mark left behind would keep them in
            // flight through this pause.
            queue.setWaitingForRetry(true);
            QVERIFY(!queue.isInFlight(items.waitingUpload));
            QVERIFY(!queue.isInFlight(items.waitingDownload));
        });

        QTest::newRow("fetching that very upload, whatever its place") << BusyScenario([](QueueManager &queue) {
            const auto first = textUpload(1);
            const auto older = fileUpload(2, "/a"_s);
            const auto newer = fileUpload(2, "/b"_s);
            queue.enqueue(first);
            queue.enqueue(older);
            queue.enqueue(newer);
            // Same sender id and path as the queued upload, yet refused, since only the queued
            // object itself counts.
            QVERIFY(!queue.fetchQueuedUpload(fileUpload(2, "/a"_s)));
            QVERIFY(!queue.fetchQueuedUpload(nullptr));
            QCOMPARE(queue.fetchQueuedUpload(older), older);
            QVERIFY(queue.isInFlight(older));
            // Asking for an upload by name does not get round the one in flight.
            QVERIFY(!queue.fetchQueuedUpload(newer));
            queue.dequeue(older);
            // Taking one from the middle leaves the others in order: 1, then the newer 2.
            QCOMPARE(queue.fetchUpload(), first);
            queue.dequeue(first);
            QCOMPARE(queue.fetchUpload(), newer);
        });
    }

    void busyItemsAndPauses()
    {
        QFETCH(BusyScenario, scenario);
        // The content type does not limit what enqueue() takes: some scenarios put text uploads in
        // this queue as well.
        QueueManager queue(nullptr, nullptr, QueueManager::ContentQueue);
        // A failed check returns from the scenario alone, not from this method, so code added
        // after the call would still run.
        scenario(queue);
    }
};

ZORBEL_TEST(TstQueueManagerBusy)
#include "tst_queue_manager_busy.moc"
