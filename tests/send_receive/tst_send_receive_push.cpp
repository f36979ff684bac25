/*
 * Covers messages that reach the client as raw bytes: push payloads, which are decrypted in place,
 * and edits, which are either emitted at once or sent through the download queue. Pushes are built
 * byte by byte here, so that lengths which do not match the data can be tried against
 * PushPayload::read and processPushMessage. For edits the fixture's client is told beforehand
 * which record the raw bytes stand for, and the bytes themselves are only passed along. The tests
 * then look at the signals, the queue, the reported errors and the downloads folder to see which
 * way a message went.
 */
#include "download_items_fixture.h"
#include "receive_fixture.h"
#include "test_registry.h"

#include "core/api/messages/push_payload.h"

#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi;
using namespace CoreApi::ApiV2;
using namespace receive_test;

namespace {

// The 123 milliseconds at the end would be lost if a time were cut to whole seconds, and the
// comparisons would then fail.
constexpr qint64 kPushCreatedMs = 1760000000123;

// The push service's framing: a signed 8-bit length, that many bytes, a 64-bit value, two flags,
// a signed 16-bit length and the encrypted message. Lengths are written as given.
QByteArray pushPayload(qint8 dataLength, const QByteArray &data, qint64 value, bool truncated, qint16 messageLength,
                       const QByteArray &message)
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // Fixes the stream format, so the bytes do not depend on the default of the Qt release in use.
    out.setVersion(QDataStream::Qt_5_4);
    out << dataLength;
    // Raw writing adds no length of its own; the stream operator for a QByteArray would put a
    // 32-bit length in front.
    out.writeRawData(data.constData(), data.size());
    // These fields take 8, 1, 1 and 2 bytes, which the rows that cut the payload short rely on.
    out << value << false << truncated << messageLength;
    out.writeRawData(message.constData(), message.size());
    return payload;
}

// Takes the lengths from the data itself. Data must stay within 127 bytes and the message within
// 32767, or the narrowing casts no longer give the true length.
QByteArray pushPayload(const QByteArray &data, qint64 value, const QByteArray &message)
{
    return pushPayload(qint8(data.size()), data, value, false, qint16(message.size()), message);
}

// The change time is one minute after the creation time, so a test can tell which of the two ended
// up in the message.
std::shared_ptr<GetMessagesResultData> editedRecord(bool encrypted, const QByteArray &message)
{
    auto record = download_items_test::historyRecord(8080, kPushCreatedMs, encrypted, message);
    record->changed = download_items_test::utcMs(kPushCreatedMs + 60000);
    return record;
}

} // namespace

