/*
 * Drives the multimedia viewer's presenter against recording fakes, with no network or container
 * behind them. A test opens a message through ViewerScene, reads which listings, downloads and
 * exports the presenter asked for, and plays the services' part by emitting their signals by hand.
 * An entry in the fake repository has to be replaced before messageChanged is emitted, since the
 * signal carries only the id. Most checks concern the state of one item, from downloading through
 * exporting to exported or failed, and the URL that follows from it.
 */
#include "attachment_entry.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "presenters/multimedia_presenter.h"
#include "qmlhost/image_viewer_provider.h"
#include "recording_container_file_service.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_pictures.h"
#include "test_registry.h"
#include "text_entry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace multimedia_presenter_test {

using Ids = QList<qint64>;
using State = CoreApi::MessageContentState;

// Records the download requests and fetches nothing, so a test decides itself when the content
// arrives by changing the entry.
class DownloadingChatService : public SilentChatService
{
    Q_OBJECT

public:
    void requestStartContentDownloading(qint64 messageId, int part) override
    {
        downloads << qMakePair(messageId, part);
    }
    QList<QPair<qint64, int>> downloads;
};

// Describes a 40 by 30 copy, the same dimensions as the test pictures that go with it. The file
// size is what an exported picture is checked against; 0 means that none was recorded.
CoreApi::ResizeInfo lastResize(qint64 fileSize)
{
    CoreApi::ResizeInfo resize;
    resize.width = 40;
    resize.height = 30;
    resize.fileSize = fileSize;
    return resize;
}

// Chat 3 with the pictures 10, 20 and 30 (20 still on the server), the clip 40 and, in chat 4, the
// picture 50; the viewer's root over the recording services and a real image cache.
class ViewerScene
{
public:
    // Runs after all members are built, so the presenter already exists here but has not been
    // given a chat or a message yet.
    ViewerScene()
    {
        messages->addEntry(attachmentEntry(10, 3, MessageEntry::Image, "/.chats/3/a.png"_s));
        messages->addEntry(
            attachmentEntry(20, 3, MessageEntry::Image, "/.chats/3/b.png"_s, State::AvailableForDownload));
        messages->addEntry(attachmentEntry(30, 3, MessageEntry::Image, "/.chats/3/c.png"_s));
        messages->addEntry(attachmentEntry(40, 3, MessageEntry::Attachment, "/.chats/3/clip.mp4"_s));
        messages->addEntry(attachmentEntry(50, 4, MessageEntry::Image, "/.chats/4/d.png"_s));
    }

    // Opens the viewer as the main window does, and answers chat 3's listing with the ids.
    void open(qint64 messageId, qint64 chatId, const QString &fileName = QString(), const Ids &listed = {10, 20, 30})
    {
        presenter->setMessageId(messageId);
        presenter->setChatId(chatId);
        presenter->setFileName(fileName);
        // The newest request is taken out as it is answered, so a second opening in the same test
        // cannot be given the answer to an old one. An opening that asked for no listing is left
        // alone.
        if (!messages->attachmentListings.isEmpty()) {
            messages->attachmentListings.takeLast().delegate(chatId, 0, 999, listed);
            // Lets whatever the answer queued run before the test looks at the presenter.
            QCoreApplication::processEvents();
        }
    }

    // Gives 0 when nothing was exported, an id that no entry of the scene has.
    qint64 lastExport() const { return files.fileExports.isEmpty() ? 0 : files.fileExports.last().messageId; }

    // The order of the members matters: the services come before the root that hands them out, and
    // the presenter comes last. Destruction runs the other way, so the presenter goes while
    // everything it uses is still there.
    RegisteredMessageRepository messages;
    RecordingContainerFileService files;
    DownloadingChatService chats;
    ImageViewerProvider cache;
    // The factories are matched by position, and the empty ones stand for services this scene does
    // not provide. The lambdas capture this, so a scene has to stay where it was built.
    ScopedClientRoot root {{[this] { return &chats; },
                            {},
                            {},
                            [this] { return &files; },
                            {},
                            {},
                            {},
                            {},
                            {},
                            {},
                            [this]() -> IImageCache * { return &cache; }}};
    // Held by pointer so that a test can destroy the presenter early and go on emitting signals
    // from the services.
    std::unique_ptr<MultimediaPresenter> presenter = std::make_unique<MultimediaPresenter>();
};

} // namespace multimedia_presenter_test

using namespace multimedia_presenter_test;

