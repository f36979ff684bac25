#include "../storages/container_database_fixture.h"
#include "log_capture.h"
#include "test_registry.h"

#include "core/api/messages/file_splitter.h"
#include "core/api/messages/header_processor.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/utils/crypto/x509_utils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using namespace CoreApi;
using namespace CoreApi::ApiV2;

namespace {

const QString kContentPath = QStringLiteral("/chat/content.bin");
// ScriptedContainer answers for this path once a script is set; the file does not exist in the
// container.
const QString kUnreadablePath = QStringLiteral("/chat/unreadable.bin");
constexpr qint64 kLocalChatId = 7;

QString dataPath(const QString &name)
{
    // Literals are joined at compile time, so ZORBEL_SOURCE_DIR has to be defined as a string
    // literal.
    return QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/") + name;
}

// An unreadable file and an empty one both give an empty array. Where that matters, the directory
// listing or the sizes are checked as well.
QByteArray splitterReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Repeatable bytes without a short period: unsigned arithmetic wraps at 32 bits, and the top byte
// is taken because the low bits of such a generator repeat quickly. The same size gives the same
// content, and a shorter pattern is the start of a longer one.
QByteArray splitterPattern(qint64 size)
{
    QByteArray bytes(int(size), Qt::Uninitialized);
    quint32 x = 0x2545f491u;
    for (char &byte : bytes) {
        x = x * 1664525u + 1013904223u;
        byte = char(x >> 24);
    }
    return bytes;
}

// XORs the last 16 bytes of every file, its tag. The start value is sixteen '0' characters, 0x30,
// not zero bytes: tags beginning with 01 and 02 give 30 ^ 01 ^ 02 = 33. macXor() is compared with
// this, so the start value has to be the same there. Each file must hold at least 16 bytes.
QByteArray xorTags(const QList<QByteArray> &files)
{
    QByteArray mac(16, '0');
    for (const QByteArray &file : files)
        for (int i = 0; i < 16; ++i)
            mac[i] = char(mac.at(i) ^ file.at(file.size() - 16 + i));
    return mac;
}

// A content file that claims `size` bytes, hands out `delivered` of them in pieces and then ends
// with `ending`: a source that breaks off, or one too large to read for real.
class ScriptedFile : public FileGeneratedInterface
{
public:
    // size and delivered are independent: size() reports the first, read() runs out after the
    // second. That lets a test claim more than 4 GiB and hand out a few pieces.
    ScriptedFile(qint64 size, qint64 delivered, FileResult ending) : size_(size), left_(delivered), ending_(ending) { }
    FileResult open(FileOpenMode) override
    {
        open_ = true;
        return FileSuccess;
    }
    FileResult openForWriteWithUniqueName() override { return FileFailure; }
    FileResult close() override
    {
        open_ = false;
        return FileSuccess;
    }
    FileResult seek(qint64) override { return FileFailure; }
    FileInt64Result pos() const override { return {FileFailure, 0}; }
    // True once the delivered bytes are used up, even if the next read is scripted to fail.
    bool atEnd() const override { return left_ == 0; }
    FileInt64Result size() const override { return {FileSuccess, size_}; }
    FileByteArrayResult read(int maximum) override
    {
        // The ending is repeated on every further read, so a caller that tries again gets the same
        // answer.
        if (left_ == 0)
            return {ending_, {}};
        // The smaller of the two is at most maximum, an int, so the narrowing below loses nothing.
        const qint64 count = std::min<qint64>(maximum, left_);
        left_ -= count;
        return {FileSuccess, QByteArray(int(count), 'x')};
    }
    FileResult write(const QByteArray &) override { return FileFailure; }
    QString fileName() const override { return kUnreadablePath; }
    QString fileType() const override { return {}; }
    void setFileType(const QString &) override { }
    void setFileInitiator(qint64) override { }
    bool isOpen() const override { return open_; }
    FileOpenMode openMode() const override { return FileOpenRead; }

private:
    qint64 size_;
    qint64 left_;
    FileResult ending_;
    bool open_ = false;
};

// The real container, but the scripted file stands for one path.
class ScriptedContainer : public CryptoContainer
{
public:
    using CryptoContainer::CryptoContainer;
    std::unique_ptr<FileGeneratedInterface> getFileDescriptor(const QString &path) override
    {
        // Hands out a copy of the script, so each descriptor starts with the full number of
        // deliverable bytes and the script itself is not used up.
        if (path == kUnreadablePath && scripted)
            return std::make_unique<ScriptedFile>(*scripted);
        return CryptoContainer::getFileDescriptor(path);
    }
    // Empty by default, in which case every path goes to the real container.
    std::optional<ScriptedFile> scripted;
};

} // namespace

