#include "account_storages_fixture.h"
#include "core/api/messages/queuemanager.h"
#include "core/storages/local_cached_requests_storage.h"
#include "test_registry.h"
#include "tst_queue_manager_items.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace CoreApi::ApiV2;
using namespace queue_manager_test;

namespace {

// What one case works on: a message queue over the real storages, rows cleared, and a directory
// for block files.
struct QueueCase
{
    AccountStoragesFixture &storages;
    QueueManager &queue;
    QTemporaryDir &disk;

    int rowCount(LocalCachedRequestsStorageInterface::CachedRequestTags tag) const
    {
        return storages.cachedRequests->getRequestsByTag(tag).size();
    }
    QString blockDir(const QString &name, const QStringList &files) const
    {
        const QString path = disk.filePath(name);
        writeBlockFiles(path, files);
        return path;
    }
    template<typename Item>
    void savesTwiceIntoOneRow(const std::shared_ptr<Item> &item,
                              LocalCachedRequestsStorageInterface::CachedRequestTags tag)
    {
        queue.save(item);
        const qint64 first = item->rowId;
        queue.save(item);
        QVERIFY(item->rowId > first);
        const auto rows = storages.cachedRequests->getRequestsByTag(tag);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().id, item->rowId);
    }
};

using Scenario = std::function<void(QueueCase &)>;

} // namespace

Q_DECLARE_METATYPE(Scenario)

class TstQueueManager : public QObject
{
    Q_OBJECT

    std::unique_ptr<AccountStoragesFixture> storages_;

private slots:
    void initTestCase()
    {
        storages_ = std::make_unique<AccountStoragesFixture>();
        QVERIFY(storages_->isReady());
    }

    void init() { QVERIFY(clearQueueRows(*storages_)); }

