/*
 * Checks two storages on an SQLite fixture: the unencrypted list of contact hashes, changed in two
 * phases, and the table of received push messages. A hash's row has status 0 while an insert is
 * pending, 1 when it is present and 2 while a removal is pending. The phase tests run steps in
 * order and look at the row that is left, and checkConsistency is tried on each status with the
 * hash inside and outside the set it is given. Some rows are written or read by SQL directly, to
 * reach or see states without the storage's help.
 */
#include "core/storages/local_contacts_unencrypted_storage.h"
#include "core/storages/push_messages_storage.h"
#include "sqlite_fixture.h"
#include "test_registry.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The status of the hash's row; -1 when there is none.
int status(QSqlDatabase &database, const QByteArray &hash)
{
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT status FROM Contacts WHERE hash = :hash"));
    query.bindValue(QStringLiteral(":hash"), hash);
    // next() has to move to the first row before value() can be read. A query that fails gives -1
    // as well, so a missing table looks like a missing row.
    return query.exec() && query.next() ? query.value(0).toInt() : -1;
}

// The two phases of an insertion and of a removal, as the contacts model runs them around a
// commit of the encrypted contacts, or stops between them.
enum Step { InsertP1, InsertP2, RemoveP1, RemoveP2, InsertAtOnce };

bool apply(zorbel::LocalContactsUnencryptedStorage &storage, Step step, const QByteArray &hash)
{
    switch (step) {
    case InsertP1:
        return storage.insertContactP1(hash);
    case InsertP2:
        return storage.insertContactP2(hash);
    case RemoveP1:
        return storage.removeContactP1(hash);
    case RemoveP2:
        return storage.removeContactP2(hash);
    case InsertAtOnce:
        return storage.insertContact(hash);
    }
    // The switch has no default, so a compiler can warn about a Step without a case. A value that
    // matches none ends here and fails the QVERIFY in phases.
    return false;
}

// lookupMatchesExactly needs the letters in it, as a hash of digits alone would equal its
// upper-case form.
const QByteArray kHash = "0cc175b9c0f1b6a831c399e269772661";

} // namespace

// Lets addColumn and QFETCH carry a list of steps. The macro specialises a Qt template, so it has
// to stand outside the unnamed namespace and ahead of the first use.
Q_DECLARE_METATYPE(QList<Step>)