class TstFileSplitter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitsMessageIntoItsFileSet_data();
    void splitsMessageIntoItsFileSet();
    void reusesCachedSetByteForByte();
    void reEncryptionChangesOnlyTheHeaderHash();
    void stopBeforeFirstPieceFailsTheSplit();
    void contentThatEndsEarlyFailsTheSplit_data();
    void contentThatEndsEarlyFailsTheSplit();
    void sizesAbove4GiBKeepWholePieces();
    void contentOverOneStreamIsRefused();
    void independentReaderRefusesAFaultySet_data();
    void independentReaderRefusesAFaultySet();
    void pieceLengthIn64Bits_data();
    void pieceLengthIn64Bits();

private:
    std::shared_ptr<PendingUpload> makeUpload(const QString &filePath, const QString &name) const;
    bool writeContent(const QByteArray &content);
    // The independent reader's verdict on a block directory; empty when it accepts the set.
    QString pythonFindings(const QString &blocksPath, const QByteArray &content, const QByteArray &macXor,
                           const QByteArray &contentHash);
    bool split(FileSplitter &splitter);

    // Created once for the test object: rows of one test use the same upload name and so the same
    // block directory.
    QTemporaryDir disk_;
    std::unique_ptr<QTemporaryDir> containerDir_;
    std::shared_ptr<ScriptedContainer> container_;
    // Passed to makeBlocksFromFile as the stop flag. It stays 0, which lets the split run;
    // stopBeforeFirstPieceFailsTheSplit passes a flag of its own set to 1.
    QAtomicInt running_ {0};
};

// Qt Test calls this before each test function and each data row, so neither content nor a script
// carries over from the row before.
void TstFileSplitter::init()
{
    containerDir_ = std::make_unique<QTemporaryDir>();
    const QString path = containerDir_->filePath(QStringLiteral("container.bin"));
    container_ = std::make_shared<ScriptedContainer>(nullptr, nullptr, path);
    container_->createContainer(path, QStringLiteral("pw"), 4 << 20);
    QVERIFY(container_->isOpen());
    // Both content paths lie in this directory.
    QVERIFY(container_->createDirectory(QStringLiteral("/chat")));
}

// The database is closed and the container released before the temporary directory goes, because
// that directory holds the container's file.
void TstFileSplitter::cleanup()
{
    container_->closeDB();
    container_.reset();
    containerDir_.reset();
}

// The receiving side has two known certificates, device_b and device_c, so that the re-encryption
// test can take one away and still have a reader.
std::shared_ptr<PendingUpload> TstFileSplitter::makeUpload(const QString &filePath, const QString &name) const
{
    auto upload = std::make_shared<PendingUpload>();
    upload->filePath = filePath;
    upload->blocksPath = disk_.filePath(QStringLiteral("uploads/") + name);
    upload->attributes.fileName = "notes.txt";
    upload->attributes.mimeType = "text/plain";
    upload->attributes.senderDisplayName = "Alice";
    upload->attributes.content = "hello";
    upload->attributes.localChatId = kLocalChatId;
    // With 0 here, the check that certificatesInfo.chatId equals kLocalChatId shows that the local
    // id was used.
    upload->attributes.chatId = 0; // a single chat has no chat id on the server
    upload->destination.senderHash = QCryptographicHash::hash("alice", QCryptographicHash::Sha256);
    upload->destination.receivers = {QCryptographicHash::hash("bob", QCryptographicHash::Sha256)};
    upload->destination.ownCerts
        = {makeSharedX509(splitterReadFile(dataPath(QStringLiteral("certs/device_a_cert.pem"))))};
    upload->certificatesInfo.knownCertificates
        = {splitterReadFile(dataPath(QStringLiteral("certs/device_b_cert.pem"))),
           splitterReadFile(dataPath(QStringLiteral("certs/device_c_cert.pem")))};
    return upload;
}

bool TstFileSplitter::writeContent(const QByteArray &content)
{
    auto file = container_->getFileDescriptor(kContentPath);
    // Opening for writing creates the file, so empty content needs no write and still leaves a
    // file to split.
    return file->open(FileOpenWrite) == FileSuccess && (content.isEmpty() || file->write(content) == FileSuccess)
        && file->close() == FileSuccess;
}