// Slots that need services build their own scene, so recorded calls and entries do not carry over
// from one test to the next. The counter behind the fake ids is static and does carry over, which
// is why it is compared relative to an earlier value.
class TstMultimediaPresenter : public QObject
{
    Q_OBJECT

private slots:
    // Follows picture 10 from Exporting to Exported, moves on to picture 20, which has to be
    // downloaded first, and comes back to the cached one. The counts of urlChanged build on each
    // other, so the order of the steps matters.
    void aPictureListsTheChatsPicturesAndExportsTheCurrentOne()
    {
        ViewerScene scene;
        scene.open(10, 3);
        auto &presenter = *scene.presenter;
        QCOMPARE(presenter.count(), 3);
        QCOMPARE(presenter.position(), 0);
        QVERIFY(!presenter.multimediaMode());
        QCOMPARE(presenter.name(), "a.png"_s);
        QCOMPARE(presenter.senderId(), 51);
        QVERIFY(presenter.url().isEmpty());
        QCOMPARE(scene.files.fileExports.size(), 1);
        QCOMPARE(scene.files.fileExports.first().containerPath, "/.chats/3/a.png"_s);
        // No directory is named, because the bytes are to come back through exportBinaryResult and
        // not to land in a folder.
        QVERIFY(scene.files.fileExports.first().directory.isEmpty());
        QCOMPARE(presenter.uploadingState(10), MultimediaPresenter::Exporting);

        // Enter while exporting asks nothing again.
        presenter.uploadAttachment();
        QCOMPARE(scene.files.fileExports.size(), 1);

        // Attached only after the opening, so it counts just the change that the finished export
        // brings.
        QSignalSpy url(&presenter, &MultimediaPresenter::urlChanged);
        emit scene.files.exportProgressValueChanged(10, 3, 0.5);
        QCOMPARE(presenter.downloadProgress(), 0.5);
        emit scene.files.exportBinaryResult(10, test_pictures::solidPng(QSize(40, 30), Qt::red));
        // The URL ends in the key under which the picture lies in the image cache, here "msg:10"
        // for message 10.
        QCOMPARE(presenter.url(), QUrl("image://ImageViewerProvider/msg:10"_s));
        QCOMPARE(scene.cache.getImage("msg:10"_s).size(), QSize(40, 30));
        QCOMPARE(presenter.uploadingState(10), MultimediaPresenter::Exported);
        QCOMPARE(url.size(), 1);

        // A picture still on the server is downloaded first; its arrival exports it.
        presenter.nextAttachment();
        QCOMPARE(presenter.position(), 1);
        QCOMPARE(presenter.messageId(), 20);
        QCOMPARE(scene.chats.downloads, (QList<QPair<qint64, int>>({{20, -1}})));
        QCOMPARE(presenter.uploadingState(20), MultimediaPresenter::Downloading);
        // Stores message 20 anew without the state that marks it as still on the server; the
        // presenter notices only with the signal that follows.
        scene.messages->addEntry(attachmentEntry(20, 3, MessageEntry::Image, "/.chats/3/b.png"_s));
        emit scene.messages->messageChanged(20);
        QCOMPARE(scene.lastExport(), 20);

        // Back to the first: the cached picture shows at once, the refresh emptying it first.
        url.clear();
        presenter.previousAttachment();
        QCOMPARE(presenter.position(), 0);
        // Picture 20 has no URL yet, as its export was not answered, so going back is a single
        // change from empty to the cached picture.
        QCOMPARE(url.size(), 1);
        QVERIFY(!presenter.url().isEmpty());
        // A change of the shown picture's message empties the URL and sets it again.
        emit scene.messages->messageChanged(10);
        // One change from going back, plus one for emptying and one for setting, makes 3.
        QCOMPARE(url.size(), 3);
        QVERIFY(!presenter.url().isEmpty());
        // Already at position 0, so this step has to leave the picture as it is and not wrap
        // around to the last one.
        presenter.previousAttachment();
        QCOMPARE(presenter.messageId(), 10);
    }

    void theEndsOfTheListStay()
    {
        ViewerScene scene;
        scene.open(30, 3);
        QCOMPARE(scene.presenter->position(), 2);
        // Position 2 is the last of three, so there is nothing to move on to and message 30 stays.
        scene.presenter->nextAttachment();
        QCOMPARE(scene.presenter->messageId(), 30);
    }

