#include "entries/attachment_message_entry.h"
#include "entries/image_message_entry.h"
#include "fake_core_kit.h"
#include "fake_message_repository.h"
#include "log_capture.h"
#include "registry/registry.h"
#include "repositories/attachment_data.h"
#include "repositories/file_repository.h"
#include "services/chat_service.h"
#include "services/container_file_service.h"
#include "test_registry.h"
#include "text_literal.h"

#include <QSignalSpy>
#include <QTest>

namespace chat_service_attachments_test {

using CoreApi::APIResult;
using CoreState = CoreApi::MessageContentState;

ChatService::ChatsApiSource chatsOf(FakeCoreKit &kit)
{
    return [chats = kit.chatsManager()]() -> std::shared_ptr<CoreApi::ChatsGeneratedInterface> { return chats; };
}

// A message of chat 7 as the repository gathers it: a file, image or voice message with its file
// here, or a text.
QSharedPointer<MessageEntry> entryOf(qint64 messageId, MessageEntry::Type type)
{
    MessageEntry::GhostDataType ghost;
    ghost.messageId = messageId;
    ghost.chatId = {APIResult::Ok, 7};
    ghost.text = {APIResult::Ok, "look"_s};
    ghost.type = type;
    if (type != MessageEntry::Text) {
        AttachmentData data;
        data.messageId = messageId;
        data.filePath = {APIResult::Ok, "/.chats/7/f%1"_s.arg(messageId)};
        data.fileSize = {APIResult::Ok, 100};
        data.contentState = {APIResult::Ok, CoreState::Available};
        data.progress = {APIResult::Ok, 0};
        ghost.attachmentData = data;
        ghost.imageResizes = {APIResult::Ok, {}};
    }
    return QSharedPointer<MessageEntry>(MessageEntry::create(ghost));
}

CoreApi::ResizeInfo storedCopy(qint32 state)
{
    CoreApi::ResizeInfo info;
    info.width = 40;
    info.height = 30;
    info.path = "/.chats/7/copy"_s;
    info.state = state;
    return info;
}

// The file repository of the process, registered for a test's scope.
struct RegisteredFiles
{
    explicit RegisteredFiles(FakeCoreKit &kit) : files(new FileRepository(kit.apiRoot()))
    {
        Registry::registerObject<IFileRepository>(files);
    }
    ~RegisteredFiles() { Registry::unregisterObject<IFileRepository>(); }
    FileRepository *files;
};

enum class Transfer { StartDownload, StopDownload, StartUpload, StopUpload };

} // namespace chat_service_attachments_test

using namespace chat_service_attachments_test;
Q_DECLARE_METATYPE(chat_service_attachments_test::Transfer)

// The chat service's attachments over the fake core kit: file and image sends, the transfers
// gated by the core's content state, the download of one stored copy, and the file entries'
// updates from the container-file service's exports.
class TstChatServiceAttachments : public QObject
{
    Q_OBJECT

private slots:
    void sendFile_data()
    {
        QTest::addColumn<qint64>("replyId");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("into the chat") << qint64(0) << "sendChatMessageWithFile"_s
                                       << QVariantList {qint64(7), "/.chats/7/r.pdf"_s, "  see  "_s};
        QTest::newRow("as a reply") << qint64(31) << "replyWithChatMessageWithFile"_s
                                    << QVariantList {qint64(31), "/.chats/7/r.pdf"_s, "  see  "_s};
    }

    // A file goes into the chat, or as a reply into the replied message's chat, its text untrimmed.
    void sendFile()
    {
        QFETCH(qint64, replyId);
        QFETCH(QString, call);
        QFETCH(QVariantList, arguments);
        FakeCoreKit kit;
        ChatService service(chatsOf(kit));
        service.requestSendChatMessageWithFile(7, "/.chats/7/r.pdf"_s, "  see  "_s, replyId);
        kit.settle();
        QCOMPARE(kit.chatsManager()->callCount("sendChatMessageWithFile"_s)
                     + kit.chatsManager()->callCount("replyWithChatMessageWithFile"_s),
                 1);
        QCOMPARE(kit.chatsManager()->calls(call).first().arguments, arguments);
    }

