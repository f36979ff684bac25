/*
 * Follows a file import from the presenter's setters and start call, through a recording
 * container-file service, to the service signals that move the presenter's state. Presenters
 * receive no service as an argument, so each test first builds an ImportWorld, which puts the
 * recording services into the client root. The recorder numbers its tasks from 1 in the order of
 * the starts, and the tests use these numbers to finish, fail or report progress on one chosen
 * copy. The last test covers the step after an import, where the chat presenter sends the stored
 * path or image key.
 */
#include "entries/message_entry.h"
#include "log_capture.h"
#include "presenters/chat_presenter.h"
#include "presenters/import_file_presenter.h"
#include "recording_container_file_service.h"
#include "registered_repositories.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace import_file_presenter_test {

// The chat service as far as sending imported files goes.
class SendRecorder : public SilentChatService
{
public:
    // Each send becomes one readable line, so a test can compare whole lists. The quotes make an
    // empty text visible: chat 5, a.pdf and reply 42 give "file 5 /.chats/5/a.pdf '' 42".
    void requestSendChatMessageWithFile(qint64 chatId, const QString &path, const QString &text,
                                        qint64 replyId) override
    {
        sends << QStringLiteral("file %1 %2 '%3' %4").arg(chatId).arg(path, text).arg(replyId);
    }
    void requestSendChatMessageWithImage(qint64 chatId, const QString &key, const QString &text,
                                         qint64 replyId) override
    {
        sends << QStringLiteral("image %1 %2 '%3' %4").arg(chatId).arg(key, text).arg(replyId);
    }

    QStringList sends;
};

// The container-file service (and for the chat presenter the chat service) in the root.
struct ImportWorld
{
    // The functions are matched by position, so the two empty entries must keep their places
    // between the chat and the container-file service. The lambdas capture this, so the world must
    // not be copied or moved while its root is in use.
    ClientRoot::Sources sources()
    {
        return {[this] { return static_cast<IChatService *>(&chats); },
                {},
                {},
                [this] { return static_cast<IContainerFileService *>(&files); }};
    }

    RecordingContainerFileService files;
    SendRecorder chats;
    // Declared last on purpose of order: its initializer hands out functions that point to files
    // and chats, so both are constructed before the root and destroyed after it.
    ScopedClientRoot root {sources()};
};

int stateOf(const ImportFilePresenter &presenter)
{
    return presenter.fileState().toInt();
}

// A presenter of chat 7 and owner 3 whose local file of the given bytes has started its import.
std::unique_ptr<ImportFilePresenter> startedOn(const QString &path, bool asImage = false)
{
    auto presenter = std::make_unique<ImportFilePresenter>();
    // Chat, owner and image flag come before the start, because the start passes their current
    // values on with the import request.
    presenter->setDestinationChatId(Int64(7));
    presenter->setFileOwnerId(Int64(3));
    presenter->setImportAsImage(asImage);
    presenter->setSourceFileUrl(QUrl::fromLocalFile(path));
    presenter->startImportFileToDirectory();
    return presenter;
}

} // namespace import_file_presenter_test

using namespace import_file_presenter_test;