    void anAttachmentIsOneItemInMultimediaMode()
    {
        ViewerScene scene;
        scene.open(40, 3);
        auto &presenter = *scene.presenter;
        QCOMPARE(presenter.count(), 1);
        QVERIFY(presenter.multimediaMode());
        QCOMPARE(scene.files.fileExports.size(), 1);
        QCOMPARE(scene.files.fileExports.first().containerPath, "/.chats/3/clip.mp4"_s);
        QVERIFY(scene.messages->attachmentListings.isEmpty());
        // The media went to the player; the URL says the content is there.
        emit scene.files.exportBinaryResult(40, QByteArray("not really a clip"));
        // Bytes that are no real clip still count as exported here, since the presenter leaves
        // judging media to the player. For a picture such bytes are a failure.
        QCOMPARE(presenter.uploadingState(40), MultimediaPresenter::Exported);
        // A clip's URL is just its file name and does not go through the image provider.
        QCOMPARE(presenter.url(), QUrl("clip.mp4"_s));
        // A new picture of the chat does not change the one-item list's count here.
        QCOMPARE(presenter.count(), 1);
    }

    // The window deletes its presenter while the player still holds media: the player's own
    // teardown (back to Idle, no duration) reaches no half-destroyed presenter and so no QML.
    void aPresenterGoingAwayHearsNothingOfItsPlayer()
    {
        ViewerScene scene;
        scene.open(40, 3);
        emit scene.files.exportBinaryResult(40, QByteArray("not really a clip"));
        // The player rejects the bogus bytes in its own time, so this waits. Going on earlier
        // could let the late error overwrite the state set next.
        QTRY_COMPARE(scene.presenter->player().state(), MultimediaPlayer::Error);
        // As while it played.
        scene.presenter->applyPlayerState(MultimediaPlayer::Playing);
        QSignalSpy playing(scene.presenter.get(), &MultimediaPresenter::playingMultimediaChanged);
        QSignalSpy position(scene.presenter.get(), &MultimediaPresenter::multimediaPositionChanged);
        // The spies were attached after the forced state, so whatever they count comes from the
        // destruction alone.
        scene.presenter.reset();
        QCOMPARE(playing.size(), 0);
        QCOMPARE(position.size(), 0);
    }

    void aContainerFileGetsAFakeId()
    {
        ViewerScene scene;
        // Reading the counter uses up an id, as each call gives one less than the last. If this
        // returns -5, the presenter takes -6 and the check at the end sees -7.
        const qint64 before = MultimediaPresenter::getFakeMessageId();
        // With message id 0 the file is found by chat and name alone: 42 and "holiday.png" become
        // the path checked below. No entry for it exists in the repository.
        scene.open(0, 42, "holiday.png"_s);
        QCOMPARE(scene.presenter->messageId(), before - 1);
        QCOMPARE(scene.presenter->count(), 1);
        QCOMPARE(scene.files.fileExports.first().containerPath, "/.chats/42/holiday.png"_s);
        QCOMPARE(MultimediaPresenter::getFakeMessageId(), before - 2);
    }

    // The services' signals reach every listener, so the presenter has to pick out the results it
    // asked for by their message id. Only 10 was requested here, and neither the cache, the error
    // nor the progress may move for the others.
    void exportResultsOfOtherItemsChangeNothing()
    {
        ViewerScene scene;
        scene.open(10, 3);
        const QByteArray png = test_pictures::solidPng(QSize(4, 3), Qt::red);
        emit scene.files.exportBinaryResult(50, png); // another chat's
        emit scene.files.exportBinaryResult(30, png); // listed, never asked for
        emit scene.files.exportError(99, 3);
        emit scene.files.exportProgressValueChanged(30, 3, 0.7);
        QVERIFY(!scene.cache.contains("msg:50"_s));
        QVERIFY(!scene.cache.contains("msg:30"_s));
        QVERIFY(!scene.presenter->downloadError());
        QCOMPARE(scene.presenter->downloadProgress(), 0.0);
        emit scene.files.exportBinaryResult(10, png);
        // A repeated result must find the item already exported and leave it so.
        emit scene.files.exportBinaryResult(10, png); // twice
        QCOMPARE(scene.presenter->uploadingState(10), MultimediaPresenter::Exported);
        // After the viewer is gone.
        scene.presenter.reset();
        // Nothing is compared here: the step passes if the signal, sent while the services are
        // still alive, reaches no destroyed presenter.
        emit scene.files.exportBinaryResult(10, png);
    }

