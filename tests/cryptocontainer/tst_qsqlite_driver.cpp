/*
 * Drives the container SQL driver through Qt's database classes and checks results, error codes,
 * signals and the bytes of the file. A slot builds its container in a local ContainerFixture,
 * opens it through a Connection and runs queries on that; a few slots go to the SQLite C API
 * instead, to see what the driver leaves in the file or in global state. Slots ending in _data
 * supply the rows that Qt Test feeds to the slot of the same name, where QFETCH picks them up.
 * What slots share is Qt's registry of connection names, so a connection has to be closed and
 * removed before its name is used again. Checks on stored data therefore close one connection in
 * an inner block and reopen the file with a second.
 */
#include "commit_watch.h"
#include "container_fixture.h"
#include "core/cryptocontainer/qsqlite_driver.h"
#include "test_registry.h"

#include <sqlite3.h>

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <QSemaphore>

#include <limits>
#include <memory>
#include <thread>

using zorbel::sql::QSQLiteDriver;
using zorbel::sql::RowReader;

namespace {

// The accented letter, the space and the ampersand must be encoded to get through a URI: a bare
// ampersand would end the parameter and leave only the part before it as the password.
const QString kQsqliteDriverPassword = QStringLiteral("s3cr\u00e9t pass&word");
// The database names are URIs with parameters, so connections ask for URI handling. Options given
// to Connection::open replace this default instead of adding to it, so a caller with its own
// options has to repeat this one.
const QString kUriOption = QStringLiteral("QSQLITE_OPEN_URI");

// Serves for creating a container and for opening it again. Passing another password for an
// existing path gives the wrong-password case. It adds a growth step of 64 KiB but, unlike
// smallContainerUri, no starting size.
QString containerUri(const QString &path, const QString &password = kQsqliteDriverPassword)
{
    auto parameters = ContainerFixture::cheap(password);
    parameters.append({QStringLiteral("sfs_stepsize"), QStringLiteral("65536")});
    return QString::fromUtf8(ContainerFixture::uri(path, parameters));
}

// A container that starts at 64 KiB and grows by as much.
QString smallContainerUri(const QString &path)
{
    // Same password and growth step as containerUri; the added starting size is what makes a
    // modest insert outgrow the file.
    auto parameters = ContainerFixture::cheap(kQsqliteDriverPassword);
    parameters.append({QStringLiteral("sfs_stepsize"), QStringLiteral("65536")});
    parameters.append({QStringLiteral("sfs_size"), QStringLiteral("65536")});
    return QString::fromUtf8(ContainerFixture::uri(path, parameters));
}

// A named connection on a driver of ours, removed again when the test is done with it. Queries
// must be declared after it so that they are gone first.
class Connection
{
public:
    // The default argument is evaluated at each call, so connections made without a driver don't
    // share one. addDatabase hands the driver to Qt, which deletes it with the connection. A
    // caller passes its own driver when it must attach to the driver's signals before open, since
    // creation already reports progress.
    explicit Connection(const QString &name, QSQLiteDriver *driver = new QSQLiteDriver)
        : name_(name), driver_(driver), db_(QSqlDatabase::addDatabase(driver, name))
    { }

    // The order matters: Qt counts a connection as in use while a QSqlDatabase refers to it, so
    // db_ is replaced by an empty handle before the name is removed. Removing the name then lets
    // go of the driver too.
    ~Connection()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }

    // Name and options take effect at the next open, so both are set first. On failure the reason
    // stays in db().lastError(). Calling it again after a close reopens the same connection, with
    // the queries that belong to it.
    bool open(const QString &uri, const QString &options = kUriOption)
    {
        db_.setDatabaseName(uri);
        db_.setConnectOptions(options);
        return db_.open();
    }

    QSqlDatabase &db() { return db_; }
    QSQLiteDriver *driver() const { return driver_; }

    // The query ends with the call, so no statement stays active behind it, but its error is gone
    // as well. Slots that look at an error run a QSqlQuery of their own.
    bool exec(const QString &statement)
    {
        QSqlQuery query(db_);
        return query.exec(statement);
    }

    // A failed statement, an empty result and a first column holding NULL all come back as a null
    // QVariant. Comparing with a concrete number therefore fails in each of these cases.
    QVariant scalar(const QString &statement)
    {
        QSqlQuery query(db_);
        return query.exec(statement) && query.next() ? query.value(0) : QVariant();
    }

private:
    QString name_;
    // Not owned: Qt deletes the driver once the connection is removed, so the pointer is good for
    // the lifetime of this object at most.
    QSQLiteDriver *driver_;
    QSqlDatabase db_;
};

} // namespace

// The class has no fields. Containers, connections and spies are locals, so slots can run alone or
// in another order, and a failed check, which returns from the slot at once, still runs their
// destructors.
class TstContainerDriver : public QObject
{
    Q_OBJECT

private slots:
    void namedAndPositionalBinds()
    {
        ContainerFixture fixture;
        Connection connection(QStringLiteral("binds"));
        QVERIFY2(connection.open(containerUri(fixture.path())), qPrintable(connection.db().lastError().text()));
        QVERIFY(
            connection.exec(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, a INTEGER, b TEXT, c INTEGER)")));

        QSqlQuery query(connection.db());
        // One name twice in the text; a bound name the text does not contain binds nothing.
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO t(a, b, c) VALUES(:a, :b, :a)")));
        query.bindValue(QStringLiteral(":absent"), 99);
        // Bound in a different order from the text, so the values must find their places by name.
        // The row becomes 7, 'named', 7, with the one value of :a used for both a and c.
        query.bindValue(QStringLiteral(":b"), QStringLiteral("named"));
        query.bindValue(QStringLiteral(":a"), 7);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));

