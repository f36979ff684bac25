/*
 * Tests the base class of the local storages through a small subclass: making tables, running
 * statements, migrating by stored version, and transactions. SampleStorage records what the base
 * class asks of it, while free helper functions read the database directly, so a result is checked
 * in the file and not only by what the storage answers. Most tests work on a plain SQLite fixture
 * on the calling thread; the last two use an ExternalStorageManager on a core thread, where the
 * order of shutting down matters.
 */
#include "core/storages/abstract_local_storage.h"
#include "core/storages/external_storage_manager.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "sqlite_fixture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

namespace {

// A storage with one table and a migration whose outcome the test decides.
class SampleStorage : public AbstractLocalStorage
{
    Q_OBJECT
public:
    // The name passed to the base class is the key of this storage's row in the version table,
    // which the tests look up as 'SampleStorage'.
    SampleStorage(QSqlDatabase database, int version)
        : AbstractLocalStorage(std::move(database), QStringLiteral("SampleStorage")), version_(version)
    { }

    bool migrationSucceeds = true;
    // Gets one entry for each migrate() call, so its size tells how often the migration ran and an
    // empty list that it was skipped.
    QList<int> migratedFrom;
    // What the migration changes before it answers.
    QString migrationStatement = QStringLiteral("INSERT INTO sample(name) VALUES('migrated')");

    using AbstractLocalStorage::exec;
    using AbstractLocalStorage::run;

    // The thread each transaction step ran on.
    QList<QThread *> transactionThreads;

protected:
    // The three overrides note the thread before they call the base class, so a step that is then
    // refused is recorded too.
    bool doBeginTransaction() override
    {
        transactionThreads.append(QThread::currentThread());
        return AbstractLocalStorage::doBeginTransaction();
    }
    bool doCommitTransaction() override
    {
        transactionThreads.append(QThread::currentThread());
        return AbstractLocalStorage::doCommitTransaction();
    }
    bool doRollbackTransaction() override
    {
        transactionThreads.append(QThread::currentThread());
        return AbstractLocalStorage::doRollbackTransaction();
    }

protected:
    // IF NOT EXISTS lets initialize() run on a file that has the tables already; the first failing
    // statement ends the chain and makes the whole call fail.
    bool createTables() override
    {
        return exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sample(name TEXT)"))
            && exec(QStringLiteral("CREATE TABLE IF NOT EXISTS owner(id INTEGER PRIMARY KEY)"))
            && exec(QStringLiteral("CREATE TABLE IF NOT EXISTS owned(ownerId INTEGER REFERENCES owner(id))"));
    }
    int version() const override { return version_; }

    bool migrate(int storedVersion) override
    {
        migratedFrom.append(storedVersion);
        // Changes made before the step fails must not survive it.
        exec(migrationStatement);
        // The result of the statement above is not looked at: the outcome depends on
        // migrationSucceeds alone.
        return migrationSucceeds;
    }

private:
    int version_;
};

// Answers -1 both when the storage has no row and when the version table does not exist, because
// next() finds nothing after a failed query.
int storedVersion(QSqlDatabase &database, const QString &storage)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT value FROM storageMigrationVersionsTable WHERE key = :key"));
    query.bindValue(QStringLiteral(":key"), storage);
    query.exec();
    return query.next() ? query.value(0).toInt() : -1;
}

// COUNT(*) gives a row even for an empty table, so 0 means no owners and -1 means that the query
// itself failed.
int ownerRows(QSqlDatabase &database)
{
    QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM owner"), database);
    return query.next() ? query.value(0).toInt() : -1;
}

int sampleRows(QSqlDatabase &database)
{
    QSqlQuery query(QStringLiteral("SELECT COUNT(*) FROM sample"), database);
    return query.next() ? query.value(0).toInt() : -1;
}

} // namespace

class TstAbstractLocalStorage : public QObject
{
    Q_OBJECT

private slots:
    void initializeMakesTablesOnAnOpenDatabase()
    {
        SqliteFixture fixture;
        SampleStorage storage(fixture.database(), 1);
        QVERIFY(storage.initialize());
        QCOMPARE(sampleRows(fixture.database()), 0);
    }

