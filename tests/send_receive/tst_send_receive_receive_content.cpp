/*
 * Drives attachment downloads through the message API against a client whose transfers the test
 * itself plays out. Each test builds its own ReceiveFixture, asks for content, waits until the
 * client has recorded a downloadFile call, and then emits the client's progress and result signals
 * by hand. What the API makes of them is read from signal spies, the recorded client calls and the
 * numbered block files left in the download's directory. Order matters: spies are attached before
 * the request they observe, and a result is only emitted once the matching downloadFile call has
 * been seen.
 */
#include "message_meta.h"
#include "receive_fixture.h"
#include "test_registry.h"

#include "../messages/message_task_fixture.h"

#include "core/storages/local_cached_requests_storage_interface.h"

#include <QSignalSpy>
#include <QtTest>

using namespace receive_test;

namespace {

constexpr qint64 kReceiveContentChatId = 42;
// The server and sender ids differ so that a check can tell which one a signal carries: progress
// is expected with the sender's 88, while received messages and errors are expected with 601.
constexpr qint64 kReceiveContentServerMessageId = 601;
constexpr qint64 kReceiveContentSenderMessageId = 88;
// Must be a multiple of 1000. notifyNotes divides it by 1000 to get the creation time in
// milliseconds, 1700000000456, and the tests expect the download to come back under the full id,
// so any lower digits would be lost on the way.
constexpr qint64 kDownloadId = 1700000000456000LL;

const QString kUrl = QStringLiteral("https://files.example/content");

// Builds a request by hand for tests that need no delivered message first. All metas made here
// share the same server, sender and chat ids, so two of them differ only in download id and resize
// number. The default of -1 is the resize number that the full content requests carry.
MessageMetaInfo metaOf(qint64 downloadId, qint8 resizeNumber = -1)
{
    MessageMetaInfo meta;
    meta.serverMessageId = kReceiveContentServerMessageId;
    meta.downloadId = downloadId;
    meta.senderMessageId = kReceiveContentSenderMessageId;
    meta.chatId = kReceiveContentChatId;
    meta.partNumber = 1;
    meta.senderHash = loginHash("alice");
    meta.downloadUrl = kUrl;
    meta.resizeNumber = resizeNumber;
    return meta;
}

// Emits the client's own signal, so receivers connected directly have run by the time this
// returns. Several tests rely on that and compare counts right after the call, without waiting.
void progress(ReceiveFixture &f, qint64 downloadId, qint8 resizeNumber, qint64 received, qint64 total)
{
    emit f.client->callbackDownloadProgress(qulonglong(downloadId), resizeNumber, received, total);
}

void transferResult(ReceiveFixture &f, qint64 downloadId, qint8 resizeNumber, MessageServiceRequestResult result)
{
    emit f.client->callbackFileDownloadResult(qulonglong(downloadId), resizeNumber, result);
}

// A directory as a delivered message with content leaves it, and a partly downloaded content.
bool fillBlockDir(ReceiveFixture &f, qint64 downloadId)
{
    // The directory has to exist before the writes, and the chain stops at the first step that
    // fails. The names matter to the callers: after a stop only "1" may remain, after a download
    // that was given up all three must.
    return QDir().mkpath(f.blockDir(downloadId)) && writeFile(f.blockPath(downloadId, 0), "public header")
        && writeFile(f.blockPath(downloadId, 1), "encrypted header") && writeFile(f.blockPath(downloadId, 2), "part");
}

// "notes.txt" with its caption, encrypted by alice, its header cached, and notified to this
// device -> the sent message; invalid when a step failed.
EncryptedMessage notifyNotes(ReceiveFixture &f, const QByteArray &content)
{
    const EncryptedMessage sent = f.encrypt("text/plain", "caption", content, "notes.txt");
    // The header has to be cached before the notification goes out below. A failed step returns a
    // default-constructed message, which callers catch with isValid(), since QVERIFY cannot be
    // used in a function that returns a value.
    if (!sent.isValid() || !f.cacheHeader(sent))
        return {};
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(kDownloadId / 1000, Qt::UTC);
    f.notify(kReceiveContentChatId,
             encryptedNotification(sent, kReceiveContentServerMessageId, created, kReceiveContentSenderMessageId,
                                   {{kUrl.toUtf8(), content.size()}}));
    return sent;
}

} // namespace

