/*
 * Runs the joiner of downloaded message files against a real container and compares results,
 * stored files, log lines and the record with what is expected. A test takes a record from the
 * fixture, may rewrite or damage its block files on disk, then calls parseHeaders and after it
 * parseFileBody. The record is shared with the joiner, so the test reads fileSize and blockStates
 * back from its own pointer. The container's onWrite hook lets a test count, replace or break off
 * writes, and a stop flag shared by the whole class ends a join early. The fixture and the flag
 * are renewed before each data row, so rows don't depend on one another.
 */
#include "files_joiner_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

#include "core/api/messages/files_joiner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace joiner_test;

namespace {

constexpr qint64 kDownloadId = 5;
// Where the joined files of the fixture's chat are expected: a directory under the chats root,
// named by the chat. It has to agree with the kChatsRoot and kChatId that the records and joiners
// are made with.
const QString kChatDirectory = QStringLiteral("/.chats/42");
// The joiner reads and writes in pieces of this size, so test sizes are given relative to it and
// stay on the bounds if it changes.
constexpr int kPiece = FilesJoiner::kPieceSize;

using message_task_test::readFile;

// Replaces the whole file. A failed or short write gives false, because the byte count that write
// returns must equal the size asked for.
bool writeLocal(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// One block content per size. The seed goes up with each block, so blocks of equal size get
// different seeds, which lets a comparison notice swapped or repeated blocks.
QList<QByteArray> pieces(const QList<int> &sizes)
{
    QList<QByteArray> list;
    quint32 seed = 1;
    for (int size : sizes)
        list << pattern(size, seed++);
    return list;
}

// The content expected after a join: the blocks one after another with nothing between them. An
// empty list gives an empty array.
QByteArray joined(const QList<QByteArray> &list)
{
    QByteArray all;
    for (const QByteArray &piece : list)
        all += piece;
    return all;
}

// True when at least one captured line has the text somewhere in it; an empty capture gives false.
bool anyLineContains(const QStringList &lines, const QString &text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); });
}

} // namespace

// The macro specialises a Qt template, so it stands at global scope, outside the unnamed
// namespace, and ahead of the first data column of this type.
Q_DECLARE_METATYPE(QList<int>)

// The reader of downloaded message files, into a real container: the writer's sets and the
// independent writer's set open to their content, and every fault of a block file from the
// network ends without a joined file.
class TstFilesJoiner : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row, and runs a slot ending in _data first
    // to fill the rows of the slot with the same name.
    void init();
    void cleanup();

    void joinsTheWritersSet_data();
    void joinsTheWritersSet();
    void joinsTheIndependentWritersSet();
    void joinsBlocksInOrder_data();
    void joinsBlocksInOrder();
    void messageWithoutContentHasNoBody();
    void faultyBlockIsFetchedAgain_data();
    void faultyBlockIsFetchedAgain();
    void stopKeepsTheBlocks_data();
    void stopKeepsTheBlocks();
    void failedWriteKeepsTheBlock();
    void aJoinCutShortLeavesNothingAfterTheNextStart();
    void takenNameGivesAnotherName();
    void namesStayInTheChatDirectory_data();
    void namesStayInTheChatDirectory();
    void moreBlocksThanNumbersAreRefusedAtOnce_data();
    void moreBlocksThanNumbersAreRefusedAtOnce();
    void blockAbove4GiBIsReadInWholePieces();

private:
    // A joiner on the fixture's container and cache, with the keys of the device it opens for.
    std::unique_ptr<FilesJoiner> joinerFor(const std::shared_ptr<FileForDeviceExInternal2> &record,
                                           const char *device = "device_b");
    // Runs both steps in the order they need, headers before body. Tests that check the two
    // results separately, or change something in between, call the steps themselves.
    ParseResult join(FilesJoiner &joiner);

    // Owns the container, the storage and the download directory of one test run.
    std::unique_ptr<FilesJoinerFixture> fixture_;
    // Handed to parseFileBody, where a value other than 0 asks the join to end. A stopped join
    // reports ResultIOFailed, the same result as a failed write.
    QAtomicInt stop_ {0};
};