class TstSendReceivePush : public QObject
{
    Q_OBJECT

private slots:
    // Bytes after the message are accepted, as are empty fields. A negative length, a length that
    // passes the end and a payload cut inside its fixed part are all refused.
    void pushPayloadFraming_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("messageSize");
        const QByteArray message = QByteArray(40, 'm');
        QTest::newRow("whole") << pushPayload("abc", -5, message) << true << 40;
        QTest::newRow("empty fields") << pushPayload(QByteArray(), 0, QByteArray()) << true << 0;
        QTest::newRow("trailing bytes") << pushPayload("abc", 1, message) + "tail" << true << 40;
        QTest::newRow("nothing") << QByteArray() << false << 0;
        QTest::newRow("negative data length") << pushPayload(-1, "abc", 1, false, 40, message) << false << 0;
        QTest::newRow("data length past the end") << pushPayload(100, "abc", 1, false, 0, QByteArray()) << false << 0;
        QTest::newRow("negative message length") << pushPayload(3, "abc", 1, false, -40, message) << false << 0;
        // The declared 41 is just one more than the 40 bytes that follow.
        QTest::newRow("message length past the end") << pushPayload(3, "abc", 1, false, 41, message) << false << 0;
        // Keeps the length byte, the three data bytes and half of the 64-bit value.
        QTest::newRow("cut in the value") << pushPayload("abc", 1, message).left(1 + 3 + 4) << false << 0;
        // Keeps everything up to and including the two flags, 14 bytes in all, so only the message
        // length and the message are gone.
        QTest::newRow("cut before the message length")
            << pushPayload("abc", 1, message).left(1 + 3 + 8 + 2) << false << 0;
    }

    void pushPayloadFraming()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, read);
        QFETCH(int, messageSize);
        PushPayload push;
        // A marker that a refused payload must leave untouched: read may not fill the value before
        // it knows that the whole payload is sound.
        push.pushValue = 77;
        QCOMPARE(PushPayload::read(payload, &push), read);
        if (!read) {
            QCOMPARE(push.pushValue, qint64(77));
            return;
        }
        QCOMPARE(push.encryptedMessage.size(), messageSize);
    }

    // Decrypted in place with the cached key of its public header; without one it is ignored and
    // nothing is asked of the server.
    void pushIsDecryptedOnlyWithACachedHeader_data()
    {
        QTest::addColumn<bool>("cached");
        QTest::addColumn<bool>("wellFramed");
        QTest::addColumn<bool>("decrypted");
        QTest::newRow("cached header") << true << true << true;
        QTest::newRow("no cached header") << false << true << false;
        QTest::newRow("cached header, length past the end") << true << false << false;
    }

    // The result is ready when processPushMessage returns, so nothing is waited for here.
    void pushIsDecryptedOnlyWithACachedHeader()
    {
        QFETCH(bool, cached);
        QFETCH(bool, wellFramed);
        QFETCH(bool, decrypted);
        ReceiveFixture f;
        QVERIFY(f.initialize());
        const EncryptedMessage m = f.encrypt("text/plain", "pushed text");
        QVERIFY(m.isValid());
        if (cached)
            QVERIFY(f.cacheHeader(m));
        // The badly framed variant differs only in declaring one byte more than the body has, so
        // it must fail even though its header is cached.
        const QByteArray payload = wellFramed
            ? pushPayload("token", 424242, m.body)
            : pushPayload(5, "token", 424242, false, qint16(m.body.size() + 1), m.body);

        MessageSendReceiverApiInterface::PushMessageDecrypted out;
        QCOMPARE(f.api->processPushMessage(payload, out), decrypted);
        if (decrypted) {
            QCOMPARE(out.pushData, QByteArray("token"));
            QCOMPARE(out.pushValue, qint64(424242));
            QCOMPARE(out.mimeType, QByteArray("text/plain"));
            QCOMPARE(out.content, QByteArray("pushed text"));
            QVERIFY(!out.decryptionFlag);
        } else {
            // A push that is ignored leaves the output empty, including the data that stood
            // readable at the front of the payload.
            QVERIFY(out.mimeType.isEmpty() && out.pushData.isEmpty());
        }
        // Holds for all rows: a missing header is not fetched, and no push leaves a file in the
        // downloads folder.
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 0);
        QVERIFY(QDir(f.api->downloadsPath()).isEmpty());
    }

    // Nothing needs decrypting, so the signal is emitted within the call and its count is read
    // without waiting.
    void editedMessageInClearIsEmittedAtOnce()
    {
        ReceiveFixture f;
        QVERIFY(f.initialize());
        QSignalSpy edited(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageEdited);
        // Set before the call, because processMessageEditedRawData asks the client to turn the raw
        // bytes into a record.
        f.client->setRawMessageAnswer(
            true, editedRecord(false, messagerecordsfixture::fixture("inline_text_single_chat.bin")));

        f.api->processMessageEditedRawData(31, "raw edited bytes");
        // The chat id and the bytes must reach the client unchanged.
        QCOMPARE(f.client->lastCall(QStringLiteral("getMessageDataFromRawData")),
                 (QVariantList {qint64(31), QByteArray("raw edited bytes")}));
        QCOMPARE(edited.count(), 1);
        const auto message = edited.at(0).at(0).value<std::shared_ptr<DownloadedMessage>>();
        QCOMPARE(message->content, QByteArray("hi there"));
        QCOMPARE(message->serverMessageId, qint64(8080));
        // The chat id is the one given to the call.
        QCOMPARE(message->chatId, qint64(31));
        // An edited message carries the time of the change, one minute after its creation.
        QCOMPARE(message->messageTime, download_items_test::utcMs(kPushCreatedMs + 60000));
        QVERIFY(QDir(f.api->downloadsPath()).isEmpty());
    }

    // Queued as an edit, under the edit time, and left to the receive road.
    void editedEncryptedMessageIsQueuedUnderItsEditTime()
    {
        ReceiveFixture::Options options = ReceiveFixture::defaultOptions(false);
        // Offline, so the queued item stays where the probe can inspect it.
        options.online = false;
        ReceiveFixture f(options);
        QVERIFY(f.initialize());
        DownloadItemsProbe probe(*f.api);
        QSignalSpy edited(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageEdited);
        f.client->setRawMessageAnswer(true, editedRecord(true, download_items_test::encryptedData('\x44')));

        f.api->processMessageEditedRawData(31, "raw edited bytes");
        // The queue id is the edit time in microseconds: 1760000060123 ms becomes
        // 1760000060123000. Using the creation time here would look for a different item.
        const qint64 downloadId = (kPushCreatedMs + 60000) * 1000;
        const auto item = probe.messagesQueue().getDownload(downloadId);
        QVERIFY(item);
        QCOMPARE(item->origin, 4u);
        QCOMPARE(item->serverMessageId, qint64(8080));
        QCOMPARE(item->messageTime, download_items_test::utcMs(kPushCreatedMs + 60000));
        // The body lies in the item's first block file just as it came, still encrypted.
        QCOMPARE(receive_test::readFile(f.blockPath(downloadId, 1)), download_items_test::encryptedData('\x44'));
        QCOMPARE(edited.count(), 0);
    }

    // Through the receive road, decrypted with its cached header, and out as an edit.
    void editedEncryptedMessageArrivesDecryptedWithItsEditTime()
    {
        ReceiveFixture f;
        QVERIFY(f.initialize());
        const EncryptedMessage m = f.encrypt("text/plain", "edited secret");
        QVERIFY(m.isValid());
        // With the header cached the whole path needs no download, which the last check of this
        // test confirms.
        QVERIFY(f.cacheHeader(m));
        QSignalSpy edited(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageEdited);
        QSignalSpy received(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        f.client->setRawMessageAnswer(true, editedRecord(true, m.body));

        f.api->processMessageEditedRawData(31, "raw edited bytes");
        // Unlike an edit in clear, this one passes through the queue and is emitted later, so the
        // test has to wait.
        QTRY_COMPARE_WITH_TIMEOUT(edited.count(), 1, 20000);
        const auto message = edited.at(0).at(0).value<std::shared_ptr<DownloadedMessage>>();
        QCOMPARE(message->content, QByteArray("edited secret"));
        QCOMPARE(message->serverMessageIdOnServer, qint64(8080));
        QCOMPARE(message->messageTime, download_items_test::utcMs(kPushCreatedMs + 60000));
        // The edit must not be announced as a new message as well.
        QCOMPARE(received.count(), 0);
        QCOMPARE(f.client->callCount(QStringLiteral("downloadHeader")), 0);
    }

    void unreadableEditIsReported()
    {
        ReceiveFixture f;
        QVERIFY(f.initialize());
        QSignalSpy edited(f.api.get(), &MessageSendReceiverApiInterface::callbackMessageEdited);
        // The client answers that it could not read the bytes and gives no record.
        f.client->setRawMessageAnswer(false, nullptr);

        // The report quotes the bytes in base64, where 01 02 becomes AQI=, so even unprintable
        // data can be read in the error text.
        f.api->processMessageEditedRawData(31, QByteArray("\x01\x02", 2));
        QTRY_COMPARE(f.reports->callsNamed(QStringLiteral("reportDownloadError")).size(), 1);
        const QVariantList report = f.reports->callsNamed(QStringLiteral("reportDownloadError")).at(0);
        QCOMPARE(report.at(0).toString(),
                 QStringLiteral("processMessageEditedRawData serialize error, chatId: 31 messageData: AQI="));
        // The chat id is also passed as an argument of its own, besides standing in the text.
        QCOMPARE(report.at(4).toLongLong(), qint64(31));
        QCOMPARE(edited.count(), 0);
        QVERIFY(QDir(f.api->downloadsPath()).isEmpty());
    }
};

ZORBEL_TEST(TstSendReceivePush)
#include "tst_send_receive_push.moc"
