/*
 * Exports files through an ExportFilePresenter and plays the container-file service's part by
 * hand. The presenter's requests collect in the recording service's pathExports and pathCancels. A
 * test reads the task ids from there and emits the service's started, progress, finished, error or
 * canceled signals with them. Ids exist only once startExport has queued its files, so they are
 * read after that call. The presenter's counters, flag and signals are then compared directly,
 * without waiting for an event loop.
 */
#include "log_capture.h"
#include "presenters/export_file_presenter.h"
#include "recording_container_file_service.h"
#include "scoped_client_root.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace export_file_presenter_test {

// The container-file service in the root, and a presenter over it.
struct ExportWorld
{
    // Fills only the fourth source, the container-file service, and leaves the first three empty.
    // The lambda captures this, so an ExportWorld has to stay where it was built.
    ClientRoot::Sources sources()
    {
        return {{}, {}, {}, [this] { return static_cast<IContainerFileService *>(&files); }};
    }

    // The order of these members matters. The root's sources point at files, and the presenter
    // takes no arguments and finds its service through the root, so each is built after what it
    // needs and destroyed before it.
    RecordingContainerFileService files;
    ScopedClientRoot root {sources()};
    ExportFilePresenter presenter;
};

QVariantList exportUrls(const QStringList &paths)
{
    QVariantList list;
    for (const QString &path : paths) {
        QUrl url;
        url.setScheme(QStringLiteral("container"));
        // DecodedMode takes the path as plain text, so the "%" in "b c%.pdf" is an ordinary
        // character and not the start of an escape.
        url.setPath(path, QUrl::DecodedMode);
        list << url;
    }
    return list;
}

// Given as a file URL. The requests carry it as the local path "/home/bob/Downloads", without a
// slash at the end.
const QUrl kExportFolder = QUrl::fromLocalFile(QStringLiteral("/home/bob/Downloads"));

// The ids come in queueing order, so ids[i] belongs to pathExports.at(i). The list is a copy, and
// a pack started later does not appear in it.
QList<qint64> exportTaskIds(const RecordingContainerFileService &files)
{
    QList<qint64> ids;
    for (const auto &e : files.pathExports)
        ids << e.taskId;
    return ids;
}

} // namespace export_file_presenter_test

using namespace export_file_presenter_test;

// The export out of the container: the pack's counters, refusals, other tasks' reports and the
// pack's end by finish, failure or cancel.
class TstExportFilePresenter : public QObject
{
    Q_OBJECT

private slots:
    // Three files: the count grows to 3 while queueing; the started reports move the current file
    // to 0, 1 and 2 and the finished ones to 1, 2 and 3; the third ends the pack.
    void threeFilesCounters()
    {
        ExportWorld world;
        ExportFilePresenter &presenter = world.presenter;
        QSignalSpy totals(&presenter, &ExportFilePresenter::totalFileCountChanged);
        QSignalSpy numbers(&presenter, &ExportFilePresenter::currentFileCountChanged);
        QSignalSpy finished(&presenter, &ExportFilePresenter::exportFinished);
        presenter.startExport(exportUrls({"/.chats/4/a.txt"_s, "/.chats/4/b c%.pdf"_s, "/.chats/4/d.bin"_s}),
                              kExportFolder, true);
        QCOMPARE(totals.size(), 3);
        QCOMPARE(totals.at(2).first().toInt(), 3);
        QCOMPARE(world.files.pathExports.size(), 3);
        // The second file is the one looked at because its name holds a space and a percent sign:
        // both must reach the request unescaped, in the container path and in the file name alike.
        const auto &second = world.files.pathExports.at(1);
        QCOMPARE(second.containerPath, "/.chats/4/b c%.pdf"_s);
        QCOMPARE(second.directory, "/home/bob/Downloads"_s);
        QCOMPARE(second.fileName, "b c%.pdf"_s);
        QVERIFY(!second.open);
        // The true given to startExport above arrives as the request's overwrite flag.
        QVERIFY(second.overwrite);
        QVERIFY(presenter.exportInProgress());
        const QList<qint64> ids = exportTaskIds(world.files);
        for (int i = 0; i < 3; ++i) {
            emit world.files.exportFileByPathStarted(ids[i], world.files.pathExports.at(i).containerPath);
            // The number counts files that are done, not the one being worked on. With i = 1 the
            // started report leaves it at 1, and the finished report below moves it to 2.
            QCOMPARE(presenter.currentFileNumber(), i);
            emit world.files.exportFileByPathProgressValueChanged(ids[i], 0.5);
            QCOMPARE(presenter.currentFileProgress(), 0.5);
            emit world.files.exportFileByPathFinished(ids[i], "/x"_s);
            QCOMPARE(presenter.currentFileNumber(), i + 1);
            QCOMPARE(finished.size(), i == 2 ? 1 : 0);
        }
        // The name of the last file stays readable after the pack has ended.
        QCOMPARE(presenter.currentFileName(), "d.bin"_s);
        QVERIFY(!presenter.exportInProgress());
        // A repeated report changes nothing.
        emit world.files.exportFileByPathFinished(ids[2], "/x"_s);
        QCOMPARE(finished.size(), 1);
    }

