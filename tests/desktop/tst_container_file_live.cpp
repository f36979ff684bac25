/*
 * Runs the container file service and the file repository against a started core whose container
 * lies in a test profile. The core, its container and its files area are set up once and shared by
 * the tests, while each test builds its own service or repository and its own temporary folders.
 * Test data goes in through the write helper, straight to the files area, and comes out through
 * the service's requests or the repository's listings, whose answers arrive as signals or
 * callbacks. Tests therefore attach their spies before the first request and wait with a time
 * limit. Files stay in the container between tests, so each test writes under paths of its own.
 */
#include "links/app_link_service.h"
#include "local_files.h"
#include "opened_urls.h"
#include "platform/core_start.h"
#include "real_core_profile.h"
#include "repositories/file_repository.h"
#include "services/container_file_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include "core/core.h"
#include "core/utils/async_utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace container_file_live_test {

constexpr int kOpenTimeoutMs = 120000;
constexpr int kCopyTimeoutMs = 120000;

// Bytes that differ from block to block, so that a block out of place shows.
QByteArray patterned(int size)
{
    // The buffer starts without defined content, which is fine because the loop below sets every
    // byte.
    QByteArray bytes(size, Qt::Uninitialized);
    // A xorshift generator: the start value must not be zero, since shifts and xors of zero stay
    // zero and all bytes would be equal. The fixed start makes each call give the same sequence,
    // so a shorter pattern is a prefix of a longer one.
    quint32 state = 2463534242u;
    for (int i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Keeps the low eight bits of the 32-bit state.
        bytes[i] = char(state);
    }
    return bytes;
}

} // namespace container_file_live_test

using namespace container_file_live_test;