    // A picture received in an earlier run has no size recorded for its whole copy: its bytes show.
    void aPictureWithoutARecordedSizeShows()
    {
        ViewerScene scene;
        const QByteArray png = test_pictures::solidPng(QSize(40, 30), Qt::red);
        // Replaces entry 10 before the viewer opens. The recorded size of 0 must be read as
        // unknown; compared literally, it would turn down every picture.
        scene.messages->addEntry(attachmentEntry(10, 3, MessageEntry::Image, "/.chats/3/a.png"_s, State::Available,
                                                 png.size(), {lastResize(0)}));
        scene.open(10, 3);
        emit scene.files.exportBinaryResult(10, png);
        QVERIFY(!scene.presenter->downloadError());
        QCOMPARE(scene.presenter->uploadingState(10), MultimediaPresenter::Exported);
        QCOMPARE(scene.presenter->url(), QUrl("image://ImageViewerProvider/msg:10"_s));
    }

    // Each row names one way to fail, and the branches of the test turn it into an error signal or
    // into bytes that are wrong in one respect.
    void aFailedExportShowsAndEnterTriesAgain_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("export error") << "error"_s;
        QTest::newRow("size other than the last resize") << "size"_s;
        QTest::newRow("not a picture") << "bytes"_s;
        QTest::newRow("60000 a side") << "huge"_s;
    }

    // All four failures have to end alike: an error, no URL and ExportFailed, from which a new
    // attempt is possible.
    void aFailedExportShowsAndEnterTriesAgain()
    {
        QFETCH(QString, failure);
        ViewerScene scene;
        const QByteArray png = test_pictures::solidPng(QSize(40, 30), Qt::red);
        // Records the exact length of the picture, so the size check is in force for every row.
        scene.messages->addEntry(attachmentEntry(10, 3, MessageEntry::Image, "/.chats/3/a.png"_s, State::Available,
                                                 png.size(), {lastResize(png.size())}));
        scene.open(10, 3);
        if (failure == "error"_s) {
            emit scene.files.exportError(10, 3);
        } else if (failure == "size"_s) {
            // One byte longer than recorded: the data still begins with a whole picture, so it is
            // the length that has to give it away.
            emit scene.files.exportBinaryResult(10, png + "x");
        } else if (failure == "bytes"_s) {
            // Has the recorded length, so it passes the size check and fails only when it is read
            // as a picture.
            emit scene.files.exportBinaryResult(10, QByteArray(png.size(), 'x'));
        } else {
            // Claims 60000 by 60000 pixels, 3.6 billion in all, or some 14 GB at four bytes each.
            // Cutting or stretching it to the recorded length keeps the size check from catching
            // it first, so the claimed dimensions have to be what is refused.
            QByteArray bitmap = test_pictures::pngClaiming(60000, 60000);
            bitmap.resize(png.size());
            emit scene.files.exportBinaryResult(10, bitmap);
        }
        QVERIFY(scene.presenter->downloadError());
        QVERIFY(scene.presenter->url().isEmpty());
        QCOMPARE(scene.presenter->uploadingState(10), MultimediaPresenter::ExportFailed);
        // While an export runs the same call is ignored; after a failure it starts a second one
        // and clears the error at once, before any answer.
        scene.presenter->uploadAttachment();
        QCOMPARE(scene.files.fileExports.size(), 2);
        QVERIFY(!scene.presenter->downloadError());
    }

    void aFailedDownloadShowsAsAnError()
    {
        ViewerScene scene;
        // The download has already failed when the viewer opens, so the error has to come from the
        // entry's state and not from a signal.
        scene.messages->addEntry(
            attachmentEntry(20, 3, MessageEntry::Image, "/.chats/3/b.png"_s, State::DownloadError));
        scene.open(20, 3);
        QVERIFY(scene.presenter->downloadError());
        // A failed download shares its state with a failed export.
        QCOMPARE(scene.presenter->uploadingState(20), MultimediaPresenter::ExportFailed);
    }

    // The columns are the picture shown, the one removed and the one expected afterwards, all out
    // of the listing 10, 20, 30.
    void aRemovedItemHandsOverToItsNeighbour_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("removed");
        QTest::addColumn<qint64>("next");
        QTest::newRow("first of three") << qint64(10) << qint64(10) << qint64(20);
        QTest::newRow("last of three") << qint64(30) << qint64(30) << qint64(20);
        QTest::newRow("another") << qint64(10) << qint64(30) << qint64(10);
    }

    void aRemovedItemHandsOverToItsNeighbour()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, removed);
        QFETCH(qint64, next);
        ViewerScene scene;
        scene.open(current, 3);
        QSignalSpy gone(scene.presenter.get(), &MultimediaPresenter::allItemsRemoved);
        // A deletion arrives as a change: the entry stays under its id but becomes Deleted, and
        // messageChanged announces it.
        scene.messages->addEntry(textEntry(removed, 3, 51, QString(), MessageEntry::Deleted));
        emit scene.messages->messageChanged(removed);
        // The following picture takes over, so 10 gives way to 20. The last one has none after it
        // and falls back to the one before, so 30 also gives way to 20. Removing a picture that is
        // not shown leaves the current one.
        QCOMPARE(scene.presenter->messageId(), next);
        QCOMPARE(scene.presenter->count(), 2);
        QCOMPARE(gone.size(), 0);
    }

    void theLastRemovedItemClosesTheViewer()
    {
        ViewerScene scene;
        // The listing is answered with a single id, so the removal leaves nothing to hand over to.
        scene.open(10, 3, QString(), {10});
        QSignalSpy gone(scene.presenter.get(), &MultimediaPresenter::allItemsRemoved);
        scene.messages->addEntry(textEntry(10, 3, 51, QString(), MessageEntry::Deleted));
        emit scene.messages->messageChanged(10);
        QCOMPARE(gone.size(), 1);
        QCOMPARE(scene.presenter->count(), 0);
    }

    void newValuesRebuildAnOpenViewer()
    {
        ViewerScene scene;
        scene.open(40, 3);
        // Watches all the switches below: replacing one list by another must not look like the
        // last item being removed, which would close the viewer.
        QSignalSpy gone(scene.presenter.get(), &MultimediaPresenter::allItemsRemoved);
        // The clip's viewer is handed a picture of the chat: the pictures are listed, still open.
        scene.open(10, 3);
        QCOMPARE(scene.presenter->count(), 3);
        QVERIFY(!scene.presenter->multimediaMode());
        // A picture the list lacks reloads it.
        scene.messages->addEntry(attachmentEntry(60, 3, MessageEntry::Image, "/.chats/3/e.png"_s));
        // Message 60 is not among the three listed, so the presenter has to ask again; the new
        // answer puts it at index 3.
        scene.open(60, 3, QString(), {10, 20, 30, 60});
        QCOMPARE(scene.presenter->count(), 4);
        QCOMPARE(scene.presenter->position(), 3);
        // Back to a clip.
        scene.open(40, 3);
        QCOMPARE(scene.presenter->count(), 1);
        QVERIFY(scene.presenter->multimediaMode());
        QCOMPARE(gone.size(), 0);
    }

    // The last column is how often videoPlaybackFinished is expected on the way from Playing to
    // the given state. Only Stopped counts as an end; Idle and Error halt the playback without
    // reporting one, and Seeking still counts as playing.
    void thePlayerStatesShow_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<int>("finished");
        QTest::newRow("playing") << int(MultimediaPlayer::Playing) << true << 0;
        QTest::newRow("paused") << int(MultimediaPlayer::Paused) << false << 0;
        QTest::newRow("stopped") << int(MultimediaPlayer::Stopped) << false << 1;
        QTest::newRow("seeking") << int(MultimediaPlayer::Seeking) << true << 0;
        QTest::newRow("idle") << int(MultimediaPlayer::Idle) << false << 0;
        QTest::newRow("error") << int(MultimediaPlayer::Error) << false << 0;
    }

    void thePlayerStatesShow()
    {
        QFETCH(int, state);
        QFETCH(bool, playing);
        QFETCH(int, finished);
        ViewerScene scene;
        auto &presenter = *scene.presenter;
        // Starts every row from Playing, so that leaving it is a real transition. The spy comes
        // afterwards and does not see this first step.
        presenter.applyPlayerState(MultimediaPlayer::Playing);
        QSignalSpy done(&presenter, &MultimediaPresenter::videoPlaybackFinished);
        presenter.applyPlayerState(MultimediaPlayer::State(state));
        QCOMPARE(presenter.playingMultimedia(), playing);
        QCOMPARE(done.size(), finished);
    }

    // Values out of range are clamped, not refused: a volume of -5 becomes 0 and 300 becomes 100.
    void theVolumeAndPositionAreBounded()
    {
        ViewerScene scene;
        auto &presenter = *scene.presenter;
        presenter.setMultimediaVolume(-5);
        QCOMPARE(presenter.multimediaVolume(), 0);
        presenter.setMultimediaVolume(300);
        QCOMPARE(presenter.multimediaVolume(), 100);
        presenter.setMultimediaPosition(-1);
        QCOMPARE(presenter.multimediaPosition(), 0);
        // Nothing is open in this scene, so there is no length to move within and even a large
        // position ends up at 0.
        presenter.setMultimediaPosition(1000000);
        QCOMPARE(presenter.multimediaPosition(), 0);
    }

    // Saving takes another way than showing: the container file is exported to a path under a task
    // id, and the answer is matched by that id and not by the message.
    void savingExportsTheOriginalFile()
    {
        ViewerScene scene;
        QTemporaryDir folder;
        scene.open(10, 3);
        QSignalSpy failed(scene.presenter.get(), &MultimediaPresenter::saveError);
        const QString target = folder.filePath("copy.png"_s);
        scene.presenter->saveToDisk(QUrl::fromLocalFile(target).toString());
        QCOMPARE(scene.files.pathExports.size(), 1);
        const auto saving = scene.files.pathExports.first();
        QCOMPARE(saving.containerPath, "/.chats/3/a.png"_s);
        QCOMPARE(saving.directory, folder.path());
        QCOMPARE(saving.fileName, "copy.png"_s);
        // An existing file is replaced without a further question from the service, and the saved
        // file is not opened afterwards.
        QVERIFY(saving.overwrite);
        QVERIFY(!saving.open);
        QCOMPARE(failed.size(), 0);
        // The export's failure (a read-only folder, a full disk) is the user's to know.
        emit scene.files.exportFileByPathError(saving.taskId + 7);
        QCOMPARE(failed.size(), 0);
        emit scene.files.exportFileByPathError(saving.taskId);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), "Unable to save the file."_s);
    }

    // A finished save says where the file went, once, and only for the viewer's own saves.
    void aFinishedSaveSaysSo()
    {
        ViewerScene scene;
        QTemporaryDir folder;
        scene.open(10, 3);
        QSignalSpy saved(scene.presenter.get(), &MultimediaPresenter::saved);
        const QString target = folder.filePath("copy.png"_s);
        scene.presenter->saveToDisk(QUrl::fromLocalFile(target).toString());
        QCOMPARE(scene.files.pathExports.size(), 1);
        const qint64 task = scene.files.pathExports.first().taskId;
        emit scene.files.exportFileByPathFinished(task + 7, target);
        QCOMPARE(saved.size(), 0);
        emit scene.files.exportFileByPathFinished(task, target);
        // The first answer settles the task, so the same id coming again must not announce the
        // save a second time.
        emit scene.files.exportFileByPathFinished(task, target);
        QCOMPARE(saved.size(), 1);
        // The message names only the file, not the folder it went to.
        QCOMPARE(saved.first().first().toString(), "Saved as copy.png"_s);
    }

    // The rows are a URL that is not local, no target at all, and a local path that is an existing
    // folder and so cannot be written as a file.
    void aTargetThatIsNoFileIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("web") << "http://x"_s;
        QTest::newRow("empty") << QString();
        QTest::newRow("folder") << QUrl::fromLocalFile(QDir::tempPath()).toString();
    }

    void aTargetThatIsNoFileIsRefused()
    {
        QFETCH(QString, target);
        ViewerScene scene;
        scene.open(10, 3);
        QSignalSpy failed(scene.presenter.get(), &MultimediaPresenter::saveError);
        scene.presenter->saveToDisk(target);
        // The refusal comes at once from the presenter itself, before the container service is
        // asked for anything.
        QCOMPARE(failed.size(), 1);
        QVERIFY(scene.files.pathExports.isEmpty());
    }

    void withoutTheServicesNothingIsAsked()
    {
        // No client root is set up here, so the presenter finds no services. The capture is in
        // place before the presenter is built, so lines logged during construction count as well.
        LogCapture capture(QStringLiteral("app.multimediaViewerPresenter=true"));
        MultimediaPresenter presenter;
        presenter.setMessageId(10);
        presenter.setChatId(3);
        QCOMPARE(presenter.count(), 0);
        // filter keeps the lines that contain the text, so each warning has to appear exactly
        // once, however the line around it is formatted.
        QCOMPARE(capture.lines.filter("Container file service is not available!"_s).size(), 1);
        QCOMPARE(capture.lines.filter("onChatIdChanged Message repository is not available!"_s).size(), 1);
    }
};

ZORBEL_TEST(TstMultimediaPresenter)
#include "tst_multimedia_presenter.moc"