// Attachments on request: the content download into block "2", its progress, stopping it, and
// its decryption into the chat's directory.
class TstSendReceiveReceiveContent : public QObject
{
    Q_OBJECT

private slots:
    void fullContentIsQueuedOnceAndArrivesWhole()
    {
        // Declared before the fixture so that it is destroyed after it: the lambdas below hold a
        // reference to this list and may still be called while the fixture is torn down.
        QStringList events;
        ReceiveFixture f;
        QVERIFY(f.initialize());
        const QByteArray content = message_task_test::pattern(300000);
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        const EncryptedMessage sent = notifyNotes(f, content);
        QVERIFY(sent.isValid());
        QTRY_COMPARE(received.count(), 1);
        // takeFirst() also empties the spy, so the next wait for a count of 1 can only be met by a
        // second delivery, the one with the content.
        const DownloadedMessage message = received.takeFirst().at(1).value<DownloadedMessage>();
        QVERIFY(message.filePath.isEmpty());
        // The message alone: its content is still to be fetched.
        QVERIFY(!message.complete);

        connect(f.api.get(), &MessageSendReceiverApiInterface::callbackDownloaderProgressChanged, this,
                [&events](qulonglong msgId, uchar percents, QByteArray senderHash, qint8 resizeNumber) {
                    events << QStringLiteral("progress %1 %2 %3 %4")
                                  .arg(msgId)
                                  .arg(int(percents))
                                  .arg(QString::fromLatin1(senderHash == loginHash("alice") ? "alice" : "?"))
                                  .arg(int(resizeNumber));
                });
        connect(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify, this,
                [&events](qulonglong msgId, DownloadedMessage, bool) {
                    events << QStringLiteral("received %1").arg(msgId);
                });

        // Asked for twice on purpose. The second request must be absorbed by the first, which the
        // downloadFile count of 1 at the end confirms.
        f.api->requestReceiveFullMessage(metaOf(message));
        f.api->requestReceiveFullMessage(metaOf(message));
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadFile")));
        // The recorded arguments are, in order, the download id, the resize number, the URL and
        // the path of the block to write.
        const QVariantList transfer = f.client->lastCall(QStringLiteral("downloadFile"));
        QCOMPARE(transfer.at(0).toULongLong(), quint64(kDownloadId));
        QCOMPARE(transfer.at(1).value<signed char>(), static_cast<signed char>(-1));
        QCOMPARE(transfer.at(2).toString(), kUrl);
        QCOMPARE(transfer.at(3).toString(), f.blockPath(kDownloadId, 2));

        progress(f, kDownloadId, -1, 50, 200);
        // The test stands in for the network here: the encrypted bytes must be at the path handed
        // to downloadFile before success is reported, because the result is what starts the
        // joining and decryption.
        QVERIFY(writeFile(transfer.at(3).toString(), sent.encryptedContent));
        transferResult(f, kDownloadId, -1, MessageServiceRequestResult::Success);

        QTRY_COMPARE(received.count(), 1);
        // 50 of 200 bytes gives the 25. No progress signal for 100 was emitted by the client, so
        // that entry comes from the successful result, and it has to precede the delivery of the
        // message.
        QCOMPARE(events,
                 (QStringList {QStringLiteral("progress 88 25 alice -1"), QStringLiteral("progress 88 100 alice -1"),
                               QStringLiteral("received 601")}));
        const DownloadedMessage full = received.at(0).at(1).value<DownloadedMessage>();
        QCOMPARE(full.content, QByteArray("caption"));
        QCOMPARE(full.serverMessageIdOnServer, kReceiveContentServerMessageId);
        QVERIFY(!full.filePath.isEmpty());
        QVERIFY(full.complete);
        auto file = f.container->container()->getFileDescriptor(full.filePath);
        QCOMPARE(file->open(FileOpenRead), FileSuccess);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Reads in pieces of 65536 bytes and stops at an empty piece or an error. A read that
        // fails early leaves the hash short of data, so it shows up as a mismatch in the
        // comparison below.
        for (FileByteArrayResult piece = file->read(1 << 16); piece.result == FileSuccess && !piece.data.isEmpty();
             piece = file->read(1 << 16))
            hash.addData(piece.data);
        file->close();
        QCOMPARE(hash.result(), QCryptographicHash::hash(content, QCryptographicHash::Sha256));
        // Once the content is joined its block is gone, and only the encrypted header "1" stays.
        QCOMPARE(f.blockFiles(kDownloadId), QStringList {QStringLiteral("1")});
        QCOMPARE(f.client->callCount(QStringLiteral("downloadFile")), 1);
    }

