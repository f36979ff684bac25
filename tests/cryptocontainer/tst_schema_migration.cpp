/*
 * Runs schemamigration::migrate on a small notes database in a temporary directory and compares
 * the returned outcome with what the database then holds. Tests that migrate fill a fresh
 * NotesFile with the version 0 tables, then pass in a schema whose steps write their version into
 * a list owned by the test. That list shows which steps ran, while the stored version row and the
 * note bodies show which work lasted. The last test leaves migrate out and nests savepoints in an
 * open transaction.
 */
#include "core/cryptocontainer/schema_migration.h"
#include "schema_fixture.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <QUuid>

using schemamigration::Outcome;
using schemamigration::Schema;
using schemamigration::Status;

// Lets QVariant carry a Status, which the test data columns and QFETCH rely on. It has to stand at
// global scope, ahead of its first use.
Q_DECLARE_METATYPE(schemamigration::Status)

namespace {

// A small schema of notes in folders as its version 0 had it; the steps below bring it to 3.
const QStringList kVersionZero = {
    QStringLiteral("CREATE TABLE folders (id INTEGER PRIMARY KEY, name TEXT)"),
    QStringLiteral("CREATE TABLE notes (id INTEGER PRIMARY KEY, folderId INTEGER REFERENCES folders(id) "
                   "ON DELETE CASCADE, body TEXT)"),
    QStringLiteral("INSERT INTO folders VALUES (1, 'inbox'), (2, 'kept')"),
    QStringLiteral("INSERT INTO notes VALUES (1, 1, 'a'), (2, 2, 'b'), (3, 2, 'c')"),
};

// A plain SQLite file with foreign keys enforced, as the storages open theirs.
class NotesFile
{
public:
    // Members are built in declaration order, so dir_ exists by the time path_ is taken from it.
    // On the way out the destructor body closes the database before dir_ deletes the directory.
    NotesFile() : path_(dir_.filePath(QStringLiteral("notes.db")))
    {
        // A random connection name keeps two fixtures from replacing each other's connection.
        database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QUuid::createUuid().toString());
        database.setDatabaseName(path_);
        database.open();
        // SQLite keeps this setting per connection, not in the file, so it is set after each open.
        QSqlQuery(database).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    ~NotesFile()
    {
        const QString name = database.connectionName();
        database.close();
        // Qt warns that a connection is still in use if a handle remains when it is removed, so
        // the name is copied first and the member is then reset.
        database = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }

    // Gives the first column of the first row. A failed query and an empty result both come back
    // as an invalid QVariant.
    QVariant scalar(const QString &sql)
    {
        QSqlQuery query(database);
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }
    // Answers -1 when the row or the whole table is absent, which keeps that case apart from a
    // stored 0.
    int storedVersion()
    {
        const QVariant value
            = scalar(QStringLiteral("SELECT value FROM storageMigrationVersionsTable WHERE key = 'notes'"));
        return value.isValid() ? value.toInt() : -1;
    }
    // The value is pasted in as SQL, so 4 arrives as a number and 'three', carrying its own
    // quotes, as text. The table is created first because a version 0 file has none.
    bool store(const QString &value)
    {
        return schemafixture::execAll(
            database,
            {QLatin1String(schemamigration::kCreateVersionsTable),
             QStringLiteral("INSERT OR REPLACE INTO storageMigrationVersionsTable VALUES('notes', %1)").arg(value)});
    }
    QByteArray bytes() const
    {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QSqlDatabase database;

private:
    QTemporaryDir dir_;
    QString path_;
};

bool schemaMigrationRun(QSqlDatabase &database, const QString &statement)
{
    return QSqlQuery(database).exec(statement);
}

// The steps, each noting that it ran.
Schema notesSchema(QList<int> &ran)
{
    // The steps keep a reference to ran, so the caller's list must outlive the schema and its
    // copies.
    Schema schema;
    schema.key = QStringLiteral("notes");
    schema.currentVersion = 3;
    // Builds one step function. The inner lambda copies version and statements, since these
    // parameters are gone once the outer one returns.
    const auto step = [&ran](int version, QStringList statements) {
        return [&ran, version, statements](QSqlDatabase &database, int) {
            // Noted before any statement runs, so a step that fails is listed too.
            ran.append(version);
            for (const QString &statement : statements) {
                if (!schemaMigrationRun(database, statement))
                    return false;
            }
            return true;
        };
    };
    // Step n sits at index n - 1, which the tests use when they shorten the list or replace
    // steps[1]. The true in the second entry marks the step as one that rebuilds tables.
    schema.steps = {
        {1, step(1, {QStringLiteral("ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0")})},
        // Names become required and unique: a change of a column's constraints needs a new table.
        {2,
         step(2,
              schemamigration::tableRebuild(QStringLiteral("folders"),
                                            QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, name TEXT "
                                                           "NOT NULL UNIQUE)"),
                                            QStringLiteral("SELECT id, name FROM folders"))),
         true},
        {3, step(3, {QStringLiteral("CREATE INDEX notesFolderIndex ON notes (folderId)")})},
    };
    return schema;
}

} // namespace