    // An image is sent with the registered descriptor's name and copies, which the send takes out
    // of the file repository: a second send of the key finds nothing.
    void sendImageTakesTheDescriptor()
    {
        FakeCoreKit kit;
        RegisteredFiles registered(kit);
        CoreApi::ResizeInfoForSend copy;
        copy.path = "/.chats/7/s.jpg"_s;
        registered.files->registerImageDescriptor({"shot.png"_s, {copy}});
        ChatService service(chatsOf(kit));
        service.requestSendChatMessageWithImage(7, "shot.png"_s, "hi"_s, 3);
        QVERIFY(registered.files->getImageDescriptor("shot.png"_s).fileName.isEmpty());
        service.requestSendChatMessageWithImage(7, "shot.png"_s, QString(), 0);
        kit.settle();
        const QList<FakeCoreObject::Call> sends = kit.chatsManager()->calls("sendChatImageMessageV3"_s);
        QCOMPARE(sends.size(), 2);
        QCOMPARE(sends.at(0).arguments,
                 (QVariantList {qint64(7), "shot.png"_s, "hi"_s, qint64(3), QStringList {"/.chats/7/s.jpg"_s}}));
        QCOMPARE(sends.at(1).arguments, (QVariantList {qint64(7), QString(), QString(), qint64(0), QStringList()}));
    }

    void transferGate_data()
    {
        QTest::addColumn<Transfer>("transfer");
        QTest::addColumn<int>("state");
        QTest::addColumn<APIResult>("code");
        QTest::addColumn<QString>("expected");
        const QList<QPair<Transfer, QPair<int, QString>>> needs {
            {Transfer::StartDownload, {1, "startContentDownloading"_s}},
            {Transfer::StopDownload, {2, "stopContentDownloading"_s}},
            {Transfer::StartUpload, {7, "startContentUploading"_s}},
            {Transfer::StopUpload, {0, "stopContentUploading"_s}}};
        for (const auto &need : needs) {
            for (const int state : {0, 1, 2, 7}) {
                QTest::addRow("%s in state %d", qPrintable(need.second.second), state)
                    << need.first << state << APIResult::Ok
                    << (state == need.second.first ? need.second.second : QString());
            }
            // The state of a failed answer counts for nothing.
            QTest::addRow("%s failed answer", qPrintable(need.second.second))
                << need.first << need.second.first << APIResult::InvalidId << QString();
        }
    }

    // Each transfer acts only in the one core content state it needs.
    void transferGate()
    {
        QFETCH(Transfer, transfer);
        QFETCH(int, state);
        QFETCH(APIResult, code);
        QFETCH(QString, expected);
        FakeCoreKit kit;
        kit.chatsManager()->tell("getMessageContentState"_s,
                                 {QVariant::fromValue(CoreApi::MessageContentStateResult {code, CoreState(state)})});
        ChatService service(chatsOf(kit));
        switch (transfer) {
        case Transfer::StartDownload:
            service.requestStartContentDownloading(12, -1);
            break;
        case Transfer::StopDownload:
            service.requestStopContentDownloading(12);
            break;
        case Transfer::StartUpload:
            service.requestStartContentUploading(12);
            break;
        case Transfer::StopUpload:
            service.requestStopContentUploading(12);
            break;
        }
        kit.settle();
        QCOMPARE(kit.chatsManager()->calls("getMessageContentState"_s).first().arguments, QVariantList {qint64(12)});
        QStringList transfers;
        for (const QString &name : {"startContentDownloading"_s, "stopContentDownloading"_s, "startContentUploading"_s,
                                    "stopContentUploading"_s}) {
            for (const FakeCoreObject::Call &call : kit.chatsManager()->calls(name)) {
                QCOMPARE(call.arguments, QVariantList {qint64(12)});
                transfers << name;
            }
        }
        QCOMPARE(transfers, expected.isEmpty() ? QStringList() : QStringList {expected});
    }

    void resizeDownload_data()
    {
        QTest::addColumn<qint64>("messageId");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("asked");
        QTest::newRow("a copy not fetched") << qint64(1) << 0 << true;
        QTest::newRow("a copy already here") << qint64(1) << 1 << false;
        QTest::newRow("number equal to the count") << qint64(1) << 2 << false;
        QTest::newRow("number past a signed byte") << qint64(1) << 300 << false;
        QTest::newRow("a file message") << qint64(2) << 0 << false;
        QTest::newRow("a message not cached") << qint64(3) << 0 << false;
    }

