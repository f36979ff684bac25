/*
 * Drives the receiving side of the message service through a fixture: the tests notify messages,
 * answer for the message-service client and sometimes for the decryptor, then check signals,
 * stored rows and block files. An accepted message gets a download id from its send time and a
 * PendingDownload row; an encrypted one also gets a block directory and is decrypted once its
 * header is cached or fetched. Row and blocks outlive the delivery until messagesStored names the
 * server message id. The tests build their own fixtures and share nothing but constants. A service
 * must be initialized before it is notified, and again after a restart, with spies made anew in
 * between.
 */
#include "commit_watch.h"
#include "download_items_fixture.h"
#include "log_capture.h"
#include "receive_fixture.h"
#include "test_registry.h"

#include "core/storages/local_cached_requests_storage_interface.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace receive_test;

namespace {

// The chat passed beside most notifications, not inside them. It is expected back as metaChatId,
// and for a message in clear as chatId too.
constexpr qint64 kReceiveChatId = 42;
// The id by which messagesStored releases a message. Tests with several messages count up from
// here, and the expected error report further down spells it out as 501.
constexpr qint64 kServerMessageId = 501;
// Differs from the server message id on purpose of telling the two apart: the first argument of
// the received signal is this number for a message in clear and the server message id for an
// encrypted one.
constexpr qint64 kSenderMessageId = 77;

// A fixed UTC time keeps runs independent of the clock and the time zone. Download ids are derived
// from it, so notifications with this same time compete for one id, while addMSecs(1) gives a
// message an id of its own.
const QDateTime kCreated = QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC);

// The signal carries the message as its second argument, between the message id and the flag for
// more messages waiting. The index must be below the spy's count, so callers compare the count
// first.
DownloadedMessage receivedMessage(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(1).value<DownloadedMessage>();
}

// A cache entry and a body that fit each other but decrypt nothing: for the tests in which the
// test answers in the decryptor's place.
EncryptedMessage opaqueMessage(char fill)
{
    // The fill byte sets the header hash, by which headers are requested and cached. Two messages
    // in one test therefore need different fills: with 'f' and 'o', caching the header of 'o'
    // leaves 'f' still to be downloaded.
    EncryptedMessage message;
    message.headerHash = QByteArray(32, fill);
    // An encrypted body starts with its header hash, here 32 bytes followed by 40 of filler, 72 in
    // all. A body shorter than the hash would be refused at the notification and not reach the
    // queue.
    message.body = message.headerHash + QByteArray(40, 'b');
    message.publicHeader = QByteArray(60, 'p');
    message.key = QByteArray(32, 'k');
    message.aad = QByteArray(16, 'a');
    return message;
}

// The decryptor task's answer for the item of that download.
bool answerDecryption(ReceiveFixture &f, qint64 downloadId, ParseResult result,
                      const MessageDownloadAttributes &attributes = MessageDownloadAttributes())
{
    // The decryptor answers with the very item it was handed; one no queue holds any more stands
    // for a late answer.
    DownloadItemsProbe probe(*f.api);
    // The queue's own shared item is handed back, not a copy, so whatever the service changes on
    // it while handling the answer is changed in the queue as well. The messages queue is asked
    // first, then the files queue.
    std::shared_ptr<FileForDeviceExInternal2> done = probe.messagesQueue().getDownload(downloadId);
    if (!done)
        done = probe.filesQueue().getDownload(downloadId);
    if (!done) {
        done = std::make_shared<FileForDeviceExInternal2>();
        done->downloadId = downloadId;
    }
    // The slot is called by name, so the argument types are written out in full to match its
    // signature. The direct connection runs it before this returns, which lets callers check spies
    // and files at once. The result is false when no such slot could be called, hence the QVERIFY
    // around the calls.
    return QMetaObject::invokeMethod(f.api.get(), "onProcessDownloadedMessageResult", Qt::DirectConnection,
                                     Q_ARG(std::shared_ptr<CoreApi::ApiV2::FileForDeviceExInternal2>, done),
                                     Q_ARG(CoreApi::ApiV2::ParseResult, result),
                                     Q_ARG(CoreApi::ApiV2::MessageDownloadAttributes, attributes),
                                     Q_ARG(QString, QString()));
}

// Alice's text in clear, as the service notifies it.
GetChatMessagesRawResult::MessageData clearText(const QByteArray &text, const QByteArray &serviceMessageId)
{
    // These attributes become the body of the notification. The sender is not set here; the tests
    // expect it from the service's record.
    MessageUploadAttributes attributes;
    attributes.mimeType = "com.zorbel.textmessage";
    attributes.content = text;
    attributes.senderMessageId = kSenderMessageId;
    // Server message id and send time are the same for every call, so two results notified in one
    // test would stand for one message. The tests notify one per fixture.
    GetChatMessagesRawResult::MessageData data = clearNotification(attributes, kServerMessageId, kCreated);
    // The service's own id is set on the record and not in the body, so a test that finds it again
    // in the delivered message knows it was taken from the record.
    data.serviceMessageId = serviceMessageId;
    return data;
}

// Counts the rows in the storage, not the items in the queues' memory, so the number tells what a
// restart would find. Inside an open transaction it already reflects the changes made there.
int storedDownloads(ReceiveFixture &f)
{
    return f.storages.cachedRequests->getRequestsByTag(LocalCachedRequestsStorageInterface::PendingDownload).size();
}

// A restart of the service -> the content of the one message it hands on again; empty when none.
QByteArray deliveredAfterRestart(ReceiveFixture &f)
{
    // The order matters: the spy is attached to the service as it stands after the restart, and
    // before initialize, so a message handed on during the start itself is counted too.
    f.restart();
    QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
    // A failed start, a wait that runs out and a second message seen by the end of the wait all
    // give an empty result, so a caller that compares with its text fails in each of these cases.
    if (!f.initialize() || !QTest::qWaitFor([&] { return received.count() > 0; }) || received.count() != 1)
        return QByteArray();
    return receivedMessage(received, 0).content;
}

// The files under the folder whose bytes hold the text anywhere.
QStringList filesHolding(const QString &folder, const QByteArray &text)
{
    QStringList holding;
    // Hidden and system files are asked for explicitly, since the iterator leaves them out
    // otherwise and a text kept in one would go unnoticed.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // A file that cannot be opened is skipped and not listed. The match needs the text as one
        // unbroken run of bytes, so callers pass a text distinctive enough not to turn up by
        // chance.
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            holding.append(file.fileName());
    }
    return holding;
}

} // namespace

// Notifications of new messages: in clear at once, encrypted through block files, the header
// cache or a header download, and the decryptor task.
class TstSendReceiveReceive : public QObject
{
    Q_OBJECT

private slots:
    // Covers the short path of a message in clear: delivery within the notification itself, no
    // header request, one stored row, and no trace left once the model reports the message as
    // stored.
    void clearNotificationIsDeliveredAtOnce()
    {
        ReceiveFixture f;
        QVERIFY(f.initialize());
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);

        f.notify(kReceiveChatId, clearText("hello", "service-1"));

