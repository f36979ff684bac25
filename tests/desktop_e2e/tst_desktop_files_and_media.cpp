/*
 * Compares bytes on disk with the bytes alice sent, after taking them through upload, bob's
 * download and three ways of saving. The generated contents are kept in the test as the reference,
 * and their different sizes also fix the order expected from the sort. An environment variable,
 * set before each save, gives the path where the save is to land. Steps build on one another: the
 * sort stays in force through search and deletion, and the folder filled by one save is reused by
 * the next. Small helpers wait for popups and rows to settle before a click.
 */
#include "base/int64.h"
#include "hold_for_a_look.h"
#include "road_steps.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <memory>

namespace desktop_files_and_media_test {

using namespace road_steps;

constexpr int kMediaAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kMediaStallMs = zorbel::test::kStallMs;
const QString kMediaPassword = QStringLiteral("F1lesMedia");

// A name with the exact content sent under it, kept so that saved files can be compared with it
// byte for byte.
struct SentFile
{
    QString name;
    QByteArray bytes;
};

QByteArray seededBytes(int size, char seed)
{
    QByteArray bytes(size, '\0');
    // The i * 13 term repeats after 256 bytes, and i >> 7 shifts each block of 128 so that the
    // blocks differ. With seed 'a' (97), index 1 gives 110, index 256 gives 97 + 3328 + 2 = 3427,
    // cut to 99, where index 0 gave 97. A block lost or swapped on the way therefore shows in the
    // comparison.
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 13 + (i >> 7));
    return bytes;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Opening with WriteOnly empties an existing file first. False on a failed open or a short
    // write. The file is closed, and so flushed, when the function returns, before a caller hands
    // the path on.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that can't be opened reads as empty. Callers can thus poll for a file that isn't
    // written yet: the empty result differs from each expected content, none of which is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Declared ahead of its definition because the helpers in between call it.
bool popupOpened(const ProgramOverCore &program, const QString &objectName);

// The open chat's files screen as a person reaches it: the chat's header opens the other party's
// card, whose "Files and Media" opens the screen -> whether it opened; program.failure says why not.
bool openFilesAndMediaFromCard(ProgramOverCore &program)
{
    if (!program.click(QStringLiteral("chatWorkspaceHeader.title")))
        return false;
    // The card must be fully open before its entry is clicked. The two waits set failure
    // themselves, while after a failed click the text is whatever click left there.
    if (!QTest::qWaitFor([&] { return popupOpened(program, QStringLiteral("contactDetails.dialog")); },
                         ProgramOverCore::kAnswerMs)) {
        program.failure = QStringLiteral("no card from the header");
        return false;
    }
    if (!program.click(QStringLiteral("contactDetails.filesAndMedia")))
        return false;
    if (!QTest::qWaitFor([&] { return popupOpened(program, road::filesAndMediaDialog); }, ProgramOverCore::kAnswerMs)) {
        program.failure = QStringLiteral("no files screen from the card");
        return false;
    }
    return true;
}

// The names of the files screen's rows, top to bottom.
QStringList shownFileNames(const ProgramOverCore &program)
{
    // While the screen is not there the result is an empty list, so a poll goes on instead of
    // failing.
    QQuickItem *list = program.scene.item(road::filesAndMediaList);
    if (list == nullptr)
        return {};
    QList<QQuickItem *> rows;
    for (QQuickItem *item : itemsNamed(list, road::filesAndMediaRowName))
        rows << item;
    // Sorted by position on the screen, since the order in which a view's row items are found need
    // not be the order a person sees.
    return textsTopToBottom(rows, "text");
}

QQuickItem *fileRow(const ProgramOverCore &program, const QString &name)
{
    QQuickItem *row = program.scene.item(road::filesAndMediaRow(name));
    // A row that exists but is hidden is treated as absent.
    return row && row->isVisible() ? row : nullptr;
}

// Once the files screen is open again with the row drawn, a click on it with that button.
bool clickFileRow(ProgramOverCore &program, const QString &name, Qt::MouseButton button = Qt::LeftButton)
{
    QQuickItem *row = nullptr;
    // Four conditions, because a row can exist before it can take a click: the screen may still be
    // opening, the row may not be in a window yet, or it may still be fading in. The last poll's
    // row is the one clicked.
    const bool shown = QTest::qWaitFor(
        [&] {
            row = fileRow(program, name);
            return row && popupOpened(program, road::filesAndMediaDialog) && row->window() && drawnOpacity(row) > 0.99;
        },
        ProgramOverCore::kAnswerMs);
    // The frame is awaited only when the row was shown. Both cases leave the same message.
    if (!shown || !program.awaitFrame()) {
        program.failure = QStringLiteral("the row of ") + name + QStringLiteral(" is not drawn");
        return false;
    }
    // By now the row is drawn and the popup settled, so a failure here is about the click itself.
    if (!program.scene.click(row, button)) {
        program.failure = QStringLiteral("no click on the row of ") + name;
        return false;
    }
    return true;
}

// Whether the files screen's list runs down to the bottom of the panel's content, as it should
// whatever room the rows take.
bool listReachesPanelBottom(const ProgramOverCore &program)
{
    QQuickItem *list = program.scene.item(road::filesAndMediaList);
    QObject *dialog = program.popup(road::filesAndMediaDialog);
    auto *content = dialog ? dialog->property("contentItem").value<QQuickItem *>() : nullptr;
    if (list == nullptr || content == nullptr || content->height() <= 0)
        return false;
    // Maps the list's lower edge into the content's coordinates and allows less than one pixel of
    // difference for rounding. In a content 500 high, an edge at 499.5 passes and one at 460 does
    // not.
    return qAbs(list->mapToItem(content, QPointF(0, list->height())).y() - content->height()) < 1;
}

QString summaryText(const ProgramOverCore &program)
{
    QQuickItem *summary = program.scene.item(road::filesAndMediaSummary);
    // Empty while the summary is absent, which no expected beginning matches, so polls simply
    // continue.
    return summary ? summary->property("text").toString() : QString();
}

bool popupOpened(const ProgramOverCore &program, const QString &objectName)
{
    QObject *popup = program.popup(objectName);
    // True when the popup is visible and no enter or exit transition is running. Its negation
    // therefore already holds while a popup is still opening or closing, not just once it has
    // gone.
    return popup && popup->property("opened").toBool();
}

} // namespace desktop_files_and_media_test

