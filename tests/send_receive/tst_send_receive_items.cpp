/*
 * Checks how notifications and history records become the service's own objects: a finished
 * DownloadedMessage for a clear body, a queueable download item with its block on disk for an
 * encrypted one. Every test that converts or numbers messages builds a fresh fixture and calls the
 * service through a DownloadItemsProbe, so no state passes between tests or data rows. The
 * download id links the parts: it is a time in microseconds, it names the block directory under
 * downloadsPath(), and it moves up by one while another message holds it. The last test covers the
 * rewriting of a file url into its header's url, which needs no service.
 */
#include "download_items_fixture.h"
#include "test_registry.h"

#include <QDir>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace download_items_test;

namespace {

// Milliseconds since the epoch. The odd 123 at the end matters: a conversion that fell back to
// whole seconds would give 1760000000000000 microseconds instead of 1760000000123000 and fail the
// id checks.
constexpr qint64 kCreatedMs = 1760000000123;

// Builds the path from the id alone, without asking an item for its blockDir, so the tests can
// compare the two. Id 1760000000123000 gives the directory of that name directly below
// downloadsPath().
QString blockDirOf(const MessageSendReceiveFixture &f, qint64 downloadId)
{
    return f.api->downloadsPath() + QLatin1Char('/') + QString::number(downloadId);
}

} // namespace

