/*
 * Exercises a CryptoContainer as a whole: creation, opening with right and wrong passwords,
 * password change, schema migration, file locks and closing while another thread is using it.
 * ContainerHarness pairs a fixture file with a container and with spies that record the result
 * codes, where 0 means success, 3 a wrong password and 4 the other failures tested here. Migration
 * tests write an old schema into an encrypted file with buildContainer and then open it through
 * the container. Several tests compare the raw bytes of the file before and after a call to show
 * that nothing was written.
 */
#include "container_fixture.h"
#include "core/cryptocontainer/container_schema.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/securefs.h"
#include "schema_fixture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>
#include <thread>

using CoreApi::CryptoContainer;

namespace {

// SQLite's own objects, whose names start with "sqlite_", are left out. Sorting makes the result
// comparable with a fixed list; the order is by byte value, so capitals come first and "Files"
// stands before "fileChains".
QStringList names(QSqlDatabase &database, const char *type)
{
    QStringList result;
    QSqlQuery query(database);
    query.exec(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = '%1' AND name NOT LIKE 'sqlite_%' ORDER BY name")
            .arg(QLatin1String(type)));
    while (query.next())
        result.append(query.value(0).toString());
    return result;
}

QVariant cryptocontainerScalar(QSqlDatabase &database, const QString &sql)
{
    QSqlQuery query(database);
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
}

// The order of the statements matters. olderSchemasMigrate edits the iNodes table by its index 0,
// and the inserts need their tables. The inserted inodes get the ids 1, 2 and 3, which the rows
// for a.jpg, b.txt and c.png refer to. Inodes 1 and 3 have a thumbnail and inode 2 has none.
const QStringList kVersionOneTables = {
    QStringLiteral("CREATE TABLE iNodes (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, refCount INTEGER NOT NULL "
                   "DEFAULT 1, startChain INTEGER NOT NULL DEFAULT 0, thumbnail BLOB)"),
    QStringLiteral("CREATE TABLE fileChains (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, iNode INTEGER NOT NULL, "
                   "chainData BLOB, nextChain INTEGER NOT NULL DEFAULT 0x7fffffffffffffff)"),
    QStringLiteral("CREATE TABLE Dirs (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, path TEXT(255) NOT NULL COLLATE "
                   "NOCASE, parentDirId INTEGER NOT NULL, dateTimeCreate BIGINT NOT NULL DEFAULT "
                   "(datetime('now','localtime')), CONSTRAINT unique_path UNIQUE (path))"),
    QStringLiteral("CREATE TABLE Files (id INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL, dirsId INTEGER NOT NULL, "
                   "fileName TEXT(255) NOT NULL COLLATE NOCASE, iNode INTEGER NOT NULL, fileSize INTEGER NOT NULL "
                   "DEFAULT -1, fileType TEXT(255) DEFAULT NULL, dateTimeCreate BIGINT NOT NULL DEFAULT "
                   "(datetime('now','localtime')))"),
    QStringLiteral("INSERT INTO Dirs(path, parentDirId) VALUES('/', 0)"),
    QStringLiteral(
        "INSERT INTO iNodes(refCount, startChain, thumbnail) VALUES(1, 0, x'0102'), (1, 0, NULL), (2, 0, x'03')"),
    QStringLiteral(
        "INSERT INTO Files(dirsId, fileName, iNode, fileSize) VALUES(1, 'a.jpg', 1, 10), (1, 'b.txt', 2, 20), "
        "(1, 'c.png', 3, 30)"),
};

// The spies are connected in the constructor, before any call can be made on the container, and
// they collect signals for the harness's whole life. After several opens only the last result is
// therefore of interest.
class ContainerHarness
{
public:
    ContainerHarness()
        : container(std::make_shared<CryptoContainer>(nullptr, nullptr, fixture.path()))
        , created(container.get(), &CryptoContainer::callbackCreateContainerResult)
        , opened(container.get(), &CryptoContainer::callbackOpenContainerResult)
        , progress(container.get(), &CryptoContainer::callbackContainerCreationProgressChanged)
    { }

