/*
 * Runs MessageEncryptorTask jobs on a crypto thread against a real container and judges them by
 * the block files, the PendingUpload record and a separate Python reader. Block "0" is the public
 * header, "1" starts with the hash of "0" and holds the encrypted header, and "2" holds the
 * content, if there is any. runSplit() and runReencryption() post one job and wait for its queued
 * answer. The upload record is shared with the running job, so a test can request a stop through
 * its state. Faults are brought in by a container hook and a log handler.
 */
#include "fake_errors_reports_api.h"
#include "message_crypto_fixture.h"
#include "message_task_fixture.h"
#include "test_registry.h"

#include "core/api/messages/file_splitter.h"
#include "core/api/messages/message_encryptor_task.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/file_generated_interface.h"
#include "core/utils/corethread.h"
#include "core/utils/make_shared_delete_later.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <optional>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace message_task_test;
using namespace message_crypto_test;
using Result = MessageSendReceiverApiInterface::Result;

namespace {

const QString kMessageEncryptorTaskContentPath = QStringLiteral("/chat/content.bin");

// What the split must leave as the upload's tag XOR: "0" repeated, each tag folded in.
QByteArray xorOfTags(const QList<QByteArray> &files)
{
    // The start value is the character '0', 0x30, and not a zero byte: with tag bytes 0x01 and
    // 0x02 the result is 0x33. Each file must have at least 16 bytes, as its last 16 are taken for
    // the tag.
    QByteArray mac(PendingUpload::kMacSize, '0');
    for (const QByteArray &file : files)
        for (int i = 0; i < mac.size(); ++i)
            mac[i] = char(mac.at(i) ^ file.at(file.size() - 16 + i));
    return mac;
}

// The real container, with a hook that runs on the job's thread as the job opens the content: the
// service's stop arriving after the job began, or the delivery of queued calls that the
// container's blocking calls may run on the waiting thread.
class EncryptorHookedContainer : public CryptoContainer
{
public:
    using CryptoContainer::CryptoContainer;
    std::unique_ptr<FileGeneratedInterface> getFileDescriptor(const QString &path) override
    {
        // The hook runs on whichever thread asks for the descriptor, before the descriptor is
        // made. writeContent() comes through here as well, so tests set the hook after they have
        // written their content.
        if (onOpen)
            onOpen();
        return CryptoContainer::getFileDescriptor(path);
    }
    std::function<void()> onOpen;
};

// Makes a block file (by default "1") unwritable at the moment the writer announces it, after "0" was written into the
// emptied block directory: a directory takes its name, or its name leads to a disk that is full, so
// it opens and takes bytes but none reach the disk.
class BlockOneTaken
{
public:
    // Directory makes the open itself fail; DiskFull lets the open succeed, so the loss shows up
    // later, when the data should reach the disk.
    enum Fault { Directory, DiskFull };

    explicit BlockOneTaken(const QString &blocksPath, Fault fault = Directory,
                           const QString &block = QStringLiteral("1"))
    {
        // The content block is opened without a word: its name is taken when "1" is announced.
        trigger_ = blocksPath + QStringLiteral("/1");
        target_ = blocksPath + QLatin1Char('/') + block;
        fault_ = fault;
        // The writer announces a file in a debug line of this category, and the handler sees the
        // line only while the category is enabled.
        QLoggingCategory::setFilterRules(QStringLiteral("c.files.ap.debug=true"));
        // Qt takes a plain function here, which has no object to refer to. That is why the paths
        // and the fault are static, and why one instance at a time can be in use.
        previous_ = qInstallMessageHandler(&BlockOneTaken::handle);
    }
    ~BlockOneTaken()
    {
        // Puts back the earlier handler and clears the filter rules, so that later tests log as
        // before.
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        // The handler runs inside the writer's logging call, so the name is taken before the
        // writer goes on to open it. The closing quote in the match keeps a path ending in "/10"
        // from passing for "/1". Messages are not passed on to the earlier handler while this one
        // is installed.
        if (!message.contains(QLatin1String("writeFile")) || !message.contains(trigger_ + QLatin1Char('"')))
            return;
        // A file cannot be opened for writing under the name of a directory. The link leads to
        // /dev/full, a Linux device that opens normally and answers writes with "no space left",
        // which buffered output may notice only when it is flushed.
        if (fault_ == Directory)
            QDir().mkpath(target_);
        else
            QFile::link(QStringLiteral("/dev/full"), target_);
    }
    static inline QString trigger_;
    static inline QString target_;
    static inline Fault fault_ = Directory;
    QtMessageHandler previous_ = nullptr;
};

} // namespace