void TstFilesJoiner::init()
{
    // A new fixture means an empty chat directory, so a file left by an earlier row can't take the
    // name the next row expects.
    fixture_ = std::make_unique<FilesJoinerFixture>();
    QVERIFY(fixture_->isReady());
    // Some tests leave the flag at 1; without this reset the next join would end before its first
    // piece.
    stop_.storeRelaxed(0);
}

void TstFilesJoiner::cleanup()
{
    fixture_.reset();
}

std::unique_ptr<FilesJoiner> TstFilesJoiner::joinerFor(const std::shared_ptr<FileForDeviceExInternal2> &record,
                                                       const char *device)
{
    // The joiner gets the test's own record, not a copy, so what it sets there is visible to the
    // test afterwards. The device name picks the keys and has to be one the message was written
    // for.
    return std::make_unique<FilesJoiner>(fixture_->container, record, keysOf(device), fixture_->downloads, kChatsRoot,
                                         fixture_->storage);
}

ParseResult TstFilesJoiner::join(FilesJoiner &joiner)
{
    const ParseResult headers = joiner.parseHeaders();
    // A failure in the headers is handed on as it is, and the body isn't touched.
    if (headers != ResultSuccess)
        return headers;
    return joiner.parseFileBody(stop_);
}

void TstFilesJoiner::joinsTheWritersSet_data()
{
    // The sizes lie around the bound of one piece: kPiece - 1 and kPiece fit in a single piece,
    // while kPiece + 1 needs a second one of a single byte.
    QTest::addColumn<int>("size");
    QTest::newRow("one byte") << 1;
    QTest::newRow("one piece less a byte") << kPiece - 1;
    QTest::newRow("one piece") << kPiece;
    QTest::newRow("one piece and a byte") << kPiece + 1;
    QTest::newRow("1 MiB") << (1 << 20);
}

void TstFilesJoiner::joinsTheWritersSet()
{
    QFETCH(int, size);
    const QByteArray content = pattern(size);
    auto record = fixture_->receive(kDownloadId, content);
    QVERIFY(record);
    // The content is one block in each of these rows, even at 1 MiB, so this test is about pieces
    // within a block; joinsBlocksInOrder covers several blocks.
    QCOMPARE(record->blocksCount, quint16(1));
    const auto joiner = joinerFor(record);

    QCOMPARE(join(*joiner), ResultSuccess);
    QCOMPARE(joiner->outputPath(), kChatDirectory + QStringLiteral("/notes.txt"));
    QCOMPARE(fixture_->containerFile(joiner->outputPath()), content);
    QCOMPARE(record->fileSize, qint64(size));
    QCOMPARE(joiner->attributes().fileName, QByteArray("notes.txt"));
    QCOMPARE(fixture_->container->getFileType(joiner->outputPath()).value, QStringLiteral("text/plain"));
    // An entry in blockStates marks a block to be fetched again, so a good join must leave none.
    QVERIFY(record->blockStates.isEmpty());
    // Every block was there and is joined: the download's directory has done its work.
    QVERIFY(!QFileInfo::exists(fixture_->blockDirectory(kDownloadId)));
}

