/*
 * Sends files in both directions between bob's window and alice, and judges each transfer by what
 * arrives at the other end. The first slot takes four ways out of bob's program in turn: the file
 * chooser, a drop, a text too long for a message and a pasted picture. After each send alice takes
 * the message and downloads it before the next send begins, so a received file can be matched to
 * its step. The second slot goes the other way and looks at what a click on a received file does.
 * Both slots share alice and the service, but each has its own program, profile folder and login.
 */
#include "base/int64.h"
#include "entries/message_entry.h"
#include "hold_for_a_look.h"
#include "opened_urls.h"
#include "road_steps.h"
#include "test_registry.h"

#include "core/types/message_kinds.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <utility>

namespace desktop_send_files_test {

using namespace road_steps;

// The answer limit is for what the window or a single quick command does; the stall limit below is
// for uploads, downloads and whatever else crosses the service.
constexpr int kSendFilesAnswerMs = ProgramOverCore::kAnswerMs;
constexpr int kSendFilesStallMs = zorbel::test::kStallMs;
const QString kSendFilesPassword = QStringLiteral("F1lesGo");

// A file of the computer with bytes of that seed -> its SHA-256 in hex, empty when not written.
QString writeSeeded(const QString &path, int size, char seed)
{
    // Byte i is seed + 31 * i, cut to eight bits: with seed 'p' (112) the file starts 112, 143,
    // 174. The content varies along the file, so a cut or zeroed copy gives another hash.
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 31);
    QFile file(path);
    // A short write counts as a failure too, so a returned hash stands for a file written whole.
    // QFile closes the file on return, before a caller hands out the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The send dialog once it is open, or null.
QObject *openSendDialog(const ProgramOverCore &program)
{
    QObject *dialog = nullptr;
    // The dialog object can exist before it has finished opening, so the wait asks for its
    // "opened" property and not just for the object.
    const bool opened = QTest::qWaitFor(
        [&] {
            dialog = program.popup(QStringLiteral("dragAndDropDialog"));
            return dialog && dialog->property("opened").toBool();
        },
        kSendFilesAnswerMs);
    // On a timeout the result is null even if a dialog was found, so callers never get one that is
    // still closed.
    return opened ? dialog : nullptr;
}

// Alice's newest incoming file once downloaded (with those bytes, when a hash is given): its
// container path, size and hash; empty when it never came.
QJsonObject downloadedByAlice(AliceOnService &on, qint64 chat, const QString &sha)
{
    const QJsonObject received = on.alice().takeMessage(true, kSendFilesStallMs, chat);
    // A missing id reads as 0, which covers the case that no message came in time.
    const qint64 messageId = qint64(received.value(QStringLiteral("id")).toDouble());
    if (messageId == 0)
        return {};
    // The answer is not looked at here; whether the download worked is decided by the hash polled
    // below.
    on.alice().command(op("download", {{QStringLiteral("message"), double(messageId)}}), kSendFilesStallMs);
    QJsonObject hash;
    const bool arrived = QTest::qWaitFor(
        [&] {
            // The file may still be on its way when the download command answers, so its hash is
            // asked for repeatedly. With an expected hash, only the matching content ends the
            // wait; without one, the first hash reported does.
            hash = on.alice().command(op("file_hash", {{QStringLiteral("message"), double(messageId)}}),
                                      kSendFilesAnswerMs);
            const QString got = hash.value(QStringLiteral("sha256")).toString();
            return sha.isEmpty() ? !got.isEmpty() : got == sha;
        },
        kSendFilesStallMs);
    if (!arrived)
        return {};
    // The kind belongs to the message and not to the file, so it is copied over from the received
    // message to give the caller both in one object.
    hash.insert(QStringLiteral("mime"), received.value(QStringLiteral("mime")));
    return hash;
}

// The program's own contact id, once the core knows it; 0 when it never did.
qint64 ownContactId(const ProgramOverCore &program)
{
    qint64 self = 0;
    const bool known = QTest::qWaitFor(
        [&] {
            // The manager may not exist yet while the core starts, and then this poll leaves self
            // at 0 and the next one tries again. The lambda writes self by reference and the next
            // line reads it, which relies on postSyncCall returning only after the lambda has run.
            if (const auto contacts = program.client.getContactsManager())
                postSyncCall(contacts.get(), [&] { self = contacts->getMyContactId(); });
            return self != 0;
        },
        kSendFilesAnswerMs);
    return known ? self : 0;
}

// Alice puts the bytes into her container and sends them as a file into the chat.
bool aliceSendsFile(AliceOnService &on, qint64 chat, const QString &from, const QString &name)
{
    // The path inside alice's container, which both commands use; the computer's own path matters
    // only to put_file. The && keeps the order: nothing is sent unless the file was put there
    // first.
    const QString path = QStringLiteral("/outgoing/") + name;
    return !on.alice()
                .command(op("put_file", {{QStringLiteral("path"), path}, {QStringLiteral("from"), from}}),
                         kSendFilesStallMs)
                .isEmpty()
        && !on.alice()
                .command(op("send_file", {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("path"), path}}),
                         kSendFilesStallMs)
                .isEmpty();
}