        QVERIFY(query.prepare(QStringLiteral("INSERT INTO t(a, b, c) VALUES(?, ?, ?)")));
        query.addBindValue(8);
        query.addBindValue(QStringLiteral("positional"));
        // An invalid QVariant still takes up the third position and stores NULL there; leaving it
        // out would be one value too few.
        query.addBindValue(QVariant());
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        // A second run of the same prepared statement binds from the first position again.
        query.addBindValue(9);
        query.addBindValue(QStringLiteral("again"));
        query.addBindValue(10);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));

        QVERIFY(query.exec(QStringLiteral("SELECT a, b, c FROM t ORDER BY id")));
        // The record is taken before the first next(), so names and types must be known by then.
        // Column a gets its type from the declaration INTEGER, which maps to a 64-bit integer.
        const QSqlRecord record = query.record();
        QCOMPARE(record.count(), 3);
        QCOMPARE(record.fieldName(0), QStringLiteral("a"));
        QCOMPARE(record.fieldName(1), QStringLiteral("b"));
        QCOMPARE(record.field(0).type(), QVariant::LongLong);
        QCOMPARE(record.field(1).type(), QVariant::String);

        // A NULL in column c is turned into an invalid QVariant, so the comparison below doesn't
        // depend on what type the driver gives to a null value.
        QList<QVariantList> rows;
        while (query.next())
            rows.append({query.value(0), query.value(1), query.isNull(2) ? QVariant() : query.value(2)});
        const QList<QVariantList> expected {{qlonglong(7), QStringLiteral("named"), qlonglong(7)},
                                            {qlonglong(8), QStringLiteral("positional"), QVariant()},
                                            {qlonglong(9), QStringLiteral("again"), qlonglong(10)}};
        QCOMPARE(rows, expected);

        QVERIFY(query.exec(QStringLiteral("SELECT b FROM t ORDER BY id")));
        // On a fresh result first() has to do the work of next(), as no row has been fetched yet.
        QVERIFY(query.first());
        QCOMPARE(query.value(0).toString(), QStringLiteral("named"));
    }

    void navigation_data()
    {
        QTest::addColumn<bool>("forwardOnly");
        QTest::newRow("cached rows") << false;
        QTest::newRow("forward only") << true;
    }

    // Walks over the values 1 to 5 at positions 0 to 4. Moving forward must work in both modes,
    // moving back only where rows are cached.
    void navigation()
    {
        QFETCH(bool, forwardOnly);
        ContainerFixture fixture;
        Connection connection(QStringLiteral("navigation"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QSqlQuery query(connection.db());
        query.setForwardOnly(forwardOnly);
        // The recursive query produces its five rows without a table, so the slot needs no set-up
        // beyond an open container.
        QVERIFY(query.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) SELECT i FROM n")));
        QVERIFY(query.next());
        QVERIFY(query.next());
        QCOMPARE(query.value(0), QVariant(qlonglong(2)));
        // SQLite can't jump to the end, so reaching the last row means stepping through the rest.
        // A forward-only query can do that too, as it is a move forward.
        QVERIFY(query.last());
        QCOMPARE(query.value(0), QVariant(qlonglong(5)));
        // The statement has stepped past the last row by now: the row is read from its copy.
        QCOMPARE(RowReader(query).toLongLong(0), 5);
        // Positions count from zero: the fifth row is at 4. Going to position 1 from there is a
        // step back, which a forward-only query must refuse.
        QCOMPARE(query.at(), 4);
        QCOMPARE(query.seek(1), !forwardOnly);
        if (!forwardOnly) {
            QCOMPARE(query.value(0), QVariant(qlonglong(2)));
            QVERIFY(query.previous());
            QCOMPARE(query.value(0), QVariant(qlonglong(1)));
        }
        // SQLite doesn't know the number of rows in advance. The size stays -1 even now that the
        // end has been reached, so callers can't use it to count.
        QCOMPARE(query.size(), -1);
    }

    // Pairs what is bound with what must be read back. They differ where SQLite has no such type:
    // unsigned and boolean values come back as 64-bit integers, dates and times as ISO text.
    void valueTypes_data()
    {
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<QVariant>("expected");
        // The length is given because the first byte is zero: built from the pointer alone, the
        // array would end there and hold nothing.
        const QByteArray zeroes("\0a\0\0b\0", 6);
        QTest::newRow("null") << QVariant() << QVariant();
        QTest::newRow("int64 min") << QVariant(std::numeric_limits<qlonglong>::min())
                                   << QVariant(std::numeric_limits<qlonglong>::min());
        QTest::newRow("int64 max") << QVariant(std::numeric_limits<qlonglong>::max())
                                   << QVariant(std::numeric_limits<qlonglong>::max());
        // Above the largest signed 32-bit value, 2147483647. Bound as a plain int it would come
        // back as -294967296.
        QTest::newRow("uint") << QVariant(4000000000u) << QVariant(qlonglong(4000000000));
        QTest::newRow("bool") << QVariant(true) << QVariant(qlonglong(1));
        // Far too small for a float, which would turn it into zero, so it shows that the value
        // stays a double all the way.
        QTest::newRow("double") << QVariant(-1.25e-300) << QVariant(-1.25e-300);
        QTest::newRow("non-ascii text") << QVariant(QStringLiteral("\u00e4\u00df \u65e5\u672c \U0001F600"))
                                        << QVariant(QStringLiteral("\u00e4\u00df \u65e5\u672c \U0001F600"));
        QTest::newRow("empty text") << QVariant(QString(QLatin1String(""))) << QVariant(QString(QLatin1String("")));
        QTest::newRow("blob with zero bytes") << QVariant(zeroes) << QVariant(zeroes);
        QTest::newRow("empty blob") << QVariant(QByteArray("")) << QVariant(QByteArray(""));
        // A leap day with milliseconds in UTC: the text must keep all three digits of the fraction
        // and end in Z.
        QTest::newRow("date time") << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 123), Qt::UTC))
                                   << QVariant(QStringLiteral("2024-02-29T23:59:58.123Z"));
        QTest::newRow("date") << QVariant(QDate(1999, 12, 31)) << QVariant(QStringLiteral("1999-12-31"));
        // Must stay text. A column with a numeric type would turn it into the integer 42 on the
        // way in.
        QTest::newRow("number as text") << QVariant(QStringLiteral("42")) << QVariant(QStringLiteral("42"));
        // SQLite's own integer conversion reads 12 from this text, while QVariant's gives 0. The
        // typed reads have to side with QVariant.
        QTest::newRow("text after a number") << QVariant(QStringLiteral("12abc")) << QVariant(QStringLiteral("12abc"));
        // As a number SQLite makes this text 0, which would read as false; QVariant takes it for
        // true.
        QTest::newRow("text of a truth") << QVariant(QStringLiteral("true")) << QVariant(QStringLiteral("true"));
        // An exact half is where rounding rules part, so the integer reads are held to whatever
        // QVariant makes of it.
        QTest::newRow("half") << QVariant(-2.5) << QVariant(-2.5);
        // Doesn't fit into 32 bits; the low half alone would be 0x34567890. The 64-bit read must
        // keep the whole value, and the narrower ones must agree with QVariant's conversions.
        QTest::newRow("above 32 bits") << QVariant(qlonglong(0x1234567890)) << QVariant(qlonglong(0x1234567890));
    }

    void valueTypes()
    {
        QFETCH(QVariant, bound);
        QFETCH(QVariant, expected);
        ContainerFixture fixture;
        Connection connection(QStringLiteral("types"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        // No declared type: the column keeps exactly what it is given.
        QVERIFY(connection.exec(QStringLiteral("CREATE TABLE v(x)")));
        QSqlQuery query(connection.db());
        QVERIFY(query.prepare(QStringLiteral("INSERT INTO v(x) VALUES(:x)")));
        query.bindValue(QStringLiteral(":x"), bound);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));

        // Both cursor modes must give the same value, type and null state for the one stored row,
        // through value() as well as through RowReader.
        for (const bool forwardOnly : {false, true}) {
            QSqlQuery select(connection.db());
            select.setForwardOnly(forwardOnly);
            QVERIFY(select.exec(QStringLiteral("SELECT x FROM v")));
            QVERIFY(select.next());
            const QVariant value = select.value(0);
            QCOMPARE(value.isNull(), expected.isNull());
            QCOMPARE(select.isNull(0), expected.isNull());
            // Types are compared on their own because equality of QVariants may convert: the text
            // 42 can count as equal to the integer 42 and hide a wrong type.
            QCOMPARE(value.userType(), expected.userType());
            QCOMPARE(value, expected);
            if (!expected.isNull())
                QCOMPARE(select.record().field(0).type(), expected.type());
            // Typed reads give what the value's own conversions give, a column past the last
            // what value() answers for it.
            const RowReader row(select);
            // The result has a single column, so 0 is a real one and 1 lies past the end.
            for (const int column : {0, 1}) {
                const QVariant read = select.value(column);
                QCOMPARE(row.isNull(column), read.isNull());
                QCOMPARE(row.toLongLong(column), read.toLongLong());
                QCOMPARE(row.toInt(column), read.toInt());
                QCOMPARE(row.toUInt(column), read.toUInt());
                QCOMPARE(row.toBool(column), read.toBool());
                QCOMPARE(row.toString(column), read.toString());
                // A null string equals an empty one under ==, so the null state needs a check of
                // its own; the same goes for the byte arrays below.
                QCOMPARE(row.toString(column).isNull(), read.toString().isNull());
                QCOMPARE(row.toByteArray(column), read.toByteArray());
                QCOMPARE(row.toByteArray(column).isNull(), read.toByteArray().isNull());
            }
        }
    }

    void forwardOnlyQueryDescribesItsColumnsFromTheFirstRow()
    {
        ContainerFixture fixture;
        Connection connection(QStringLiteral("columns"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QVERIFY(connection.exec(QStringLiteral("CREATE TABLE v(x, y INTEGER)")));
        // The untyped column x holds text in the first row and an integer in the second. Were its
        // type taken from the last row read, the check below would see LongLong instead of String.
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO v VALUES('text', 1), (2, 2)")));
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        QVERIFY(query.exec(QStringLiteral("SELECT x, y AS z FROM v ORDER BY y")));
        // Asked for once the first row is gone: a column without a type still takes its kind from it.
        while (query.next()) { }
        QSqlRecord record = query.record();
        QCOMPARE(record.count(), 2);
        QCOMPARE(record.fieldName(1), QStringLiteral("z"));
        QCOMPARE(record.field(0).type(), QVariant::String);
        QCOMPARE(record.field(1).type(), QVariant::LongLong);

        // Runs the same text again and closes the connection before any next(). The record must
        // still name both columns and still give x the type of the first row, although the
        // statement can no longer be asked.
        QVERIFY(query.exec());
        connection.db().close();
        record = query.record();
        QCOMPARE(record.count(), 2);
        QCOMPARE(record.field(0).type(), QVariant::String);
    }

    // The row with the explicit id 41 makes SQLite choose 41 + 1 = 42 for the next one. The counts
    // belong to the latest statement: one row inserted, two updated, none deleted.
    void lastInsertIdAndRowsAffected()
    {
        ContainerFixture fixture;
        Connection connection(QStringLiteral("ids"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QSqlQuery query(connection.db());
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO t(id, v) VALUES(41, 'x')")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO t(v) VALUES('y')")));
        QCOMPARE(query.lastInsertId(), QVariant(qlonglong(42)));
        QCOMPARE(query.numRowsAffected(), 1);
        QVERIFY(query.exec(QStringLiteral("UPDATE t SET v = 'z'")));
        QCOMPARE(query.numRowsAffected(), 2);
        // Matches no row. The count must drop to 0 and not stay at the 2 of the UPDATE before it.
        QVERIFY(query.exec(QStringLiteral("DELETE FROM t WHERE id = 0")));
        QCOMPARE(query.numRowsAffected(), 0);
    }

    void transactions_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::addColumn<int>("rows");
        QTest::newRow("commit") << true << 2;
        QTest::newRow("rollback") << false << 1;
    }

    // Row 1 is committed on its own before the transaction starts, so it is there in both cases.
    // Row 2 depends on how the transaction ends, which gives 2 rows after a commit and 1 after a
    // rollback.
    void transactions()
    {
        QFETCH(bool, commit);
        QFETCH(int, rows);
        ContainerFixture fixture;
        {
            // The block closes this connection and frees its name before the second one takes it,
            // so the count comes from the file and not from the state of the connection that wrote
            // it.
            Connection connection(QStringLiteral("transactions"));
            QVERIFY(connection.open(containerUri(fixture.path())));
            QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
            QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(1)")));
            QVERIFY(connection.db().transaction());
            QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(2)")));
            QVERIFY(commit ? connection.db().commit() : connection.db().rollback());
        }
        Connection reopened(QStringLiteral("transactions"));
        QVERIFY(reopened.open(containerUri(fixture.path())));
        QCOMPARE(reopened.scalar(QStringLiteral("SELECT count(*) FROM t")), QVariant(qlonglong(rows)));
    }

    void transactionFailures_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("driverText");
        QTest::newRow("begin twice") << QStringLiteral("begin") << QStringLiteral("Unable to begin transaction");
        QTest::newRow("commit outside") << QStringLiteral("commit") << QStringLiteral("Unable to commit transaction");
        QTest::newRow("rollback outside")
            << QStringLiteral("rollback") << QStringLiteral("Unable to rollback transaction");
    }

    // Each case asks for a step the connection isn't ready for: SQLite doesn't nest transactions,
    // and there is nothing to commit or roll back when none is open.
    void transactionFailures()
    {
        QFETCH(QString, action);
        QFETCH(QString, driverText);
        ContainerFixture fixture;
        Connection connection(QStringLiteral("transaction failures"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        // The driver is called directly, so its own return value and error are what is checked.
        // Its fixed text names the step that failed, and the database text next to it must carry
        // SQLite's reason.
        QSqlDriver *driver = connection.db().driver();
        bool ok = true;
        if (action == QLatin1String("begin"))
            ok = driver->beginTransaction() && driver->beginTransaction();
        else if (action == QLatin1String("commit"))
            ok = driver->commitTransaction();
        else
            ok = driver->rollbackTransaction();
        QVERIFY(!ok);
        QCOMPARE(driver->lastError().driverText(), driverText);
        QCOMPARE(driver->lastError().type(), QSqlError::TransactionError);
        QVERIFY(!driver->lastError().databaseText().isEmpty());
    }

    // Rows 1 (committed) and 2 (deferred) are there; then the step, then what a kill would leave:
    // the file as it is, copied and opened, with any open journal rolled back.
    void deferredWrites_data()
    {
        // The text does more than describe: deferredWrites picks its branch by comparing it whole
        // or by its beginning and end. A text that fits no branch ends up in commitDeferred, so a
        // new step needs a branch of its own.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QList<qlonglong>>("seenHere");
        QTest::addColumn<QList<qlonglong>>("keptByAKill");
        // Counts commits from the end of the set-up up to the check, so 0 means the transaction
        // holding row 2 is still open.
        QTest::addColumn<int>("commits");
        using Rows = QList<qlonglong>;
        QTest::newRow("a read shares the open transaction") << "read" << Rows {1, 2} << Rows {1} << 0;
        QTest::newRow("a begun transaction takes them into its commit")
            << "begin, write 3, commit" << Rows {1, 2, 3} << Rows {1, 2, 3} << 1;
        // Row 3 is undone while row 2, written before this transaction began, survives; the one
        // commit is what keeps it.
        QTest::newRow("its rollback undoes its own writes only")
            << "begin, write 3, rollback" << Rows {1, 2} << Rows {1, 2} << 1;
        // Nothing is committed, so this connection sees all three rows and a kill would leave row
        // 1 alone.
        QTest::newRow("deferred again, they wait together")
            << "begin, write 3, defer" << Rows {1, 2, 3} << Rows {1} << 0;
        // Two commits: one for the waiting row 2, then the one that the single INSERT makes for
        // itself.
        QTest::newRow("a write outside a transaction commits them first")
            << "write 3" << Rows {1, 2, 3} << Rows {1, 2, 3} << 2;
        // Outside a transaction a savepoint opens one of its own, and releasing it commits that.
        // With the earlier commit of row 2 this makes two, although row 3 is rolled back in
        // between.
        QTest::newRow("a savepoint commits them first")
            << "savepoint, write 3, roll back to it" << Rows {1, 2} << Rows {1, 2} << 2;
        QTest::newRow("committed when asked") << "commit deferred" << Rows {1, 2} << Rows {1, 2} << 1;
        QTest::newRow("a commit with no begin commits them and fails as ever")
            << "commit" << Rows {1, 2} << Rows {1, 2} << 1;
    }

    void deferredWrites()
    {
        QFETCH(QString, step);
        QFETCH(QList<qlonglong>, seenHere);
        QFETCH(QList<qlonglong>, keptByAKill);
        QFETCH(int, commits);
        ContainerFixture fixture;
        // A failed query gives an empty list. No case expects one, so a failure can't pass for a
        // result.
        const auto rows = [](Connection &connection) {
            QList<qlonglong> values;
            QSqlQuery query(connection.db());
            if (query.exec(QStringLiteral("SELECT v FROM t ORDER BY v")))
                while (query.next())
                    values.append(query.value(0).toLongLong());
            return values;
        };
        Connection connection(QStringLiteral("deferred"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(1)")));
        // No transaction is open here, so there is nothing to defer and the call must say so.
        QVERIFY(!connection.driver()->deferCommit());
        QVERIFY(connection.db().transaction());
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(2)")));
        // Takes the place of commit(): row 2 has been written, but its transaction stays open
        // behind the caller's back.
        QVERIFY(connection.driver()->deferCommit());
        QVERIFY(connection.driver()->hasDeferredCommit());
        // Made after the set-up, so the commits of the CREATE and of row 1 are not counted.
        CommitWatch watch(connection.db());

        if (step == QLatin1String("read")) {
            QCOMPARE(connection.scalar(QStringLiteral("SELECT count(*) FROM t")), QVariant(qlonglong(2)));
        } else if (step.startsWith(QLatin1String("begin"))) {
            // Must succeed although SQLite's own transaction is still open from the deferral. From
            // here on that transaction is the caller's, so it no longer counts as deferred.
            QVERIFY(connection.db().transaction());
            QVERIFY(!connection.driver()->hasDeferredCommit());
            QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(3)")));
            if (step.endsWith(QLatin1String("defer")))
                QVERIFY(connection.driver()->deferCommit());
            else
                QVERIFY(step.endsWith(QLatin1String("commit")) ? connection.db().commit() : connection.db().rollback());
        } else if (step == QLatin1String("write 3")) {
            QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(3)")));
        } else if (step.startsWith(QLatin1String("savepoint"))) {
            QVERIFY(connection.exec(QStringLiteral("SAVEPOINT own")));
            QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(3)")));
            QVERIFY(connection.exec(QStringLiteral("ROLLBACK TO own")));
            QVERIFY(connection.exec(QStringLiteral("RELEASE own")));
        } else if (step == QLatin1String("commit")) {
            // The call fails because the caller never began a transaction, yet row 2 must be
            // committed by it: the case expects one commit and finds row 2 in the copy.
            QVERIFY(!connection.db().commit());
            QCOMPARE(connection.db().lastError().type(), QSqlError::TransactionError);
        } else {
            QVERIFY(connection.driver()->commitDeferred());
        }
        // The rows are read before the commits are counted, so a read that committed the deferred
        // writes would show up in the count.
        QCOMPARE(rows(connection), seenHere);
        QCOMPARE(int(watch.commits().size()), commits);

        // Copied while the first connection is still open. Closing it first would commit the
        // deferred writes and hide what a kill leaves behind.
        const QString copy = fixture.path(QStringLiteral("killed.bin"));
        QVERIFY(QFile::copy(fixture.path(), copy));
        // Needs a name of its own, as the first connection is still registered.
        Connection killed(QStringLiteral("deferred, killed"));
        QVERIFY(killed.open(containerUri(copy)));
        QCOMPARE(rows(killed), keptByAKill);
    }

    // Nothing asks for the commit here. Leaving the block closes the connection with its
    // transaction still deferred, and the reopened file must hold the row.
    void closeCommitsDeferredWrites()
    {
        ContainerFixture fixture;
        {
            Connection connection(QStringLiteral("deferred close"));
            QVERIFY(connection.open(containerUri(fixture.path())));
            QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
            QVERIFY(connection.db().transaction());
            QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(1)")));
            QVERIFY(connection.driver()->deferCommit());
        }
        Connection reopened(QStringLiteral("deferred close"));
        QVERIFY(reopened.open(containerUri(fixture.path())));
        QCOMPARE(reopened.scalar(QStringLiteral("SELECT count(*) FROM t")), QVariant(qlonglong(1)));
    }

    // SQLite leaves foreign keys unenforced by default and no statement here turns them on, so the
    // refused child and the cascade both show that they are in force on a connection as it is
    // opened.
    void foreignKeysCascade()
    {
        ContainerFixture fixture;
        Connection connection(QStringLiteral("foreign keys"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QVERIFY(connection.exec(QStringLiteral("CREATE TABLE parent(id INTEGER PRIMARY KEY)")));
        QVERIFY(connection.exec(QStringLiteral(
            "CREATE TABLE child(id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parent(id) ON DELETE CASCADE)")));
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO parent VALUES(1), (2)")));
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO child(parent) VALUES(1), (1), (2)")));
        // There is no parent 3. The refused row must not be stored; otherwise the count below
        // would be 2. Deleting parent 1 takes two of the three children with it and leaves one.
        QVERIFY(!connection.exec(QStringLiteral("INSERT INTO child(parent) VALUES(3)")));
        QVERIFY(connection.exec(QStringLiteral("DELETE FROM parent WHERE id = 1")));
        QCOMPARE(connection.scalar(QStringLiteral("SELECT count(*) FROM child")), QVariant(qlonglong(1)));
    }

    void pagesKeepChecksumBytes()
    {
        ContainerFixture fixture;
        {
            Connection connection(QStringLiteral("reserve"));
            QVERIFY(connection.open(containerUri(fixture.path())));
            // The layer refuses a first page that leaves no room for the checksum.
            QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
            // Well above SQLite's default page of 4096 bytes, so the value runs on into overflow
            // pages, which need the reserved bytes as well.
            QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(randomblob(20000))")));
        }
        sqlite3 *db = nullptr;
        // Opened through the C API, without the driver, to read what the file itself says about
        // its pages.
        QCOMPARE(ContainerFixture::open(containerUri(fixture.path()).toUtf8(), &db), SQLITE_OK);
        // A negative number makes this file control report the reserve without changing it. The
        // answer comes back in the same variable, and 16 bytes per page are expected.
        int reserve = -1;
        QCOMPARE(sqlite3_file_control(db, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
        QCOMPARE(ContainerFixture::scalar(db, "SELECT length(v) FROM t"), QByteArray("20000"));
        sqlite3_close_v2(db);
        QCOMPARE(reserve, 16);
    }

    // A failed open must say that it failed and nothing more: no password, no path and no URI
    // parameter may appear in a text that could end up in a log or a dialog.
    void wrongPasswordKeepsSecretsOutOfErrors()
    {
        ContainerFixture fixture;
        // A recognisable file name, so that a path quoted in the error can be found by searching
        // for it.
        const QString path = fixture.path(QStringLiteral("private-name.bin"));
        {
            Connection connection(QStringLiteral("password"));
            QVERIFY(connection.open(containerUri(path)));
            QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
        }
        const QString wrong = QStringLiteral("wrong-guess-1234");
        Connection connection(QStringLiteral("password"));
        QVERIFY(!connection.open(containerUri(path, wrong)));
        const QSqlError error = connection.db().lastError();
        // 11 is SQLITE_CORRUPT, the code that stands for a wrong password at open.
        QCOMPARE(error.nativeErrorCode(), QStringLiteral("11"));
        QCOMPARE(error.type(), QSqlError::ConnectionError);
        QCOMPARE(error.driverText(), QStringLiteral("Error opening database"));
        QVERIFY(connection.db().isOpenError());
        const QString text = error.text() + error.databaseText() + error.driverText();
        // Pieces are searched for besides the whole strings, so a message that quotes part of the
        // guess is caught too. The prefix sfs_ would give away a quoted URI.
        for (const QString &secret : {wrong, QStringLiteral("wrong"), QStringLiteral("1234"), kQsqliteDriverPassword,
                                      QStringLiteral("private-name"), fixture.path(QString()), QStringLiteral("sfs_")})
            QVERIFY2(!text.contains(secret), qPrintable(secret));
    }

    void damageIsNotAWrongPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QVector<qint64>>("flipped");
        QTest::addColumn<int>("code");
        // Each turn of the loop adds two positions: 209 gives 209 and -16, and 224 gives 224 and
        // -1. Together they cover sixteen bytes near the start of the file and its last sixteen.
        QVector<qint64> sizes;
        for (qint64 offset = 209; offset < 225; ++offset)
            sizes << offset << offset - 225; // the size block, and the trailer counted from the end
        // The control case: the file is left as it was and the password alone is wrong, which must
        // give code 11. The damaged files below are opened with the right password and must answer
        // SQLITE_NOTADB.
        QTest::newRow("wrong password") << QStringLiteral("wrong") << QVector<qint64> {} << SQLITE_CORRUPT;
        QTest::newRow("a byte of the first page")
            << kQsqliteDriverPassword << QVector<qint64> {4096 + 50} << SQLITE_NOTADB;
        QTest::newRow("the trailer and the size block") << kQsqliteDriverPassword << sizes << SQLITE_NOTADB;
    }

    // The container reads native code 11 at open as a wrong password: a damaged container whose
    // key the password unwraps must answer otherwise.
    void damageIsNotAWrongPassword()
    {
        QFETCH(QString, password);
        QFETCH(QVector<qint64>, flipped);
        QFETCH(int, code);
        ContainerFixture fixture;
        {
            Connection connection(QStringLiteral("damage"));
            QVERIFY(connection.open(containerUri(fixture.path())));
            QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
        }
        // Read after the block has closed the connection, so the bytes are those of a finished
        // container.
        QByteArray bytes = fixture.fileBytes();
        for (const qint64 offset : flipped) {
            // A negative position counts from the end: -1 is the last byte, at size - 1.
            const int at = int(offset >= 0 ? offset : bytes.size() + offset);
            // Flipping one bit is certain to change the byte, which writing a fixed value would
            // not be.
            bytes[at] = char(bytes[at] ^ 0x10);
        }
        QFile file(fixture.path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        // Closing flushes QFile's buffer; the driver must find the damaged bytes on disk when it
        // opens the file.
        file.close();

        Connection connection(QStringLiteral("damage"));
        QVERIFY(!connection.open(containerUri(fixture.path(), password)));
        QCOMPARE(connection.db().lastError().nativeErrorCode(), QString::number(code));
        // A refused open must leave the file as it found it, neither repaired nor created anew, so
        // that the data can still be rescued.
        QCOMPARE(fixture.fileBytes(), bytes);
    }

    void creationReportsProgress()
    {
        ContainerFixture fixture;
        // Made by hand so that the spy can listen before open, where the container is created and
        // the reports are sent. The Connection takes it over, so it is not deleted here.
        auto *driver = new QSQLiteDriver;
        Connection connection(QStringLiteral("progress"), driver);
        QSignalSpy spy(driver, &QSQLiteDriver::callbackContainerCreationProgressChanged);
        QVERIFY(connection.open(containerUri(fixture.path())));
        QVERIFY(spy.count() > 1);
        // Starts below zero so that a first report of 0 counts as a rise. Each report must be
        // greater than the one before, with no repeats, and the last must be 100.
        int previous = -1;
        for (const QList<QVariant> &arguments : qAsConst(spy)) {
            QVERIFY(arguments.first().toInt() > previous);
            previous = arguments.first().toInt();
        }
        QCOMPARE(previous, 100);
    }

    // A query's compiled statement serves the next query of the same text once the first is done
    // with it: never two live queries at once, never with the values the first one bound, and
    // compiled afresh for a schema that changed; the connection still closes clean.
    void finishedQueriesLendTheirStatements()
    {
        ContainerFixture fixture;
        Connection connection(QStringLiteral("lend"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(5), (6), (7)")));
        const QString text = QStringLiteral("SELECT * FROM t WHERE v > ? ORDER BY v");
        // The query dies with each call, which leaves its compiled statement free for the next
        // call with the same text.
        const auto rows = [&](const QVariant &bound) {
            QSqlQuery query(connection.db());
            QList<QVariantList> read;
            if (!query.prepare(text))
                return read;
            // An invalid QVariant means that no bind is made at all. v > NULL is true for no row,
            // so the result must be empty; a leftover 5 would give 6 and 7.
            if (bound.isValid())
                query.addBindValue(bound);
            if (!query.exec())
                return read;
            while (query.next()) {
                QVariantList row;
                // The columns are counted from the record, so the one added by the ALTER further
                // down is read without a change here.
                for (int column = 0; column < query.record().count(); ++column)
                    row << query.value(column);
                read << row;
            }
            return read;
        };
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        QCOMPARE(rows(5), (QList<QVariantList> {{qlonglong(6)}, {qlonglong(7)}}));
        // The statement left behind had 5 bound: a query that binds nothing binds NULL.
        QCOMPARE(rows(QVariant()), QList<QVariantList>());

        // Two live queries with the same text, read in turn. Bound to 4 the first starts at 5,
        // bound to 6 the second has 7 alone. On a shared statement the second bind or step would
        // upset the first.
        QSqlQuery first(connection.db());
        QSqlQuery second(connection.db());
        QVERIFY(first.prepare(text));
        QVERIFY(second.prepare(text));
        first.addBindValue(4);
        second.addBindValue(6);
        QVERIFY(first.exec());
        QVERIFY(second.exec());
        QVERIFY(first.next() && second.next());
        QCOMPARE(first.value(0), QVariant(qlonglong(5)));
        QCOMPARE(second.value(0), QVariant(qlonglong(7)));
        QVERIFY(first.next());
        QCOMPARE(first.value(0), QVariant(qlonglong(6)));
        QVERIFY(!second.next());
        // The first query still has 7 unread. Finishing both gives up their results before the
        // schema changes.
        first.finish();
        second.finish();

        QVERIFY(connection.exec(QStringLiteral("ALTER TABLE t ADD COLUMN w DEFAULT 'new'")));
        // The star now stands for two columns. A statement used again as it was compiled before
        // the ALTER would give 7 without 'new'.
        QCOMPARE(rows(6), (QList<QVariantList> {{qlonglong(7), QStringLiteral("new")}}));

        // Both query objects still exist here, though finished. The close must succeed nonetheless
        // and leave no error behind.
        connection.db().close();
        QVERIFY(!connection.db().isOpen());
        QVERIFY(!connection.db().lastError().isValid());
    }

    void closedQueryCompilesAgainAfterReopen()
    {
        ContainerFixture fixture;
        Connection connection(QStringLiteral("reopen"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(5), (6)")));
        // Lives across the close and the reopening below, which is what an object holding on to a
        // query sees when its connection is restarted.
        QSqlQuery query(connection.db());
        QVERIFY(query.prepare(QStringLiteral("SELECT v FROM t WHERE v > :min ORDER BY v")));
        query.bindValue(QStringLiteral(":min"), 5);
        QVERIFY(query.exec());
        QVERIFY(query.next());
        // Closing must succeed with this query still mid-way through its rows.
        connection.db().close();
        QVERIFY(!connection.db().isOpen());
        QVERIFY(!connection.db().lastError().isValid());

        QVERIFY(connection.open(containerUri(fixture.path())));
        // Neither prepared nor bound again: the text and the value 5 for :min must outlive the
        // close, so 6 is the single row once more.
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        QVERIFY(query.next());
        QCOMPARE(query.value(0), QVariant(qlonglong(6)));
        QVERIFY(!query.next());
    }

    // The flag tells at which stage the failure shows: a syntax error already at prepare, a broken
    // constraint not until the statement runs.
    void statementFailures_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("compiles");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("syntax") << QStringLiteral("SELEC 1") << false << QStringLiteral("1")
                                << QStringLiteral("syntax error");
        // 19 is the primary code for constraints. With extended codes a UNIQUE violation would be
        // 2067, so this also fixes which of the two callers get.
        QTest::newRow("constraint") << QStringLiteral("INSERT INTO t VALUES(1)") << true << QStringLiteral("19")
                                    << QStringLiteral("UNIQUE");
    }

    void statementFailures()
    {
        QFETCH(QString, statement);
        QFETCH(bool, compiles);
        QFETCH(QString, code);
        QFETCH(QString, message);
        ContainerFixture fixture;
        Connection connection(QStringLiteral("failures"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v UNIQUE)")));
        QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES(1)")));
        QSqlQuery query(connection.db());
        // The result of prepare is itself part of the check. Both stages must then report through
        // the same driver text, so callers need the native code to tell them apart.
        QCOMPARE(query.prepare(statement), compiles);
        if (compiles)
            QVERIFY(!query.exec());
        const QSqlError error = query.lastError();
        QCOMPARE(error.driverText(), QStringLiteral("Unable to execute statement"));
        QCOMPARE(error.nativeErrorCode(), code);
        QVERIFY2(error.databaseText().contains(message), qPrintable(error.databaseText()));
        QVERIFY(!error.text().contains(kQsqliteDriverPassword));
    }

    void statementTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("rows");
        const QStringList nothing;
        QTest::newRow("one statement") << QStringLiteral("INSERT INTO t VALUES('a')") << true
                                       << QStringList {QStringLiteral("a")};
        // What follows the first statement holds nothing to run. That includes a comment left open
        // at the end, which SQLite accepts as running to the end of the text.
        QTest::newRow("trailing semicolons, blanks and comments")
            << QStringLiteral("INSERT INTO t VALUES('a') ;;\n -- done\n /* really */ ;\t/* open comment") << true
            << QStringList {QStringLiteral("a")};
        QTest::newRow("a second statement")
            << QStringLiteral("INSERT INTO t VALUES('a'); INSERT INTO t VALUES('b')") << false << nothing;
        QTest::newRow("a second statement after a comment")
            << QStringLiteral("INSERT INTO t VALUES('a'); /* then */ DELETE FROM t") << false << nothing;
        // Table u doesn't exist while the text is being checked, so compiling the rest fails for
        // another reason. It must still be refused as a second statement, and before the CREATE
        // has run.
        QTest::newRow("a second statement that cannot compile yet")
            << QStringLiteral("CREATE TABLE u(v); INSERT INTO u VALUES('b')") << false << nothing;
        QTest::newRow("a semicolon inside a literal is not an end")
            << QStringLiteral("INSERT INTO t VALUES('a; b')") << true << QStringList {QStringLiteral("a; b")};
    }

    // A text runs whole or not at all: a statement after the first is refused, never dropped.
    void statementTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, runs);
        QFETCH(QStringList, rows);
        ContainerFixture fixture;
        Connection connection(QStringLiteral("texts"));
        QVERIFY(connection.open(containerUri(fixture.path())));
        QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
        // The text goes through direct execution first and through prepare and exec second; both
        // ways must accept or refuse it alike.
        for (const bool prepared : {false, true}) {
            QSqlQuery query(connection.db());
            const bool ran = prepared ? query.prepare(text) && query.exec() : query.exec(text);
            QCOMPARE(ran, runs);
            if (!runs) {
                const QSqlError error = query.lastError();
                QCOMPARE(error.type(), QSqlError::StatementError);
                QCOMPARE(error.driverText(), QStringLiteral("Unable to execute multiple statements at a time"));
                QCOMPARE(error.nativeErrorCode(), QString::number(SQLITE_MISUSE));
            }
            QSqlQuery select(connection.db());
            // Ordered by rowid, which follows the order of insertion. After a refused text the
            // list must be empty, which shows that its first statement did not run either.
            QVERIFY(select.exec(QStringLiteral("SELECT v FROM t ORDER BY rowid")));
            QStringList found;
            while (select.next())
                found << select.value(0).toString();
            QCOMPARE(found, rows);
            QVERIFY(!connection.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'u'")).toBool());
            // Empties the table so that the second pass starts from the same state as the first.
            QVERIFY(connection.exec(QStringLiteral("DELETE FROM t")));
        }
    }

    // The table and its row are written by a writable connection first, as a read-only one could
    // not create them.
    void readOnlyRefusesWrites()
    {
        ContainerFixture fixture;
        {
            Connection connection(QStringLiteral("read only"));
            QVERIFY(connection.open(containerUri(fixture.path())));
            QVERIFY(connection.exec(QStringLiteral("CREATE TABLE t(v)")));
            QVERIFY(connection.exec(QStringLiteral("INSERT INTO t VALUES('kept')")));
        }
        Connection connection(QStringLiteral("read only"));
        // The options are separated by semicolons, one of them with a blank after it. The refused
        // INSERT shows that the read-only option was recognised despite that blank.
        QVERIFY(connection.open(containerUri(fixture.path()),
                                QStringLiteral("QSQLITE_OPEN_URI; QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=100")));
        QCOMPARE(connection.scalar(QStringLiteral("SELECT v FROM t")), QVariant(QStringLiteral("kept")));
        QSqlQuery query(connection.db());
        QVERIFY(!query.exec(QStringLiteral("INSERT INTO t VALUES('refused')")));
        QCOMPARE(query.lastError().nativeErrorCode(), QString::number(SQLITE_READONLY));
    }

    void qtDriverAlongside()
    {
        QTemporaryDir plainDir;
        ContainerFixture fixture;
        // Declared outside the block because the name is needed after the handle and its queries
        // are gone.
        const QString qtName = QStringLiteral("qt sqlite");
        {
            QSqlDatabase qtDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), qtName);
            qtDb.setDatabaseName(plainDir.filePath(QStringLiteral("plain.db")));
            QVERIFY2(qtDb.open(), qPrintable(qtDb.lastError().text()));
            Connection ours(QStringLiteral("ours alongside"));
            QVERIFY(ours.open(containerUri(fixture.path())));
            // Both classes are called QSQLiteDriver; the namespace in the meta-object's name tells
            // them apart.
            QCOMPARE(QByteArray(qtDb.driver()->metaObject()->className()), QByteArray("QSQLiteDriver"));
            QCOMPARE(QByteArray(ours.db().driver()->metaObject()->className()),
                     QByteArray("zorbel::sql::QSQLiteDriver"));

            // The same steps run in turn on both drivers, with different values, so a mix-up of
            // connections or statements would bring the wrong text to one side.
            QSqlQuery qtQuery(qtDb);
            QSqlQuery ourQuery(ours.db());
            QVERIFY(qtQuery.exec(QStringLiteral("CREATE TABLE t(v)")));
            QVERIFY(ourQuery.exec(QStringLiteral("CREATE TABLE t(v)")));
            QVERIFY(qtQuery.prepare(QStringLiteral("INSERT INTO t VALUES(:v)")));
            QVERIFY(ourQuery.prepare(QStringLiteral("INSERT INTO t VALUES(:v)")));
            qtQuery.bindValue(QStringLiteral(":v"), QStringLiteral("plain"));
            ourQuery.bindValue(QStringLiteral(":v"), QStringLiteral("container"));
            QVERIFY(qtQuery.exec());
            QVERIFY(ourQuery.exec());
            QVERIFY(qtQuery.exec(QStringLiteral("SELECT v FROM t")));
            QVERIFY(ourQuery.exec(QStringLiteral("SELECT v FROM t")));
            QVERIFY(qtQuery.next());
            QVERIFY(ourQuery.next());
            QCOMPARE(qtQuery.value(0).toString(), QStringLiteral("plain"));
            QCOMPARE(ourQuery.value(0).toString(), QStringLiteral("container"));
            // The other driver's queries are read through their values.
            qtQuery.setForwardOnly(true);
            QVERIFY(qtQuery.exec(QStringLiteral("SELECT v FROM t")));
            QVERIFY(qtQuery.next());
            QCOMPARE(RowReader(qtQuery).toString(0), QStringLiteral("plain"));

            // Both drivers must wrap their handle under the same type name, so code that unpacks a
            // sqlite3 pointer from handle() works with either.
            const QVariant qtHandle = qtDb.driver()->handle();
            const QVariant ourHandle = ours.db().driver()->handle();
            QCOMPARE(QByteArray(ourHandle.typeName()), QByteArray("sqlite3*"));
            QCOMPARE(QByteArray(qtHandle.typeName()), QByteArray("sqlite3*"));
            sqlite3 *ourDb = qvariant_cast<sqlite3 *>(ourHandle);
            QVERIFY(ourDb);
            QVERIFY(ourDb != qvariant_cast<sqlite3 *>(qtHandle));
            // Ties the handle to this container's file, and not just to some open database.
            QVERIFY(QByteArray(sqlite3_db_filename(ourDb, "main")).endsWith("/container.bin"));
            qtDb.close();
        }
        // Waits until the block has destroyed the last handle and query; Qt warns about a
        // connection that is still in use.
        QSqlDatabase::removeDatabase(qtName);
    }

    void growthProgressReachesItsConnection_data()
    {
        QTest::addColumn<bool>("otherDestroyed");
        QTest::newRow("another driver opened later") << false;
        QTest::newRow("another driver opened later and destroyed") << true;
    }

    // A growth reports to the connection that causes it, whichever driver opened last.
    void growthProgressReachesItsConnection()
    {
        QFETCH(bool, otherDestroyed);
        ContainerFixture fixture;
        // Both containers start small, so that the insert below has to make one of them grow.
        auto *driver = new QSQLiteDriver;
        Connection growing(QStringLiteral("growing"), driver);
        QSignalSpy growingSpy(driver, &QSQLiteDriver::callbackContainerCreationProgressChanged);
        QVERIFY(growing.open(smallContainerUri(fixture.path(QStringLiteral("growing.bin")))));
        QVERIFY(growing.exec(QStringLiteral("CREATE TABLE t(v)")));

        // Held by pointer so that the case with a destroyed driver can end it halfway through the
        // slot.
        auto other = std::make_unique<Connection>(QStringLiteral("opened later"));
        QSignalSpy otherSpy(other->driver(), &QSQLiteDriver::callbackContainerCreationProgressChanged);
        QVERIFY(other->open(smallContainerUri(fixture.path(QStringLiteral("other.bin")))));
        // Creating the other container reports to its own driver. This number is the base line:
        // the growth below must add nothing to it, whether that driver is alive or gone.
        const int otherOwnSteps = otherSpy.count();
        QVERIFY(otherOwnSteps > 0);
        if (otherDestroyed)
            other.reset();

        // Drops the reports from creating the container, so that what is counted next comes from
        // growth.
        growingSpy.clear();
        // 200000 bytes are more than three steps of 65536, which make 196608. A container that
        // starts with one step must therefore grow to take them in, and it has to report that up
        // to 100.
        QVERIFY(growing.exec(QStringLiteral("INSERT INTO t VALUES(randomblob(200000))")));
        QVERIFY(growingSpy.count() > 1);
        QCOMPARE(growingSpy.last().first().toInt(), 100);
        QCOMPARE(otherSpy.count(), otherOwnSteps);
    }

    // Creating a container fills it without holding the layer's global lock: another container
    // opens, answers and has its driver destroyed while the fill waits in its progress callback.
    void otherContainersGoOnDuringAFill()
    {
        ContainerFixture fixture;
        const QString bigUri = containerUri(fixture.path(QStringLiteral("big.bin")));
        // The first semaphore tells the main thread that the fill is under way, the second tells
        // the filler that the other container is done.
        QSemaphore filling;
        QSemaphore otherDone;
        bool otherWentOnDuringFill = false;
        bool bigOpened = false;
        QList<int> steps;
        // The driver lives inside the thread, because a Qt SQL connection may be used only in the
        // thread that made it. The captured variables are read by the main thread after the join,
        // so they need no lock.
        std::thread filler([&] {
            QSQLiteDriver driver;
            // A direct connection runs the lambda in the filler thread, inside the fill, so
            // waiting in it holds the fill at that point.
            QObject::connect(
                &driver, &QSQLiteDriver::callbackContainerCreationProgressChanged, &driver,
                [&](int step) {
                    steps.append(step);
                    if (step == 1) {
                        filling.release();
                        // The time limit turns a blocked container into a failed check: if the
                        // other one waits for the fill, this gives up after five seconds, the fill
                        // goes on and the flag stays false.
                        otherWentOnDuringFill = otherDone.tryAcquire(1, 5000);
                    }
                },
                Qt::DirectConnection);
            bigOpened = driver.open(bigUri, {}, {}, {}, 0, kUriOption);
            driver.close();
        });
        // Limited as well, so a fill that never reports step 1 can't hang the run.
        const bool fillStarted = filling.tryAcquire(1, 5000);
        if (fillStarted) {
            // Destroyed at the end of this block, before the filler is released, so closing and
            // destroying the driver also happen during the fill.
            Connection other(QStringLiteral("during a fill"));
            QVERIFY(other.open(smallContainerUri(fixture.path(QStringLiteral("small.bin")))));
            QVERIFY(other.exec(QStringLiteral("CREATE TABLE t(v)")));
            QCOMPARE(other.scalar(QStringLiteral("SELECT count(*) FROM t")), QVariant(qlonglong(0)));
        }
        // Released even if the fill was not seen to start; a filler that arrives late would
        // otherwise wait out its full five seconds.
        otherDone.release();
        // Joined before the checks, because a failed one returns at once and a std::thread must
        // not be destroyed while it can still be joined.
        filler.join();
        QVERIFY(fillStarted);
        QVERIFY2(otherWentOnDuringFill, "the other container waited for the fill");
        QVERIFY(bigOpened);
        // Every step from 0 to 98 is reported once and 100 ends the list. 99 is never sent, so a
        // listener must take 100 and not a full count as the end.
        QList<int> expected;
        for (int step = 0; step <= 98; ++step)
            expected.append(step);
        expected.append(100);
        QCOMPARE(steps, expected);
    }

    void destroyedDriverLeavesNoHook()
    {
        ContainerFixture fixture;
        {
            // Opening creates a container, so this driver has received progress before the block
            // destroys it.
            Connection connection(QStringLiteral("gone"));
            QVERIFY(connection.open(containerUri(fixture.path(QStringLiteral("first.bin")))));
        }
        // Filling a new container reports to the hook: it must not reach the destroyed driver.
        sqlite3 *db = nullptr;
        // A new file name makes this a creation, and it goes through the C API with no driver in
        // play. Getting through the fill to SQLITE_OK is the whole check.
        QCOMPARE(ContainerFixture::open(containerUri(fixture.path(QStringLiteral("second.bin"))).toUtf8(), &db),
                 SQLITE_OK);
        sqlite3_close_v2(db);
    }
};

// The moc output below has to be included in this file, after the class, because a Q_OBJECT class
// defined in a source file is visible nowhere else.
ZORBEL_TEST(TstContainerDriver)
#include "tst_qsqlite_driver.moc"