    // The storage must answer false and stay uninitialized, and say why in the log.
    void initializeFailsOnAClosedDatabase()
    {
        SqliteFixture fixture;
        fixture.database().close();
        SampleStorage storage(fixture.database(), 1);
        storage.setObjectName(QStringLiteral("sample"));
        // The expected message is a debug message of a logging category, so the category is
        // enabled for this one call. ignoreMessage() also makes the test fail when the message
        // never comes. The rules are global and are reset right after, so that later tests do not
        // inherit them.
        QLoggingCategory::setFilterRules(QStringLiteral("c.other.*=true"));
        QTest::ignoreMessage(QtDebugMsg, "\"sample\" doInitialize \"SampleStorage\" : database is not open.");
        QVERIFY(!storage.initialize());
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!storage.isInitialized());
    }

    void runBindsByNameAndLogsAFailureUnderItsOperation_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantMap>("bindings");
        QTest::addColumn<QString>("error"); // what the logged error says; empty when the statement succeeds
        // The map is sorted by key, so :first (7) comes before :second (8), while the statement
        // names :second first. Binding by position would look for owner 8, find none and insert
        // nothing; binding by name finds owner 7 and inserts 8.
        QTest::newRow("bound by name, in any order")
            << QStringLiteral("INSERT INTO owned(ownerId) SELECT :second FROM owner WHERE id = :first")
            << QVariantMap {{QStringLiteral(":second"), 8}, {QStringLiteral(":first"), 7}} << QString();
        // The two failures happen at different steps: a missing table already stops prepare(),
        // while the duplicate id passes prepare() and is refused when the statement runs.
        QTest::newRow("not prepared") << QStringLiteral("INSERT INTO missing(id) VALUES(:id)")
                                      << QVariantMap {{QStringLiteral(":id"), 8}} << QStringLiteral("no such table");
        QTest::newRow("refused") << QStringLiteral("INSERT INTO owner(id) VALUES(:id)")
                                 << QVariantMap {{QStringLiteral(":id"), 7}} << QStringLiteral("UNIQUE");
    }

    void runBindsByNameAndLogsAFailureUnderItsOperation()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantMap, bindings);
        QFETCH(QString, error);
        SqliteFixture fixture;
        SampleStorage storage(fixture.database(), 1);
        storage.setObjectName(QStringLiteral("sample"));
        QVERIFY(storage.initialize());
        // Owner 7 is what the first case selects from and what the last case collides with.
        QVERIFY(storage.exec(QStringLiteral("INSERT INTO owner(id) VALUES(7)")));

        QLoggingCategory::setFilterRules(QStringLiteral("c.other.*=true"));
        // The pattern wants the object name, then the operation name given to run(), then the
        // database's error text, so a failure logged under another operation does not match.
        if (!error.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\"sample\" addOwned \".*") + error));
        const bool ran = storage.run("addOwned", statement, bindings);
        QLoggingCategory::setFilterRules(QString());

        QCOMPARE(ran, error.isEmpty());
        // A statement that succeeds must leave no error behind, and a failed one must keep its
        // error for the caller.
        QCOMPARE(storage.lastError().isValid(), !error.isEmpty());
        QSqlQuery owned(QStringLiteral("SELECT ownerId FROM owned"), fixture.database());
        QCOMPARE(owned.next(), error.isEmpty());
        if (error.isEmpty())
            QCOMPARE(owned.value(0).toInt(), 8);
        // Still only the owner added above: the refused insert left no second row.
        QCOMPARE(ownerRows(fixture.database()), 1);
    }

    void execOnAClosedDatabaseIsAFailedCheck()
    {
        SqliteFixture fixture;
        fixture.database().close();
        SampleStorage storage(fixture.database(), 1);
        // Collects what is written to stderr from here on, where the failed check is expected to
        // print one line.
        StderrCapture capture;
        QVERIFY(!storage.exec(QStringLiteral("SELECT 1")));
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(capture.dcheckLines().first().endsWith(QStringLiteral("]: Must be opened")));
        // The call must also leave an error that the caller can read, not just the line in the
        // log.
        QVERIFY(storage.lastError().isValid());
    }

    void migrationByStoredVersion_data()
    {
        QTest::addColumn<int>("stored"); // -1: no row
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<int>>("migratedFrom");
        QTest::addColumn<int>("storedAfter");
        QTest::addColumn<int>("checks");
        // A storage without a row is migrated from version 0, and the row is then written with the
        // current version.
        QTest::newRow("no row") << -1 << 3 << true << QList<int> {0} << 3 << 0;
        QTest::newRow("lower") << 1 << 3 << true << QList<int> {1} << 3 << 0;
        QTest::newRow("equal") << 3 << 3 << true << QList<int> {} << 3 << 0;
        // Data from a newer schema is not touched: no migration runs, the stored 4 stays, and one
        // failed check is reported.
        QTest::newRow("higher") << 4 << 3 << false << QList<int> {} << 4 << 1;
    }

    void migrationByStoredVersion()
    {
        QFETCH(int, stored);
        QFETCH(int, version);
        QFETCH(bool, result);
        QFETCH(QList<int>, migratedFrom);
        QFETCH(int, storedAfter);
        QFETCH(int, checks);
        SqliteFixture fixture;
        SampleStorage storage(fixture.database(), version);
        QVERIFY(storage.initialize());
        if (stored >= 0) {
            // There is no IF NOT EXISTS here, so this line would fail if initialize() had already
            // made the version table. With stored at -1 the table is left out, and
            // migrateIfNeeded() has to manage without it.
            QVERIFY(storage.exec(QStringLiteral(
                "CREATE TABLE storageMigrationVersionsTable (key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)")));
            QVERIFY(storage.exec(
                QStringLiteral("INSERT INTO storageMigrationVersionsTable VALUES('SampleStorage', %1)").arg(stored)));
        }
        // Begins only after the preparation, so that the lines counted below come from
        // migrateIfNeeded().
        StderrCapture capture;
        QCOMPARE(storage.migrateIfNeeded(), result);
        QCOMPARE(storage.migratedFrom, migratedFrom);
        QCOMPARE(storedVersion(fixture.database(), QStringLiteral("SampleStorage")), storedAfter);
        QCOMPARE(capture.dcheckLines().size(), checks);
        if (checks)
            QVERIFY(capture.dcheckLines().first().endsWith(
                QStringLiteral("]: Wrong migration version, previous is greater than current")));
    }

    // The sample row and the version must be kept or dropped together. If the row outlived a
    // failed attempt, the next attempt would run on half-migrated data.
    void failedMigrationLeavesThePreviousVersionIntact()
    {
        SqliteFixture fixture;
        SampleStorage storage(fixture.database(), 2);
        QVERIFY(storage.initialize());
        storage.migrationSucceeds = false;
        QVERIFY(!storage.migrateIfNeeded());
        QCOMPARE(storedVersion(fixture.database(), QStringLiteral("SampleStorage")), -1);
        QCOMPARE(sampleRows(fixture.database()), 0);

        storage.migrationSucceeds = true;
        QVERIFY(storage.migrateIfNeeded());
        QCOMPARE(storedVersion(fixture.database(), QStringLiteral("SampleStorage")), 2);
        // One row and not two: the insert of the failed attempt was undone, and only that of the
        // second attempt is left.
        QCOMPARE(sampleRows(fixture.database()), 1);
    }

    void refusedMigrationsLeaveTheStoredVersion_data()
    {
        QTest::addColumn<QString>("stored"); // empty: no row
        QTest::addColumn<QString>("migrationStatement");
        QTest::addColumn<int>("migrations");
        // The inner quotes make it an SQL text. SQLite keeps such a value as text even in an
        // INTEGER column, so the storage really meets a version that it cannot use, and migrate()
        // must not be called.
        QTest::newRow("stored version is not a number") << QStringLiteral("'two'") << QString() << 0;
        // migrate() answers true here, so the refusal has to come from migrateIfNeeded() itself,
        // which must also undo the insert: no row may be left in the owned table.
        QTest::newRow("migration leaves a row without its owner")
            << QStringLiteral("1") << QStringLiteral("INSERT INTO owned(ownerId) VALUES(7)") << 1;
    }

    void refusedMigrationsLeaveTheStoredVersion()
    {
        QFETCH(QString, stored);
        QFETCH(QString, migrationStatement);
        QFETCH(int, migrations);
        SqliteFixture fixture;
        SampleStorage storage(fixture.database(), 2);
        QVERIFY(storage.initialize());
        QVERIFY(storage.exec(QStringLiteral(
            "CREATE TABLE storageMigrationVersionsTable (key TEXT NOT NULL PRIMARY KEY, value INTEGER NOT NULL)")));
        QVERIFY(storage.exec(
            QStringLiteral("INSERT INTO storageMigrationVersionsTable VALUES('SampleStorage', %1)").arg(stored)));
        storage.migrationStatement = migrationStatement;

        QVERIFY(!storage.migrateIfNeeded());

        QCOMPARE(storage.migratedFrom.size(), migrations);
        QSqlQuery query(QStringLiteral("SELECT value FROM storageMigrationVersionsTable"), fixture.database());
        QVERIFY(query.next());
        // The quotes belong to the SQL literal and not to the stored value: 'two' is read back as
        // two.
        QCOMPARE(query.value(0).toString(), stored.remove(QLatin1Char('\'')));
        QSqlQuery owned(QStringLiteral("SELECT count(*) FROM owned"), fixture.database());
        QVERIFY(owned.next());
        QCOMPARE(owned.value(0).toInt(), 0);
    }

    // The rows must be told apart by key. If the storage took the 7 of the other row for its own,
    // it would be above version 2 and the second migrateIfNeeded() would be refused.
    void storagesKeepOneRowEach()
    {
        SqliteFixture fixture;
        SampleStorage first(fixture.database(), 2);
        QVERIFY(first.initialize());
        QVERIFY(first.migrateIfNeeded());
        QSqlQuery(fixture.database())
            .exec(QStringLiteral("INSERT INTO storageMigrationVersionsTable VALUES('Other', 7)"));
        QVERIFY(first.migrateIfNeeded());
        QCOMPARE(storedVersion(fixture.database(), QStringLiteral("Other")), 7);
        QCOMPARE(storedVersion(fixture.database(), QStringLiteral("SampleStorage")), 2);
    }

    void transactionsRunOnTheStoragesThread()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unencrypted_db_file"));
        CoreThreadPool pool;
        auto thread = pool.thread(CoreThreadPool::CoreExecutionThread);
        {
            // The inner block ends the storage and the manager before the thread is released and
            // the connection removed. Qt warns when a connection is removed while a QSqlDatabase
            // copy still refers to it.
            ExternalStorageManager manager(thread, path);
            QVERIFY(manager.initialize());
            SampleStorage storage(manager.getSqlDatabase(), 1);
            storage.moveToThread(thread.get());
            QVERIFY(storage.initialize());

            // Called here, run there: the connection is used only on the thread that made it.
            QVERIFY(storage.beginTransaction());
            QVERIFY(!storage.beginTransaction()); // no nested transaction
            QVERIFY(storage.lastError().isValid());
            QVERIFY(storage.rollbackTransaction());
            QVERIFY(storage.beginTransaction());
            QVERIFY(storage.commitTransaction());
            QVERIFY(!storage.commitTransaction()); // nothing left to commit
            // Two begins, a rollback, a begin and two commits make six steps. The refused second
            // begin and second commit count as well, because the overrides record before they try.
            QCOMPARE(storage.transactionThreads.size(), 6);
            QCOMPARE(storage.transactionThreads.count(thread.get()), 6);

            // The storage goes first, while the database that the manager closes next is still
            // open.
            storage.deinitialize();
            manager.deinitialize();
        }
        thread.reset();
        QSqlDatabase::removeDatabase(path);
    }

    void externalStorageManagerOpensTheFileWithForeignKeys()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("unencrypted_db_file"));
        CoreThreadPool pool;
        auto thread = pool.thread(CoreThreadPool::CoreExecutionThread);
        {
            ExternalStorageManager manager(thread, path);
            // Asking for the database before initialize() is allowed and gives one that is not
            // open.
            QVERIFY(!manager.getSqlDatabase().isOpen());
            QVERIFY(manager.initialize());
            QSqlDatabase database = manager.getSqlDatabase();
            QVERIFY(database.isOpen());
            bool foreignKeys = false;
            // Qt allows a connection to be used only on the thread that made it, so the query is
            // sent to the manager's thread. The flag is captured by reference and read straight
            // after, which relies on the call waiting for its end.
            postSyncCall(&manager, [&] {
                // SQLite keeps this setting for each connection and not in the file, so it has to
                // be asked on the manager's own connection.
                QSqlQuery query(QStringLiteral("PRAGMA foreign_keys"), database);
                foreignKeys = query.next() && query.value(0).toInt() == 1;
            });
            QVERIFY(foreignKeys);
            manager.deinitialize();
            QVERIFY(!manager.getSqlDatabase().isOpen());
        }
        // The file must outlast the manager; closing the connection does not remove the data.
        QVERIFY(QFile::exists(path));
        thread.reset();
        QSqlDatabase::removeDatabase(path);
    }
};

// The include below is needed because classes with Q_OBJECT are defined in this source file: their
// generated meta-object code has to be compiled here, or linking fails.
ZORBEL_TEST(TstAbstractLocalStorage)
#include "tst_abstract_local_storage.moc"
