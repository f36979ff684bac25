/*
 * Runs clicks on message attachments through a ChatPresenter and checks which service is asked to
 * act. Fakes stand at the edges: a recorder takes the transfer requests, a recording file service
 * takes opens and export cancels, and a signal of the link service stands for the media viewer.
 * The click tests hand these to a scoped client root, put messages into a registered repository,
 * then build the presenter and call it with a message id. One test goes the opposite way, emitting
 * a file service signal and watching what the presenter tells the user.
 */
#include "entries/attachment_message_entry.h"
#include "entries/message_entry.h"
#include "fake_core_kit.h"
#include "fake_message_repository.h"
#include "links/app_link_service.h"
#include "presenters/chat_presenter.h"
#include "recording_container_file_service.h"
#include "registered_repositories.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace attachment_clicks_test {

// The chat service's transfer requests, one line each.
class TransferRecorder : public SilentChatService
{
public:
    void requestStartContentDownloading(qint64 id, int part) override
    {
        // The part is written out even when it is -1, the value expected for a message without
        // image copies: a file gives "download 4 -1", an image with three copies "download 4 2".
        calls << QStringLiteral("download %1 %2").arg(id).arg(part);
    }
    void requestStopContentDownloading(qint64 id) override { calls << QStringLiteral("stop download %1").arg(id); }
    void requestStartContentUploading(qint64 id) override { calls << QStringLiteral("upload %1").arg(id); }
    void requestStopContentUploading(qint64 id) override { calls << QStringLiteral("stop upload %1").arg(id); }

    QStringList calls;
};

// A cached file or image message of chat 0 (the unbound presenter's) in the state given.
void addAttachment(FakeMessageRepository &messages, qint64 id, MessageEntry::Type type, int state, int resizes,
                   const QString &fileName = QStringLiteral("report.pdf"))
{
    MessageEntry::GhostDataType ghost;
    ghost.messageId = id;
    ghost.chatId = {CoreApi::APIResult::Ok, 0};
    ghost.type = type;
    ghost.text = {CoreApi::APIResult::Ok, QString()};
    ghost.dateTime = {CoreApi::APIResult::Ok, QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC)};
    AttachmentData data;
    data.messageId = id;
    data.filePath = {CoreApi::APIResult::Ok, QStringLiteral("/.chats/0/") + fileName};
    data.fileSize = {CoreApi::APIResult::Ok, 10};
    // The core state is the same for all messages built here. The state under test is set on the
    // finished entry below, because the state argument counts as MessageEntry::ContentState does,
    // where available is 4, and not as the core does.
    data.contentState = {CoreApi::APIResult::Ok, CoreApi::MessageContentState::Available};
    data.progress = {CoreApi::APIResult::Ok, 0};
    ghost.attachmentData = data;
    QList<CoreApi::ResizeInfo> copies;
    // Copy i measures 100 * (i + 1) on both sides, so three copies are 100, 200 and 300 wide, with
    // paths ending in r0, r1 and r2. With resizes at 0 the list is empty but its result is still
    // Ok.
    for (int i = 0; i < resizes; ++i)
        copies << CoreApi::ResizeInfo {100 * (i + 1), 100 * (i + 1), 0, QStringLiteral("/.chats/0/r%1").arg(i), 0};
    ghost.imageResizes = {CoreApi::APIResult::Ok, copies};
    const QSharedPointer<MessageEntry> entry(MessageEntry::create(ghost));
    if (auto *attachment = dynamic_cast<AttachmentMessageEntry *>(entry.data()))
        attachment->updateState(MessageEntry::ContentState(state));
    messages.addEntry(entry);
}

} // namespace attachment_clicks_test

using namespace attachment_clicks_test;