class TstLocalContactsUnencryptedStorage : public QObject
{
    Q_OBJECT

private slots:
    void phases_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<int>("status");
        QTest::newRow("insert begun") << QList<Step> {InsertP1} << 0;
        QTest::newRow("insert finished") << QList<Step> {InsertP1, InsertP2} << 1;
        QTest::newRow("insert at once") << QList<Step> {InsertAtOnce} << 1;
        QTest::newRow("removal begun") << QList<Step> {InsertAtOnce, RemoveP1} << 2;
        QTest::newRow("removal finished") << QList<Step> {InsertAtOnce, RemoveP1, RemoveP2} << -1;
        // Only a row marked for removal goes.
        QTest::newRow("removal not begun") << QList<Step> {InsertAtOnce, RemoveP2} << 1;
        // The row is at 0, not 2, so the second phase of a removal leaves it alone.
        QTest::newRow("removal of a pending insert") << QList<Step> {InsertP1, RemoveP2} << 0;
        // Phase one of an insert replaces whatever was there.
        QTest::newRow("insert over a pending removal") << QList<Step> {InsertAtOnce, RemoveP1, InsertP1} << 0;
        // The second phase changes a row that is there and makes none. It still answers true,
        // which phases requires of each step.
        QTest::newRow("second phase without a row") << QList<Step> {InsertP2} << -1;
    }

    void phases()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(int, status);
        SqliteFixture fixture;
        zorbel::LocalContactsUnencryptedStorage storage(nullptr, fixture.database());
        QVERIFY(storage.initialize());
        for (Step step : steps)
            QVERIFY(apply(storage, step, kHash));
        // The :: is needed because the local status fetched above hides the function.
        QCOMPARE(::status(fixture.database(), kHash), status);
        // Lookup goes by the row being there, whatever its status: a pending insert and a pending
        // removal are both found.
        QCOMPARE(storage.lookupContact(kHash), status >= 0);
    }

    void checkConsistency_data()
    {
        // A hash in the set ends at 1 from each status. Outside the set a pending removal loses
        // its row, while 0 and 1 stay as they are.
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("inSet");
        QTest::addColumn<int>("after");
        QTest::addColumn<QString>("log");
        // The texts have to match the logged message letter for letter, "staus" included, because
        // ignoreMessage compares a plain text as a whole.
        QTest::newRow("pending insert, blocked") << 0 << true << 1 << QStringLiteral("restore contact insert staus: 0");
        QTest::newRow("pending insert, not blocked")
            << 0 << false << 0 << QStringLiteral("restore contact remove status: 0");
        QTest::newRow("present, blocked") << 1 << true << 1 << QString();
        QTest::newRow("present, not blocked") << 1 << false << 1 << QString();
        QTest::newRow("pending removal, blocked")
            << 2 << true << 1 << QStringLiteral("restore contact insert staus: 2");
        QTest::newRow("pending removal, not blocked")
            << 2 << false << -1 << QStringLiteral("restore contact remove status: 2");
    }

    void checkConsistency()
    {
        QFETCH(int, stored);
        QFETCH(bool, inSet);
        QFETCH(int, after);
        QFETCH(QString, log);
        SqliteFixture fixture;
        zorbel::LocalContactsUnencryptedStorage storage(nullptr, fixture.database());
        QVERIFY(storage.initialize());
        const QByteArray present = "92eb5ffee6ae2fec3ad71c777531578f";
        QVERIFY(storage.insertContact(present));
        // Written by SQL, so that each status can be set up in one step without running the
        // phases.
        QSqlQuery insert(fixture.database());
        insert.prepare(QStringLiteral("INSERT INTO Contacts(hash, status) VALUES(:hash, :status)"));
        insert.bindValue(QStringLiteral(":hash"), kHash);
        insert.bindValue(QStringLiteral(":status"), stored);
        QVERIFY(insert.exec());

        // The category's debug output has to be on: a message that is filtered out never arrives,
        // and the ignoreMessage below would then fail the test.
        QLoggingCategory::setFilterRules(QStringLiteral("c.other.st.debug=true"));
        if (!log.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, qPrintable(log));
        QSet<QByteArray> blocked;
        if (inSet)
            blocked.insert(kHash);
        storage.checkConsistency(blocked);
        // Filter rules hold for the whole process. The reset stands ahead of the comparisons,
        // since a failing QCOMPARE returns at once and would skip it.
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(status(fixture.database(), kHash), after);
        // A present row outside the set is no business of the check.
        QCOMPARE(status(fixture.database(), present), 1);
    }

    void lookupMatchesExactly()
    {
        SqliteFixture fixture;
        {
            // The inner block destroys this storage before the fixture reopens the database.
            zorbel::LocalContactsUnencryptedStorage storage(nullptr, fixture.database());
            QVERIFY(storage.initialize());
            QVERIFY(storage.insertContactP1(kHash));
            QVERIFY(storage.lookupContact(kHash));
            QVERIFY(!storage.lookupContact(kHash.toUpper()));
            QVERIFY(!storage.lookupContact(kHash.left(31)));
            QVERIFY(!storage.lookupContact(QByteArray()));
        }
        // The table outlives the connection, as it does a restart.
        fixture.reopen();
        zorbel::LocalContactsUnencryptedStorage reopened(nullptr, fixture.database());
        QVERIFY(reopened.initialize());
        QVERIFY(reopened.lookupContact(kHash));
        QVERIFY(fixture.database().exec(QStringLiteral("DROP TABLE Contacts")).lastError().type()
                == QSqlError::NoError);
        // Without the table the lookup answers false, just as for an absent hash. The insert after
        // it has a plain false for failure.
        QVERIFY(!reopened.lookupContact(kHash));
        QVERIFY(!reopened.insertContactP1(kHash));
    }
};

class TstPushMessagesStorage : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatThePlatformStoredAndEmptiesTheTable()
    {
        SqliteFixture fixture;
        PushMessagesStorage storage(nullptr, fixture.database());
        QVERIFY(storage.initialize());
        QVERIFY(storage.getReceivedPushMessages().isEmpty());
        QSqlQuery insert(fixture.database());
        // The chat id is 2^53 + 1, which a double cannot hold: passed through one it would come
        // back as 9007199254740992.
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO PushMessages(chatId, messageId, timestamp, data) "
                                           "VALUES(9007199254740993, 77, 1700000000123, 'cGF5bG9hZA==')")));
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO PushMessages(chatId, messageId, data) VALUES(1, 2, '')")));

        const QList<PushMessage> pushes = storage.getReceivedPushMessages();
        QCOMPARE(pushes.size(), 2);
        // The inserts name no id, so the table hands it out.
        QVERIFY(pushes.at(0).id > 0);
        QCOMPARE(pushes.at(0).chatId, Q_INT64_C(9007199254740993));
        QCOMPARE(pushes.at(0).messageId, qint64(77));
        QCOMPARE(pushes.at(0).timestamp.toMSecsSinceEpoch(), Q_INT64_C(1700000000123));
        // The data comes back character for character, not decoded.
        QCOMPARE(pushes.at(0).data, QStringLiteral("cGF5bG9hZA=="));
        // No time stored: a null one, which the reader skips.
        QVERIFY(pushes.at(1).timestamp.isNull());

        QVERIFY(storage.removeAll());
        QVERIFY(storage.getReceivedPushMessages().isEmpty());
    }
};

// One .moc include serves both classes and has to follow them.
ZORBEL_TEST(TstLocalContactsUnencryptedStorage)
ZORBEL_TEST(TstPushMessagesStorage)
#include "tst_local_contacts_unencrypted_storage.moc"