class TstSchemaMigration : public QObject
{
    Q_OBJECT

private slots:
    // The expected steps run from the stored version plus one up to 3: a stored 1 gives 2 and 3. A
    // missing row counts as version 0.
    void stepsRunInOrderFromTheStoredVersion_data()
    {
        QTest::addColumn<int>("stored"); // -1: no row
        QTest::addColumn<QList<int>>("ran");
        QTest::addColumn<Status>("status");
        QTest::newRow("no row") << -1 << QList<int> {1, 2, 3} << Status::Migrated;
        QTest::newRow("version 0") << 0 << QList<int> {1, 2, 3} << Status::Migrated;
        QTest::newRow("version 1") << 1 << QList<int> {2, 3} << Status::Migrated;
        QTest::newRow("version 2") << 2 << QList<int> {3} << Status::Migrated;
        QTest::newRow("current") << 3 << QList<int> {} << Status::UpToDate;
    }

    void stepsRunInOrderFromTheStoredVersion()
    {
        QFETCH(int, stored);
        QFETCH(QList<int>, ran);
        QFETCH(Status, status);
        NotesFile file;
        QVERIFY(schemafixture::execAll(file.database, kVersionZero));
        QList<int> steps;
        Schema schema = notesSchema(steps);
        QList<int> announced;
        // Set on this schema only, so the preparing migration below announces nothing.
        schema.beforeStep = [&announced](int version) { announced.append(version); };
        if (stored >= 0) {
            // The schema as the program of that version left it.
            Schema older = notesSchema(steps);
            // Both the target and the list are cut: for a stored 2, steps 1 and 2 remain and the
            // file stops there.
            older.currentVersion = stored;
            older.steps.resize(size_t(stored));
            QVERIFY(schemamigration::migrate(file.database, older).succeeded());
            // Writes the row whatever the preparing run stored, so that "version 0" differs from
            // "no row".
            QVERIFY(file.store(QString::number(stored)));
            // Both schemas write to the same list. Without this, a stored 2 would show 1, 2, 3
            // instead of 3.
            steps.clear();
        }

        const Outcome outcome = schemamigration::migrate(file.database, schema);

        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.version, 3);
        QCOMPARE(steps, ran);
        QCOMPARE(announced, ran);
        QCOMPARE(file.storedVersion(), 3);
        // Each body is joined with its pinned value, so a0 means the note survived and step 1 gave
        // it the default 0.
        QCOMPARE(file.scalar(QStringLiteral("SELECT group_concat(body || pinned, ' ') FROM notes")).toString(),
                 QStringLiteral("a0 b0 c0"));
    }

    void rebuiltTableKeepsTheKeysThatReferToIt()
    {
        NotesFile file;
        QVERIFY(schemafixture::execAll(file.database, kVersionZero));
        QList<int> ran;
        QVERIFY(schemamigration::migrate(file.database, notesSchema(ran)).succeeded());

        // Dropping the old table cascaded into no note, and the notes' key names the new table.
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 3);
        // Renaming a table can make SQLite rewrite references held by other tables, so the stored
        // definition of notes is read back.
        QVERIFY(file.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'notes'"))
                    .toString()
                    .contains(QLatin1String("REFERENCES folders(id)")));
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'new_%'")).toInt(), 0);
        // Version 0 accepted a null name, so the refusal shows that the new definition is in
        // force.
        QVERIFY(!schemaMigrationRun(file.database, QStringLiteral("INSERT INTO folders(name) VALUES(NULL)")));
        // Enforcement is back on, with its cascades.
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        // Folder 2 holds notes b and c, so the cascade leaves only a.
        QVERIFY(schemaMigrationRun(file.database, QStringLiteral("DELETE FROM folders WHERE id = 2")));
        QCOMPARE(file.scalar(QStringLiteral("SELECT group_concat(body, ' ') FROM notes")).toString(),
                 QStringLiteral("a"));
    }

    // SQLite ignores a change of foreign_keys inside a transaction, so enforcement can't be turned
    // off for step 2. Step 1 needs no such switch and still runs, and step 2 is refused before its
    // function is called.
    void rebuildInsideACallersTransactionIsRefused()
    {
        NotesFile file;
        QVERIFY(schemafixture::execAll(file.database, kVersionZero));
        QVERIFY(file.database.transaction());
        QList<int> ran;
        const Outcome outcome = schemamigration::migrate(file.database, notesSchema(ran));
        QCOMPARE(outcome.status, Status::StepFailed);
        QCOMPARE(outcome.version, 1);
        QCOMPARE(ran, QList<int> {1});
        // With enforcement on, dropping the folders would have taken every note with them.
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 3);
        // The work of step 1 belongs to the caller's transaction, and this commit is what makes
        // version 1 last.
        QVERIFY(file.database.commit());
        QCOMPARE(file.storedVersion(), 1);
    }

    // One row fails by its answer after a good statement, the other answers true but leaves a note
    // pointing at folder 99, which doesn't exist.
    void failedStepIsTakenBackAlone_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<Status>("status");
        QTest::newRow("step answers false")
            << QStringLiteral("UPDATE notes SET body = 'changed'") << false << Status::StepFailed;
        // Enforcement is off in a step that rebuilds tables: only the check finds the orphan.
        QTest::newRow("step leaves a note without its folder")
            << QStringLiteral("INSERT INTO notes(folderId, body) VALUES(99, 'lost')") << true
            << Status::ForeignKeyViolation;
    }

    void failedStepIsTakenBackAlone()
    {
        QFETCH(QString, statement);
        QFETCH(bool, answer);
        QFETCH(Status, status);
        NotesFile file;
        QVERIFY(schemafixture::execAll(file.database, kVersionZero));
        QList<int> ran;
        Schema schema = notesSchema(ran);
        // Only the function of version 2 is replaced. The entry keeps its rebuild mark, and so
        // enforcement is off while the statement runs.
        schema.steps[1].run = [&ran, statement, answer](QSqlDatabase &database, int) {
            ran.append(2);
            // The statement comes first, so there is a change to take back even when the answer is
            // false.
            return schemaMigrationRun(database, statement) && answer;
        };
        const Outcome outcome = schemamigration::migrate(file.database, schema);

        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.version, 1);
        QCOMPARE(ran, (QList<int> {1, 2}));
        QCOMPARE(file.storedVersion(), 1);
        // The zeros show that step 1 stayed, and the unchanged three bodies that step 2 left
        // nothing behind.
        QCOMPARE(file.scalar(QStringLiteral("SELECT group_concat(body || pinned, ' ') FROM notes")).toString(),
                 QStringLiteral("a0 b0 c0"));
        QCOMPARE(file.scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
    }

    // Version 4 is one above the schema's 3. The checks column holds how many check lines migrate
    // is expected to print.
    void unknownVersionsAreLeftUntouched_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Status>("status");
        QTest::addColumn<int>("checks");
        QTest::newRow("newer") << QStringLiteral("4") << Status::Newer << 1;
        QTest::newRow("not a number") << QStringLiteral("'three'") << Status::NotANumber << 0;
    }

    void unknownVersionsAreLeftUntouched()
    {
        QFETCH(QString, stored);
        QFETCH(Status, status);
        QFETCH(int, checks);
        NotesFile file;
        QVERIFY(schemafixture::execAll(file.database, kVersionZero));
        QVERIFY(file.store(stored));
        // Taken after the row is stored, so any difference later comes from migrate. Comparing
        // bytes also catches a write that leaves the rows equal.
        const QByteArray before = file.bytes();
        QList<int> ran;
        StderrCapture capture;

        QCOMPARE(schemamigration::migrate(file.database, notesSchema(ran)).status, status);

        QVERIFY(ran.isEmpty());
        QCOMPARE(file.bytes(), before);
        QCOMPARE(capture.dcheckLines().size(), checks);
        // The list is empty in the row that expects no check, and first() needs an element.
        if (checks)
            QVERIFY(capture.dcheckLines().first().endsWith(
                QStringLiteral("]: Wrong migration version, previous is greater than current")));
    }

    void savepointsNestInACallersTransaction()
    {
        NotesFile file;
        QVERIFY(schemafixture::execAll(file.database, kVersionZero));
        QVERIFY(file.database.transaction());
        QVERIFY(
            schemaMigrationRun(file.database, QStringLiteral("INSERT INTO notes(folderId, body) VALUES(1, 'caller')")));
        {
            // Never released, so leaving the block rolls its insert back while the caller's
            // earlier one stays.
            schemamigration::Savepoint dropped(file.database, QStringLiteral("work"));
            QVERIFY(dropped.isActive());
            QVERIFY(schemaMigrationRun(file.database,
                                       QStringLiteral("INSERT INTO notes(folderId, body) VALUES(1, 'dropped')")));
        }
        // The name is used a second time, which works because the first savepoint has ended.
        schemamigration::Savepoint kept(file.database, QStringLiteral("work"));
        QVERIFY(
            schemaMigrationRun(file.database, QStringLiteral("INSERT INTO notes(folderId, body) VALUES(1, 'kept')")));
        QVERIFY(kept.release());
        // Ids 1 to 3 come from the version 0 data. The caller's note gets 4, and the kept one gets
        // 5, free again after the rollback.
        QCOMPARE(file.scalar(QStringLiteral("SELECT group_concat(body, ' ') FROM notes WHERE id > 3")).toString(),
                 QStringLiteral("caller kept"));
        // Released inside the caller's transaction, the work is still the caller's to drop.
        QVERIFY(file.database.rollback());
        QCOMPARE(file.scalar(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 3);
    }
};

ZORBEL_TEST(TstSchemaMigration)
#include "tst_schema_migration.moc"
