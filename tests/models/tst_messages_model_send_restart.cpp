#include "test_registry.h"

#include "messages_model_fixture.h"

#include <QtTest>

// At start the model looks at the messages still sending: one whose upload the service holds goes
// on; one without (the process was killed between the row and the upload, or a forwarded image
// waited for its source's copies) is failed, for the user to send again; one the server numbered
// already was posted, and only the end of its upload was lost.

namespace {

using Status = CoreApi::MessageDeliveryStatus;
using State = CoreApi::MessageContentState;

constexpr qint64 kSendRestartChat = 5;
constexpr qint64 kSenderMessageId = 41;

enum Row { StoredFile, StoredForwardedImage, StoredText };

// The row a send of that kind stored before the process ended: a file uploading, a forwarded
// image with its content state alone (it stores no delivery status until it leaves), a text
// uploading. Its id.
qint64 storeSent(MessagesModelFixture &f, Row row)
{
    LocalMessagesStorageInterface::_MessageData data;
    data.chatId = kSendRestartChat;
    data.type = CoreApi::MessageType::Sent;
    data.text = QStringLiteral("sending");
    data.dateTime = QDateTime::currentDateTime();
    data.senderHash = f.myHash();
    data.contactId = f.contacts->getId(data.senderHash);
    data.senderMessageId = kSenderMessageId;
    data.serverMessageId = 0;
    ContentFileInfo content;
    content.fileMimeType = row == StoredFile ? "application/pdf" : "com.zorbel.imagemessage";
    qint64 id = 0;
    qint64 thumbnailId = 0;
    const QDateTime now = QDateTime::currentDateTime();
    const bool stored = row == StoredText ? f.storage->addNewMessage(data, id, false)
                                          : f.storage->addNewMessageWithContent(data, content, id, thumbnailId, false);
    if (!stored
        || (row != StoredForwardedImage
            && !f.storage->updateDeliveryStatus(kSenderMessageId, f.myHash(), now, Status::Uploading)))
        return 0;
    if (row != StoredText && !f.storage->updateContentState(kSenderMessageId, f.myHash(), now, State::Uploading))
        return 0;
    return id;
}

} // namespace

class TstMessagesModelSendRestart : public QObject
{
    Q_OBJECT

private slots:
    void aSendingMessageWithoutItsUploadIsSettled_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<bool>("uploadQueued");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("contentState");
        QTest::newRow("file, killed before its upload")
            << int(StoredFile) << true << false << false << int(Status::Error) << int(State::AvailableForUpload);
        QTest::newRow("file, upload restored")
            << int(StoredFile) << true << true << false << int(Status::Uploading) << int(State::Uploading);
        QTest::newRow("file, posted, killed before its end was stored")
            << int(StoredFile) << true << false << true << int(Status::Uploaded) << int(State::Available);
        QTest::newRow("forwarded image, waiting for its source")
            << int(StoredForwardedImage) << true << false << false << int(Status::Error)
            << int(State::AvailableForUpload);
        QTest::newRow("text, killed before its upload")
            << int(StoredText) << true << false << false << int(Status::Error) << int(State::Absent);
        // What the service holds is not known: nothing is taken for lost.
        QTest::newRow("file, the service's queues not restored")
            << int(StoredFile) << false << false << false << int(Status::Uploading) << int(State::Uploading);
    }

    void aSendingMessageWithoutItsUploadIsSettled()
    {
        QFETCH(int, row);
        QFETCH(bool, restored);
        QFETCH(bool, uploadQueued);
        QFETCH(bool, posted);
        QFETCH(int, status);
        QFETCH(int, contentState);
        MessagesModelFixture f(MessagesModelFixture::ModelNotInitialized);
        f.singleChat(kSendRestartChat, 500, f.peerHash());
        const qint64 id = storeSent(f, Row(row));
        QVERIFY(id);
        if (posted)
            QVERIFY(f.storage->addServerMessageId(id, 9041));
        f.api->uploadsRestored = restored;
        if (uploadQueued)
            f.api->queuedUploads.insert(kSenderMessageId);
        QCOMPARE(f.readStored(id)->deliveryStatus, Status::Uploading);

        QVERIFY(f.model->initialize());

        const auto stored = f.readStored(id);
        QCOMPARE(int(stored->deliveryStatus), status);
        QCOMPARE(int(stored->contentState), contentState);
        const auto shown = f.model->getMessageById(id);
        QVERIFY(shown);
        QCOMPARE(int(shown->deliveryStatus), status);
        QCOMPARE(int(shown->contentState), contentState);
    }
};

ZORBEL_TEST(TstMessagesModelSendRestart)
#include "tst_messages_model_send_restart.moc"
