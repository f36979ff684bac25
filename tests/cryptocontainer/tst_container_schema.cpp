/*
 * Builds containers at schema versions 0 to 3, opens them so that they migrate to version 4, and
 * checks that their data still works and that their schema equals that of a newly created
 * container. These tests go through OpenedContainer, which creates or opens a whole container and
 * keeps the result code. The commit tests skip the container and call initDatabaseStructure on a
 * ContendedFile, where a second connection holds a read lock, so that a refused commit can be
 * provoked and then retried.
 */
#include "container_fixture.h"
#include "core/cryptocontainer/container_schema.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "schema_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <QUuid>

using CoreApi::CryptoContainer;

namespace {

// An invalid QVariant stands for both a failed statement and an empty result. toInt() turns it
// into 0, so a caller that must tell "nothing stored" from a stored 0 asks isValid() first.
QVariant schemaScalar(QSqlDatabase &database, const QString &sql)
{
    QSqlQuery query(database);
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
}

const QString kVersionQuery
    = QStringLiteral("SELECT value FROM storageMigrationVersionsTable WHERE key = 'ContainerVersionKey'");

// A container of the program in use, made new or opened from a fixture of an older version.
class OpenedContainer
{
public:
    // A negative version creates a container; any other builds the fixture file and opens it. The
    // spies are connected before the call, and nothing waits afterwards, so the result signal has
    // to arrive before the call returns. result stays -1 if no signal came or the fixture could
    // not be built.
    explicit OpenedContainer(int fixtureVersion = -1)
        : container(std::make_shared<CryptoContainer>(nullptr, nullptr, fixture.path()))
    {
        QSignalSpy created(container.get(), &CryptoContainer::callbackCreateContainerResult);
        QSignalSpy opened(container.get(), &CryptoContainer::callbackOpenContainerResult);
        if (fixtureVersion < 0) {
            container->createContainer(fixture.path(), QStringLiteral("pw"), 1 << 20);
            result = created.isEmpty() ? -1 : created.last().at(0).toInt();
        } else if (schemafixture::buildContainer(fixture.path(), QStringLiteral("pw"),
                                                 schemafixture::containerVersion(fixtureVersion))) {
            container->openContainer(fixture.path(), QStringLiteral("pw"));
            result = opened.isEmpty() ? -1 : opened.last().at(0).toInt();
        }
        database = container->getSqlDatabase();
    }

