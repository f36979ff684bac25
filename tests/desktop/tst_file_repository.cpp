/*
 * Tests here drive a FileRepository built on the api root of a FakeCoreKit: the fake files manager
 * is loaded with records, listings or thumbnails, the repository is called, and its answers are
 * compared along with the calls the fake recorded. Answers handed to a receiver object may come
 * after the request returns, so those tests wait before they read the result. Core events travel
 * the other way: emitAndSettle fires a callback on the fake, and FileLog collects the signals that
 * the repository emits for it. Kit, repository and log are locals of the test that uses them; the
 * marker counter in emitAndSettle runs on across calls.
 */
#include "fake_core_kit.h"
#include "log_capture.h"
#include "repositories/file_repository.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace file_repository_test {

using CoreApi::FileListSelectType;
using CoreApi::FileListSortType;

// Builds a record to load into the fake. The size matters to few tests, so it has a default;
// fields not set here keep the defaults of CoreApi::FileInfo.
CoreApi::FileInfo coreFile(qint64 id, const QString &name, qint64 size = 3)
{
    CoreApi::FileInfo info;
    info.id = id;
    info.name = name;
    info.size = size;
    info.type = QStringLiteral("text/plain");
    return info;
}

// Keeps the order of the records, so a record listing can be checked against the same expected ids
// as an id listing.
QList<qint64> idsOf(const QList<CoreApi::FileInfo> &records)
{
    QList<qint64> ids;
    for (const CoreApi::FileInfo &record : records)
        ids << record.id;
    return ids;
}

// Records the repository's signals in arrival order, one line each.
class FileLog
{
public:
    // The slots capture this, so each connection names context_ as its receiver and ends when the
    // log is destroyed.
    explicit FileLog(IFileRepository &repository)
    {
        // Takes a signal's name and returns the slot for it. The slot keeps only the pointer to
        // the name, which is enough because string literals live as long as the program.
        const auto line = [this](const char *name) {
            return [this, name](const QSharedPointer<FileInfo> &file) {
                // A null file is logged with id -1 instead of being dereferenced. File 4 arriving
                // through fileAdded gives "added 4".
                lines << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(file ? file->getId() : -1);
                // The shared pointer itself is kept, so a test can check that a signal carried the
                // very object from the cache and not an equal copy.
                records << file;
            };
        };
        QObject::connect(&repository, &IFileRepository::fileAdded, &context_, line("added"));
        QObject::connect(&repository, &IFileRepository::fileInfoDataChanged, &context_, line("changed"));
        QObject::connect(&repository, &IFileRepository::fileRemoved, &context_, line("removed"));
        // Adds a line but no record, so after a "sort" the indexes of lines and records no longer
        // match.
        QObject::connect(&repository, &IFileRepository::sortInvalidated, &context_, [this] { lines << "sort"_s; });
    }

    QStringList lines;
    QList<QSharedPointer<FileInfo>> records;

private:
    // Declared last and therefore destroyed first: the connections are gone before the lists that
    // their slots write to.
    QObject context_;
};

// Emits the core's file event, then a removal of a marker id, which travels behind it, and waits
// for that.
bool emitAndSettle(FakeCoreKit &kit, FileLog &log, const char *signal, const QVariantList &arguments)
{
    // Goes up with each call, so a marker line from an earlier call cannot end the wait of a later
    // one. The first call waits for "removed 900001", far from the ids the tests use for files.
    static qint64 marker = 900000;
    ++marker;
    const QString last = QStringLiteral("removed %1").arg(marker);
    if (!kit.filesManager()->emitCallback(signal, arguments))
        return false;
    // A removal serves as the marker because it is announced even for an id the core does not
    // know; an insert or change of such an id would be silent and the wait would time out.
    kit.filesManager()->emitCallback("callbackFileWithIdRemoved", {marker});
    if (!QTest::qWaitFor([&] { return log.lines.contains(last); }, 5000))
        return false;
    // The marker's line and record are both taken out, leaving just what the tested event caused.
    // The marker comes last, so its record is the last in the list.
    log.lines.removeAll(last);
    log.records.removeLast();
    return true;
}

} // namespace file_repository_test

using namespace file_repository_test;

