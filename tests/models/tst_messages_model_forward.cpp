/*
 * Forwards container files and stored messages into another chat and checks the outgoing message
 * against the stored row. The model first makes a hard link to the source in the chat's directory,
 * under a free name, then stores the record, then sends; a failed link ends the process with
 * NotStored. Type and thumbnail come from what the container or the source message already holds,
 * which is why the helper and the text case set them up before forwarding.
 */
#include "test_registry.h"

#include "container_files.h"
#include "messages_model_fixture.h"

#include <QtTest>

// Forwarding a message or a container file into a chat: the file gets a second name in the
// chat's directory before anything is stored, the text keeps what it carried, both are marked
// forwarded.

namespace {

using SendResult = UserMessagesModelInterface::SendResult;

const QString kSource = QStringLiteral("/files/doc.pdf");

// A container file with its type and thumbnail, as the container keeps files the user added.
void addFile(MessagesModelFixture &f, const QString &path, const QByteArray &bytes)
{
    const QString directory = QFileInfo(path).path();
    QVERIFY(f.container()->pathExist(directory) || f.container()->createDirectory(directory));
    auto file = f.container()->getFileDescriptor(path);
    // The type and the thumbnail are kept by the container beside the bytes. The forwarded message
    // reports these same values, "application/pdf" and "thumb".
    file->setFileType(QStringLiteral("application/pdf"));
    QCOMPARE(file->open(CoreApi::FileOpenWrite), CoreApi::FileSuccess);
    QCOMPARE(file->write(bytes), CoreApi::FileSuccess);
    QCOMPARE(file->close(), CoreApi::FileSuccess);
    QVERIFY(f.container()->setThumbnail(path, "thumb"));
}

} // namespace

class TstMessagesModelForward : public QObject
{
    Q_OBJECT

private slots:
    void forwardsAFile_data()
    {
        QTest::addColumn<bool>("nameTaken");
        QTest::addColumn<QString>("link");
        QTest::newRow("a free name") << false << QStringLiteral("/.chats/5/doc.pdf");
        // The directory is named after the local chat id 5, not the server id 500. When doc.pdf is
        // taken, a counter goes before the extension, which gives doc(1).pdf.
        QTest::newRow("a name the chat holds") << true << QStringLiteral("/.chats/5/doc(1).pdf");
    }

    void forwardsAFile()
    {
        QFETCH(bool, nameTaken);
        QFETCH(QString, link);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        addFile(f, kSource, "%PDF-1.4");
        if (nameTaken)
            QVERIFY(!f.writeContainerFile(QStringLiteral("/.chats/5/doc.pdf"), "another").isEmpty());

        QCOMPARE(f.model->forwardFile(kSource, 5), SendResult::Sent);

        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        // For a message created here the sender's number is also its storage id, so it can be used
        // below to read the row and to ask the model.
        const qint64 id = sent.attributes.senderMessageId;
        QCOMPARE(f.api->lastCall(QStringLiteral("requestSendFileMessage")), (QVariantList {id, link, true}));
        QCOMPARE(sent.attributes.messageAttributes, qint64(1));
        // The receiver gets the name of the link, counter included, and not the name of the
        // source.
        QCOMPARE(sent.attributes.fileName, QByteArray(nameTaken ? "doc(1).pdf" : "doc.pdf"));
        QCOMPARE(sent.attributes.mimeType, QByteArray("application/pdf"));
        QCOMPARE(sent.attributes.thumbnail, QByteArray("thumb"));

        // The link is a second name of the same file, and the record names it.
        QCOMPARE(f.container()->getFileInfo(link).iNode, f.container()->getFileInfo(kSource).iNode);
        QCOMPARE(readContainerFile(*f.container(), link), QByteArray("%PDF-1.4"));
        const auto stored = f.readStored(id);
        QCOMPARE(stored->content.contentFileName, link);
        // The length of "%PDF-1.4", eight bytes, taken from the file itself.
        QCOMPARE(stored->content.contentFileSize, qint64(8));
        QCOMPARE(stored->content.fileMimeType, QByteArray("application/pdf"));
        QCOMPARE(stored->content.thumbnail, QByteArray("thumb"));
        QString cached;
        QCOMPARE(f.model->getMessageContentFileName(id, cached), UserMessagesModelInterface::Done);
        QCOMPARE(cached, link);
        bool forwarded = false;
        QCOMPARE(f.model->getMessageForwardedFlag(id, forwarded), UserMessagesModelInterface::Done);
        QVERIFY(forwarded);
        // The file that held the name before must keep its own content; linking may not replace
        // it.
        if (nameTaken)
            QCOMPARE(readContainerFile(*f.container(), QStringLiteral("/.chats/5/doc.pdf")), QByteArray("another"));
    }