// A click on an attachment acts by the attachment's state.
class TstAttachmentClicks : public QObject
{
    Q_OBJECT

private slots:
    // Cells must be streamed in the order in which the columns are declared, with matching types.
    // The last three columns hold complete expected lists, so an empty one asserts that the
    // service in question was left alone.
    void aClickActsByTheState_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("resizes");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("chatCalls");
        QTest::addColumn<QStringList>("fileCalls");
        QTest::addColumn<QStringList>("viewerOpens");
        // The enum values are held as int because the "type" column is declared as int, and Qt
        // Test rejects a cell whose type differs from its column's.
        const int file = MessageEntry::Attachment;
        const int image = MessageEntry::Image;
        const QString pdf = "report.pdf"_s;
        const QString open = "open 4 /.chats/0/report.pdf"_s;
        const QStringList none;
        QTest::newRow("absent") << file << 0 << 0 << pdf << none << none << none;
        QTest::newRow("uploading") << file << 1 << 0 << pdf << QStringList {"stop upload 4"_s} << none << none;
        QTest::newRow("for download") << file << 2 << 0 << pdf << QStringList {"download 4 -1"_s} << none << none;
        // The part asked for is the index of the last copy, the number of copies minus one: 3
        // copies give part 2 here, and 0 copies give -1 in the next row.
        QTest::newRow("image for download")
            << image << 2 << 3 << "view.png"_s << QStringList {"download 4 2"_s} << none << none;
        QTest::newRow("image without copies for download")
            << image << 2 << 0 << "view.png"_s << QStringList {"download 4 -1"_s} << none << none;
        QTest::newRow("downloading") << file << 3 << 0 << pdf << QStringList {"stop download 4"_s} << none << none;
        QTest::newRow("available") << file << 4 << 0 << pdf << none << QStringList {open} << none;
        // What the media viewer shows opens there, with the bound chat (none here: 0).
        QTest::newRow("available image") << image << 4 << 1 << "view.png"_s << none << none
                                         << QStringList {"viewer 4 0 "_s};
        // The message type alone does not choose the viewer. This row and the "available" one
        // share type and state and differ just in the file name, yet report.pdf goes to the file
        // service and clip.mp4 to the viewer.
        QTest::newRow("available clip") << file << 4 << 0 << "clip.mp4"_s << none << none
                                        << QStringList {"viewer 4 0 "_s};
        QTest::newRow("available sound") << file << 4 << 0 << "song.mp3"_s << none << none
                                         << QStringList {"viewer 4 0 "_s};
        QTest::newRow("canceled") << file << 5 << 0 << pdf << none << none << none;
        QTest::newRow("download error") << file << 6 << 0 << pdf << none << none << none;
        QTest::newRow("for upload") << file << 7 << 0 << pdf << QStringList {"upload 4"_s} << none << none;
        // During an export the click cancels it, naming message 4 and part -1, and must not start
        // a second open.
        QTest::newRow("exporting") << file << 8 << 0 << pdf << none << QStringList {"cancel export 4 -1"_s} << none;
        QTest::newRow("importing") << file << 9 << 0 << pdf << none << none << none;
        QTest::newRow("error") << file << 10 << 0 << pdf << none << QStringList {open} << none;
        // A clip in error is not the viewer's: it goes out to be opened like any file.
        QTest::newRow("clip in error") << file << 10 << 0 << "clip.mp4"_s << none
                                       << QStringList {"open 4 /.chats/0/clip.mp4"_s} << none;
    }
    void aClickActsByTheState()
    {
        QFETCH(int, type);
        QFETCH(int, state);
        QFETCH(int, resizes);
        QFETCH(QString, fileName);
        QFETCH(QStringList, chatCalls);
        QFETCH(QStringList, fileCalls);
        QFETCH(QStringList, viewerOpens);
        TransferRecorder chats;
        RecordingContainerFileService files;
        AppLinkService links;
        // Sources is filled by position: the chat service comes first and the file service fourth,
        // with the two between left empty. The lambdas capture the local services by reference, so
        // those are declared before the root and outlive it.
        ClientRoot::Sources sources {[&chats] { return static_cast<IChatService *>(&chats); },
                                     {},
                                     {},
                                     [&files] { return static_cast<IContainerFileService *>(&files); }};
        sources.appLinkService = [&links] { return &links; };
        ScopedClientRoot root(std::move(sources));
        QStringList viewer;
        QObject::connect(
            &links, &AppLinkService::openMultimediaViewer, &links,
            [&viewer](Int64 message, Int64 chat, const QString &name) {
                // The name is empty in the rows that reach the viewer, which is why their expected
                // text, "viewer 4 0 ", ends in a space.
                viewer << QStringLiteral("viewer %1 %2 %3").arg(message.value()).arg(chat.value()).arg(name);
            });
        RegisteredMessageRepository messages;
        addAttachment(*messages, 4, MessageEntry::Type(type), state, resizes, fileName);
        ChatPresenter presenter;
        presenter.handleAttachmentClicked(Int64(4));
        // No message 99 is in the repository. This click must add nothing, so the lists compared
        // below may hold calls for message 4 alone.
        presenter.handleAttachmentClicked(Int64(99));
        QCOMPARE(chats.calls, chatCalls);
        // Opens and cancels are recorded in separate lists and joined here, opens first. The
        // comparison therefore shows which calls were made, but not how an open and a cancel were
        // ordered in time.
        QStringList fileLines;
        for (const auto &opened : qAsConst(files.exportsAndOpens))
            fileLines << QStringLiteral("open %1 %2").arg(opened.first).arg(opened.second);
        for (const auto &cancel : qAsConst(files.exportCancels))
            fileLines << QStringLiteral("cancel export %1 %2").arg(cancel.first).arg(cancel.second);
        QCOMPARE(fileLines, fileCalls);
        QCOMPARE(viewer, viewerOpens);
    }

    // The service's word that a file was not opened reaches the user only from the presenter of
    // its chat, and names the file and "Save as...".
    void aFileNotOpenedIsToldToItsChatOnly()
    {
        RecordingContainerFileService files;
        ScopedClientRoot root({{}, {}, {}, [&files] { return static_cast<IContainerFileService *>(&files); }});
        ChatPresenter unbound;
        QSignalSpy unboundTold(&unbound, &ChatPresenter::attachmentNotOpened);
        // The second argument is the chat. Chat 0 equals the id an unbound presenter reports, yet
        // it must not count as a match, so neither this signal nor the one for chat 3 may be
        // passed on.
        emit files.exportNotOpened(4, 0, "by-path.sh"_s);
        emit files.exportNotOpened(4, 3, "run.sh"_s);
        QCOMPARE(unboundTold.count(), 0);
        FakeCoreKit kit;
        RegisteredRepositories repositories(kit);
        repositories.addChat(makeChat(3, Chat::GroupChat, true));
        ChatPresenter bound;
        bound.setChatId(Int64(3));
        // Confirms that the binding took effect before the signals are sent; otherwise a wrong
        // count below could come from a presenter still without a chat.
        QCOMPARE(bound.chatId().value(), qint64(3));
        QSignalSpy told(&bound, &ChatPresenter::attachmentNotOpened);
        // Chat 2 is not the bound one, so this signal must stay silent. The count of 1 and the
        // name in the text then both belong to the signal for chat 3.
        emit files.exportNotOpened(5, 2, "other.sh"_s);
        emit files.exportNotOpened(6, 3, "<b>run</b>.sh"_s);
        QCOMPARE(told.count(), 1);
        const QString text = told.first().first().toString();
        QVERIFY2(text.contains("\"<b>run</b>.sh\""_s) && text.contains("\"Save as...\""_s), qPrintable(text));
        kit.settle();
    }

    // Without the chat service a transfer click does nothing, and the file service still opens.
    void aMissingServiceLeavesItsClicksUndone()
    {
        RecordingContainerFileService files;
        ScopedClientRoot root({{}, {}, {}, [&files] { return static_cast<IContainerFileService *>(&files); }});
        RegisteredMessageRepository messages;
        addAttachment(*messages, 4, MessageEntry::Attachment, MessageEntry::ContentAvailableForDownload, 0);
        addAttachment(*messages, 5, MessageEntry::Attachment, MessageEntry::ContentAvailable, 0);
        ChatPresenter presenter;
        presenter.handleAttachmentClicked(Int64(4));
        // The click on message 4 must not fall back to opening the file: with no chat service to
        // download it, nothing happens at all.
        QVERIFY(files.exportsAndOpens.isEmpty());
        presenter.handleAttachmentClicked(Int64(5));
        QCOMPARE(files.exportsAndOpens.size(), 1);
        QCOMPARE(files.exportsAndOpens.first().first, qint64(5));
    }
};

// The .moc include has to stay below the class: a Q_OBJECT class defined in a source file needs
// its generated code compiled where the full definition is already visible.
ZORBEL_TEST(TstAttachmentClicks)
#include "tst_attachment_clicks.moc"