    // The user stops the download once its last block is in, while it is being joined: the joined
    // file goes and the stop is told, as for a stop before.
    void aStopDuringTheJoinLeavesNoFile()
    {
        ReceiveFixture f;
        QVERIFY(f.initialize());
        const QByteArray content = message_task_test::pattern(300000);
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        const EncryptedMessage sent = notifyNotes(f, content);
        QVERIFY(sent.isValid());
        QTRY_COMPARE(received.count(), 1);
        const DownloadedMessage message = received.takeFirst().at(1).value<DownloadedMessage>();

        f.api->requestReceiveFullMessage(metaOf(message));
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadFile")));
        QVERIFY(writeFile(f.client->lastCall(QStringLiteral("downloadFile")).at(3).toString(), sent.encryptedContent));
        transferResult(f, kDownloadId, -1, MessageServiceRequestResult::Success);
        // Follows the result with no return to the test's event loop in between, so that the stop
        // arrives before the finished download has been delivered. A wait placed between the two
        // calls could let the message through first.
        f.api->requestStopDownloadOperation(quint64(kDownloadId), -1, 0);

        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(2).value<MessageSendReceiverApiInterface::Result>(),
                 MessageSendReceiverApiInterface::Stopped);
        // The first delivery was taken out of the spy above, so 0 means that the full message was
        // never announced.
        QCOMPARE(received.count(), 0);
        const QString chatDirectory = QStringLiteral("/.chats/%1").arg(kReceiveContentChatId);
        // Polled rather than checked once, as the joined file may be removed only after the error
        // has been signalled.
        QTRY_VERIFY(f.container->container()->getFileInfos(chatDirectory, true).isEmpty());
        QCOMPARE(f.blockFiles(kDownloadId), QStringList {QStringLiteral("1")});
    }

    // Supplies the rows for the test of the same name, which runs once per row with a fresh
    // fixture. A percent of -1 marks a row where no progress signal may appear.
    void progressOutsideZeroToHundredIsDropped_data()
    {
        QTest::addColumn<int>("resizeNumber");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("50 of 200") << 2 << qint64(50) << qint64(200) << 25;
        QTest::newRow("nothing yet") << 2 << qint64(0) << qint64(200) << 0;
        QTest::newRow("all") << 2 << qint64(200) << qint64(200) << 100;
        // Multiplying 2^62 by 100 does not fit in a qint64, so this row fails if the percentage is
        // computed as a plain 64-bit received * 100 / total.
        QTest::newRow("sizes past 2^62") << 2 << (qint64(1) << 62) << (qint64(1) << 62) << 100;
        QTest::newRow("total 0") << 2 << qint64(0) << qint64(0) << -1;
        QTest::newRow("negative total") << 2 << qint64(10) << qint64(-200) << -1;
        QTest::newRow("negative received") << 2 << qint64(-10) << qint64(200) << -1;
        QTest::newRow("more than the total") << 2 << qint64(300) << qint64(200) << -1;
        // The request below is made for resize number 2. These figures would give 25, but they
        // belong to resize 1 and must not be shown for it.
        QTest::newRow("another resize") << 1 << qint64(50) << qint64(200) << -1;
    }

    void progressOutsideZeroToHundredIsDropped()
    {
        QFETCH(int, resizeNumber);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(int, percent);
        ReceiveFixture f(ReceiveFixture::defaultOptions(false));
        QVERIFY(f.initialize());
        QSignalSpy progressed(f.api.get(), &MessageSendReceiverApiInterface::callbackDownloaderProgressChanged);
        f.api->requestReceiveFullMessage(metaOf(kDownloadId, 2));
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadFile")));

        progress(f, kDownloadId, qint8(resizeNumber), received, total);

        // Compared at once, so the API has to pass progress on within the client's signal.
        QCOMPARE(progressed.count(), percent < 0 ? 0 : 1);
        if (percent >= 0) {
            QCOMPARE(progressed.at(0).at(0).toULongLong(), qulonglong(kReceiveContentSenderMessageId));
            QCOMPARE(int(progressed.at(0).at(1).value<uchar>()), percent);
            QCOMPARE(progressed.at(0).at(2).toByteArray(), loginHash("alice"));
            QCOMPARE(int(progressed.at(0).at(3).value<qint8>()), 2);
        }
    }

    void failedContentTransfersEndInTheFifthReported()
    {
        ReceiveFixture f(ReceiveFixture::defaultOptions(false));
        QVERIFY(f.initialize());
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        QVERIFY(fillBlockDir(f, kDownloadId));
        f.api->requestReceiveFullMessage(metaOf(kDownloadId));
        const QString transfer = QStringLiteral("downloadFile");
        // Every failure but the last must lead to a new downloadFile call and stay silent. The
        // check for 0 errors runs before each result, so the single error can only stem from the
        // fifth.
        for (int attempt = 1; attempt <= 5; ++attempt) {
            QVERIFY(f.client->waitForCall(transfer, attempt));
            QCOMPARE(errors.count(), 0);
            transferResult(f, kDownloadId, -1, MessageServiceRequestResult::Failed);
        }
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(1).toULongLong(), qulonglong(kReceiveContentServerMessageId));
        QCOMPARE(errors.at(0).at(2).value<MessageSendReceiverApiInterface::Result>(),
                 MessageSendReceiverApiInterface::NetworkError);
        // The sender hash is empty for a failed transfer, whereas an error for a stopped download
        // carries it.
        QVERIFY(errors.at(0).at(3).toByteArray().isEmpty());
        // Given up, the content's blocks stay where they were.
        QCOMPARE(f.blockFiles(kDownloadId),
                 (QStringList {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
        // Leaves time for a sixth attempt to show up before the calls are counted.
        QTest::qWait(20);
        QCOMPARE(f.client->callCount(transfer), 5);
        QVERIFY(f.storages.cachedRequests->getRequestsByTag(LocalCachedRequestsStorageInterface::PendingDownload)
                    .isEmpty());
    }

    void stopEndsTheContentDownload_data()
    {
        QTest::addColumn<bool>("transferring");
        QTest::newRow("while it is transferred") << true;
        QTest::newRow("while it waits behind another") << false;
    }

    void stopEndsTheContentDownload()
    {
        QFETCH(bool, transferring);
        ReceiveFixture f(ReceiveFixture::defaultOptions(false));
        QVERIFY(f.initialize());
        QSignalSpy progressed(f.api.get(), &MessageSendReceiverApiInterface::callbackDownloaderProgressChanged);
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        QVERIFY(fillBlockDir(f, kDownloadId));
        // An id of its own for the download that goes first. Requested before kDownloadId, it
        // occupies the transfer and keeps the other one waiting.
        const qint64 before = kDownloadId - 1000;
        if (!transferring)
            f.api->requestReceiveFullMessage(metaOf(before));
        f.api->requestReceiveFullMessage(metaOf(kDownloadId));
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadFile")));
        progress(f, transferring ? kDownloadId : before, -1, 10, 100);
        QCOMPARE(progressed.count(), 1);

        // Stopped twice: the repeat must add neither a second error nor a second stopDownload
        // call, as the counts below show.
        f.api->requestStopDownloadOperation(quint64(kDownloadId), -1, 0);
        f.api->requestStopDownloadOperation(quint64(kDownloadId), -1, 0);
        if (transferring) {
            QVERIFY(f.client->waitForCall(QStringLiteral("stopDownload")));
            QCOMPARE(f.client->lastCall(QStringLiteral("stopDownload")).at(0).toULongLong(), quint64(kDownloadId));
            // Progress that still trickles in after the stop is swallowed, which is why the
            // progress count stays at 1. The stop itself is reported only when the transfer
            // confirms it with Cancelled, so there is no error yet. A download that was merely
            // waiting has no transfer to confirm anything and is reported straight away.
            progress(f, kDownloadId, -1, 20, 100);
            QCOMPARE(errors.count(), 0);
            transferResult(f, kDownloadId, -1, MessageServiceRequestResult::Cancelled);
        }

        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).value<MessageSendReceiverApiInterface::OperationType>(),
                 MessageSendReceiverApiInterface::OperationType::Download);
        QCOMPARE(errors.at(0).at(1).toULongLong(), qulonglong(kReceiveContentServerMessageId));
        QCOMPARE(errors.at(0).at(2).value<MessageSendReceiverApiInterface::Result>(),
                 MessageSendReceiverApiInterface::Stopped);
        QCOMPARE(errors.at(0).at(3).toByteArray(), loginHash("alice"));
        QCOMPARE(f.blockFiles(kDownloadId), QStringList {QStringLiteral("1")});
        if (!transferring)
            transferResult(f, before, -1, MessageServiceRequestResult::Failed);
        // When the stopped download was waiting, the failure of the one in front causes a retry.
        // The two calls are thus both for the earlier id, which the loop below verifies.
        QTRY_COMPARE(f.client->callCount(QStringLiteral("downloadFile")), transferring ? 1 : 2);
        QCOMPARE(progressed.count(), 1);
        QCOMPARE(f.client->callCount(QStringLiteral("stopDownload")), transferring ? 1 : 0);
        // No further attempt of the stopped one.
        for (const QVariantList &call : f.client->callsNamed(QStringLiteral("downloadFile")))
            QCOMPARE(call.at(0).toULongLong() == quint64(kDownloadId), transferring);
        QCOMPARE(errors.count(), 1);
    }

    // The user stops a download and asks for it again before the transfer has taken the stop in:
    // the cancelled transfer must not end the new request with it.
    void askedAgainDuringItsStopTheDownloadGoesOn()
    {
        ReceiveFixture f(ReceiveFixture::defaultOptions(false));
        QVERIFY(f.initialize());
        QSignalSpy errors(f.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        QSignalSpy progressed(f.api.get(), &MessageSendReceiverApiInterface::callbackDownloaderProgressChanged);
        QVERIFY(fillBlockDir(f, kDownloadId));
        f.api->requestReceiveFullMessage(metaOf(kDownloadId));
        QVERIFY(f.client->waitForCall(QStringLiteral("downloadFile")));
        f.api->requestStopDownloadOperation(quint64(kDownloadId), -1, 0);
        QVERIFY(f.client->waitForCall(QStringLiteral("stopDownload")));

        f.api->requestReceiveFullMessage(metaOf(kDownloadId));
        // This result belongs to the first request but arrives when the second is already in
        // place. It has to free the transfer for a new downloadFile call, and no Stopped error may
        // be raised for it.
        transferResult(f, kDownloadId, -1, MessageServiceRequestResult::Cancelled);

        QTRY_COMPARE(f.client->callCount(QStringLiteral("downloadFile")), 2);
        const QVariantList again = f.client->lastCall(QStringLiteral("downloadFile"));
        QCOMPARE(again.at(0).toULongLong(), quint64(kDownloadId));
        // The new attempt writes to the same block path as the stopped one.
        QCOMPARE(again.at(3).toString(), f.blockPath(kDownloadId, 2));
        QCOMPARE(errors.count(), 0);
        // Its progress is shown again.
        progress(f, kDownloadId, -1, 30, 100);
        QCOMPARE(progressed.count(), 1);
    }
};

// The .moc file included below is needed because the Q_OBJECT class is defined in a source file
// rather than a header. Without it the class's meta-object code would be missing.
ZORBEL_TEST(TstSendReceiveReceiveContent)
#include "tst_send_receive_receive_content.moc"
