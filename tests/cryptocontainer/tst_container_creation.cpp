/*
 * Creates containers on disk while a fault-injecting VFS counts the writes to the partial file or
 * makes one of them fail. The first test runs an uncut creation and keeps its write counts in the
 * object; the cut test places its faults by them and so depends on running later. Before each test
 * function and each data row, init aims the VFS at the partial path, clears its counters and
 * removes both files. Results arrive as signals, which create and openResult turn into plain
 * values.
 */
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/securefs.h"
#include "fault_vfs.h"
#include "test_registry.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <memory>

// A container takes its path only once it is whole: a creation that fails at any write leaves no
// file there, and a file already there is never replaced.

using CoreApi::CryptoContainer;
using faultvfs::Fault;

namespace {

constexpr char kPassword[] = "creation secret";
constexpr qulonglong kInitialSize = 1 << 20;

// A missing or unreadable file gives the same empty array as an empty one, so a comparison means
// something only once the file is known to exist.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed statement and an empty result both give an invalid QVariant, which converts to 0 or an
// empty string. The values expected from it below are neither, so a failure cannot pass for a
// match.
QVariant scalar(QSqlDatabase database, const QString &sql)
{
    QSqlQuery query(database);
    return query.exec(sql) && query.next() ? query.value(0) : QVariant();
}

struct Creation
{
    std::shared_ptr<CryptoContainer> container;
    // Stays -1 until a result signal arrives.
    int result = -1;
    QList<int> progress;
};

std::unique_ptr<Creation> create(const QString &path, const QString &password = QLatin1String(kPassword))
{
    // The slots below keep a raw pointer to this object, so it lives on the heap, where returning
    // the unique_ptr does not move it. It must live as long as its container can emit.
    auto creation = std::make_unique<Creation>();
    creation->container = std::make_shared<CryptoContainer>(nullptr, nullptr, path);
    Creation *raw = creation.get();
    QObject::connect(raw->container.get(), &CryptoContainer::callbackCreateContainerResult,
                     [raw](CoreApi::ContainerCreationResult result) { raw->result = result; });
    QObject::connect(raw->container.get(), &CryptoContainer::callbackContainerCreationProgressChanged,
                     [raw](int value) { raw->progress.append(value); });
    // The slots are connected first because callers read the result as soon as this function
    // returns: the signals have to come during the call.
    raw->container->createContainer(path, password, kInitialSize);
    return creation;
}

// Gives the last result signalled, or -1 if none came. The container is gone again on return.
int openResult(const QString &path, const QString &password = QLatin1String(kPassword))
{
    auto container = std::make_shared<CryptoContainer>(nullptr, nullptr, path);
    QSignalSpy opened(container.get(), &CryptoContainer::callbackOpenContainerResult);
    container->openContainer(path, password);
    return opened.isEmpty() ? -1 : opened.last().at(0).toInt();
}

} // namespace

class TstContainerCreation : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString path_;
    QString partial_;
    // The counted writes of a creation that nothing cuts, and those of its random fill.
    int creationWrites_ = 0;
    int fillWrites_ = 0;