void TstFilesJoiner::joinsTheIndependentWritersSet()
{
    const QString data = QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/");
    const QJsonObject expected = QJsonDocument::fromJson(readFile(data + QStringLiteral("golden_set.json"))).object();
    // A file that can't be parsed as JSON gives an empty object. Stopping here keeps the later
    // comparisons from running against empty strings.
    QVERIFY(!expected.isEmpty());
    QVERIFY(QDir().mkpath(fixture_->blockDirectory(kDownloadId)));
    for (const char *name : {"0", "1", "2"})
        QVERIFY(QFile::copy(data + QStringLiteral("golden_set/") + QLatin1String(name),
                            fixture_->blockDirectory(kDownloadId) + QLatin1Char('/') + QLatin1String(name)));
    // This set doesn't come from the fixture's receive, so the record is filled by hand. File 2
    // holds the content, which makes one block, and downloadedBlocks equal to blocksCount marks
    // the download as complete.
    auto record = std::make_shared<FileForDeviceExInternal2>();
    record->downloadId = kDownloadId;
    record->chatId = kChatId;
    record->fullAtDecryption = true;
    record->blocksCount = 1;
    record->downloadedBlocks = 1;

    const auto joiner = joinerFor(record, "device_c");
    QCOMPARE(join(*joiner), ResultSuccess);
    const QByteArray content = QByteArray::fromBase64(expected[QLatin1String("content")].toString().toLatin1());
    QCOMPARE(joiner->outputPath(), kChatDirectory + QLatin1Char('/') + expected[QLatin1String("fileName")].toString());
    QCOMPARE(fixture_->containerFile(joiner->outputPath()), content);
    QCOMPARE(record->fileSize, qint64(content.size()));
}

void TstFilesJoiner::joinsBlocksInOrder_data()
{
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<bool>("allDownloaded");
    QTest::newRow("no block: an empty file") << QList<int>() << true;
    QTest::newRow("a block of IV and tag only") << QList<int> {0} << true;
    QTest::newRow("an empty block between two") << QList<int> {5, 0, 7} << true;
    // The first block takes two pieces (kPiece bytes, then 1), the second is a single byte, and
    // the third takes three pieces, the last of 5 bytes. A joiner that carried a piece over from
    // one block to the next would give other content.
    QTest::newRow("blocks across piece bounds") << QList<int> {kPiece + 1, 1, 2 * kPiece + 5} << true;
    QList<int> most;
    // The full number of blocks the joiner accepts, at 3 bytes each to keep the row quick.
    // moreBlocksThanNumbersAreRefusedAtOnce has counts that are refused.
    for (int i = 0; i < FilesJoiner::kMaxBlocksCount; ++i)
        most << 3;
    QTest::newRow("the most blocks the numbers hold") << most << true;
    QTest::newRow("blocks still to come keep the directory") << QList<int> {4, 4} << false;
}

void TstFilesJoiner::joinsBlocksInOrder()
{
    QFETCH(QList<int>, sizes);
    QFETCH(bool, allDownloaded);
    // The content "x" is there to get a record that has a body, since an empty content leaves
    // fullAtDecryption false. writeBlocks then puts the row's own blocks in place.
    auto record = fixture_->receive(kDownloadId, "x");
    QVERIFY(record);
    const QList<QByteArray> plains = pieces(sizes);
    QVERIFY(fixture_->writeBlocks(record, plains));
    if (!allDownloaded)
        record->downloadedBlocks = record->blocksCount - 1;
    const auto joiner = joinerFor(record);

    QCOMPARE(join(*joiner), ResultSuccess);
    QCOMPARE(fixture_->containerFile(joiner->outputPath()), joined(plains));
    QCOMPARE(record->fileSize, qint64(joined(plains).size()));
    QVERIFY(record->blockStates.isEmpty());
    QCOMPARE(QFileInfo::exists(fixture_->blockDirectory(kDownloadId)), !allDownloaded);
}

void TstFilesJoiner::messageWithoutContentHasNoBody()
{
    // With no content the record has fullAtDecryption false. The headers still open and carry the
    // message text, while the body step reports ResultBodyNotExist and doesn't even make the chat
    // directory.
    auto record = fixture_->receive(kDownloadId, QByteArray());
    QVERIFY(record);
    QVERIFY(!record->fullAtDecryption);
    const auto joiner = joinerFor(record);
    QCOMPARE(joiner->parseHeaders(), ResultSuccess);
    QCOMPARE(joiner->attributes().content, QByteArray("hello"));
    QCOMPARE(joiner->parseFileBody(stop_), ResultBodyNotExist);
    QVERIFY(joiner->outputPath().isEmpty());
    QVERIFY(!fixture_->container->pathExist(kChatDirectory));
}

