/*
 * Drives MessageDecryptorTask on a crypto thread and checks the joined file, the message record
 * and the signal it answers with. For each test init() builds a new fixture and a task over the
 * fixture's container and storage. queue() posts a job to the task's thread, and the answer
 * returns through a queued connection into results_, which the test thread alone reads and writes.
 * cleanup() drains the queue before the task and then the fixture go away. Hooks in the storage
 * and the container let a test hold a job midway or note when it writes.
 */
#include "files_joiner_fixture.h"
#include "test_registry.h"

#include "core/api/messages/message_decryptor_task.h"
#include "core/utils/make_shared_delete_later.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace joiner_test;

namespace {

// The arguments of one callbackProcessAllMessageResult signal as they arrived, together with the
// thread that emitted it.
struct TaskResult
{
    std::shared_ptr<FileForDeviceExInternal2> msg;
    ParseResult result = ResultSuccess;
    MessageDownloadAttributes attributes;
    QString filePath;
    QThread *thread = nullptr;
};

} // namespace

// The decryptor task on a real crypto thread, reached and answering through queued calls as the
// send and receive service uses it.
class TstMessageDecryptorTask : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void joinsMessageOnItsThread();
    void messageWithoutContentHasNoPath();
    void failuresCarryNoAttributes_data();
    void failuresCarryNoAttributes();
    void goneDependenciesGiveNoSignal_data();
    void goneDependenciesGiveNoSignal();
    void keysSetDuringAJobServeTheNext();
    void jobsRunOneAfterAnother();

private:
    void makeTask(std::weak_ptr<FileSystemInterface> fileSystem,
                  std::weak_ptr<LocalCachedCertificatesStorageInterface> storage);
    void queue(const std::shared_ptr<FileForDeviceExInternal2> &record);
    // Every job queued so far has ended, and whatever it sent has arrived.
    bool drain();

    // The thread lives for the whole class, while the fixture, the task and the results are
    // renewed for each test.
    message_task_test::CryptoThread cryptoThread_;
    std::unique_ptr<FilesJoinerFixture> fixture_;
    std::shared_ptr<MessageDecryptorTask> task_;
    QList<TaskResult> results_;
};

void TstMessageDecryptorTask::initTestCase()
{
    QVERIFY(cryptoThread_.start());
}

void TstMessageDecryptorTask::init()
{
    fixture_ = std::make_unique<FilesJoinerFixture>();
    QVERIFY(fixture_->isReady());
    results_.clear();
    // The fixture has to be ready first, as makeTask() reads its downloads path.
    makeTask(fixture_->container, fixture_->storage);
}

void TstMessageDecryptorTask::cleanup()
{
    // Jobs still queued work on the fixture's files, so they must end before the task and the
    // fixture are dropped.
    QVERIFY(drain());
    task_.reset();
    fixture_.reset();
}

void TstMessageDecryptorTask::cleanupTestCase()
{
    cryptoThread_.stop();
}

void TstMessageDecryptorTask::makeTask(std::weak_ptr<FileSystemInterface> fileSystem,
                                       std::weak_ptr<LocalCachedCertificatesStorageInterface> storage)
{
    // The task is placed on the crypto thread and is also deleted there once the last shared
    // pointer goes. Its container and storage come as weak pointers, so it does not keep them
    // alive.
    task_ = make_shared_delete_later<MessageDecryptorTask>(cryptoThread_.thread(), std::move(fileSystem), QString(),
                                                           fixture_->downloads, kChatsRoot, std::move(storage));
    task_->setObjectName(QStringLiteral("DecryptorTask"));
    QCOMPARE(task_->thread(), cryptoThread_.get());
    // Shared by both handlers below, since they outlive this function. It is atomic because the
    // crypto thread stores into it and the test thread loads from it.
    auto emitting = std::make_shared<QAtomicPointer<QThread>>(nullptr);
    // The direct connection runs inside the emit, on the emitting thread. It is made before the
    // queued one, so the thread is stored by the time the queued handler runs.
    connect(
        task_.get(), &MessageDecryptorTask::callbackProcessAllMessageResult, task_.get(),
        [emitting]() { emitting->storeRelease(QThread::currentThread()); }, Qt::DirectConnection);
    connect(
        task_.get(), &MessageDecryptorTask::callbackProcessAllMessageResult, this,
        [this, emitting](std::shared_ptr<FileForDeviceExInternal2> msg, ParseResult result,
                         MessageDownloadAttributes attributes, QString filePath) {
            results_.append(
                {std::move(msg), result, std::move(attributes), std::move(filePath), emitting->loadAcquire()});
        },
        Qt::QueuedConnection);
}