// Exports and listings against the real core with an open container on a temporary profile:
// files written through the core's files area come out byte for byte into a folder, into memory
// and to be opened; a cancelled export leaves nothing; the file repository's listings and events
// follow the container's writes and removals.
class TstContainerFileLive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        profile_ = std::make_unique<RealCoreProfile>();
        // The cast gives null if the profile's core is of another type, and the check below then
        // ends the setup.
        core_ = std::dynamic_pointer_cast<CoreApi::Core>(profile_->core());
        QVERIFY(core_);
        core_->startCore();
        QVERIFY(core_->isCoreStarted());
        // The container must be open before the files area is created and used. A failed check
        // returns from here at once, leaving files_ null, and Qt Test then skips the test
        // functions.
        QCOMPARE(desktop::openOrCreateContainer(*core_, QStringLiteral("a password of the test"), kOpenTimeoutMs),
                 int(CoreApi::Ok));
        files_ = core_->createFilesManager();
        QVERIFY(files_);
    }

    void cleanupTestCase()
    {
        // Lets go in the reverse order of the setup: the files area before the core stops, the
        // profile last. Cleanup also runs after a failed setup, so core_ may be null here.
        files_.reset();
        if (core_)
            core_->stopCore(CoreApi::OpResultDelegate());
        core_.reset();
        profile_.reset();
    }

    // A document of 5 MB exports equal into a folder, into memory and to be opened; the opened copy
    // is the user's alone and goes with the service's stop. Only a document or media is opened, so
    // the bytes are a PDF's by their start and name.
    void fiveMegabytesExportEqualEveryWay()
    {
        // Nine bytes of header and 5242880 of pattern, 5242889 in all, so the size is no whole
        // number of megabytes and a short last block is covered too.
        const QByteArray bytes = QByteArray("%PDF-1.4\n") + patterned(5 * 1024 * 1024);
        QVERIFY(write(QStringLiteral("/live/five.pdf"), bytes));
        QTemporaryDir folder;
        QTemporaryDir openParent;
        OpenedUrls desktop({QStringLiteral("file")});
        AppLinkService links;
        // The lambda holds its own copy of the shared pointer, so the service gets the files area
        // through it without reaching into the test class.
        ContainerFileService service([files = files_] { return files; }, &links,
                                     openParent.filePath(QStringLiteral("open")));
        service.start();
        QSignalSpy byPath(&service, &IContainerFileService::exportFileByPathFinished);
        QSignalSpy progress(&service, &IContainerFileService::exportFileByPathProgressValueChanged);
        QSignalSpy inMemory(&service, &IContainerFileService::exportBinaryResult);
        QSignalSpy errors(&service, &IContainerFileService::exportError);
        QSignalSpy pathErrors(&service, &IContainerFileService::exportFileByPathError);

        // Both requests are made before either is awaited, so the two exports are pending
        // together. They answer on different signals, which keeps their results apart.
        service.requestExportFileFromContainerByPath(QStringLiteral("/live/five.pdf"), folder.path(), QString(), false);
        service.requestMessageAttachmentData(11, 2, QStringLiteral("/live/five.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(byPath.count(), 1, kCopyTimeoutMs);
        QCOMPARE(byPath.first().at(1).toString(), folder.filePath(QStringLiteral("five.pdf")));
        QCOMPARE(fileBytes(folder.filePath(QStringLiteral("five.pdf"))), bytes);
        QCOMPARE(progress.last().at(1).toDouble(), 1.0);
        QTRY_COMPARE_WITH_TIMEOUT(inMemory.count(), 1, kCopyTimeoutMs);
        // The first argument is the 11 given in the request, which ties the answer to its message.
        QCOMPARE(inMemory.first().at(0).toLongLong(), 11LL);
        QVERIFY(inMemory.first().at(1).toByteArray() == bytes);

        service.requestExportAndOpenFileFromContainerByPath(QStringLiteral("/live/five.pdf"));
        QTRY_COMPARE_WITH_TIMEOUT(desktop.urls.size(), 1, kCopyTimeoutMs);
        const QString opened = desktop.urls.first().toLocalFile();
        // The opened copy must lie directly in the folder given to the constructor. The modes that
        // follow are octal: read and write for the owner on the file, full access for the owner on
        // the folder, nothing for others.
        QCOMPARE(QFileInfo(opened).path(), openParent.filePath(QStringLiteral("open")));
        QCOMPARE(modeOf(opened), 0600);
        QCOMPARE(modeOf(QFileInfo(opened).path()), 0700);
        QCOMPARE(fileBytes(opened), bytes);
        QCOMPARE(errors.count() + pathErrors.count(), 0);
        // The copy is compared before this, because stopping removes it.
        service.stop();
        QVERIFY(!QFileInfo::exists(opened));
    }

    // An empty file of the container is a result into memory: it finishes with empty bytes.
    void emptyFileIntoMemoryFinishes()
    {
        QVERIFY(write(QStringLiteral("/live/empty"), QByteArray()));
        QTemporaryDir openParent;
        // No link service is passed, as this test opens nothing.
        ContainerFileService service([files = files_] { return files; }, nullptr,
                                     openParent.filePath(QStringLiteral("open")));
        service.start();
        QSignalSpy finished(&service, &IContainerFileService::exportFinished);
        QSignalSpy bytes(&service, &IContainerFileService::exportBinaryResult);
        QSignalSpy errors(&service, &IContainerFileService::exportError);
        service.requestMessageAttachmentData(12, 2, QStringLiteral("/live/empty"));
        QTRY_COMPARE_WITH_TIMEOUT(bytes.count(), 1, kCopyTimeoutMs);
        // Counted without a further wait, so the finish has to be signalled by the time the bytes
        // are seen.
        QCOMPARE(finished.count(), 1);
        QVERIFY(bytes.first().at(1).toByteArray().isEmpty());
        QCOMPARE(errors.count(), 0);
        service.stop();
    }

    // A 50 MB export cancelled midway stops, removes what it wrote, and reports only its cancel.
    void cancelledMidwayLeavesNoFile()
    {
        QVERIFY(write(QStringLiteral("/live/fifty.bin"), patterned(50 * 1024 * 1024)));
        QTemporaryDir folder;
        QTemporaryDir openParent;
        ContainerFileService service([files = files_] { return files; }, nullptr,
                                     openParent.filePath(QStringLiteral("open")));
        service.start();
        QSignalSpy canceled(&service, &IContainerFileService::exportFileByPathCanceled);
        QSignalSpy finished(&service, &IContainerFileService::exportFileByPathFinished);
        qint64 taskId = 0;
        // Minus one means not cancelled yet; a progress value that passes the check below is above
        // zero, so the two cannot be confused.
        double cancelledAt = -1;
        connect(&service, &IContainerFileService::exportFileByPathProgressValueChanged, this,
                [&](qlonglong id, double value) {
                    // Cancels once, at the first value strictly between the ends: with 0.02 and
                    // then 0.04, the first is stored and cancels, the second is passed over.
                    // Progress that comes before the request has returned its id does not match
                    // taskId and is ignored.
                    if (id == taskId && value > 0.0 && value < 1.0 && cancelledAt < 0) {
                        cancelledAt = value;
                        service.cancelExportFileFromContainerByPathRequest(id, -1);
                    }
                });
        taskId = service.requestExportFileFromContainerByPath(QStringLiteral("/live/fifty.bin"), folder.path(),
                                                              QString(), false);
        QTRY_COMPARE_WITH_TIMEOUT(canceled.count(), 1, kCopyTimeoutMs);
        // Proves that the cancel came from the progress handler, midway, and not from some other
        // cause.
        QVERIFY(cancelledAt > 0.0 && cancelledAt < 1.0);
        service.stop();
        // The whole folder is compared, so a partial file under another name would fail as well.
        QCOMPARE(entriesOf(folder.path()), QStringList());
        QCOMPARE(finished.count(), 0);
    }

    // A cancel that comes once the job has put its file in place, before its end is handled, still
    // leaves nothing: not in the chosen folder, nor in the private one of a file to open.
    void cancelledOnceWrittenLeavesNoFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("by path to a folder") << "byPath";
        QTest::newRow("a message's file to a folder") << "message";
        QTest::newRow("by path to open") << "toOpen";
    }

    void cancelledOnceWrittenLeavesNoFile()
    {
        QFETCH(QString, how);
        const QByteArray bytes = QByteArray("%PDF-1.4\n") + patterned(1024 * 1024);
        // Each data row runs this function anew, and write replaces the file left by the row
        // before.
        QVERIFY(write(QStringLiteral("/live/done.pdf"), bytes));
        QTemporaryDir folder;
        QTemporaryDir openParent;
        const QString openFolder = openParent.filePath(QStringLiteral("open"));
        ContainerFileService service([files = files_] { return files; }, nullptr, openFolder);
        service.start();
        QSignalSpy canceled(&service, &IContainerFileService::exportCanceled);
        QSignalSpy pathCanceled(&service, &IContainerFileService::exportFileByPathCanceled);
        QSignalSpy finished(&service, &IContainerFileService::exportFinished);
        QSignalSpy pathFinished(&service, &IContainerFileService::exportFileByPathFinished);
        const QString source = QStringLiteral("/live/done.pdf");
        qint64 taskId = 0;
        // The message request is known by its own id, 21, so taskId stays zero in that row and is
        // not used for the cancel.
        if (how == QLatin1String("byPath"))
            taskId = service.requestExportFileFromContainerByPath(source, folder.path(), QString(), false);
        else if (how == QLatin1String("message"))
            service.requestExportFileFromContainer(21, 2, source, folder.path(), QString());
        else
            taskId = service.requestExportAndOpenFileFromContainerByPath(source);
        // The task joins its queue on the next turn; from then on no event is handled, so the
        // job's end stays unseen while it writes, keeps its file and reports.
        QCoreApplication::processEvents();
        // The file to open lands in the service's own folder, the other two in the chosen one,
        // under the source's name in all rows.
        const QString written
            = (how == QLatin1String("toOpen") ? openFolder : folder.path()) + QStringLiteral("/done.pdf");
        QElapsedTimer waited;
        waited.start();
        // Sleeps instead of using a Qt Test wait, which would handle events and let the job's end
        // through. A new QFileInfo on each pass reads the size afresh; a missing file counts as
        // size zero and the loop goes on.
        while (QFileInfo(written).size() != bytes.size() && waited.elapsed() < kCopyTimeoutMs)
            QThread::msleep(5);
        QCOMPARE(fileBytes(written), bytes);
        // Full size does not yet mean that the job has reported, so it gets a little longer, still
        // with no event handled.
        QThread::msleep(300);
        if (how == QLatin1String("message"))
            service.cancelExportFileFromContainerRequest(21, -1);
        else
            service.cancelExportFileFromContainerByPathRequest(taskId, -1);
        // No event is handled between the cancel and this check, so the cancel has to be signalled
        // by the time the call returns. Adding both spies lets one check serve all rows, and
        // exactly one signal may come.
        QCOMPARE(canceled.count() + pathCanceled.count(), 1);
        // Now events run again, and the job's waiting end is delivered; it must not turn into a
        // finish.
        QTest::qWait(200);
        QCOMPARE(finished.count() + pathFinished.count(), 0);
        QVERIFY2(!QFileInfo::exists(written), qPrintable(written));
        QCOMPARE(entriesOf(folder.path()), QStringList());
        service.stop();
    }

    // A chat directory's listing holds what was written there; once listed, a new file comes as
    // fileAdded and a removal through the repository as fileRemoved, and the next listing agrees.
    void listingsAndEventsFollowWritesAndRemovals()
    {
        QVERIFY(write(QStringLiteral("/.chats/5/a.txt"), QByteArray("first")));
        FileRepository repository(core_);
        const QUrl directory = FileRepository::makeContainerChatDirectory(5);
        QList<QSharedPointer<FileInfo>> added;
        QList<QSharedPointer<FileInfo>> removed;
        connect(&repository, &IFileRepository::fileAdded, this, [&](QSharedPointer<FileInfo> file) { added << file; });
        connect(&repository, &IFileRepository::fileRemoved, this,
                [&](QSharedPointer<FileInfo> file) { removed << file; });
        // This first listing has to come before b.txt is written, as the events are expected for a
        // directory already listed.
        QCOMPARE(names(repository, directory), QStringList {"a.txt"_s});

        QVERIFY(write(QStringLiteral("/.chats/5/b.txt"), QByteArray("second")));
        QTRY_VERIFY_WITH_TIMEOUT(!added.isEmpty(), 10000);
        const QSharedPointer<FileInfo> file = added.last();
        QCOMPARE(file->getName(), QStringLiteral("b.txt"));
        QVERIFY(file->isLoaded());
        // Compares pointers: the lookup by id must give the very object that the event carried.
        QCOMPARE(repository.getFileInfoById(file->getId()), file);

        // Both helpers order by name, so an index in one fits the other: with a.txt and b.txt,
        // a.txt is at 0 and takes the first id. Were the name missing, indexOf would give -1 and
        // value would give 0, which the next check catches.
        const qint64 firstId = ids(repository, directory).value(names(repository, directory).indexOf("a.txt"_s));
        QVERIFY(firstId != 0);
        repository.requestRemoveFiles(directory, {firstId});
        QTRY_VERIFY_WITH_TIMEOUT(!removed.isEmpty(), 10000);
        QCOMPARE(removed.last()->getId(), firstId);
        QCOMPARE(names(repository, directory), QStringList {"b.txt"_s});
    }

private:
    // Writes the file anew through the core's files area, its directories made first.
    bool write(const QString &path, const QByteArray &bytes)
    {
        std::shared_ptr<CoreApi::FileGeneratedInterface> file;
        // The lambda fills locals by reference and file is used right after, so the call has to be
        // over before this function goes on.
        postSyncCall(files_.get(), [this, &path, &file] {
            QString made;
            // Builds the path level by level, parents first: /.chats/5/a.txt gives /.chats and
            // then /.chats/5. Skipping empty parts drops the one before the leading slash.
            for (const QString &part : QFileInfo(path).path().split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                made += QLatin1Char('/') + part;
                if (!files_->pathExist(made))
                    files_->createDirectory(made);
            }
            // An old file is removed first, so no tail of longer content can remain behind shorter
            // new bytes.
            if (files_->fileExist(path))
                files_->removeFile(path);
            file = files_->getFile(path);
        });
        if (!file || file->open(CoreApi::FileOpenWrite) != CoreApi::FileSuccess)
            return false;
        bool written = true;
        // Writes blocks of 1048576 bytes and stops at the first failure; mid shortens the last
        // block, so 5242889 bytes go as five full blocks and one of 9. Empty input skips the loop
        // and leaves an empty file, which counts as success.
        for (int at = 0; written && at < bytes.size(); at += 1 << 20)
            written = file->write(bytes.mid(at, 1 << 20)) == CoreApi::FileSuccess;
        // The close stands first in the condition so that it also runs after a failed write.
        return file->close() == CoreApi::FileSuccess && written;
    }

    // Turns the repository's asynchronous answer into a return value by handling events until the
    // callback has run. After ten seconds without an answer it warns and returns an empty list,
    // which callers cannot tell from an empty directory.
    QList<CoreApi::FileInfo> listing(FileRepository &repository, const QUrl &directory)
    {
        QObject receiver;
        bool arrived = false;
        QList<CoreApi::FileInfo> records;
        repository.requestFileInfoList(directory, CoreApi::FileListSelectType::All, CoreApi::FileListSortType::Name,
                                       Qt::DescendingOrder,
                                       {&receiver,
                                        [&](QUrl, CoreApi::FileListSelectType, CoreApi::FileListSortType, Qt::SortOrder,
                                            QList<CoreApi::FileInfo> answer) {
                                            records = answer;
                                            arrived = true;
                                        }});
        if (!QTest::qWaitFor([&] { return arrived; }, 10000))
            qWarning("the listing was not answered");
        return records;
    }

    // Sorts the names itself, so the tests do not depend on the descending order that the listing
    // asks for.
    QStringList names(FileRepository &repository, const QUrl &directory)
    {
        QStringList result;
        for (const CoreApi::FileInfo &record : listing(repository, directory))
            result << record.name;
        result.sort();
        return result;
    }

    // Ids in ascending order of their files' names, matching the order of names.
    QList<qint64> ids(FileRepository &repository, const QUrl &directory)
    {
        QList<CoreApi::FileInfo> records = listing(repository, directory);
        std::sort(records.begin(), records.end(),
                  [](const CoreApi::FileInfo &a, const CoreApi::FileInfo &b) { return a.name < b.name; });
        QList<qint64> result;
        for (const CoreApi::FileInfo &record : records)
            result << record.id;
        return result;
    }

    // Declared in the order of setup, so that destruction, which runs in reverse, releases the
    // files area first and the profile last.
    std::unique_ptr<RealCoreProfile> profile_;
    std::shared_ptr<CoreApi::Core> core_;
    std::shared_ptr<CoreApi::FilesGeneratedInterface> files_;
};

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not in a header.
ZORBEL_TEST(TstContainerFileLive)
#include "tst_container_file_live.moc"
