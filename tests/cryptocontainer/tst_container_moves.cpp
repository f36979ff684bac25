/*
 * Exercises moving files and directories inside a CryptoContainer, checking the database rows, the
 * lookups through the container and the signals sent. Tests build a small tree in their own
 * FileSystemHarness, call moveFile or moveDirectory, then read the result back. The refusal tests
 * take text snapshots of Dirs and Files before the call and compare them afterwards, so a partial
 * write shows up as a differing row. Tests that check signal order attach a SignalLog once the
 * tree is built; others clear the harness's spies at that point. Names are matched without regard
 * to ASCII case throughout, while the spelling stored is the one given.
 */
#include "filesystem_harness.h"
#include "test_registry.h"

#include <QSqlRecord>
#include <QtTest>

using CoreApi::CryptoContainer;
using CoreApi::FileInfo;

namespace {

// Directory names outside the basic plane: one character for the database, two UTF-16 units.
const char kSmiley[] = "/\xF0\x9F\x98\x80";

// Decodes each text as UTF-8, which lets the tables hold names outside ASCII. Order is kept as
// written, so a list meant for comparison with userDirPaths() must already be sorted.
QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// Each row of a query, its columns joined by blanks.
QStringList rowsAsText(FileSystemHarness &h, const QString &sql)
{
    QSqlQuery query(h.database);
    QStringList result;
    // A failed statement yields one recognisable row instead of an empty list, which would look
    // the same as a table without rows.
    if (!query.exec(sql))
        return {QStringLiteral("query failed")};
    while (query.next()) {
        QStringList columns;
        // The column count comes from the query, so any SELECT fits. A row with id 3, path /a and
        // parent 1 becomes "3 /a 1"; a NULL column becomes an empty string.
        for (int i = 0; i < query.record().count(); ++i)
            columns.append(query.value(i).toString());
        result.append(columns.join(QLatin1Char(' ')));
    }
    return result;
}

// Every directory and file row, so that a refused move can be shown to change nothing.
QStringList dirRows(FileSystemHarness &h)
{
    // Ordering by id makes two snapshots comparable as plain lists. The parent id is included
    // because a directory could be hung elsewhere while its path text stayed the same.
    return rowsAsText(h, QStringLiteral("SELECT id, path, parentDirId FROM Dirs ORDER BY id"));
}

QStringList fileRows(FileSystemHarness &h)
{
    // A file row names its directory by id and not by path. Moving a directory therefore has to
    // leave these rows exactly as they were, while moving a file may change dirsId and fileName
    // but not id or iNode.
    return rowsAsText(h, QStringLiteral("SELECT id, dirsId, fileName, iNode FROM Files ORDER BY id"));
}

QStringList userDirPaths(FileSystemHarness &h)
{
    // The root and /.chats are left out so that expected lists name just the directories a test
    // created.
    QStringList paths = rowsAsText(h, QStringLiteral("SELECT path FROM Dirs WHERE path NOT IN ('/', '/.chats')"));
    // The sort is case-sensitive by code unit, so capitals come before small letters: /b/c/X/y
    // precedes /b/c/x. Expected lists have to follow that order.
    paths.sort();
    return paths;
}

// The file-system signals in the order they arrive, each marked with whether a transaction was
// still open when it came.
struct SignalLog
{
    // The lambdas capture this log and the harness by address, so both must stay in place while
    // connected. Tests declare the log after the harness, which destroys it first.
    explicit SignalLog(FileSystemHarness &h)
    {
        CryptoContainer *c = h.container.get();
        QObject::connect(c, &CryptoContainer::callbackFileSystemChanged, &context,
                         [this, &h](const QString &dir) { record(h, QStringLiteral("changed ") + dir); });
        QObject::connect(c, &CryptoContainer::callbackFileAdded, &context,
                         [this, &h](const QString &dir, const QString &name) {
                             record(h, QStringLiteral("added ") + dir + QLatin1Char(' ') + name);
                         });
        QObject::connect(c, &CryptoContainer::callbackFileRemoved, &context,
                         [this, &h](const QString &dir, const QString &name) {
                             record(h, QStringLiteral("removed ") + dir + QLatin1Char(' ') + name);
                         });
    }