// The file repository over the fake files area: its records, the prepared pictures, the requests
// answered to their delegates, and the core's file events.
class TstFileRepository : public QObject
{
    Q_OBJECT

private slots:
    void ghostRecordsAndIdZero()
    {
        FakeCoreKit kit;
        FileRepository repository(kit.apiRoot());
        // The capture has to be in place before the lookup below, which logs while it runs.
        LogCapture log(QStringLiteral("app.fileRepository=true"));
        QVERIFY(repository.getFileInfoById(0).isNull());
        // The two literals join into one line. It holds the full signature of the method, so
        // changing the name, return type or parameter of getFileInfoById changes the expected text
        // too.
        QCOMPARE(log.lines,
                 QStringList {"virtual QSharedPointer<FileInfo> FileRepository::getFileInfoById(qint64) "
                              "Invalid request"_s});
        QVERIFY(repository.findFile(0).isNull());
        // A lookup by getFileInfoById makes a ghost record for an id not seen before and returns
        // the same object from then on, while findFile only reports what is already cached.
        const QSharedPointer<FileInfo> file = repository.getFileInfoById(4);
        QVERIFY(file->isGhost());
        QCOMPARE(repository.getFileInfoById(4), file);
        // Gives a queued request time to reach the fake; without this the count of 0 could be read
        // too early to mean anything.
        kit.settle();
        // Nothing is fetched for a record.
        QCOMPARE(kit.filesManager()->calls().size(), 0);
    }

    // The cache keeps a thousand records, the least recently looked up leaving first; one that
    // leaves stays valid for its holder, and the next lookup makes another.
    void evictionAtAThousand()
    {
        FakeCoreKit kit;
        FileRepository repository(kit.apiRoot());
        const QSharedPointer<FileInfo> oldest = repository.getFileInfoById(1);
        // With record 1 from above, the cache holds ids 1 to 1000 after this loop: exactly full,
        // with nothing dropped yet.
        for (qint64 id = 2; id <= 1000; ++id)
            repository.getFileInfoById(id);
        // This shows that 1 is still cached and also makes it the most recently looked up, which
        // leaves 2 as the oldest. Without this lookup, 1001 would push out 1 instead of 2.
        QCOMPARE(repository.getFileInfoById(1), oldest);
        repository.getFileInfoById(1001);
        QCOMPARE(repository.findFile(1), oldest);
        QVERIFY(repository.findFile(2).isNull());
        // Record 2 is made anew in a full cache, so the next oldest, 3, has to leave, as the last
        // check shows.
        const QSharedPointer<FileInfo> evicted = repository.getFileInfoById(2);
        QVERIFY(evicted != nullptr);
        QVERIFY(repository.findFile(3).isNull());
    }

    // A picture's descriptor is kept by its name, the last one registered winning, until it is
    // unregistered; the cache reset leaves it.
    void imageDescriptorsOutliveTheCache()
    {
        FakeCoreKit kit;
        FileRepository repository(kit.apiRoot());
        CoreApi::ResizeInfoForSend resize;
        // The two descriptors share a name and differ in their number of resizes, 0 against 2, so
        // the size read back later tells which one was kept.
        ImageDescriptor first {QStringLiteral("cat.png"), {}};
        ImageDescriptor second {QStringLiteral("cat.png"), {resize, resize}};
        QCOMPARE(repository.registerImageDescriptor(first), QStringLiteral("cat.png"));
        QCOMPARE(repository.registerImageDescriptor(second), QStringLiteral("cat.png"));
        // Holding the record across the reset keeps its address in use, so the inequality below
        // proves that a new object was made.
        const QSharedPointer<FileInfo> file = repository.getFileInfoById(5);
        repository.clearCache();
        QVERIFY(repository.findFile(5).isNull());
        QVERIFY(repository.getFileInfoById(5) != file);
        QCOMPARE(repository.getImageDescriptor(QStringLiteral("cat.png")).resizes.size(), 2);
        QCOMPARE(repository.getImageDescriptor(QStringLiteral("cat.png")).fileName, QStringLiteral("cat.png"));
        // An unknown name gives an empty descriptor, not a failure; callers can tell by the empty
        // fileName.
        const ImageDescriptor unknown = repository.getImageDescriptor(QStringLiteral("dog.png"));
        QVERIFY(unknown.fileName.isEmpty());
        QVERIFY(unknown.resizes.isEmpty());
        repository.unregisterImageDescriptor(QStringLiteral("cat.png"));
        QVERIFY(repository.getImageDescriptor(QStringLiteral("cat.png")).fileName.isEmpty());
    }

    void listings_data()
    {
        // The order travels as an int, which listings() casts back for the request and also
        // compares directly with the int stored by the delegate.
        QTest::addColumn<int>("order");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("ascending reverses") << int(Qt::AscendingOrder) << QList<qint64> {3, 2, 1};
        QTest::newRow("descending keeps") << int(Qt::DescendingOrder) << QList<qint64> {1, 2, 3};
    }