// Block "1" starts with the hash of "0", so the public header comes first. The && chain stops at
// the first step that fails.
bool TstFileSplitter::split(FileSplitter &splitter)
{
    return splitter.makePublicHeader() && splitter.makeEncryptedHeader() && splitter.makeBlocksFromFile(running_);
}

QString TstFileSplitter::pythonFindings(const QString &blocksPath, const QByteArray &content, const QByteArray &macXor,
                                        const QByteArray &contentHash)
{
    const QString contentFile = disk_.filePath(QStringLiteral("expected-content"));
    QFile out(contentFile);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
        return QStringLiteral("content not written");
    // Closed before the reader starts, so that buffered bytes are in the file it opens.
    out.close();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {dataPath(QStringLiteral("message_set.py")), QStringLiteral("check"), blocksPath,
                  QStringLiteral("--content"), contentFile, QStringLiteral("--mac-xor"),
                  QString::fromLatin1(macXor.toHex()), QStringLiteral("--content-hash"),
                  QString::fromLatin1(contentHash.toHex())});
    // Also taken when python3 cannot be started, since waitForFinished then returns false as well.
    if (!python.waitForFinished(60000))
        return QStringLiteral("the reader did not finish");
    const QByteArray verdict = python.readAllStandardOutput();
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString::fromUtf8(verdict + python.readAllStandardError());
    return {};
}

void TstFileSplitter::splitsMessageIntoItsFileSet_data()
{
    QTest::addColumn<qint64>("size");
    QTest::newRow("one byte") << qint64(1);
    QTest::newRow("a piece less one") << qint64(FileSplitter::kPieceSize - 1);
    // The content ends with a piece: the tag follows it, and the read after it finds the end.
    QTest::newRow("exactly a piece") << qint64(FileSplitter::kPieceSize);
    QTest::newRow("a piece and one byte") << qint64(FileSplitter::kPieceSize + 1);
    QTest::newRow("three pieces and some") << qint64(3 * FileSplitter::kPieceSize + 5);
    // No content still gives a file "2" of 32 bytes, IV and tag. blocksCount() is 0 and getIndex()
    // stays at "2".
    QTest::newRow("empty") << qint64(0);
}