// The timeline's file row of that name, or null while it is not drawn.
QQuickItem *fileRow(const ProgramOverCore &program, const QString &name)
{
    // The name is the only key, so file names within one chat have to differ for the right row to
    // be found.
    for (QQuickItem *file : itemsNamed(shownTimeline(program), QStringLiteral("messageEntryAttachment.file"))) {
        if (file->property("fileName").toString() == name)
            return file;
    }
    return nullptr;
}

// The state line under the file row, which a click goes to as it does to the file.
QQuickItem *fileRowState(QQuickItem *file)
{
    // The state line is a sibling of the file item, hence the search from their common parent.
    const QList<QQuickItem *> states = itemsNamed(file->parentItem(), QStringLiteral("messageEntryAttachment.state"));
    return states.isEmpty() ? nullptr : states.first();
}

// Clicks the file row of that name until it is downloaded (a click starts a download that did not
// start by itself), then once more: the click that exports it to be opened.
bool clickDownloadedFile(ProgramOverCore &program, const QString &name)
{
    // Set only when a click went through: a failed click is tried again on the next poll, while a
    // successful one is not repeated and cannot disturb a running download.
    bool clickedForDownload = false;
    QQuickItem *state = nullptr;
    const bool downloaded = QTest::qWaitFor(
        [&] {
            QQuickItem *file = fileRow(program, name);
            state = file ? fileRowState(file) : nullptr;
            // The row is not drawn yet, or has no state line yet; both are a reason to keep
            // waiting and not to fail.
            if (!state)
                return false;
            // There are three cases: available ends the wait, available for download gets one
            // click, and any other state is simply polled again.
            const int content = file->property("contentState").toInt();
            if (content == int(MessageEntry::ContentAvailable))
                return true;
            if (content == int(MessageEntry::ContentAvailableForDownload) && !clickedForDownload)
                clickedForDownload = program.scene.click(state);
            return false;
        },
        kSendFilesStallMs);
    // The state item was looked up in the very poll that ended the wait, so it is current. After a
    // timeout the && skips the click, as the item may be null then.
    return downloaded && program.scene.click(state);
}

} // namespace desktop_send_files_test

using namespace desktop_send_files_test;

