#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/qsqlite_driver.h"
#include "filesystem_harness.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QtTest>

#include <optional>

using CoreApi::CryptoContainer;
using CoreApi::FileInfo;

namespace {

QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList result;
    for (const QList<QVariant> &arguments : spy)
        result.append(arguments.at(0).toString());
    return result;
}

} // namespace

class TstContainerFileSystem : public QObject
{
    Q_OBJECT

private slots:
    void cleanPathKeepsPathsInsideTheTree_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cleaned");
        QTest::addColumn<QString>("parent");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/") << QStringLiteral("/");
        QTest::newRow("plain") << QStringLiteral("/a/b") << QStringLiteral("/a/b") << QStringLiteral("/a");
        QTest::newRow("dot segments") << QStringLiteral("/a/./b/.") << QStringLiteral("/a/b") << QStringLiteral("/a");
        QTest::newRow("doubled separators")
            << QStringLiteral("//a//b") << QStringLiteral("/a/b") << QStringLiteral("/a");
        QTest::newRow("trailing separator") << QStringLiteral("/a/") << QStringLiteral("/a") << QStringLiteral("/");
        QTest::newRow("dots inside a name")
            << QStringLiteral("/..x/y..") << QStringLiteral("/..x/y..") << QStringLiteral("/..x");
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("/");
        QTest::newRow("relative") << QStringLiteral("a/b") << QString() << QStringLiteral("/");
        QTest::newRow("dot dot inside") << QStringLiteral("/a/../b") << QString() << QStringLiteral("/");
        QTest::newRow("dot dot above root") << QStringLiteral("/../etc") << QString() << QStringLiteral("/");
        QTest::newRow("dot dot at end") << QStringLiteral("/a/..") << QString() << QStringLiteral("/");
        QTest::newRow("backslash") << QStringLiteral("/a\\..\\b") << QString() << QStringLiteral("/");
        QTest::newRow("nul") << QString(QStringLiteral("/a") + QChar(0) + QStringLiteral("b")) << QString()
                             << QStringLiteral("/");
    }

    void cleanPathKeepsPathsInsideTheTree()
    {
        QFETCH(QString, path);
        QFETCH(QString, cleaned);
        QFETCH(QString, parent);
        QCOMPARE(CryptoContainer::cleanPath(path), cleaned);
        QCOMPARE(CryptoContainer::parentPath(CryptoContainer::cleanPath(path)), parent);
    }

    void pathExistLooksUpTheCleanedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("exists");
        QTest::newRow("root") << QStringLiteral("/") << true;
        QTest::newRow("chats") << QStringLiteral("/.chats") << true;
        QTest::newRow("spelt loosely") << QStringLiteral("//./.chats/") << true;
        QTest::newRow("other case") << QStringLiteral("/.CHATS") << true;
        QTest::newRow("missing") << QStringLiteral("/missing") << false;
        QTest::newRow("through dot dot") << QStringLiteral("/x/../.chats") << false;
        QTest::newRow("relative") << QStringLiteral(".chats") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void pathExistLooksUpTheCleanedPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, exists);
        FileSystemHarness h;
        QCOMPARE(h.container->pathExist(path), exists);
        QVERIFY(!h.container->fileExist(path));
    }

    void createDirectory_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("created");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("parent");
        QTest::newRow("in root") << QStringLiteral("/x") << true << QStringLiteral("/x") << QStringLiteral("/");
        QTest::newRow("nested, loosely spelt")
            << QStringLiteral("//docs/./sub/") << true << QStringLiteral("/docs/sub") << QStringLiteral("/docs");
        QTest::newRow("missing parent") << QStringLiteral("/x/y") << false << QString() << QString();
        QTest::newRow("existing") << QStringLiteral("/docs") << false << QString() << QString();
        QTest::newRow("existing in other case") << QStringLiteral("/DOCS") << false << QString() << QString();
        QTest::newRow("names a file") << QStringLiteral("/docs/a.txt") << false << QString() << QString();
        QTest::newRow("names a file in other case") << QStringLiteral("/docs/A.TXT") << false << QString() << QString();
        QTest::newRow("climbs out") << QStringLiteral("/docs/../x") << false << QString() << QString();
        QTest::newRow("backslash") << QStringLiteral("/docs\\x") << false << QString() << QString();
        QTest::newRow("relative") << QStringLiteral("x") << false << QString() << QString();
        QTest::newRow("root again") << QStringLiteral("/") << false << QString() << QString();
    }

    void createDirectory()
    {
        QFETCH(QString, path);
        QFETCH(bool, created);
        QFETCH(QString, stored);
        QFETCH(QString, parent);
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/docs")));
        QVERIFY(h.addFile(QStringLiteral("/docs"), QStringLiteral("a.txt")) > 0);
        h.clearSpies();
        const qint64 before = h.rows("Dirs");

        QCOMPARE(h.container->createDirectory(path), created);

        QCOMPARE(h.rows("Dirs"), before + (created ? 1 : 0));
        if (!created) {
            QVERIFY(h.changed.isEmpty());
            QVERIFY(h.dirAdded.isEmpty());
            return;
        }
        QVERIFY(h.dirId(stored) > 0);
        QCOMPARE(h.scalar(QStringLiteral("SELECT parentDirId FROM Dirs WHERE path = ?"), {stored}), h.dirId(parent));
        QCOMPARE(firstArguments(h.changed), QStringList {parent});
        QCOMPARE(h.dirAdded.size(), 1);
        QCOMPARE(h.dirAdded.at(0).at(0).toString(), parent);
        QCOMPARE(h.dirAdded.at(0).at(1).toString(), path);
        const FileInfo info = h.container->getFileInfo(stored);
        QVERIFY(info.isFolder);
        QCOMPARE(info.refCount, 1);
        QCOMPARE(info.id, h.dirId(stored));
        QCOMPARE(info.name, CryptoContainer::cleanPath(stored).section(QLatin1Char('/'), -1));
        QVERIFY(info.dateTimeCreate.isValid());
    }

    void listingsShowFilesThenDirectories()
    {
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/d")));
        QVERIFY(h.addFile(QStringLiteral("/d"), QStringLiteral(".hidden")) > 0);
        const qint64 linked = h.addFile(QStringLiteral("/d"), QStringLiteral("a.txt"), 2);
        QVERIFY(linked > 0);
        QVERIFY(h.container->createDirectory(QStringLiteral("/d/sub")));
        QVERIFY(h.container->createDirectory(QStringLiteral("/d/.secret")));
        QVERIFY(h.container->createDirectory(QStringLiteral("/d/sub/deeper")));

        QCOMPARE(names(h.container->getFileInfos(QStringLiteral("/d"))),
                 (QStringList {QStringLiteral("a.txt"), QStringLiteral("sub/")}));
        const QList<FileInfo> all = h.container->getFileInfos(QStringLiteral("/D/"), true);
        QCOMPARE(names(all),
                 (QStringList {QStringLiteral(".hidden"), QStringLiteral("a.txt"), QStringLiteral("sub/"),
                               QStringLiteral(".secret/")}));
        for (const FileInfo &info : all)
            QCOMPARE(info.refCount, 1);
        QCOMPARE(all.at(1).iNode, linked);
        QCOMPARE(all.at(1).size, 42);
        QCOMPARE(all.at(1).type, QStringLiteral("text/plain"));
        QVERIFY(all.at(1).dateTimeCreate.isValid());

        const QList<FileInfo> files = h.container->getFileInfosV2(QStringLiteral("/d"));
        QCOMPARE(names(files), (QStringList {QStringLiteral(".hidden"), QStringLiteral("a.txt")}));
        QCOMPARE(files.at(0).refCount, 1);
        QCOMPARE(files.at(1).refCount, 2);

        QCOMPARE(names(h.container->getFileInfos(QStringLiteral("/"))), QStringList {QStringLiteral("d/")});
        QVERIFY(h.container->getFileInfos(QStringLiteral("/missing"), true).isEmpty());
        QVERIFY(h.container->getFileInfosV2(QStringLiteral("/d/../d")).isEmpty());
    }

    void getFileInfoReadsTheAttributesOfAFile()
    {
        FileSystemHarness h;
        const qint64 iNode = h.addFile(QStringLiteral("/"), QStringLiteral("m.bin"));
        QSqlQuery query(h.database);
        query.prepare(QStringLiteral("INSERT INTO xAttr(iNodeId, Attribute, Value) VALUES(?, 'sourceID', '77'), "
                                     "(?, 'messageID', '12')"));
        query.addBindValue(iNode);
        query.addBindValue(iNode);
        QVERIFY(query.exec());

        const FileInfo info = h.container->getFileInfo(QStringLiteral("//M.BIN"));
        QVERIFY(!info.isFolder);
        QCOMPARE(info.name, QStringLiteral("m.bin"));
        QCOMPARE(info.iNode, iNode);
        QCOMPARE(info.initiatorId, 77);
        QCOMPARE(info.messageId, 12);
        QVERIFY(!info.hasThumbnail);

        const FileInfo missing = h.container->getFileInfo(QStringLiteral("/nothing"));
        QCOMPARE(missing.id, 0);
        QVERIFY(!missing.isFolder);
        QVERIFY(!missing.dateTimeCreate.isValid());
    }

    void removeDirectoryNeedsForceForContent()
    {
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/d")));
        QVERIFY(h.addFile(QStringLiteral("/d"), QStringLiteral(".hidden")) > 0);
        h.clearSpies();

        QVERIFY(!h.container->removeDirectory(QStringLiteral("/d")));
        QVERIFY(h.container->fileExist(QStringLiteral("/d/.hidden")));
        QVERIFY(h.changed.isEmpty());

        QVERIFY(h.container->createDirectory(QStringLiteral("/empty")));
        h.clearSpies();
        QVERIFY(h.container->removeDirectory(QStringLiteral("/empty/")));
        QVERIFY(!h.container->pathExist(QStringLiteral("/empty")));
        QCOMPARE(firstArguments(h.changed), QStringList {QStringLiteral("/")});
        QVERIFY(!h.container->removeDirectory(QStringLiteral("/empty")));
    }

    void removeDirectoryWithForceEmptiesTheTreeAndSignalsAfterCommit()
    {
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/d")));
        QVERIFY(h.container->createDirectory(QStringLiteral("/d/sub")));
        QVERIFY(h.addFile(QStringLiteral("/d"), QStringLiteral("a.txt")) > 0);
        QVERIFY(h.addFile(QStringLiteral("/d/sub"), QStringLiteral("b.txt")) > 0);
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("keep.txt")) > 0);
        h.clearSpies();
        QList<bool> duringTransaction;
        connect(h.container.get(), &CryptoContainer::callbackFileSystemChanged, this,
                [&h, &duringTransaction] { duringTransaction.append(h.inTransaction()); });

        QVERIFY(h.container->removeDirectory(QStringLiteral("/D"), true));

        QVERIFY(!h.container->pathExist(QStringLiteral("/d")));
        QVERIFY(!h.container->pathExist(QStringLiteral("/d/sub")));
        QCOMPARE(h.rows("Files"), 1);
        QCOMPARE(h.rows("iNodes"), 1);
        QCOMPARE(h.rows("fileChains"), 2);
        QCOMPARE(
            firstArguments(h.changed),
            (QStringList {QStringLiteral("/d"), QStringLiteral("/d/sub"), QStringLiteral("/d"), QStringLiteral("/")}));
        QCOMPARE(duringTransaction, (QList<bool> {false, false, false, false}));
        QCOMPARE(h.fileRemoved.size(), 2);
        QCOMPARE(h.fileRemoved.at(0).at(0).toString(), QStringLiteral("/d"));
        QCOMPARE(h.fileRemoved.at(0).at(1).toString(), QStringLiteral("/d/a.txt"));
        QCOMPARE(h.fileRemoved.at(1).at(1).toString(), QStringLiteral("/d/sub/b.txt"));
    }

    void removeDirectoryOfRootKeepsTheRoot()
    {
        FileSystemHarness h;
        QVERIFY(h.addFile(QStringLiteral("/.chats"), QStringLiteral("c.bin")) > 0);
        QVERIFY(h.container->removeDirectory(CryptoContainer::ROOT_DIR, true));
        QVERIFY(h.container->pathExist(QStringLiteral("/")));
        QVERIFY(h.container->getFileInfos(QStringLiteral("/"), true).isEmpty());
        QCOMPARE(h.rows("Dirs"), 1);
        QCOMPARE(h.rows("Files"), 0);
        QCOMPARE(h.rows("fileChains"), 0);
        QCOMPARE(firstArguments(h.changed).last(), QStringLiteral("/"));
    }

    void removeDirectoryWithAnOpenFileChangesNothing_data()
    {
        QTest::addColumn<bool>("forWriting");
        QTest::newRow("open for reading") << false;
        QTest::newRow("open for writing") << true;
    }

    void removeDirectoryWithAnOpenFileChangesNothing()
    {
        QFETCH(bool, forWriting);
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/d")));
        QVERIFY(h.addFile(QStringLiteral("/d"), QStringLiteral("a.txt")) > 0);
        QVERIFY(h.addFile(QStringLiteral("/d"), QStringLiteral("b.txt")) > 0);
        if (forWriting)
            h.container->fileLockWrite(QStringLiteral("/d/b.txt"));
        else
            h.container->fileLockRead(QStringLiteral("/d/b.txt"));
        h.clearSpies();

        QVERIFY(!h.container->removeDirectory(QStringLiteral("/"), true));

        QVERIFY(h.container->fileExist(QStringLiteral("/d/a.txt")));
        QVERIFY(h.container->fileExist(QStringLiteral("/d/b.txt")));
        QVERIFY(h.container->pathExist(QStringLiteral("/.chats")));
        QCOMPARE(h.rows("fileChains"), 4);
        QVERIFY(h.changed.isEmpty());
        QVERIFY(h.fileRemoved.isEmpty());
        QVERIFY(!h.inTransaction());
    }

    void removeFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("refCount");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("removed");
        QTest::newRow("last name") << QStringLiteral("/d/a.txt") << 1 << false << true;
        QTest::newRow("one of two names") << QStringLiteral("/d/a.txt") << 2 << false << true;
        QTest::newRow("loosely spelt") << QStringLiteral("//d/./A.txt") << 1 << false << true;
        QTest::newRow("open, doubled separator") << QStringLiteral("/d//a.txt") << 1 << true << false;
        QTest::newRow("missing") << QStringLiteral("/d/b.txt") << 1 << false << false;
        QTest::newRow("climbs out") << QStringLiteral("/x/../d/a.txt") << 1 << false << false;
        QTest::newRow("a directory") << QStringLiteral("/d") << 1 << false << false;
    }

    void removeFile()
    {
        QFETCH(QString, path);
        QFETCH(int, refCount);
        QFETCH(bool, locked);
        QFETCH(bool, removed);
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/d")));
        const qint64 iNode = h.addFile(QStringLiteral("/d"), QStringLiteral("a.txt"), refCount);
        if (locked)
            h.container->fileLockRead(QStringLiteral("/d/a.txt"));
        h.clearSpies();

        QCOMPARE(h.container->removeFile(path), removed);

        QCOMPARE(h.container->fileExist(QStringLiteral("/d/a.txt")), !removed);
        const bool inodeGone = removed && refCount == 1;
        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM iNodes WHERE id = ?"), {iNode}), inodeGone ? 0 : 1);
        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM fileChains WHERE iNode = ?"), {iNode}),
                 inodeGone ? 0 : 2);
        if (removed && refCount == 2)
            QCOMPARE(h.scalar(QStringLiteral("SELECT refCount FROM iNodes WHERE id = ?"), {iNode}), 1);
        QCOMPARE(h.changed.size(), removed ? 1 : 0);
        QCOMPARE(h.fileRemoved.size(), removed ? 1 : 0);
        if (removed) {
            QCOMPARE(h.changed.at(0).at(0).toString(), QStringLiteral("/d"));
            QCOMPARE(h.fileRemoved.at(0).at(0).toString(), QStringLiteral("/d"));
            QCOMPARE(h.fileRemoved.at(0).at(1).toString(), path);
        }
    }

    void hardLinkSharesTheInode()
    {
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/d")));
        const qint64 iNode = h.addFile(QStringLiteral("/"), QStringLiteral("a.txt"));
        h.clearSpies();

        QVERIFY(h.container->makeHardLink(QStringLiteral("/a.txt"), QStringLiteral("//D/./b.txt")));

        QCOMPARE(firstArguments(h.changed), QStringList {QStringLiteral("/d")});
        QCOMPARE(h.fileAdded.size(), 1);
        QCOMPARE(h.fileAdded.at(0).at(0).toString(), QStringLiteral("/d"));
        QCOMPARE(h.fileAdded.at(0).at(1).toString(), QStringLiteral("b.txt"));
        const QList<FileInfo> linked = h.container->getFileInfosV2(QStringLiteral("/d"));
        QCOMPARE(names(linked), QStringList {QStringLiteral("b.txt")});
        QCOMPARE(linked.at(0).iNode, iNode);
        QCOMPARE(linked.at(0).refCount, 2);
        QCOMPARE(linked.at(0).size, 42);
        QCOMPARE(linked.at(0).type, QStringLiteral("text/plain"));

        QVERIFY(h.container->removeFile(QStringLiteral("/a.txt")));
        QCOMPARE(h.container->getFileInfo(QStringLiteral("/d/b.txt")).refCount, 1);
        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM fileChains WHERE iNode = ?"), {iNode}), 2);
    }

    void hardLinkSignalsOnlyAfterItsCommit_data()
    {
        QTest::addColumn<bool>("commitRefused");
        QTest::newRow("committed") << false;
        QTest::newRow("commit refused") << true;
    }

    void hardLinkSignalsOnlyAfterItsCommit()
    {
        QFETCH(bool, commitRefused);
        FileSystemHarness h;
        const qint64 iNode = h.addFile(QStringLiteral("/"), QStringLiteral("a.txt"));
        h.clearSpies();
        QList<bool> duringTransaction;
        const auto record = [&h, &duringTransaction] { duringTransaction.append(h.inTransaction()); };
        connect(h.container.get(), &CryptoContainer::callbackFileSystemChanged, this, record);
        connect(h.container.get(), &CryptoContainer::callbackFileAdded, this, record);

        bool linked = false;
        {
            std::optional<RefusedTransactionStatements> refused;
            if (commitRefused)
                refused.emplace(h.database, QStringList {QStringLiteral("COMMIT")});
            linked = h.container->makeHardLink(QStringLiteral("/a.txt"), QStringLiteral("/B.txt"));
        }

        QCOMPARE(linked, !commitRefused);
        QCOMPARE(h.container->fileExist(QStringLiteral("/b.txt")), !commitRefused);
        QCOMPARE(h.scalar(QStringLiteral("SELECT refCount FROM iNodes WHERE id = ?"), {iNode}), commitRefused ? 1 : 2);
        QCOMPARE(duringTransaction, commitRefused ? QList<bool> {} : (QList<bool> {false, false}));
        QCOMPARE(h.fileAdded.size(), commitRefused ? 0 : 1);
        QVERIFY(!h.inTransaction());
    }

    void hardLinkRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::newRow("existing name") << QStringLiteral("/a.txt") << QStringLiteral("/d/b.txt");
        QTest::newRow("existing name in other case") << QStringLiteral("/a.txt") << QStringLiteral("/d/B.TXT");
        QTest::newRow("onto a directory") << QStringLiteral("/a.txt") << QStringLiteral("/d");
        QTest::newRow("onto the root") << QStringLiteral("/a.txt") << QStringLiteral("/");
        QTest::newRow("missing parent") << QStringLiteral("/a.txt") << QStringLiteral("/none/a.txt");
        QTest::newRow("missing source") << QStringLiteral("/none.txt") << QStringLiteral("/d/c.txt");
        QTest::newRow("target climbs out") << QStringLiteral("/a.txt") << QStringLiteral("/d/../c.txt");
        QTest::newRow("target with backslash") << QStringLiteral("/a.txt") << QStringLiteral("/d\\c.txt");
    }

    void hardLinkRefusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/d")));
        const qint64 iNode = h.addFile(QStringLiteral("/"), QStringLiteral("a.txt"));
        QVERIFY(h.addFile(QStringLiteral("/d"), QStringLiteral("b.txt")) > 0);
        h.clearSpies();
        const qint64 files = h.rows("Files");

        QVERIFY(!h.container->makeHardLink(source, target));

        QCOMPARE(h.rows("Files"), files);
        QCOMPARE(h.scalar(QStringLiteral("SELECT refCount FROM iNodes WHERE id = ?"), {iNode}), 1);
        QVERIFY(h.changed.isEmpty());
        QVERIFY(h.fileAdded.isEmpty());
    }

    void sizeAndTypeOfAName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("type");
        QTest::newRow("written") << QStringLiteral("/a.txt") << 0 << qint64(42) << QStringLiteral("text/plain");
        QTest::newRow("never written") << QStringLiteral("/new.bin") << 0 << qint64(-1) << QString();
        QTest::newRow("missing") << QStringLiteral("/b.txt") << 1 << qint64(0) << QString();
        QTest::newRow("a directory") << QStringLiteral("/.chats") << 1 << qint64(0) << QString();
        QTest::newRow("empty") << QString() << 7 << qint64(0) << QString();
    }

    void sizeAndTypeOfAName()
    {
        QFETCH(QString, path);
        QFETCH(int, result);
        QFETCH(qint64, size);
        QFETCH(QString, type);
        FileSystemHarness h;
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("a.txt")) > 0);
        QSqlQuery query(h.database);
        QVERIFY(query.exec(QStringLiteral("INSERT INTO iNodes DEFAULT VALUES")));
        const QVariant iNode = query.lastInsertId();
        query.prepare(QStringLiteral("INSERT INTO Files(dirsId, fileName, iNode) VALUES(?, 'new.bin', ?)"));
        query.addBindValue(h.dirId(QStringLiteral("/")));
        query.addBindValue(iNode);
        QVERIFY(query.exec());

        const CoreApi::FileInt64Result sizeResult = h.container->getFileSize(path);
        QCOMPARE(int(sizeResult.result), result);
        QCOMPARE(sizeResult.value, size);
        const CoreApi::FileStringResult typeResult = h.container->getFileType(path);
        QCOMPARE(int(typeResult.result), result);
        QCOMPARE(typeResult.value, type);
    }

    void attributesBelongToTheInode()
    {
        FileSystemHarness h;
        const qint64 iNode = h.addFile(QStringLiteral("/"), QStringLiteral("a.txt"));
        QVERIFY(h.container->makeHardLink(QStringLiteral("/a.txt"), QStringLiteral("/b.txt")));
        const QString source = QStringLiteral("sourceID");

        const CoreApi::FileStringResult unset = h.container->getExtAttributes(QStringLiteral("/a.txt"), source);
        QCOMPARE(int(unset.result), 0);
        QVERIFY(unset.value.isEmpty());
        QVERIFY(h.container->setExtAttributes(QStringLiteral("/a.txt"), source, QStringLiteral("5")));
        QVERIFY(h.container->setExtAttributes(QStringLiteral("/A.TXT"), source, QStringLiteral("77")));
        QVERIFY(h.container->setExtAttributes(QStringLiteral("/a.txt"), QStringLiteral("sourceid"),
                                              QStringLiteral("other")));

        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM xAttr WHERE iNodeId = ?"), {iNode}), 2);
        const CoreApi::FileStringResult linked = h.container->getExtAttributes(QStringLiteral("/b.txt"), source);
        QCOMPARE(int(linked.result), 0);
        QCOMPARE(linked.value, QStringLiteral("77"));
        QCOMPARE(h.container->getFileInfo(QStringLiteral("/b.txt")).initiatorId, 77);
        QCOMPARE(h.container->getExtAttributes(QStringLiteral("/b.txt"), QStringLiteral("sourceid")).value,
                 QStringLiteral("other"));

        QCOMPARE(int(h.container->getExtAttributes(QStringLiteral("/none"), source).result), 1);
        QVERIFY(!h.container->setExtAttributes(QStringLiteral("/none"), source, QStringLiteral("1")));
        QVERIFY(!h.container->setExtAttributes(QStringLiteral("/x/../a.txt"), source, QStringLiteral("1")));

        QVERIFY(h.container->removeFile(QStringLiteral("/a.txt")));
        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM xAttr WHERE iNodeId = ?"), {iNode}), 2);
        QVERIFY(h.container->removeFile(QStringLiteral("/b.txt")));
        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM xAttr WHERE iNodeId = ?"), {iNode}), 0);
    }

    void closedContainerFailsWithACheck()
    {
        FileSystemHarness h;
        QVERIFY(h.container->pathExist(QStringLiteral("/")));
        h.container->closeDB();
        StderrCapture capture;
        QVERIFY(!h.container->pathExist(QStringLiteral("/")));
        QVERIFY(!h.container->createDirectory(QStringLiteral("/x")));
        QVERIFY(h.container->getFileInfos(QStringLiteral("/"), true).isEmpty());
        QVERIFY(!h.container->removeDirectory(QStringLiteral("/"), true));
        QCOMPARE(h.container->getFileInfo(QStringLiteral("/")).id, 0);
        const QStringList checks = capture.dcheckLines();
        QCOMPARE(checks.size(), 5);
        for (const QString &line : checks)
            QVERIFY2(line.contains(QStringLiteral("Container not opened")), qPrintable(line));
    }

    void statementsServeAgainAfterReopening()
    {
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/x")));
        h.container->closeDB();
        h.container->openContainer(h.fixture.path(), QStringLiteral("pw"));
        QVERIFY(h.container->isOpen());
        QVERIFY(h.container->pathExist(QStringLiteral("/x")));
        QVERIFY(h.container->createDirectory(QStringLiteral("/x/y")));
        QCOMPARE(names(h.container->getFileInfos(QStringLiteral("/x"))), QStringList {QStringLiteral("y/")});
    }
};

ZORBEL_TEST(TstContainerFileSystem)
#include "tst_container_filesystem.moc"