    void refusals_data()
    {
        QTest::addColumn<QVariantList>("entries");
        QTest::addColumn<QString>("error");
        QTest::newRow("an empty list") << QVariantList() << "Nothing to export"_s;
        // The first path ends in a slash and so has an empty file name; the other two end in the
        // directory names ".." and ".". With all three skipped, the pack is as empty as the list
        // in the row above.
        QTest::newRow("names that save nothing")
            << exportUrls({"/.chats/4/"_s, "/.chats/4/.."_s, "/.chats/4/."_s}) << "Nothing to export"_s;
        // Neither an invalid QVariant nor a QSize converts to a URL, so both entries are passed
        // over and the same error results.
        QTest::newRow("not URLs") << QVariantList {QVariant(), QVariant::fromValue(QSize(1, 1))}
                                  << "Nothing to export"_s;
    }

    // A pack with nothing queued is refused at once and leaves the presenter idle.
    void refusals()
    {
        QFETCH(QVariantList, entries);
        QFETCH(QString, error);
        ExportWorld world;
        QSignalSpy errors(&world.presenter, &ExportFilePresenter::exportError);
        world.presenter.startExport(entries, kExportFolder, false);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().first().toString(), error);
        QVERIFY(world.files.pathExports.isEmpty());
        QVERIFY(!world.presenter.exportInProgress());
        world.presenter.startExport(exportUrls({"/.chats/4/a"_s}), kExportFolder, false);
        QCOMPARE(world.files.pathExports.size(), 1);
    }

    // Peers' names never leave the chosen folder.
    void namesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        // The file name is what follows the URL's last "/".
        QTest::newRow("a path up") << "../../.bashrc"_s
                                   << ".bashrc"_s;
        // The backslash, like the newline in the next row, is replaced by one underscore, and the
        // letters around it stay.
        QTest::newRow("a backslash") << "a\\b"_s
                                     << "a_b"_s;
        QTest::newRow("a newline") << "a\nb"_s
                                   << "a_b"_s;
        // The slash of the closing tag counts as a path separator, so only "b>" is left as the
        // last segment.
        QTest::newRow("markup") << "<b>x</b>"_s
                                << "b>"_s;
        // The character U+202E is kept in the saved name, unlike the backslash and the newline.
        QTest::newRow("right to left mark") << "\u202Etxt.exe"_s
                                            << "\u202Etxt.exe"_s;
        // The presenter does not shorten a name: 300 characters go in and 300 come out.
        QTest::newRow("300 bytes") << QString(300, QLatin1Char('n')) << QString(300, QLatin1Char('n'));
    }

    void namesStayInTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QString, saved);
        ExportWorld world;
        // The name as the URL's last segment: what follows the last "/" of the decoded path.
        QUrl url;
        url.setScheme("container"_s);
        url.setPath("/.chats/4/"_s + name, QUrl::DecodedMode);
        world.presenter.startExport(QVariantList {url}, kExportFolder, false);
        QCOMPARE(world.files.pathExports.size(), 1);
        QCOMPARE(world.files.pathExports.first().fileName, saved);
        // The directory is the chosen one for every row; the ".." parts of "a path up" add nothing
        // to it.
        QCOMPARE(world.files.pathExports.first().directory, "/home/bob/Downloads"_s);
    }

    // While a pack runs another is refused with "Busy"; the pack ends, and the flag clears, when
    // every task has finished, failed or been cancelled; a new pack counts from 0.
    void busyUntilEveryTaskHasEnded()
    {
        ExportWorld world;
        ExportFilePresenter &presenter = world.presenter;
        QSignalSpy errors(&presenter, &ExportFilePresenter::exportError);
        QSignalSpy finished(&presenter, &ExportFilePresenter::exportFinished);
        presenter.startExport(exportUrls({"/.chats/4/a"_s, "/.chats/4/b"_s, "/.chats/4/c"_s}), kExportFolder, false);
        const QList<qint64> ids = exportTaskIds(world.files);
        presenter.startExport(exportUrls({"/.chats/4/d"_s}), kExportFolder, false);
        // The form that takes one file and a target path is refused by the same check as the list
        // form, which makes two errors and still three requests.
        presenter.startExport(QVariant(exportUrls({"/.chats/4/d"_s}).first()), QUrl::fromLocalFile("/tmp/d"_s));
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors.at(0).first().toString(), "Busy"_s);
        QCOMPARE(world.files.pathExports.size(), 3);
        emit world.files.exportFileByPathStarted(ids[0], "/.chats/4/a"_s);
        // A failure is reported at once under the file's bare name, and the pack goes on with the
        // files that remain.
        emit world.files.exportFileByPathError(ids[0]);
        QCOMPARE(errors.last().first().toString(), "Unable to export a"_s);
        emit world.files.exportFileByPathStarted(ids[1], "/.chats/4/b"_s);
        presenter.cancelExport();
        // Cancelling asks the service to stop only the tasks that have not ended. The first has
        // already failed, so the second, which is running, and the third, which has not started,
        // are the two named.
        QCOMPARE(world.files.pathCancels, (QList<QPair<qint64, int>> {{ids[1], -1}, {ids[2], -1}}));
        // Asking for the cancel does not end the pack. It stays in progress until the service has
        // reported on both tasks.
        QVERIFY(presenter.exportInProgress());
        emit world.files.exportFileByPathCanceled(ids[1]);
        // An unknown task's report is ignored.
        emit world.files.exportFileByPathCanceled(999);
        QVERIFY(presenter.exportInProgress());
        emit world.files.exportFileByPathCanceled(ids[2]);
        QVERIFY(!presenter.exportInProgress());
        // One failure and two cancels end the pack without exportFinished.
        QCOMPARE(finished.size(), 0);
        presenter.startExport(exportUrls({"/.chats/4/e"_s}), kExportFolder, false);
        QCOMPARE(presenter.totalFileCount(), 1);
        QCOMPARE(presenter.currentFileNumber(), 0);
        QCOMPARE(presenter.currentFileProgress(), 0.0);
        // The service still holds the first pack's three requests, so the new one is the last and
        // not the first.
        const qint64 next = world.files.pathExports.last().taskId;
        emit world.files.exportFileByPathStarted(next, "/.chats/4/e"_s);
        emit world.files.exportFileByPathFinished(next, "/home/bob/Downloads/e"_s);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(presenter.currentFileNumber(), 1);
    }

    // Another task's progress, or a report outside the pack, moves nothing.
    void otherTasksAreIgnored()
    {
        ExportWorld world;
        ExportFilePresenter &presenter = world.presenter;
        // The capture is set up before the first report, because the warning about task 5 is
        // looked for at the end.
        LogCapture log(QStringLiteral("app.exportFilePresenter.warning=true"));
        emit world.files.exportFileByPathProgressValueChanged(5, 0.3);
        presenter.startExport(exportUrls({"/.chats/4/a"_s, "/.chats/4/b"_s}), kExportFolder, false);
        const QList<qint64> ids = exportTaskIds(world.files);
        emit world.files.exportFileByPathStarted(ids[0], "/.chats/4/a"_s);
        // This task belongs to the pack but has not started. Progress counts only for the current
        // file, ids[0], so 0.7 must not show.
        emit world.files.exportFileByPathProgressValueChanged(ids[1], 0.7);
        emit world.files.exportFileByPathProgressValueChanged(999, 0.9);
        QCOMPARE(presenter.currentFileProgress(), 0.0);
        emit world.files.exportFileByPathStarted(999, "/.chats/4/z"_s);
        emit world.files.exportFileByPathFinished(999, "/z"_s);
        // Had the reports for task 999 been taken, the name would be "z" and the number 1.
        QCOMPARE(presenter.currentFileName(), "a"_s);
        QCOMPARE(presenter.currentFileNumber(), 0);
        QVERIFY(log.lines.contains(
            "onExportFileByPathStarted taskId# 999 ignore signal not corresponding to export task pack"_s));
        QVERIFY(log.lines.contains(
            "onExportFileByPathProgressValueChanged taskId# 5 ignore signal not corresponding to export task pack"_s));
    }

    // One file onto the file the save dialog confirmed: replaced, never written beside it.
    void aSingleSaveReplacesTheChosenFile()
    {
        ExportWorld world;
        // The second URL names the target file itself. It is split into the folder and "mine.jpg",
        // and the source's own name, photo.jpg, is not used for saving.
        world.presenter.startExport(QVariant(exportUrls({"/.chats/4/photo.jpg"_s}).first()),
                                    QUrl::fromLocalFile("/home/bob/Pictures/mine.jpg"_s));
        QCOMPARE(world.files.pathExports.size(), 1);
        const auto &single = world.files.pathExports.first();
        QCOMPARE(single.containerPath, "/.chats/4/photo.jpg"_s);
        QCOMPARE(single.directory, "/home/bob/Pictures"_s);
        QCOMPARE(single.fileName, "mine.jpg"_s);
        // This call has no overwrite argument; the single form sets the flag by itself.
        QVERIFY(single.overwrite);
        QCOMPARE(world.presenter.totalFileCount(), 1);
    }

    // Without the service nothing can be queued: refused at once.
    void withoutAServiceNothingIsQueued()
    {
        // Built without an ExportWorld, so no client root offers a service.
        ExportFilePresenter presenter;
        QSignalSpy errors(&presenter, &ExportFilePresenter::exportError);
        presenter.startExport(exportUrls({"/.chats/4/a"_s}), kExportFolder, false);
        QCOMPARE(errors.size(), 1);
        QVERIFY(!presenter.exportInProgress());
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this .cpp and its
// generated code needs that definition.
ZORBEL_TEST(TstExportFilePresenter)
#include "tst_export_file_presenter.moc"
