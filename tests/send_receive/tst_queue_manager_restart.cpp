/*
 * Checks what queues find again in the cached requests storage when they start on rows left by
 * earlier writes. A test stores rows through a writer queue's save() or directly with
 * addNewRequest(), then builds new queues on the same storages and calls init(), which reads the
 * rows back. A message queue and a content queue start on the same rows, and each must take up
 * just its own kind. Restored items are new objects, so they are compared by ids, fields and row
 * ids rather than by pointer. One fixture serves the whole class, with the queue rows cleared
 * before each test.
 */
#include "account_storages_fixture.h"
#include "core/api/messages/queuemanager.h"
#include "core/cryptocontainer/qsqlite_driver.h"
#include "log_capture.h"
#include "test_registry.h"
#include "tst_queue_manager_items.h"

#include <QSqlDriver>
#include <QtTest>

#include <sqlite3.h>

using namespace CoreApi::ApiV2;
using namespace queue_manager_test;

namespace {

// A key set the certificates cache accepts: a public header of one entry without an ephemeral key.
CachedCertificatesInfo storedKeySet(qint64 chatId)
{
    CachedCertificatesInfo info;
    info.chatId = chatId;
    // The bytes are the same on each call, so a test can call this again for the value to compare
    // with.
    info.key = QByteArray(CachedCertificatesInfo::kKeySize, 'k');
    info.aad = QByteArray(CachedCertificatesInfo::kAadSize, 'a');
    info.timeStamp = 1700000000000;
    info.encodedPublicHeader = QByteArray::fromHex("0001") + QByteArray(20, 'i');
    info.devicesInfo.ownDeviceIds = {1};
    info.knownCertificates = {QByteArray("certificate")};
    info.knownCertsHash = 99;
    return info;
}

template<typename Item> QList<qint64> rowIdsOf(const QList<std::shared_ptr<Item>> &items)
{
    QList<qint64> ids;
    for (const auto &item : items)
        ids.append(item->rowId);
    return ids;
}

// Empties the queue and gives the sender ids in the order it hands them out. The dequeue is what
// lets the loop go on: with an upload still in flight the next fetch gives null, and the list
// would end after one id. Stored rows are not touched by this.
QList<qint64> senderIdsFetched(QueueManager &queue)
{
    QList<qint64> ids;
    while (const auto upload = queue.fetchUpload()) {
        ids.append(upload->attributes.senderMessageId);
        queue.dequeue(upload);
    }
    return ids;
}

// The same for downloads, which also allow one in flight at a time. The queue is empty afterwards,
// so look up items with getDownload() first.
QList<qint64> downloadIdsFetched(QueueManager &queue)
{
    QList<qint64> ids;
    while (const auto item = queue.fetchDownload()) {
        ids.append(item->downloadId);
        queue.dequeue(item);
    }
    return ids;
}

} // namespace

class TstQueueManagerRestart : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccountStoragesFixture> storages_;

    // The storages are taken from the fixture at the time of the call, so make the queues that
    // should see a reopened storage after reopen().
    std::unique_ptr<QueueManager> makeQueue(QueueManager::Type type)
    {
        return std::make_unique<QueueManager>(storages_->cachedRequests, storages_->cachedCertificates, type);
    }
    // Reads the storage itself, past any queue, to show what a later start would find.
    QList<qint64> storedRowIds(LocalCachedRequestsStorageInterface::CachedRequestTags tag) const
    {
        QList<qint64> ids;
        for (const CachedRequest &row : storages_->cachedRequests->getRequestsByTag(tag))
            ids.append(row.id);
        return ids;
    }