void TstMessageDecryptorTask::queue(const std::shared_ptr<FileForDeviceExInternal2> &record)
{
    // The lambda keeps its own reference to the record, so the record lives until the job has run
    // even if the test lets go of it.
    MessageDecryptorTask *task = task_.get();
    QMetaObject::invokeMethod(
        task, [task, record]() { task->onProcessAllMessage(record); }, Qt::QueuedConnection);
}

bool TstMessageDecryptorTask::drain()
{
    // Having no task counts as drained, so cleanup() also works when init() stopped before it made
    // one.
    return !task_ || message_task_test::drain(task_.get());
}

void TstMessageDecryptorTask::joinsMessageOnItsThread()
{
    const QByteArray content = pattern(300000);
    auto record = fixture_->receive(5, content);
    QVERIFY(record);
    // A new task has its stop flag set, and reading content under that flag ends with
    // ResultIOFailed, so tests that expect content must clear it first.
    task_->setStopped(false);
    task_->setECKeys(keysOf("device_b"));
    queue(record);

    // The wait runs the test thread's event loop, without which the queued answer would not be
    // delivered.
    QTRY_COMPARE(results_.size(), 1);
    const TaskResult &done = results_.first();
    QCOMPARE(done.thread, cryptoThread_.get());
    QCOMPARE(done.msg, record);
    QCOMPARE(done.result, ResultSuccess);
    QCOMPARE(done.attributes.fileName, QByteArray("notes.txt"));
    QCOMPARE(done.attributes.content, QByteArray("hello"));
    QCOMPARE(done.attributes.senderMessageId, qint64(9));
    // The path inside the container ends in the file name that came out of the decrypted header,
    // so it is not known before the job has read that header.
    QCOMPARE(done.filePath, QStringLiteral("/.chats/42/notes.txt"));
    QCOMPARE(fixture_->containerFile(done.filePath), content);
    // The job fills in fileSize on the caller's own record, with the length of the plaintext.
    QCOMPARE(record->fileSize, qint64(content.size()));
}

void TstMessageDecryptorTask::messageWithoutContentHasNoPath()
{
    auto record = fixture_->receive(5, QByteArray());
    QVERIFY(record);
    task_->setECKeys(keysOf("device_c"));
    // No content block is read, so the stop flag left set from construction does not matter.
    queue(record);

    QTRY_COMPARE(results_.size(), 1);
    QCOMPARE(results_.first().result, ResultSuccess);
    QCOMPARE(results_.first().attributes.senderDisplayName, QByteArray("Alice"));
    // An empty path beside ResultSuccess is how the receiver of the signal learns that the message
    // brought no file.
    QVERIFY(results_.first().filePath.isEmpty());
}

void TstMessageDecryptorTask::failuresCarryNoAttributes_data()
{
    // The faults "0" and "1" are also the names of the block files to remove. bodyRead tells
    // whether the job gets past the headers to the content block.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("bodyRead");
    QTest::newRow("no key of this device") << "keys" << int(ResultParseFailed) << false;
    QTest::newRow("encrypted header missing") << "1" << int(ResultIOFailed) << false;
    QTest::newRow("public header missing, none cached") << "0" << int(ResultUnencryptedHeaderNeedLoaded) << false;
    QTest::newRow("content does not verify") << "tag" << int(ResultHashFailed) << true;
    QTest::newRow("stop flag as made") << "made" << int(ResultIOFailed) << true;
    QTest::newRow("stop requested") << "stop" << int(ResultIOFailed) << true;
}