// Sending files through the real QML window offscreen, over the real core and the test service,
// alice a headless client: bob attaches a file with the file chooser, the send dialog copies it into
// his container and sends it, and alice downloads exactly the bytes bob chose.
class TstDesktopSendFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(on_.start(kSendFilesPassword), qPrintable(on_.failure)); }

    void cleanupTestCase()
    {
        // The test removes the variable itself once the dialog is open, but a step that fails
        // before that returns early. The environment belongs to the whole process, so a leftover
        // answer would reach later tests.
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        on_.stop();
    }

    void aChosenFileReachesAliceByteForByte()
    {
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-desktop")), on_.service().port());
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bob"), kSendFilesPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice's chat");
        const qint64 aliceToBob = on_.alice().openChat(QStringLiteral("bob"));
        CHECK(aliceToBob != 0, on_.alice().errorText());
        CHECK(sendText(on_.alice(), aliceToBob, QStringLiteral("send me the report")), on_.alice().errorText());
        CHECK(awaitOnlyRow(*program, 1, kSendFilesStallMs), QStringLiteral("alice's chat never came"));
        CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);

        STEP("the chooser");
        const QString chosen = on_.path(QStringLiteral("report.pdf"));
        // The size comes back in the check of alice's copy below, so both numbers have to change
        // together.
        const QString sha = writeSeeded(chosen, 20000, 'p');
        CHECK(!sha.isEmpty(), QStringLiteral("no file to choose"));
        // Has to be set before the click on the attach button, as it provides the answer to the
        // file chooser that the click asks for. encodeName gives the path in the encoding the file
        // system uses.
        qputenv("ZORBEL_TEST_FILE_DIALOG_ANSWER", QFile::encodeName(chosen));
        QQuickItem *attach = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      attach = program->scene.item(QStringLiteral("messageEditor.attach"));
                      return attach && attach->isVisible() && attach->isEnabled();
                  },
                  kSendFilesStallMs),
              QStringLiteral("no attach button"));
        CHECK(program->scene.click(attach), QStringLiteral("no click on attach"));
        QObject *dialog = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      dialog = program->popup(QStringLiteral("dragAndDropDialog"));
                      return dialog && dialog->property("opened").toBool();
                  },
                  kSendFilesAnswerMs),
              QStringLiteral("no send dialog"));
        // The answer has served its purpose once the dialog is open; from here on no file chooser
        // gets one.
        qunsetenv("ZORBEL_TEST_FILE_DIALOG_ANSWER");
        CHECK(dialog->property("rowCount").toInt() == 1, QString::number(dialog->property("rowCount").toInt()));
        CHECK(dialog->property("title").toString() == QLatin1String("Send 1 file"),
              dialog->property("title").toString());
        roadShot(QStringLiteral("send-dialog"));
        CLICK("dragAndDropDialog.send");
        CHECK(QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, kSendFilesStallMs),
              QStringLiteral("the send dialog stays"));

        STEP("alice downloads it");
        const QJsonObject received = on_.alice().takeMessage(true, kSendFilesStallMs, aliceToBob);
        const qint64 messageId = qint64(received.value(QStringLiteral("id")).toDouble());
        CHECK(messageId != 0, QStringLiteral("alice received nothing: ") + on_.alice().errorText());
        const QJsonObject downloading
            = on_.alice().command(op("download", {{QStringLiteral("message"), double(messageId)}}), kSendFilesStallMs);
        CHECK(!downloading.isEmpty(), on_.alice().errorText());
        QJsonObject hash;
        // The command that starts the download can answer before all bytes are there, so the hash
        // is polled until it equals that of the chosen file.
        CHECK(QTest::qWaitFor(
                  [&] {
                      hash = on_.alice().command(op("file_hash", {{QStringLiteral("message"), double(messageId)}}),
                                                 kSendFilesAnswerMs);
                      return hash.value(QStringLiteral("sha256")).toString() == sha;
                  },
                  kSendFilesStallMs),
              QStringLiteral("alice's copy differs: ") + hash.value(QStringLiteral("sha256")).toString());
        // Only the end is compared, because the folder inside alice's container is not this test's
        // concern.
        CHECK(hash.value(QStringLiteral("path")).toString().endsWith(QLatin1String("report.pdf")),
              hash.value(QStringLiteral("path")).toString());
        CHECK(hash.value(QStringLiteral("size")).toInt() == 20000,
              QString::number(hash.value(QStringLiteral("size")).toInt()));

        STEP("a dropped picture");
        const QString picture = on_.path(QStringLiteral("view.png"));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(30, 120, 200));
        CHECK(image.save(picture, "PNG"), QStringLiteral("no picture"));
        // The drag events below keep only a pointer to this object, so it has to outlive all three
        // of them.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(chosen)});
        QQuickWindow *window = program->scene.window();
        // Three quarters across and halfway down: (750, 400) in a window of 1000 by 800. The point
        // has to lie over the chat and not over the chat list, or the chat's drop outline would
        // not appear.
        const QPoint over(window->width() * 3 / 4, window->height() / 2);
        // Enter, move and drop are sent in the order of a real drag. sendEvent delivers each one
        // before it returns, which is why the events can live on the stack.
        QDragEnterEvent enter(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDragMoveEvent move(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &move);
        QQuickItem *outline = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      outline = program->scene.item(QStringLiteral("chatWorkspace.dropOutline"));
                      return outline && outline->isVisible();
                  },
                  kSendFilesAnswerMs),
              QStringLiteral("no drop outline"));
        roadShot(QStringLiteral("drop-outline"));
        // Dropped only after the outline has been seen, so the visible hint is tested as well as
        // the drop itself.
        QDropEvent drop(over, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        dialog = openSendDialog(*program);
        CHECK(dialog, QStringLiteral("no send dialog for the drop"));
        CHECK(dialog->property("rowCount").toInt() == 2, QString::number(dialog->property("rowCount").toInt()));
        roadShot(QStringLiteral("send-dialog-two-rows"));
        // Only the picture goes.
        dialog->setProperty("urls", QVariantList {QUrl::fromLocalFile(picture)});
        // Replacing the two addresses with one takes the rows from 2 to 1 at once, so no wait is
        // needed here.
        CHECK(dialog->property("rowCount").toInt() == 1, QString::number(dialog->property("rowCount").toInt()));
        CLICK("dragAndDropDialog.send");
        CHECK(QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, kSendFilesStallMs),
              QStringLiteral("the send dialog stays"));
        // No hash is given because a picture may be compressed on its way out, so its bytes need
        // not match those of view.png. That some file arrived is enough here.
        const QJsonObject pictureHash = downloadedByAlice(on_, aliceToBob, QString());
        CHECK(!pictureHash.isEmpty(), QStringLiteral("alice has no picture: ") + on_.alice().errorText());

        STEP("a long text as a file");
        QQuickItem *editor = program->scene.item(QStringLiteral("messageEditorFooter.editor"));
        CHECK(editor, QStringLiteral("no editor"));
        // 5000 letters are put in as a draft in one call instead of being typed key by key.
        const QString longText = QString(5000, QLatin1Char('w'));
        // Functions declared in QML take their arguments as QVariant, so both strings have to be
        // wrapped for the call to find its method.
        QMetaObject::invokeMethod(editor, "setTextDraft", Q_ARG(QVariant, longText), Q_ARG(QVariant, QString()));
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        // For a text this long, Return has to bring up the offer to send it as a file instead of
        // posting it as a message.
        program->scene.keyClick(Qt::Key_Return);
        QObject *largeText = nullptr;
        CHECK(QTest::qWaitFor(
                  [&] {
                      largeText = program->popup(QStringLiteral("sendLargeTextAsFileDialog"));
                      return largeText && largeText->property("opened").toBool();
                  },
                  kSendFilesAnswerMs),
              QStringLiteral("no large-text dialog"));
        roadShot(QStringLiteral("large-text-dialog"));
        CLICK("sendLargeTextAsFileDialog.send");
        CHECK(QTest::qWaitFor([&] { return editorText(*program).isEmpty(); }, kSendFilesStallMs),
              QStringLiteral("the editor keeps its text"));
        // The file must hold just the text in UTF-8. The letter used takes one byte, so that is
        // 5000 bytes with nothing added before or after.
        const QString textSha
            = QString::fromLatin1(QCryptographicHash::hash(longText.toUtf8(), QCryptographicHash::Sha256).toHex());
        const QJsonObject textHash = downloadedByAlice(on_, aliceToBob, textSha);
        CHECK(textHash.value(QStringLiteral("sha256")).toString() == textSha,
              QStringLiteral("alice's text file differs: ") + on_.alice().errorText());
        // Takes what follows the last slash: "/a/b.txt" gives "b.txt".
        const QString textName = textHash.value(QStringLiteral("path")).toString().section(QLatin1Char('/'), -1);
        // The name needs some prefix, then a date, a T, a time with dashes where colons would
        // stand, three digits of milliseconds, a Z and ".txt". The prefix is left open, but it may
        // not be empty.
        CHECK(QRegularExpression(QStringLiteral(R"(^.+-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3}Z\.txt$)"))
                  .match(textName)
                  .hasMatch(),
              textName);

        STEP("a pasted picture");
        QImage pasted(80, 60, QImage::Format_RGB32);
        pasted.fill(QColor(200, 90, 40));
        // The clipboard gets image data and no file, so the program has to make a file of its own
        // before it can send anything.
        QGuiApplication::clipboard()->setImage(pasted);
        // The click gives the editor the focus, so that Ctrl+V lands there.
        CHECK(program->click(road::messageEditorTextArea), program->failure);
        program->scene.keyClick(Qt::Key_V, Qt::ControlModifier);
        dialog = openSendDialog(*program);
        CHECK(dialog, QStringLiteral("no send dialog for the paste"));
        CHECK(dialog->property("rowCount").toInt() == 1, QString::number(dialog->property("rowCount").toInt()));
        // The row draws the pasted picture itself.
        auto *content = dialog->property("contentItem").value<QQuickItem *>();
        CHECK(content, QStringLiteral("the dialog has no content"));
        // The row can be there before its picture has loaded, so the status is polled. Exactly one
        // picture is asked for, to match the single row.
        CHECK(QTest::qWaitFor(
                  [&] {
                      const QList<QQuickItem *> pictures
                          = itemsNamed(content, QStringLiteral("dragAndDropImageDelegate.picture"));
                      return pictures.size() == 1 && pictures.first()->property("status").toInt() == 1 /* Ready */;
                  },
                  kSendFilesAnswerMs),
              QStringLiteral("the pasted picture is not drawn"));
        // The rows' copies are the user's own in the container's file list.
        const qint64 self = ownContactId(*program);
        // Needed before the comparison below: a sender that was never set also reads as 0, and 0
        // == 0 would pass without proving anything.
        CHECK(self != 0, QStringLiteral("no own contact id"));
        const QVariant sender = dialog->property("senderId");
        // The property may carry the Int64 wrapper or a plain number. Either is brought down to a
        // qint64, as toLongLong is not relied on to read the wrapper.
        const qint64 senderId
            = sender.userType() == qMetaTypeId<Int64>() ? sender.value<Int64>().value() : sender.toLongLong();
        CHECK(senderId == self, QStringLiteral("%1 is not %2").arg(senderId).arg(self));
        roadShot(QStringLiteral("send-dialog-pasted"));
        CLICK("dragAndDropDialog.send");
        CHECK(QTest::qWaitFor([&] { return !dialog || !dialog->property("visible").toBool(); }, kSendFilesStallMs),
              QStringLiteral("the send dialog stays"));
        const QJsonObject pastedHash = downloadedByAlice(on_, aliceToBob, QString());
        CHECK(!pastedHash.isEmpty(), QStringLiteral("alice has no pasted picture: ") + on_.alice().errorText());
        // The kind is the one downloadedByAlice copied from the message: the paste has to arrive
        // as a picture message and not as a plain file.
        CHECK(pastedHash.value(QStringLiteral("mime")).toInt() == int(CoreApi::MessageMimeType::ImageMessage),
              QStringLiteral("the paste came as kind %1").arg(pastedHash.value(QStringLiteral("mime")).toInt()));
        // Sent compressed, as the dialog offers by default: a JPEG, and named so.
        CHECK(pastedHash.value(QStringLiteral("path")).toString().endsWith(QLatin1String(".jpg")),
              pastedHash.value(QStringLiteral("path")).toString());
    }

    // Bob clicks what alice sent: a PDF goes to the desktop's opener, a shell script does not, and
    // the toast tells him to save it instead.
    void aReceivedDocumentOpensAndAScriptDoesNot()
    {
        // A folder and login of its own: the service runs on from the first slot, where the name
        // "bob" was signed up.
        auto program = std::make_unique<ProgramOverCore>(on_.path(QStringLiteral("bob-opens")), on_.service().port());
        // Set up before the first click, so that file addresses handed to the desktop end up in
        // its list, where the checks below count them.
        OpenedUrls desktop({QStringLiteral("file")});
        QString step;

        STEP("sign up");
        CHECK(signUpByWizard(*program, QStringLiteral("bobopens"), kSendFilesPassword, QStringLiteral("Bob")),
              program->failure);

        STEP("alice sends a PDF and a script");
        const qint64 chat = on_.alice().openChat(QStringLiteral("bobopens"));
        CHECK(chat != 0, on_.alice().errorText());
        const QString pdf = on_.path(QStringLiteral("manual.pdf"));
        const QString script = on_.path(QStringLiteral("install.sh"));
        // Each file is closed at the end of its pass, so the contents are complete on disk before
        // alice reads them.
        for (const auto &[path, bytes] :
             {std::make_pair(pdf, QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< >>\nendobj\n")),
              std::make_pair(script, QByteArray("#!/bin/sh\necho installed\n"))}) {
            QFile file(path);
            CHECK(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size(), path);
        }
        CHECK(aliceSendsFile(on_, chat, pdf, QStringLiteral("manual.pdf")), on_.alice().errorText());
        CHECK(aliceSendsFile(on_, chat, script, QStringLiteral("install.sh")), on_.alice().errorText());
        // Asks for an unread row without a count, so only one of the two files may have arrived by
        // now. clickDownloadedFile waits for each row itself.
        CHECK(awaitOnlyUnreadRow(*program, kSendFilesStallMs), QStringLiteral("alice's chat never came"));
        CHECK(program->click(road::chatListRow(onlyChatId(*program))), program->failure);

        STEP("the PDF opens");
        CHECK(clickDownloadedFile(*program, QStringLiteral("manual.pdf")),
              QStringLiteral("no downloaded PDF to click"));
        // Opening follows the click with a delay, as the file is exported first. The count goes
        // from 0 to 1.
        CHECK(QTest::qWaitFor([&] { return desktop.urls.size() == 1; }, kSendFilesStallMs),
              QStringLiteral("the PDF was not opened"));
        // Only the name is compared, since the folder of the exported copy is the program's own
        // choice.
        CHECK(desktop.urls.first().fileName() == QLatin1String("manual.pdf"), desktop.urls.first().toString());

        STEP("the script does not");
        CHECK(clickDownloadedFile(*program, QStringLiteral("install.sh")),
              QStringLiteral("no downloaded script to click"));
        // That nothing is opened cannot be waited for, so the toast serves as the sign that the
        // click has been dealt with. Counting the addresses before it appeared could pass too
        // early.
        CHECK(awaitToast(*program,
                         QStringLiteral("\"install.sh\" is not opened here, as it is not a document or a "
                                        "media file. Use \"Save as...\" to keep it.")),
              program->failure);
        roadShot(QStringLiteral("script-not-opened"));
        // Still the one address from the PDF; a second would be the script, and the failure text
        // would show it.
        CHECK(desktop.urls.size() == 1, desktop.urls.last().toString());
        holdForALook(QStringLiteral("files-opened"));
    }

private:
    AliceOnService on_ {QStringLiteral("desktop-send-files")};
};

// As the class has Q_OBJECT and is declared in a .cpp file, the moc output has to be included
// below it.
ZORBEL_TEST(TstDesktopSendFiles)
#include "tst_desktop_send_files.moc"