    void edgeCases_data()
    {
        QTest::addColumn<Scenario>("scenario");

        QTest::newRow("an empty upload list can be fetched from, an empty download list cannot")
            << Scenario([](QueueCase &c) {
                   QVERIFY(!c.queue.fetchUpload());
                   QVERIFY(c.queue.canFetchUploads());
                   QVERIFY(!c.queue.canFetchDownloads());
                   QVERIFY(!c.queue.fetchDownload());
                   QVERIFY(!c.queue.isFetchingUpload());
               });

        QTest::newRow("one upload per file of a message; the last queued is found first") << Scenario([](QueueCase &c) {
            const auto a = textUpload(5, "/a"_s);
            const auto b = textUpload(5, "/b"_s);
            c.queue.enqueue(a);
            c.queue.enqueue(b);
            c.queue.enqueue(textUpload(5, "/a"_s));
            QCOMPARE(c.queue.getUpload(5), b);
            QCOMPARE(c.queue.getUploads(5), (QList<std::shared_ptr<PendingUpload>> {b, a}));
            QCOMPARE(c.queue.fetchUpload(), a);
            c.queue.dequeue(a);
            QCOMPARE(c.queue.fetchUpload(), b);
            c.queue.dequeue(b);
            QVERIFY(!c.queue.fetchUpload());
            QVERIFY(!c.queue.isFetchingUpload());
        });

        QTest::newRow("a download of a queued id and resize is refused, another resize is taken")
            << Scenario([](QueueCase &c) {
                   const auto whole = download(9, -1);
                   const auto resized = download(9, 2);
                   QVERIFY(c.queue.enqueue(whole));
                   QVERIFY(!c.queue.enqueue(download(9, -1)));
                   QVERIFY(c.queue.enqueue(resized));
                   QCOMPARE(c.queue.getDownload(9), resized);
                   QCOMPARE(c.queue.getDownload(9, -1), whole);
                   QVERIFY(!c.queue.getDownload(9, 3));
                   QVERIFY(!c.queue.containsDownload(9, 3));
                   QCOMPARE(c.queue.getDownloads(9).size(), 2);
                   QCOMPARE(c.queue.fetchDownload(), whole);
                   QVERIFY(!c.queue.fetchDownload());
                   c.queue.dequeue(whole);
                   QCOMPARE(c.queue.fetchDownload(), resized);
                   c.queue.dequeue(resized);
                   QVERIFY(!c.queue.fetchDownload());
                   QVERIFY(!c.queue.isFetchingDownload());
               });

        QTest::newRow("a retry pause puts the items in flight back in front") << Scenario([](QueueCase &c) {
            const auto first = textUpload(1);
            const auto second = textUpload(2);
            const auto firstDownload = download(11, -1);
            c.queue.enqueue(first);
            c.queue.enqueue(second);
            c.queue.enqueue(firstDownload);
            c.queue.enqueue(download(12, -1));
            QCOMPARE(c.queue.fetchUpload(), first);
            QCOMPARE(c.queue.fetchDownload(), firstDownload);
            c.queue.setWaitingForRetry(true);
            QVERIFY(!c.queue.canFetchUploads());
            QVERIFY(!c.queue.canFetchDownloads());
            c.queue.setWaitingForRetry(false);
            QVERIFY(c.queue.canFetchDownloads());
            QCOMPARE(c.queue.fetchUpload(), first);
            QCOMPARE(c.queue.fetchDownload(), firstDownload);
        });

        QTest::newRow("dequeuing the upload in flight lets go of its block file") << Scenario([](QueueCase &c) {
            const auto upload = textUpload(3);
            const QString path = c.blockDir("open"_s, {"2"_s}) + "/2"_s;
            std::weak_ptr<QFile> watched;
            {
                auto file = std::make_shared<QFile>(path);
                QVERIFY(file->open(QIODevice::ReadOnly));
                upload->file = file;
                watched = file;
            }
            c.queue.enqueue(upload);
            QCOMPARE(c.queue.fetchUpload(), upload);
            c.queue.dequeue(upload);
            QVERIFY(!upload->file);
            QVERIFY(watched.expired());
            QVERIFY(c.queue.canFetchUploads());
            QVERIFY(!c.queue.containsUpload(3));
        });

        QTest::newRow("dequeuing another upload of the message in flight empties the slot")
            << Scenario([](QueueCase &c) {
                   const auto inFlight = textUpload(4, "/a"_s);
                   const auto sibling = textUpload(4, "/b"_s);
                   c.queue.enqueue(inFlight);
                   c.queue.enqueue(sibling);
                   QCOMPARE(c.queue.fetchUpload(), inFlight);
                   QVERIFY(!c.queue.canFetchUploads());
                   c.queue.dequeue(sibling);
                   QVERIFY(c.queue.canFetchUploads());
                   QCOMPARE(c.queue.getUploads(4), (QList<std::shared_ptr<PendingUpload>> {inFlight}));
                   QVERIFY(!c.queue.fetchUpload());
               });

        QTest::newRow("fetching by id takes the newest upload of the id out of the waiting list")
            << Scenario([](QueueCase &c) {
                   const auto other = textUpload(1);
                   const auto older = textUpload(2, "/a"_s);
                   const auto newer = textUpload(2, "/b"_s);
                   c.queue.enqueue(other);
                   c.queue.enqueue(older);
                   c.queue.enqueue(newer);
                   QVERIFY(!c.queue.fetchUpload(77));
                   QCOMPARE(c.queue.fetchUpload(2), newer);
                   QVERIFY(!c.queue.fetchUpload(1));
                   c.queue.dequeue(newer);
                   QCOMPARE(c.queue.fetchUpload(), other);
                   c.queue.dequeue(other);
                   QCOMPARE(c.queue.fetchUpload(), older);
                   c.queue.dequeue(older);
                   QVERIFY(!c.queue.fetchUpload());
               });

        QTest::newRow("dequeue keeps the row, erase removes it and the block directory") << Scenario([](QueueCase &c) {
            const auto upload = textUpload(6);
            upload->blocksPath = c.blockDir("6/0"_s, {"0"_s, "1"_s});
            c.queue.save(upload);
            c.queue.enqueue(upload);
            c.queue.dequeue(upload);
            QCOMPARE(c.rowCount(kUploads), 1);
            c.queue.erase(upload);
            QCOMPARE(c.rowCount(kUploads), 0);
            QVERIFY(!QDir(upload->blocksPath).exists());
        });

        QTest::newRow("saving an upload again replaces its row")
            << Scenario([](QueueCase &c) { c.savesTwiceIntoOneRow(textUpload(7), kUploads); });
        QTest::newRow("saving a download again replaces its row")
            << Scenario([](QueueCase &c) { c.savesTwiceIntoOneRow(download(13, -1), kDownloads); });

        QTest::newRow("dropping a chat's uploads leaves the one in flight") << Scenario([](QueueCase &c) {
            const auto upload = textUpload(8, {}, 70);
            c.queue.save(upload);
            c.queue.enqueue(upload);
            QCOMPARE(c.queue.fetchUpload(), upload);
            c.queue.removeAllElementsByChatId(70);
            QVERIFY(c.queue.containsUpload(8));
            QVERIFY(!c.queue.canFetchUploads());
            QCOMPARE(c.rowCount(kUploads), 1);
        });

        QTest::newRow("dropping a chat's uploads leaves the file of a message in flight") << Scenario([](QueueCase &c) {
            const auto first = textUpload(9, "/a.png"_s, 70);
            const auto second = textUpload(9, "/b.png"_s, 70);
            for (const auto &upload : {first, second}) {
                c.queue.save(upload);
                c.queue.enqueue(upload);
            }
            QCOMPARE(c.queue.fetchUpload(), first);
            c.queue.removeAllElementsByChatId(70);
            QCOMPARE(c.queue.getUploads(9), QList<std::shared_ptr<PendingUpload>> {first});
            QCOMPARE(c.rowCount(kUploads), 1);
            c.queue.dequeue(first);
            QVERIFY(c.queue.canFetchUploads());
        });

        QTest::newRow("an item of the same key from the other queue leaves the one in flight")
            << Scenario([](QueueCase &c) {
                   const auto transferring = download(15, -1, true);
                   QVERIFY(c.queue.enqueue(transferring));
                   QCOMPARE(c.queue.fetchDownload(), transferring);
                   c.queue.dequeue(download(15, -1));
                   QVERIFY(c.queue.isInFlight(transferring));
                   QVERIFY(!c.queue.canFetchDownloads());
               });

        QTest::newRow("a waiting download dequeued is never fetched; the one in flight stays")
            << Scenario([](QueueCase &c) {
                   const auto first = download(31, -1);
                   const auto second = download(32, -1);
                   const auto third = download(33, -1);
                   for (const auto &item : {first, second, third})
                       QVERIFY(c.queue.enqueue(item));
                   QCOMPARE(c.queue.fetchDownload(), first);
                   c.queue.dequeue(second);
                   QVERIFY(c.queue.isInFlight(first));
                   QVERIFY(!c.queue.containsDownload(32));
                   c.queue.dequeue(first);
                   QCOMPARE(c.queue.fetchDownload(), third);
                   c.queue.dequeue(third);
                   QVERIFY(!c.queue.isFetchingDownload());
                   QVERIFY(c.queue.waitingDownloads().isEmpty());
               });

        QTest::newRow("dropping a chat's uploads removes their rows, not their blocks") << Scenario([](QueueCase &c) {
            const auto dropped = textUpload(21, {}, 70);
            dropped->blocksPath = c.blockDir("21/0"_s, {"0"_s});
            const auto kept = textUpload(22, {}, 71);
            const auto droppedToo = textUpload(23, {}, 70);
            for (const auto &upload : {dropped, kept, droppedToo}) {
                c.queue.save(upload);
                c.queue.enqueue(upload);
            }
            c.queue.removeAllElementsByChatId(70);
            QVERIFY(!c.queue.containsUpload(21));
            QVERIFY(!c.queue.containsUpload(23));
            const auto rows = c.storages.cachedRequests->getRequestsByTag(kUploads);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().id, kept->rowId);
            QVERIFY(QDir(dropped->blocksPath).exists());
            QCOMPARE(c.queue.fetchUpload(), kept);
        });