void TstMessageDecryptorTask::failuresCarryNoAttributes()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(bool, bodyRead);
    auto record = fixture_->receive(5, pattern(1000));
    QVERIFY(record);
    const QString content = fixture_->blockPath(5, 2);
    task_->setECKeys(fault == QLatin1String("keys") ? OwnEcKeys() : keysOf("device_b"));
    // The "made" row leaves the flag as the constructor set it, "stop" sets it, and the other rows
    // clear it, so that their own fault decides the result.
    if (fault != QLatin1String("made"))
        task_->setStopped(fault == QLatin1String("stop"));
    if (fault == QLatin1String("0") || fault == QLatin1String("1"))
        QVERIFY(QFile::remove(fixture_->blockPath(5, fault.toInt())));
    if (fault == QLatin1String("tag")) {
        QFile block(content);
        // The last byte belongs to the tag, so the headers stay good and the content fails at its
        // final check. Reading moves the position on, hence the second seek before the write.
        QVERIFY(block.open(QIODevice::ReadWrite) && block.seek(block.size() - 1));
        const char last = char(block.read(1).at(0) ^ 0x01);
        QVERIFY(block.seek(block.size() - 1) && block.write(&last, 1) == 1);
    }
    queue(record);

    QTRY_COMPARE(results_.size(), 1);
    QCOMPARE(int(results_.first().result), result);
    QVERIFY(results_.first().attributes.fileName.isEmpty());
    QVERIFY(results_.first().attributes.content.isEmpty());
    QVERIFY(results_.first().attributes.senderDisplayName.isEmpty());
    QVERIFY(results_.first().filePath.isEmpty());
    // This also holds for the row where the content was read and then failed its check: no joined
    // file stays behind under the final name.
    QVERIFY(!fixture_->container->pathExist(QStringLiteral("/.chats/42/notes.txt")));
    // A header failure looks at no content block.
    QCOMPARE(record->blockStates.contains(2), bodyRead && result == ResultHashFailed);
    if (!bodyRead)
        QVERIFY(QFile::exists(content));
}

void TstMessageDecryptorTask::goneDependenciesGiveNoSignal_data()
{
    QTest::addColumn<bool>("fileSystemGone");
    QTest::newRow("container gone") << true;
    QTest::newRow("certificates storage gone") << false;
}

void TstMessageDecryptorTask::goneDependenciesGiveNoSignal()
{
    QFETCH(bool, fileSystemGone);
    auto record = fixture_->receive(5, "content");
    QVERIFY(record);
    // The task from init() is to be replaced, so its queue is emptied first. The new one is given
    // one live dependency and one weak pointer that locks to null.
    QVERIFY(drain());
    task_.reset();
    if (fileSystemGone)
        makeTask(std::weak_ptr<FileSystemInterface>(), fixture_->storage);
    else
        makeTask(fixture_->container, std::weak_ptr<LocalCachedCertificatesStorageInterface>());
    task_->setStopped(false);
    task_->setECKeys(keysOf("device_b"));
    queue(record);

    QVERIFY(drain());
    // drain() returns after everything sent has arrived, so an empty list means that no signal was
    // emitted, not that it is late.
    QVERIFY(results_.isEmpty());
    // The job must give up before it touches the record or the block files, which stay as they
    // were received.
    QVERIFY(record->blockStates.isEmpty());
    QCOMPARE(record->fileSize, qint64(0));
    QVERIFY(QFile::exists(fixture_->blockPath(5, 2)));
}