// The crypto thread and the disk directory serve all tests of the class, while container, task and
// result lists are made anew by init(). Block directories therefore outlast a test, and tests keep
// apart by the name they give to makeUpload(). The result lists are filled through queued
// connections and so are touched on the test thread alone.
class TstMessageEncryptorTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void splitWritesTheSetAndRecordsIt_data();
    void splitWritesTheSetAndRecordsIt();
    void failedSplitReportsWhatFailed_data();
    void failedSplitReportsWhatFailed();
    void stopDuringTheSplitIsKept_data();
    void stopDuringTheSplitIsKept();
    void reencryptionPatchesOnlyTheHeaderHash();
    void reencryptionNeverMakesANewKey_data();
    void reencryptionNeverMakesANewKey();
    void newPublicHeaderNeedsTheStoredKeyAndACertificate_data();
    void newPublicHeaderNeedsTheStoredKeyAndACertificate();
    void jobsRunOneAfterAnotherInTheirOrder();
    void goneFileSystemEndsTheJobSilently_data();
    void goneFileSystemEndsTheJobSilently();
    void sharedObjectDiesOnItsOwnThread_data();
    void sharedObjectDiesOnItsOwnThread();

private:
    std::shared_ptr<PendingUpload> makeUpload(const QString &name, const QByteArray &type) const;
    bool writeContent(const QByteArray &content);
    // The one result of a job queued onto the task's thread, received through a queued
    // connection as the service receives it; -1 when none came.
    int runSplit(const std::shared_ptr<PendingUpload> &upload);
    int runReencryption(const std::shared_ptr<PendingUpload> &upload);
    // An independent reader's findings on the upload's block directory; empty when it accepts it.
    QString readerFindings(const PendingUpload &upload, const QByteArray &content);

    CryptoThread cryptoThread_;
    QTemporaryDir disk_;
    std::unique_ptr<QTemporaryDir> containerDir_;
    std::shared_ptr<EncryptorHookedContainer> container_;
    std::shared_ptr<FakeErrorsReportsApi> reports_;
    std::shared_ptr<MessageEncryptorTask> task_;
    QList<QPair<int, std::shared_ptr<PendingUpload>>> splitResults_;
    QList<QPair<int, std::shared_ptr<PendingUpload>>> reencryptResults_;
};

void TstMessageEncryptorTask::initTestCase()
{
    QVERIFY(cryptoThread_.start());
}

void TstMessageEncryptorTask::init()
{
    containerDir_ = std::make_unique<QTemporaryDir>();
    const QString path = containerDir_->filePath(QStringLiteral("container.bin"));
    // The container lives in a file of its own for each test, so content written by one test is
    // not there for the next.
    container_ = std::make_shared<EncryptorHookedContainer>(nullptr, nullptr, path);
    container_->createContainer(path, QStringLiteral("pw"), 4 << 20);
    QVERIFY(container_->isOpen());
    QVERIFY(container_->createDirectory(QStringLiteral("/chat")));
    reports_ = std::make_shared<FakeErrorsReportsApi>();
    task_ = make_shared_delete_later<MessageEncryptorTask>(
        cryptoThread_.thread(), container_, disk_.filePath(QStringLiteral("uploads")), nullptr, reports_);
    task_->setObjectName(QStringLiteral("EncryptorTask"));
    // The jobs are posted to the task's thread, so the order and thread checks below rest on the
    // task living on the crypto thread.
    QCOMPARE(task_->thread(), cryptoThread_.get());
    splitResults_.clear();
    reencryptResults_.clear();
    // Queued delivery brings the answer to the test thread, where the lists are read without a
    // lock; it arrives while a test runs its event loop.
    connect(
        task_.get(), &MessageEncryptorTask::callbackSplitResult, this,
        [this](Result result, std::shared_ptr<PendingUpload> upload) {
            splitResults_.append({int(result), upload});
        },
        Qt::QueuedConnection);
    connect(
        task_.get(), &MessageEncryptorTask::reencryptFinished, this,
        [this](Result result, std::shared_ptr<PendingUpload> upload) {
            reencryptResults_.append({int(result), upload});
        },
        Qt::QueuedConnection);
}