using namespace desktop_files_and_media_test;

// A chat's files and media through the real QML window offscreen, over the real core and the test
// service: alice, a headless client, sends bob three files; bob's files screen, opened from her
// card, lists, sorts and searches them, saves two into a folder that holds one of their names
// (replacing it after the confirmation), saves one onto an existing file, deletes one, and the
// message menu saves an attachment. Every saved file holds exactly the bytes alice sent.
class TstDesktopFilesAndMedia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kMediaPassword), qPrintable(on_.failure)); }

    void cleanupTestCase()
    {
        // The variable belongs to the whole process. Clearing it here too covers a test that ended
        // between setting it and its own clearing, so later tests don't inherit a path.
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        on_.stop();
    }

    void listSortSearchSaveAndDelete()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kMediaPassword, QStringLiteral("Bob")), program->failure);

        STEP("alice sends three files");
        const qint64 aliceChat = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceChat != 0, on_.alice().errorText());
        // The first file is the chat's first message: it opens the chat on bob's side.
        const QList<SentFile> sent {{QStringLiteral("alpha.bin"), seededBytes(3000, 'a')},
                                    {QStringLiteral("beta.txt"), seededBytes(1000, 'b')},
                                    {QStringLiteral("gamma.pdf"), seededBytes(2000, 'g')}};
        // Each file goes from the local disk to a path of alice's and from there into the chat, so
        // the local file must be written first and put_file must come before send_file.
        for (const SentFile &file : sent) {
            const QString local = on_.path(file.name);
            CHECK(writeBytes(local, file.bytes), QStringLiteral("not written: ") + local);
            const QString path = QStringLiteral("/files/") + file.name;
            CHECK(!on_.alice()
                       .command(op("put_file", {{QStringLiteral("path"), path}, {QStringLiteral("from"), local}}),
                                kMediaStallMs)
                       .isEmpty(),
                  on_.alice().errorText());
            CHECK(!on_.alice()
                       .command(op("send_file",
                                   {{QStringLiteral("chat"), double(aliceChat)}, {QStringLiteral("path"), path}}),
                                kMediaStallMs)
                       .isEmpty(),
                  on_.alice().errorText());
        }
        CHECK(QTest::qWaitFor([&] { return onlyChatRow(*program) != nullptr; }, kMediaStallMs),
              QStringLiteral("the chat never reached bob's list"));
        const qint64 chat = onlyChatId(*program);
        // Open, so that the timeline downloads the small files by itself.
        CHECK(program->click(road::chatListRow(chat)), program->failure);

        CHECK(QTest::qWaitFor(
                  [&] {
                      // Counted from zero on each poll, so states seen earlier are not added
                      // twice. The wait ends when the three attachments read "Open" at the same
                      // time.
                      int downloaded = 0;
                      // The bubble names the state on its own line, under the file row.
                      for (QQuickItem *item :
                           itemsNamed(shownTimeline(*program), QStringLiteral("messageEntryAttachment.state")))
                          downloaded += item->property("text").toString() == QLatin1String("Open") ? 1 : 0;
                      return downloaded == 3;
                  },
                  kMediaStallMs),
              QStringLiteral("the files were not downloaded"));

        STEP("the files screen lists them");
        CHECK(openFilesAndMediaFromCard(*program), program->failure);
        // The summary and the rows are waited for separately: the count may be right before the
        // rows are drawn.
        CHECK(
            QTest::qWaitFor([&] { return summaryText(*program).startsWith(QLatin1String("3 Files")); }, kMediaStallMs),
            QStringLiteral("the summary says ") + summaryText(*program));
        CHECK(QTest::qWaitFor([&] { return shownFileNames(*program).size() == 3; }, kMediaAnswerMs),
              shownFileNames(*program).join(QLatin1Char('|')));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        // Polled, as the layout may take another pass after the rows appear. The same check is
        // made again with the footer showing.
        CHECK(QTest::qWaitFor([&] { return listReachesPanelBottom(*program); }, kMediaAnswerMs),
              QStringLiteral("the list stops short of the panel's bottom"));
        roadShot(QStringLiteral("files-and-media"));

        STEP("sort by size, ascending");
        CHECK(program->click(road::filesAndMediaSortButton), program->failure);
        // The entry is clicked only once its menu is fully open.
        CHECK(QTest::qWaitFor([&] { return popupOpened(*program, road::filesAndMediaSortMenu); }, kMediaAnswerMs),
              QStringLiteral("no sort menu"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        roadShot(QStringLiteral("files-sort-menu"));
        CHECK(program->click(road::filesAndMediaSortSizeAscending), program->failure);
        // 1000, 2000 and 3000 bytes. This differs from the order by name and from the order of
        // sending, both alpha, beta, gamma, so a sort that did nothing would not pass.
        const QStringList bySize {QStringLiteral("beta.txt"), QStringLiteral("gamma.pdf"), QStringLiteral("alpha.bin")};
        CHECK(QTest::qWaitFor([&] { return shownFileNames(*program) == bySize; }, kMediaAnswerMs),
              shownFileNames(*program).join(QLatin1Char('|')));

        STEP("search");
        CHECK(program->click(road::filesAndMediaSearchButton), program->failure);
        // Typed in capitals against a lower-case name, so the match must ignore case.
        CHECK(program->type(road::filesAndMediaSearchField, QStringLiteral("GAM")), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownFileNames(*program) == QStringList {QStringLiteral("gamma.pdf")}; },
                              kMediaAnswerMs),
              shownFileNames(*program).join(QLatin1Char('|')));
        // The core's own answer comes after its 1250 ms and agrees.
        QTest::qWait(1600);
        // Checked once and not polled: the rows have to be right at this moment, after the later
        // answer had time to replace them.
        CHECK(shownFileNames(*program) == QStringList {QStringLiteral("gamma.pdf")},
              shownFileNames(*program).join(QLatin1Char('|')));
        // The same button ends the search. The rows must come back in the order by size, which
        // shows that searching didn't reset the sort.
        CHECK(program->click(road::filesAndMediaSearchButton), program->failure);
        CHECK(QTest::qWaitFor([&] { return shownFileNames(*program) == bySize; }, kMediaAnswerMs),
              shownFileNames(*program).join(QLatin1Char('|')));

        STEP("select two");
        CHECK(clickFileRow(*program, QStringLiteral("alpha.bin"), Qt::RightButton), program->failure);
        CHECK(program->click(road::filesAndMediaContextSelect), program->failure);
        // A menu still open could take the next click in place of the row.
        CHECK(QTest::qWaitFor([&] { return !popupOpened(*program, road::filesAndMediaContextMenu); }, kMediaAnswerMs),
              QStringLiteral("the menu stays"));
        // With selecting begun from the menu, a plain left click adds this row to the selection.
        // Alpha and gamma are now chosen and beta is not.
        CHECK(clickFileRow(*program, QStringLiteral("gamma.pdf")), program->failure);
        QQuickItem *footer = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      footer = program->scene.item(road::filesAndMediaFooterDelete);
                      // The number in the label is the size of the selection, so the wait ends
                      // when both clicks have counted.
                      return footer && footer->isVisible()
                          && footer->property("text").toString() == QLatin1String("Delete 2");
                  },
                  kMediaAnswerMs),
              QStringLiteral("no footer for two"));
        CHECK(QTest::qWaitFor([&] { return listReachesPanelBottom(*program); }, kMediaAnswerMs),
              QStringLiteral("the list stops short of the footer"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        roadShot(QStringLiteral("files-selection-footer"));

        STEP("save two into a folder that holds one of them");
        const QString folder = on_.path(QStringLiteral("saved"));
        CHECK(QDir().mkpath(folder), folder);
        // Nine bytes under a name that is about to be saved, so that one of the two files
        // collides. They can't be mistaken for alpha's 3000.
        CHECK(writeBytes(folder + QStringLiteral("/alpha.bin"), QByteArrayLiteral("old alpha")), folder);
        // Set before the click that starts the save. For several files the path is a folder; for a
        // single file, further down, it is the file's own path. encodeName turns it into the bytes
        // the file system uses.
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QFile::encodeName(folder));
        CHECK(program->click(road::filesAndMediaFooterSaveAs), program->failure);
        CHECK(QTest::qWaitFor([&] { return popupOpened(*program, road::exportFileOverwriteConfirmation); },
                              kMediaAnswerMs),
              QStringLiteral("no overwrite question"));
        QObject *confirmation = program->popup(road::exportFileOverwriteConfirmation);
        // The question names alpha.bin alone, since the folder holds no gamma.pdf to replace.
        CHECK(confirmation->property("text").toString() == QLatin1String("alpha.bin"),
              confirmation->property("text").toString());
        // Nothing may be written over the old file until the answer is given.
        CHECK(readBytes(folder + QStringLiteral("/alpha.bin")) == "old alpha", QStringLiteral("replaced before asked"));
        CHECK(program->awaitFrame(), QStringLiteral("no frame"));
        roadShot(QStringLiteral("files-overwrite"));
        CHECK(program->clickButton(confirmation, QStringLiteral("Overwrite")), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      // Indexes into sent: 0 is alpha, which replaces the old file, and 2 is
                      // gamma, which is new. Comparing whole contents also makes the poll wait out
                      // a file that is half written.
                      return readBytes(folder + QStringLiteral("/alpha.bin")) == sent[0].bytes
                          && readBytes(folder + QStringLiteral("/gamma.pdf")) == sent[2].bytes;
                  },
                  kMediaStallMs),
              QStringLiteral("the saved files differ"));
        CHECK(QTest::qWaitFor([&] { return !popupOpened(*program, road::exportFileDialog); }, kMediaAnswerMs),
              QStringLiteral("the export dialog stays"));
        // Two entries and no more: no numbered copy of alpha.bin and no leftover of the writing.
        // Checked after the export dialog has closed, when the saving is over.
        CHECK(QDir(folder).entryList(QDir::Files).size() == 2,
              QDir(folder).entryList(QDir::Files).join(QLatin1Char('|')));

        STEP("save one onto an existing file");
        // Leaves the selection, so that the right click below acts on one row and not on the two
        // chosen ones.
        CHECK(program->click(road::filesAndMediaFooterCancel), program->failure);
        const QString chosen = folder + QStringLiteral("/mine.txt");
        // Content that must be gone afterwards. The name differs from beta.txt, so the save has to
        // follow the chosen path and not the attachment's name.
        CHECK(writeBytes(chosen, QByteArrayLiteral("mine before")), chosen);
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QFile::encodeName(chosen));
        CHECK(clickFileRow(*program, QStringLiteral("beta.txt"), Qt::RightButton), program->failure);
        CHECK(program->click(road::filesAndMediaContextSaveAs), program->failure);
        // No question is answered on this way, unlike the save into a folder: the bytes at the
        // chosen path are expected to change straight after the menu entry.
        CHECK(QTest::qWaitFor([&] { return readBytes(chosen) == sent[1].bytes; }, kMediaStallMs),
              QStringLiteral("mine.txt holds ") + QString::number(readBytes(chosen).size()) + QStringLiteral(" bytes"));
        // The replacement must be in place, and not a numbered copy that leaves the old file
        // alone.
        CHECK(!QFile::exists(folder + QStringLiteral("/mine(1).txt")), QStringLiteral("written beside"));

        STEP("delete one");
        // The files screen has to be in front again before one of its rows can be clicked.
        CHECK(QTest::qWaitFor([&] { return !popupOpened(*program, road::exportFileDialog); }, kMediaAnswerMs),
              QStringLiteral("the export dialog stays"));
        CHECK(clickFileRow(*program, QStringLiteral("gamma.pdf"), Qt::RightButton), program->failure);
        CHECK(program->click(road::filesAndMediaContextDelete), program->failure);
        CHECK(QTest::qWaitFor([&] { return popupOpened(*program, road::filesAndMediaDeleteConfirmation); },
                              kMediaAnswerMs),
              QStringLiteral("no delete question"));
        CHECK(program->clickButton(program->popup(road::filesAndMediaDeleteConfirmation), QStringLiteral("Delete")),
              program->failure);
        // Still by size: beta with 1000 bytes, then alpha with 3000. Gamma sat between them, so
        // its removal must leave the other two in order.
        const QStringList left {QStringLiteral("beta.txt"), QStringLiteral("alpha.bin")};
        CHECK(QTest::qWaitFor([&] { return shownFileNames(*program) == left; }, kMediaStallMs),
              shownFileNames(*program).join(QLatin1Char('|')));
        // The summary has its own wait, because it may change later than the rows.
        CHECK(
            QTest::qWaitFor([&] { return summaryText(*program).startsWith(QLatin1String("2 Files")); }, kMediaAnswerMs),
            summaryText(*program));

        STEP("the message menu saves an attachment");
        // The screen's own close, over the card: closing clears the stack.
        CHECK(closeByHeader(*program, road::filesAndMediaDialog), program->failure);
        CHECK(QTest::qWaitFor(
                  [&] {
                      // Both popups are looked at, since a card left open under the screen would
                      // cover the timeline used next.
                      return !popupOpened(*program, road::filesAndMediaDialog)
                          && !popupOpened(*program, QStringLiteral("contactDetails.dialog"));
                  },
                  kMediaAnswerMs),
              QStringLiteral("the files screen or the card stays"));
        QQuickItem *betaName = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      for (QQuickItem *item : itemsNamed(shownTimeline(*program), QStringLiteral("fileInfo.name"))) {
                          // File rows share one object name, so the wanted one is told apart by
                          // its text. The pointer stays null until the name is found and is then
                          // used for the right click.
                          if (item->property("text").toString() == QLatin1String("beta.txt"))
                              betaName = item;
                      }
                      return betaName != nullptr;
                  },
                  kMediaAnswerMs),
              QStringLiteral("no beta.txt in the timeline"));
        // Again a name other than the attachment's, in the same folder, so the file can only come
        // from this save.
        const QString fromMenu = folder + QStringLiteral("/from-menu.txt");
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QFile::encodeName(fromMenu));
        // Clicks the item found and not an object name, which would not say which of the
        // timeline's files is meant.
        CHECK(program->scene.click(betaName, Qt::RightButton), QStringLiteral("no right click"));
        CLICK("messageContextMenu.save");
        CHECK(QTest::qWaitFor([&] { return readBytes(fromMenu) == sent[1].bytes; }, kMediaStallMs),
              QStringLiteral("from-menu.txt holds ") + QString::number(readBytes(fromMenu).size())
                  + QStringLiteral(" bytes"));
        // Cleared before the hold below, so a save tried by hand there doesn't get the last path
        // as its answer.
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");

        // For a person, or a script with a mouse and keys: the chat, from whose header the card and its
        // "Files and Media" are a click away each.
        if (!qEnvironmentVariableIsEmpty("ZORBEL_TEST_HOLD_DIR")) {
            STEP("held for a look");
            holdForALook(QStringLiteral("files-and-media"));
        }
    }

private:
    // One service and one alice for the class, started and stopped by the two methods around the
    // test. The local files are written under paths it gives.
    AliceOnService on_ {QStringLiteral("desktop-files-and-media")};
};

// The include below brings in what moc generates for the class. It is needed here because a class
// with Q_OBJECT is defined in a source file and not in a header.
ZORBEL_TEST(TstDesktopFilesAndMedia)
#include "tst_desktop_files_and_media.moc"
