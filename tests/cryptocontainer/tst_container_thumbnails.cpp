/*
 * Checks how thumbnails are shared between files through the refcount column of the thumbnails
 * table. Files point to a row through their inode's thumbnailId, and the tests compare the stored
 * count with the expected number of users after each attach, replace, release and removal. Most
 * state is set up through the container's own calls; addMigratedThumbnail and run write straight
 * to the database where a test needs a count or pointer that those calls would not leave. A
 * recurring concern is that dropping a thumbnail row must not take the inode, its names or its
 * attributes with it.
 */
#include "filesystem_harness.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QSqlQuery>
#include <QtTest>

namespace {

const QString kA = QStringLiteral("/a.txt");
const QString kB = QStringLiteral("/b.txt");
const QString kSource = QStringLiteral("sourceID");

// Values are bound by position, in the order of the question marks. True means that the statement
// ran, not that it changed a row: an UPDATE whose WHERE matches nothing also returns true.
bool run(FileSystemHarness &h, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(h.database);
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// -1 when the row is gone.
qint64 countOf(FileSystemHarness &h, qint64 thumbnailId)
{
    return h.scalar(QStringLiteral("SELECT refcount FROM thumbnails WHERE Id = ?"), {thumbnailId});
}

// A row as the migrations leave it: count 1 for its owner, set up behind the container's back.
qint64 addMigratedThumbnail(FileSystemHarness &h, qint64 iNode, const QByteArray &bytes, int count = 1)
{
    // The count is stored as given and not worked out from the inodes. A caller that passes 2 has
    // to point a second inode at the row itself, or the count will not match its users. Returns -1
    // if either the insert or the update fails.
    QSqlQuery query(h.database);
    query.prepare(QStringLiteral("INSERT INTO thumbnails(thumbnail, refcount) VALUES(?, ?)"));
    query.addBindValue(bytes);
    query.addBindValue(count);
    if (!query.exec())
        return -1;
    const qint64 id = query.lastInsertId().toLongLong();
    return run(h, QStringLiteral("UPDATE iNodes SET thumbnailId = ? WHERE id = ?"), {id, iNode}) ? id : -1;
}

} // namespace

// Every test function makes its own FileSystemHarness, so the row totals and ids it checks come
// from its own steps and do not depend on the order in which tests run.
class TstContainerThumbnails : public QObject
{
    Q_OBJECT

private slots:
    // Each path here has to read as "no thumbnail", whether it names a file, a directory or
    // nothing at all: empty bytes and id 0, with no separate error value.
    void fileWithoutThumbnailReadsEmpty_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("file without thumbnail") << kA;
        QTest::newRow("other case") << QStringLiteral("/A.TXT");
        QTest::newRow("missing file") << QStringLiteral("/none");
        QTest::newRow("directory") << QStringLiteral("/.chats");
        QTest::newRow("climbs out") << QStringLiteral("/x/../a.txt");
    }

