/*
 * Exercises the streams that a container hands out for its files, from single calls to random runs
 * of writes and seeks. Script applies each step to a stream and to a byte array, and the tests
 * then compare the recorded size, the blocks on the chain and the bytes read back. A writer keeps
 * its current block in memory and stores it when a later step or the close needs it, so row counts
 * taken before the close lag behind the content. The failure tests refuse inserts or transactions,
 * or delete rows, then check what the stream and the container still hold.
 */
#include "core/cryptocontainer/containerfile.h"
#include "core/state_dispatcher.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "filesystem_harness.h"
#include "test_registry.h"

#include <QtTest>

#include <random>
#include <thread>
#include <vector>

using CoreApi::ContainerFile;
using CoreApi::CryptoContainer;
using CoreApi::FileByteArrayResult;
using CoreApi::FileGeneratedInterface;
using CoreApi::FileOpenRead;
using CoreApi::FileOpenWrite;
using CoreApi::FileResult;
using CoreApi::FileSuccess;

namespace {

// The scripts below spell out multiples of this size: 129440 is one block, 258880 two, 647200
// five. With another block size they would still run but no longer meet the boundaries they are
// meant for.
constexpr int kFileBlock = int(CryptoContainer::SQLITE_BLOCK_SIZE);

// The same size and seed always give the same bytes, so a test can rebuild what it wrote instead
// of keeping it.
QByteArray content(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (char &byte : data) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat soon: the lowest
        // byte comes round after 256 steps.
        byte = char(x >> 24);
    }
    return data;
}

// Stops at the first failure, with the earlier chunks already written. The last chunk may be
// short: 200000 bytes in chunks of 65536 are three full ones and 3392. Empty data makes no call
// and succeeds. The chunk must be positive or the loop does not advance.
FileResult writeAll(FileGeneratedInterface &file, const QByteArray &data, int chunk)
{
    for (int done = 0; done < data.size(); done += chunk) {
        const FileResult result = file.write(data.mid(done, chunk));
        if (result != FileSuccess)
            return result;
    }
    return FileSuccess;
}

// The whole file through a reader, or the first failure.
FileByteArrayResult readAll(CryptoContainer &container, const QString &path, int chunk = 70001)
{
    // The default chunk of 70001 does not divide a block, so reads cross boundaries: the second
    // one covers 70001 to 140001 and passes 129440. There is no close here; the reader's hold on
    // the file goes with the descriptor.
    const std::unique_ptr<FileGeneratedInterface> file = container.getFileDescriptor(path);
    const FileResult opened = file->open(FileOpenRead);
    if (opened != FileSuccess)
        return {opened, QByteArray()};
    QByteArray data;
    for (;;) {
        // A short last part still comes with FileSuccess, and the end is reported only by the call
        // after it. Ten bytes take two reads: one with the data, one with FileEndOfFile.
        const FileByteArrayResult part = file->read(chunk);
        if (part.result == CoreApi::FileEndOfFile)
            return {FileSuccess, data};
        if (part.result != FileSuccess)
            return part;
        data += part.data;
    }
}

FileResult writeFile(CryptoContainer &container, const QString &path, const QByteArray &data)
{
    const std::unique_ptr<FileGeneratedInterface> file = container.getFileDescriptor(path);
    const FileResult opened = file->open(FileOpenWrite);
    if (opened != FileSuccess)
        return opened;
    const FileResult written = writeAll(*file, data, 65536);
    // Closed even after a failed write, to release the file, and the first error wins. The close
    // has a result of its own because the last block may only be stored there.
    const FileResult closed = file->close();
    return written != FileSuccess ? written : closed;
}

// Gives 0 for a path that does not exist.
qint64 inodeOf(FileSystemHarness &h, const QString &path)
{
    CryptoContainer::_InternalFileInfo file;
    return h.container->fileExistInternal(path, file) ? file.iNode : 0;
}

// The block lengths in chain order; empty and a failure when a row of the inode is not on the chain.
QList<int> blockLengths(FileSystemHarness &h, const QString &path)
{
    const qint64 iNode = inodeOf(h, path);
    QList<int> lengths;
    qint64 block = h.container->getStartBlockInternal(iNode);
    // The read itself moves the cursor on. An inode without content starts at 0 and skips the
    // loop; a chain that was read ends at CHAIN_EOF.
    while (block != 0 && block != CryptoContainer::CHAIN_EOF) {
        const FileByteArrayResult read = h.container->readFileChainInternal(block);
        if (read.result != FileSuccess)
            return {};
        lengths.append(read.data.size());
    }
    // Compares the rows owned by the inode with those reached, so a block left behind by a
    // relinking is noticed although the content reads back well.
    if (h.scalar(QStringLiteral("SELECT COUNT(*) FROM fileChains WHERE iNode = ?"), {iNode}) != lengths.size())
        return {};
    return lengths;
}

// Every block but the last is full, and together they hold exactly the file.
bool hasSoundLayout(const QList<int> &lengths, qint64 size)
{
    qint64 total = 0;
    for (int i = 0; i < lengths.size(); ++i) {
        // For 300000 bytes, 129440, 129440, 41120 is sound; 129440, 41120, 129440 has the same
        // total but a short block in the middle. An empty block is refused even at the end. An
        // empty list passes only for size 0, so a failure of blockLengths shows up for any file
        // with content.
        if ((i + 1 < lengths.size() && lengths.at(i) != kFileBlock) || lengths.at(i) == 0)
            return false;
        total += lengths.at(i);
    }
    return total == size;
}