    // Must run while the signal is being emitted, since it asks for the transaction state at that
    // moment. The flag is never reset, so one early signal is enough to mark the whole log.
    void record(FileSystemHarness &h, const QString &entry)
    {
        entries.append(entry);
        if (h.inTransaction())
            emittedInTransaction = true;
    }

    // Receiver of the connections made above. Qt drops them when it is destroyed, so no lambda is
    // called for a log that is gone.
    QObject context;
    // Entries read "changed <dir>", "added <dir> <name>" or "removed <dir> <name>", all in one
    // list so that the order between different signals can be compared too.
    QStringList entries;
    bool emittedInTransaction = false;
};

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data instead fills the
// table for the slot of the same name without that ending, which then runs once per row. A failing
// QVERIFY or QCOMPARE returns from the slot at once, so later checks may rely on earlier ones.
class TstContainerMoves : public QObject
{
    Q_OBJECT

private slots:
    void moveFileMovesAndRenamesTheSameRow()
    {
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/a")));
        QVERIFY(h.container->createDirectory(QStringLiteral("/b")));
        const qint64 iNode = h.addFile(QStringLiteral("/a"), QStringLiteral("x.txt"));
        QVERIFY(iNode > 0);
        // Id and iNode are noted before the move; finding both again afterwards shows that the row
        // was updated and not deleted and inserted anew.
        const qint64 id = h.container->getFileInfo(QStringLiteral("/a/x.txt")).id;
        // Attached only now, so that signals from building the tree stay out of the log.
        SignalLog log(h);

        QVERIFY(h.container->moveFile(QStringLiteral("/a/x.txt"), QStringLiteral("/b/y.txt")));

        QVERIFY(h.container->getFileInfos(QStringLiteral("/a"), true).isEmpty());
        QCOMPARE(names(h.container->getFileInfos(QStringLiteral("/b"), true)), QStringList {QStringLiteral("y.txt")});
        const FileInfo moved = h.container->getFileInfo(QStringLiteral("/b/y.txt"));
        QCOMPARE(moved.id, id);
        QCOMPARE(moved.iNode, iNode);
        // The size of 42 and the two fileChains rows below describe the file that addFile writes,
        // so these figures must change along with that helper.
        QCOMPARE(moved.size, 42);
        QCOMPARE(h.rows("iNodes"), 1);
        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM fileChains WHERE iNode = ?"), {iNode}), 2);
        // The expected order is fixed: the target directory, the source directory, the added name,
        // then the removed name. A listener that refreshes on "changed /b" can already read the
        // committed state.
        QCOMPARE(log.entries,
                 (QStringList {QStringLiteral("changed /b"), QStringLiteral("changed /a"),
                               QStringLiteral("added /b y.txt"), QStringLiteral("removed /a x.txt")}));
        QVERIFY(!log.emittedInTransaction);
    }