void TstFilesJoiner::faultyBlockIsFetchedAgain_data()
{
    QTest::addColumn<int>("cutTo"); // the faulty block's new size; -1 leaves it, -2 removes it
    QTest::addColumn<int>("flip"); // a byte to flip, counted from the end; 0 for none
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("log");
    // A block file is a 16-byte IV, the ciphertext, here 100 bytes, and a 16-byte tag, 132 bytes
    // in all. Counted from the end, flip 1 hits the last tag byte, 17 the last ciphertext byte and
    // 132 the first IV byte.
    const int whole = 16 + 100 + 16;
    QTest::newRow("missing") << -2 << 0 << int(ResultIOFailed) << "ERROR: open file failed";
    QTest::newRow("empty") << 0 << 0 << int(ResultIOFailed) << "ERROR: read iv failed";
    QTest::newRow("IV cut short") << 15 << 0 << int(ResultIOFailed) << "ERROR: read iv failed";
    QTest::newRow("IV only") << 16 << 0 << int(ResultIOFailed) << "ERROR: read mac from file failed";
    // After the IV 15 bytes are left, one too few for a tag, so this fails as a read and not as a
    // wrong tag.
    QTest::newRow("tag cut short, no payload") << 31 << 0 << int(ResultIOFailed) << "ERROR: read mac from file failed";
    // Long enough to be read, so the fault shows only in the check: bytes 16 to 31, once the start
    // of the ciphertext, now stand where the tag is read.
    QTest::newRow("IV and tag only") << 32 << 0 << int(ResultHashFailed) << "ERROR: decrypt final block failed!";
    QTest::newRow("one byte short") << whole - 1 << 0 << int(ResultHashFailed) << "ERROR: decrypt final block failed!";
    // The tag is taken from the end of the file, so one added zero byte shifts it: 15 bytes of the
    // real tag and the zero are compared.
    QTest::newRow("one byte more") << whole + 1 << 0 << int(ResultHashFailed) << "ERROR: decrypt final block failed!";
    QTest::newRow("tag changed") << -1 << 1 << int(ResultHashFailed) << "ERROR: decrypt final block failed!";
    QTest::newRow("ciphertext changed") << -1 << 17 << int(ResultHashFailed) << "ERROR: decrypt final block failed!";
    QTest::newRow("IV changed") << -1 << whole << int(ResultHashFailed) << "ERROR: decrypt final block failed!";
}