// A run of writes and seeks, applied to a stream and to a plain byte array side by side.
class Script
{
public:
    Script(FileGeneratedInterface &file) : file_(file) { }

    // Each write takes a new seed, so bytes of an earlier write that wrongly survive an overwrite
    // differ from the model.
    bool write(int size)
    {
        const QByteArray data = content(size, ++seed_);
        if (file_.write(data) != FileSuccess)
            return false;
        // Replaces what lies under the write and lets the rest extend the array: with 1000 bytes
        // in the model, 300 written at 900 replace 100 and give 1200. This needs the position to
        // be within the model, which holds as the streams refuse a seek past the end.
        model_.replace(int(position_), std::min<int>(size, model_.size() - int(position_)), data);
        position_ += size;
        // Position and size are compared after each step, so a drift is reported at the step that
        // caused it and not at the end of the script.
        return file_.pos().value == position_ && file_.size().value == model_.size();
    }

    // The model's position moves only once the stream has accepted the seek, so a refused one
    // leaves both where they were.
    bool seek(qint64 target)
    {
        if (file_.seek(target) != FileSuccess)
            return false;
        position_ = target;
        return file_.pos().value == target;
    }

    bool run(const QString &script)
    {
        for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A step is a letter, a colon and a number; mid(2) drops the first two characters.
            // "end" is the model's size when the step runs, not when the script was written. Any
            // letter but "w" seeks.
            const QString argument = step.mid(2);
            const qint64 value = argument == QLatin1String("end") ? model_.size() : argument.toLongLong();
            if (!(step.startsWith(QLatin1Char('w')) ? write(int(value)) : seek(value))) {
                qWarning() << "step failed:" << step;
                return false;
            }
        }
        return true;
    }

    const QByteArray &model() const { return model_; }
    qint64 size() const { return model_.size(); }

private:
    // Only a reference: the stream must outlive the script, and tests also call it directly
    // between runs. Writes made that way are unknown to the model.
    FileGeneratedInterface &file_;
    QByteArray model_;
    qint64 position_ = 0;
    quint32 seed_ = 0;
};

QString randomScript(quint32 seed)
{
    // The standard fixes the output of mt19937 for a given seed. Plain remainders are used in
    // place of the library's distributions, whose results may differ between implementations, so a
    // failing script can be run again anywhere.
    std::mt19937 random(seed);
    const int sizes[] = {1, 100, kFileBlock - 1, kFileBlock, kFileBlock + 1, 2 * kFileBlock, 300000};
    QStringList steps;
    qint64 size = 0;
    qint64 position = 0;
    for (int i = 0; i < 30; ++i) {
        // About one step in three is a seek, but none comes before the first write, as an empty
        // file offers no other place to go.
        if (random() % 3 == 0 && size > 0) {
            // A block boundary within the file: for a size of 300000 this is 0, 129440 or 258880.
            // The targets are any offset up to and including the size, the end itself, or that
            // boundary.
            const qint64 boundary = qint64(random() % (size / kFileBlock + 1)) * kFileBlock;
            const qint64 targets[] = {qint64(random() % (size + 1)), size, std::min(boundary, size)};
            position = targets[random() % 3];
            steps.append(QStringLiteral("s:%1").arg(position));
        } else {
            // Half the writes take a size from the list, which gathers around one block, and the
            // others take 1 to 200000 bytes.
            const int write
                = random() % 2 ? sizes[random() % (sizeof(sizes) / sizeof(sizes[0]))] : int(random() % 200000) + 1;
            steps.append(QStringLiteral("w:%1").arg(write));
            position += write;
            // An overwrite inside the file does not make it longer. The size is tracked so that
            // the seeks stay within it, where the stream must accept them.
            size = std::max(size, position);
        }
    }
    return steps.join(QLatin1Char(' '));
}

// A trigger that refuses new rows of a table while it exists, as a full disk would.
bool refuseRows(QSqlDatabase &database, const QString &table, bool refuse)
{
    // ABORT undoes the failing statement but leaves the transaction open, so rolling back remains
    // the work of the code under test. The trigger is temporary, so it acts on this connection
    // alone and is not stored in the container. Its name is the same for each table, so one
    // refusal has to be lifted before the next is set.
    QSqlQuery query(database);
    return query.exec(refuse ? QStringLiteral("CREATE TEMP TRIGGER refuseRows BEFORE INSERT ON %1 "
                                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                   .arg(table)
                             : QStringLiteral("DROP TRIGGER refuseRows"));
}

// Only inserts are refused. Rows already stored can still be updated, which lets a writer end its
// chain while no new block fits.
bool refuseNewBlocks(QSqlDatabase &database, bool refuse)
{
    return refuseRows(database, QStringLiteral("fileChains"), refuse);
}

} // namespace