    void fileWithoutThumbnailReadsEmpty()
    {
        QFETCH(QString, path);
        FileSystemHarness h;
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("a.txt")) > 0);
        // Another file's thumbnail must not leak into the outer join.
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("b.txt")) > 0);
        QVERIFY(h.container->setThumbnail(kB, "other"));

        QVERIFY(h.container->getThumbnail(path).isEmpty());
        QCOMPARE(h.container->getThumbnailId(path), 0);
    }

    void createNewThumbnailAndReturnId_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("checks");
        // The length is given because the data contains a zero byte. Without it QByteArray would
        // stop there and keep 4 of the 6 bytes. The last column is the number of check messages
        // expected from the two calls together.
        QTest::newRow("image bytes") << QByteArray("\x89PNG\0\1", 6) << 0;
        QTest::newRow("empty") << QByteArray() << 2;
    }

    void createNewThumbnailAndReturnId()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, checks);
        FileSystemHarness h;
        StderrCapture capture;

        // The same bytes are stored twice on purpose: equal content is not merged, so two rows
        // with different ids must result. Empty bytes are reported by one check message per call
        // but still make a row.
        const qint64 first = h.container->createNewThumbnailAndReturnId(bytes);
        const qint64 second = h.container->createNewThumbnailAndReturnId(bytes);

        const QStringList lines = capture.dcheckLines();
        QCOMPARE(lines.size(), checks);
        for (const QString &line : lines)
            QVERIFY2(line.contains(QStringLiteral("Try to create new thumbnail with empty data")), qPrintable(line));
        QVERIFY(first > 0);
        QVERIFY(second > first);
        // A new row starts at 1 although no file uses it yet; that reference belongs to whoever
        // created it.
        QCOMPARE(countOf(h, first), 1);
        QCOMPARE(countOf(h, second), 1);
        QCOMPARE(h.rows("thumbnails"), 2);
    }

    void attachingCountsEveryUser()
    {
        FileSystemHarness h;
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("a.txt")) > 0);
        QVERIFY(h.container->createDirectory(QStringLiteral("/docs")));
        QVERIFY(h.addFile(QStringLiteral("/docs"), QStringLiteral("b.txt")) > 0);
        const QByteArray bytes("\0\1\2thumb", 8);
        const qint64 id = h.container->createNewThumbnailAndReturnId(bytes);

        QVERIFY(h.container->setThumbnailForFileWithExistingThumbnailId(kA, id));
        QVERIFY(h.container->setThumbnailForFileWithExistingThumbnailId(QStringLiteral("/docs/b.txt"), id));
        // The creator's reference plus one for each of the two files: 1 + 1 + 1 = 3.
        QCOMPARE(countOf(h, id), 3);
        // The inode is already one of its users.
        QVERIFY(h.container->setThumbnailForFileWithExistingThumbnailId(QStringLiteral("/A.txt"), id));
        QCOMPARE(countOf(h, id), 3);

        QCOMPARE(h.container->getThumbnail(kA), bytes);
        QCOMPARE(h.container->getThumbnail(QStringLiteral("/docs/b.txt")), bytes);
        QCOMPARE(h.container->getThumbnailId(QStringLiteral("/docs/b.txt")), id);
        QVERIFY(h.container->getFileInfo(kA).hasThumbnail);
        // Takes a reference without attaching a file, so the count rises from 3 to 4 while the
        // same two inodes use the row.
        QVERIFY(h.container->incrementRefCountOfThumbnail(id));
        QCOMPARE(countOf(h, id), 4);
    }

    void attachingReleasesThePreviousThumbnail_data()
    {
        QTest::addColumn<bool>("sharedBefore");
        QTest::addColumn<qint64>("oldCountAfter");
        // The -1 is what countOf gives for a row that no longer exists. In the shared case the
        // count goes from 2 to 1 and the row stays for the other file.
        QTest::newRow("sole user: row deleted") << false << qint64(-1);
        QTest::newRow("shared: one user less") << true << qint64(1);
    }

    void attachingReleasesThePreviousThumbnail()
    {
        QFETCH(bool, sharedBefore);
        QFETCH(qint64, oldCountAfter);
        FileSystemHarness h;
        const qint64 iNode = h.addFile(QStringLiteral("/"), QStringLiteral("a.txt"));
        const qint64 other = h.addFile(QStringLiteral("/"), QStringLiteral("b.txt"));
        QVERIFY(h.container->setExtAttributes(kA, kSource, QStringLiteral("5")));
        // The count of 2 is made true by the update below, which points b.txt at the same row.
        const qint64 oldId = addMigratedThumbnail(h, iNode, "old", sharedBefore ? 2 : 1);
        if (sharedBefore)
            QVERIFY(run(h, QStringLiteral("UPDATE iNodes SET thumbnailId = ? WHERE id = ?"), {oldId, other}));
        const qint64 newId = h.container->createNewThumbnailAndReturnId("new");

        QVERIFY(h.container->setThumbnailForFileWithExistingThumbnailId(kA, newId));

        QCOMPARE(countOf(h, oldId), oldCountAfter);
        // One reference from creating the row and one from attaching it to a.txt.
        QCOMPARE(countOf(h, newId), 2);
        QCOMPARE(h.container->getThumbnail(kA), QByteArray("new"));
        // Deleting the old row while the inode still pointed to it would remove the inode by
        // cascade, and the attribute with it. Its survival shows that the pointer was moved first.
        QCOMPARE(h.container->getExtAttributes(kA, kSource).value, QStringLiteral("5"));
        QCOMPARE(h.container->getThumbnailId(kB), sharedBefore ? oldId : 0);
    }

    void attachingFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("existingId");
        QTest::newRow("id names no thumbnail") << kA << false;
        QTest::newRow("missing file") << QStringLiteral("/none") << true;
    }

    // Attaching can fail on either side, the thumbnail id or the path. In both cases the file must
    // keep its thumbnail and both counts must stay at 1, so no reference may be taken or released
    // before the attach is known to succeed.
    void attachingFails()
    {
        QFETCH(QString, path);
        QFETCH(bool, existingId);
        FileSystemHarness h;
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("a.txt")) > 0);
        QVERIFY(h.container->setThumbnail(kA, "kept"));
        const qint64 keptId = h.container->getThumbnailId(kA);
        const qint64 spare = h.container->createNewThumbnailAndReturnId("spare");

        // spare is the newest id handed out, so spare + 100 names no row.
        QVERIFY(!h.container->setThumbnailForFileWithExistingThumbnailId(path, existingId ? spare : spare + 100));

        QCOMPARE(h.container->getThumbnailId(kA), keptId);
        QCOMPARE(countOf(h, keptId), 1);
        QCOMPARE(countOf(h, spare), 1);
        QVERIFY(!h.container->incrementRefCountOfThumbnail(spare + 100));
    }

    void setThumbnailCountsTheFileOnce()
    {
        FileSystemHarness h;
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("a.txt")) > 0);
        const QByteArray bytes("\xff\xd8\xff\0jpeg", 8);

        // The doubled slash has to lead to the same file as "/a.txt", which the checks below use.
        QVERIFY(h.container->setThumbnail(QStringLiteral("//a.txt"), bytes));

        const qint64 id = h.container->getThumbnailId(kA);
        QVERIFY(id > 0);
        // Unlike creating a row and then attaching it, which ends at 2, setThumbnail leaves no
        // creator's reference behind. If it did, removing the file would leave a row at count 1
        // that nobody uses.
        QCOMPARE(countOf(h, id), 1);
        QCOMPARE(h.container->getThumbnail(kA), bytes);
        QCOMPARE(h.rows("thumbnails"), 1);
        // Its one reference is the file's: the last name going takes the row.
        QVERIFY(h.container->removeFile(kA));
        QCOMPARE(h.rows("thumbnails"), 0);
    }

    // Neither a missing file nor the root directory can carry a thumbnail. The empty table shows
    // that no row was inserted and then left without an owner.
    void setThumbnailOfMissingFileCreatesNothing()
    {
        FileSystemHarness h;
        QVERIFY(!h.container->setThumbnail(QStringLiteral("/none"), "bytes"));
        QVERIFY(!h.container->setThumbnail(QStringLiteral("/"), "bytes"));
        QCOMPARE(h.rows("thumbnails"), 0);
    }

    void setThumbnailReplacesAndReleases_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<qint64>("oldCountAfter");
        QTest::newRow("replace a sole row") << QByteArray("new") << false << qint64(-1);
        QTest::newRow("clear a sole row") << QByteArray() << false << qint64(-1);
        QTest::newRow("replace a shared row") << QByteArray("new") << true << qint64(1);
        QTest::newRow("clear a shared row") << QByteArray() << true << qint64(1);
    }

    // The old row, at count 1 as migrated ones are, must not go while the inode still names it:
    // the cascade would take the inode, both its names and its attributes.
    void setThumbnailReplacesAndReleases()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shared);
        QFETCH(qint64, oldCountAfter);
        FileSystemHarness h;
        const qint64 iNode = h.addFile(QStringLiteral("/"), QStringLiteral("a.txt"));
        // A second name for the same inode. The thumbnail is set through one name and read back
        // through the other, which works only if the change is made on the inode.
        QVERIFY(h.container->makeHardLink(kA, QStringLiteral("/a2.txt")));
        QVERIFY(h.container->setExtAttributes(kA, kSource, QStringLiteral("5")));
        const qint64 other = h.addFile(QStringLiteral("/"), QStringLiteral("b.txt"));
        const qint64 oldId = addMigratedThumbnail(h, iNode, "old", shared ? 2 : 1);
        if (shared)
            QVERIFY(run(h, QStringLiteral("UPDATE iNodes SET thumbnailId = ? WHERE id = ?"), {oldId, other}));

        QVERIFY(h.container->setThumbnail(kA, bytes));

        QCOMPARE(countOf(h, oldId), oldCountAfter);
        const qint64 newId = h.container->getThumbnailId(QStringLiteral("/a2.txt"));
        QCOMPARE(h.container->getThumbnail(QStringLiteral("/a2.txt")), bytes);
        if (bytes.isEmpty()) {
            QCOMPARE(newId, 0);
            QVERIFY(!h.container->getFileInfo(kA).hasThumbnail);
        } else {
            // A larger id means that a new row was inserted and the old one was not overwritten.
            // Overwriting a shared row would change the picture of b.txt as well.
            QVERIFY(newId > oldId);
            QCOMPARE(countOf(h, newId), 1);
        }
        QCOMPARE(h.container->getFileInfo(kA).refCount, 2);
        QCOMPARE(h.container->getExtAttributes(QStringLiteral("/a2.txt"), kSource).value, QStringLiteral("5"));
        QCOMPARE(h.container->getThumbnailId(kB), shared ? oldId : 0);
        // The names a.txt, a2.txt and b.txt: none was lost to a cascade.
        QCOMPARE(h.rows("Files"), 3);
    }

    void release_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("pointedAt");
        QTest::addColumn<bool>("released");
        QTest::addColumn<qint64>("countAfter");
        QTest::newRow("count 2") << 2 << true << true << qint64(1);
        QTest::newRow("count 1, unused") << 1 << false << true << qint64(-1);
        // The last reference is not given up while an inode still names the row, because deleting
        // the row would cascade to that inode. The call returns false and the count stays at 1.
        QTest::newRow("count 1, an inode still on it") << 1 << true << false << qint64(1);
    }

    void release()
    {
        QFETCH(int, count);
        QFETCH(bool, pointedAt);
        QFETCH(bool, released);
        QFETCH(qint64, countAfter);
        FileSystemHarness h;
        const qint64 iNode = h.addFile(QStringLiteral("/"), QStringLiteral("a.txt"));
        QVERIFY(h.container->setExtAttributes(kA, kSource, QStringLiteral("5")));
        const qint64 id = addMigratedThumbnail(h, iNode, "thumb", count);
        // The update needs no WHERE because a.txt is the only file this test adds.
        if (!pointedAt)
            QVERIFY(run(h, QStringLiteral("UPDATE iNodes SET thumbnailId = NULL")));

        QCOMPARE(h.container->decrementRefCountOfThumbnailAndDeleteIfNeed(id), released);

        QCOMPARE(countOf(h, id), countAfter);
        QCOMPARE(h.container->getThumbnail(kA), pointedAt ? QByteArray("thumb") : QByteArray());
        QCOMPARE(h.container->getExtAttributes(kA, kSource).value, QStringLiteral("5"));
        // The file's chain rows are still there as well, so releasing the thumbnail did not reach
        // its content.
        QCOMPARE(h.rows("fileChains"), 2);
        QVERIFY(!h.container->decrementRefCountOfThumbnailAndDeleteIfNeed(id + 100));
    }

    void removingNamesReleasesTheThumbnail_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("hardLink");
        QTest::addColumn<qint64>("countAfter");
        QTest::newRow("last name, sole user") << false << false << qint64(-1);
        // Creating the row and attaching two files gives 3, and removing one file leaves 2: b.txt
        // and the creator.
        QTest::newRow("last name, shared row") << true << false << qint64(2);
        // Removing one of two names keeps the inode alive, so its reference to the thumbnail stays
        // and the count remains 1.
        QTest::newRow("one of two hard links") << false << true << qint64(1);
    }

    void removingNamesReleasesTheThumbnail()
    {
        QFETCH(bool, shared);
        QFETCH(bool, hardLink);
        QFETCH(qint64, countAfter);
        FileSystemHarness h;
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("a.txt")) > 0);
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("b.txt")) > 0);
        qint64 id = 0;
        if (shared) {
            id = h.container->createNewThumbnailAndReturnId("thumb");
            QVERIFY(h.container->setThumbnailForFileWithExistingThumbnailId(kA, id));
            QVERIFY(h.container->setThumbnailForFileWithExistingThumbnailId(kB, id));
        } else {
            QVERIFY(h.container->setThumbnail(kA, "thumb"));
            // setThumbnail reports only success, so the id is looked up afterwards; the shared
            // branch has it from the creation.
            id = h.container->getThumbnailId(kA);
        }
        if (hardLink)
            QVERIFY(h.container->makeHardLink(kA, QStringLiteral("/a2.txt")));

        QVERIFY(h.container->removeFile(kA));

        QCOMPARE(countOf(h, id), countAfter);
        if (hardLink)
            QCOMPARE(h.container->getThumbnail(QStringLiteral("/a2.txt")), QByteArray("thumb"));
        if (shared)
            QCOMPARE(h.container->getThumbnail(kB), QByteArray("thumb"));
        QVERIFY(h.container->fileExist(kB));
    }

    void closedContainerFailsWithACheck()
    {
        FileSystemHarness h;
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("a.txt")) > 0);
        QVERIFY(h.container->setThumbnail(kA, "thumb"));
        const qint64 id = h.container->getThumbnailId(kA);
        h.container->closeDB();
        {
            // The inner block ends the capture before the container is opened again. The seven
            // calls on the closed container all have to fail quietly with 0, false or empty bytes,
            // and together they write exactly two check messages.
            StderrCapture capture;
            QCOMPARE(h.container->createNewThumbnailAndReturnId("bytes"), 0);
            QVERIFY(!h.container->decrementRefCountOfThumbnailAndDeleteIfNeed(id));
            QVERIFY(!h.container->setThumbnail(kA, "other"));
            QVERIFY(h.container->getThumbnail(kA).isEmpty());
            QCOMPARE(h.container->getThumbnailId(kA), 0);
            QVERIFY(!h.container->setThumbnailForFileWithExistingThumbnailId(kA, id));
            QVERIFY(!h.container->incrementRefCountOfThumbnail(id));
            const QStringList checks = capture.dcheckLines();
            QCOMPARE(checks.size(), 2);
            for (const QString &line : checks)
                QVERIFY2(line.contains(QStringLiteral("Container not opened")), qPrintable(line));
        }

        h.container->openContainer(h.fixture.path(), QStringLiteral("pw"));
        QVERIFY(h.container->isOpen());
        // countOf and rows query through h.database, so it is fetched again after the reopening.
        // The checks that follow show that none of the refused calls changed the stored thumbnail
        // or its count.
        h.database = h.container->getSqlDatabase();
        QCOMPARE(h.container->getThumbnail(kA), QByteArray("thumb"));
        QCOMPARE(countOf(h, id), 1);
        QCOMPARE(h.rows("thumbnails"), 1);
    }
};

ZORBEL_TEST(TstContainerThumbnails)
#include "tst_container_thumbnails.moc"