    // The records and the ids of a chat's directory come in the core's order, reversed for an
    // ascending list, with the request's own arguments first; the core is asked with the decoded path.
    void listings()
    {
        QFETCH(int, order);
        QFETCH(QList<qint64>, expected);
        const auto sortOrder = Qt::SortOrder(order);
        FakeCoreKit kit;
        // The fake is keyed by the plain path, while the request below passes the container URL of
        // the same directory.
        kit.filesManager()->setListing(QStringLiteral("/.chats/5"), {1, 2, 3});
        // The listing holds only ids. The records behind them are set here, named f1 to f3, so the
        // record list has something to be filled from.
        for (qint64 id = 1; id <= 3; ++id)
            kit.filesManager()->setFileInfo(coreFile(id, QStringLiteral("f%1").arg(id)));
        FileRepository repository(kit.apiRoot());
        const QUrl directory = FileRepository::makeContainerChatDirectory(5);
        QObject receiver;
        QList<CoreApi::FileInfo> records;
        QList<qint64> ids;
        QVariantList arguments;
        repository.requestFileInfoList(directory, FileListSelectType::Images, FileListSortType::Size, sortOrder,
                                       {&receiver,
                                        [&](QUrl url, FileListSelectType select, FileListSortType sort,
                                            Qt::SortOrder given, QList<CoreApi::FileInfo> answer) {
                                            // Enums are stored as ints to compare with the list
                                            // built below. The arguments are set before the
                                            // records, so once the wait on the records succeeds
                                            // they are filled as well.
                                            arguments = {url, int(select), int(sort), int(given)};
                                            records = answer;
                                        }});
        repository.requestSortedFileInfoIdList(
            directory, FileListSelectType::Images, FileListSortType::Size, sortOrder,
            {&receiver,
             [&](QUrl, FileListSelectType, FileListSortType, Qt::SortOrder, QList<qint64> answer) { ids = answer; }});
        // The two requests are answered separately, so each result gets its own wait and nothing
        // here depends on which comes first.
        QTRY_COMPARE(ids, expected);
        QTRY_COMPARE(idsOf(records), expected);
        // Checks that names stay with their ids through the reversal: the ascending list starts
        // with id 3, so its first name must be f3.
        QCOMPARE(records.first().name, QStringLiteral("f%1").arg(expected.first()));
        QCOMPARE(arguments,
                 (QVariantList {directory, int(FileListSelectType::Images), int(FileListSortType::Size), order}));
        // The recorded call has four arguments and the sort order is not among them, so the
        // reversal happens in the repository and not in the core.
        const FakeCoreObject::Call listing = kit.filesManager()->calls(QStringLiteral("getFilesIdsList")).first();
        QCOMPARE(
            listing.arguments,
            (QVariantList {"/.chats/5"_s, QString(), int(FileListSelectType::Images), int(FileListSortType::Size)}));
    }

    // A filtered list is always by date (sort 3) and never reversed; a directory the core cannot
    // list gives an empty list, with the request's arguments.
    void filteredAndUnknownDirectories()
    {
        FakeCoreKit kit;
        kit.filesManager()->setListing(QStringLiteral("/.chats/5"), {1, 2, 3});
        FileRepository repository(kit.apiRoot());
        QObject receiver;
        QList<qint64> filtered {-1};
        QString filter;
        repository.requestFilteredFileInfoIdList(
            FileRepository::makeContainerChatDirectory(5), FileListSelectType::All, QStringLiteral("f"),
            {&receiver, [&](QUrl, FileListSelectType, QString given, QList<qint64> answer) {
                 filter = given;
                 filtered = answer;
             }});
        // Starts with an id no answer contains, so that an empty answer can be told from no answer
        // yet; from an empty list the wait below would pass at once.
        QList<qint64> unknown {-1};
        QUrl asked;
        repository.requestSortedFileInfoIdList(
            FileRepository::makeContainerChatDirectory(6), FileListSelectType::All, FileListSortType::Name,
            Qt::AscendingOrder,
            {&receiver, [&](QUrl url, FileListSelectType, FileListSortType, Qt::SortOrder, QList<qint64> answer) {
                 asked = url;
                 unknown = answer;
             }});
        QTRY_COMPARE(unknown, QList<qint64>());
        QCOMPARE(asked, FileRepository::makeContainerChatDirectory(6));
        QTRY_COMPARE(filtered, (QList<qint64> {1, 2, 3}));
        QCOMPARE(filter, QStringLiteral("f"));
        // The first listing call belongs to the filtered request, made before the one for chat 6.
        // That request takes no sort type, so the 3 is put in by the repository.
        const FakeCoreObject::Call call = kit.filesManager()->calls(QStringLiteral("getFilesIdsList")).first();
        QCOMPARE(call.arguments, (QVariantList {"/.chats/5"_s, "f"_s, 0, 3}));
    }