    // -1 means that no result signal has arrived, which keeps a missing answer apart from the
    // success code 0.
    int lastCreated() const { return created.isEmpty() ? -1 : created.last().at(0).toInt(); }
    int lastOpened() const { return opened.isEmpty() ? -1 : opened.last().at(0).toInt(); }

    ContainerFixture fixture;
    std::shared_ptr<CryptoContainer> container;
    QSignalSpy created;
    QSignalSpy opened;
    QSignalSpy progress;
};

} // namespace

class TstCryptoContainer : public QObject
{
    Q_OBJECT

private slots:
    void creationMakesTheSchemaAndTheTwoDirectories()
    {
        ContainerHarness h;
        h.container->createContainer(h.fixture.path(), QStringLiteral("pw"), 1 << 20);
        QCOMPARE(h.lastCreated(), 0);
        QSqlDatabase db = h.container->getSqlDatabase();
        QVERIFY(db.isOpen());
        QCOMPARE(names(db, "table"),
                 (QStringList {QStringLiteral("Dirs"), QStringLiteral("Files"), QStringLiteral("fileChains"),
                               QStringLiteral("iNodes"), QStringLiteral("storageMigrationVersionsTable"),
                               QStringLiteral("thumbnails"), QStringLiteral("xAttr")}));
        QCOMPARE(names(db, "index"),
                 (QStringList {QStringLiteral("DirsParentDirIdIndex"), QStringLiteral("FileChainsINodeIndex"),
                               QStringLiteral("FilesDirsIdIndex"), QStringLiteral("FilesINodeIndex"),
                               QStringLiteral("iNodesThumbnailIdIndex"), QStringLiteral("xAttrINodesIdIndex")}));
        QCOMPARE(
            cryptocontainerScalar(
                db, QStringLiteral("SELECT value FROM storageMigrationVersionsTable WHERE key = 'ContainerVersionKey'"))
                .toInt(),
            4);
        QCOMPARE(
            cryptocontainerScalar(db, QStringLiteral("SELECT group_concat(path || ':' || parentDirId, ' ') FROM Dirs"))
                .toString(),
            QStringLiteral("/:0 /.chats:1"));
        // The setting belongs to a connection and not to the file, so it has to be read through
        // the container's own connection.
        QCOMPARE(cryptocontainerScalar(db, QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        QVERIFY(!h.progress.isEmpty());
        QCOMPARE(h.progress.last().at(0).toInt(), 100);
    }

    void openResults_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("result");
        QTest::newRow("right") << QStringLiteral("p&ss=w%rd#ü") << 0;
        QTest::newRow("wrong") << QStringLiteral("p") << 3;
        // An unencoded ampersand would end the password parameter in the connection string and cut
        // the password to "p". Then "p" and "p&ss" would both open the container, which is why
        // both are tried.
        QTest::newRow("a prefix up to the ampersand") << QStringLiteral("p&ss") << 3;
        QTest::newRow("empty") << QString() << 4;
    }

    void openResults()
    {
        QFETCH(QString, password);
        QFETCH(int, result);
        ContainerHarness h;
        h.container->createContainer(h.fixture.path(), QStringLiteral("p&ss=w%rd#ü"), 1 << 20);
        QCOMPARE(h.lastCreated(), 0);
        h.container->closeDB();
        // Read after closeDB(), so the bytes are those of the finished file. A refused open must
        // leave every one of them as it was.
        const QByteArray before = h.fixture.fileBytes();
        h.container->openContainer(h.fixture.path(), password);
        QCOMPARE(h.lastOpened(), result);
        QCOMPARE(h.container->isOpen(), result == 0);
        h.container->closeDB();
        if (result != 0)
            QCOMPARE(h.fixture.fileBytes(), before);
    }

    // SQLite can create a file that it does not find, so a failed open could leave an empty one
    // behind. That must not happen either with a password or with an empty one.
    void openingAMissingContainerLeavesNoFile()
    {
        ContainerHarness h;
        h.container->openContainer(h.fixture.path(), QStringLiteral("pw"));
        QCOMPARE(h.lastOpened(), 4);
        QVERIFY(!QFile::exists(h.fixture.path()));
        QVERIFY(!h.container->isContainerExists());
        h.container->openContainer(h.fixture.path(), QString());
        QCOMPARE(h.lastOpened(), 4);
        QVERIFY(!QFile::exists(h.fixture.path()));
    }

    void passwordChangeWhileOpen()
    {
        ContainerHarness h;
        h.container->createContainer(h.fixture.path(), QStringLiteral("old"), 1 << 20);
        QSqlDatabase db = h.container->getSqlDatabase();
        // A table to write to after the password change. The insert goes through the connection
        // that was already open, so it shows that this connection keeps working under the new
        // password.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE kept(v)")));
        // A wrong old password is refused and changes nothing, as the next call still succeeds
        // with "old".
        QVERIFY(
            !h.container->changeContainerPassword(h.fixture.path(), QStringLiteral("wrong"), QStringLiteral("new")));
        QVERIFY(h.container->changeContainerPassword(h.fixture.path(), QStringLiteral("old"), QStringLiteral("new")));
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("INSERT INTO kept VALUES(1)")));
        QVERIFY(h.container->isContainerPasswordValid(h.fixture.path(), QStringLiteral("new")));
        QVERIFY(!h.container->isContainerPasswordValid(h.fixture.path(), QStringLiteral("old")));
        h.container->closeDB();

