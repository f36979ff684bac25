#include "fake_message_repository.h"
#include "models/entries/attachment_message_entry.h"
#include "models/entries/message_entry.h"
#include "presenters/chat_presenter.h"
#include "recording_container_file_service.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QTest>

namespace attachment_clicks_test {

// The chat service's transfer requests, one line each.
class TransferRecorder : public SilentChatService
{
public:
    void requestStartContentDownloading(qint64 id, int part) override
    {
        calls << QStringLiteral("download %1 %2").arg(id).arg(part);
    }
    void requestStopContentDownloading(qint64 id) override { calls << QStringLiteral("stop download %1").arg(id); }
    void requestStartContentUploading(qint64 id) override { calls << QStringLiteral("upload %1").arg(id); }
    void requestStopContentUploading(qint64 id) override { calls << QStringLiteral("stop upload %1").arg(id); }

    QStringList calls;
};

// A cached file or image message of chat 0 (the unbound presenter's) in the state given.
void addAttachment(FakeMessageRepository &messages, qint64 id, MessageEntry::Type type, int state, int resizes)
{
    MessageEntry::GhostDataType ghost;
    ghost.messageId = id;
    ghost.chatId = {CoreApi::APIResult::Ok, 0};
    ghost.type = type;
    ghost.text = {CoreApi::APIResult::Ok, QString()};
    ghost.dateTime = {CoreApi::APIResult::Ok, QDateTime(QDate(2026, 1, 2), QTime(10, 0), Qt::UTC)};
    AttachmentData data;
    data.messageId = id;
    data.filePath = {CoreApi::APIResult::Ok, QStringLiteral("/.chats/0/report.pdf")};
    data.fileSize = {CoreApi::APIResult::Ok, 10};
    data.contentState = {CoreApi::APIResult::Ok, CoreApi::MessageContentState::Available};
    data.progress = {CoreApi::APIResult::Ok, 0};
    ghost.attachmentData = data;
    QList<CoreApi::ResizeInfo> copies;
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
    void aClickActsByTheState_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("resizes");
        QTest::addColumn<QStringList>("chatCalls");
        QTest::addColumn<QStringList>("fileCalls");
        const int file = MessageEntry::Attachment;
        const int image = MessageEntry::Image;
        const QString open = "open 4 /.chats/0/report.pdf"_s;
        QTest::newRow("absent") << file << 0 << 0 << QStringList() << QStringList();
        QTest::newRow("uploading") << file << 1 << 0 << QStringList {"stop upload 4"_s} << QStringList();
        QTest::newRow("for download") << file << 2 << 0 << QStringList {"download 4 -1"_s} << QStringList();
        QTest::newRow("image for download") << image << 2 << 3 << QStringList {"download 4 2"_s} << QStringList();
        QTest::newRow("downloading") << file << 3 << 0 << QStringList {"stop download 4"_s} << QStringList();
        QTest::newRow("available") << file << 4 << 0 << QStringList() << QStringList {open};
        QTest::newRow("canceled") << file << 5 << 0 << QStringList() << QStringList();
        QTest::newRow("download error") << file << 6 << 0 << QStringList() << QStringList();
        QTest::newRow("for upload") << file << 7 << 0 << QStringList {"upload 4"_s} << QStringList();
        QTest::newRow("exporting") << file << 8 << 0 << QStringList() << QStringList {"cancel export 4 -1"_s};
        QTest::newRow("importing") << file << 9 << 0 << QStringList() << QStringList();
        QTest::newRow("error") << file << 10 << 0 << QStringList() << QStringList {open};
    }
    void aClickActsByTheState()
    {
        QFETCH(int, type);
        QFETCH(int, state);
        QFETCH(int, resizes);
        QFETCH(QStringList, chatCalls);
        QFETCH(QStringList, fileCalls);
        TransferRecorder chats;
        RecordingContainerFileService files;
        ScopedClientRoot root({[&chats] { return static_cast<IChatService *>(&chats); },
                               {},
                               {},
                               [&files] { return static_cast<IContainerFileService *>(&files); }});
        RegisteredMessageRepository messages;
        addAttachment(*messages, 4, MessageEntry::Type(type), state, resizes);
        ChatPresenter presenter;
        presenter.handleAttachmentClicked(Int64(4));
        presenter.handleAttachmentClicked(Int64(99));
        QCOMPARE(chats.calls, chatCalls);
        QStringList fileLines;
        for (const auto &opened : qAsConst(files.exportsAndOpens))
            fileLines << QStringLiteral("open %1 %2").arg(opened.first).arg(opened.second);
        for (const auto &cancel : qAsConst(files.exportCancels))
            fileLines << QStringLiteral("cancel export %1 %2").arg(cancel.first).arg(cancel.second);
        QCOMPARE(fileLines, fileCalls);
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
        QVERIFY(files.exportsAndOpens.isEmpty());
        presenter.handleAttachmentClicked(Int64(5));
        QCOMPARE(files.exportsAndOpens.size(), 1);
        QCOMPARE(files.exportsAndOpens.first().first, qint64(5));
    }
};

ZORBEL_TEST(TstAttachmentClicks)
#include "tst_attachment_clicks.moc"