void TstFilesJoiner::faultyBlockIsFetchedAgain()
{
    QFETCH(int, cutTo);
    QFETCH(int, flip);
    QFETCH(int, result);
    QFETCH(QString, log);
    auto record = fixture_->receive(kDownloadId, "x");
    QVERIFY(record);
    // The second of three blocks is the faulty one: the first is joined and then discarded.
    QVERIFY(fixture_->writeBlocks(record, pieces({kPiece + 3, 100, 9})));
    // Content blocks are numbered from 2, so the second of the three is file 3 and the good one
    // before it is file 2.
    const QString faulty = fixture_->blockPath(kDownloadId, 3);
    QByteArray bytes = readFile(faulty);
    if (flip > 0)
        bytes[bytes.size() - flip] = char(bytes.at(bytes.size() - flip) ^ 0x40);
    // A size above the present one pads with zero bytes: 133 for a block of 132 adds one. With -1
    // the bytes go back whole, apart from a flipped one.
    if (cutTo >= 0)
        bytes = cutTo <= bytes.size() ? bytes.left(cutTo) : bytes + QByteArray(cutTo - bytes.size(), '\0');
    if (cutTo == -2)
        QVERIFY(QFile::remove(faulty));
    else
        QVERIFY(writeLocal(faulty, bytes));
    const QByteArray first = readFile(fixture_->blockPath(kDownloadId, 2));

    const auto joiner = joinerFor(record);
    QCOMPARE(joiner->parseHeaders(), ResultSuccess);
    // Made after parseHeaders, so only lines of the body step are caught. The filter rule turns
    // debug output off.
    LogCapture capture(QStringLiteral("*.debug=false"));
    QCOMPARE(int(joiner->parseFileBody(stop_)), result);

    QVERIFY2(anyLineContains(capture.lines, log), qPrintable(capture.lines.join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(faulty));
    // The default of 1 makes a lacking entry fail the comparison; value(3) alone would give 0 for
    // it as well. The size check below then shows that no other block was marked.
    QCOMPARE(record->blockStates.value(3, 1), quint16(0));
    QCOMPARE(record->blockStates.size(), 1);
    // The first block had already been written when the fault was met, so this shows that the
    // part-written file was taken away again.
    QVERIFY(fixture_->containerFiles(kChatDirectory).isEmpty());
    QVERIFY(joiner->outputPath().isEmpty());
    QCOMPARE(record->fileSize, qint64(0));
    if (result == ResultHashFailed) {
        // The rest of the download stays for the one block fetched again.
        QCOMPARE(readFile(fixture_->blockPath(kDownloadId, 2)), first);
        QVERIFY(QFileInfo::exists(fixture_->blockPath(kDownloadId, 1)));
    }
}

void TstFilesJoiner::stopKeepsTheBlocks_data()
{
    QTest::addColumn<int>("piecesBeforeStop");
    QTest::newRow("before the first piece") << 0;
    QTest::newRow("in the middle of a block") << 1;
}

void TstFilesJoiner::stopKeepsTheBlocks()
{
    QFETCH(int, piecesBeforeStop);
    auto record = fixture_->receive(kDownloadId, "x");
    QVERIFY(record);
    QVERIFY(fixture_->writeBlocks(record, pieces({3 * kPiece})));
    record->downloadedBlocks = record->blocksCount + 1; // the directory would stay in any case
    const QByteArray block = readFile(fixture_->blockPath(kDownloadId, 2));
    int written = 0;
    // Returning nullopt lets the container's own write go on, so the hook only counts here and
    // sets the flag in the middle of the join.
    fixture_->container->onWrite = [&](const QByteArray &) -> std::optional<FileResult> {
        if (++written >= piecesBeforeStop)
            stop_.storeRelaxed(1);
        return std::nullopt;
    };
    // No write has happened yet in this row, so the hook can't set the flag; it has to be up
    // before the join starts.
    if (piecesBeforeStop == 0)
        stop_.storeRelaxed(1);

    const auto joiner = joinerFor(record);
    QCOMPARE(joiner->parseHeaders(), ResultSuccess);
    LogCapture capture(QStringLiteral("*.debug=false"));
    QCOMPARE(joiner->parseFileBody(stop_), ResultIOFailed);

    // A stop isn't a fault: although the result is ResultIOFailed, nothing may be logged and no
    // block may be marked for fetching again.
    QVERIFY2(capture.lines.isEmpty(), qPrintable(capture.lines.join(QLatin1Char('\n'))));
    QCOMPARE(written, piecesBeforeStop);
    QCOMPARE(readFile(fixture_->blockPath(kDownloadId, 2)), block);
    QVERIFY(record->blockStates.isEmpty());
    QVERIFY(fixture_->containerFiles(kChatDirectory).isEmpty());
}

namespace {

// What a kill in the middle of a write leaves: the joiner's own clean-up never runs.
struct CutShort
{ };

} // namespace

void TstFilesJoiner::aJoinCutShortLeavesNothingAfterTheNextStart()
{
    auto record = fixture_->receive(kDownloadId, "x");
    QVERIFY(record);
    QVERIFY(fixture_->writeBlocks(record, pieces({3 * kPiece})));
    int written = 0;
    fixture_->container->onWrite = [&](const QByteArray &bytes) -> std::optional<FileResult> {
        // The join's note names the file; the file's second piece never comes.
        if (!bytes.startsWith(kChatDirectory.toUtf8()) && ++written == 2)
            throw CutShort();
        return std::nullopt;
    };
    const auto joiner = joinerFor(record);
    QCOMPARE(joiner->parseHeaders(), ResultSuccess);
    bool cut = false;
    try {
        joiner->parseFileBody(stop_);
    } catch (const CutShort &) {
        cut = true;
    }
    QVERIFY(cut);
    // The part-written file is still there, which proves that the clean-up below has something to
    // remove.
    QCOMPARE(fixture_->containerFiles(kChatDirectory).size(), 1);
    fixture_->container->onWrite = {};

    // Static and given just the container: after a restart no joiner object is left, so what to
    // remove has to be found in the container itself.
    FilesJoiner::removeUnfinishedJoins(*fixture_->container);
    QVERIFY(fixture_->containerFiles(kChatDirectory).isEmpty());
    QVERIFY(fixture_->containerFiles(QLatin1String(FilesJoiner::kJoinsDirectory)).isEmpty());

    // The download again, whole this time: its file stays, under its own name.
    const auto again = joinerFor(record);
    QCOMPARE(again->parseHeaders(), ResultSuccess);
    QCOMPARE(again->parseFileBody(stop_), ResultSuccess);
    // Run once more after a good join, this must leave the finished file alone. A note still
    // standing for it would get the file deleted at the next start.
    FilesJoiner::removeUnfinishedJoins(*fixture_->container);
    QCOMPARE(fixture_->containerFiles(kChatDirectory), QStringList {QStringLiteral("notes.txt")});
    QCOMPARE(fixture_->containerFile(again->outputPath()).size(), 3 * kPiece);
}

void TstFilesJoiner::failedWriteKeepsTheBlock()
{
    auto record = fixture_->receive(kDownloadId, "x");
    QVERIFY(record);
    QVERIFY(fixture_->writeBlocks(record, pieces({2 * kPiece})));
    record->downloadedBlocks = record->blocksCount + 1;
    const QByteArray block = readFile(fixture_->blockPath(kDownloadId, 2));
    int written = 0;
    fixture_->container->onWrite = [&](const QByteArray &) -> std::optional<FileResult> {
        // The second write fails and the others go through. The fault lies in the container and
        // not in the block, so the block must stay as it was and not be marked.
        return ++written == 2 ? std::optional<FileResult>(FileFailure) : std::nullopt;
    };
    const auto joiner = joinerFor(record);
    QCOMPARE(joiner->parseHeaders(), ResultSuccess);
    LogCapture capture(QStringLiteral("*.debug=false"));
    QCOMPARE(joiner->parseFileBody(stop_), ResultIOFailed);

    QVERIFY(anyLineContains(capture.lines, QStringLiteral("ERROR: write failed")));
    QCOMPARE(readFile(fixture_->blockPath(kDownloadId, 2)), block);
    QVERIFY(record->blockStates.isEmpty());
    QVERIFY(fixture_->containerFiles(kChatDirectory).isEmpty());
}

void TstFilesJoiner::takenNameGivesAnotherName()
{
    auto record = fixture_->receive(kDownloadId, "new content");
    QVERIFY(record);
    const QString taken = kChatDirectory + QStringLiteral("/notes.txt");
    {
        // The scope closes and releases the earlier file before the join looks for a free name.
        auto file = fixture_->container->getFileDescriptor(taken);
        QCOMPARE(file->open(FileOpenWrite), FileSuccess);
        QCOMPARE(file->write("old"), FileSuccess);
        file->close();
    }
    const auto joiner = joinerFor(record);
    QCOMPARE(join(*joiner), ResultSuccess);
    // Which other name is chosen is left open; it must be in the same directory, and the earlier
    // file must keep its content.
    QVERIFY(joiner->outputPath() != taken);
    QCOMPARE(QFileInfo(joiner->outputPath()).path(), kChatDirectory);
    QCOMPARE(fixture_->containerFile(joiner->outputPath()), QByteArray("new content"));
    QCOMPARE(fixture_->containerFile(taken), QByteArray("old"));
}

void TstFilesJoiner::namesStayInTheChatDirectory_data()
{
    QTest::addColumn<QByteArray>("senderName");
    QTest::addColumn<QString>("subPath");
    QTest::addColumn<QString>("recordName");
    QTest::addColumn<QString>("path"); // empty when the join is refused

    // Adds a row with the expected path under the chat directory. A null path gives an empty
    // string, which the test reads as a refusal.
    const auto row = [](const char *name, const QByteArray &senderName, const char *subPath, const char *recordName,
                        const char *path) {
        const QString inChat = path ? kChatDirectory + QLatin1String(path) : QString();
        QTest::newRow(name) << senderName << QString::fromLatin1(subPath) << QString::fromLatin1(recordName) << inChat;
    };
    const QByteArray fallback = "/" + QByteArray(FilesJoiner::kFallbackFileName);
    // A sender's name is cut down to its last component, with backslashes counted as separators,
    // and never refused: "../x" becomes x. Where nothing usable is left, the fallback name is
    // used.
    row("sender: parent and name", "../x", "", "", "/x");
    row("sender: directory and name", "a/b", "", "", "/b");
    row("sender: absolute", "/etc", "", "", "/etc");
    row("sender: backslashes", "..\\..\\win.ini", "", "", "/win.ini");
    row("sender: ..", "..", "", "", fallback.constData());
    row("sender: .", ".", "", "", fallback.constData());
    row("sender: empty", "", "", "", fallback.constData());
    row("sender: a directory only", "dir/", "", "", fallback.constData());
    // The length is given because the array would otherwise end at the NUL: 2 letters, the NUL and
    // 8 more characters make 11.
    row("sender: NUL ends the name", QByteArray("ab\0/../../x", 11), "", "", "/ab");
    row("sender: control characters", "a\x01\tb\x7f.txt", "", "", "/ab.txt");
    const QByteArray longName = QByteArray(296, 'n') + ".pdf";
    row("sender: 300 characters", longName, "", "", ("/" + longName).constData());
    // A name in the record goes before the sender's. Unlike the sender's it isn't cut down: a name
    // with a directory in it or ".." refuses the join.
    row("record: own name as given", "../x", "", "report.pdf", "/report.pdf");
    // The sub path is appended as plain text, so /.chats/42 and x give /.chats/42x/n, a directory
    // beside the chat's and still under /.chats.
    row("record: sub path without separator", "n", "x", "", "x/n");
    row("record: sub directory", "n", "/sub", "", "/sub/n");
    row("record: name leaving the directory", "n", "", "../x", nullptr);
    row("record: name with a directory", "n", "", "a/b", nullptr);
    row("record: name ..", "n", "", "..", nullptr);
    // /.chats/42/../../etc resolves to /etc, above the chats directory, so the join is refused.
    row("record: sub path leaving the chats", "n", "/../../etc", "", nullptr);
}

void TstFilesJoiner::namesStayInTheChatDirectory()
{
    QFETCH(QByteArray, senderName);
    QFETCH(QString, subPath);
    QFETCH(QString, recordName);
    QFETCH(QString, path);
    auto record = fixture_->receive(kDownloadId, "content", senderName);
    QVERIFY(record);
    record->extraText1 = subPath;
    record->extraText2 = recordName;
    const auto joiner = joinerFor(record);
    QCOMPARE(joiner->parseHeaders(), ResultSuccess);
    // The attributes keep the name exactly as it was sent; the cutting down applies to the output
    // path alone.
    QCOMPARE(joiner->attributes().fileName, senderName);
    if (path.isEmpty()) {
        QCOMPARE(joiner->parseFileBody(stop_), ResultIOFailed);
        QVERIFY(joiner->outputPath().isEmpty());
        // Refused before anything was made: no file, and no directory in or out of the chats root.
        QCOMPARE(fixture_->containerFiles(QStringLiteral("/")),
                 QStringList({QStringLiteral(".chats"), QStringLiteral("outbox")}));
        QVERIFY(fixture_->containerFiles(kChatsRoot).isEmpty());
        return;
    }
    QCOMPARE(joiner->parseFileBody(stop_), ResultSuccess);
    QCOMPARE(joiner->outputPath(), path);
    QCOMPARE(fixture_->containerFile(path), QByteArray("content"));
    // The record keeps what the service gave it.
    QCOMPARE(record->extraText1, subPath);
    QCOMPARE(record->extraText2, recordName);
}

void TstFilesJoiner::moreBlocksThanNumbersAreRefusedAtOnce_data()
{
    QTest::addColumn<int>("blocksCount");
    QTest::newRow("254") << 254;
    // An 8-bit counter goes from 255 back to 0, so a check against a last number of 255 or more
    // would hold for good. The count has to be refused before the loop starts.
    QTest::newRow("255: the loop would never end in 8 bits") << 255;
    QTest::newRow("65535") << 65535;
}

void TstFilesJoiner::moreBlocksThanNumbersAreRefusedAtOnce()
{
    QFETCH(int, blocksCount);
    auto record = fixture_->receive(kDownloadId, "x");
    QVERIFY(record);
    record->blocksCount = quint16(blocksCount);
    record->downloadedBlocks = 0;
    const QByteArray block = readFile(fixture_->blockPath(kDownloadId, 2));
    int written = 0;
    fixture_->container->onWrite = [&](const QByteArray &) -> std::optional<FileResult> {
        ++written;
        return std::nullopt;
    };
    const auto joiner = joinerFor(record);
    QCOMPARE(joiner->parseHeaders(), ResultSuccess);
    QCOMPARE(joiner->parseFileBody(stop_), ResultParseFailed);
    // No write, no directory and no marked block: the refusal comes before any work, and the block
    // on disk stays as it was.
    QCOMPARE(written, 0);
    QVERIFY(!fixture_->container->pathExist(kChatDirectory));
    QVERIFY(record->blockStates.isEmpty());
    QCOMPARE(readFile(fixture_->blockPath(kDownloadId, 2)), block);
}

void TstFilesJoiner::blockAbove4GiBIsReadInWholePieces()
{
    auto record = fixture_->receive(kDownloadId, "x");
    QVERIFY(record);
    // A sparse block: 32-bit arithmetic would see a payload of 16 bytes and read just that.
    const qint64 payload = (qint64(1) << 32) + 16;
    {
        QFile block(fixture_->blockPath(kDownloadId, 2));
        QVERIFY(block.resize(payload + 32));
    }
    QList<int> writes;
    fixture_->container->onWrite = [&](const QByteArray &data) -> std::optional<FileResult> {
        writes << data.size();
        if (writes.size() == 3)
            stop_.storeRelaxed(1);
        // A result in place of nullopt stands in for the write, so the pieces are counted without
        // being stored.
        return FileSuccess;
    };
    const auto joiner = joinerFor(record);
    QCOMPARE(joiner->parseHeaders(), ResultSuccess);
    // The stop after the third piece ends the join long before the tag is reached. The block has
    // no valid tag, so reading on to the end would give ResultHashFailed instead.
    QCOMPARE(joiner->parseFileBody(stop_), ResultIOFailed);
    QCOMPARE(writes, QList<int>({kPiece, kPiece, kPiece}));
}

// The class is declared in a .cpp file, so its moc code has to be included here, after the full
// class definition.
ZORBEL_TEST(TstFilesJoiner)
#include "tst_files_joiner.moc"