private slots:
    void initTestCase()
    {
        FAULTVFS_INSTALL_UNDER_SECUREFS();
        QVERIFY(dir_.isValid());
        // A temporary directory may lie behind a symbolic link; the canonical spelling keeps the
        // fault target and the name the file is opened under alike.
        path_ = QDir(dir_.path()).canonicalPath() + QStringLiteral("/container.bin");
        partial_ = CryptoContainer::creationPath(path_);
        QVERIFY(partial_ != path_);
        // Sharing a directory means that a rename from one name to the other stays within one file
        // system.
        QCOMPARE(QFileInfo(partial_).absolutePath(), QFileInfo(path_).absolutePath());
    }

    void init()
    {
        faultvfs::setTarget(partial_.toStdString());
        faultvfs::reset();
        QFile::remove(path_);
        QFile::remove(partial_);
    }

    // The fault settings belong to the process, not to this object, so they are cleared for
    // whatever runs next.
    void cleanupTestCase()
    {
        faultvfs::reset();
        faultvfs::setTarget({});
    }

    void creationReportsProgressAndHandsOverAnOpenContainer()
    {
        auto creation = create(path_);
        QCOMPARE(creation->result, int(CoreApi::Created));
        QVERIFY(!creation->progress.isEmpty());
        QCOMPARE(creation->progress.last(), 100);
        // Taken before the statements below write more, so it holds the creation's writes alone,
        // counted from the reset in init.
        creationWrites_ = faultvfs::count();
        const auto &writes = faultvfs::log();
        // The fill is the leading run of writes as long as the first one: lengths 4096, 4096, 512
        // would give 2. An empty log ends the loop before front() is reached.
        while (fillWrites_ < int(writes.size()) && writes[size_t(fillWrites_)].length == writes.front().length)
            ++fillWrites_;
        QVERIFY(!QFile::exists(partial_));
        QSqlDatabase db = creation->container->getSqlDatabase();
        QVERIFY(db.isOpen());
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE kept(v)")));
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("INSERT INTO kept VALUES(7)")));
        QCOMPARE(scalar(db, QStringLiteral("SELECT group_concat(path, ' ') FROM Dirs")).toString(),
                 QStringLiteral("/ /.chats"));
        // Closed before the reopening below, so that the row is read back from the file and not
        // through a live connection.
        creation->container->closeDB();
        creation.reset();

        auto container = std::make_shared<CryptoContainer>(nullptr, nullptr, path_);
        QSignalSpy opened(container.get(), &CryptoContainer::callbackOpenContainerResult);
        container->openContainer(path_, QLatin1String(kPassword));
        QCOMPARE(opened.last().at(0).toInt(), int(CoreApi::Ok));
        // The row was inserted after the file had taken its final name, so the connection handed
        // over must have been writing to that very file.
        QCOMPARE(scalar(container->getSqlDatabase(), QStringLiteral("SELECT v FROM kept")).toInt(), 7);
    }

    void anExistingContainerIsNeverReplaced_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("its own password") << QString::fromLatin1(kPassword);
        QTest::newRow("another password") << QStringLiteral("another");
    }

    void anExistingContainerIsNeverReplaced()
    {
        QFETCH(QString, password);
        {
            // The scope ends the first container's life, so the bytes read after it are what it
            // left on disk.
            auto first = create(path_);
            QCOMPARE(first->result, int(CoreApi::Created));
            QVERIFY(QSqlQuery(first->container->getSqlDatabase()).exec(QStringLiteral("CREATE TABLE kept(v)")));
            first->container->closeDB();
        }
        const QByteArray before = fileBytes(path_);
        auto second = create(path_, password);
        QCOMPARE(second->result, int(CoreApi::AlreadyExist));
        QVERIFY(!second->container->isOpen());
        QCOMPARE(fileBytes(path_), before);
        QVERIFY(!QFile::exists(partial_));
    }

    void remainsOfAnInterruptedCreationAreReplaced()
    {
        // 70000 bytes of "x" are no database: a creation that carried on from the leftover file
        // instead of starting afresh could not give a container that opens.
        QFile remains(partial_);
        QVERIFY(remains.open(QIODevice::WriteOnly));
        QVERIFY(remains.write(QByteArray(70000, 'x')) == 70000);
        remains.close();
        auto creation = create(path_);
        QCOMPARE(creation->result, int(CoreApi::Created));
        QVERIFY(!QFile::exists(partial_));
        creation->container->closeDB();
        QCOMPARE(openResult(path_), int(CoreApi::Ok));
    }

    void aCreationCutAtAnyWriteLeavesNoContainer_data()
    {
        // Which of the creation's counted writes fails, counted from the end of the random fill that
        // comes first: the key header follows it, then the schema's journal and pages, and last the
        // record of its commit.
        QTest::addColumn<int>("fromStart");
        // In these columns 0 means "not used"; with all three at 0 the fault falls on the last
        // write of the fill.
        QTest::addColumn<int>("afterFill");
        QTest::addColumn<int>("fromEnd");
        QTest::newRow("the first of the fill") << 1 << 0 << 0;
        QTest::newRow("the last of the fill") << 0 << 0 << 0;
        QTest::newRow("the key header") << 0 << 1 << 0;
        QTest::newRow("a page of the schema") << 0 << 0 << 10;
        QTest::newRow("the commit") << 0 << 0 << 1;
    }

    void aCreationCutAtAnyWriteLeavesNoContainer()
    {
        QFETCH(int, fromStart);
        QFETCH(int, afterFill);
        QFETCH(int, fromEnd);
        // Both counts come from the first test, so running this one alone stops here. The margin
        // of 10 keeps the row counted ten from the end beyond the fill.
        QVERIFY2(fillWrites_ > 1 && creationWrites_ > fillWrites_ + 10, "runs after the uncut creation");
        // With a fill of 16 writes and 60 in all, the rows give 1, 16, 17, 51 and 60.
        const int write = fromStart ? fromStart : fromEnd ? creationWrites_ + 1 - fromEnd : fillWrites_ + afterFill;
        faultvfs::arm(Fault::FailWrite, write);
        auto creation = create(path_);
        // Disarmed before the checks, so that the retry below runs without a fault.
        faultvfs::reset();
        QVERIFY(creation->result != CoreApi::Created);
        QVERIFY(!creation->container->isOpen());
        QVERIFY(!QFile::exists(path_));
        QVERIFY(!QFile::exists(partial_));

        // The failed container still exists while the retry runs, since the assignment drops it
        // only afterwards. It must therefore hold nothing that blocks the path.
        creation = create(path_);
        QCOMPARE(creation->result, int(CoreApi::Created));
    }
};

ZORBEL_TEST(TstContainerCreation)
#include "tst_container_creation.moc"