private slots:
    void initTestCase()
    {
        // A failed check here makes QtTest skip the tests, so they can count on ready storages.
        storages_ = std::make_unique<AccountStoragesFixture>();
        QVERIFY(storages_->isReady());
    }

    // QtTest runs this before each test and each data row. Only the queue rows go: a key set
    // stored for a chat stays for the tests that follow.
    void init() { QVERIFY(clearQueueRows(*storages_)); }

    // Saving an item again writes its new row and removes its old one in a single commit.
    void aSavedUploadIsRewrittenInOneCommit()
    {
        auto queue = makeQueue(QueueManager::MessageQueue);
        const auto upload = textUpload(31);
        queue->save(upload);
        // save() puts the new row's id in the item, so the first one has to be kept before the
        // second save replaces it.
        const qint64 firstRow = upload->rowId;
        // The commit hook belongs to SQLite's own interface and needs the raw connection, which
        // the Qt driver hands out in a QVariant.
        sqlite3 *handle = storages_->database().driver()->handle().value<sqlite3 *>();
        int commits = 0;
        sqlite3_commit_hook(
            handle,
            [](void *count) {
                ++*static_cast<int *>(count);
                // Zero lets the commit go ahead; any other value would turn it into a rollback.
                return 0;
            },
            &commits);
        queue->save(upload);
        // The hook holds the address of a local variable, so it is removed before that goes out of
        // scope. It also has to come before the checks, because a failed one returns at once.
        sqlite3_commit_hook(handle, nullptr, nullptr);
        QCOMPARE(commits, 1);
        QVERIFY(upload->rowId != firstRow);
        QCOMPARE(storedRowIds(kUploads), QList<qint64> {upload->rowId});
    }

    // Each queue takes back its own uploads in the order they were first saved, however often one
    // was saved since (text 1 last of all), and the priority ids of both come back in that order.
    void uploadsComeBackInTheOrderTheyWereQueued()
    {
        // Uploads to chat 70 should get this key set back at init(), while those to chat 7 have
        // none and keep the chat id -1.
        QVERIFY(storages_->cachedCertificates->updateChatCertificatesInfo(storedKeySet(70)));
        const auto text1 = textUpload(1);
        text1->priority = true;
        const auto file1 = fileUpload(2, "/photos/a.png"_s);
        const auto text2 = textUpload(3);
        const auto file2 = fileUpload(4, "/photos/b.png"_s);
        file2->priority = true;
        const auto text3 = textUpload(5, {}, 70);
        text3->priority = true;
        {
            // save() takes both kinds, whatever the type of the writer. The second save of text 1
            // gives it the newest row, behind text 5, so row order alone would bring the texts
            // back as 3, 5, 1. The block ends the writer before the storages are reopened.
            auto writer = makeQueue(QueueManager::MessageQueue);
            for (const auto &upload : {text1, file1, text2, file2, text3, text1})
                writer->save(upload);
        }
        QVERIFY(storages_->reopen());

        auto messages = makeQueue(QueueManager::MessageQueue);
        auto contents = makeQueue(QueueManager::ContentQueue);
        // The 100 shows that init() appends to the list instead of replacing it.
        QList<qint64> priorityIds {100};
        QVERIFY(messages->init(&priorityIds));
        QVERIFY(contents->init(nullptr));

        // Id 4 belongs to a file, yet the message queue's init() reports it too, so the content
        // queue is given no list.
        QCOMPARE(priorityIds, (QList<qint64> {100, 1, 4, 5}));
        QCOMPARE(rowIdsOf(messages->getUploads(1)), QList<qint64> {text1->rowId});
        QCOMPARE(messages->getUpload(5)->certificatesInfo.chatId, 70);
        QCOMPARE(messages->getUpload(5)->certificatesInfo.key, storedKeySet(70).key);
        QCOMPARE(messages->getUpload(3)->certificatesInfo.chatId, -1);
        QCOMPARE(contents->getUpload(4)->filePath, QStringLiteral("/photos/b.png"));
        QCOMPARE(senderIdsFetched(*messages), (QList<qint64> {1, 3, 5}));
        QCOMPARE(senderIdsFetched(*contents), (QList<qint64> {2, 4}));
        // Six saves leave five rows, since text 1 was rewritten, and fetching and dequeuing them
        // all has removed none.
        QCOMPARE(storedRowIds(kUploads).size(), 5);
    }

    // Header downloads need no URL and come back to the message queue, content downloads with a
    // URL to the content queue; a history page's downloads died with its request.
    void downloadsComeBackByKind()
    {
        const auto header = download(1, -1);
        const auto content = download(2, 3, true);
        content->downloadUrl = QStringLiteral("https://files.example/2");
        content->files = {qMakePair(QByteArray("https://files.example/2"), qint64(2048))};
        const auto contentWithoutUrl = download(3, -1, true);
        const auto historyPage = download(4, -1);
        // Apart from its id and the message id made from it, the origin is all that sets this item
        // apart from the header download.
        historyPage->origin = 2;
        {
            auto writer = makeQueue(QueueManager::ContentQueue);
            // The header is saved twice, so its row ends up last.
            for (const auto &item : {header, content, contentWithoutUrl, historyPage, header})
                writer->save(item);
        }
        QVERIFY(storages_->reopen());

        auto messages = makeQueue(QueueManager::MessageQueue);
        auto contents = makeQueue(QueueManager::ContentQueue);
        QVERIFY(messages->init(nullptr));
        QVERIFY(contents->init(nullptr));

        const auto restored = contents->getDownload(2, 3);
        QVERIFY(restored);
        QCOMPARE(restored->downloadUrl, content->downloadUrl);
        QCOMPARE(restored->files, content->files);
        QCOMPARE(restored->rowId, content->rowId);
        QCOMPARE(downloadIdsFetched(*messages), QList<qint64> {1});
        QCOMPARE(downloadIdsFetched(*contents), QList<qint64> {2});
        // The content download without a URL is handed out by neither queue, but its row stays.
        // The history page's row is gone.
        QCOMPARE(storedRowIds(kDownloads), (QList<qint64> {content->rowId, contentWithoutUrl->rowId, header->rowId}));
    }

    // A crash between a save's new row and the removal of the old one leaves both; the last
    // written counts, and the older row goes so that it cannot come back as a second item later.
    void aSaveCutByACrashKeepsItsLastRow()
    {
        const auto upload = textUpload(8);
        upload->priority = true;
        const auto item = download(9, -1);
        // Written past save(), which would remove the older row and leave nothing to choose
        // between.
        const qint64 oldUploadRow = storages_->cachedRequests->addNewRequest(kUploads, upload->toByteArray());
        const qint64 oldDownloadRow = storages_->cachedRequests->addNewRequest(kDownloads, item->toByteArray());
        // The changed fields tell the two rows apart: 4096 bytes and a hash of 'n' can only come
        // from the newer ones.
        upload->uploadedBytes = 4096;
        item->headerHash = QByteArray(32, 'n');
        const qint64 newUploadRow = storages_->cachedRequests->addNewRequest(kUploads, upload->toByteArray());
        const qint64 newDownloadRow = storages_->cachedRequests->addNewRequest(kDownloads, item->toByteArray());
        QVERIFY(oldUploadRow && oldDownloadRow && newUploadRow && newDownloadRow);
        QVERIFY(storages_->reopen());

        auto messages = makeQueue(QueueManager::MessageQueue);
        auto contents = makeQueue(QueueManager::ContentQueue);
        QList<qint64> priorityIds;
        // The content queue starts first here. Both items are the message queue's, so their newest
        // rows must still be there when that queue starts.
        QVERIFY(contents->init(nullptr));
        QVERIFY(messages->init(&priorityIds));

        // Both upload rows carry the priority flag, but the id is reported once.
        QCOMPARE(priorityIds, QList<qint64> {8});
        QCOMPARE(messages->getUploads(8).size(), 1);
        QCOMPARE(messages->getUpload(8)->uploadedBytes, qint64(4096));
        QCOMPARE(messages->getUpload(8)->rowId, newUploadRow);
        QCOMPARE(messages->getDownloads(9).size(), 1);
        QCOMPARE(messages->getDownload(9)->headerHash, QByteArray(32, 'n'));
        QCOMPARE(storedRowIds(kUploads), QList<qint64> {newUploadRow});
        QCOMPARE(storedRowIds(kDownloads), QList<qint64> {newDownloadRow});
    }

    // The tag travels as an int, which QtTest can store without a metatype declaration, and the
    // test casts it back.
    void unreadableRowsAreErased_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QByteArray>("row");

        const QByteArray upload = textUpload(10)->toByteArray();
        const QByteArray item = download(11, -1)->toByteArray();
        QTest::newRow("empty upload") << int(kUploads) << QByteArray();
        // Half of a real item begins like a readable one and breaks off midway, unlike the garbage
        // rows.
        QTest::newRow("upload cut in half") << int(kUploads) << upload.left(upload.size() / 2);
        QTest::newRow("upload of garbage") << int(kUploads) << QByteArray(64, '\xff');
        QTest::newRow("empty download") << int(kDownloads) << QByteArray();
        QTest::newRow("download cut in half") << int(kDownloads) << item.left(item.size() / 2);
        QTest::newRow("download of garbage") << int(kDownloads) << QByteArray(64, '\xff');
    }

    void unreadableRowsAreErased()
    {
        QFETCH(int, tag);
        QFETCH(QByteArray, row);
        const auto cachedTag = LocalCachedRequestsStorageInterface::CachedRequestTags(tag);
        const qint64 badRow = storages_->cachedRequests->addNewRequest(cachedTag, row);
        // Saved after the bad row, so in the upload cases init() has to get past that row to reach
        // this one.
        const auto good = textUpload(12);
        QVERIFY(badRow != 0);
        {
            auto writer = makeQueue(QueueManager::MessageQueue);
            writer->save(good);
        }

        // The rule turns on the log category checked at the end, and the capture has to be in
        // place before init() writes to it.
        LogCapture log(QStringLiteral("c.mesgs.ap=true"));
        auto messages = makeQueue(QueueManager::MessageQueue);
        auto contents = makeQueue(QueueManager::ContentQueue);
        // An unreadable row is not a failed start: both calls still return true.
        QVERIFY(messages->init(nullptr));
        QVERIFY(contents->init(nullptr));

        QVERIFY(!storedRowIds(cachedTag).contains(badRow));
        QCOMPARE(senderIdsFetched(*messages), QList<qint64> {12});
        QVERIFY(!contents->isFetchingUpload() && !contents->isFetchingDownload() && !messages->isFetchingDownload());
        const QString expected = QStringLiteral("id: %1").arg(badRow);
        // Two queues start on the bad row's storage, but the row may be reported just once.
        QCOMPARE(log.lines.filter(QStringLiteral("unreadable")).filter(expected).size(), 1);
    }
};

ZORBEL_TEST(TstQueueManagerRestart)
#include "tst_queue_manager_restart.moc"