        // Checked with no event loop in between, so the signal has to come from inside notify. A
        // delivery that was merely queued would fail here.
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toULongLong(), qulonglong(kSenderMessageId));
        QCOMPARE(received.at(0).at(2).toBool(), false);
        const DownloadedMessage message = receivedMessage(received, 0);
        QCOMPARE(message.content, QByteArray("hello"));
        QCOMPARE(message.chatId, kReceiveChatId);
        QCOMPARE(message.metaChatId, kReceiveChatId);
        QCOMPARE(message.serviceMessageId, QStringLiteral("service-1"));
        QCOMPARE(message.serverMessageIdOnServer, kServerMessageId);
        // The messages model reads the send time from here, in microseconds.
        QCOMPARE(message.downloadId, downloadIdOf(kCreated));
        QVERIFY(message.nonSecret);
        // Runs whatever the notification posted for later. This shows that the deferred work
        // neither delivers the message a second time nor asks for a header.
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), 1);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 0);
        // Kept until the messages model has stored it.
        QCOMPARE(storedDownloads(f), 1);
        f.api->messagesStored({kServerMessageId});
        QCOMPARE(storedDownloads(f), 0);
        // The row is gone, and the downloads folder must be empty as well, so a block directory
        // left behind for a message in clear would show up here.
        QCOMPARE(QDir(f.api->downloadsPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // Sender and sender message id are the ones the service's record names; a body that names
    // another sender is refused whole.
    void clearNotificationTakesItsSenderFromTheRecord_data()
    {
        // bodySender is the sender the body itself claims, while the record names alice in all
        // rows. An empty claim contradicts nothing and is accepted; a different one is not.
        QTest::addColumn<QByteArray>("bodySender");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("body names the record's sender") << loginHash("alice") << true;
        QTest::newRow("body names no sender") << QByteArray() << true;
        QTest::newRow("body names another sender") << loginHash("bob") << false;
    }

    void clearNotificationTakesItsSenderFromTheRecord()
    {
        QFETCH(QByteArray, bodySender);
        QFETCH(bool, delivered);
        ReceiveFixture f;
        QVERIFY(f.initialize());
        // The capture switches on the log category and has to exist before the notification,
        // because the refusal is recognised by a line written while it is handled.
        LogCapture log(QStringLiteral("c.mesgs.ap=true"));
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        MessageUploadAttributes attributes;
        attributes.mimeType = "com.zorbel.service.groupchat.deleted";
        attributes.content = "group";
        // The body's own number, which the record does not confirm.
        attributes.senderMessageId = 5;
        GetChatMessagesRawResult::MessageData data
            = clearNotification(attributes, kServerMessageId, kCreated, bodySender);
        // The record says 77 and the body says 5. A delivered message must show 77 in the signal,
        // in senderMessageId and in metaSenderMessageId; a 5 in any of them would mean the body
        // was believed.
        data.senderMessageId = kSenderMessageId;

        f.notify(kReceiveChatId, data);

        QCOMPARE(received.count(), delivered ? 1 : 0);
        // A refused message leaves no row, so it cannot come back at the next start either.
        QCOMPARE(storedDownloads(f), delivered ? 1 : 0);
        bool refusalLogged = false;
        for (const QString &line : log.lines)
            refusalLogged = refusalLogged || line.contains(QLatin1String("names another sender"));
        // Ties the log to the outcome both ways: a refusal must be logged, and an accepted message
        // must not produce that line.
        QCOMPARE(refusalLogged, !delivered);
        if (!delivered)
            return;
        QCOMPARE(received.at(0).at(0).toULongLong(), qulonglong(kSenderMessageId));
        const DownloadedMessage message = receivedMessage(received, 0);
        QCOMPARE(message.senderHash, loginHash("alice"));
        QCOMPARE(message.senderMessageId, kSenderMessageId);
        QCOMPARE(message.metaSenderMessageId, kSenderMessageId);
    }

    // A message in clear is handed on at once and kept as a stored download until the messages
    // model has stored it: a restart in between hands it on again, as it came.
    void clearNotificationComesBackAfterARestartUntilStored()
    {
        // Walks one message through three starts: notified at the first, handed on again from its
        // row at the second, and gone at the third because it was released in between.
        ReceiveFixture f;
        QVERIFY(f.initialize());
        f.notify(kReceiveChatId, clearText("kept", "service-9"));
        QCOMPARE(storedDownloads(f), 1);

        f.restart();
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QVERIFY(f.initialize());
        // Waits, unlike the test of the first delivery, because a message read back from storage
        // may be handed on by the event loop after initialize has returned.
        QTRY_COMPARE(received.count(), 1);
        const DownloadedMessage message = receivedMessage(received, 0);
        QCOMPARE(message.content, QByteArray("kept"));
        QCOMPARE(message.senderHash, loginHash("alice"));
        QCOMPARE(message.metaSenderMessageId, kSenderMessageId);
        QCOMPARE(message.chatId, kReceiveChatId);
        QCOMPARE(message.metaChatId, kReceiveChatId);
        QCOMPARE(message.serverMessageIdOnServer, kServerMessageId);
        QCOMPARE(message.serviceMessageId, QStringLiteral("service-9"));
        QCOMPARE(message.downloadId, downloadIdOf(kCreated));
        QVERIFY(message.nonSecret);
        // A stored message in clear must be recognised as such when it is read back. Taken for an
        // encrypted one, it would show up here as a header request.
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 0);

        f.api->messagesStored({kServerMessageId});
        QCOMPARE(storedDownloads(f), 0);
        QVERIFY(!f.blockDirExists(downloadIdOf(kCreated)));
        f.restart();
        QVERIFY(f.initialize());
        // With the row removed by messagesStored the new start has nothing to load, so the
        // messages queue is idle as soon as initialize returns.
        QVERIFY(!DownloadItemsProbe(*f.api).messagesQueue().isFetchingDownload());
    }

    // What waits for the model stays in the container: neither the application's folder nor the
    // container's own holds the text in clear, before or after a restart.
    void aKeptClearMessageNeverLiesInClearOnDisk()
    {
        // The text is long enough that finding it in a file means the message was written there in
        // clear and is no chance match.
        const QByteArray text = "a text only its chat may read";
        ReceiveFixture f;
        QVERIFY(f.initialize());
        f.notify(kChatId, clearText(text, "service-3"));
        QCOMPARE(storedDownloads(f), 1);
        // Searched while the row is known to exist. Without the count just before, an empty result
        // could simply mean that nothing had been stored at all.
        QCOMPARE(filesHolding(f.applicationDirectory(), text), QStringList());
        QCOMPARE(filesHolding(f.storages.directory(), text), QStringList());

        QCOMPARE(deliveredAfterRestart(f), text);
        // Handing the message on again must not unpack it to disk, so both folders are searched
        // once more while its row still waits for release.
        QCOMPARE(filesHolding(f.applicationDirectory(), text), QStringList());
        QCOMPARE(filesHolding(f.storages.directory(), text), QStringList());
    }

    // A profile of an earlier version kept the body as the plain file "1" of the item's block
    // directory: at start the body moves into the row and the file goes; the message still comes.
    void aBodyKeptBesideTheContainerMovesIntoIt()
    {
        const QByteArray text = "kept the old way";
        ReceiveFixture f;
        QVERIFY(f.initialize());
        f.notify(kChatId, clearText(text, "service-4"));
        QCOMPARE(storedDownloads(f), 1);
        // The row as the earlier version wrote it: no body in it, the body in its block directory.
        const QList<CachedRequest> rows
            = f.storages.cachedRequests->getRequestsByTag(LocalCachedRequestsStorageInterface::PendingDownload);
        // The row id is not part of the bytes, so it is passed beside them. The item read back
        // gives the test a genuine row to turn into the older form, including the right block
        // directory.
        auto item = FileForDeviceExInternal2::fromByteArray(rows.first().id, rows.first().request);
        QVERIFY(item && item->clearBody.contains(text));
        const QByteArray body = item->clearBody;
        item->clearBody.clear();
        // The changed item goes in as a new row after the old one is removed, leaving exactly one
        // row. If both stayed, the restart would find the message twice, once still with its body.
        // An id of 0 from addNewRequest means nothing was added.
        QVERIFY(f.storages.cachedRequests->removeRequestById(rows.first().id));
        QVERIFY(f.storages.cachedRequests->addNewRequest(LocalCachedRequestsStorageInterface::PendingDownload,
                                                         item->toByteArray())
                != 0);
        // The directory has to be made by the test, since a message in clear is now kept without
        // one.
        QVERIFY(QDir().mkpath(item->blockDir));
        QFile legacy(item->blockDir + QStringLiteral("/1"));
        QVERIFY(legacy.open(QIODevice::WriteOnly));
        QCOMPARE(legacy.write(body), qint64(body.size()));
        // Closing writes out the buffered bytes. The restart reads the file by its path and could
        // otherwise find it short or empty.
        legacy.close();

        QCOMPARE(deliveredAfterRestart(f), text);
        // The directory must go at the start itself, before the model has stored the message. From
        // then on the row is the sole copy of the body, and messagesStored below removes that too.
        QVERIFY(!QFileInfo::exists(item->blockDir));
        QCOMPARE(filesHolding(f.applicationDirectory(), text), QStringList());
        f.api->messagesStored({kServerMessageId});
        QCOMPARE(storedDownloads(f), 0);
    }

    void unusableDataIsReportedAndNotQueued_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty, in clear") << false << QByteArray();
        QTest::newRow("empty, encrypted") << true << QByteArray();
        // One byte short of the 32-byte header hash, the longest body that still cannot hold it.
        QTest::newRow("encrypted, shorter than its header hash") << true << QByteArray(31, 'h');
    }

    // Data that cannot be a message has to end in one call to the error reporter and nothing else:
    // no signal, no header request, no directory.
    void unusableDataIsReportedAndNotQueued()
    {
        QFETCH(bool, encrypted);
        QFETCH(QByteArray, data);
        ReceiveFixture f;
        QVERIFY(f.initialize());
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        GetChatMessagesRawResult::MessageData notification
            = encryptedNotification(EncryptedMessage(), kServerMessageId, kCreated, kSenderMessageId);
        // The notification is built from an empty message to get a valid sender, time and ids;
        // flag and data are then overwritten so that the data alone is what makes it unusable.
        notification.secretChatMessage = encrypted;
        notification.serializedMessageData = data;

        f.notify(kReceiveChatId, notification);

        const QList<QVariantList> reported = f.reports->callsNamed(QStringLiteral("reportDownloadError"));
        QCOMPARE(reported.size(), 1);
        // The same wording serves all three rows, the body of 31 bytes included. The first
        // placeholder is 1 for an encrypted message and 0 for one in clear, so the two empty rows
        // can be told apart in the report.
        QCOMPARE(reported.at(0).at(0).toString(),
                 QStringLiteral("onChatMessageNotification messageData.serializedMessageData.isEmpty, secret chat "
                                "message: %1 sent timestamp: %2 server message id: 501")
                     .arg(encrypted ? 1 : 0)
                     .arg(kCreated.toString(Qt::TextDate)));
        QCOMPARE(reported.at(0).at(1).toByteArray(), loginHash("alice"));
        QCOMPARE(reported.at(0).at(2).toULongLong(), qulonglong(kSenderMessageId));
        // Nothing may have been posted for later either. The error signal stays silent too:
        // unusable data goes to the reporter, not to callbackErrorOccurred.
        QCoreApplication::processEvents();
        QCOMPARE(received.count(), 0);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 0);
        QVERIFY(QDir(f.api->downloadsPath()).isEmpty());
    }

    // Before the message-service client is set up a header request could only fail and use up
    // the message's attempts: the message waits, and goes once the client is ready.
    void downloadsWaitForTheMessageServiceClient()
    {
        ReceiveFixture f;
        // The qualified call runs the base fixture's start in place of the one ReceiveFixture
        // adds, which leaves the client not yet ready. The test signals readiness itself further
        // down.
        QVERIFY(f.MessageSendReceiveFixture::initialize());
        const EncryptedMessage sent = f.encrypt("com.zorbel.textmessage", "hello");
        QVERIFY(sent.isValid());
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        const qint64 id = downloadIdOf(kCreated);

        f.notify(kReceiveChatId, encryptedNotification(sent, kServerMessageId, kCreated, kSenderMessageId));
        // That no request is made can be shown for a limited time only. The wait runs the event
        // loop, so a request posted by the notification would have gone out by now.
        QTest::qWait(30);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 0);

        // The readiness signal alone must set the waiting message going; no second notification is
        // sent.
        emit f.client->callbackReady();
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadHeader")));
        f.answerHeader(id, MessageServiceRequestResult::Success, sent.publicHeader);
        QTRY_COMPARE(received.count(), 1);
        // Still one request in total: the message neither used up a request while it waited nor
        // asked twice once the client was ready.
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 1);
    }

    void encryptedNotificationIsDecrypted_data()
    {
        // The block files are named by number: "0" holds a downloaded public header and "1" the
        // encrypted body. A cached header is not written as a block, so a file message keeps "1"
        // alone in that case and both after a download.
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("cached");
        QTest::addColumn<QStringList>("blocksLeft");
        // A delivered message keeps its directory only when its type carries content.
        QTest::newRow("text, header cached") << QByteArray("com.zorbel.textmessage") << true << QStringList();
        QTest::newRow("text, header fetched") << QByteArray("com.zorbel.textmessage") << false << QStringList();
        QTest::newRow("file, header cached") << QByteArray("text/plain") << true << QStringList {QStringLiteral("1")};
        QTest::newRow("file, header fetched")
            << QByteArray("text/plain") << false << QStringList {QStringLiteral("0"), QStringLiteral("1")};
    }

    // Runs the whole path with real encryption and the service's own decryptor, once with the
    // header at hand and once with it requested.
    void encryptedNotificationIsDecrypted()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, cached);
        QFETCH(QStringList, blocksLeft);
        ReceiveFixture f;
        QVERIFY(f.initialize());
        // Text messages are complete in their body. The other type gets content of its own, which
        // is what makes its directory outlive messagesStored.
        const bool withContent = type != "com.zorbel.textmessage";
        const EncryptedMessage sent
            = f.encrypt(type, "hello", withContent ? QByteArray("the content") : QByteArray(), "notes.txt");
        QVERIFY(sent.isValid());
        if (cached)
            QVERIFY(f.cacheHeader(sent));
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        const qint64 id = downloadIdOf(kCreated);
        // The size is that of "the content", 11 bytes. Address and size come from the notification
        // and must reappear in the delivered message.
        const QList<QPair<QByteArray, qint64>> files {{"https://files.example/a", 11}};

        f.notify(kReceiveChatId, encryptedNotification(sent, kServerMessageId, kCreated, kSenderMessageId, files));

        if (!cached) {
            QVERIFY(f.client->waitForCall(QStringLiteral("downloadHeader")));
            const QVariantList request = f.client->lastCall(QStringLiteral("downloadHeader"));
            QCOMPARE(request.at(0).toLongLong(), kReceiveChatId);
            QCOMPARE(request.at(1).toULongLong(), quint64(id));
            QCOMPARE(request.at(2).toByteArray(), sent.headerHash);
            // The body is already on disk as block 1 while the header is still awaited, so a quit
            // at this point loses nothing that was notified. Block 0 appears with the answer.
            QCOMPARE(f.blockFiles(id), QStringList {QStringLiteral("1")});
            QCOMPARE(receive_test::readFile(f.blockPath(id, 1)), sent.body);
            f.answerHeader(id, MessageServiceRequestResult::Success, sent.publicHeader);
        }
        // Decryption runs as a task of its own, so the delivery has to be waited for. The checks
        // on the message follow only once it is here.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(received.at(0).at(0).toULongLong(), qulonglong(kServerMessageId));
        QCOMPARE(received.at(0).at(2).toBool(), false);
        const DownloadedMessage message = receivedMessage(received, 0);
        QCOMPARE(message.content, QByteArray("hello"));
        QCOMPARE(message.senderDisplayName, QByteArray("Alice"));
        QCOMPARE(message.mimeType, type);
        QCOMPARE(message.serverMessageId, kServerMessageId);
        QCOMPARE(message.serverMessageIdOnServer, kServerMessageId);
        QCOMPARE(message.downloadId, id);
        QCOMPARE(message.metaChatId, kReceiveChatId);
        QCOMPARE(message.senderMessageId, kSenderMessageId);
        QCOMPARE(message.senderHash, loginHash("alice"));
        QCOMPARE(message.downloadUrl, QStringLiteral("https://files.example/a"));
        QCOMPARE(message.fileSize, qint64(11));
        QVERIFY(!message.nonSecret);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), cached ? 0 : 1);
        // Row and blocks stay until the messages model has stored the message.
        QCOMPARE(storedDownloads(f), 1);
        // A check with contains suits all rows, because at this point block 0 is there or not
        // depending on how the header came. The exact list is compared after the release.
        QVERIFY(f.blockFiles(id).contains(QStringLiteral("1")));
        f.api->messagesStored({kServerMessageId});
        // The release sorts out what stays: a text message loses its whole directory, a message
        // with content keeps its blocks, although the row goes in both cases.
        QCOMPARE(f.blockFiles(id), blocksLeft);
        if (blocksLeft.isEmpty())
            QVERIFY(!f.blockDirExists(id));
        if (blocksLeft.contains(QStringLiteral("0")))
            QCOMPARE(receive_test::readFile(f.blockPath(id, 0)), sent.publicHeader);
        QCOMPARE(storedDownloads(f), 0);
    }

    void decryptionResults_data()
    {
        // Results and errors are plain numbers, cast to and from their enums in the test, so that
        // a value the enum does not know, 9, can be tried as well. An error of -1 means that none
        // is signalled.
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("directoryKept");
        QTest::newRow("success, no content") << 0 << QByteArray("com.zorbel.textmessage") << -1 << false;
        // Same result as the row before, but the type carries content, so the directory stays
        // after the message has been stored.
        QTest::newRow("success, with content") << 0 << QByteArray("image/png") << -1 << true;
        QTest::newRow("public header does not match") << 1 << QByteArray() << 8 << false;
        QTest::newRow("does not decrypt") << 2 << QByteArray() << 3 << false;
        QTest::newRow("block unreadable") << 3 << QByteArray() << 5 << false;
        QTest::newRow("no body") << 4 << QByteArray() << 5 << false;
        // A result the service does not know ends like a message that does not decrypt, with error
        // 3 and the directory removed, and is not left hanging in the queue.
        QTest::newRow("unknown result") << 9 << QByteArray() << 3 << false;
        // The one failure that is not final. The message stays with its directory, no error is
        // signalled, and the header is requested from the server in place of the cached one.
        QTest::newRow("cached header unusable") << 5 << QByteArray() << -1 << true;
    }

    void decryptionResults()
    {
        QFETCH(int, result);
        QFETCH(QByteArray, type);
        QFETCH(int, error);
        QFETCH(bool, directoryKept);
        // With these options the fixture leaves the decryptor's answer to the test, so the message
        // waits until answerDecryption is called and the result is free to choose.
        ReceiveFixture f(ReceiveFixture::defaultOptions(false));
        QVERIFY(f.initialize());
        const EncryptedMessage sent = opaqueMessage('h');
        // With the header cached the message goes straight to decryption. Without it a header
        // request would come first, and the request expected later for the unusable header could
        // not be told from it.
        QVERIFY(f.cacheHeader(sent));
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        const qint64 id = downloadIdOf(kCreated);
        f.notify(kReceiveChatId, encryptedNotification(sent, kServerMessageId, kCreated, kSenderMessageId));
        QCOMPARE(f.blockFiles(id), QStringList {QStringLiteral("1")});

        MessageDownloadAttributes attributes;
        attributes.mimeType = type;
        attributes.content = result == 0 ? QByteArray("hello") : QByteArray();
        QVERIFY(answerDecryption(f, id, ParseResult(result), attributes));

        if (error >= 0) {
            QCOMPARE(errors.count(), 1);
            QCOMPARE(errors.at(0).at(0).value<MessageSendReceiverApiInterface::OperationType>(),
                     MessageSendReceiverApiInterface::OperationType::Download);
            QCOMPARE(errors.at(0).at(1).toULongLong(), qulonglong(kServerMessageId));
            QCOMPARE(int(errors.at(0).at(2).value<MessageSendReceiverApiInterface::Result>()), error);
            // The last argument is empty for all the errors of this table; the server message id
            // is what identifies the failed message.
            QVERIFY(errors.at(0).at(3).toByteArray().isEmpty());
        } else {
            QCOMPARE(errors.count(), 0);
        }
        QCOMPARE(received.count(), result == 0 ? 1 : 0);
        if (result == 0) {
            QCOMPARE(receivedMessage(received, 0).content, QByteArray("hello"));
            QCOMPARE(receivedMessage(received, 0).serverMessageIdOnServer, kServerMessageId);
            // Even a message without content keeps its directory up to this point. It goes with
            // messagesStored, whereas a final error removes it at the answer, with no release
            // needed.
            QVERIFY(f.blockDirExists(id));
            f.api->messagesStored({kServerMessageId});
        }
        QCOMPARE(f.blockDirExists(id), directoryKept);

        if (result == ResultUnencryptedHeaderNeedLoaded) {
            // Asked for once more, and decrypted again once it is here.
            QVERIFY(f.client->waitForCall(QStringLiteral("downloadHeader")));
            QCOMPARE(f.client->lastCall(QStringLiteral("downloadHeader")).at(2).toByteArray(), sent.headerHash);
            f.answerHeader(id, MessageServiceRequestResult::Success, sent.publicHeader);
            // The fresh header becomes block 0 and serves for the second decryption.
            QCOMPARE(receive_test::readFile(f.blockPath(id, 0)), sent.publicHeader);
            // The attributes are still those of the failed answer, with an empty type. Naming the
            // text type makes the message one without content, so the release below has to remove
            // the directory.
            attributes.mimeType = "com.zorbel.textmessage";
            QVERIFY(answerDecryption(f, id, ResultSuccess, attributes));
            QCOMPARE(received.count(), 1);
            f.api->messagesStored({kServerMessageId});
            QVERIFY(!f.blockDirExists(id));
        }
        // A second answer for a decryption already answered is not delivered again.
        QVERIFY(answerDecryption(f, id, ResultSuccess, attributes));
        // The comparison and the "or" bind tighter than the conditional, so this reads as one
        // delivery for a success at once or after the fresh header, and none otherwise. The
        // repeated answer must not have added another.
        QCOMPARE(received.count(), result == 0 || result == ResultUnencryptedHeaderNeedLoaded ? 1 : 0);
        QCOMPARE(errors.count(), error >= 0 ? 1 : 0);
    }

    // A header that comes but is not the message's (it does not serve, or its hash is another) is
    // a failed attempt like a refusal: the message is asked for again later, never dropped.
    void downloadedHeaderThatDoesNotServeIsAskedForAgainLater_data()
    {
        QTest::addColumn<int>("parseResult");
        // The two answers part ways elsewhere: with a cached header the hash failure ends the
        // message with an error, while here, right after a download, both lead to another request.
        QTest::newRow("does not serve") << int(ResultUnencryptedHeaderNeedLoaded);
        QTest::newRow("not the message's header") << int(ResultHashFailed);
    }

    void downloadedHeaderThatDoesNotServeIsAskedForAgainLater()
    {
        QFETCH(int, parseResult);
        ReceiveFixture::Options options = ReceiveFixture::defaultOptions(false);
        // The settings bring the fixture's short retry pause. With the default of seconds the
        // repeated failures below would take far too long.
        options.withSettings = true;
        ReceiveFixture f(options);
        QVERIFY(f.initialize());
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        const EncryptedMessage sent = opaqueMessage('h');
        const qint64 id = downloadIdOf(kCreated);
        f.notify(kReceiveChatId, encryptedNotification(sent, kServerMessageId, kCreated, kSenderMessageId));
        constexpr int kFailures = 6; // past the five attempts a message once had
        for (int attempt = 1; attempt <= kFailures; ++attempt) {
            // The count is a total since the start, so the loop moves on only when the request of
            // this round has been made, after the pause that follows the previous failure.
            QVERIFY(f.client->waitForCall(QStringLiteral("downloadHeader"), attempt));
            // The bytes sent here are not what fails the attempt. The decryptor's answer on the
            // next line decides, as the service learns from it that the header does not fit.
            f.answerHeader(id, MessageServiceRequestResult::Success, QByteArray("not the header"));
            QVERIFY(answerDecryption(f, id, ParseResult(parseResult)));
            QCOMPARE(errors.count(), 0);
        }
        // The seventh request, after six failures, shows that the message is still in line and can
        // be delivered normally.
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadHeader"), kFailures + 1));
        f.answerHeader(id, MessageServiceRequestResult::Success, sent.publicHeader);
        MessageDownloadAttributes attributes;
        attributes.mimeType = "com.zorbel.textmessage";
        QVERIFY(answerDecryption(f, id, ResultSuccess, attributes));
        QCOMPARE(received.count(), 1);
        QCOMPARE(errors.count(), 0);
        // Gives a leftover retry time to fire. A delivered message must not cause another request.
        QTest::qWait(50);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), kFailures + 1);
    }

    // Only answers about the message itself count as attempts; the network and the token do not
    // (transportFailuresWaitThePauseAndCountNothing). A notified message that fails waits out of
    // the line, longer after each attempt, while the others go on; it is never given up.
    void failedHeaderDownloadsRestLongerEachTimeAndAreNeverGivenUp_data()
    {
        // Both results are answers of the service about this message, so they count as attempts.
        // Compare the transport failures in a later test, which do not.
        QTest::addColumn<int>("result");
        QTest::newRow("failed") << int(MessageServiceRequestResult::Failed);
        QTest::newRow("cancelled") << int(MessageServiceRequestResult::Cancelled);
    }

    void failedHeaderDownloadsRestLongerEachTimeAndAreNeverGivenUp()
    {
        QFETCH(int, result);
        ReceiveFixture::Options options = ReceiveFixture::defaultOptions(false);
        options.withSettings = true;
        ReceiveFixture f(options);
        QVERIFY(f.initialize());
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        QSignalSpy givenUp(f.api.get(), &MessageSendReceiverApiInterface::callbackDownloadGivenUp);
        const QString header = QStringLiteral("downloadHeader");
        const EncryptedMessage failing = opaqueMessage('f');
        const EncryptedMessage other = opaqueMessage('o');
        // The other message has its header cached, so it makes no request of its own. All the
        // downloadHeader calls counted in this test therefore belong to the failing one.
        QVERIFY(f.cacheHeader(other));
        const qint64 failingId = downloadIdOf(kCreated);
        // One millisecond later gives the second message its own download id, so its answer cannot
        // reach the failing one.
        const qint64 otherId = downloadIdOf(kCreated.addMSecs(1));
        DownloadItemsProbe probe(*f.api);
        f.notify(kReceiveChatId, encryptedNotification(failing, kServerMessageId, kCreated, 1));
        f.notify(kReceiveChatId, encryptedNotification(other, kServerMessageId + 1, kCreated.addMSecs(1), 2));
        QVERIFY(f.client->waitForCall(header));

        // Timed from before each failing answer: the pause runs from the failure, which the answer
        // makes, and the due time is kept in whole milliseconds of the clock, so a wake-up comes at
        // most 1 ms short of the pause measured here.
        QElapsedTimer sinceFailure;
        sinceFailure.start();
        f.answerHeader(failingId, MessageServiceRequestResult(result), QByteArray());
        // The failed one rests while the other is delivered; both are stored.
        QCOMPARE(storedDownloads(f), 2);
        MessageDownloadAttributes attributes;
        attributes.mimeType = "com.zorbel.textmessage";
        // The delivery succeeds while the first message rests, which shows that a failed attempt
        // takes out one message and does not hold up the queue.
        QVERIFY(answerDecryption(f, otherId, ResultSuccess, attributes));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.at(0).at(0).toULongLong(), qulonglong(kServerMessageId + 1));
        // Releases the delivered message now, so that the failing one has the single remaining row
        // and the checks in the loop can read it as the first.
        f.api->messagesStored({kServerMessageId + 1});
        // The same message notified again while it rests is not queued twice.
        f.notify(kReceiveChatId, encryptedNotification(failing, kServerMessageId, kCreated, 1));
        // getDownloads returns every item with that id, so a second copy would be counted here
        // where getDownload would hide it.
        QCOMPARE(probe.messagesQueue().getDownloads(failingId).size(), 1);

        // The fixture's retry pause is 20 ms (and up to 10 more); each failure doubles it.
        constexpr int kAttempts = 7;
        // Starts at 2 because the first attempt has already been answered above. The final round
        // leaves the loop unanswered and is then served with the right header.
        for (int attempt = 2; attempt <= kAttempts; ++attempt) {
            QVERIFY(f.client->waitForCall(header, attempt));
            // The shift doubles the pause per failure: 20 ms before attempt 2, 40 before attempt
            // 3, and 640 before attempt 7.
            const qint64 pauseMs = qint64(20) << (attempt - 2);
            // Tests a lower bound and no upper one, since the random extra and a busy machine may
            // lengthen a pause but must not shorten it.
            QVERIFY2(sinceFailure.elapsed() >= pauseMs - 1,
                     qPrintable(QStringLiteral("attempt %1 after %2 ms").arg(attempt).arg(sinceFailure.elapsed())));
            QCOMPARE(f.client->lastCall(header).at(1).toULongLong(), quint64(failingId));
            if (attempt == kAttempts)
                break;
            sinceFailure.start();
            f.answerHeader(failingId, MessageServiceRequestResult(result), QByteArray());
            const QList<CachedRequest> rows
                = f.storages.cachedRequests->getRequestsByTag(LocalCachedRequestsStorageInterface::PendingDownload);
            QCOMPARE(rows.size(), 1);
            // The count is written to the row at the failure and so survives a restart. In the
            // round of attempt 2 this is the second failure, so the row holds 2.
            QCOMPARE(FileForDeviceExInternal2::fromByteArray(rows.first().id, rows.first().request)->retryCount,
                     attempt);
        }
        QCOMPARE(errors.count(), 0);
        QCOMPARE(givenUp.count(), 0);
        f.answerHeader(failingId, MessageServiceRequestResult::Success, failing.publicHeader);
        QVERIFY(answerDecryption(f, failingId, ResultSuccess, attributes));
        QCOMPARE(received.count(), 2);
        QCOMPARE(received.at(1).at(0).toULongLong(), qulonglong(kServerMessageId));
        QCOMPARE(f.client->callCount(header), kAttempts);
        QCOMPARE(errors.count(), 0);
        // A failed or cancelled download says nothing about the token, so none may be renewed.
        QCOMPARE(f.connection->callCount(QStringLiteral("sendSMAPIRenewToken")), 0);
    }

    // A message resting after a failed attempt is asked for at once at the next start, and then
    // rests on from the count it had.
    void aRestingMessageIsAskedForAtTheNextStart()
    {
        // No settings here on purpose: the long default pause makes sure that the second request
        // comes from the restart and not from the pause running out.
        ReceiveFixture f(ReceiveFixture::defaultOptions(false));
        QVERIFY(f.initialize());
        const EncryptedMessage sent = opaqueMessage('r');
        const qint64 id = downloadIdOf(kCreated);
        f.notify(kReceiveChatId, encryptedNotification(sent, kServerMessageId, kCreated, kSenderMessageId));
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadHeader")));
        f.answerHeader(id, MessageServiceRequestResult::Failed, QByteArray());
        // Without settings the pause is the default of seconds: nothing is asked meanwhile.
        QTest::qWait(100);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 1);

        f.restart();
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QVERIFY(f.initialize());
        // The client's call count runs on across the restart, so the request made by the new start
        // is number 2.
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadHeader"), 2));
        QCOMPARE(f.client->lastCall(QStringLiteral("downloadHeader")).at(1).toULongLong(), quint64(id));
        f.answerHeader(id, MessageServiceRequestResult::Success, sent.publicHeader);
        MessageDownloadAttributes attributes;
        attributes.mimeType = "com.zorbel.textmessage";
        QVERIFY(answerDecryption(f, id, ResultSuccess, attributes));
        QCOMPARE(received.count(), 1);
        QCOMPARE(receivedMessage(received, 0).serverMessageIdOnServer, kServerMessageId);
    }

    // An outage or a refused token is no attempt: the queues wait the retry pause and the header
    // is asked for again, as often as it takes; a refused token is renewed each time.
    void transportFailuresWaitThePauseAndCountNothing_data()
    {
        // The flag tells the two apart: both pause the queues, but a refused token must also be
        // renewed.
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("renews");
        QTest::newRow("network problem") << int(MessageServiceRequestResult::NetworkProblem) << false;
        QTest::newRow("token refused") << int(MessageServiceRequestResult::AuthorizationRequired) << true;
    }

    void transportFailuresWaitThePauseAndCountNothing()
    {
        QFETCH(int, result);
        QFETCH(bool, renews);
        ReceiveFixture::Options options = ReceiveFixture::defaultOptions(false);
        options.withSettings = true;
        ReceiveFixture f(options);
        QVERIFY(f.initialize());
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        QSignalSpy givenUp(f.api.get(), &MessageSendReceiverApiInterface::callbackDownloadGivenUp);
        const EncryptedMessage sent = opaqueMessage('h');
        const qint64 id = downloadIdOf(kCreated);
        const QString header = QStringLiteral("downloadHeader");
        DownloadItemsProbe probe(*f.api);
        f.notify(kReceiveChatId, encryptedNotification(sent, kServerMessageId, kCreated, kSenderMessageId));

        constexpr int kFailures = 6; // past the five attempts a message has
        for (int attempt = 1; attempt <= kFailures; ++attempt) {
            // The same download id has to come up each time, so the message keeps its place and is
            // not queued anew.
            QVERIFY(f.client->waitForCall(header, attempt));
            QCOMPARE(f.client->lastCall(header).at(1).toULongLong(), quint64(id));
            f.answerHeader(id, MessageServiceRequestResult(result), QByteArray());
            // Nothing is fetched until the pause is over.
            QVERIFY(!probe.messagesQueue().canFetchDownloads());
            QVERIFY(probe.messagesQueue().containsDownload(id));
        }
        QVERIFY(f.client->waitForCall(header, kFailures + 1));
        f.answerHeader(id, MessageServiceRequestResult::Success, sent.publicHeader);
        MessageDownloadAttributes attributes;
        attributes.mimeType = "com.zorbel.textmessage";
        QVERIFY(answerDecryption(f, id, ResultSuccess, attributes));

        QCOMPARE(received.count(), 1);
        QCOMPARE(receivedMessage(received, 0).serverMessageIdOnServer, kServerMessageId);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(givenUp.count(), 0);
        // One renewal per refusal, 6 in all, and none for the network problem. It is waited for,
        // as the last renewal may come after the answer has been handled.
        QTRY_COMPARE(f.connection->callCount(QStringLiteral("sendSMAPIRenewToken")), renews ? kFailures : 0);
        // No attempt was counted, so none was stored.
        const QList<CachedRequest> rows
            = f.storages.cachedRequests->getRequestsByTag(LocalCachedRequestsStorageInterface::PendingDownload);
        QCOMPARE(rows.size(), 1);
        // The row still exists because messagesStored has not been called. A count above 0 would
        // make the message rest longer at its next real failure, for something it did not cause.
        QCOMPARE(FileForDeviceExInternal2::fromByteArray(rows.first().id, rows.first().request)->retryCount, 0);
    }

    // A notified message is stored as a download once the notifications that arrived with it are
    // in, before anything about it is answered, and stays so until the messages model has stored
    // it: a quit or a crash before that delivers it again at the next start.
    void notifiedMessagesComeBackAfterARestartUntilStored()
    {
        ReceiveFixture f;
        QVERIFY(f.initialize());
        const EncryptedMessage first = f.encrypt("com.zorbel.textmessage", "first");
        const EncryptedMessage second = f.encrypt("com.zorbel.textmessage", "second");
        QVERIFY(first.isValid() && second.isValid());
        // With both headers cached no request has to be answered, so the messages run through to
        // delivery by themselves.
        QVERIFY(f.cacheHeader(first) && f.cacheHeader(second));
        const qint64 firstId = downloadIdOf(kCreated);
        const qint64 secondId = downloadIdOf(kCreated.addMSecs(1));
        {
            // The spy lives in its own block, which ends before the restart; a new one watches the
            // service afterwards.
            QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
            f.notify(kReceiveChatId, encryptedNotification(first, kServerMessageId, kCreated, 1));
            f.notify(kReceiveChatId, encryptedNotification(second, kServerMessageId + 1, kCreated.addMSecs(1), 2));
            // The rows are written shortly after notify returns and not inside it, so they are
            // waited for. The count must hold before and after delivery alike.
            QTRY_COMPARE(storedDownloads(f), 2);
            QTRY_COMPARE(received.count(), 2);
        }
        // Delivered, but the model has not stored them yet.
        QCOMPARE(storedDownloads(f), 2);
        QVERIFY(f.blockDirExists(firstId) && f.blockDirExists(secondId));

        f.restart();
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QVERIFY(f.initialize());
        QTRY_COMPARE(received.count(), 2);
        // The messages come back in the order in which they were notified, so they can be compared
        // by position.
        QCOMPARE(receivedMessage(received, 0).content, QByteArray("first"));
        QCOMPARE(receivedMessage(received, 1).content, QByteArray("second"));
        QCOMPARE(receivedMessage(received, 0).senderHash, loginHash("alice"));
        QCOMPARE(receivedMessage(received, 1).metaSenderMessageId, qint64(2));
        // A repeated notification of a delivered message waiting for the model adds nothing.
        f.notify(kReceiveChatId, encryptedNotification(first, kServerMessageId, kCreated, 1));
        // The repeat arrives after the message has been decrypted and delivered, which shows that
        // the check for duplicates covers messages waiting for release and not just those waiting
        // for a download.
        QCOMPARE(storedDownloads(f), 2);

        // Several ids may be released in one call, here both messages with their rows and
        // directories.
        f.api->messagesStored({kServerMessageId, kServerMessageId + 1});
        QCOMPARE(storedDownloads(f), 0);
        QVERIFY(!f.blockDirExists(firstId) && !f.blockDirExists(secondId));
        f.restart();
        QVERIFY(f.initialize());
        QVERIFY(!DownloadItemsProbe(*f.api).messagesQueue().isFetchingDownload());
        QCOMPARE(received.count(), 2);
    }

    // Notifications that arrive together keep their rows in one commit, made before the first of
    // them is decrypted; a quit before it still keeps them all.
    void notificationsThatArriveTogetherShareOneCommit_data()
    {
        QTest::addColumn<bool>("quitAtOnce");
        QTest::newRow("kept") << false;
        QTest::newRow("quit before the commit") << true;
    }

    void notificationsThatArriveTogetherShareOneCommit()
    {
        // When quitting at once the test gives the event loop no chance to run, so the rows can be
        // kept only if shutting down writes what is still pending.
        QFETCH(bool, quitAtOnce);
        ReceiveFixture f;
        QVERIFY(f.initialize());
        QList<EncryptedMessage> messages;
        for (const QByteArray text : {"one", "two", "three"}) {
            messages.append(f.encrypt("com.zorbel.textmessage", text));
            QVERIFY(messages.last().isValid() && f.cacheHeader(messages.last()));
        }
        // Made after the headers are cached, so that the watch starts with the notifications and
        // does not see the commits that prepare them.
        const CommitWatch watch(f.storages.database());
        QVERIFY(watch.isWatching());
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QList<int> rowsAtDelivery;
        // Notes how many rows are stored at the moment of a delivery, which could not be found out
        // afterwards. The receiver lives in the same thread, so the lambda runs inside the signal.
        connect(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify, this,
                [&] { rowsAtDelivery.append(storedDownloads(f)); });
        for (int i = 0; i < messages.size(); ++i)
            f.notify(kReceiveChatId,
                     encryptedNotification(messages.at(i), kServerMessageId + i, kCreated.addMSecs(i), i + 1));
        if (quitAtOnce) {
            f.restart();
            QVERIFY(f.initialize());
            QSignalSpy again(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
            QTRY_COMPARE(again.count(), 3);
            QCOMPARE(receivedMessage(again, 2).content, QByteArray("three"));
            return;
        }
        QTRY_COMPARE(received.count(), 3);

        // All three rows are present at the first delivery and still there at the last, since
        // nothing is released. Rows kept one by one could give 1, 2, 3 instead. The extra
        // parentheses keep the commas from splitting the macro's arguments.
        QCOMPARE(rowsAtDelivery, (QList<int> {3, 3, 3}));
        int keeping = 0;
        // Counts just the commits that add rows to this table. Other commits made meanwhile do not
        // matter, but two here would mean the rows were kept separately.
        for (const CommitWatch::Commit &commit : watch.commits())
            keeping += commit.inserted.contains(QStringLiteral("CachedRequests")) ? 1 : 0;
        QCOMPARE(keeping, 1);
    }

    // Told from inside the transaction that stores the messages, their release is part of it:
    // the rows go with its commit, and the block files only after it, so a rollback (what a kill
    // before the commit leaves) brings the message back at the next start, read from its blocks.
    // A kill after the commit and before the blocks go leaves only the directory behind.
    void releasesInsideTheCallersTransaction_data()
    {
        // The second flag has a meaning only after a commit, since a rollback leaves no blocks to
        // remove. That is why there are three rows and not four.
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("killedBeforeTheBlocksGo");
        QTest::newRow("committed") << true << false;
        QTest::newRow("committed, killed before the blocks go") << true << true;
        QTest::newRow("rolled back") << false << false;
    }

    void releasesInsideTheCallersTransaction()
    {
        QFETCH(bool, committed);
        QFETCH(bool, killedBeforeTheBlocksGo);
        ReceiveFixture f;
        QVERIFY(f.initialize());
        const EncryptedMessage message = f.encrypt("com.zorbel.textmessage", "kept");
        QVERIFY(message.isValid() && f.cacheHeader(message));
        const qint64 id = downloadIdOf(kCreated);
        {
            QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
            f.notify(kReceiveChatId, encryptedNotification(message, kServerMessageId, kCreated, 1));
            QTRY_COMPARE(received.count(), 1);
        }

        // The test plays the part of the messages model, which opens the transaction on the same
        // storage before it tells the service.
        LocalCachedRequestsStorageInterface &storage = *f.storages.cachedRequests;
        QVERIFY(storage.beginTransaction());
        f.api->messagesStored({kServerMessageId});
        // Already 0 before the commit, because the count is read inside the same transaction. The
        // blocks must still be there, as a file removed now could not be brought back by a
        // rollback.
        QCOMPARE(storedDownloads(f), 0);
        QVERIFY(f.blockDirExists(id));
        QVERIFY(committed ? storage.commitTransaction() : storage.rollbackTransaction());
        if (!killedBeforeTheBlocksGo)
            QCoreApplication::sendPostedEvents(f.api.get(), QEvent::MetaCall);
        QCOMPARE(storedDownloads(f), committed ? 0 : 1);
        // The directory is gone in one case alone, committed with the posted call run. After a
        // rollback it has to stay, because the restored row needs the body in it.
        QCOMPARE(f.blockDirExists(id), !committed || killedBeforeTheBlocksGo);

        f.restart();
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QVERIFY(f.initialize());
        if (committed) {
            // A directory without a row must not be taken for a download at the next start.
            QVERIFY(!DownloadItemsProbe(*f.api).messagesQueue().isFetchingDownload());
            QCOMPARE(received.count(), 0);
            return;
        }
        QTRY_COMPARE(received.count(), 1);
        // The delivered text proves that the block was still complete, since the body of an
        // encrypted message is read from there.
        QCOMPARE(receivedMessage(received, 0).content, QByteArray("kept"));
    }

    void messagesOfOneMillisecondAreBothDelivered()
    {
        ReceiveFixture f;
        QVERIFY(f.initialize());
        // Both messages carry content, so their directories are kept apart by their blocks, which
        // are compared at the end of the test.
        const EncryptedMessage first = f.encrypt("text/plain", "first", "content 1", "one.txt");
        const EncryptedMessage second = f.encrypt("text/plain", "second", "content 2", "two.txt");
        QVERIFY(first.isValid() && second.isValid());
        QVERIFY(f.cacheHeader(first) && f.cacheHeader(second));
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);

        f.notify(kReceiveChatId, encryptedNotification(first, kServerMessageId, kCreated, 1));
        // The same message once more while it is queued is refused.
        f.notify(kReceiveChatId, encryptedNotification(first, kServerMessageId, kCreated, 1));
        // Same send time as the first but another server message id, so it is a message of its own
        // and must not fall to the check that refused the repeat.
        f.notify(kReceiveChatId, encryptedNotification(second, kServerMessageId + 1, kCreated, 2));

        QTRY_COMPARE(received.count(), 2);
        // Leaves time for a third delivery, which would come from the repeated notification.
        QTest::qWait(20);
        QCOMPARE(received.count(), 2);
        // The first one leaves the second still waiting; the second leaves nothing.
        QCOMPARE(received.at(0).at(2).toBool(), true);
        QCOMPARE(received.at(1).at(2).toBool(), false);
        // Keyed by server message id, so the comparison below does not depend on which of the two
        // is delivered first.
        QHash<qint64, DownloadedMessage> byServerId;
        for (int i = 0; i < received.count(); ++i)
            byServerId.insert(receivedMessage(received, i).serverMessageId, receivedMessage(received, i));
        QCOMPARE(byServerId.value(kServerMessageId).content, QByteArray("first"));
        QCOMPARE(byServerId.value(kServerMessageId + 1).content, QByteArray("second"));
        const qint64 firstId = byServerId.value(kServerMessageId).downloadId;
        const qint64 secondId = byServerId.value(kServerMessageId + 1).downloadId;
        QCOMPARE(firstId, downloadIdOf(kCreated));
        // The first message takes the id given by its time and the second has to get a different
        // one. With a shared id both bodies would go to the same block file.
        QVERIFY(secondId != firstId);
        QCOMPARE(receive_test::readFile(f.blockPath(firstId, 1)), first.body);
        QCOMPARE(receive_test::readFile(f.blockPath(secondId, 1)), second.body);
    }

    void retryPauseAsksAndDeliversNothingTwice_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::newRow("header requested") << false;
        QTest::newRow("decrypting") << true;
    }

    void retryPauseAsksAndDeliversNothingTwice()
    {
        // The pause is tried at two stages: while the header is awaited, and while the message,
        // its header cached, is with the decryptor.
        QFETCH(bool, cached);
        ReceiveFixture::Options options = ReceiveFixture::defaultOptions(false);
        options.withSettings = true;
        ReceiveFixture f(options);
        QVERIFY(f.initialize());
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        const EncryptedMessage sent = opaqueMessage('h');
        if (cached)
            QVERIFY(f.cacheHeader(sent));
        const qint64 id = downloadIdOf(kCreated);
        const QString header = QStringLiteral("downloadHeader");
        f.notify(kReceiveChatId, encryptedNotification(sent, kServerMessageId, kCreated, kSenderMessageId));
        if (!cached)
            QVERIFY(f.client->waitForCall(header));

        // A failing send puts the queues on pause with the message still under way. The danger is
        // that the end of the pause starts it over.
        QVERIFY(f.holdQueuesBySendFailure(900));
        // The pause has ended once the post is sent again.
        QVERIFY(f.client->waitForCall(QStringLiteral("sendServiceMessage"), 2));
        QCoreApplication::processEvents();
        // The count has not moved since before the pause: the request already out is still good,
        // and the decryption under way needs none.
        QCOMPARE(f.client->callCount(header), cached ? 0 : 1);
        if (!cached)
            f.answerHeader(id, MessageServiceRequestResult::Success, sent.publicHeader);
        MessageDownloadAttributes attributes;
        attributes.mimeType = "com.zorbel.textmessage";
        QVERIFY(answerDecryption(f, id, ResultSuccess, attributes));
        // The second answer is the one a restarted decryption would bring. It must be ignored,
        // which the count of one confirms.
        QVERIFY(answerDecryption(f, id, ResultSuccess, attributes));
        QCOMPARE(received.count(), 1);

        // The queue goes on with the next message.
        const qint64 nextId = downloadIdOf(kCreated.addMSecs(5));
        f.notify(kReceiveChatId,
                 encryptedNotification(opaqueMessage('n'), kServerMessageId + 1, kCreated.addMSecs(5), 2));
        // The header of this message is not cached, so it makes one request: the first of the test
        // if the earlier header was cached, the second if not.
        QVERIFY(f.client->waitForCall(header, cached ? 1 : 2));
        QCOMPARE(f.client->lastCall(header).at(1).toULongLong(), quint64(nextId));
        QCOMPARE(f.client->callCount(header), cached ? 1 : 2);
    }

    void headerForUnknownDownloadIsLogged()
    {
        ReceiveFixture f;
        QVERIFY(f.initialize());
        LogCapture log(QStringLiteral("c.mesgs.ap=true"));
        // The fixture is fresh and has no downloads, so this id matches none. The answer must be
        // dropped with a log line and without making a directory for its header.
        f.answerHeader(12345, MessageServiceRequestResult::Success, "header");
        bool logged = false;
        // Both words have to be in the same line, so that separate messages in the log do not add
        // up to a match.
        for (const QString &line : log.lines)
            logged = logged
                || (line.contains(QLatin1String("onHeaderDownloadResult"))
                    && line.contains(QLatin1String("no download")));
        QVERIFY(logged);
        QVERIFY(!f.blockDirExists(12345));
    }
};

ZORBEL_TEST(TstSendReceiveReceive)
#include "tst_send_receive_receive.moc"