    // Declared first because the container's initializer needs fixture.path(); destruction runs in
    // reverse, so this object's references to the database and container go before the fixture.
    ContainerFixture fixture;
    std::shared_ptr<CryptoContainer> container;
    QSqlDatabase database;
    int result = -1;
};

// Reads at most 1 << 20 = 1048576 bytes. A file that does not open gives a marker text instead of
// an empty array, so a failed open cannot pass for an empty file.
QByteArray readWhole(CryptoContainer &container, const QString &path)
{
    const std::unique_ptr<CoreApi::FileGeneratedInterface> file = container.getFileDescriptor(path);
    if (file->open(CoreApi::FileOpenRead) != CoreApi::FileSuccess)
        return QByteArray("(not readable)");
    return file->read(1 << 20).data;
}

// A plain SQLite file with two connections: the schema's, which waits for no lock, and a reader
// that holds the file in a read transaction when asked, as another connection would.
class ContendedFile
{
public:
    // With a busy timeout of 0 a commit that meets the reader's lock fails at once instead of
    // waiting for it. SQLite keeps the foreign key setting per connection, so it is switched on
    // here for the schema's connection.
    ContendedFile() : schema(open(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"))), reader(open(QString()))
    {
        QSqlQuery(schema).exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    ~ContendedFile()
    {
        // removeDatabase() expects no QSqlDatabase object to refer to the connection any more, so
        // the name is saved and the member replaced by an empty one before the call.
        for (QSqlDatabase *database : {&schema, &reader}) {
            const QString name = database->connectionName();
            database->close();
            *database = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
        }
    }

    bool holdReadLock()
    {
        // SQLite's plain BEGIN takes no lock; the SELECT does, and the open transaction then holds
        // it until the rollback.
        return reader.transaction() && QSqlQuery(reader).exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
    void releaseReadLock() { reader.rollback(); }

    // What another connection sees: only what was committed.
    QVariant committed(const QString &sql) { return schemaScalar(reader, sql); }

    // The returned function captures this, so it must not outlive the object. It gives "/" the
    // parent 0 and any other path the parent 1, which is right only if "/" was the first row
    // inserted into Dirs and so got id 1.
    containerschema::DirectoryMaker directoryMaker()
    {
        return [this](const QString &path) {
            QSqlQuery query(schema);
            query.prepare(QStringLiteral("INSERT INTO Dirs(path, parentDirId) VALUES(?, ?)"));
            query.addBindValue(path);
            query.addBindValue(path == QLatin1String("/") ? 0 : 1);
            return query.exec();
        };
    }

    QTemporaryDir dir;
    QSqlDatabase schema;
    QSqlDatabase reader;

private:
    QSqlDatabase open(const QString &options)
    {
        // The random name keeps the connections apart: addDatabase() with a name already in use
        // would replace the earlier connection. The connect options have to be set before open()
        // to take effect.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QUuid::createUuid().toString());
        database.setDatabaseName(dir.filePath(QStringLiteral("schema.db")));
        database.setConnectOptions(options);
        database.open();
        return database;
    }
};

} // namespace

class TstContainerSchema : public QObject
{
    Q_OBJECT

private slots:
    void olderContainersWorkAfterMigration_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("version 0") << 0;
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
        QTest::newRow("version 3") << 3;
    }

    void olderContainersWorkAfterMigration()
    {
        QFETCH(int, version);
        OpenedContainer c(version);
        QCOMPARE(c.result, 0);
        CryptoContainer &container = *c.container;
        QCOMPARE(schemaScalar(c.database, kVersionQuery).toInt(), 4);

        // Attributes stay where they were and new ones can be written, on every inode.
        QCOMPARE(container.getFileInfo(QStringLiteral("/a.jpg")).initiatorId, 42);
        QVERIFY(container.setExtAttributes(QStringLiteral("/a.jpg"), QStringLiteral("messageID"), QStringLiteral("7")));
        QCOMPARE(container.getFileInfo(QStringLiteral("/a.jpg")).messageId, 7);
        QVERIFY(container.setExtAttributes(QStringLiteral("/.chats/b.txt"), QStringLiteral("sourceID"),
                                           QStringLiteral("5")));
        QCOMPARE(container.getExtAttributes(QStringLiteral("/.chats/b.txt"), QStringLiteral("sourceID")).value,
                 QStringLiteral("5"));

        QCOMPARE(readWhole(container, QStringLiteral("/a.jpg")), QByteArray("hi"));
        QCOMPARE(container.getFileInfo(QStringLiteral("/.chats/c-link.png")).refCount, 2);
        // Version 0 has no thumbnail to carry over, later ones have the single byte 3. Both names
        // of the hard link must give the same bytes, since the thumbnail belongs to the inode and
        // not to the name.
        const QByteArray thumbnail = version >= 1 ? QByteArray("\x03") : QByteArray();
        QCOMPARE(container.getThumbnail(QStringLiteral("/c.png")), thumbnail);
        QCOMPARE(container.getThumbnail(QStringLiteral("/.chats/c-link.png")), thumbnail);

        // The cascade from an inode reaches its attributes: the keys name the table that stayed.
        QVERIFY(container.removeFile(QStringLiteral("/a.jpg")));
        QCOMPARE(schemaScalar(c.database, QStringLiteral("SELECT count(*) FROM xAttr WHERE iNodeId = 1")).toInt(), 0);
        QCOMPARE(schemaScalar(c.database, QStringLiteral("SELECT count(*) FROM pragma_foreign_key_check")).toInt(), 0);
    }

    void migratedSchemaIsTheSchemaOfANewContainer_data() { olderContainersWorkAfterMigration_data(); }

    void migratedSchemaIsTheSchemaOfANewContainer()
    {
        QFETCH(int, version);
        OpenedContainer created;
        QCOMPARE(created.result, 0);
        OpenedContainer migrated(version);
        QCOMPARE(migrated.result, 0);
        const QStringList expected = schemafixture::normalizedSchema(created.database);
        // Without a lower bound, two empty lists would compare equal and the test would pass
        // having compared nothing.
        QVERIFY(expected.size() > 10);
        QCOMPARE(schemafixture::normalizedSchema(migrated.database), expected);
    }

    void failedCommitsAreReported_data()
    {
        QTest::addColumn<int>("fixtureVersion"); // -1: a new container
        QTest::addColumn<int>("committedBefore"); // -1: no version row
        QTest::newRow("creation") << -1 << -1;
        QTest::newRow("migration step") << 1 << 1;
    }

    void failedCommitsAreReported()
    {
        QFETCH(int, fixtureVersion);
        QFETCH(int, committedBefore);
        ContendedFile file;
        const bool create = fixtureVersion < 0;
        if (!create)
            QVERIFY(schemafixture::execAll(file.schema, schemafixture::containerVersion(fixtureVersion)));

        // The lock is taken after the fixture is in place, as building it needs commits of its
        // own. It must be gone again before the second attempt, which would otherwise fail in the
        // same way.
        QVERIFY(file.holdReadLock());
        QVERIFY(!containerschema::initDatabaseStructure(file.schema, create, QStringLiteral("schema"),
                                                        file.directoryMaker()));
        file.releaseReadLock();
        const QVariant stored = file.committed(kVersionQuery);
        // After a failed creation the version table does not exist for the reader, the query fails
        // and the value becomes -1. After a failed migration from version 1 the reader still finds
        // 1.
        QCOMPARE(stored.isValid() ? stored.toInt() : -1, committedBefore);

        // Nothing is left pending on the connection: a second attempt commits for everyone.
        QVERIFY(containerschema::initDatabaseStructure(file.schema, create, QStringLiteral("schema"),
                                                       file.directoryMaker()));
        QCOMPARE(file.committed(kVersionQuery).toInt(), 4);
        // Two rows also show that the failed attempt left no directories behind to be added to
        // those of the second.
        QCOMPARE(file.committed(QStringLiteral("SELECT count(*) FROM Dirs")).toInt(), 2);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
ZORBEL_TEST(TstContainerSchema)
#include "tst_container_schema.moc"