    // Paths refer to the tree built in the test below: /a/x.txt, /b/other.txt and the directory
    // /b/sub. The lock column holds "read", "write" or nothing for no lock.
    void moveFileRefusesAndChangesNothing_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("lock");
        QTest::newRow("target is a directory") << QStringLiteral("/a/x.txt") << QStringLiteral("/b/sub") << QString();
        // /B/SUB has to be recognised as the stored /b/sub; an exact comparison would find the
        // name free and let the file in.
        QTest::newRow("target is a directory in other case")
            << QStringLiteral("/a/x.txt") << QStringLiteral("/B/SUB") << QString();
        QTest::newRow("target is the root") << QStringLiteral("/a/x.txt") << QStringLiteral("/") << QString();
        QTest::newRow("target parent missing")
            << QStringLiteral("/a/x.txt") << QStringLiteral("/missing/y.txt") << QString();
        QTest::newRow("target names another file")
            << QStringLiteral("/a/x.txt") << QStringLiteral("/b/other.txt") << QString();
        // In the two lock rows the source exists and /b/y.txt is free, so the open stream is the
        // sole reason for refusal.
        QTest::newRow("source open for reading")
            << QStringLiteral("/a/x.txt") << QStringLiteral("/b/y.txt") << QStringLiteral("read");
        QTest::newRow("source open for writing")
            << QStringLiteral("/a/x.txt") << QStringLiteral("/b/y.txt") << QStringLiteral("write");
        QTest::newRow("source missing") << QStringLiteral("/a/none.txt") << QStringLiteral("/b/y.txt") << QString();
        QTest::newRow("source is a directory") << QStringLiteral("/b/sub") << QStringLiteral("/b/y.txt") << QString();
        QTest::newRow("empty source") << QString() << QStringLiteral("/b/y.txt") << QString();
        QTest::newRow("empty target") << QStringLiteral("/a/x.txt") << QString() << QString();
        // Resolved, /b/../y.txt would be /y.txt, a free name in the existing root. The refusal
        // must therefore come from the ".." segment itself and not from a later check.
        QTest::newRow("target climbs out") << QStringLiteral("/a/x.txt") << QStringLiteral("/b/../y.txt") << QString();
        QTest::newRow("relative target") << QStringLiteral("/a/x.txt") << QStringLiteral("b/y.txt") << QString();
        // This path would resolve to the existing /a/x.txt, so here too it is the ".." that must
        // be refused. Doubled slashes and "." are accepted, as the "loosely spelt" row further
        // down shows.
        QTest::newRow("source climbs out")
            << QStringLiteral("/b/../a/x.txt") << QStringLiteral("/b/y.txt") << QString();
    }

    void moveFileRefusesAndChangesNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, lock);
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/a")));
        QVERIFY(h.container->createDirectory(QStringLiteral("/b")));
        QVERIFY(h.container->createDirectory(QStringLiteral("/b/sub")));
        QVERIFY(h.addFile(QStringLiteral("/a"), QStringLiteral("x.txt")) > 0);
        QVERIFY(h.addFile(QStringLiteral("/b"), QStringLiteral("other.txt")) > 0);
        // Locks are taken under whatever spelling the stream was opened with.
        if (lock == QLatin1String("read"))
            h.container->fileLockRead(QStringLiteral("/A/X.TXT"));
        else if (lock == QLatin1String("write"))
            h.container->fileLockWrite(QStringLiteral("/a/x.txt"));
        // Snapshots are taken after the tree and the lock are in place, leaving moveFile as the
        // only thing that can alter the rows.
        const QStringList filesBefore = fileRows(h);
        const QStringList dirsBefore = dirRows(h);
        // Creating directories and files may itself have signalled; clearing here lets the empty
        // checks below speak for the move alone.
        h.clearSpies();

        QVERIFY(!h.container->moveFile(source, target));

        QCOMPARE(fileRows(h), filesBefore);
        QCOMPARE(dirRows(h), dirsBefore);
        QVERIFY(h.changed.isEmpty());
        QVERIFY(h.fileAdded.isEmpty());
        QVERIFY(h.fileRemoved.isEmpty());
        // A refusal must also close any transaction it began, or later writes would land inside
        // it.
        QVERIFY(!h.inTransaction());
    }

    // The target directory is checked for the name the file will have, in any ASCII case.
    void moveFileWithRenameChecksTheNewName_data()
    {
        QTest::addColumn<QString>("occupant");
        QTest::addColumn<bool>("moved");
        // /b already holds X.TXT, which equals the old name x.txt but not the new name y.txt. The
        // move succeeds only if the target is checked for y.txt; a check on the old name would
        // refuse it.
        QTest::newRow("holds the old name") << QStringLiteral("X.TXT") << true;
        QTest::newRow("holds the new name") << QStringLiteral("y.txt") << false;
        QTest::newRow("holds the new name in other case") << QStringLiteral("Y.TXT") << false;
    }

    void moveFileWithRenameChecksTheNewName()
    {
        QFETCH(QString, occupant);
        QFETCH(bool, moved);
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/a")));
        QVERIFY(h.container->createDirectory(QStringLiteral("/b")));
        const qint64 iNode = h.addFile(QStringLiteral("/a"), QStringLiteral("x.txt"));
        QVERIFY(h.addFile(QStringLiteral("/b"), occupant) > 0);
        const QStringList filesBefore = fileRows(h);
        h.clearSpies();

        QCOMPARE(h.container->moveFile(QStringLiteral("/a/x.txt"), QStringLiteral("/b/y.txt")), moved);

        QVERIFY(!h.inTransaction());
        // The refused rows end here, since the checks that follow describe a completed move.
        if (!moved) {
            QCOMPARE(fileRows(h), filesBefore);
            QVERIFY(h.changed.isEmpty());
            QVERIFY(h.fileAdded.isEmpty());
            return;
        }
        QVERIFY(!h.container->fileExist(QStringLiteral("/a/x.txt")));
        QCOMPARE(h.container->getFileInfo(QStringLiteral("/b/y.txt")).iNode, iNode);
        // Asking for /b/x.txt returns the occupant under its stored spelling X.TXT, which shows
        // both that lookup ignores case and that the occupant was not overwritten.
        QCOMPARE(h.container->getFileInfo(QStringLiteral("/b/x.txt")).name, occupant);
        QCOMPARE(h.fileAdded.size(), 1);
    }

    // In these rows the only holder of the target name is the moved file itself, which must not
    // count as a conflict. The stored column is the exact spelling expected in the database
    // afterwards.
    void moveFileWithinItsDirectory_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("stored");
        QTest::newRow("case only") << QStringLiteral("/a/X.txt") << QStringLiteral("X.txt");
        // The doubled slash and the "." segment are dropped before the name is used: //a/./X.TXT
        // means X.TXT in /a.
        QTest::newRow("case only, loosely spelt") << QStringLiteral("//a/./X.TXT") << QStringLiteral("X.TXT");
        QTest::newRow("onto itself") << QStringLiteral("/a/x.txt") << QStringLiteral("x.txt");
    }

    void moveFileWithinItsDirectory()
    {
        QFETCH(QString, target);
        QFETCH(QString, stored);
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/a")));
        const qint64 iNode = h.addFile(QStringLiteral("/a"), QStringLiteral("x.txt"));
        const qint64 id = h.container->getFileInfo(QStringLiteral("/a/x.txt")).id;
        SignalLog log(h);

        QVERIFY(h.container->moveFile(QStringLiteral("/a/x.txt"), target));

        // COLLATE BINARY forces an exact comparison whatever collation the column has. Without it,
        // a name left at x.txt could pass for X.txt.
        QCOMPARE(h.scalar(QStringLiteral("SELECT COUNT(*) FROM Files WHERE fileName = ? COLLATE BINARY"), {stored}), 1);
        QCOMPARE(h.rows("Files"), 1);
        const FileInfo info = h.container->getFileInfo(target);
        QCOMPARE(info.id, id);
        QCOMPARE(info.iNode, iNode);
        // Source and target directory are the same, so "changed /a" comes twice and is not merged.
        // Even a move onto itself sends the full set, with x.txt both added and removed.
        QCOMPARE(log.entries,
                 (QStringList {QStringLiteral("changed /a"), QStringLiteral("changed /a"),
                               QStringLiteral("added /a ") + stored, QStringLiteral("removed /a x.txt")}));
        QVERIFY(!log.emittedInTransaction);
    }

    void moveDirectoryKeepsIdsAndSignalsAfterCommit()
    {
        FileSystemHarness h;
        // The tree holds two traps for path rewriting: /a/x/a repeats the source's name further
        // down, and /ab begins with the same letters without lying below /a.
        for (const char *path : {"/a", "/a/x", "/a/x/a", "/a/x/a/y", "/ab", "/b"})
            QVERIFY(h.container->createDirectory(QLatin1String(path)));
        const qint64 iNode = h.addFile(QStringLiteral("/a/x"), QStringLiteral("f.txt"));
        const qint64 aId = h.dirId(QStringLiteral("/a"));
        const qint64 deepId = h.dirId(QStringLiteral("/a/x/a/y"));
        const qint64 deepParent = h.dirId(QStringLiteral("/a/x/a"));
        // Files are tied to directories by id, so the whole Files table must come through
        // unchanged even though /a/x/f.txt is afterwards reached as /b/c/x/f.txt.
        const QStringList filesBefore = fileRows(h);
        const qint64 chains = h.rows("fileChains");
        SignalLog log(h);

        QVERIFY(h.container->moveDirectory(QStringLiteral("/a"), QStringLiteral("/b/c")));

        QCOMPARE(h.dirId(QStringLiteral("/b/c")), aId);
        // Only the moved directory gets a new parent id, that of /b. Directories below it keep
        // theirs, because their parents moved along with them under unchanged ids.
        QCOMPARE(h.scalar(QStringLiteral("SELECT parentDirId FROM Dirs WHERE id = ?"), {aId}),
                 h.dirId(QStringLiteral("/b")));
        QCOMPARE(h.dirId(QStringLiteral("/b/c/x/a/y")), deepId);
        QCOMPARE(h.scalar(QStringLiteral("SELECT parentDirId FROM Dirs WHERE id = ?"), {deepId}), deepParent);
        QVERIFY(!h.container->pathExist(QStringLiteral("/a")));
        QVERIFY(h.container->pathExist(QStringLiteral("/ab")));
        QCOMPARE(h.container->getFileInfo(QStringLiteral("/b/c/x/f.txt")).iNode, iNode);
        QCOMPARE(fileRows(h), filesBefore);
        QCOMPARE(h.rows("fileChains"), chains);
        // The listing gives a directory's name with a trailing slash, hence "c/".
        QCOMPARE(names(h.container->getFileInfos(QStringLiteral("/b"))), QStringList {QStringLiteral("c/")});
        // Only the two parents are reported, target first: /b gained an entry and the root lost
        // one. Nothing is sent for the directories or the file below.
        QCOMPARE(log.entries, (QStringList {QStringLiteral("changed /b"), QStringLiteral("changed /")}));
        QVERIFY(!log.emittedInTransaction);
    }

    // Only the leading part of each path below the source is rewritten, and only below the source.
    void moveDirectoryRewritesTheSubtreeOnly_data()
    {
        // The after column is the complete set of directories expected, in the order
        // userDirPaths() sorts them, so a stray or lost row fails as well as a wrong one.
        QTest::addColumn<QStringList>("created");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("after");
        // /a/x/a/y must become /b/c followed by /x/a/y. Replacing every "/a" in the text would
        // give /b/c/x/b/c/y instead.
        QTest::newRow("source name recurs below")
            << strings({"/a", "/a/x", "/a/x/a", "/a/x/a/y", "/ab", "/ab/x", "/b"}) << QStringLiteral("/a")
            << QStringLiteral("/b/c") << strings({"/ab", "/ab/x", "/b", "/b/c", "/b/c/x", "/b/c/x/a", "/b/c/x/a/y"});
        // In an SQL LIKE pattern an underscore stands for any one character, so an unescaped
        // /a_b/% would also take in /aXb/x.
        QTest::newRow("underscore in name")
            << strings({"/a_b", "/a_b/x", "/aXb", "/aXb/x", "/b"}) << QStringLiteral("/a_b") << QStringLiteral("/b/c")
            << strings({"/aXb", "/aXb/x", "/b", "/b/c", "/b/c/x"});
        // Likewise a percent sign stands for any run of characters: unescaped, /a%/% would match
        // /abc/x and drag it along.
        QTest::newRow("percent in name") << strings({"/a%", "/a%/x", "/abc", "/abc/x", "/b"}) << QStringLiteral("/a%")
                                         << QStringLiteral("/b/c")
                                         << strings({"/abc", "/abc/x", "/b", "/b/c", "/b/c/x"});
        // The source /A has to find the row stored as /a, and rows below it whatever their case.
        // The remainder keeps its own spelling: /A/X/y becomes /b/c/X/y.
        QTest::newRow("rows stored in other case")
            << strings({"/a", "/A/x", "/A/X/y", "/b"}) << QStringLiteral("/A") << QStringLiteral("/b/c")
            << strings({"/b", "/b/c", "/b/c/X/y", "/b/c/x"});
        // The source is 2 characters to the database but 3 units in a QString. Cutting the child
        // path with SQL substr after 3 characters instead of 2 would leave "x" and not "/x",
        // giving /b/cx.
        QTest::newRow("name outside the basic plane")
            << strings({kSmiley,
                        "/\xF0\x9F\x98\x80"
                        "/x",
                        "/b"})
            << QString::fromUtf8(kSmiley) << QStringLiteral("/b/c") << strings({"/b", "/b/c", "/b/c/x"});
        QTest::newRow("rename in place") << strings({"/a", "/a/x", "/b"}) << QStringLiteral("/a")
                                         << QStringLiteral("/z") << strings({"/b", "/z", "/z/x"});
        // Ignoring case, the target /A already exists, but it is the source itself. This must pass
        // as a rename, and the new spelling has to reach the children too.
        QTest::newRow("case only") << strings({"/a", "/a/x", "/b"}) << QStringLiteral("/a") << QStringLiteral("/A")
                                   << strings({"/A", "/A/x", "/b"});
        // The new path is shorter than the old one, so the remainder must be cut by the source's
        // length: /b/c/x loses 4 characters and becomes /c plus /x.
        QTest::newRow("up out of its parent") << strings({"/b", "/b/c", "/b/c/x"}) << QStringLiteral("/b/c")
                                              << QStringLiteral("/c") << strings({"/b", "/c", "/c/x"});
    }

    void moveDirectoryRewritesTheSubtreeOnly()
    {
        QFETCH(QStringList, created);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QStringList, after);
        FileSystemHarness h;
        // Directories are created in list order, so each parent has to stand before its children
        // in the table. The message names the path that failed.
        for (const QString &path : created)
            QVERIFY2(h.container->createDirectory(path), qPrintable(path));

        QVERIFY(h.container->moveDirectory(source, target));

        QCOMPARE(userDirPaths(h), after);
        QVERIFY(!h.inTransaction());
    }

    void moveDirectoryRefusesAndChangesNothing_data()
    {
        // An empty locked column means no lock is taken, and forWriting then has no effect.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("locked");
        QTest::addColumn<bool>("forWriting");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/z") << QString() << false;
        QTest::newRow("onto the root") << QStringLiteral("/a") << QStringLiteral("/") << QString() << false;
        QTest::newRow("onto a directory")
            << QStringLiteral("/a") << QStringLiteral("/b/existing") << QString() << false;
        QTest::newRow("onto a directory in other case")
            << QStringLiteral("/a") << QStringLiteral("/B/EXISTING") << QString() << false;
        // Files and directories share one set of names, so a free directory name is not enough; a
        // file of that name blocks the move as well.
        QTest::newRow("onto a file") << QStringLiteral("/a") << QStringLiteral("/b/file.txt") << QString() << false;
        QTest::newRow("target parent missing")
            << QStringLiteral("/a") << QStringLiteral("/missing/z") << QString() << false;
        QTest::newRow("source missing") << QStringLiteral("/none") << QStringLiteral("/z") << QString() << false;
        QTest::newRow("empty source") << QString() << QStringLiteral("/z") << QString() << false;
        QTest::newRow("empty target") << QStringLiteral("/a") << QString() << QString() << false;
        QTest::newRow("target climbs out") << QStringLiteral("/a") << QStringLiteral("/b/../z") << QString() << false;
        QTest::newRow("source climbs out") << QStringLiteral("/b/../a") << QStringLiteral("/z") << QString() << false;
        // Unlike moveFile, which accepts a move onto itself, moveDirectory refuses the identical
        // path. A change of case alone is still allowed, as the table above shows.
        QTest::newRow("onto itself") << QStringLiteral("/a") << QStringLiteral("/a") << QString() << false;
        // The parent /a/sub exists, so the check for a missing parent does not catch this row.
        // Carrying it out would make the directory its own ancestor.
        QTest::newRow("into its own subtree")
            << QStringLiteral("/a") << QStringLiteral("/a/sub/z") << QString() << false;
        QTest::newRow("into its own subtree in other case")
            << QStringLiteral("/a") << QStringLiteral("/A/z") << QString() << false;
        QTest::newRow("file below open for reading")
            << QStringLiteral("/a") << QStringLiteral("/z") << QStringLiteral("/a/sub/f.txt") << false;
        QTest::newRow("file below open for writing")
            << QStringLiteral("/a") << QStringLiteral("/z") << QStringLiteral("/a/sub/f.txt") << true;
        // The lock is recorded under a spelling that differs from the stored path, so the search
        // for locks below /a must ignore case.
        QTest::newRow("file below open under other case")
            << QStringLiteral("/a") << QStringLiteral("/z") << QStringLiteral("/A/SUB/F.TXT") << false;
        QTest::newRow("ab with ab/f.txt open")
            << QStringLiteral("/ab") << QStringLiteral("/z") << QStringLiteral("/ab/f.txt") << false;
        // The lock test asks for no separator after the source.
        QTest::newRow("ab with abc.txt open")
            << QStringLiteral("/ab") << QStringLiteral("/z") << QStringLiteral("/abc.txt") << false;
    }

    void moveDirectoryRefusesAndChangesNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, locked);
        QFETCH(bool, forWriting);
        FileSystemHarness h;
        for (const char *path : {"/a", "/a/sub", "/ab", "/b", "/b/existing"})
            QVERIFY(h.container->createDirectory(QLatin1String(path)));
        QVERIFY(h.addFile(QStringLiteral("/a/sub"), QStringLiteral("f.txt")) > 0);
        QVERIFY(h.addFile(QStringLiteral("/ab"), QStringLiteral("f.txt")) > 0);
        // Lies in the root beside /ab and shares only the beginning of its path, which is what the
        // last row of the table needs.
        QVERIFY(h.addFile(QStringLiteral("/"), QStringLiteral("abc.txt")) > 0);
        QVERIFY(h.addFile(QStringLiteral("/b"), QStringLiteral("file.txt")) > 0);
        if (!locked.isEmpty()) {
            if (forWriting)
                h.container->fileLockWrite(locked);
            else
                h.container->fileLockRead(locked);
        }
        // Taken once the locks are set, so the comparison below covers nothing but the refused
        // move.
        const QStringList dirsBefore = dirRows(h);
        const QStringList filesBefore = fileRows(h);
        h.clearSpies();

        QVERIFY(!h.container->moveDirectory(source, target));

        QCOMPARE(dirRows(h), dirsBefore);
        QCOMPARE(fileRows(h), filesBefore);
        QVERIFY(h.changed.isEmpty());
        QVERIFY(!h.inTransaction());
    }

    // The directory's own row is rewritten first; when a row below cannot follow, both go back.
    void moveDirectoryRollsBackWhenTheSubtreeCannotFollow()
    {
        FileSystemHarness h;
        for (const char *path : {"/a", "/a/x", "/b"})
            QVERIFY(h.container->createDirectory(QLatin1String(path)));
        // A stray row that already holds the path /a/x would be given.
        QSqlQuery stray(h.database);
        // Written straight to the table, because /b/c does not exist as a parent. The target /b/c
        // itself stays free, so the move gets past that check and meets the clash only when /a/x
        // is due to become /b/c/x.
        stray.prepare(QStringLiteral("INSERT INTO Dirs(path, parentDirId) VALUES('/b/c/x', ?)"));
        stray.addBindValue(h.dirId(QStringLiteral("/b")));
        QVERIFY(stray.exec());
        const QStringList dirsBefore = dirRows(h);
        h.clearSpies();

        QVERIFY(!h.container->moveDirectory(QStringLiteral("/a"), QStringLiteral("/b/c")));

        // Equal snapshots mean that the row of /a has its old path and parent back, and that the
        // stray row is untouched.
        QCOMPARE(dirRows(h), dirsBefore);
        // Signals wait for the commit, so a move that is rolled back must not have announced
        // anything.
        QVERIFY(h.changed.isEmpty());
        QVERIFY(!h.inTransaction());
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header; without it the meta-object code would not be linked.
ZORBEL_TEST(TstContainerMoves)
#include "tst_container_moves.moc"