void TstMessageEncryptorTask::cleanup()
{
    // The task goes before the container it works on. container_ may already be null, because one
    // test drops it to see what the task does without it.
    task_.reset();
    reports_.reset();
    if (container_)
        container_->closeDB();
    container_.reset();
    containerDir_.reset();
}

void TstMessageEncryptorTask::cleanupTestCase()
{
    cryptoThread_.stop();
}

std::shared_ptr<PendingUpload> TstMessageEncryptorTask::makeUpload(const QString &name, const QByteArray &type) const
{
    // The name becomes the block directory under the task's uploads path, so a task must exist
    // when this is called. The container path is the same for each upload.
    return uploadToBob(kMessageEncryptorTaskContentPath, task_->uploadsPath() + QLatin1Char('/') + name, "photo.jpg",
                       type, "caption");
}

bool TstMessageEncryptorTask::writeContent(const QByteArray &content)
{
    auto file = container_->getFileDescriptor(kMessageEncryptorTaskContentPath);
    // Empty content skips the write: opening and closing is enough to leave an empty file, which
    // differs from having no file at all.
    return file->open(FileOpenWrite) == FileSuccess && (content.isEmpty() || file->write(content) == FileSuccess)
        && file->close() == FileSuccess;
}

int TstMessageEncryptorTask::runSplit(const std::shared_ptr<PendingUpload> &upload)
{
    // Answers add up within a test, so the count before the job shows which one is new. One more
    // than before, for this very upload, is accepted; another count or another upload gives -1.
    const int before = splitResults_.size();
    // The task lives on another thread, so the default connection type posts the call and returns
    // at once. The captured pointer keeps the upload alive until the job has run.
    QMetaObject::invokeMethod(task_.get(), [task = task_.get(), upload] { task->splitFileIntoBlocks(upload); });
    if (!QTest::qWaitFor([&] { return splitResults_.size() > before; }) || splitResults_.size() != before + 1
        || splitResults_.last().second != upload)
        return -1;
    return splitResults_.last().first;
}

int TstMessageEncryptorTask::runReencryption(const std::shared_ptr<PendingUpload> &upload)
{
    // Re-encryption answers through its own signal and list, so a split done earlier in the same
    // test does not disturb the count.
    const int before = reencryptResults_.size();
    QMetaObject::invokeMethod(task_.get(), [task = task_.get(), upload] { task->reencryptFileBlocks(upload); });
    if (!QTest::qWaitFor([&] { return reencryptResults_.size() > before; }) || reencryptResults_.size() != before + 1
        || reencryptResults_.last().second != upload)
        return -1;
    return reencryptResults_.last().first;
}

QString TstMessageEncryptorTask::readerFindings(const PendingUpload &upload, const QByteArray &content)
{
    // The tag XOR is handed to the reader in each case, to be compared with what it computes from
    // the files.
    QStringList arguments {QStringLiteral(ZORBEL_SOURCE_DIR "/tests/messages/data/message_set.py"),
                           QStringLiteral("check"), upload.blocksPath, QStringLiteral("--mac-xor"),
                           QString::fromLatin1(upload.macXor.toHex())};
    // A message without content has an empty fileHash, and the reader then gets no content
    // arguments. An empty attachment does have a hash, since its block "2" exists.
    if (!upload.fileHash.isEmpty()) {
        const QString contentFile = disk_.filePath(QStringLiteral("expected-content"));
        QFile out(contentFile);
        // The same file name serves each call, so it is cut to zero first; otherwise longer
        // content from an earlier row would leave a tail.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(content) != content.size())
            return QStringLiteral("content not written");
        out.close();
        arguments << QStringLiteral("--content") << contentFile << QStringLiteral("--content-hash")
                  << QString::fromLatin1(upload.fileHash.toHex());
    }
    QProcess python;
    python.start(QStringLiteral("python3"), arguments);
    // This is also false when python3 could not be started, so such a machine fails the test
    // instead of passing it.
    if (!python.waitForFinished(60000))
        return QStringLiteral("the reader did not finish");
    // The exit code means something only after a normal exit, so a crash is tested for separately.
    // The reader's output becomes the text shown by the failing QCOMPARE.
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString::fromUtf8(python.readAllStandardOutput() + python.readAllStandardError());
    return {};
}