    // Without the core every request answers at once, before it returns, with an empty result;
    // a removal does nothing.
    void answersWithoutARoot()
    {
        // An empty pointer stands for a core that is not there; the repository has to be
        // constructible from it.
        std::shared_ptr<CoreApi::ApiGeneratedInterface> gone;
        FileRepository repository(gone);
        // The results in this test start with values that the expected answers would replace, so a
        // delegate that never ran shows up. They are compared without waiting, which is what holds
        // the repository to answering before it returns.
        QByteArray thumbnail("x");
        qint64 thumbnailOf = 0;
        repository.requestFileThumbnail(4, Delegate<qint64, QByteArray>::direct([&](qint64 id, QByteArray bytes) {
                                            thumbnailOf = id;
                                            thumbnail = bytes;
                                        }));
        QCOMPARE(thumbnailOf, qint64(4));
        QVERIFY(thumbnail.isEmpty());
        QList<CoreApi::FileInfo> records {coreFile(1, "x"_s)};
        repository.requestFileInfoList(
            QUrl(), FileListSelectType::All, FileListSortType::Name, Qt::AscendingOrder,
            Delegate<QUrl, FileListSelectType, FileListSortType, Qt::SortOrder, QList<CoreApi::FileInfo>>::direct(
                [&](QUrl, FileListSelectType, FileListSortType, Qt::SortOrder, QList<CoreApi::FileInfo> answer) {
                    records = answer;
                }));
        QVERIFY(records.isEmpty());
        QList<qint64> sorted {1};
        repository.requestSortedFileInfoIdList(
            QUrl(), FileListSelectType::All, FileListSortType::Name, Qt::AscendingOrder,
            Delegate<QUrl, FileListSelectType, FileListSortType, Qt::SortOrder, QList<qint64>>::direct(
                [&](QUrl, FileListSelectType, FileListSortType, Qt::SortOrder, QList<qint64> answer) {
                    sorted = answer;
                }));
        QVERIFY(sorted.isEmpty());
        QList<qint64> filtered {1};
        repository.requestFilteredFileInfoIdList(
            QUrl(), FileListSelectType::All, QString(),
            Delegate<QUrl, FileListSelectType, QString, QList<qint64>>::direct(
                [&](QUrl, FileListSelectType, QString, QList<qint64> answer) { filtered = answer; }));
        QVERIFY(filtered.isEmpty());
        // There is no answer to compare; the call just has to return without a core to ask.
        repository.requestRemoveFiles(QUrl(), {1, 2});
    }

    // A thumbnail is the core's bytes of the file.
    void thumbnail()
    {
        FakeCoreKit kit;
        kit.filesManager()->setThumbnailOf(4, QByteArray("png"));
        FileRepository repository(kit.apiRoot());
        QObject receiver;
        QByteArray bytes;
        repository.requestFileThumbnail(4, {&receiver, [&](qint64, QByteArray answer) { bytes = answer; }});
        QTRY_COMPARE(bytes, QByteArray("png"));
    }

    // A removal removes each known file by its directory and name; ids the core does not know
    // are skipped.
    void removals()
    {
        FakeCoreKit kit;
        kit.filesManager()->setFileInfo(coreFile(1, "a.txt"_s));
        kit.filesManager()->setFileInfo(coreFile(3, "c.txt"_s));
        // Only a.txt has contents in the fake; c.txt has a record alone, which is enough for its
        // removal to be asked for.
        kit.filesManager()->setFile(QStringLiteral("/.chats/5/a.txt"), "a");
        FileRepository repository(kit.apiRoot());
        // Id 1 becomes "/.chats/5/a.txt" and id 3 "/.chats/5/c.txt"; id 2 has no record to take a
        // name from. The empty request after it must add no call.
        repository.requestRemoveFiles(FileRepository::makeContainerChatDirectory(5), {1, 2, 3});
        repository.requestRemoveFiles(FileRepository::makeContainerChatDirectory(5), {});
        // A removal takes no delegate to report its end, so the test settles the kit before
        // reading the recorded calls.
        kit.settle();
        QStringList removed;
        for (const FakeCoreObject::Call &call : kit.filesManager()->calls(QStringLiteral("removeFile")))
            removed << call.arguments.first().toString();
        QCOMPARE(removed, (QStringList {"/.chats/5/a.txt"_s, "/.chats/5/c.txt"_s}));
        QVERIFY(!kit.filesManager()->hasFile(QStringLiteral("/.chats/5/a.txt")));
    }

