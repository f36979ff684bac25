/*
 * Messages with content are put into chat 5, a transfer is started, stopped or reported on, and
 * the tests look at the request recorded by the fake service and at the states left behind. A
 * request is built from the stored record, so the helpers fill that record with values that can be
 * recognised later. Memory and storage are compared separately because they may rightly differ: a
 * running download shows only in memory, while an upload's content state is stored too. The number
 * -1 asks for the main content, and numbers from 0 ask for one resize of an image.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"

#include <QtTest>

// Starting and stopping transfers of a message's content, and the progress the service reports:
// the requests the model builds from the stored record, and the states and signals it keeps.

namespace {

using State = CoreApi::MessageContentState;
using Status = CoreApi::MessageDeliveryStatus;

// A received image with two resizes, not downloaded yet; its id.
qint64 transfersReceiveImage(MessagesModelFixture &f, qint64 senderMessageId = 7)
{
    // The image goes through the model's own arrival handling instead of being written to storage,
    // so its resizes and states are those of a real arrival.
    f.singleChat(5, 500, f.peerHash());
    f.model->onMessageReceivedNotify(
        0, f.incomingImage(senderMessageId, {QStringLiteral("cats.jpg"), QStringLiteral("caty.jpg")}), false);
    const auto message = f.model->getMessageBySenderMessageId(f.peerHash(), senderMessageId);
    // Gives 0 if the message was not stored, which a caller can tell from a real id.
    return message ? message->id : 0;
}

// The peer's file, stored with its download address.
qint64 storeFile(MessagesModelFixture &f)
{
    f.singleChat(5, 500, f.peerHash());
    LocalMessagesStorageInterface::_MessageData data;
    data.chatId = 5;
    data.text = QStringLiteral("the file");
    data.senderHash = f.peerHash();
    data.senderMessageId = 8;
    // The numbers 801 to 805 all differ, so a request that took its value from the wrong field
    // would show it.
    data.storageFileId = 801;
    data.storageFileName = 802;
    data.encryptedFileSize = 803;
    data.storageDevId = 804;
    data.senderDevHash = 805;
    data.blocksCount = 3;
    data.storageAddr = QStringLiteral("10.0.0.8");
    data.downloadUrl = QStringLiteral("https://files.test/file");
    ContentFileInfo content;
    content.contentFileName = QStringLiteral("file.pdf");
    content.fileMimeType = "application/pdf";
    qint64 id = 0;
    qint64 thumbnailId = 0;
    f.storage->addNewMessageWithContent(data, content, id, thumbnailId, false);
    // The state is set in a second step, which finds the row by the sender's id 8 and hash, not by
    // the local id just returned.
    f.storage->updateContentState(8, f.peerHash(), QDateTime::currentDateTime(), State::AvailableForDownload);
    return id;
}

// The user's file message in chat 5, with the content state given; its id.
qint64 storeOwnFile(MessagesModelFixture &f, State state, const QByteArray &mimeType = "application/pdf")
{
    // The chat comes back by reference, so the display name set on it is the one the upload
    // request should carry.
    FakeChatInfo::Chat &chat = f.singleChat(5, 500, f.peerHash());
    chat.senderDisplayName = QStringLiteral("Me");
    LocalMessagesStorageInterface::_MessageData data;
    data.chatId = 5;
    data.type = CoreApi::MessageType::Sent;
    data.text = QStringLiteral("caption");
    data.senderHash = f.myHash();
    data.contactId = f.contacts->getId(f.myHash());
    ContentFileInfo content;
    // A whole path, not just a name: an upload needs the path to find the file but tells the
    // receivers only its last part.
    content.contentFileName = QStringLiteral("/.chats/5/report.pdf");
    content.fileMimeType = mimeType;
    content.thumbnail = "thumb";
    qint64 id = 0;
    qint64 thumbnailId = 0;
    f.storage->addNewMessageWithContent(data, content, id, thumbnailId, false);
    // The record was given no sender id of its own, and the updates address it by its local id.
    // For the user's messages the two are the same here, which is why later requests also carry
    // this id.
    f.storage->updateDeliveryStatus(id, f.myHash(), QDateTime::currentDateTime(), Status::Error);
    f.storage->updateContentState(id, f.myHash(), QDateTime::currentDateTime(), state);
    return id;
}

} // namespace

// Each test starts from an empty fixture, so the first recorded request is the one its own call
// made.
class TstMessagesModelTransfers : public QObject
{
    Q_OBJECT

private slots:
    // An image's main content is its last resize: both its state and the content's show it.
    void mainContentOfAnImageIsItsLastResize()
    {
        MessagesModelFixture f;
        const qint64 id = transfersReceiveImage(f);
        QVERIFY(id > 0);
        QSignalSpy resizeStates(f.model.get(), &UserMessagesModelInterface::callbackMessageResizeStateChanged);
        QSignalSpy contentStates(f.model.get(), &UserMessagesModelInterface::callbackMessageContentStateChanged);

        // With two resizes, -1 comes down to number 1, and the request must look just like one for
        // that resize.
        f.model->startContentDownloading(id, -1);

        QCOMPARE(f.api->fullMessageRequests().size(), 1);
        const auto request = f.api->fullMessageRequests().first();
        QCOMPARE(int(request.resizeNumber), 1);
        // Address and file name both belong to the resize at index 1, not to the first one.
        QCOMPARE(request.downloadUrl, QStringLiteral("https://files.test/1"));
        QCOMPARE(request.extraText1, QStringLiteral("/.resizes"));
        QCOMPARE(request.extraText2, QStringLiteral("caty.jpg"));
        QCOMPARE(request.senderMessageId, qint64(7));
        QCOMPARE(request.senderHash, f.peerHash());
        QCOMPARE(request.serverMessageId, qint64(10007));
        // The service is given the chat's id on the server, while the local id 5 travels beside it
        // in another field.
        QCOMPARE(request.chatId, qint64(500));
        QCOMPARE(request.metaReserved, qint64(5));

        const auto message = f.model->getMessageById(id);
        // One transfer sets two states, that of the last resize and that of the content. The first
        // resize must stay as it was.
        QCOMPARE(message->content.resizes.at(1).state, int(CoreApi::MessageResizeState::Downloading));
        QCOMPARE(message->content.resizes.at(0).state, int(CoreApi::MessageResizeState::NotDownloaded));
        QCOMPARE(message->contentState, State::Downloading);
        QCOMPARE(resizeStates.size(), 1);
        // The third argument of this signal is the resize number.
        QCOMPARE(resizeStates.first().at(2).value<qint8>(), qint8(1));
        QCOMPARE(contentStates.size(), 1);
        // Downloading is the transfer's own: the storage still offers the download.
        QCOMPARE(f.readStored(id)->contentState, State::AvailableForDownload);
    }

    // A file has no resizes, so -1 stays the main content and the request is filled from the
    // storage fields written by storeFile.
    void mainContentOfAFileHasTheStoredAddress()
    {
        MessagesModelFixture f;
        const qint64 id = storeFile(f);
        QSignalSpy resizeStates(f.model.get(), &UserMessagesModelInterface::callbackMessageResizeStateChanged);

        f.model->startContentDownloading(id, -1);

        QCOMPARE(f.api->fullMessageRequests().size(), 1);
        const auto request = f.api->fullMessageRequests().first();
        // The -1 fills an 8-bit field, and the cast makes it compare as 255 whether that field is
        // signed or not.
        QCOMPARE(quint8(request.resizeNumber), quint8(255));
        QCOMPARE(request.downloadUrl, QStringLiteral("https://files.test/file"));
        QVERIFY(request.extraText1.isEmpty());
        // For a file, the stored file id takes the place of the server's message id, and the
        // stored file name that of the download id. These are 801 and 802 from storeFile, not
        // numbers of the message.
        QCOMPARE(request.serverMessageId, qint64(801));
        QCOMPARE(request.downloadId, qint64(802));
        QCOMPARE(request.fileSize, qint64(803));
        QCOMPARE(request.storageDevId, qint64(804));
        QCOMPARE(request.senderDevHash, qint64(805));
        QCOMPARE(request.partNumber, qint16(3));
        QCOMPARE(request.storageAddr, QHostAddress(QStringLiteral("10.0.0.8")));
        QCOMPARE(f.model->getMessageById(id)->contentState, State::Downloading);
        // Only the content state may change, as there is no resize to report on.
        QVERIFY(resizeStates.isEmpty());
    }

    void resizeDownloading_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("resizeNumber");
        QTest::addColumn<int>("result");
        // The image has resizes 0 and 1, so 2 is the first number out of range. Each refusal has
        // its own code: 8 for the number, 5 for a message that is not an image and 1 for an
        // unknown id.
        QTest::newRow("the first resize") << QStringLiteral("image") << 0 << 0;
        QTest::newRow("one past the last") << QStringLiteral("image") << 2 << 8;
        QTest::newRow("a text message") << QStringLiteral("text") << 0 << 5;
        QTest::newRow("no such message") << QStringLiteral("none") << 0 << 1;
    }

    // Goes through the checked entry point, which returns a code; a refused call must also leave
    // the service without a request.
    void resizeDownloading()
    {
        QFETCH(QString, kind);
        QFETCH(int, resizeNumber);
        QFETCH(int, result);
        MessagesModelFixture f;
        // The image is received in every row, so in the last two a wrong lookup would find a
        // message it could download.
        qint64 id = transfersReceiveImage(f);
        if (kind == QLatin1String("text"))
            id = f.storeIncoming(5, 9, f.peerHash());
        else if (kind == QLatin1String("none"))
            id = 999;
        QCOMPARE(f.model->startResizeDownloading(id, resizeNumber), result);
        QCOMPARE(f.api->fullMessageRequests().size(), result == 0 ? 1 : 0);
        if (result != 0)
            return;
        QCOMPARE(int(f.api->fullMessageRequests().first().resizeNumber), 0);
        // A resize that is not the last leaves the content as it was.
        QCOMPARE(f.model->getMessageById(id)->contentState, State::AvailableForDownload);
    }

    // Called directly with a number the list does not hold, nothing is asked for or changed.
    void downloadOfAResizeNotInTheList()
    {
        // The list holds only 0 and 1. Number 2 is just past its end, and 300 would not even fit
        // the 8-bit number that requests carry.
        MessagesModelFixture f;
        const qint64 id = transfersReceiveImage(f);
        QSignalSpy resizeStates(f.model.get(), &UserMessagesModelInterface::callbackMessageResizeStateChanged);
        f.model->startContentDownloading(id, 2);
        f.model->startContentDownloading(id, 300);
        QVERIFY(f.api->fullMessageRequests().isEmpty());
        QVERIFY(resizeStates.isEmpty());
    }

    void downloadProgress_data()
    {
        QTest::addColumn<int>("resizeNumber");
        QTest::addColumn<int>("contentSignals"); // state and progress
        QTest::addColumn<int>("resizeSignals");
        QTest::addColumn<qint64>("lastResizeBytes");
        // Progress of the last resize counts for both: two content signals, one resize signal and
        // the bytes received so far.
        QTest::newRow("the last resize: content and resize") << 1 << 2 << 1 << qint64(8);
        // Reported as -1, the progress belongs to the content only, so the last resize keeps 0
        // bytes even though it is the main content.
        QTest::newRow("the main content") << -1 << 2 << 0 << qint64(0);
        QTest::newRow("another resize") << 0 << 0 << 1 << qint64(0);
        // Number 5 is beyond the two resizes, and such a report must be ignored altogether.
        QTest::newRow("a resize the message lacks") << 5 << 0 << 0 << qint64(0);
    }

    // Progress is reported without starting a download first, so the change of state to
    // downloading comes from the report itself.
    void downloadProgress()
    {
        QFETCH(int, resizeNumber);
        QFETCH(int, contentSignals);
        QFETCH(int, resizeSignals);
        QFETCH(qint64, lastResizeBytes);
        MessagesModelFixture f;
        const qint64 id = transfersReceiveImage(f);
        QSignalSpy states(f.model.get(), &UserMessagesModelInterface::callbackMessageContentStateChanged);
        QSignalSpy progress(f.model.get(), &UserMessagesModelInterface::callbackMessageContentProgressChanged);
        QSignalSpy resizeProgress(f.model.get(), &UserMessagesModelInterface::callbackMessageResizeProgressChanged);

        // The service names the message by the sender's id 7 and the sender's hash; 42 is a
        // percentage.
        emit f.api->callbackDownloaderProgressChanged(7, 42, f.peerHash(), qint8(resizeNumber));
        // A message nobody has is dropped.
        emit f.api->callbackDownloaderProgressChanged(8, 42, f.peerHash(), qint8(resizeNumber));

        // The two counts are added because the content moves as a pair: one change of state and
        // one of progress, or neither.
        QCOMPARE(states.size() + progress.size(), contentSignals);
        QCOMPARE(resizeProgress.size(), resizeSignals);
        const auto message = f.model->getMessageById(id);
        QCOMPARE(message->progress, contentSignals ? qint64(42) : qint64(0));
        QCOMPARE(message->contentState, contentSignals ? State::Downloading : State::AvailableForDownload);
        // 42 % of the last resize's 20 bytes, rounded down.
        QCOMPARE(message->content.resizes.at(1).fileSize, lastResizeBytes);
        // Reading the first signal is allowed only in rows where one was expected.
        if (resizeSignals)
            QCOMPARE(resizeProgress.first().at(2).value<qint8>(), qint8(resizeNumber));
    }

    // Stopping a download the model shows as running changes memory only; otherwise the offer to
    // download again is stored.
    void stopDownloading_data()
    {
        // In the first row a download is started before the stop. In the second none is, so the
        // model sees a message that is not downloading and has to store the new state.
        QTest::addColumn<bool>("downloading");
        QTest::newRow("downloading") << true;
        QTest::newRow("after a download error") << false;
    }

    void stopDownloading()
    {
        QFETCH(bool, downloading);
        MessagesModelFixture f;
        // Stored as Available, a state that differs from the one a stop leads to, so the read at
        // the end shows whether the storage was written.
        const qint64 id = storeOwnFile(f, State::Available);
        const auto message = f.model->getMessageById(id);
        if (downloading)
            f.model->startContentDownloading(id, -1);

        f.model->stopContentDownloading(id);

        // The stop is sent to the service in both rows. The arguments are the stored file name, 0
        // as none was set, then -1 for the main content and the sender's message id.
        QCOMPARE(f.api->lastCall(QStringLiteral("requestStopDownloadOperation")),
                 (QVariantList {quint64(0), -1, quint64(id)}));
        QCOMPARE(message->contentState, State::AvailableForDownload);
        // Starting a download did not touch the storage, so after a stop in memory it still says
        // Available; only the second row finds AvailableForDownload there.
        QCOMPARE(f.readStored(id)->contentState, downloading ? State::Available : State::AvailableForDownload);
    }

    // The last resize names an image's main content here too.
    void stopDownloadingAnImage()
    {
        // The stop has to name the same resize as the start, number 1, or it would not match the
        // running transfer. The message is given by the sender's id 7, not by its local id.
        MessagesModelFixture f;
        const qint64 id = transfersReceiveImage(f);
        f.model->startContentDownloading(id, -1);
        f.model->stopContentDownloading(id);
        QCOMPARE(f.api->lastCall(QStringLiteral("requestStopDownloadOperation")),
                 (QVariantList {quint64(f.model->getMessageById(id)->storageFileName), 1, quint64(7)}));
    }

    void stopFilesTransferByState_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("request");
        QTest::newRow("uploading") << int(State::Uploading) << QStringLiteral("requestStopUploadOperation");
        QTest::newRow("downloading") << int(State::Downloading) << QStringLiteral("requestStopDownloadOperation");
        QTest::newRow("available") << int(State::Available) << QString();
    }

    // The direction of the stop is chosen from the content state in memory. A message whose
    // content is simply available has no transfer, so neither request may be sent.
    void stopFilesTransferByState()
    {
        QFETCH(int, state);
        QFETCH(QString, request);
        MessagesModelFixture f;
        const auto message = f.model->getMessageById(storeOwnFile(f, State::Available));
        // Changes the record the model holds, with the storage left at Available, so a choice made
        // from the stored state would fail the first two rows.
        message->contentState = State(state);
        f.model->stopFilesTransfer(message);
        QCOMPARE(f.api->callCount(QStringLiteral("requestStopUploadOperation")),
                 request == QLatin1String("requestStopUploadOperation") ? 1 : 0);
        QCOMPARE(f.api->callCount(QStringLiteral("requestStopDownloadOperation")),
                 request == QLatin1String("requestStopDownloadOperation") ? 1 : 0);
    }

    void startUploading_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");
        QTest::newRow("available for upload") << int(State::AvailableForUpload) << int(State::Uploading);
        // A message without content is still sent again, but its content state stays Absent, as
        // there is nothing to upload.
        QTest::newRow("without content") << int(State::Absent) << int(State::Absent);
    }

    // A new upload from the stored record: uploading shows at once, the storage hears the result.
    void startUploading()
    {
        QFETCH(int, before);
        QFETCH(int, after);
        MessagesModelFixture f;
        // The helper leaves the delivery status at Error, so this is a retry and the move to
        // uploading is a real change with one signal.
        const qint64 id = storeOwnFile(f, State(before));
        const auto message = f.model->getMessageById(id);
        // Left over from an earlier attempt; starting again must bring it back to 0.
        message->progress = 80;
        QSignalSpy statuses(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);

        f.model->startContentUploading(id);

        QCOMPARE(message->progress, qint64(0));
        QCOMPARE(message->deliveryStatus, Status::Uploading);
        QCOMPARE(statuses.size(), 1);
        // The delivery status in storage stays at Error while memory shows uploading.
        QCOMPARE(f.readStored(id)->deliveryStatus, Status::Error);
        QCOMPARE(int(message->contentState), after);
        // The content state, unlike the delivery status, is written to storage right away.
        QCOMPARE(int(f.readStored(id)->contentState), after);

        QCOMPARE(f.api->lastCall(QStringLiteral("requestSendFileMessage")),
                 (QVariantList {id, QStringLiteral("/.chats/5/report.pdf"), false}));
        const auto sent = f.api->sentMessages().first();
        // The service gets the full path to read the file from, but the attributes carry only
        // report.pdf, so local folders are not sent along.
        QCOMPARE(sent.attributes.fileName, QByteArray("report.pdf"));
        QCOMPARE(sent.attributes.mimeType, QByteArray("application/pdf"));
        QCOMPARE(sent.attributes.thumbnail, QByteArray("thumb"));
        QCOMPARE(sent.attributes.senderDisplayName, QByteArray("Me"));
        QCOMPARE(sent.attributes.content, QByteArray("caption"));
        // Here too the server's id and the local id of the chat go in separate fields.
        QCOMPARE(sent.attributes.chatId, qint64(500));
        QCOMPARE(sent.attributes.localChatId, qint64(5));
        QVERIFY(!sent.attributes.isGroupChat);
        QCOMPARE(sent.destination.senderHash, f.myHash());
        // The receivers are the chat's other members, given by hash; the user is the sender and
        // not in the list.
        QCOMPARE(sent.destination.receivers, QList<QByteArray> {f.peerHash()});
    }

    // The error shows before the service confirms the stop; the storage hears it from the service.
    void stopUploading()
    {
        MessagesModelFixture f;
        const qint64 id = storeOwnFile(f, State::Uploading);
        // The helper leaves an error behind, so the status is set to uploading first; otherwise
        // the stop would have no change to show.
        f.storage->updateDeliveryStatus(id, f.myHash(), QDateTime::currentDateTime(), Status::Uploading);
        QSignalSpy statuses(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);
        f.model->stopContentUploading(id);
        QCOMPARE(f.model->getMessageById(id)->deliveryStatus, Status::Error);
        QCOMPARE(statuses.size(), 1);
        // Only memory shows the error so far, and the stored row still says uploading.
        QCOMPARE(f.readStored(id)->deliveryStatus, Status::Uploading);
        QCOMPARE(f.api->lastCall(QStringLiteral("requestStopUploadOperation")), QVariantList {quint64(id)});
        // An id that belongs to no message sends no request, so the count stays at the one from
        // the first call.
        f.model->stopContentUploading(999);
        QCOMPARE(f.api->callCount(QStringLiteral("requestStopUploadOperation")), 1);
    }

    // A progress report alone is enough to turn AvailableForUpload into Uploading, and this state
    // goes to storage, unlike the one of a running download.
    void uploadProgress()
    {
        MessagesModelFixture f;
        const qint64 id = storeOwnFile(f, State::AvailableForUpload);
        QSignalSpy progress(f.model.get(), &UserMessagesModelInterface::callbackMessageContentProgressChanged);
        emit f.api->callbackUploaderProgressChanged(quint64(id), 30);
        // No message has this id, so the report is dropped and the single progress signal below
        // comes from the first one.
        emit f.api->callbackUploaderProgressChanged(quint64(id) + 100, 30);
        const auto message = f.model->getMessageById(id);
        QCOMPARE(message->progress, qint64(30));
        QCOMPARE(message->contentState, State::Uploading);
        QCOMPARE(f.readStored(id)->contentState, State::Uploading);
        QCOMPARE(progress.size(), 1);
    }
};

ZORBEL_TEST(TstMessagesModelTransfers)

#include "tst_messages_model_transfers.moc"