void TstMessageEncryptorTask::splitWritesTheSetAndRecordsIt_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<int>("size");
    // hasContent is not the same as a size above 0: an empty attachment still gets a block "2", a
    // text message gets none. The last row passes its length, 22 + 1 + 10 = 33, because the type
    // would otherwise end at the zero byte.
    QTest::addColumn<bool>("hasContent");
    QTest::newRow("attachment of two pieces and some")
        << QByteArray("image/jpeg") << 2 * FileSplitter::kPieceSize + 77 << true;
    QTest::newRow("empty attachment") << QByteArray("image/jpeg") << 0 << true;
    QTest::newRow("text message") << QByteArray("com.zorbel.textmessage") << 0 << false;
    QTest::newRow("service message") << QByteArray("com.zorbel.service.chatrenamed") << 0 << false;
    // The type is read up to its first zero byte, as receivers read it.
    QTest::newRow("text type with bytes after a zero")
        << QByteArray("com.zorbel.textmessage\0image/jpeg", 33) << 0 << false;
}

void TstMessageEncryptorTask::splitWritesTheSetAndRecordsIt()
{
    QFETCH(QByteArray, type);
    QFETCH(int, size);
    QFETCH(bool, hasContent);
    const QByteArray content = pattern(size);
    QVERIFY(writeContent(content));
    auto upload = makeUpload(QStringLiteral("split"), type);
    task_->setStopped(false);

    QCOMPARE(runSplit(upload), int(Result::Success));

    // The explicit conversion gives QCOMPARE two values of the same type.
    QCOMPARE(PendingUpload::State(upload->state), PendingUpload::Encrypted);
    const QString dir = upload->blocksPath;
    const QByteArray one = readFile(dir + QStringLiteral("/1"));
    const QByteArray two = readFile(dir + QStringLiteral("/2"));
    if (hasContent) {
        QCOMPARE(QDir(dir).entryList(QDir::Files),
                 (QStringList {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
        // Blocks "1" and "2" end in a tag and enter the XOR; the public header "0" is left out.
        QCOMPARE(upload->macXor, xorOfTags({one, two}));
        // The hash covers the whole block file as it will be uploaded, not the plaintext.
        QCOMPARE(upload->fileHash, QCryptographicHash::hash(two, QCryptographicHash::Sha256));
        // The recorded size is the number of content bytes, without what the block file adds
        // around them, so it is 0 for an empty attachment.
        QCOMPARE(upload->encryptedSize, qint64(size));
        // The count does not follow the pieces: two full pieces and 77 bytes still give 1, and
        // empty content gives 0.
        QCOMPARE(upload->blocksCount, qint16(size > 0 ? 1 : 0));
    } else {
        // The rows use the same directory name, so a "2" left by an attachment row would be listed
        // here: the split has to empty the directory before it writes.
        QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList {QStringLiteral("0"), QStringLiteral("1")}));
        QCOMPARE(upload->macXor, xorOfTags({one}));
        QCOMPARE(upload->fileHash, QByteArray());
        QCOMPARE(upload->encryptedSize, qint64(0));
        QCOMPARE(upload->blocksCount, qint16(0));
    }
    QCOMPARE(readerFindings(*upload, content), QString());
}

void TstMessageEncryptorTask::failedSplitReportsWhatFailed_data()
{
    // A directory that cannot be made counts as an encryption error, whereas a block that cannot
    // be written or content that cannot be read counts as a file error.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::newRow("no certificate to wrap the key for")
        << QStringLiteral("no certificates") << int(Result::EncryptionError);
    QTest::newRow("block directory cannot be made") << QStringLiteral("no directory") << int(Result::EncryptionError);
    QTest::newRow("encrypted header not written") << QStringLiteral("block 1 taken") << int(Result::FileIoError);
    QTest::newRow("encrypted header lost on a full disk") << QStringLiteral("disk full") << int(Result::FileIoError);
    QTest::newRow("content lost on a full disk") << QStringLiteral("disk full, content") << int(Result::FileIoError);
    QTest::newRow("content missing in the container") << QStringLiteral("no content") << int(Result::FileIoError);
    // The flag is set when the task is made: a split nobody cleared it for does not run.
    QTest::newRow("stop flag as the task was made") << QStringLiteral("stop flag") << int(Result::FileIoError);
}

void TstMessageEncryptorTask::failedSplitReportsWhatFailed()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    // The container is new for each test, so skipping the write is enough to leave nothing under
    // the content path.
    if (fault != QLatin1String("no content"))
        QVERIFY(writeContent(pattern(5000)));
    auto upload = makeUpload(QStringLiteral("failing"), "image/jpeg");
    if (fault != QLatin1String("stop flag"))
        task_->setStopped(false);
    // Optional, so that the log handler is installed just for the faults that need it and can be
    // removed before the checks.
    std::optional<BlockOneTaken> blockOneTaken;
    if (fault == QLatin1String("no certificates")) {
        // Both lists have to go: certificates left in either of them would still give the split a
        // device to wrap the key for.
        upload->destination.ownCerts.clear();
        upload->certificatesInfo.knownCertificates.clear();
    } else if (fault == QLatin1String("no directory")) {
        // Opening creates a plain file, and no directory can be made beneath a path that is a
        // file.
        QFile plain(disk_.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        upload->blocksPath = plain.fileName() + QStringLiteral("/failing");
    } else if (fault == QLatin1String("block 1 taken")) {
        blockOneTaken.emplace(upload->blocksPath);
    } else if (fault == QLatin1String("disk full")) {
        blockOneTaken.emplace(upload->blocksPath, BlockOneTaken::DiskFull);
    } else if (fault == QLatin1String("disk full, content")) {
        blockOneTaken.emplace(upload->blocksPath, BlockOneTaken::DiskFull, QStringLiteral("2"));
    }

    QCOMPARE(runSplit(upload), result);
    if (blockOneTaken) {
        blockOneTaken.reset();
        // Block "0" is there, so the split had got past the public header and the failure belongs
        // to a later block.
        QVERIFY(QFileInfo(upload->blocksPath + QStringLiteral("/0")).isFile());
        if (fault == QLatin1String("block 1 taken"))
            QVERIFY(QFileInfo(upload->blocksPath + QStringLiteral("/1")).isDir());
    }
    // A failed split leaves the upload as it was before: still New and with no tag XOR, so it
    // cannot be taken for an encrypted one.
    QCOMPARE(PendingUpload::State(upload->state), PendingUpload::New);
    QCOMPARE(upload->macXor, QByteArray());
}

void TstMessageEncryptorTask::stopDuringTheSplitIsKept_data()
{
    QTest::addColumn<bool>("whileReading");
    QTest::newRow("stop before the job runs") << false;
    QTest::newRow("stop while the content is opened") << true;
}

void TstMessageEncryptorTask::stopDuringTheSplitIsKept()
{
    QFETCH(bool, whileReading);
    QVERIFY(writeContent(pattern(1000)));
    auto upload = makeUpload(QStringLiteral("stopped"), "image/jpeg");
    task_->setStopped(false);
    if (whileReading) {
        // The hook stays in the container until cleanup(), longer than this test's own pointer;
        // the weak pointer keeps it from prolonging the life of the upload. It sets the state on
        // the job's thread, after the split has begun.
        container_->onOpen = [weak = std::weak_ptr<PendingUpload>(upload)] {
            if (const std::shared_ptr<PendingUpload> stopping = weak.lock())
                stopping->state = PendingUpload::Stopped;
        };
    } else {
        upload->state = PendingUpload::Stopped;
    }

    // The split itself went well; what the service asked for meanwhile is what it acts on next.
    QCOMPARE(runSplit(upload), int(Result::Success));
    // A successful split normally moves the state to Encrypted. It must not overwrite Stopped,
    // whether the stop came before the job or during it, or the request would be lost.
    QCOMPARE(PendingUpload::State(upload->state), PendingUpload::Stopped);
    // The rest of the record is filled in as for any finished split: 1000 bytes give a count of 1.
    QCOMPARE(upload->blocksCount, qint16(1));
}

void TstMessageEncryptorTask::reencryptionPatchesOnlyTheHeaderHash()
{
    const QByteArray content = pattern(3000);
    QVERIFY(writeContent(content));
    auto upload = makeUpload(QStringLiteral("rewrite"), "image/jpeg");
    task_->setStopped(false);
    QCOMPARE(runSplit(upload), int(Result::Success));
    const QString dir = upload->blocksPath;
    const QByteArray zeroBefore = readFile(dir + QStringLiteral("/0"));
    const QByteArray oneBefore = readFile(dir + QStringLiteral("/1"));
    const QByteArray twoBefore = readFile(dir + QStringLiteral("/2"));
    // A copy and not a reference, because the job changes the shared record and the fields have to
    // be compared afterwards.
    const PendingUpload split = *upload;

    // The receiver's device list changed; the service prepares the header on its own thread.
    upload->certificatesInfo.knownCertificates.removeLast();
    // This wraps the stored key again and leaves the new header in the record; the files change
    // later, when the job runs.
    QVERIFY(MessageEncryptorTask::prepareNewPublicHeader(upload));
    QVERIFY(upload->certificatesInfo.encodedPublicHeader != zeroBefore);
    // The split left the state at Encrypted. Setting it back makes the check after the job show
    // what the job did and not the earlier value.
    upload->state = PendingUpload::New;

    QCOMPARE(runReencryption(upload), int(Result::Success));

    QCOMPARE(PendingUpload::State(upload->state), PendingUpload::Encrypted);
    const QByteArray zero = readFile(dir + QStringLiteral("/0"));
    const QByteArray one = readFile(dir + QStringLiteral("/1"));
    QCOMPARE(zero, upload->certificatesInfo.encodedPublicHeader);
    QCOMPARE(upload->headerHash, QCryptographicHash::hash(zero, QCryptographicHash::Sha256));
    // The first 32 bytes of "1" are the SHA-256 of "0", outside the encrypted part. They can be
    // replaced without the key, and everything from byte 32 on, including the tag, stays the same.
    QCOMPARE(one.left(32), upload->headerHash);
    QCOMPARE(one.mid(32), oneBefore.mid(32));
    QCOMPARE(readFile(dir + QStringLiteral("/2")), twoBefore);
    QCOMPARE(upload->certificatesInfo.key, split.certificatesInfo.key);
    // As no tag has changed, the XOR over the tags stays valid, and so do the hash and size of the
    // content, which was not written again.
    QCOMPARE(upload->macXor, split.macXor);
    QCOMPARE(upload->fileHash, split.fileHash);
    QCOMPARE(upload->encryptedSize, split.encryptedSize);
    QCOMPARE(upload->blocksCount, split.blocksCount);
    QCOMPARE(readerFindings(*upload, content), QString());
}

void TstMessageEncryptorTask::reencryptionNeverMakesANewKey_data()
{
    QTest::addColumn<QString>("fault");
    // Each row damages one field that the rewrite relies on: the key emptied, the time stamp set
    // to 0, or the public header shortened by its last byte.
    QTest::newRow("key lost") << QStringLiteral("key");
    QTest::newRow("no time stamp") << QStringLiteral("time");
    QTest::newRow("header cut short") << QStringLiteral("header");
}

// "1" and "2" stay under the key they were encrypted with; a set that cannot be reused must not
// make the rewrite draw a new key, which would leave the message undecryptable.
void TstMessageEncryptorTask::reencryptionNeverMakesANewKey()
{
    QFETCH(QString, fault);
    QVERIFY(writeContent(pattern(100)));
    auto upload = makeUpload(QStringLiteral("unusable"), "image/jpeg");
    task_->setStopped(false);
    QCOMPARE(runSplit(upload), int(Result::Success));
    const QByteArray zeroBefore = readFile(upload->blocksPath + QStringLiteral("/0"));
    const QByteArray oneBefore = readFile(upload->blocksPath + QStringLiteral("/1"));
    // A reference into the upload, so the damage below lands in the record that the job will read.
    CachedCertificatesInfo &set = upload->certificatesInfo;
    if (fault == QLatin1String("key"))
        set.key.clear();
    else if (fault == QLatin1String("time"))
        set.timeStamp = 0;
    else
        set.encodedPublicHeader.chop(1);
    // Taken after the damage, so the last checks show that the job neither repaired nor replaced
    // the set.
    const CachedCertificatesInfo before = set;

    QCOMPARE(runReencryption(upload), int(Result::EncryptionError));

    // Both files are unchanged, so the refusal comes before the first write; a new "0" beside an
    // old "1" would leave a hash that no longer fits.
    QCOMPARE(readFile(upload->blocksPath + QStringLiteral("/0")), zeroBefore);
    QCOMPARE(readFile(upload->blocksPath + QStringLiteral("/1")), oneBefore);
    QCOMPARE(set.key, before.key);
    QCOMPARE(set.encodedPublicHeader, before.encodedPublicHeader);
}

void TstMessageEncryptorTask::newPublicHeaderNeedsTheStoredKeyAndACertificate_data()
{
    QTest::addColumn<int>("keySize");
    QTest::addColumn<int>("aadSize");
    QTest::addColumn<bool>("certificates");
    // The first two rows are each one byte short in one field, so the key needs its 32 bytes and
    // the AAD its 16. The last row has good lengths and nobody to wrap for.
    QTest::newRow("key of 31 bytes") << 31 << 16 << true;
    QTest::newRow("AAD of 15 bytes") << 32 << 15 << true;
    QTest::newRow("no key at all") << 0 << 0 << true;
    QTest::newRow("no certificate") << 32 << 16 << false;
}

void TstMessageEncryptorTask::newPublicHeaderNeedsTheStoredKeyAndACertificate()
{
    QFETCH(int, keySize);
    QFETCH(int, aadSize);
    QFETCH(bool, certificates);
    auto upload = makeUpload(QStringLiteral("header"), "image/jpeg");
    upload->certificatesInfo.key = QByteArray(keySize, 'k');
    upload->certificatesInfo.aad = QByteArray(aadSize, 'a');
    // A marker value: a failed attempt that wrote into the record before giving up would replace
    // it.
    upload->certificatesInfo.encodedPublicHeader = "kept";
    if (!certificates) {
        upload->destination.ownCerts.clear();
        upload->certificatesInfo.knownCertificates.clear();
    }

    // The function is static and is called directly on the test thread, so its result is there at
    // once and no job is queued.
    QVERIFY(!MessageEncryptorTask::prepareNewPublicHeader(upload));
    QCOMPARE(upload->certificatesInfo.encodedPublicHeader, QByteArray("kept"));
    QVERIFY(upload->certificatesInfo.devicesInfo.isEmpty());
}

// A job's blocking calls into the container may deliver the crypto thread's queued calls while
// they wait; the jobs among them must still wait for the running one to end.
void TstMessageEncryptorTask::jobsRunOneAfterAnotherInTheirOrder()
{
    // Content of three pieces gives the attachment jobs more than one piece to work through. It is
    // written before the hook is set, so the hook does not fire on the test thread.
    QVERIFY(writeContent(pattern(3 * FileSplitter::kPieceSize)));
    // This delivers the calls posted to the crypto thread from inside the running job. Without a
    // guard in the task, the second split would start there, nested in the first.
    container_->onOpen = [] { QCoreApplication::sendPostedEvents(); };
    auto first = makeUpload(QStringLiteral("first"), "image/jpeg");
    auto second = makeUpload(QStringLiteral("second"), "image/jpeg");
    auto third = makeUpload(QStringLiteral("third"), "com.zorbel.textmessage");
    task_->setStopped(false);
    QSemaphore hold;
    // Blocks the crypto thread until all three splits are posted; otherwise the first could end
    // before the second was in the queue, and nothing would be tested.
    QMetaObject::invokeMethod(task_.get(), [&hold] { hold.acquire(); });
    for (const auto &upload : {first, second, third})
        QMetaObject::invokeMethod(task_.get(), [task = task_.get(), upload] { task->splitFileIntoBlocks(upload); });
    hold.release();

    QTRY_COMPARE(splitResults_.size(), 3);
    // A nested job would answer before the one it interrupted, so the order of the answers shows
    // whether one ran inside another.
    QCOMPARE(splitResults_.at(0).second, first);
    QCOMPARE(splitResults_.at(1).second, second);
    QCOMPARE(splitResults_.at(2).second, third);
    for (const auto &result : qAsConst(splitResults_))
        QCOMPARE(result.first, int(Result::Success));
}

void TstMessageEncryptorTask::goneFileSystemEndsTheJobSilently_data()
{
    QTest::addColumn<bool>("split");
    QTest::newRow("split") << true;
    QTest::newRow("re-encryption") << false;
}

void TstMessageEncryptorTask::goneFileSystemEndsTheJobSilently()
{
    QFETCH(bool, split);
    auto upload = makeUpload(QStringLiteral("orphan"), "image/jpeg");
    task_->setStopped(false);
    container_->closeDB();
    // This drops the test's reference to the container. The task does not hold it open, so the job
    // finds nothing to work on.
    container_.reset();

    // runSplit() and runReencryption() are no use here, as they wait for an answer and this job
    // must give none.
    QMetaObject::invokeMethod(task_.get(), [task = task_.get(), upload, split] {
        if (split)
            task->splitFileIntoBlocks(upload);
        else
            task->reencryptFileBlocks(upload);
    });
    // Jobs run in the order queued: once the marker has run, so has the job.
    QVERIFY(drain(task_.get()));

    QVERIFY(splitResults_.isEmpty());
    QVERIFY(reencryptResults_.isEmpty());
    // Not even the block directory is made, and the state stays New, so the upload can be told
    // from one that was worked on.
    QVERIFY(!QFileInfo::exists(upload->blocksPath));
    QCOMPARE(PendingUpload::State(upload->state), PendingUpload::New);
}

void TstMessageEncryptorTask::sharedObjectDiesOnItsOwnThread_data()
{
    QTest::addColumn<bool>("threadRunning");
    QTest::newRow("thread running") << true;
    QTest::newRow("thread ended") << false;
}

void TstMessageEncryptorTask::sharedObjectDiesOnItsOwnThread()
{
    QFETCH(bool, threadRunning);
    auto ended = std::make_shared<QThread>();
    const std::shared_ptr<QThread> thread = threadRunning ? std::shared_ptr<QThread>(cryptoThread_.thread()) : ended;
    if (!threadRunning) {
        ended->start();
        ended->quit();
        // The wait makes sure that the thread has really ended before the task is created for it;
        // a thread still winding down would be a different case.
        QVERIFY(ended->wait(5000));
    }
    // No job is run on this task, so an empty file system pointer is enough.
    auto task = make_shared_delete_later<MessageEncryptorTask>(thread, std::weak_ptr<FileSystemInterface>(),
                                                               QStringLiteral("uploads"));
    QCOMPARE(task->thread(), thread.get());
    // Written on the thread that destroys the task and read on the test thread, hence atomic.
    QAtomicPointer<QThread> diedOn;
    QPointer<MessageEncryptorTask> watch(task.get());
    // The direct connection makes the handler run on the thread that destroys the object, which is
    // what is being measured; a queued one would report the test thread in both rows.
    connect(
        task.get(), &QObject::destroyed, this, [&diedOn] { diedOn.storeRelease(QThread::currentThread()); },
        Qt::DirectConnection);

    task.reset();

    // On a running thread the deletion is deferred, so it may come after reset() has returned. The
    // wait also keeps diedOn in scope until the handler has written to it.
    QTRY_VERIFY(diedOn.loadAcquire() != nullptr);
    // A thread that has ended runs no deferred deletion: the object goes at once, on the caller's.
    QCOMPARE(diedOn.loadAcquire(), threadRunning ? thread.get() : QThread::currentThread());
}

ZORBEL_TEST(TstMessageEncryptorTask)
#include "tst_message_encryptor_task.moc"