    // The core's insert and change events fill the cached record and announce it, a change of
    // what listings sort by also invalidating them; a removal announces the record it leaves in
    // the cache; an event of a file the core no longer knows announces nothing.
    void coreEvents()
    {
        FakeCoreKit kit;
        kit.filesManager()->setFileInfo(coreFile(4, "a.txt"_s, 10));
        FileRepository repository(kit.apiRoot());
        FileLog log(repository);
        // Looked up before any event, so the insert has to fill this existing object; the log's
        // record is compared with it by pointer.
        const QSharedPointer<FileInfo> cached = repository.getFileInfoById(4);

        QVERIFY(emitAndSettle(kit, log, "callbackFileWithIdInserted", {qint64(4)}));
        QCOMPARE(log.lines, QStringList {"added 4"_s});
        QCOMPARE(log.records.first(), cached);
        QVERIFY(cached->isLoaded());
        QCOMPARE(cached->getName(), QStringLiteral("a.txt"));
        QCOMPARE(cached->getSize(), qint64(10));

        // The core's record is renamed before the event because the event carries just the id and
        // a flag, so the repository has to get the new name from the core.
        kit.filesManager()->setFileInfo(coreFile(4, "b.txt"_s, 10));
        QVERIFY(emitAndSettle(kit, log, "callbackFileWithIdChanged", {qint64(4), false}));
        QCOMPARE(log.lines, (QStringList {"added 4"_s, "changed 4"_s}));
        QCOMPARE(cached->getName(), QStringLiteral("b.txt"));
        // The flag is now true: "changed" is announced as before and "sort" follows it. The log is
        // not cleared in between, so the expected list still holds the earlier lines.
        QVERIFY(emitAndSettle(kit, log, "callbackFileWithIdChanged", {qint64(4), true}));
        QCOMPARE(log.lines, (QStringList {"added 4"_s, "changed 4"_s, "changed 4"_s, "sort"_s}));

        log.lines.clear();
        // The fake has no record of 77. An empty log proves something only because emitAndSettle
        // has already seen the marker that was sent behind each event.
        QVERIFY(emitAndSettle(kit, log, "callbackFileWithIdInserted", {qint64(77)}));
        QVERIFY(emitAndSettle(kit, log, "callbackFileWithIdChanged", {qint64(77), true}));
        QCOMPARE(log.lines, QStringList());
        // The failed events must not leave a ghost of 77 in the cache either.
        QVERIFY(repository.findFile(77).isNull());

        QVERIFY(emitAndSettle(kit, log, "callbackFileWithIdRemoved", {qint64(4)}));
        // Id 8 was never looked up, yet its removal is announced and leaves a ghost behind, while
        // the cached record 4 keeps its last name.
        QVERIFY(emitAndSettle(kit, log, "callbackFileWithIdRemoved", {qint64(8)}));
        QCOMPARE(log.lines, (QStringList {"removed 4"_s, "removed 8"_s}));
        QCOMPARE(log.records.first(), cached);
        QCOMPARE(cached->getName(), QStringLiteral("b.txt"));
        QVERIFY(repository.findFile(8)->isGhost());
    }

    void containerUrls_data()
    {
        QTest::addColumn<qint64>("chatId");
        QTest::addColumn<QString>("url");
        QTest::newRow("chat 5") << qint64(5) << "container:/.chats/5";
        QTest::newRow("chat 0") << qint64(0) << "container:/.chats/0";
        // Zero and negative ids get no special treatment: the number goes into the path as it is,
        // sign included.
        QTest::newRow("chat -5") << qint64(-5) << "container:/.chats/-5";
    }

    void containerUrls()
    {
        QFETCH(qint64, chatId);
        QFETCH(QString, url);
        QCOMPARE(FileRepository::getContainerFSScheme(), QStringLiteral("container"));
        const QUrl directory = FileRepository::makeContainerChatDirectory(chatId);
        QCOMPARE(directory.toString(), url);
        QCOMPARE(directory.scheme(), QStringLiteral("container"));
        // The URL has a single slash after the scheme and so no host part. With two slashes,
        // ".chats" would be parsed as the host and drop out of the path that the core is asked
        // with.
        QVERIFY(directory.host().isEmpty());
        QCOMPARE(directory.path(QUrl::FullyDecoded), QStringLiteral("/.chats/%1").arg(chatId));
    }
};

// The moc include below has to stay with the class: Q_OBJECT is used in a source file, so the
// generated meta-object code is compiled as part of it.
ZORBEL_TEST(TstFileRepository)
#include "tst_file_repository.moc"