        h.container->openContainer(h.fixture.path(), QStringLiteral("old"));
        QCOMPARE(h.lastOpened(), 3);
        // After a refused open the check goes to the file.
        QVERIFY(!h.container->isContainerPasswordValid(h.fixture.path(), QStringLiteral("old")));
        QVERIFY(h.container->isContainerPasswordValid(h.fixture.path(), QStringLiteral("new")));
        h.container->openContainer(h.fixture.path(), QStringLiteral("new"));
        QCOMPARE(h.lastOpened(), 0);
        // The handle was taken before the container was closed and reaches the reopened database.
        // One row shows that the insert made after the password change was kept and can be read
        // with the new password.
        QCOMPARE(cryptocontainerScalar(db, QStringLiteral("SELECT count(*) FROM kept")).toInt(), 1);
    }

    void passwordCheckOnAnOpenContainerTouchesNoFile()
    {
        ContainerHarness h;
        h.container->createContainer(h.fixture.path(), QStringLiteral("pw"), 1 << 20);
        // The bytes are taken while the container is open. Neither a correct nor a wrong guess may
        // alter them.
        const QByteArray before = h.fixture.fileBytes();
        QVERIFY(h.container->isContainerPasswordValid(h.fixture.path(), QStringLiteral("pw")));
        QVERIFY(!h.container->isContainerPasswordValid(h.fixture.path(), QStringLiteral("other")));
        QCOMPARE(h.fixture.fileBytes(), before);
    }

    void passwordNeverShowsInTheConnection()
    {
        ContainerHarness h;
        const QString password = QStringLiteral("S3cret-Password");
        h.container->createContainer(h.fixture.path(), password, 1 << 20);
        h.container->closeDB();
        h.container->openContainer(h.fixture.path(), QStringLiteral("wrong-Password"));
        QSqlDatabase db = h.container->getSqlDatabase();
        QString printed;
        // The handle, its last error, the database name and the connect options are all places
        // where a connection string could show up. Both passwords contain the word "Password", so
        // one search covers the stored and the wrongly entered one.
        QDebug(&printed) << db << db.lastError() << db.databaseName() << db.connectOptions();
        QVERIFY2(!printed.contains(QStringLiteral("Password")), qPrintable(printed));
        h.container->openContainer(h.fixture.path(), password);
        // Cleared so that the second search sees only what a successful open leaves in the
        // connection.
        printed.clear();
        QDebug(&printed) << db << db.databaseName();
        QVERIFY2(!printed.contains(QStringLiteral("S3cret")), qPrintable(printed));
    }

    void connectionStringsEncodeEveryReservedCharacter()
    {
        // Characters that would split or end the query are percent-encoded, for example & as %26,
        // = as %3D and # as %23, and ü becomes its two UTF-8 bytes, %C3%BC. The characters ? and /
        // have no special meaning inside a query and stay as they are. A space in the path becomes
        // %20.
        QCOMPARE(CryptoContainer::makeConnectionString(QStringLiteral("/data/my box/container.bin"),
                                                       QStringLiteral("a&b=c%d#e?f/ü"), 0),
                 QStringLiteral("file:/data/my%20box/container.bin?sfs_pass=a%26b%3Dc%25d%23e%3Ff/%C3%BC&sfs_size=0"
                                "&sfs_checksums=1&sfs_stepsize=52428800"));
        QCOMPARE(CryptoContainer::makeChangePasswordString(QStringLiteral("/c.bin"), QStringLiteral("o&"),
                                                           QStringLiteral("n=")),
                 QStringLiteral("file:/c.bin?sfs_pass=o%26&sfs_newpass=n%3D&sfs_checksums=1"));
    }

    void olderSchemasMigrate_data()
    {
        QTest::addColumn<int>("version"); // -1: no version table
        QTest::newRow("no version table, version-one tables") << -1;
        QTest::newRow("version 1") << 1;
    }

    void olderSchemasMigrate()
    {
        QFETCH(int, version);
        ContainerHarness h;
        QStringList statements = kVersionOneTables;
        if (version >= 0) {
            // Both statements are put at the front, so the one added last runs first: the table is
            // created before the version row is inserted.
            statements.prepend(
                QStringLiteral("INSERT INTO storageMigrationVersionsTable VALUES('ContainerVersionKey', %1)")
                    .arg(version));
            statements.prepend(QStringLiteral(
                "CREATE TABLE storageMigrationVersionsTable (key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)"));
        } else {
            // Version 0 had no thumbnail column: step 1 adds it.
            statements[0].replace(QStringLiteral(", thumbnail BLOB"), QString());
            // replaceInStrings goes through the whole list but matches only the iNodes insert. It
            // has to change together with the table, because an insert that names the removed
            // column would fail.
            statements.replaceInStrings(
                QStringLiteral("INSERT INTO iNodes(refCount, startChain, thumbnail) VALUES(1, 0, x'0102'), (1, 0, "
                               "NULL), (2, 0, x'03')"),
                QStringLiteral("INSERT INTO iNodes(refCount, startChain) VALUES(1, 0), (1, 0), (2, 0)"));
        }
        QVERIFY(schemafixture::buildContainer(h.fixture.path(), QStringLiteral("pw"), statements));
        h.container->openContainer(h.fixture.path(), QStringLiteral("pw"));
        QCOMPARE(h.lastOpened(), 0);
        QSqlDatabase db = h.container->getSqlDatabase();
        QCOMPARE(
            cryptocontainerScalar(
                db, QStringLiteral("SELECT value FROM storageMigrationVersionsTable WHERE key = 'ContainerVersionKey'"))
                .toInt(),
            4);
        // Neither working table may remain once the migration is complete.
        QVERIFY(!names(db, "table").contains(QStringLiteral("old_inodes")));
        QVERIFY(!names(db, "table").contains(QStringLiteral("thumbnails_from_inodes")));
        // A newly created container calls its index FilesDirsIdIndex; a migrated one has the name
        // with the suffix.
        QVERIFY(names(db, "index").contains(QStringLiteral("FilesDirsIdIndex_2")));
        QCOMPARE(cryptocontainerScalar(db, QStringLiteral("SELECT count(*) FROM Files")).toInt(), 3);
        if (version == 1) {
            // Only inodes that had a thumbnail get a row, so three inodes give two rows. Inode 3
            // has a refCount of 2 and its thumbnail still starts at 1: the thumbnail's count is of
            // inodes, not of file names.
            QCOMPARE(
                cryptocontainerScalar(
                    db, QStringLiteral("SELECT group_concat(hex(thumbnail) || '/' || refcount, ' ') FROM thumbnails"))
                    .toString(),
                QStringLiteral("0102/1 03/1"));
            // Checks that each inode points to its own thumbnail: bytes 1 and 2 come from inode 1,
            // nothing from inode 2 and byte 3 from inode 3.
            QCOMPARE(cryptocontainerScalar(
                         db,
                         QStringLiteral("SELECT group_concat(ifnull(t.thumbnail, x'') , '') FROM iNodes i LEFT JOIN "
                                        "thumbnails t ON t.Id = i.thumbnailId ORDER BY i.id"))
                         .toByteArray(),
                     QByteArray("\x01\x02\x03"));
        }
        h.container->closeDB();
        // Opening a current container changes nothing more.
        h.container->openContainer(h.fixture.path(), QStringLiteral("pw"));
        QCOMPARE(h.lastOpened(), 0);
    }

    // Version 5 is above the current 4, and there is no way back to an older schema. The open has
    // to end with result 4, a closed container, an untouched file and a single check message.
    void newerSchemaIsRefused()
    {
        ContainerHarness h;
        QVERIFY(schemafixture::buildContainer(
            h.fixture.path(), QStringLiteral("pw"),
            {QStringLiteral(
                 "CREATE TABLE storageMigrationVersionsTable (key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)"),
             QStringLiteral("INSERT INTO storageMigrationVersionsTable VALUES('ContainerVersionKey', 5)")}));
        const QByteArray before = h.fixture.fileBytes();
        StderrCapture capture;
        h.container->openContainer(h.fixture.path(), QStringLiteral("pw"));
        QCOMPARE(h.lastOpened(), 4);
        QVERIFY(!h.container->isOpen());
        QCOMPARE(h.fixture.fileBytes(), before);
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(capture.dcheckLines().first().endsWith(
            QStringLiteral("]: Wrong migration version, previous is greater than current")));
    }

    void failingStepThreeLeavesVersionTwo_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("a table name the step needs is taken")
            << QStringLiteral("CREATE TABLE thumbnails_from_inodes(x)");
        // Names had no foreign key before the step: the rebuilt table's key finds the orphan.
        QTest::newRow("a name whose inode is gone")
            << QStringLiteral("INSERT INTO Files(dirsId, fileName, iNode, fileSize) VALUES(1, 'orphan', 99, 0)");
    }

    // The migration step has to take effect as a whole or not at all. The version-one tables are
    // marked as version 2 here so that step three is the next to run, and each fault makes that
    // step fail.
    void failingStepThreeLeavesVersionTwo()
    {
        QFETCH(QString, fault);
        ContainerHarness h;
        QStringList statements = kVersionOneTables;
        statements.prepend(
            QStringLiteral("INSERT INTO storageMigrationVersionsTable VALUES('ContainerVersionKey', 2)"));
        statements.prepend(QStringLiteral(
            "CREATE TABLE storageMigrationVersionsTable (key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)"));
        // Appended last because the orphan row can be inserted only once the Files table exists.
        statements.append(fault);
        QVERIFY(schemafixture::buildContainer(h.fixture.path(), QStringLiteral("pw"), statements));
        h.container->openContainer(h.fixture.path(), QStringLiteral("pw"));
        QCOMPARE(h.lastOpened(), 4);

        // The file is opened directly with SQLite, since opening it through the container would
        // start the migration again.
        const QByteArray uri
            = ContainerFixture::uri(h.fixture.path(), {{QStringLiteral("sfs_pass"), QStringLiteral("pw")}});
        sqlite3 *db = nullptr;
        QCOMPARE(ContainerFixture::open(uri, &db), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT value FROM storageMigrationVersionsTable"), QByteArray("2"));
        // Two of the three inodes have a thumbnail. Both are still in the old column, and the new
        // table is absent, so the work done before the failure was rolled back along with the
        // version number.
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM iNodes WHERE thumbnail IS NOT NULL"),
                 QByteArray("2"));
        QCOMPARE(ContainerFixture::scalar(db, "SELECT count(*) FROM sqlite_master WHERE name = 'thumbnails'"),
                 QByteArray("0"));
        sqlite3_close_v2(db);
    }

    void fileLocks()
    {
        ContainerHarness h;
        h.container->createContainer(h.fixture.path(), QStringLiteral("pw"), 1 << 20);
        const QString path = QStringLiteral("/.chats/Photo.JPG");
        // Read locks are counted: after two locks the first unlock leaves the file locked and the
        // second frees it. Unlocking a path that was never locked has no effect.
        h.container->fileLockRead(path);
        h.container->fileLockRead(path);
        QVERIFY(h.container->fileIsLockedForRead(path));
        h.container->fileUnlock(path);
        QVERIFY(h.container->fileIsLockedForRead(path));
        h.container->fileUnlock(path);
        QVERIFY(!h.container->fileIsLockedForRead(path));
        h.container->fileUnlock(QStringLiteral("/never/locked"));
        QVERIFY(!h.container->fileIsLockedForRead(QStringLiteral("/never/locked")));

        // The database takes both spellings for one file: so do the locks.
        h.container->fileLockWrite(path);
        QVERIFY(h.container->fileIsLockedForWrite(QStringLiteral("/.CHATS/photo.jpg")));
        // Adds a read lock to a file that already has a write lock, under another spelling. The
        // single unlock below, in a third spelling, clears both.
        h.container->fileLockRead(QStringLiteral("/.chats/photo.jpg"));
        QVERIFY(h.container->fileIsLockedForRead(path));
        h.container->fileUnlock(QStringLiteral("/.chats/PHOTO.jpg"));
        QVERIFY(!h.container->fileIsLockedForWrite(path));
        QVERIFY(!h.container->fileIsLockedForRead(path));

        h.container->closeDB();
        StderrCapture capture;
        // On a closed container the question is answered with false and reported by one check
        // message.
        QVERIFY(!h.container->fileIsLockedForRead(path));
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(capture.dcheckLines().first().endsWith(QStringLiteral("]: Container not opened")));
    }

    // The container closes on its own thread while another thread still asks it about its files,
    // as when the core stops with a received file being joined into it: every question is
    // answered, each asked after the close with "not there", and none reads the closed database.
    void closingWhileAnotherThreadAsks()
    {
        ContainerHarness h;
        h.container->createContainer(h.fixture.path(), QStringLiteral("pw"), 1 << 20);
        QVERIFY(h.container->isOpen());
        std::atomic<int> asked {0};
        std::atomic<bool> closed {false};
        std::atomic<bool> stop {false};
        // Plain integers are enough here: only the asking thread changes them, and they are read
        // after join(), when that thread has finished.
        int foundBeforeClose = 0;
        int foundAfterClose = 0;
        StderrCapture capture;
        std::thread asker([&] {
            while (!stop.load()) {
                // The flag is read before the question is asked. A question already under way when
                // the container closes therefore counts as asked before, whichever answer it gets.
                const bool askedAfterClose = closed.load();
                const bool found = h.container->pathExist(QStringLiteral("/"));
                if (found)
                    ++(askedAfterClose ? foundAfterClose : foundBeforeClose);
                asked.fetch_add(1);
            }
        });
        // Waiting for 200 answers makes sure that the other thread is in full swing when the
        // container closes.
        while (asked.load() < 200)
            std::this_thread::yield();
        h.container->closeDB();
        closed.store(true);
        const int atClose = asked.load();
        // At most one of the next 200 answers can belong to a question begun before the flag was
        // set, so at least 199 are asked after the close.
        while (asked.load() < atClose + 200)
            std::this_thread::yield();
        // The thread's loop ends only on this flag, so join() would wait forever without it.
        stop.store(true);
        asker.join();
        QVERIFY(!h.container->isOpen());
        QVERIFY(foundBeforeClose > 0);
        QCOMPARE(foundAfterClose, 0);
    }
};

ZORBEL_TEST(TstCryptoContainer)
#include "tst_cryptocontainer.moc"