void TstMessageDecryptorTask::keysSetDuringAJobServeTheNext()
{
    auto first = fixture_->receive(5, "first");
    auto second = fixture_->receive(6, "second");
    QVERIFY(first && second);
    // The job releases entered when it has stopped in the hook and then waits on proceed, so the
    // test knows that the first job is running while it changes the keys.
    QSemaphore entered;
    QSemaphore proceed;
    QAtomicInt lookups(0);
    // The first job holds in its first cache look-up, after it took its keys.
    fixture_->storage->onLookup = [&]() {
        // The old value is 0 for the first look-up alone, so later look-ups, including those of
        // the second job, pass without waiting.
        if (lookups.fetchAndAddRelaxed(1) == 0) {
            entered.release();
            proceed.acquire();
        }
    };
    task_->setStopped(false);
    task_->setECKeys(keysOf("device_b"));
    queue(first);
    queue(second);
    QVERIFY(entered.tryAcquire(1, 10000));
    // The second job is already queued at this point, yet it must see the empty keys: a job takes
    // its keys when it starts, not when it is posted.
    task_->setECKeys(OwnEcKeys());
    proceed.release();

    QTRY_COMPARE(results_.size(), 2);
    QCOMPARE(results_.at(0).msg, first);
    QCOMPARE(results_.at(0).result, ResultSuccess);
    QCOMPARE(fixture_->containerFile(results_.at(0).filePath), QByteArray("first"));
    QCOMPARE(results_.at(1).msg, second);
    QCOMPARE(results_.at(1).result, ResultParseFailed);
    // The hook refers to local variables of this test, so it is removed before they go out of
    // scope.
    fixture_->storage->onLookup = nullptr;
}

void TstMessageDecryptorTask::jobsRunOneAfterAnother()
{
    const QList<QByteArray> contents {"first", "second", "third"};
    QList<std::shared_ptr<FileForDeviceExInternal2>> records;
    for (int i = 0; i < contents.size(); ++i) {
        records << fixture_->receive(5 + i, contents.at(i));
        QVERIFY(records.last());
    }
    // Each job looks its key up once, at its start; the first holds there until the others are
    // queued. The joined bytes tell whose write it is.
    QSemaphore entered;
    QSemaphore proceed;
    QAtomicInt started(0);
    // started counts the jobs that have begun, and the write hook pairs that count with the data
    // being written.
    fixture_->storage->onLookup = [&]() {
        if (started.fetchAndAddRelaxed(1) == 0) {
            entered.release();
            proceed.acquire();
        }
    };
    QList<QPair<QByteArray, int>> writes;
    fixture_->container->onWrite = [&](const QByteArray &data) -> std::optional<FileResult> {
        writes.append({data, started.loadRelaxed()});
        // With no value returned, the write goes ahead as usual, and the jobs still end in
        // ResultSuccess.
        return std::nullopt;
    };
    task_->setStopped(false);
    task_->setECKeys(keysOf("device_b"));
    queue(records.first());
    QVERIFY(entered.tryAcquire(1, 10000));
    // Both are posted while the first job is inside its look-up, so they are waiting in the queue
    // during the rest of its work.
    queue(records.at(1));
    queue(records.at(2));
    proceed.release();

    QTRY_COMPARE(results_.size(), 3);
    for (int i = 0; i < contents.size(); ++i) {
        QCOMPARE(results_.at(i).msg, records.at(i));
        QCOMPARE(results_.at(i).result, ResultSuccess);
    }
    // The container's blocking calls let the thread's queued calls through: still, no job began
    // before the one ahead of it had written its file.
    QCOMPARE(writes.size(), 3);
    for (int i = 0; i < contents.size(); ++i)
        QCOMPARE(writes.at(i), qMakePair(contents.at(i), i + 1));
    fixture_->storage->onLookup = nullptr;
    fixture_->container->onWrite = nullptr;
}

ZORBEL_TEST(TstMessageDecryptorTask)
#include "tst_message_decryptor_task.moc"