class TstContainerFile : public QObject
{
    Q_OBJECT

private slots:
    void writesAndSeeksReadBackAsWritten_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("300000 bytes") << QStringLiteral("w:1000 w:200000 w:99000");
        // The 1000 bytes have not filled a block, so this seek stays within the block in memory.
        QTest::newRow("overwrite the start, then append") << QStringLiteral("w:1000 s:0 w:100 s:end w:100");
        // Here the first block is already a row when the seek goes back to it, so the overwrite
        // has to change a stored block and the append has to find the end of the chain again.
        QTest::newRow("overwrite the start of a stored file, then append")
            << QStringLiteral("w:300000 s:0 w:100 s:end w:100");
        // 258880 bytes are exactly two blocks, so the append has to start a third one with 10
        // bytes instead of adding to a full one.
        QTest::newRow("append after a full last block") << QStringLiteral("w:258880 s:0 s:end w:10");
        QTest::newRow("overwrite across a block boundary, then append")
            << QStringLiteral("w:300000 s:129000 w:1000 w:200000");
        // After 200000 bytes the second block holds 70560. The write from 150000 to 270000 fills
        // it up and goes on into a third block.
        QTest::newRow("fill the last block in memory after seeking back into it")
            << QStringLiteral("w:200000 s:150000 w:120000");
        QTest::newRow("seek inside the block in memory") << QStringLiteral("w:50000 s:10 w:5 s:49990 w:20");
        // The second write covers bytes 129440 to 258879, the middle block and nothing else, and
        // the single byte after it falls on the next block. The last write covers the first two
        // blocks and one byte of the third.
        QTest::newRow("overwrite a whole middle block exactly")
            << QStringLiteral("w:400000 s:129440 w:129440 w:1 s:0 w:258881");
        QTest::newRow("seek on from the end of a full block in memory")
            << QStringLiteral("w:300000 s:131149 w:92721 s:258880 s:300000 w:33473");
        QTest::newRow("overwrite after seeking to the end of a changed block")
            << QStringLiteral("w:258880 w:300000 w:129439 s:460245 w:89973 s:647200 w:300000");
        QTest::newRow("random 1") << randomScript(1);
        QTest::newRow("random 2") << randomScript(2);
        QTest::newRow("random 3") << randomScript(3);
    }

    void writesAndSeeksReadBackAsWritten()
    {
        QFETCH(QString, script);
        FileSystemHarness h;
        const QString path = QStringLiteral("/f.bin");
        const std::unique_ptr<FileGeneratedInterface> file = h.container->getFileDescriptor(path);
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        Script run(*file);
        QVERIFY(run.run(script));
        QCOMPARE(file->close(), FileSuccess);

        QCOMPARE(h.container->getFileSize(path).value, run.size());
        const QList<int> lengths = blockLengths(h, path);
        // The message gives the number of blocks found; 0 points to a chain that could not be read
        // or that misses some rows of the inode.
        QVERIFY2(hasSoundLayout(lengths, run.size()), qPrintable(QStringLiteral("%1").arg(lengths.size())));
        const FileByteArrayResult read = readAll(*h.container, path);
        QCOMPARE(read.result, FileSuccess);
        QVERIFY(read.data == run.model());

        // A reader sought around every block boundary, backwards, reads what lies there.
        const auto reader = h.container->getFileDescriptor(path);
        QCOMPARE(reader->open(FileOpenRead), FileSuccess);
        // For 300000 bytes the boundaries are 258880, 129440 and 0, each tried one byte after, on
        // and one byte before. The order runs backwards because a chain links forwards only, so an
        // earlier target cannot be reached by reading on.
        for (qint64 boundary = run.size() / kFileBlock * kFileBlock; boundary >= 0; boundary -= kFileBlock) {
            for (const qint64 target : {boundary + 1, boundary, boundary - 1}) {
                // Drops -1 at the first boundary, and also size + 1 when the file ends exactly on
                // a boundary.
                if (target < 0 || target > run.size())
                    continue;
                QCOMPARE(reader->seek(target), FileSuccess);
                const FileByteArrayResult part = reader->read(kFileBlock + 10);
                // More than a block is asked for, so the read either crosses a boundary or meets
                // the end of the file. A short read is still a success; only a read that starts at
                // the end reports it.
                QCOMPARE(part.result, target == run.size() ? CoreApi::FileEndOfFile : FileSuccess);
                QVERIFY(part.data == run.model().mid(int(target), kFileBlock + 10));
            }
        }
    }

    // A write of several blocks stores each already linked to the id the next one should get; where
    // the table hands out another id (here its counter was set back), the links are mended and the
    // chain still runs in file order.
    void aWriteOfManyBlocksChainsThemWhateverIdsTheyGet_data()
    {
        QTest::addColumn<int>("counterSetBack");
        QTest::newRow("ids as expected") << 0;
        QTest::newRow("ids past the counter") << 5;
    }

    void aWriteOfManyBlocksChainsThemWhateverIdsTheyGet()
    {
        QFETCH(int, counterSetBack);
        FileSystemHarness h;
        const QString path = QStringLiteral("/many.bin");
        const std::unique_ptr<FileGeneratedInterface> file = h.container->getFileDescriptor(path);
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        const QByteArray first = content(5 * kFileBlock + 100, 1);
        const QByteArray second = content(4 * kFileBlock, 2);
        QCOMPARE(file->write(first), FileSuccess);
        // SQLite numbers an AUTOINCREMENT row one past the larger of this counter and the highest
        // id in the table. With rows 1 to 5 stored, setting the counter from 5 to 0 leaves the
        // next id at 6, so an id foreseen from the counter alone is wrong.
        QSqlQuery query(h.database);
        QVERIFY(query.exec(
            QStringLiteral("UPDATE sqlite_sequence SET seq = seq - %1 WHERE name = 'fileChains'").arg(counterSetBack)));
        QCOMPARE(file->write(second), FileSuccess);
        QCOMPARE(file->close(), FileSuccess);

        // 5 blocks and 100 bytes followed by 4 blocks make nine full blocks and 100 bytes. The
        // second write starts inside a block, so its bytes are spread differently from the way
        // they were passed in.
        QCOMPARE(blockLengths(h, path),
                 (QList<int> {kFileBlock, kFileBlock, kFileBlock, kFileBlock, kFileBlock, kFileBlock, kFileBlock,
                              kFileBlock, kFileBlock, 100}));
        QVERIFY(readAll(*h.container, path).data == first + second);
    }

    // Each block of a file written straight through is stored once, already pointing at the block
    // that follows, also across writes: rewriting a row to link it rewrites all its pages. Only a
    // file that ends on a block boundary has its last block marked as the end at the close.
    void consecutiveWritesStoreEachBlockOnce_data()
    {
        QTest::addColumn<QList<int>>("writes");
        QTest::addColumn<int>("rewrites");
        QTest::newRow("ending inside a block") << QList<int> {5 * kFileBlock / 2, 5 * kFileBlock / 2, 100} << 0;
        // Two writes of one and a half blocks fill three blocks exactly. The third was stored
        // pointing at a fourth that never comes, and the close corrects that one row.
        QTest::newRow("ending on a block boundary") << QList<int> {3 * kFileBlock / 2, 3 * kFileBlock / 2} << 1;
        QTest::newRow("writes of whole blocks") << QList<int> {kFileBlock, 2 * kFileBlock, kFileBlock} << 1;
    }

    void consecutiveWritesStoreEachBlockOnce()
    {
        QFETCH(QList<int>, writes);
        QFETCH(int, rewrites);
        FileSystemHarness h;
        QSqlQuery query(h.database);
        QVERIFY(query.exec(QStringLiteral("CREATE TEMP TABLE rewritten(id INTEGER)")));
        // The trigger fires once for each updated row, so a block rewritten twice counts twice.
        // Table and trigger are temporary and leave the container's own schema alone.
        QVERIFY(query.exec(QStringLiteral("CREATE TEMP TRIGGER countRewrites AFTER UPDATE ON fileChains "
                                          "BEGIN INSERT INTO rewritten VALUES(old.id); END")));
        const QString path = QStringLiteral("/straight.bin");
        const std::unique_ptr<FileGeneratedInterface> file = h.container->getFileDescriptor(path);
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        Script run(*file);
        for (const int size : writes)
            QVERIFY(run.run(QStringLiteral("w:%1").arg(size)));
        QCOMPARE(file->close(), FileSuccess);

        QCOMPARE(h.rows("temp.rewritten"), qint64(rewrites));
        QVERIFY(hasSoundLayout(blockLengths(h, path), run.size()));
        QVERIFY(readAll(*h.container, path).data == run.model());
    }

    void threeHundredThousandBytesFromAnotherThread()
    {
        // The container lives on a thread of the pool while the test calls its streams from here,
        // so each stream step has to cross over to that thread by itself.
        CoreThreadPool pool;
        std::shared_ptr<CoreThread> thread = pool.thread(CoreThreadPool::CoreExecutionThread);
        ContainerFixture fixture;
        auto container = std::make_shared<CryptoContainer>(thread, nullptr, fixture.path());
        postSyncCall(container.get(),
                     [&] { container->createContainer(fixture.path(), QStringLiteral("pw"), 1 << 20); });

        const QByteArray data = content(300000, 7);
        QCOMPARE(writeFile(*container, QStringLiteral("/voice/note.opus"), data), FileSuccess);
        const FileByteArrayResult read = readAll(*container, QStringLiteral("/voice/note.opus"));
        QCOMPARE(read.result, FileSuccess);
        QVERIFY(read.data == data);

        QList<qint64> lengths;
        // A Qt database connection may be used only from the thread that opened it, so the query
        // runs over there. The call waits for it, which is what makes capturing local variables by
        // reference sound.
        postSyncCall(container.get(), [&] {
            QSqlQuery query(container->getSqlDatabase());
            query.exec(QStringLiteral("SELECT LENGTH(chainData) FROM fileChains ORDER BY id"));
            while (query.next())
                lengths.append(query.value(0).toLongLong());
        });
        // 300000 bytes are two full blocks and 300000 - 258880 = 41120.
        QCOMPARE(lengths, (QList<qint64> {129440, 129440, 41120}));
        QCOMPARE(container->getFileSize(QStringLiteral("/voice/note.opus")).value, 300000);

        // Several threads at once: each stream's steps are whole transactions on the container's
        // thread, so the files cannot mix.
        std::vector<std::thread> writers;
        // Preset to a failure, so a worker that never stores a result is noticed. Each worker
        // writes its own element only, and the vector is read after the joins.
        std::vector<FileResult> results(4, CoreApi::FileFailure);
        for (int i = 0; i < 4; ++i) {
            writers.emplace_back([&container, &results, i] {
                const QString path = QStringLiteral("/many/%1").arg(i);
                const QByteArray written = content(200000 + i, quint32(i));
                results[size_t(i)] = writeFile(*container, path, written);
                // The small chunks make some fifty reads per file, which gives the threads many
                // chances to interleave. A mismatch is recorded as a failure, so the comparison
                // itself stays on the test's thread.
                if (results[size_t(i)] == FileSuccess && readAll(*container, path, 4096).data != written)
                    results[size_t(i)] = CoreApi::FileFailure;
            });
        }
        for (std::thread &writer : writers)
            writer.join();
        QCOMPARE(results, std::vector<FileResult>(4, FileSuccess));

        // The container goes back to this thread to die here, where the test owns it.
        QThread *here = QThread::currentThread();
        // Qt lets an object be moved only from the thread it lives in, so the move is made over
        // there. The order counts: the container must be back here before it is released, and it
        // is released before its thread is.
        postSyncCall(container.get(), [&] { container->moveToThread(here); });
        container.reset();
        thread.reset();
        pool.dismissThreads();
    }

    void openResults_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mode");
        // Results are the enum's numbers, so a renumbering fails here; 0 is success and the only
        // result that leaves the stream open.
        QTest::addColumn<int>("result");
        QTest::newRow("read a missing file") << QStringLiteral("/missing") << int(FileOpenRead) << 1;
        QTest::newRow("read an empty name") << QString() << int(FileOpenRead) << 7;
        QTest::newRow("write an empty name") << QString() << int(FileOpenWrite) << 7;
        QTest::newRow("write a name that climbs out") << QStringLiteral("/d/../../x") << int(FileOpenWrite) << 7;
        QTest::newRow("write a directory") << QStringLiteral("/.chats") << int(FileOpenWrite) << 6;
        QTest::newRow("write the root") << QStringLiteral("/") << int(FileOpenWrite) << 6;
        // One missing directory does not stop a writer, but two missing levels do, as the next row
        // shows.
        QTest::newRow("write below a missing parent") << QStringLiteral("/new/f") << int(FileOpenWrite) << 0;
        QTest::newRow("write two levels below") << QStringLiteral("/new/deeper/f") << int(FileOpenWrite) << 2;
        QTest::newRow("unknown mode") << QStringLiteral("/f") << 2 << 7;
    }

    void openResults()
    {
        QFETCH(QString, path);
        QFETCH(int, mode);
        QFETCH(int, result);
        FileSystemHarness h;
        const std::unique_ptr<FileGeneratedInterface> file = h.container->getFileDescriptor(path);
        QCOMPARE(int(file->open(CoreApi::FileOpenMode(mode))), result);
        QCOMPARE(file->isOpen(), result == 0);
    }

    void oneWriterAndNoReaderWhileWriting()
    {
        FileSystemHarness h;
        const QString path = QStringLiteral("/a.txt");
        QCOMPARE(writeFile(*h.container, path, content(10, 1)), FileSuccess);

        const auto reader = h.container->getFileDescriptor(path);
        QCOMPARE(reader->open(FileOpenRead), FileSuccess);
        // Even the descriptor that already holds the file gets this answer, and its first opening
        // stays in force.
        QCOMPARE(reader->open(FileOpenRead), CoreApi::FileAlreadyOpen);
        // The lock is taken under the cleaned path, whatever spelling reaches it.
        QCOMPARE(h.container->getFileDescriptor(QStringLiteral("//A.TXT"))->open(FileOpenWrite),
                 CoreApi::FileAlreadyOpen);
        reader->close();

        const auto writer = h.container->getFileDescriptor(path);
        QCOMPARE(writer->open(FileOpenWrite), FileSuccess);
        // While a writer is open the refusals differ: a second writer is told that the file is
        // open, a reader just fails, the size is -1 and removal is refused.
        QCOMPARE(h.container->getFileDescriptor(path)->open(FileOpenWrite), CoreApi::FileAlreadyOpen);
        QCOMPARE(h.container->getFileDescriptor(path)->open(FileOpenRead), CoreApi::FileFailure);
        QCOMPARE(h.container->getFileSize(path).value, -1);
        QVERIFY(!h.container->removeFile(path));
        QCOMPARE(writer->close(), FileSuccess);
        // Opening for writing starts an empty file, so the 10 bytes from before are gone although
        // the writer wrote nothing.
        QCOMPARE(h.container->getFileSize(path).value, 0);
    }

    void aWriterStartsANewFileAndKeepsOtherNames()
    {
        FileSystemHarness h;
        const QByteArray old = content(150000, 1);
        QCOMPARE(writeFile(*h.container, QStringLiteral("/a"), old), FileSuccess);
        // Both names now share one inode. The writer below must give "/a" a new one instead of
        // writing into the shared content, which leaves "/b" as the only name of the old.
        QVERIFY(h.container->makeHardLink(QStringLiteral("/a"), QStringLiteral("/b")));
        h.clearSpies();

        const QByteArray fresh = content(20, 2);
        QCOMPARE(writeFile(*h.container, QStringLiteral("/a"), fresh), FileSuccess);

        QVERIFY(readAll(*h.container, QStringLiteral("/a")).data == fresh);
        QVERIFY(readAll(*h.container, QStringLiteral("/b")).data == old);
        QCOMPARE(h.container->getFileInfo(QStringLiteral("/b")).refCount, 1);
        // The spies were cleared after the setup, so this is the replacement alone: it is
        // announced as one added file, with directory and name apart.
        QCOMPARE(h.fileAdded.size(), 1);
        QCOMPARE(h.fileAdded.first(), (QList<QVariant> {QStringLiteral("/"), QStringLiteral("a")}));
    }

    void aFailedReplacementKeepsTheOldFile()
    {
        FileSystemHarness h;
        const QByteArray old = content(1000, 1);
        QCOMPARE(writeFile(*h.container, QStringLiteral("/a"), old), FileSuccess);
        h.clearSpies();

        // The refusal hits the row for the new name. The old name and content must then still be
        // there, no signal may have told of a change, and no transaction may stay open.
        QVERIFY(refuseRows(h.database, QStringLiteral("Files"), true));
        QCOMPARE(h.container->getFileDescriptor(QStringLiteral("/a"))->open(FileOpenWrite), CoreApi::FileFailure);
        QVERIFY(refuseRows(h.database, QStringLiteral("Files"), false));

        QVERIFY(readAll(*h.container, QStringLiteral("/a")).data == old);
        QVERIFY(h.fileRemoved.isEmpty());
        QVERIFY(h.changed.isEmpty());
        QVERIFY(!h.inTransaction());
    }

    void streamWorkThatCannotBeginItsTransactionChangesNothing_data()
    {
        QTest::addColumn<bool>("openFirst");
        QTest::newRow("open for writing") << false;
        QTest::newRow("write") << true;
    }

    void streamWorkThatCannotBeginItsTransactionChangesNothing()
    {
        QFETCH(bool, openFirst);
        FileSystemHarness h;
        const std::unique_ptr<FileGeneratedInterface> file = h.container->getFileDescriptor(QStringLiteral("/a"));
        if (openFirst)
            QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        const qint64 names = h.rows("Files");
        // More than two blocks, so the write has rows to store and needs a transaction; a few
        // bytes could simply have stayed in memory.
        const QByteArray data = content(2 * kFileBlock + 10, 4);
        {
            // Both statements are refused because either can start the work, depending on whether
            // a transaction is already open. The refusal ends with this scope.
            const RefusedTransactionStatements refused(h.database,
                                                       {QStringLiteral("BEGIN"), QStringLiteral("SAVEPOINT")});
            QCOMPARE(openFirst ? file->write(data) : file->open(FileOpenWrite), CoreApi::FileFailure);
        }
        QCOMPARE(h.rows("Files"), names);
        QCOMPARE(h.rows("fileChains"), 0);
        QVERIFY(!h.inTransaction());

        // The stream is where it was before the refused step, and goes on from there.
        if (!openFirst)
            QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        QCOMPARE(file->write(data), FileSuccess);
        QCOMPARE(file->close(), FileSuccess);
        QVERIFY(readAll(*h.container, QStringLiteral("/a")).data == data);
    }

    void streamWorkInsideACallersTransactionIsTheCallers()
    {
        FileSystemHarness h;
        QVERIFY(h.database.transaction());
        QCOMPARE(writeFile(*h.container, QStringLiteral("/a"), content(kFileBlock + 5, 5)), FileSuccess);
        // The stream was opened, written and closed inside the caller's transaction and must not
        // have committed it. The rollback then takes back the name and both blocks.
        QVERIFY(h.inTransaction());
        QVERIFY(h.database.rollback());
        QVERIFY(!h.container->fileExist(QStringLiteral("/a")));
        QCOMPARE(h.rows("fileChains"), 0);
    }

    void uniqueNameWritesUnderTheNextFreeName()
    {
        FileSystemHarness h;
        QVERIFY(h.container->createDirectory(QStringLiteral("/d")));
        QCOMPARE(writeFile(*h.container, QStringLiteral("/d/report.pdf"), content(5, 1)), FileSuccess);
        QCOMPARE(writeFile(*h.container, QStringLiteral("/d/report(1).pdf"), content(5, 2)), FileSuccess);

        const auto file = h.container->getFileDescriptor(QStringLiteral("/d/report.pdf"));
        QCOMPARE(file->openForWriteWithUniqueName(), FileSuccess);
        // report(1).pdf is taken as well, so the count goes on to 2, placed before the extension.
        // The stream then carries the name it really writes under.
        QCOMPARE(file->fileName(), QStringLiteral("/d/report(2).pdf"));
        QCOMPARE(file->write(content(5, 3)), FileSuccess);
        file->close();
        QVERIFY(readAll(*h.container, QStringLiteral("/d/report.pdf")).data == content(5, 1));
        QVERIFY(readAll(*h.container, QStringLiteral("/d/report(2).pdf")).data == content(5, 3));

        QCOMPARE(h.container->getFileDescriptor(QString())->openForWriteWithUniqueName(), CoreApi::FileFailure);
    }

    void closingAWriterStoresTypeAndInitiator()
    {
        FileSystemHarness h;
        auto file = h.container->getFileDescriptor(QStringLiteral("/in.jpg"));
        // Type and initiator are set before the opening and reach the container with the close.
        // The initiator can be read back in two ways: as the text "42" in an attribute and as a
        // number in the file's info.
        file->setFileType(QStringLiteral("image/jpeg"));
        file->setFileInitiator(42);
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        QCOMPARE(file->write(content(3, 1)), FileSuccess);
        QCOMPARE(file->close(), FileSuccess);
        QCOMPARE(h.container->getExtAttributes(QStringLiteral("/in.jpg"), QStringLiteral("sourceID")).value,
                 QStringLiteral("42"));
        QCOMPARE(h.container->getFileInfo(QStringLiteral("/in.jpg")).initiatorId, 42);

        const auto plain = h.container->getFileDescriptor(QStringLiteral("/plain"));
        QCOMPARE(plain->open(FileOpenWrite), FileSuccess);
        plain->close();
        QCOMPARE(h.container->getFileType(QStringLiteral("/plain")).value, QStringLiteral("application/octet-stream"));
        // The same descriptor is opened again, now as a reader, and takes its type from the
        // container. Without an initiator the attribute reads as an empty string, not as "0".
        QCOMPARE(plain->open(FileOpenRead), FileSuccess);
        QCOMPARE(plain->fileType(), QStringLiteral("application/octet-stream"));
        QCOMPARE(h.container->getExtAttributes(QStringLiteral("/plain"), QStringLiteral("sourceID")).value, QString());
    }

    void resultsOfAStreamInTheWrongState()
    {
        FileSystemHarness h;
        QCOMPARE(writeFile(*h.container, QStringLiteral("/f"), content(1000, 1)), FileSuccess);
        const auto file = h.container->getFileDescriptor(QStringLiteral("/f"));
        QCOMPARE(file->read(10).result, CoreApi::FileNotOpen);
        QCOMPARE(file->write("x"), CoreApi::FileNotOpen);
        QCOMPARE(file->seek(0), CoreApi::FileNotOpen);
        QCOMPARE(file->size().result, CoreApi::FileNotOpen);
        QCOMPARE(file->pos().result, CoreApi::FileNotOpen);
        // A closed stream is not at its end, so a loop that waits for atEnd() alone would never
        // finish on one.
        QVERIFY(!file->atEnd());

        QCOMPARE(file->open(FileOpenRead), FileSuccess);
        QCOMPARE(file->write("x"), CoreApi::FileFailure);
        // Valid targets run from 0 to the size, both included: 1000 is accepted below, while 1001
        // and -1 are refused and leave the position at 0.
        QCOMPARE(file->seek(1001), CoreApi::FileFailure);
        QCOMPARE(file->seek(-1), CoreApi::FileFailure);
        QCOMPARE(file->pos().value, 0);
        QCOMPARE(file->seek(1000), FileSuccess);
        QVERIFY(file->atEnd());
        const FileByteArrayResult atEnd = file->read(10);
        QCOMPARE(atEnd.result, CoreApi::FileEndOfFile);
        QVERIFY(atEnd.data.isEmpty());
        QCOMPARE(file->seek(990), FileSuccess);
        QCOMPARE(file->read(100).data, content(1000, 1).mid(990));
        file->close();

        // The descriptor can change its mode after a close. A stream open in the other mode
        // answers FileFailure, where a closed one answers FileNotOpen.
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        QCOMPARE(file->read(1).result, CoreApi::FileFailure);
    }

    void theWritingStateLastsWhileAWriterIsOpen()
    {
        FileSystemHarness h;
        auto dispatcher = std::make_shared<CoreApi::StateDispatcher>(nullptr);
        const auto writing = [&dispatcher] { return dispatcher->getCurrentState()->isWritingContainerFile(); };
        QCOMPARE(writeFile(*h.container, QStringLiteral("/r"), content(10, 1)), FileSuccess);

        // The streams are made directly, not through getFileDescriptor, so that they report to the
        // dispatcher of this test. The state has to last until the last of the two writers closes;
        // a reader that comes and goes in between must not end it.
        ContainerFile first(QStringLiteral("/w1"), h.container, dispatcher);
        ContainerFile second(QStringLiteral("/w2"), h.container, dispatcher);
        ContainerFile reader(QStringLiteral("/r"), h.container, dispatcher);
        QCOMPARE(first.open(FileOpenWrite), FileSuccess);
        QVERIFY(writing());
        QCOMPARE(second.open(FileOpenWrite), FileSuccess);
        QCOMPARE(reader.open(FileOpenRead), FileSuccess);
        reader.close();
        QVERIFY(writing());
        first.close();
        QVERIFY(writing());
        second.close();
        QVERIFY(!writing());
    }

    void aReadThatLosesALaterBlockFailsWhole()
    {
        FileSystemHarness h;
        const QByteArray data = content(300000, 1);
        QCOMPARE(writeFile(*h.container, QStringLiteral("/f"), data), FileSuccess);
        const auto file = h.container->getFileDescriptor(QStringLiteral("/f"));
        QCOMPARE(file->open(FileOpenRead), FileSuccess);
        // This read brings the first block into the stream, so it can still be served after the
        // chain behind it is broken.
        QCOMPARE(file->read(100).data, data.left(100));

        const qint64 second = h.scalar(QStringLiteral("SELECT id FROM fileChains ORDER BY id LIMIT 1 OFFSET 1"));
        QSqlQuery query(h.database);
        QVERIFY(query.exec(QStringLiteral("DELETE FROM fileChains WHERE id = %1").arg(second)));

        // The read would cover 100 to 200100 and needs the deleted block from 129440 on. The
        // 129340 bytes at hand are not returned, since a short success would look like the end of
        // the file.
        const FileByteArrayResult lost = file->read(200000);
        QCOMPARE(lost.result, CoreApi::FileFailure);
        QVERIFY(lost.data.isEmpty());
        QCOMPARE(file->pos().value, 100);
        // What the first block still holds comes next, as if the failed read had not happened.
        QCOMPARE(file->read(1000).data, data.mid(100, 1000));
    }

    void aFailedWriteLeavesTheStreamAsBefore()
    {
        FileSystemHarness h;
        const QString path = QStringLiteral("/f");
        const auto file = h.container->getFileDescriptor(path);
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        Script run(*file);
        QVERIFY(run.run(QStringLiteral("w:200000")));

        QVERIFY(refuseNewBlocks(h.database, true));
        // Written past the script, so the model does not know of it. Its seed differs from those
        // the script uses, and any of its bytes left in the stream would show up in the final
        // comparison.
        QCOMPARE(file->write(content(400000, 99)), CoreApi::FileFailure);
        QCOMPARE(file->pos().value, 200000);
        QCOMPARE(file->size().value, 200000);
        QVERIFY(refuseNewBlocks(h.database, false));

        // Goes on from 200000: the 70560 bytes that were in memory before the refused write must
        // still be there and be stored now.
        QVERIFY(run.run(QStringLiteral("w:100000 s:0 w:10")));
        QCOMPARE(file->close(), FileSuccess);
        QVERIFY(hasSoundLayout(blockLengths(h, path), run.size()));
        QVERIFY(readAll(*h.container, path).data == run.model());
    }

    void aFailedSeekLeavesTheStreamAsBefore()
    {
        FileSystemHarness h;
        const QString path = QStringLiteral("/f");
        const auto file = h.container->getFileDescriptor(path);
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        QCOMPARE(file->write(content(300000, 1)), FileSuccess);
        const qint64 iNode = inodeOf(h, path);
        // The walk back to the start meets a missing first block, after the block in memory was
        // already stored for the seek.
        QSqlQuery query(h.database);
        QVERIFY(query.exec(QStringLiteral("DELETE FROM fileChains WHERE id = (SELECT MIN(id) FROM fileChains)")));
        const auto rows = [&h, iNode] {
            return h.scalar(QStringLiteral("SELECT COUNT(*) FROM fileChains WHERE iNode = ?"), {iNode});
        };
        // 300000 bytes make two stored blocks and 41120 bytes in memory; with the first row
        // deleted, one is left.
        QCOMPARE(rows(), 1);

        QCOMPARE(file->seek(0), CoreApi::FileFailure);

        // The block stored for the seek has to be rolled back with it. If it stayed, the stream
        // would hold the same bytes in memory and store them a second time.
        QCOMPARE(rows(), 1);
        QCOMPARE(file->pos().value, 300000);
        QCOMPARE(file->size().value, 300000);
        QVERIFY(!h.inTransaction());
        // The block in memory is still there to be stored.
        QCOMPARE(file->write(content(10, 2)), FileSuccess);
        QCOMPARE(file->close(), FileSuccess);
        // The second block and the last one with 41130 bytes. Together they hold 170570 bytes, so
        // the size of 300010 below is the one the writer recorded and not a sum over the rows.
        QCOMPARE(rows(), 2);
        QCOMPARE(h.container->getFileSize(path).value, 300010);
    }

    void aFailedCloseIsReportedAndKeepsWhatWasStored()
    {
        FileSystemHarness h;
        const QString path = QStringLiteral("/f");
        const QByteArray data = content(200000, 1);
        const auto file = h.container->getFileDescriptor(path);
        file->setFileInitiator(5);
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        QCOMPARE(file->write(data), FileSuccess);

        QVERIFY(refuseNewBlocks(h.database, true));
        QCOMPARE(file->close(), CoreApi::FileFailure);
        // A failed close still closes the stream. The descriptor does not keep the file locked,
        // and a new writer can open it at the end of the test.
        QVERIFY(!file->isOpen());
        QVERIFY(refuseNewBlocks(h.database, false));

        // The full first block reached the container, its chain ended there; the rest in memory
        // could not.
        QCOMPARE(h.container->getFileSize(path).value, kFileBlock);
        // The first block was stored pointing at a successor that was then refused. The close ends
        // the chain at that block, so the file reads as 129440 sound bytes and the other 70560 are
        // lost.
        QCOMPARE(blockLengths(h, path), QList<int> {kFileBlock});
        const FileByteArrayResult read = readAll(*h.container, path);
        QCOMPARE(read.result, FileSuccess);
        QVERIFY(read.data == data.left(kFileBlock));
        QCOMPARE(h.container->getFileDescriptor(path)->open(FileOpenWrite), FileSuccess);
    }

    void aStreamWhoseContainerIsGoneFails()
    {
        FileSystemHarness h;
        const auto file = h.container->getFileDescriptor(QStringLiteral("/f"));
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        QCOMPARE(file->write(content(10, 1)), FileSuccess);
        // The stream does not keep its container alive. After this each call has to notice that
        // the container is gone and fail, and the close still marks the stream as closed.
        h.container.reset();

        QCOMPARE(file->write(content(10, 2)), CoreApi::FileFailure);
        QCOMPARE(file->seek(0), CoreApi::FileFailure);
        QCOMPARE(file->close(), CoreApi::FileFailure);
        QVERIFY(!file->isOpen());
        QCOMPARE(file->open(FileOpenRead), CoreApi::FileFailure);
    }
};

ZORBEL_TEST(TstContainerFile)
#include "tst_container_file.moc"