// Each slot ending in _data fills rows for the slot of the same name without the suffix, and Qt
// Test runs that slot once per row.
class TstSendReceiveItems : public QObject
{
    Q_OBJECT

private slots:
    // The body's own sender fields are the sender's word; the record's are the service's.
    void clearNotificationBecomesAMessage_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("recordSender");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QByteArray>("content");
        const QByteArray inlineText = messagerecordsfixture::fixture("inline_text_single_chat.bin");
        // The sender in the record agrees with the one inside the body, which is what lets the
        // text through.
        QTest::newRow("inline text") << inlineText << QByteArray("me-hash") << true << QByteArray("hi there");
        // A body cut inside its text: nothing read from it is used, the ids still are.
        QTest::newRow("cut body") << inlineText.left(20) << QByteArray("me-hash") << true << QByteArray();
        // Same body as the first row with only the record's sender changed, so the disagreement
        // alone causes the refusal.
        QTest::newRow("body names another sender") << inlineText << QByteArray("mallory") << false << QByteArray();
        // An empty sender in the record is no wildcard: a body that does name one is still
        // refused.
        QTest::newRow("record without a sender") << inlineText << QByteArray() << false << QByteArray();
        // With no sender in the body there is nothing to contradict the record, so the message is
        // taken under the record's sender, with empty content.
        QTest::newRow("body names no sender") << messagerecordsfixture::fixture("inline_non_secret_only.bin")
                                              << QByteArray("mallory") << true << QByteArray();
    }

    void clearNotificationBecomesAMessage()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, recordSender);
        QFETCH(bool, taken);
        QFETCH(QByteArray, content);
        MessageSendReceiveFixture f;
        DownloadItemsProbe probe(*f.api);
        GetChatMessagesRawResult::MessageData data;
        data.messageId = 4242;
        data.senderHash = recordSender;
        data.serializedMessageData = body;
        data.sentTimestamp = utcMs(kCreatedMs);
        data.senderMessageId = 77;

        // An empty optional means the notification was refused.
        const std::optional<DownloadedMessage> message = probe.fromNotification(data);
        QCOMPARE(message.has_value(), taken);
        // Stands before the early return so that refused rows are covered too: a clear
        // notification leaves no block directory behind.
        QVERIFY(QDir(f.api->downloadsPath()).isEmpty());
        if (!taken)
            return;
        // QByteArray compares null and empty as equal, so the rows expecting QByteArray() accept
        // either.
        QCOMPARE(message->content, content);
        QCOMPARE(message->senderHash, recordSender);
        QCOMPARE(message->senderMessageId, qint64(77));
        QCOMPARE(message->metaSenderMessageId, qint64(77));
        QCOMPARE(message->serverMessageId, qint64(4242));
        // The messages model keeps this one as the server id.
        QCOMPARE(message->serverMessageIdOnServer, qint64(4242));
        // The send time, in microseconds.
        QCOMPARE(message->downloadId, kCreatedMs * 1000);
        QVERIFY(message->nonSecret);
    }

    void clearHistoryRecordKeepsItsEditTime()
    {
        MessageSendReceiveFixture f;
        DownloadItemsProbe probe(*f.api);
        auto record = clearHistoryRecord(9001, kCreatedMs);
        record->serviceMessageId = QStringLiteral("svc-1");
        record->changed = utcMs(kCreatedMs + 5000);

        const auto message = probe.clearMessage(record);
        QVERIFY(message);
        QCOMPARE(message->content, QByteArray("hi there"));
        QCOMPARE(message->senderHash, QByteArray("me-hash"));
        // The record's sender message id lies 5000 above its server id, 14001 against 9001, so a
        // converter that swapped the two would be noticed.
        QCOMPARE(message->senderMessageId, qint64(5000 + 9001));
        QCOMPARE(message->chatId, qint64(31));
        QCOMPARE(message->metaChatId, qint64(31));
        QCOMPARE(message->serviceMessageId, QStringLiteral("svc-1"));
        QCOMPARE(message->serverMessageId, qint64(9001));
        QCOMPARE(message->serverMessageIdOnServer, qint64(9001));
        // The edit time goes into messageTime only; the download id below still comes from the
        // creation time. For encrypted records the edit time moves the download id as well.
        QCOMPARE(message->messageTime, utcMs(kCreatedMs + 5000));
        QCOMPARE(message->downloadId, kCreatedMs * 1000);

        // A page record vouches for its sender as a notification does.
        record->senderId = "mallory";
        // The same record converted a moment ago, with one field changed, now gives a null
        // pointer.
        QVERIFY(!probe.clearMessage(record));
    }

    // The download id is the edit time when there is one, else the creation time.
    void encryptedHistoryRecordBecomesAnItem_data()
    {
        QTest::addColumn<QDateTime>("changed");
        QTest::addColumn<qint64>("downloadId");
        QTest::newRow("never edited") << QDateTime() << kCreatedMs * 1000;
        // A valid QDateTime at the epoch counts as no edit. Taken literally it would give download
        // id 0, and all such messages would compete for one directory.
        QTest::newRow("edit time 0") << utcMs(0) << kCreatedMs * 1000;
        // 1760000000123 + 7 = 1760000000130 ms, so the id is 1760000000130000.
        QTest::newRow("edited") << utcMs(kCreatedMs + 7) << (kCreatedMs + 7) * 1000;
    }

    void encryptedHistoryRecordBecomesAnItem()
    {
        QFETCH(QDateTime, changed);
        QFETCH(qint64, downloadId);
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        DownloadItemsProbe probe(*f.api);
        auto record = historyRecord(9001, kCreatedMs, true, encryptedData('\x5a'));
        record->changed = changed;
        record->fileUrl = "https://files.example/a/1";
        record->fileSize = 2048;
        record->files = {{"https://files.example/a/1", 2048}, {"https://files.example/a/2", 10}};

        const auto item = probe.pendingDownload(record);
        QCOMPARE(item->downloadId, downloadId);
        QCOMPARE(item->blockDir, blockDirOf(f, downloadId));
        // The body carried in the record is written to block file "1" during the conversion,
        // before the item is in any queue.
        QCOMPARE(readFile(item->blockDir + QStringLiteral("/1")), encryptedData('\x5a'));
        // The hash comes out as 32 times the byte given to encryptedData(), so that byte tells one
        // test message from another.
        QCOMPARE(item->headerHash, QByteArray(32, '\x5a'));
        QCOMPARE(item->chatId, qint64(31));
        QCOMPARE(item->serverMessageId, qint64(9001));
        QCOMPARE(item->origin, 2u);
        QCOMPARE(item->senderHash, QByteArray("me-hash"));
        QCOMPARE(item->senderMessageId, qint64(5000 + 9001));
        QCOMPARE(item->downloadUrl, QStringLiteral("https://files.example/a/1"));
        QCOMPARE(item->fileSize, qint64(2048));
        QCOMPARE(item->files, record->files);
        // messageTime keeps the edit time as it came, even invalid or 0; only the download id
        // falls back to the creation time.
        QCOMPARE(item->messageTime, changed);
        QCOMPARE(item->retryCount, 0);
        QVERIFY(!item->fullMessage);
        // Not queued by the converter.
        QVERIFY(!probe.messagesQueue().containsDownload(downloadId));
    }

    void itemWithoutFilesHasANullUrl()
    {
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        DownloadItemsProbe probe(*f.api);
        const auto item = probe.pendingDownload(historyRecord(9001, kCreatedMs, true, encryptedData('\x01')));
        // isNull() is stricter than isEmpty(): an url set to "" would fail here.
        QVERIFY(item->downloadUrl.isNull());
        QVERIFY(item->files.isEmpty());
    }

    // Two messages of one millisecond keep their own block "1"; the same message again keeps its
    // id, so the queue refuses the copy.
    void messagesOfOneMillisecondGetTheirOwnBlockDir()
    {
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        DownloadItemsProbe probe(*f.api);
        const auto first = probe.pendingDownload(historyRecord(1, kCreatedMs, true, encryptedData('\x01')));
        QVERIFY(probe.messagesQueue().enqueue(first));
        const auto second = probe.pendingDownload(historyRecord(2, kCreatedMs, true, encryptedData('\x02')));
        // The second item is not queued yet, so what pushes this one on to +2 is the second's
        // block directory, which already holds a file.
        const auto third = probe.pendingDownload(historyRecord(3, kCreatedMs, true, encryptedData('\x03')));

        QCOMPARE(first->downloadId, kCreatedMs * 1000);
        QCOMPARE(second->downloadId, kCreatedMs * 1000 + 1);
        QCOMPARE(third->downloadId, kCreatedMs * 1000 + 2);
        QCOMPARE(readFile(first->blockDir + QStringLiteral("/1")), encryptedData('\x01'));
        QCOMPARE(readFile(second->blockDir + QStringLiteral("/1")), encryptedData('\x02'));
        QVERIFY(probe.messagesQueue().enqueue(second));

        // Server message id 1 already owns the first id, so it is given back unchanged instead of
        // moving on to +3.
        const auto again = probe.pendingDownload(historyRecord(1, kCreatedMs, true, encryptedData('\x01')));
        QCOMPARE(again->downloadId, first->downloadId);
        QVERIFY(!probe.messagesQueue().enqueue(again));
    }

    // What holds an id: an item of another message in either queue, or a block directory with
    // files of another message (or of one nobody named). An empty directory holds nothing.
    void takenIdsMoveToTheNextFreeOne_data()
    {
        // The holder text picks the setup in the test body, where its ending "dir" is tested too,
        // so a new row has to follow that naming. The offset is how far the id must move.
        QTest::addColumn<QString>("holder");
        QTest::addColumn<qint64>("expectedOffset");
        QTest::newRow("other message in the message queue") << "message queue" << qint64(1);
        QTest::newRow("other message in the content queue") << "content queue" << qint64(1);
        QTest::newRow("own content download queued") << "own content" << qint64(0);
        QTest::newRow("directory of another message") << "other dir" << qint64(1);
        QTest::newRow("directory nobody named") << "unnamed dir" << qint64(1);
        QTest::newRow("empty directory") << "empty dir" << qint64(0);
        QTest::newRow("own directory, content delivered") << "own dir" << qint64(0);
    }

    void takenIdsMoveToTheNextFreeOne()
    {
        QFETCH(QString, holder);
        QFETCH(qint64, expectedOffset);
        MessageSendReceiveFixture f;
        QVERIFY(f.initialize());
        DownloadItemsProbe probe(*f.api);
        const qint64 id = kCreatedMs * 1000;
        // The server message id that asks for the download id; 7 is used below for the other
        // message.
        const qint64 ours = 500;
        // Builds an item that sits on the contested id. A full one is a content download and goes
        // to the files queue, the other kind to the messages queue.
        const auto queued = [&](qint64 serverMessageId, bool full) {
            auto item = std::make_shared<FileForDeviceExInternal2>();
            item->downloadId = id;
            item->serverMessageId = serverMessageId;
            item->fullMessage = full;
            item->resizeNumber = full ? 0 : -1;
            return item;
        };
        const QString dir = blockDirOf(f, id);
        // The directory rows queue nothing. Asking for the id first, as message 7 or as ours, is
        // what records whose directory it is; the returned id also shows that the first to ask
        // gets it unmoved.
        if (holder == QLatin1String("message queue"))
            QVERIFY(probe.messagesQueue().enqueue(queued(7, false)));
        else if (holder == QLatin1String("content queue"))
            QVERIFY(probe.filesQueue().enqueue(queued(7, true)));
        else if (holder == QLatin1String("own content"))
            QVERIFY(probe.filesQueue().enqueue(queued(ours, true)));
        else if (holder == QLatin1String("other dir"))
            QCOMPARE(probe.uniqueDownloadId(id, 7), id);
        else if (holder == QLatin1String("own dir"))
            QCOMPARE(probe.uniqueDownloadId(id, ours), id);
        // mkpath() succeeds on a directory that already exists, so this also suits the rows whose
        // directory was made by the call above.
        if (holder.endsWith(QLatin1String("dir")))
            QVERIFY(QDir().mkpath(dir));
        // "empty dir" is missing here on purpose of the row: without a file its directory must not
        // hold the id.
        if (holder == QLatin1String("unnamed dir") || holder.startsWith(QLatin1String("own dir"))
            || holder == QLatin1String("other dir")) {
            QFile block(dir + QStringLiteral("/1"));
            QVERIFY(block.open(QIODevice::WriteOnly));
            block.write("kept");
        }

        // The call also creates the directory of the id it returns, which the next check relies on
        // in the rows where the test made none.
        QCOMPARE(probe.uniqueDownloadId(id, ours), id + expectedOffset);
        QVERIFY(QDir(blockDirOf(f, id + expectedOffset)).exists());
        // Moving on must leave the other message's block as it was.
        if (expectedOffset != 0 && holder.endsWith(QLatin1String("dir")))
            QCOMPARE(readFile(dir + QStringLiteral("/1")), QByteArray("kept"));
    }

    void headerUrlReplacesTheLastSegment_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three segments") << "a/b/c" << QByteArray("h") << "a/b/h";
        // With no slash there is no segment to replace, and the result is an empty url, not the
        // bare name.
        QTest::newRow("no slash") << "abc" << QByteArray("h") << "";
        // The explicit length 6 keeps the bytes behind the zero in the array; without it the
        // literal would end at "n" and the cut would go untested.
        QTest::newRow("name up to its zero byte") << "https://h/x/y" << QByteArray("n\0tail", 6) << "https://h/x/n";
        // The segment after the trailing slash is empty and is replaced by an empty name, so the
        // url stays as it is.
        QTest::newRow("trailing slash, empty name") << "a/b/" << QByteArray() << "a/b/";
        // Two bytes must become the one character U+00E9, not two Latin-1 characters.
        QTest::newRow("utf-8 name") << "a/b" << QByteArray("\xc3\xa9") << QStringLiteral("a/\u00e9");
    }

    void headerUrlReplacesTheLastSegment()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        QCOMPARE(DownloadItemsProbe::headerUrl(url, name), expected);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after it for
// the meta-object to be built.
ZORBEL_TEST(TstSendReceiveItems)
#include "tst_send_receive_items.moc"