    // One stored copy of a cached image is fetched when it has not been; the cache is read on
    // the GUI thread and nothing else is asked of the core.
    void resizeDownload()
    {
        QFETCH(qint64, messageId);
        QFETCH(int, number);
        QFETCH(bool, asked);
        FakeCoreKit kit;
        RegisteredMessageRepository messages;
        const QSharedPointer<MessageEntry> image = entryOf(1, MessageEntry::Image);
        image.dynamicCast<ImageMessageEntry>()->updateImageResizes(
            {APIResult::Ok,
             {storedCopy(int(CoreApi::MessageResizeState::NotDownloaded)),
              storedCopy(int(CoreApi::MessageResizeState::Present))}});
        messages->addEntry(image);
        messages->addEntry(entryOf(2, MessageEntry::Attachment));
        ChatService service(chatsOf(kit));
        service.requestStartContentDownloading(messageId, number);
        kit.settle();
        const QList<FakeCoreObject::Call> calls = kit.chatsManager()->calls("startResizeDownloading"_s);
        QCOMPARE(calls.size(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(calls.first().arguments, (QVariantList {qint64(messageId), number}));
        QCOMPARE(kit.chatsManager()->callCount("getMessageContentState"_s), 0);
    }

    void resizeDownloadWithoutRepository()
    {
        FakeCoreKit kit;
        ChatService service(chatsOf(kit));
        LogCapture log {QString()};
        service.requestStartContentDownloading(1, 0);
        kit.settle();
        QCOMPARE(log.lines, QStringList {"operator() Message repository is not available!"_s});
        QCOMPARE(kit.chatsManager()->callCount("startResizeDownloading"_s), 0);
    }

    void exportHandlers_data()
    {
        QTest::addColumn<MessageEntry::Type>("type");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("changes");
        const int exporting = MessageEntry::ContentExporting;
        const int available = MessageEntry::ContentAvailable;
        for (const MessageEntry::Type type : {MessageEntry::Attachment, MessageEntry::Image, MessageEntry::Voice}) {
            const char *kind = type == MessageEntry::Attachment ? "file"
                : type == MessageEntry::Image                   ? "image"
                                                                : "voice";
            QTest::addRow("%s started twice", kind)
                << type << QStringList {"started"_s, "started"_s} << exporting << 0.0 << 1;
            QTest::addRow("%s progress", kind)
                << type << QStringList {"started"_s, "progress"_s, "progress"_s} << exporting << 0.25 << 3;
            QTest::addRow("%s canceled", kind)
                << type << QStringList {"started"_s, "canceled"_s} << available << 0.0 << 2;
            QTest::addRow("%s finished", kind)
                << type << QStringList {"started"_s, "finished"_s} << available << 0.0 << 2;
            QTest::addRow("%s error", kind)
                << type << QStringList {"started"_s, "error"_s} << int(MessageEntry::ContentError) << 0.0 << 2;
            QTest::addRow("%s finished while available", kind)
                << type << QStringList {"finished"_s} << available << 0.0 << 0;
        }
        QTest::newRow("a text") << MessageEntry::Text << QStringList {"started"_s, "progress"_s, "error"_s} << -1 << 0.0
                                << 0;
    }

    // The exports of a message's file move its entry: exporting with progress, available again at
    // the end or cancel, in error after a failure; progress is announced each time, a state only
    // when it changed, and a text is left alone.
    void exportHandlers()
    {
        QFETCH(MessageEntry::Type, type);
        QFETCH(QStringList, steps);
        QFETCH(int, state);
        QFETCH(double, progress);
        QFETCH(int, changes);
        FakeCoreKit kit;
        RegisteredMessageRepository messages;
        const QSharedPointer<MessageEntry> entry = entryOf(5, type);
        messages->addEntry(entry);
        ContainerFileService files(nullptr, nullptr);
        ChatService service(chatsOf(kit));
        service.setContainerFilesSource([&files] { return &files; });
        service.start();
        // A second start connects nothing twice.
        service.start();
        QSignalSpy changed(&*messages, &IMessageRepository::messageChanged);
        for (const QString &step : qAsConst(steps)) {
            if (step == "started"_s)
                emit files.exportStarted(5, 7);
            else if (step == "progress"_s)
                emit files.exportProgressValueChanged(5, 7, 0.25);
            else if (step == "canceled"_s)
                emit files.exportCanceled(5, 7);
            else if (step == "finished"_s)
                emit files.exportFinished(5, 7, "/home/u/f5"_s);
            else
                emit files.exportError(5, 7);
        }
        QCOMPARE(changed.count(), changes);
        for (const QList<QVariant> &arguments : qAsConst(changed))
            QCOMPARE(arguments.first().toLongLong(), qint64(5));
        auto *attachment = dynamic_cast<AttachmentMessageEntry *>(entry.data());
        QCOMPARE(attachment != nullptr, state >= 0);
        if (attachment != nullptr) {
            QCOMPARE(int(attachment->getState()), state);
            QCOMPARE(attachment->getFileProgress(), progress);
        }
    }

    void recordUpdatesWithoutRepository()
    {
        FakeCoreKit kit;
        ChatService service(chatsOf(kit));
        LogCapture log {QString()};
        service.setAttachmentMessageContentProgress(5, 0.5);
        service.setAttachmentMessageContentState(5, MessageEntry::ContentError);
        QCOMPARE(
            log.lines,
            (QStringList {"\"ChatService\" setAttachmentMessageContentProgress Message repository is not available!"_s,
                          "\"ChatService\" setAttachmentMessageContentState Message repository is not available!"_s}));
    }
};

ZORBEL_TEST(TstChatServiceAttachments)
#include "tst_chat_service_attachments.moc"