    void sourceThatCannotBeLinked_data()
    {
        QTest::addColumn<bool>("asMessage");
        QTest::newRow("a message whose file never arrived") << true;
        QTest::newRow("a path with no file") << false;
    }

    // Nothing is stored or sent when the second name cannot be made.
    void sourceThatCannotBeLinked()
    {
        QFETCH(bool, asMessage);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        f.chats->addChat(7, 700);
        // Starts as Sent, the opposite of the expected value, so the check cannot pass unless a
        // forward call sets it.
        SendResult result = SendResult::Sent;
        if (asMessage) {
            f.model->onMessageReceivedNotify(0, f.incomingImage(7, {}), false);
            const auto source = f.model->getMessageBySenderMessageId(f.peerHash(), 7);
            QVERIFY(source);
            // The record holds only the bare name "cat.jpg", not a path in the container, so there
            // is no file that a second name could point to.
            QCOMPARE(source->content.contentFileName, QStringLiteral("cat.jpg"));
            result = f.model->forwardMessage(source->id, 7);
        } else {
            result = f.model->forwardFile(kSource, 7);
        }
        QCOMPARE(result, SendResult::NotStored);
        // In the message row the one record is the received image itself; the forward adds none.
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(asMessage ? 1 : 0));
        QVERIFY(f.api->sentMessages().isEmpty());
    }

    void unknownMessage()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        QCOMPARE(f.model->forwardMessage(999, 5), SendResult::NoMessage);
        QVERIFY(f.api->sentMessages().isEmpty());
    }

    // A text goes out with the entities it was stored with and its link preview, marked forwarded.
    void forwardsAText()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        f.singleChat(6, 600, f.myHash());
        const qint64 source = f.storeIncoming(5, 17, f.peerHash());
        // The mention covers "hi", characters 0 and 1. Its entity cannot be found again from the
        // text alone, so it must be carried over from the source row.
        const QByteArray entities
            = TextEntity::listToJson({TextEntity::createContactMention(0, 2, 42)}, TextEntity::Compact);
        QVERIFY(f.storage->updateText(source, QStringLiteral("hi https://example.com"), entities, false));
        CoreApi::MessagePreviewInfo preview;
        preview.url = QStringLiteral("https://example.com");
        preview.normalizedUrl = QStringLiteral("https://example.com/");
        preview.title = QStringLiteral("Example");
        preview.valid = true;
        QVERIFY(f.storage->addMessagePreview(source, preview));

        QCOMPARE(f.model->forwardMessage(source, 6), SendResult::Sent);

        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        const qint64 id = sent.attributes.senderMessageId;
        QCOMPARE(sent.attributes.messageAttributes, qint64(1));
        QCOMPARE(sent.attributes.mimeType, QByteArray("com.zorbel.textmessagewithpreview"));
        // The preview is named by its normalized address, with the closing slash, and not by the
        // address as written in the text.
        QCOMPARE(sent.attributes.previewId, QByteArray("https://example.com/"));
        QVERIFY(sent.priority);
        const auto stored = f.readStored(id);
        QCOMPARE(stored->chatId, qint64(6));
        QCOMPARE(stored->text, QStringLiteral("hi https://example.com"));
        QCOMPARE(stored->textEntities, entities);
        // The forwarded mark is stored as well as sent, which later keeps this copy from being
        // edited.
        QCOMPARE(stored->attributes, quint64(1));
        QVERIFY(stored->preview);
        QCOMPARE(stored->preview->title, QStringLiteral("Example"));
    }
};

ZORBEL_TEST(TstMessagesModelForward)

#include "tst_messages_model_forward.moc"
