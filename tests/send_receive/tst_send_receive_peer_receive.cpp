/*
 * Checks that messages another account encrypted for this device arrive readable, whether they
 * come as a notification, as an attachment or in a page of history. In each test bob_ encrypts
 * through fromBob, which also leaves the header with the message service, and the body is then
 * offered by the peer or by the service's history page. The client fetches what it lacks, decrypts
 * it and reports through signals, which the tests compare with the source text or bytes. The
 * header is kept under the same chat id that the notification or page names, and the client looks
 * it up by that id and the header's hash.
 */
#include "../messages/message_task_fixture.h"
#include "message_meta.h"
#include "send_receive_peer_fixture.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi::ApiV2;
using zorbel::test::TestMessageService;

namespace {

constexpr quint64 kPeerReceiveLoginSerial = 0x5E0D0901;
constexpr qint64 kPeerReceiveChatId = 6002;
// Default type in the helpers below; only the attachment test passes another one.
const QByteArray kTextType = QByteArrayLiteral("com.zorbel.textmessage");
// A megabyte over loopback with TLS, then decrypted, on a loaded machine.
constexpr int kContentWaitMs = 30000;

// Builds the attributes both for messages that are encrypted and for the one left in clear, so the
// two kinds differ in their handling and not in their fields.
MessageUploadAttributes attributesFor(const QByteArray &receiver, qint64 senderMessageId, const QByteArray &text,
                                      const QByteArray &type = kTextType)
{
    MessageUploadAttributes attributes;
    attributes.mimeType = type;
    attributes.senderDisplayName = "Bob";
    attributes.content = text;
    attributes.receivers = {receiver};
    attributes.chatId = kPeerReceiveChatId;
    attributes.localChatId = 4;
    attributes.senderMessageId = senderMessageId;
    return attributes;
}

QString peerReceiveHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// The time goes as a string so that the 64-bit count of milliseconds does not pass through a JSON
// double.
QJsonObject sentAt(qint64 ms)
{
    return {{QStringLiteral("utc_ms"), QString::number(ms)}};
}

} // namespace

// Messages from another account arrive over the real connection and client: a notification, its
// header over HTTPS, its attachment on request and a page of history, each decrypted with this
// device's key.
class TstSendReceivePeerReceive : public QObject
{
    Q_OBJECT

    SendReceivePeerFixture f_;
    // Replaced in init, so its keys and certificate belong to the current test only.
    PeerDevice bob_;

    // Bob's message to this device, its header kept by the message service under its hash.
    PeerEncrypted fromBob(qint64 senderMessageId, const QByteArray &text, const QByteArray &type = kTextType,
                          const QByteArray &content = {})
    {
        // A failed encryption and a header that could not be stored both return a default
        // PeerEncrypted. Callers notice either by an empty body or, for an attachment, by empty
        // content.
        MessageUploadAttributes attributes = attributesFor(f_.me.userHash, senderMessageId, text, type);
        // Only a message with content gets a file name; a plain text keeps the field unset.
        if (!content.isEmpty())
            attributes.fileName = "photo.bin";
        const PeerEncrypted encrypted = f_.encrypt(bob_, {f_.me.certificatePem}, attributes, content);
        if (encrypted.result != 0 || !f_.keepHeader(kPeerReceiveChatId, encrypted.headerHash, encrypted.header))
            return PeerEncrypted();
        return encrypted;
    }

    // The data given here is marked secret in every notification, so it has to be an encrypted
    // body. The attachment test replaces the default files value with a list that names the stored
    // file.
    QJsonObject notification(qint64 messageId, qint64 senderMessageId, const QByteArray &data,
                             const QString &files = QStringLiteral("1e"))
    {
        return {{QStringLiteral("chat_id"), QString::number(kPeerReceiveChatId)},
                {QStringLiteral("message_id"), QString::number(messageId)},
                {QStringLiteral("sent"), sentAt(QDateTime::currentMSecsSinceEpoch())},
                {QStringLiteral("data"), peerReceiveHex(data)},
                {QStringLiteral("sender_hash"), peerReceiveHex(bob_.userHash)},
                {QStringLiteral("sender_message_id"), QString::number(senderMessageId)},
                {QStringLiteral("secret"), true},
                {QStringLiteral("files"), files}};
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY(f_.start());
    }

