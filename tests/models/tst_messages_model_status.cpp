/*
 * These tests set up chat 5 in a fixture with a real storage and a fake service, then hand the
 * model an event, either by calling its handler or by emitting the service's signal. The outcome
 * is read from the record the model holds in memory, the row read back from storage and the
 * signals caught by spies. Starting values are written before the spies are created, so the counts
 * cover only what the event under test caused. Enum values cross the data tables as int and are
 * cast back inside the test.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"

#include "core/utils/config/service_settings.h"

#include <QtTest>

// Delivery statuses over the real storage: the receivers' reports, the end of an upload, transfer
// errors and a sent message's server id. What the model shows is what the storage holds.

namespace {

using Status = CoreApi::MessageDeliveryStatus;
using State = CoreApi::MessageContentState;
using Type = CoreApi::MessageType;
using SendResult = UserMessagesModelInterface::SendResult;
using Api = CoreApi::ApiV2::MessageSendReceiverApiInterface;

// The chat's local id. The same chat is 500 on the server, and the two must not be mixed: signals
// of the model carry 5, while requests to the service and read pointers from it carry 500.
constexpr qint64 kStatusChat = 5;
// A fixed instant in the past, so stored dates can be compared exactly and a report stamped with
// the current time is newer than the setup.
const QDateTime kStatusBase = QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC);

// The status is a plain int so that a test can report codes outside the enumeration, such as 5 or
// -1. The default time is evaluated anew at each call; passing {} gives an invalid QDateTime
// instead.
_MessageStatusV2 statusReport(const QByteArray &senderHash, qint64 senderMessageId, int status,
                              const QDateTime &time = QDateTime::currentDateTime())
{
    _MessageStatusV2 value;
    value.senderHash = senderHash;
    value.senderMessageId = senderMessageId;
    value.status = status;
    value.lastStatusChange = time;
    return value;
}

} // namespace

// Each slot builds its own fixture, and Qt Test calls a data-driven slot once per row, so no row
// sees messages or chats left by another.
class TstMessagesModelStatus : public QObject
{
    Q_OBJECT

private slots:
    // A report reaches the message of that sender; the user's message 101 of chat 5, or the peer's.
    void reports_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("reported");
        QTest::addColumn<int>("expected");
        const int sent = int(Type::Sent);
        const int incoming = int(Type::Incoming);
        // As the row names tell, 0 is uploaded, 1 delivered, 2 read and 4 an error. A late report
        // must not take a status back, so 0 reported over 1 leaves 1.
        QTest::newRow("uploaded, then delivered") << sent << 0 << 1 << 1;
        QTest::newRow("delivered, then read") << sent << 1 << 2 << 2;
        QTest::newRow("uploaded after delivered") << sent << 1 << 0 << 1;
        QTest::newRow("delivered after read") << sent << 2 << 1 << 2;
        // The one row where a lower number wins: 4 gives way to 0, so the rule cannot be a plain
        // comparison of the codes.
        QTest::newRow("uploaded after an error") << sent << 4 << 0 << 0;
        QTest::newRow("the same again") << sent << 1 << 1 << 1;
        QTest::newRow("from another device of the user") << int(Type::SentFromOtherDevice) << 0 << 1 << 1;
        // For an incoming message a delivered report is no news and the status stays 0, while a
        // read report in the next row is applied.
        QTest::newRow("incoming, delivered") << incoming << 0 << 1 << 0;
        QTest::newRow("incoming, read") << incoming << 1 << 2 << 2;
        // Written as it comes, these would be logged as other kinds of change.
        QTest::newRow("past the statuses") << sent << 0 << 5 << 0;
        QTest::newRow("a content state's code") << sent << 0 << 255 << 0;
        QTest::newRow("negative") << sent << 0 << -1 << 0;
    }

    // The starting status goes straight into storage and is then read through the model, which
    // proves the precondition before the report comes. Afterwards memory and storage must agree on
    // the expected status.
    void reports()
    {
        QFETCH(int, type);
        QFETCH(int, from);
        QFETCH(int, reported);
        QFETCH(int, expected);
        MessagesModelFixture f;
        f.singleChat(kStatusChat, 500, f.peerHash());
        const qint64 id = f.storeInChat(kStatusChat, 101, Type(type));
        // A report names a message by its sender's hash together with the sender's own message id,
        // so the incoming rows need the peer's hash to find message 101.
        const QByteArray sender = Type(type) == Type::Incoming ? f.peerHash() : f.myHash();
        QVERIFY(f.storage->updateDeliveryStatus(101, sender, kStatusBase, Status(from)));
        QCOMPARE(f.model->getMessageById(id)->deliveryStatus, Status(from));
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);

        f.model->onMessageStatusesReceivedNotify({statusReport(sender, 101, reported)});

        QCOMPARE(f.model->getMessageById(id)->deliveryStatus, Status(expected));
        QCOMPARE(f.readStored(id)->deliveryStatus, Status(expected));
        // A report that changes nothing must stay silent: 1 reported over 0 gives one signal, 0
        // reported over 1 gives none.
        QCOMPARE(changed.size(), expected == from ? 0 : 1);
        // Whatever number was reported, the content state must be untouched; this matters most for
        // 255, which is a code of that other enumeration.
        QCOMPARE(f.readStored(id)->contentState, State::Absent);
    }

    // Delivered before the upload was told complete: the message passes through uploaded unseen,
    // and becomes the chat's last message unless that one is newer than now.
    void deliveredWhileUploading_data()
    {
        QTest::addColumn<bool>("lastInTheFuture");
        QTest::newRow("the chat's last message is older") << false;
        QTest::newRow("the chat's last message is newer than now") << true;
    }

    // The message goes from uploading to delivered by one report, with no end of the upload in
    // between. The rows differ in whether the chat already has a message dated later than the
    // present.
    void deliveredWhileUploading()
    {
        QFETCH(bool, lastInTheFuture);
        MessagesModelFixture f;
        f.singleChat(kStatusChat, 500, f.peerHash());
        // Stored first and still uploading, so message 101 is the chat's last one. The check of
        // the last id below confirms this before the report is sent.
        const qint64 sending = f.storeSending(kStatusChat, 7);
        const qint64 older = f.storeInChat(kStatusChat, 101);
        // One day ahead of the clock, so a message dated with the current time cannot overtake it.
        if (lastInTheFuture)
            QVERIFY(f.storage->updateDateTime(older, QDateTime::currentDateTime().addDays(1)));
        qint64 last = 0;
        QVERIFY(f.model->getLastMessageId(kStatusChat, last));
        QCOMPARE(last, older);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);
        QSignalSpy lastChanged(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);
        QSignalSpy lastStatus(f.model.get(), &UserMessagesModelInterface::callbackChatLastMessageStatusChanged);

        f.model->onMessageStatusesReceivedNotify({statusReport(f.myHash(), 7, int(Status::Delivered))});

        QCOMPARE(f.model->getMessageById(sending)->deliveryStatus, Status::Delivered);
        QCOMPARE(f.readStored(sending)->deliveryStatus, Status::Delivered);
        // Uploaded and delivered are both reached, but only the final status is announced, hence
        // one signal and not two.
        QCOMPARE(changed.size(), 1);
        QVERIFY(f.model->getLastMessageId(kStatusChat, last));
        // The status still changes in this row, but the chat's last message does not, so neither
        // signal about the last message may appear.
        if (lastInTheFuture) {
            QVERIFY(lastChanged.isEmpty());
            QVERIFY(lastStatus.isEmpty());
            QCOMPARE(last, older);
            return;
        }
        QCOMPARE(lastChanged.size(), 1);
        // The signal carries the chat's local id first and the new last message's id second.
        QCOMPARE(lastChanged.first(), (QVariantList {kStatusChat, sending}));
        QCOMPARE(lastStatus.size(), 1);
        QCOMPARE(last, sending);
    }

    // Statuses of messages that have not arrived wait for them, at most 1000; the earliest makes
    // room. The peer's messages 1 to 1001 are reported read, 500 before all others.
    void pendingStatuses()
    {
        // Checks both the limit on waiting statuses and the rule for which one is dropped, by
        // sending one report more than fits.
        MessagesModelFixture f;
        f.singleChat(kStatusChat, 500, f.peerHash());
        QList<_MessageStatusV2> statuses;
        for (qint64 senderMessageId = 1; senderMessageId <= 1001; ++senderMessageId) {
            // Report n is stamped n seconds after the base, but 500 is put an hour before it.
            // Dropping by arrival or by id would lose message 1, whereas dropping by time loses
            // 500, which is what the checks below expect.
            QDateTime time = kStatusBase.addSecs(senderMessageId);
            if (senderMessageId == 500)
                time = kStatusBase.addSecs(-3600);
            statuses.append(statusReport(f.peerHash(), senderMessageId, int(Status::Read), time));
        }
        f.model->onMessageStatusesReceivedNotify(statuses);
        // Reports alone must not create rows for messages nobody has received.
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));

        // Only three of the 1001 messages need to arrive: the one whose status was dropped, its
        // neighbour, and the last one reported.
        for (const qint64 senderMessageId : {qint64(500), qint64(501), qint64(1001)})
            f.model->onMessageReceivedNotify(0, f.incoming(senderMessageId, f.peerHash()), false);
        // The result is dereferenced at once, so this may be called only for messages that have
        // arrived.
        const auto statusOf = [&](qint64 senderMessageId) {
            return f.model->getMessageBySenderMessageId(f.peerHash(), senderMessageId)->deliveryStatus;
        };
        // With its waiting status gone, message 500 keeps the delivered status of an ordinary
        // arrival; the other two take up the read status that waited for them.
        QCOMPARE(statusOf(500), Status::Delivered);
        QCOMPARE(statusOf(501), Status::Read);
        QCOMPARE(statusOf(1001), Status::Read);
        // The status that waited must reach the storage as well as the record in memory.
        QCOMPARE(f.readStored(f.model->getMessageBySenderMessageId(f.peerHash(), 501)->id)->deliveryStatus,
                 Status::Read);
    }

    // The server's time dates the message, unless it was edited; the current time minus the
    // server's clock lead stands in for a missing one.
    void uploadingComplete_data()
    {
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<bool>("serverTime");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("readBefore");
        QTest::addColumn<int>("expected");
        // The end of an upload makes a message read at once in a private chat and only uploaded in
        // another.
        QTest::newRow("private chat") << true << true << false << false << int(Status::Read);
        QTest::newRow("other chat") << false << true << false << false << int(Status::Uploaded);
        QTest::newRow("no server time") << false << false << false << false << int(Status::Uploaded);
        QTest::newRow("edited") << false << true << true << false << int(Status::Uploaded);
        // The read status was set before the upload ended, so completion must not lower it to
        // uploaded.
        QTest::newRow("read already") << false << true << false << true << int(Status::Read);
    }

    // Checks three effects of one call together: the delivery status, the content becoming
    // available, and the date the message ends up with.
    void uploadingComplete()
    {
        QFETCH(bool, isPrivate);
        QFETCH(bool, serverTime);
        QFETCH(bool, edited);
        QFETCH(bool, readBefore);
        QFETCH(int, expected);
        MessagesModelFixture f;
        f.singleChat(kStatusChat, 500, f.peerHash()).isPrivate = isPrivate;
        // The server's clock is taken to be 60000 ms ahead of the local one, so a message without
        // a server time should be dated about a minute before now.
        f.api->timeDelta = 60000;
        const qint64 id = f.storeSending(kStatusChat, 7);
        if (edited)
            QVERIFY(f.storage->updateEdited(7, f.myHash(), kStatusBase, true));
        if (readBefore)
            QVERIFY(f.storage->updateDeliveryStatus(7, f.myHash(), kStatusBase, Status::Read));
        // A day after the base, far from the date the message was stored with, so it is plain
        // whether the server's time replaced it.
        const QDateTime created = kStatusBase.addDays(1);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);

        // The invalid QDateTime stands for a server that told no time.
        f.model->onUploadingComplete(7, serverTime ? created : QDateTime());

        const auto record = f.model->getMessageById(id);
        const auto stored = f.readStored(id);
        QCOMPARE(record->deliveryStatus, Status(expected));
        QCOMPARE(stored->deliveryStatus, Status(expected));
        // A message already read keeps its status, so completion sends no status signal, although
        // its content state and date are still updated.
        QCOMPARE(changed.size(), readBefore ? 0 : 1);
        QCOMPARE(record->contentState, State::Available);
        QCOMPARE(stored->contentState, State::Available);
        QCOMPARE(record->dateTime, stored->dateTime);
        // The message was stored with a date 7 seconds after the base, and an edited one keeps it.
        // Without a server time, the distance to now should be near 60000 ms: if the check runs 20
        // ms after the handler, the difference is 20, well within the 5000 allowed for slow runs.
        if (edited)
            QCOMPARE(stored->dateTime, kStatusBase.addSecs(7));
        else if (serverTime)
            QCOMPARE(stored->dateTime, created);
        else
            QVERIFY(qAbs(stored->dateTime.msecsTo(QDateTime::currentDateTime()) - 60000) < 5000);
    }

    void uploadErrors_data()
    {
        QTest::addColumn<bool>("isPrivate");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("state");
        const int failed = int(Status::Error);
        const int again = int(State::AvailableForUpload);
        // In a private chat, having no other device to send to is not a failure: the message ends
        // read and its content available. The same error elsewhere is a real one and offers the
        // upload again.
        QTest::newRow("no receiving device, private chat")
            << true << int(Api::EmptyOwnCertificatesInPrivateChat) << int(Status::Read) << int(State::Available);
        QTest::newRow("no receiving device, other chat")
            << false << int(Api::EmptyOwnCertificatesInPrivateChat) << failed << again;
        // Shows that the exception hangs on the error as well as the chat: a private chat alone
        // does not turn an error into success.
        QTest::newRow("stopped, private chat") << true << int(Api::Stopped) << failed << again;
        QTest::newRow("another error") << false << int(Api::ReceiverDeviceError) << failed << again;
    }

    // The same error is also reported for id 8, which was not stored, and the single signal
    // expected at the end covers both calls.
    void uploadErrors()
    {
        QFETCH(bool, isPrivate);
        QFETCH(int, error);
        QFETCH(int, status);
        QFETCH(int, state);
        MessagesModelFixture f;
        f.singleChat(kStatusChat, 500, f.peerHash()).isPrivate = isPrivate;
        const qint64 id = f.storeSending(kStatusChat, 7);
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);

        f.model->onErrorOccurred(Api::OperationType::Upload, 7, Api::Result(error), f.myHash());
        // Of no message: nothing.
        f.model->onErrorOccurred(Api::OperationType::Upload, 8, Api::Result(error), f.myHash());

        const auto record = f.model->getMessageById(id);
        const auto stored = f.readStored(id);
        QCOMPARE(record->deliveryStatus, Status(status));
        QCOMPARE(stored->deliveryStatus, Status(status));
        QCOMPARE(record->contentState, State(state));
        QCOMPARE(stored->contentState, State(state));
        QCOMPARE(changed.size(), 1);
    }

    // A stopped download makes the content downloadable again; any other error is a download error.
    void downloadErrors_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("state");
        QTest::newRow("stopped") << int(Api::Stopped) << int(State::AvailableForDownload);
        QTest::newRow("failed") << int(Api::HashError) << int(State::DownloadError);
    }

    // The sender's message id and hash identify the download, just as they do a status report.
    void downloadErrors()
    {
        QFETCH(int, error);
        QFETCH(int, state);
        MessagesModelFixture f;
        f.singleChat(kStatusChat, 500, f.peerHash());
        const qint64 id = f.storeIncoming(kStatusChat, 9, f.peerHash(), "com.zorbel.imagemessage");
        // The storage offers the download while the next line marks only the record in memory as
        // downloading. In the failed row the stored state must therefore change to an error; in
        // the stopped row memory must return to what the storage already says.
        QVERIFY(f.storage->updateContentState(9, f.peerHash(), kStatusBase, State::AvailableForDownload));
        f.model->getMessageById(id)->contentState = State::Downloading;

        f.model->onErrorOccurred(Api::OperationType::Download, 9, Api::Result(error), f.peerHash());

        QCOMPARE(f.model->getMessageById(id)->contentState, State(state));
        QCOMPARE(f.readStored(id)->contentState, State(state));
    }

    // The full content of a voice message could not be fetched: the message is stored without it.
    void voiceMessageStoredOnItsDownloadError()
    {
        // Until its content is fetched the voice message exists only as a pending arrival, so
        // there are no rows at first and the download error is what causes it to be stored.
        MessagesModelFixture f;
        f.singleChat(kStatusChat, 500, f.peerHash());
        auto voice = f.incoming(9, f.peerHash());
        voice.mimeType = "com.zorbel.voicemessage";
        voice.fileSize = 4096;
        // On a service host, so that its content is asked for on arrival.
        voice.downloadUrl = QStringLiteral("https://") + QLatin1String(zorbel::service_settings::kServiceDomains[0])
            + QStringLiteral("/voice/9");
        f.model->onMessageReceivedNotify(0, voice, false);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);

        f.model->onErrorOccurred(Api::OperationType::Download, 9, Api::HashError, f.peerHash());

        QCOMPARE(added.size(), 1);
        // The second argument of the added signal is the id of the new message.
        const auto stored = f.readStored(added.first().at(1).toLongLong());
        QVERIFY(stored);
        QCOMPARE(stored->senderMessageId, qint64(9));
        // Unlike an ordinary failed download, which ends in DownloadError, this message is stored
        // with the download still on offer.
        QCOMPARE(stored->contentState, State::AvailableForDownload);
        // It is stored once.
        f.model->onErrorOccurred(Api::OperationType::Download, 9, Api::HashError, f.peerHash());
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(1));
    }

    // The server numbered a sent message: the user has read the chat up to it.
    void serverIdOfASentMessage_data()
    {
        QTest::addColumn<qint64>("lastRead");
        QTest::addColumn<bool>("told");
        // The message gets number 105. From 100 the read position moves forward and the service is
        // told; from 110 it would move back, so it stays and nothing is sent.
        QTest::newRow("past the read position") << qint64(100) << true;
        QTest::newRow("behind the read position") << qint64(110) << false;
    }

    void serverIdOfASentMessage()
    {
        QFETCH(qint64, lastRead);
        QFETCH(bool, told);
        MessagesModelFixture f;
        f.singleChat(kStatusChat, 500, f.peerHash()).lastReadMessageId = lastRead;
        const qint64 id = f.storeSending(kStatusChat, 7);

        // The first argument is the message's local id, not the sender's id 7 it was stored with.
        f.model->onServerMessageIdRecieved(id, 105);

        QCOMPARE(f.model->getMessageById(id)->serverMessageId, qint64(105));
        QCOMPARE(f.readStored(id)->serverMessageId, qint64(105));
        // The position is the larger of the two: max(100, 105) is 105 and max(110, 105) is 110.
        QCOMPARE(f.chats->chat(kStatusChat)->lastReadMessageId, qMax(lastRead, qint64(105)));
        QCOMPARE(f.api->callCount(QStringLiteral("updateChatLastReadPtr")), told ? 1 : 0);
        if (told)
            QCOMPARE(f.api->lastCall(QStringLiteral("updateChatLastReadPtr")),
                     (QVariantList {quint64(500), qint64(105)}));
    }

    // The road of a sent message through the service's signals, in the order the service sends
    // them: numbered, uploaded, then for the peer delivered to a device and read by the peer; the
    // own chat is reported read with the number and stays read.
    void sentMessageDeliveredThenRead_data()
    {
        QTest::addColumn<bool>("ownChat");
        QTest::newRow("to the peer") << false;
        QTest::newRow("to the own chat") << true;
    }

    // Unlike the tests above, this one emits the service's signals, so it also covers the model's
    // connections and whether a signal is handled at once or through the event queue.
    void sentMessageDeliveredThenRead()
    {
        QFETCH(bool, ownChat);
        MessagesModelFixture f;
        // The own chat is modelled as a private chat whose other member is the user.
        f.singleChat(kStatusChat, 500, ownChat ? f.myHash() : f.peerHash()).isPrivate = ownChat;
        qint64 id = 0;
        QCOMPARE(f.model->sendChatMessage(kStatusChat, QStringLiteral("hello"),
                                          QStringLiteral("com.zorbel.textmessage"), CoreApi::SendOptions(), &id),
                 SendResult::Sent);
        // Created after sending, so the initial uploading status is not among the counted changes.
        QSignalSpy changed(f.model.get(), &UserMessagesModelInterface::callbackMessageDeliveryStatusChanged);
        const auto statusOf = [&] { return f.model->getMessageById(id)->deliveryStatus; };
        QCOMPARE(statusOf(), Status::Uploading);

        emit f.api->callbackServerMessageIdRecieved(id, 700);
        // This report is emitted before the upload completes but waits in the event queue, so the
        // model handles the completion first. Its time is invalid on purpose: nothing may depend
        // on it here.
        if (ownChat)
            emit f.api->callbackMessageStatusesReceivedNotify({statusReport(f.myHash(), id, int(Status::Read), {})});
        emit f.api->callbackUploadingComplete(quint64(id), QDateTime::currentDateTime());
        QCOMPARE(f.readStored(id)->serverMessageId, qint64(700));
        if (ownChat) {
            // Read already at this point, from the completion alone, since the queued report has
            // not been handled yet.
            QCOMPARE(statusOf(), Status::Read);
            // The queued report reaches the model: it changes nothing.
            QCoreApplication::sendPostedEvents();
            QCOMPARE(statusOf(), Status::Read);
            QCOMPARE(f.readStored(id)->deliveryStatus, Status::Read);
            // One change, from uploading straight to read; the late report adds no second signal.
            QCOMPARE(changed.size(), 1);
            return;
        }
        QCOMPARE(statusOf(), Status::Uploaded);

        emit f.api->callbackMessageStatusesReceivedNotify({statusReport(f.myHash(), id, int(Status::Delivered))});
        // The report is queued, so the status has to be awaited with the event loop running; a
        // plain comparison here would still see uploaded.
        QTRY_COMPARE(statusOf(), Status::Delivered);
        QCOMPARE(f.readStored(id)->deliveryStatus, Status::Delivered);

        // A server notification knows the chat by its server id only.
        ReadPointerData pointer;
        pointer.chatIdOnServer = 500;
        pointer.userHash = f.peerHash();
        // The same number the server gave the message above, so the peer's pointer just covers it.
        pointer.lastReadMessageId = 700;
        pointer.pointerType = ReadPointerData::FromServer;
        emit f.api->callbackChatReadPtrNotification(pointer);
        // Applied behind the pointers notified with it.
        QCoreApplication::sendPostedEvents(f.model.get(), QEvent::MetaCall);
        QCOMPARE(statusOf(), Status::Read);
        QCOMPARE(f.readStored(id)->deliveryStatus, Status::Read);
        // Uploaded, delivered and read: one signal for each step.
        QCOMPARE(changed.size(), 3);
        for (const QVariantList &arguments : qAsConst(changed))
            QCOMPARE(arguments, (QVariantList {kStatusChat, id}));
    }
};

ZORBEL_TEST(TstMessagesModelStatus)

#include "tst_messages_model_status.moc"