void TstFileSplitter::splitsMessageIntoItsFileSet()
{
    QFETCH(qint64, size);
    const QByteArray content = splitterPattern(size);
    QVERIFY(writeContent(content));
    auto upload = makeUpload(kContentPath, QStringLiteral("split"));
    FileSplitter splitter(container_, upload, FileSplitter::ClearBlocks);
    QVERIFY(split(splitter));

    const QString dir = upload->blocksPath;
    const QByteArray zero = splitterReadFile(dir + QStringLiteral("/0"));
    const QByteArray one = splitterReadFile(dir + QStringLiteral("/1"));
    const QByteArray two = splitterReadFile(dir + QStringLiteral("/2"));
    // Compares the whole listing, so a missing block and a surplus one such as "3" both fail.
    QCOMPARE(QDir(dir).entryList(QDir::Files),
             (QStringList {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(zero, upload->certificatesInfo.encodedPublicHeader);
    QCOMPARE(upload->headerHash, QCryptographicHash::hash(zero, QCryptographicHash::Sha256));
    QCOMPARE(one.left(32), upload->headerHash);
    // The size recorded for the encrypted header leaves out its 16-byte tag.
    QCOMPARE(upload->encryptedHeaderSize, qint64(one.size() - 16));
    // 16 bytes of IV before the ciphertext and 16 of tag after it: one byte of content gives a
    // file of 33. encryptedSize() counts the content alone.
    QCOMPARE(qint64(two.size()), size + 32);
    QCOMPARE(splitter.encryptedSize(), quint64(size));
    QCOMPARE(splitter.blocksCount(), quint16(size > 0 ? 1 : 0));
    // After a finished content block the index has moved on to the next name, "3".
    QCOMPARE(splitter.getIndex(), size > 0 ? QStringLiteral("3") : QStringLiteral("2"));
    // The hash covers the file as stored, IV and tag included, not the plain content.
    QCOMPARE(splitter.contentHash(), QCryptographicHash::hash(two, QCryptographicHash::Sha256));
    QCOMPARE(splitter.macXor(), xorTags({one, two}));
    // Kept under the local chat, the set is reusable for the chat's next message.
    QCOMPARE(upload->certificatesInfo.chatId, kLocalChatId);
    QVERIFY(upload->certificatesInfo.isValid());
    QCOMPARE(pythonFindings(dir, content, splitter.macXor(), splitter.contentHash()), QString());
}

void TstFileSplitter::reusesCachedSetByteForByte()
{
    const QByteArray content = splitterPattern(1000);
    QVERIFY(writeContent(content));
    auto first = makeUpload(kContentPath, QStringLiteral("first"));
    FileSplitter firstSplitter(container_, first, FileSplitter::ClearBlocks);
    QVERIFY(split(firstSplitter));

    auto second = makeUpload(kContentPath, QStringLiteral("second"));
    // Handing over the first message's certificate data is what makes the splitter reuse the
    // header and key instead of making new ones.
    second->certificatesInfo = first->certificatesInfo;
    FileSplitter secondSplitter(container_, second, FileSplitter::ClearBlocks);
    QVERIFY(split(secondSplitter));

    QCOMPARE(splitterReadFile(second->blocksPath + QStringLiteral("/0")),
             splitterReadFile(first->blocksPath + QStringLiteral("/0")));
    QCOMPARE(second->certificatesInfo.key, first->certificatesInfo.key);
    QCOMPARE(second->certificatesInfo.aad, first->certificatesInfo.aad);
    // Fresh IVs all the same.
    QVERIFY(splitterReadFile(second->blocksPath + QStringLiteral("/2")).left(16)
            != splitterReadFile(first->blocksPath + QStringLiteral("/2")).left(16));
    // The reader unwraps the kept header: "1" and "2" must be under the kept key to verify.
    QCOMPARE(pythonFindings(second->blocksPath, content, secondSplitter.macXor(), secondSplitter.contentHash()),
             QString());
}

void TstFileSplitter::reEncryptionChangesOnlyTheHeaderHash()
{
    const QByteArray content = splitterPattern(5000);
    QVERIFY(writeContent(content));
    auto upload = makeUpload(kContentPath, QStringLiteral("rewrite"));
    QByteArray macXor;
    QByteArray contentHash;
    {
        // The inner scope ends the first splitter before its files are read and rewritten. Its tag
        // XOR and content hash are copied out, because the reader needs them at the end.
        FileSplitter splitter(container_, upload, FileSplitter::ClearBlocks);
        QVERIFY(split(splitter));
        macXor = splitter.macXor();
        contentHash = splitter.contentHash();
    }
    const QString dir = upload->blocksPath;
    const QByteArray oneBefore = splitterReadFile(dir + QStringLiteral("/1"));
    const QByteArray twoBefore = splitterReadFile(dir + QStringLiteral("/2"));

    // The receiver lost a device: a new header for the same key, as the encryptor task makes it.
    upload->certificatesInfo.knownCertificates.removeLast();
    // Keeping key and AAD is what allows "1" and "2" to stay as they are; under a new key both
    // would have to be encrypted again.
    MessageEncryptor sameKey;
    QVERIFY(sameKey.setEncryptionParams({upload->certificatesInfo.key, upload->certificatesInfo.aad}));
    QVERIFY(HeaderProcessor::createPublicHeader(sameKey, upload));

    // KeepBlocks, because the content is not split again here and "1" and "2" of the first split
    // are still needed.
    FileSplitter rewriter(container_, upload, FileSplitter::KeepBlocks);
    QVERIFY(rewriter.makePublicHeader());
    QVERIFY(rewriter.fixupEncryptedHeader());

    const QByteArray zero = splitterReadFile(dir + QStringLiteral("/0"));
    const QByteArray one = splitterReadFile(dir + QStringLiteral("/1"));
    QCOMPARE(zero, upload->certificatesInfo.encodedPublicHeader);
    QCOMPARE(one.left(32), QCryptographicHash::hash(zero, QCryptographicHash::Sha256));
    // Shows that the header really changed; with an unchanged header the other checks would pass
    // without any rewrite.
    QVERIFY(one.left(32) != oneBefore.left(32));
    // Only the leading hash is replaced. IV, ciphertext and tag stay, and the reader still accepts
    // them, so the tag does not cover the hash.
    QCOMPARE(one.mid(32), oneBefore.mid(32));
    QCOMPARE(splitterReadFile(dir + QStringLiteral("/2")), twoBefore);
    // The tags and the content hash of the first split stay those of the set.
    QCOMPARE(pythonFindings(dir, content, macXor, contentHash), QString());
}

void TstFileSplitter::stopBeforeFirstPieceFailsTheSplit()
{
    QVERIFY(writeContent(splitterPattern(3 * FileSplitter::kPieceSize)));
    auto upload = makeUpload(kContentPath, QStringLiteral("stopped"));
    FileSplitter splitter(container_, upload, FileSplitter::ClearBlocks);
    QVERIFY(splitter.makePublicHeader() && splitter.makeEncryptedHeader());
    // Set before the call, so the splitter meets the stop before it has encrypted a byte.
    QAtomicInt stop(1);
    LogCapture log(QStringLiteral("c.files.ap.critical=true"));
    QVERIFY(!splitter.makeBlocksFromFile(stop));
    // The lines are joined first, so this looks for a part of the text; contains() on the list
    // itself would ask for a whole line.
    QVERIFY(log.lines.join(QLatin1Char('\n')).contains(QLatin1String("ERROR: split failed")));
    QCOMPARE(splitter.encryptedSize(), quint64(0));
}

void TstFileSplitter::contentThatEndsEarlyFailsTheSplit_data()
{
    QTest::addColumn<qint64>("delivered");
    QTest::addColumn<int>("ending");
    // The source claims three pieces in every row. The rows differ in how far it gets, and in
    // whether it stops with an error or with a plain end of file.
    QTest::newRow("read error after a piece") << qint64(FileSplitter::kPieceSize) << int(FileFailure);
    QTest::newRow("end of file before the size") << qint64(FileSplitter::kPieceSize + 7) << int(FileEndOfFile);
    QTest::newRow("read error at once") << qint64(0) << int(FileFailure);
}

void TstFileSplitter::contentThatEndsEarlyFailsTheSplit()
{
    QFETCH(qint64, delivered);
    QFETCH(int, ending);
    container_->scripted.emplace(3 * FileSplitter::kPieceSize, delivered, FileResult(ending));
    auto upload = makeUpload(kUnreadablePath, QStringLiteral("broken"));
    FileSplitter splitter(container_, upload, FileSplitter::ClearBlocks);
    QVERIFY(splitter.makePublicHeader() && splitter.makeEncryptedHeader());
    LogCapture log(QStringLiteral("c.files.ap.critical=true"));
    QVERIFY(!splitter.makeBlocksFromFile(running_));
    QVERIFY(log.lines.join(QLatin1Char('\n')).contains(QLatin1String("ERROR: split failed")));
    // Counts the bytes encrypted before the source broke off, for example one piece and 7 bytes in
    // the second row.
    QCOMPARE(splitter.encryptedSize(), quint64(delivered));
    // No tag was written for a content that was not read whole.
    QCOMPARE(splitter.getIndex(), QStringLiteral("2"));
}

void TstFileSplitter::sizesAbove4GiBKeepWholePieces()
{
    // 32-bit piece arithmetic would see a block of 48 bytes here and write a few bytes a piece.
    const qint64 size = (qint64(1) << 32) + 16;
    // Three pieces are enough to show the piece length; the failure then ends the split without 4
    // GiB being written.
    container_->scripted.emplace(size, 3 * FileSplitter::kPieceSize, FileFailure);
    auto upload = makeUpload(kUnreadablePath, QStringLiteral("large"));
    {
        FileSplitter splitter(container_, upload, FileSplitter::ClearBlocks);
        QVERIFY(splitter.makePublicHeader() && splitter.makeEncryptedHeader());
        QVERIFY(!splitter.makeBlocksFromFile(running_));
        QCOMPARE(splitter.blocksCount(), quint16(1));
        QCOMPARE(splitter.encryptedSize(), quint64(3 * FileSplitter::kPieceSize));
    }
    // The IV and three whole pieces, with no tag after them. Read after the splitter is gone, so
    // that nothing it wrote is still held back.
    QCOMPARE(QFileInfo(upload->blocksPath + QStringLiteral("/2")).size(), qint64(16 + 3 * FileSplitter::kPieceSize));
    QVERIFY(!QFileInfo::exists(upload->blocksPath + QStringLiteral("/3")));
}

void TstFileSplitter::contentOverOneStreamIsRefused()
{
    // One byte over the limit. The script would deliver a piece, so an encryptedSize() of 0 shows
    // that the refusal comes from the claimed size, before any content is encrypted.
    container_->scripted.emplace(MessageEncryptor::kMaxStreamBytes + 1, FileSplitter::kPieceSize, FileEndOfFile);
    auto upload = makeUpload(kUnreadablePath, QStringLiteral("huge"));
    FileSplitter splitter(container_, upload, FileSplitter::ClearBlocks);
    QVERIFY(splitter.makePublicHeader() && splitter.makeEncryptedHeader());
    QVERIFY(!splitter.makeBlocksFromFile(running_));
    QCOMPARE(splitter.encryptedSize(), quint64(0));
    QVERIFY(!QFileInfo::exists(upload->blocksPath + QStringLiteral("/2")));
}

void TstFileSplitter::independentReaderRefusesAFaultySet_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("finding");
    // Offset 20 is past the 16 bytes of IV, at byte 4 of the ciphertext.
    QTest::newRow("content ciphertext") << QStringLiteral("2") << 20 << QStringLiteral("InvalidTag");
    QTest::newRow("header hash in 1") << QStringLiteral("1") << 0 << QStringLiteral("does not begin with the hash");
    // -1 is the last byte of the file, which lies in a key entry, so that entry no longer yields
    // the same key as the others.
    QTest::newRow("an entry of 0") << QStringLiteral("0") << -1 << QStringLiteral("unwrap to different keys");
    QTest::newRow("content differs") << QString() << 0 << QStringLiteral("content differs");
}

// The checks above lean on the reader: it must see each kind of fault.
void TstFileSplitter::independentReaderRefusesAFaultySet()
{
    QFETCH(QString, file);
    QFETCH(int, offset);
    QFETCH(QString, finding);
    const QByteArray content = splitterPattern(300);
    QVERIFY(writeContent(content));
    auto upload = makeUpload(kContentPath, QStringLiteral("faulty"));
    FileSplitter splitter(container_, upload, FileSplitter::ClearBlocks);
    QVERIFY(split(splitter));
    QByteArray expected = content;
    // In the row without a file the set stays intact and the expected content is changed instead,
    // in the lowest bit of its first byte.
    if (file.isEmpty()) {
        expected[0] = char(expected.at(0) ^ 1);
    } else {
        QFile target(upload->blocksPath + QLatin1Char('/') + file);
        QVERIFY(target.open(QIODevice::ReadWrite));
        QByteArray bytes = target.readAll();
        const int at = offset < 0 ? bytes.size() + offset : offset;
        bytes[at] = char(bytes.at(at) ^ 1);
        // The length is unchanged, so writing over the old bytes is enough. The file closes at the
        // end of this block, before the reader opens it.
        QVERIFY(target.seek(0) && target.write(bytes) == bytes.size());
    }
    const QString findings = pythonFindings(upload->blocksPath, expected, splitter.macXor(), splitter.contentHash());
    // One fault can lead to several findings, so the expected one is looked for within the whole
    // text.
    QVERIFY2(findings.contains(finding), qPrintable(findings));
}

void TstFileSplitter::pieceLengthIn64Bits_data()
{
    QTest::addColumn<qint64>("buffer");
    QTest::addColumn<qint64>("blockSize");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("length");
    const qint64 big = qint64(1) << 32;
    // The position counts from the start of the block, so content begins at 16 after the IV, and
    // the last 16 bytes are left for the tag: 42 - 16 - 16 = 10.
    QTest::newRow("small block, start") << qint64(131040) << qint64(42) << qint64(16) << qint64(10);
    // 2^32 + 16 bytes of content remain, so the buffer size sets the limit. At position 2^32 + 16
    // just 16 remain, and at 2^32 + 32 none.
    QTest::newRow("piece in a large block") << qint64(131040) << big + 48 << qint64(16) << qint64(131040);
    QTest::newRow("end of a block above 4 GiB") << qint64(131040) << big + 48 << big + 16 << qint64(16);
    QTest::newRow("block full") << qint64(131040) << big + 48 << big + 32 << qint64(0);
    // kMaxStreamBytes + 32 - 16 - (kMaxStreamBytes - 100) = 116, which is less than the buffer.
    QTest::newRow("largest stream") << qint64(131040) << MessageEncryptor::kMaxStreamBytes + 32
                                    << MessageEncryptor::kMaxStreamBytes - 100 << qint64(116);
}

void TstFileSplitter::pieceLengthIn64Bits()
{
    QFETCH(qint64, buffer);
    QFETCH(qint64, blockSize);
    QFETCH(qint64, position);
    QFETCH(qint64, length);
    QCOMPARE(FileSplitter::pieceLength(buffer, blockSize, position), length);
}

ZORBEL_TEST(TstFileSplitter)
#include "tst_file_splitter.moc"