    void init()
    {
        // The device is added after the fixture has been prepared, and a failure in either step
        // keeps the test function from running.
        QVERIFY(f_.prepare(kPeerReceiveLoginSerial));
        bob_ = f_.addDevice(QStringLiteral("bob"));
        QVERIFY(bob_.isValid());
    }

    void cleanup() { f_.close(); }
    void cleanupTestCase() { f_.stop(); }

    // Both rows expect the same delivery; they differ only in whether the notification is handed
    // to the peer before or after the sign-in.
    void notifiedMessageIsDelivered_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("pushed while signed in") << false;
        QTest::newRow("held until the sign-in") << true;
    }

    // The client must fetch the header and deliver the text exactly once in both orders, with no
    // error reported along the way.
    void notifiedMessageIsDelivered()
    {
        QFETCH(bool, held);
        const PeerEncrypted encrypted = fromBob(77, "hello me");
        QVERIFY(!encrypted.body.isEmpty());
        // Attached before the sign-in, since a held notification can be delivered as soon as that
        // completes.
        QSignalSpy received(f_.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy errors(f_.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        // The second argument lets the peer accept the notification while nobody is signed in and
        // keep it until then.
        if (held)
            QVERIFY(f_.notify(notification(900, 77, encrypted.body), true));
        QVERIFY(f_.signIn());
        if (!held)
            QVERIFY(f_.notify(notification(900, 77, encrypted.body)));

        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, SendReceivePeerFixture::kWaitMs);
        QCOMPARE(errors.size(), 0);
        // The server id 900 comes both as the signal's first argument and inside the message, and
        // the two must agree.
        QCOMPARE(received.at(0).at(0).toULongLong(), 900ULL);
        const auto message = received.at(0).at(1).value<DownloadedMessage>();
        QCOMPARE(message.content, QByteArray("hello me"));
        QCOMPARE(message.mimeType, kTextType);
        QCOMPARE(message.senderHash, bob_.userHash);
        QCOMPARE(message.serverMessageIdOnServer, 900LL);
        // The path names the chat and the header's hash, for example /encrypted_header/6002/
        // followed by the hash in hex.
        const QString headerPath = QStringLiteral("/encrypted_header/%1/%2")
                                       .arg(kPeerReceiveChatId)
                                       .arg(peerReceiveHex(encrypted.headerHash));
        QCOMPARE(f_.service.takeRequest(headerPath).value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
    }

    // Delivery has two stages on the same signal: first the text with the address of the file,
    // then, once the content is asked for, the message again with the path of the decrypted file.
    void attachmentDecryptsToTheSourceBytes()
    {
        QVERIFY(f_.signIn());
        // 1 << 20 gives 1,048,576 bytes.
        const QByteArray source = message_task_test::pattern(1 << 20);
        const PeerEncrypted encrypted = fromBob(78, "a photo", "application/octet-stream", source);
        QVERIFY(!encrypted.content.isEmpty());
        // The service gets the encrypted bytes. The source stays in the test and is used only for
        // the comparison at the end.
        const QString url = f_.putFile(encrypted.content);
        QVERIFY(!url.isEmpty());
        QSignalSpy received(f_.api.get(), &MessageSendReceiverApiInterface::callbackMessageReceivedNotify);
        QSignalSpy progress(f_.api.get(), &MessageSendReceiverApiInterface::callbackDownloaderProgressChanged);
        QSignalSpy errors(f_.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        // The list gives the size of the encrypted content, which is what the client downloads,
        // and not the size of the source.
        const QString files = SendReceivePeerFixture::fileListHex({{url.toUtf8(), encrypted.content.size()}});
        QVERIFY(f_.notify(notification(901, 78, encrypted.body, files)));
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, SendReceivePeerFixture::kWaitMs);
        const auto announced = received.at(0).at(1).value<DownloadedMessage>();
        QCOMPARE(announced.content, QByteArray("a photo"));
        QCOMPARE(announced.downloadUrl, url);

        // The messages model asks for the content with what the message told it.
        f_.api->requestReceiveFullMessage(metaOf(announced));
        // The spy already holds the first delivery, so the full message is the second entry. This
        // wait is the longer one, as it covers both the download and the decryption.
        QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, kContentWaitMs);
        QCOMPARE(errors.size(), 0);
        const auto full = received.at(1).at(1).value<DownloadedMessage>();
        QVERIFY(!full.filePath.isEmpty());
        const QByteArray decrypted = f_.containerFile(full.filePath);
        // The sizes come first, so a cut or padded file fails with two readable numbers. The
        // digests then stand for the whole megabyte.
        QCOMPARE(decrypted.size(), source.size());
        QCOMPARE(QCryptographicHash::hash(decrypted, QCryptographicHash::Sha256),
                 QCryptographicHash::hash(source, QCryptographicHash::Sha256));
        // Calling last() on an empty list is not allowed, so there must be at least one progress
        // signal before the final one is checked for 100.
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last().at(1).toUInt(), 100U);
    }

    // One message in clear and two encrypted ones are stored as a single page, and the request
    // must be answered once with all three texts readable.
    void pageOfClearAndEncryptedMessagesIsAnsweredWhole()
    {
        QVERIFY(f_.signIn());
        const PeerEncrypted first = fromBob(81, "first secret");
        const PeerEncrypted second = fromBob(82, "second secret");
        QVERIFY(!first.body.isEmpty() && !second.body.isEmpty());
        MessageDestinationInfo destination;
        destination.senderHash = bob_.userHash;
        destination.receivers = {f_.me.userHash};
        // The clear body is written by writeInlineMessage from the same kind of attributes, so the
        // page holds a real inline message and not bytes made up by the test.
        const auto clearUpload
            = PendingUpload::fromAttributes(attributesFor(f_.me.userHash, 80, "in clear"), destination, QString(), 0);
        const QByteArray clearBody = writeInlineMessage(*clearUpload);
        const qint64 created = QDateTime::currentMSecsSinceEpoch() - 60000;
        // Adding the id to the start time keeps the times in the order of the ids: message 1002 is
        // one millisecond later than 1001. The binary parts go through TestMessageService::text
        // because the page is sent as JSON.
        const auto stored = [this, created](qint64 id, qint64 senderMessageId, const QByteArray &data, bool secret) {
            return QJsonObject {{QStringLiteral("messageId"), QString::number(id)},
                                {QStringLiteral("senderMessageId"), QString::number(senderMessageId)},
                                {QStringLiteral("senderId"), TestMessageService::text(bob_.userHash)},
                                {QStringLiteral("created"), QString::number(created + id)},
                                {QStringLiteral("changed"), QString::number(created + id)},
                                {QStringLiteral("message"), TestMessageService::text(data)},
                                {QStringLiteral("encrypted"), secret}};
        };
        const QJsonObject page
            = f_.service.command({{QStringLiteral("op"), QStringLiteral("page_messages")},
                                  {QStringLiteral("chat"), QString::number(kPeerReceiveChatId)},
                                  {QStringLiteral("messages"),
                                   QJsonArray {stored(1001, 80, clearBody, false), stored(1002, 81, first.body, true),
                                               stored(1003, 82, second.body, true)}}});
        QCOMPARE(page.value(QStringLiteral("event")).toString(), QStringLiteral("done"));

        QSignalSpy pages(f_.api.get(), &MessageSendReceiverApiInterface::callbackGetChatMessagesResult);
        auto params = std::make_shared<GetChatMessagesRequestParams>();
        // Returned as the first argument of the result, which matches the answer to this request.
        params->opaque = 55;
        params->chatId = kPeerReceiveChatId;
        // The range starts at the first stored id, and its count of 3 equals the number of
        // messages on the page.
        params->fromMessageId = 1001;
        params->count = 3;
        params->offset = 0;
        params->firstMessageId = 0;
        f_.api->getChatMessages(params);
        QTRY_COMPARE_WITH_TIMEOUT(pages.size(), 1, SendReceivePeerFixture::kWaitMs);
        QCOMPARE(pages.at(0).at(0).toULongLong(), 55ULL);
        QCOMPARE(pages.at(0).at(1).value<MessageSendReceiverApiInterface::ChatMessagesApiResult>(),
                 MessageSendReceiverApiInterface::ChatMessagesApiResult::Success);
        // Keyed by server id, so the order in which the messages are listed does not matter, while
        // a missing or unreadable one makes the maps differ.
        QMap<qint64, QByteArray> texts;
        for (const auto &message : pages.at(0).at(2).value<QList<std::shared_ptr<DownloadedMessage>>>())
            texts.insert(message->serverMessageIdOnServer, message->content);
        QCOMPARE(texts,
                 (QMap<qint64, QByteArray> {{1001, "in clear"}, {1002, "first secret"}, {1003, "second secret"}}));
    }
};

ZORBEL_TEST(TstSendReceivePeerReceive)
#include "tst_send_receive_peer_receive.moc"