// One copy into a chat's container directory as a row of the send dialog follows it, over a
// recording container-file service; and the chat presenter's sends of what was copied.
class TstImportFilePresenter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test row and skips the row if it fails, so no test works on a
    // directory that could not be created.
    void init() { QVERIFY(dir_.isValid()); }

    void aLocalFileGivesItsNameAndSizeAndGoesToTheChatsDirectory()
    {
        ImportWorld world;
        const QString path = writeFile("report.pdf"_s, QByteArray(1234, 'x'));
        auto presenter = startedOn(path, true);
        QCOMPARE(presenter->fileName(), "report.pdf"_s);
        QCOMPARE(presenter->fileSize(), Int64(1234));
        QCOMPARE(world.files.imports.size(), 1);
        const auto &import = world.files.imports.first();
        QCOMPARE(import.source.filePath, path);
        // A file on disk is handed over by its path, with no bytes in the request. Imports of
        // bytes or text do the reverse: data and a name, but no path.
        QVERIFY(import.source.data.isEmpty());
        QCOMPARE(import.destination.chatId, qint64(7));
        // The destination is given by the chat id alone; the presenter leaves the choice of a
        // directory path to the service.
        QVERIFY(import.destination.path.isEmpty());
        QCOMPARE(import.ownerId, qint64(3));
        QVERIFY(import.asImage);

        // A second start while the first copy is pending starts nothing.
        presenter->startImportFileToDirectory();
        // Still 1: the pending task blocks the repeated start, so a double click cannot copy the
        // file twice.
        QCOMPARE(world.files.imports.size(), 1);
    }

    void aUrlThatIsNoLocalFileClearsTheNameAndStartsNothing_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("web") << QUrl("https://example.org/a.pdf"_s);
        QTest::newRow("data") << QUrl("data:text/plain,hello"_s);
        QTest::newRow("script") << QUrl("javascript:alert(1)"_s);
        QTest::newRow("image provider") << QUrl("image://pasted/a.png"_s);
    }
    void aUrlThatIsNoLocalFileClearsTheNameAndStartsNothing()
    {
        QFETCH(QUrl, url);
        ImportWorld world;
        auto presenter = startedOn(writeFile("a.txt"_s, "abc"));
        // Forgets the import made by startedOn(), so the later isEmpty() speaks of the refused URL
        // alone.
        world.files.imports.clear();
        // The first copy is still pending and would itself block a new start. Clearing it makes
        // the URL the one reason why nothing starts below.
        presenter->clear();
        QSignalSpy names(presenter.get(), &ImportFilePresenter::fileNameChanged);
        presenter->setSourceFileUrl(QUrl::fromLocalFile(writeFile("b.txt"_s, "abcd")));
        QCOMPARE(presenter->fileSize(), Int64(4));

        // The capture begins after the valid URL was set, so the single line expected later
        // belongs to the refused one. The filter rule switches the presenter's logging category
        // on.
        LogCapture log("app.importFilePresenter=true"_s);
        presenter->setSourceFileUrl(url);
        QCOMPARE(presenter->fileName(), QString());
        QCOMPARE(presenter->fileSize(), Int64(0));
        // Two changes: to "b.txt" for the valid file, then to empty for the refused URL.
        QCOMPARE(names.size(), 2);
        presenter->startImportFileToDirectory();
        QVERIFY(world.files.imports.isEmpty());
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines.first().contains("is not local file"_s), qPrintable(log.lines.first()));
        // A refused URL leaves the row idle, not in the error state, which is kept for copies that
        // were asked for and failed.
        QCOMPARE(stateOf(*presenter), int(MessageEntry::ContentAbsent));
    }

    // A copy the service refuses reports an error at once, so the dialog never waits for the row.
    void aRefusedStartIsAnErrorRowAtOnce_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("directory") << "dir"_s;
        QTest::newRow("empty bytes") << "bytes"_s;
        QTest::newRow("text") << "text"_s;
    }
    void aRefusedStartIsAnErrorRowAtOnce()
    {
        QFETCH(QString, source);
        ImportWorld world;
        world.files.refuseImports = true;
        ImportFilePresenter presenter;
        // The presenter is built here and not by startedOn(), because the spy must be attached
        // before the start: the state already changes inside that call.
        QSignalSpy states(&presenter, &ImportFilePresenter::fileStateChanged);
        if (source == "dir"_s) {
            // A directory has a local file URL, so it gets past the presenter's own check and the
            // refusal has to come from the service.
            presenter.setSourceFileUrl(QUrl::fromLocalFile(dir_.path()));
            presenter.startImportFileToDirectory();
        } else if (source == "bytes"_s) {
            presenter.startImportBytesAsFile(QByteArray(), "a.png"_s);
        } else {
            presenter.startImportTextAsFile(QString(), "a.txt"_s);
        }
        // The request was recorded, so the error stems from the service's refusal and not from a
        // check in the presenter.
        QCOMPARE(world.files.imports.size(), 1);
        QCOMPARE(stateOf(presenter), int(MessageEntry::ContentError));
        // Exactly one change means the row goes straight to the error, with no importing state
        // shown in between.
        QCOMPARE(states.size(), 1);
    }

    // Each service signal moves only the presenter of its task; the end of the copy is one of three.
    void serviceSignalsFollowTheOwnTaskOnly_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("finishedCount");
        QTest::addColumn<int>("canceledCount");
        QTest::newRow("finished") << "finish"_s << int(MessageEntry::ContentAvailable) << 1 << 0;
        // A failure emits neither finished nor canceled, so a listener learns of it through the
        // state alone.
        QTest::newRow("error") << "fail"_s << int(MessageEntry::ContentError) << 0 << 0;
        // A cancelled row has the same state as one never started; the canceled signal is what
        // tells them apart.
        QTest::newRow("canceled") << "cancel"_s << int(MessageEntry::ContentAbsent) << 0 << 1;
    }
    // Runs two copies side by side, task 1 for the first presenter and task 2 for the second, and
    // sends signals for both to show that a presenter compares the task number before it reacts.
    void serviceSignalsFollowTheOwnTaskOnly()
    {
        QFETCH(QString, end);
        QFETCH(int, state);
        QFETCH(int, finishedCount);
        QFETCH(int, canceledCount);
        ImportWorld world;
        auto first = startedOn(writeFile("one.txt"_s, "1"));
        auto second = startedOn(writeFile("two.txt"_s, "22"));
        QSignalSpy finished(second.get(), &ImportFilePresenter::finished);
        QSignalSpy canceled(second.get(), &ImportFilePresenter::canceled);
        QSignalSpy progress(second.get(), &ImportFilePresenter::fileProgressChanged);

        emit world.files.importStarted(2);
        // Only this value belongs to the second presenter. The 0.9 sent for task 1 and for 0, a
        // number neither copy has, must leave its progress at 0.5 with one change signal.
        emit world.files.importProgressValueChanged(2, 0.5);
        emit world.files.importProgressValueChanged(1, 0.9);
        emit world.files.importProgressValueChanged(0, 0.9);
        // The first copy has been requested but is still shown as absent: the importing state
        // comes with importStarted, not with the start call or a progress value.
        QCOMPARE(stateOf(*first), int(MessageEntry::ContentAbsent));
        QCOMPARE(stateOf(*second), int(MessageEntry::ContentImporting));
        QCOMPARE(second->fileProgress(), 0.5);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress.first().first().value<Int64>(), Int64(0));

        // The other task ends first, while the second is still running; a presenter that ignored
        // the number would finish here.
        world.files.finish(1, "/.chats/7/one.txt"_s);
        QCOMPARE(stateOf(*second), int(MessageEntry::ContentImporting));
        QVERIFY(finished.isEmpty());
        if (end == "finish"_s)
            world.files.finish(2, "/.chats/7/two.txt"_s);
        else if (end == "fail"_s)
            world.files.fail(2);
        else
            second->cancelImportFile();
        QCOMPARE(stateOf(*second), state);
        QCOMPARE(finished.size(), finishedCount);
        if (finishedCount == 1)
            QCOMPARE(finished.first().first().toString(), "/.chats/7/two.txt"_s);
        QCOMPARE(canceled.size(), canceledCount);

        // After an error the task stays: the same row never starts the failed copy again; after a
        // cancel it may.
        second->startImportFileToDirectory();
        // Two starts came before. After a failure the count stays 2, so the last start was
        // ignored; after a cancel, and after a finish too, a third request goes out.
        QCOMPARE(world.files.imports.size(), end == "fail"_s ? 2 : 3);
    }

    // With no task there is no service answer to wait for, so the presenter emits canceled itself
    // and sends no cancel to the service. A dialog waiting for that signal is not left hanging.
    void cancelBeforeAnyStartAnswersAtOnce()
    {
        ImportWorld world;
        ImportFilePresenter presenter;
        QSignalSpy canceled(&presenter, &ImportFilePresenter::canceled);
        presenter.cancelImportFile();
        QCOMPARE(canceled.size(), 1);
        QVERIFY(world.files.importCancels.isEmpty());
    }

    void clearReturnsToIdleWithoutSignalsAndKeepsTheDestination()
    {
        ImportWorld world;
        auto pending = startedOn(writeFile("p.txt"_s, "pp"));
        auto done = startedOn(writeFile("c.txt"_s, "ccc"));
        // Task 2 is the second start, so this completes the copy of done and leaves pending
        // unfinished.
        world.files.finish(2, "/.chats/7/c.txt"_s);
        // The spies are attached after the finish, so they would record just what clear() emits.
        QSignalSpy states(done.get(), &ImportFilePresenter::fileStateChanged);
        QSignalSpy names(done.get(), &ImportFilePresenter::fileNameChanged);
        QSignalSpy sizes(done.get(), &ImportFilePresenter::fileSizeChanged);
        done->clear();
        QCOMPARE(stateOf(*done), int(MessageEntry::ContentAbsent));
        QCOMPARE(done->fileName(), QString());
        QCOMPARE(done->fileSize(), Int64(0));
        QCOMPARE(done->sourceFileUrl(), QUrl());
        // Name, size and state have changed without a signal, so code that follows the signals
        // alone is not told of the reset.
        QVERIFY(states.isEmpty() && names.isEmpty() && sizes.isEmpty());
        // Chat and owner survive, so the same presenter can take another file for the same chat
        // without being set up again.
        QCOMPARE(done->destinationChatId(), Int64(7));
        QCOMPARE(done->fileOwnerId(), Int64(3));
        QVERIFY(world.files.importCancels.isEmpty());

        // An unfinished copy is cancelled first.
        pending->clear();
        // The one cancel names task 1, the copy of pending; clearing the finished one added none.
        QCOMPARE(world.files.importCancels, (QList<QPair<qint64, int>> {{1, -1}}));
        QCOMPARE(stateOf(*pending), int(MessageEntry::ContentAbsent));
    }

    void destructionCancelsOnlyAnUnfinishedCopy()
    {
        ImportWorld world;
        auto unfinished = startedOn(writeFile("u.txt"_s, "u"));
        auto done = startedOn(writeFile("d.txt"_s, "d"));
        world.files.finish(2, "/.chats/7/d.txt"_s);
        // The finished presenter goes first, while the cancel list is still empty, so an entry
        // found after the second reset can come from the unfinished copy alone.
        done.reset();
        QVERIFY(world.files.importCancels.isEmpty());
        unfinished.reset();
        QCOMPARE(world.files.importCancels, (QList<QPair<qint64, int>> {{1, -1}}));
    }

    // Names given with bytes or a text name a file of the chat's directory, never a path.
    void givenNamesStayBareFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent") << "../x.png"_s;
        QTest::newRow("folder") << "a/b.png"_s;
        QTest::newRow("backslash") << "a\\b.png"_s;
        QTest::newRow("dots") << ".."_s;
        QTest::newRow("newline") << "a\nb.txt"_s;
    }
    // The test does not fix which name replaces a bad one. It demands that the result is not
    // empty, has no slash, backslash or line break, and is not the parent directory "..".
    void givenNamesStayBareFileNames()
    {
        QFETCH(QString, name);
        ImportWorld world;
        ImportFilePresenter presenter;
        presenter.setDestinationChatId(Int64(7));
        presenter.startImportBytesAsFile(QByteArray("png"), name);
        // Both starts reach the service although the first import has not ended, unlike
        // startImportFileToDirectory(), which ignores a start while its copy is pending.
        presenter.startImportTextAsFile("żółw"_s, name);
        QCOMPARE(world.files.imports.size(), 2);
        // The text travels as UTF-8, so these four letters become seven bytes: two for each of the
        // first three and one for the w.
        QCOMPARE(world.files.imports.at(1).source.data, "żółw"_s.toUtf8());
        // qAsConst keeps the range loop from detaching the shared list, which would copy the
        // recorded imports.
        for (const auto &import : qAsConst(world.files.imports)) {
            const QString given = import.source.fileName;
            QVERIFY2(!given.contains(QLatin1Char('/')) && !given.contains(QLatin1Char('\\'))
                         && !given.contains(QLatin1Char('\n')) && given != ".."_s && !given.isEmpty(),
                     qPrintable(given));
            QVERIFY(import.source.filePath.isEmpty());
            QCOMPARE(import.destination.chatId, qint64(7));
        }
    }

    // The chat presenter sends what an import put into the container, as a reply when given one.
    void theChatPresenterSendsImportedFilesAndImages_data()
    {
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<QStringList>("sends");
        QTest::newRow("file") << false << "/.chats/5/a.pdf"_s << qint64(0)
                              << QStringList {"file 5 /.chats/5/a.pdf '' 0"_s};
        QTest::newRow("file reply") << false << "/.chats/5/a.pdf"_s << qint64(42)
                                    << QStringList {"file 5 /.chats/5/a.pdf '' 42"_s};
        QTest::newRow("image") << true << "img-key"_s << qint64(0) << QStringList {"image 5 img-key '' 0"_s};
        QTest::newRow("image reply") << true << "img-key"_s << qint64(9) << QStringList {"image 5 img-key '' 9"_s};
        // An empty path or key, as left by an import that gave no result, must send nothing. The
        // image row below shows that a reply id does not change this.
        QTest::newRow("empty file path") << false << QString() << qint64(0) << QStringList();
        QTest::newRow("empty image key") << true << QString() << qint64(3) << QStringList();
    }
    void theChatPresenterSendsImportedFilesAndImages()
    {
        QFETCH(bool, image);
        QFETCH(QString, path);
        QFETCH(qint64, replyId);
        QFETCH(QStringList, sends);
        ImportWorld world;
        FakeCoreKit kit;
        RegisteredRepositories repositories {kit};
        QVERIFY(repositories.signIn(10));
        repositories.addChat(makeChat(5, Chat::SingleChat, true));
        ChatPresenter presenter;
        presenter.setChatId(Int64(5));
        if (image)
            presenter.sendMessageWithImage(path, Int64(replyId));
        else
            presenter.sendMessageWithFile(path, Int64(replyId));
        // Compared without waiting: the presenter calls the chat service inside the send call.
        QCOMPARE(world.chats.sends, sends);
        kit.settle();
    }

private:
    // Returns the full path, or an empty string when opening fails or fewer bytes are written than
    // given. The QFile closes on return, so buffered bytes are on disk before a presenter reads
    // the size. An existing file of that name is truncated, so rows can reuse names.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // One directory serves the whole test object and is removed together with its files when that
    // object is destroyed.
    QTemporaryDir dir_;
};

ZORBEL_TEST(TstImportFilePresenter)
#include "tst_import_file_presenter.moc"