        QTest::newRow("an upload without a block directory leaves the working directory alone")
            << Scenario([](QueueCase &c) {
                   const QString previous = QDir::currentPath();
                   const QString cwd = c.blockDir("cwd"_s, {"keep"_s});
                   QVERIFY(QDir::setCurrent(cwd));
                   const auto upload = textUpload(9);
                   const auto item = download(14, -1);
                   c.queue.erase(upload);
                   c.queue.erase(item, QueueManager::RemoveWholeBlockDir);
                   c.queue.erase(item, QueueManager::RemoveBlocksButFirst);
                   QDir::setCurrent(previous);
                   QVERIFY(QFile::exists(cwd + "/keep"_s));
               });
    }

    void edgeCases()
    {
        QFETCH(Scenario, scenario);
        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        QueueManager queue(storages_->cachedRequests, storages_->cachedCertificates, QueueManager::MessageQueue);
        QueueCase c {*storages_, queue, disk};
        scenario(c);
    }

    void eraseDownload_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("left");

        const QStringList content {"1"_s, "2"_s, "3"_s, QString::fromLatin1(QueueManager::kBlockDirOwnerFile)};
        QTest::newRow("keep") << content << int(QueueManager::KeepBlockDir)
                              << QStringList {"1"_s, "2"_s, "3"_s, "owner"_s};
        QTest::newRow("whole directory") << content << int(QueueManager::RemoveWholeBlockDir) << QStringList();
        // The directory still names its message, which keeps it when it comes again.
        QTest::newRow("all but block 1 and the owner")
            << content << int(QueueManager::RemoveBlocksButFirst) << QStringList {"1"_s, "owner"_s};
        // A text's directory holds only files known by name; one with a file of another name goes
        // whole as well.
        QTest::newRow("a text's directory")
            << QStringList {"1"_s, "owner"_s} << int(QueueManager::RemoveWholeBlockDir) << QStringList();
        QTest::newRow("a text's directory with its fetched header")
            << QStringList {"0"_s, "1"_s, "owner"_s} << int(QueueManager::RemoveWholeBlockDir) << QStringList();
        QTest::newRow("a directory with a file of another name")
            << QStringList {"1"_s, "owner"_s, "1.part"_s} << int(QueueManager::RemoveWholeBlockDir) << QStringList();
    }

    void eraseDownload()
    {
        QFETCH(QStringList, files);
        QFETCH(int, mode);
        QFETCH(QStringList, left);
        QTemporaryDir disk;
        QueueManager queue(storages_->cachedRequests, storages_->cachedCertificates, QueueManager::ContentQueue);
        const auto item = download(31, -1, true);
        item->blockDir = disk.filePath("31"_s);
        writeBlockFiles(item->blockDir, files);
        queue.save(item);

        queue.erase(item, QueueManager::RemoveBlockDir(mode));

        QVERIFY(storages_->cachedRequests->getRequestsByTag(kDownloads).isEmpty());
        QCOMPARE(QDir(item->blockDir).exists(), !left.isEmpty());
        QCOMPARE(QDir(item->blockDir).entryList(QDir::Files, QDir::Name), left);
    }

    // What a start clears in the download folder: each row is one directory, queued or not.
    void removeUnfinishedDownloads_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("content cut short by a kill")
            << QStringList {"1"_s, "2"_s, "owner"_s} << false << QStringList {"1"_s, "owner"_s};
        QTest::newRow("a finished download's header")
            << QStringList {"1"_s, "owner"_s} << false << QStringList {"1"_s, "owner"_s};
        QTest::newRow("a restored download's blocks")
            << QStringList {"1"_s, "2"_s, "owner"_s} << true << QStringList {"1"_s, "2"_s, "owner"_s};
        QTest::newRow("claimed, no block written") << QStringList {"owner"_s} << false << QStringList();
        QTest::newRow("empty") << QStringList() << false << QStringList();
    }

    void removeUnfinishedDownloads()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, queued);
        QFETCH(QStringList, left);
        QTemporaryDir disk;
        const QString blockDir = disk.filePath("1798633806987000"_s);
        QVERIFY(writeBlockFiles(blockDir, files));
        // Another directory, of a finished download, beside it.
        QVERIFY(writeBlockFiles(disk.filePath("17"_s), {"1"_s, "owner"_s}));

        QueueManager::removeUnfinishedDownloads(disk.path(),
                                                queued ? QSet<QString> {blockDir + "/"_s} : QSet<QString>());

        QCOMPARE(QDir(blockDir).exists(), !left.isEmpty());
        QCOMPARE(QDir(blockDir).entryList(QDir::Files, QDir::Name), left);
        QCOMPARE(QDir(disk.filePath("17"_s)).entryList(QDir::Files, QDir::Name), (QStringList {"1"_s, "owner"_s}));
    }

    // Without the cached requests the queues still work in memory; nothing is stored or restored.
    void withoutStorage()
    {
        QTemporaryDir disk;
        QueueManager queue(nullptr, nullptr, QueueManager::MessageQueue);
        QList<qint64> priorityIds;
        QVERIFY(!queue.init(&priorityIds));

        const auto upload = textUpload(41);
        upload->blocksPath = disk.filePath("41/0"_s);
        writeBlockFiles(upload->blocksPath, {"0"_s});
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        queue.save(upload);
        QVERIFY(upload->rowId >= before && upload->rowId <= QDateTime::currentMSecsSinceEpoch());
        queue.enqueue(upload);
        QCOMPARE(queue.fetchUpload(), upload);
        queue.erase(upload);
        QVERIFY(!QDir(upload->blocksPath).exists());
    }

    void initWithUninitializedStorage()
    {
        auto closed = std::make_shared<LocalCachedRequestsStorage>(nullptr, storages_->database());
        QVERIFY(storages_->cachedRequests->addNewRequest(kUploads, QByteArray("any")) != 0);
        QueueManager queue(closed, storages_->cachedCertificates, QueueManager::MessageQueue);
        QList<qint64> priorityIds;
        QVERIFY(!queue.init(&priorityIds));
        QVERIFY(!queue.isFetchingUpload());
        QCOMPARE(storages_->cachedRequests->getRequestsByTag(kUploads).size(), 1);
    }
};

ZORBEL_TEST(TstQueueManager)
#include "tst_queue_manager.moc"
