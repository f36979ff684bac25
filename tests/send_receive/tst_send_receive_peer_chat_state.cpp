/*
 * Drives the message API over a real connection to a test peer and checks three exchanges around
 * the sign-in: a deletion asked for too early, an encrypted last message carried by the login
 * answer, and an instant view. Each test first scripts the peer's answers with f_.frontend.send,
 * then signs in and compares what the signals delivered with what was scripted. The fixture f_ is
 * started once for the class, prepared before each test and closed after it. Signals arrive later
 * than the calls that cause them, so a test waits for the count before it reads the arguments.
 */
#include "send_receive_peer_fixture.h"
#include "test_registry.h"

#include "core/network/http/api_endpoint_info.h"
#include "core/storages/local_cached_requests_storage_interface.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi::ApiV2;

namespace {

constexpr quint64 kLoginSerial = 0x5E0D0907;
constexpr qint64 kChatId = 6007;
constexpr quint16 kDeleteMessages = 0x0C09;
// The result code expected while there is no sign-in. It does not fit in 32 bits, so it is
// compared as qulonglong.
constexpr quint64 kPeerChatStateNotSignedIn = 0x4000001000000011ULL;

// Lower-case digits without separators, the form in which hashes are searched for in a frame's
// payload and put into a header's request path.
QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex());
}

// One typed value for the peer's encode command, type name first: field("i32", 1) gives ["i32",
// 1].
QJsonArray field(const char *type, const QJsonValue &value)
{
    return QJsonArray {QString::fromLatin1(type), value};
}

} // namespace

// Chat state and deletions over the real connection and client: what waits for the sign-in goes
// out after it, and what the sign-in brings is handed on.
class TstSendReceivePeerChatState : public QObject
{
    Q_OBJECT

    SendReceivePeerFixture f_;

    // Queries the storage anew on every call, so a list kept from an earlier call still holds a
    // row that has since been removed.
    QList<CachedRequest> deletionRows()
    {
        return f_.storages->cachedRequests->getRequestsByTag(LocalCachedRequestsStorageInterface::DeleteMessages);
    }

    // One chat of the modified-chats answer the sign-in carries, in its wire form.
    QString modifiedChatHex(qint64 messageId, const QDateTime &time, const QByteArray &data,
                            const QByteArray &senderHash, qint64 senderMessageId)
    {
        // The fields carry no names, only a type and a position, so their order and types have to
        // match what the client reads. The 64-bit values travel as decimal strings because a JSON
        // number held as a double is exact only up to 2^53.
        const QJsonArray fields {
            QJsonValue(field("i64", QString::number(kChatId))),
            QJsonValue(field("i64", QStringLiteral("0"))),
            QJsonValue(field("i32", 1)),
            QJsonValue(field("bool", false)),
            QJsonValue(field("bool", false)),
            QJsonValue(field("i64", QStringLiteral("1"))),
            QJsonValue(field("bytes", QString())),
            QJsonValue(field("bytes", QString())),
            QJsonValue(field("i64", QString::number(messageId))),
            QJsonValue(field("bytes", hex(data))),
            QJsonValue(
                field("datetime", QJsonObject {{QStringLiteral("utc_ms"), QString::number(time.toMSecsSinceEpoch())}})),
            QJsonValue(field("bool", true)),
            QJsonValue(field("bytes", hex(senderHash))),
            QJsonValue(field("i64", QString::number(senderMessageId))),
            QJsonValue(field("bytes", QString())),
            QJsonValue(field("i32", 0)),
            QJsonValue(field("list<i64>", QJsonArray()))};
        // The peer does the encoding. A reply without "hex" turns into an empty string here, which
        // the caller checks before using the item.
        return f_.frontend.send({{QStringLiteral("op"), QStringLiteral("encode")}, {QStringLiteral("fields"), fields}})
            .value(QStringLiteral("hex"))
            .toString();
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        ZORBEL_SKIP_WITHOUT_TEST_MESSAGE_SERVICE();
        QVERIFY(f_.start());
    }

    // When a QVERIFY in init fails, Qt Test does not run the test function, so no test works on a
    // fixture that was only partly prepared.
    void init() { QVERIFY(f_.prepare(kLoginSerial)); }
    void cleanup() { f_.close(); }
    void cleanupTestCase() { f_.stop(); }

    // The same deletion is answered twice: first with the refusal, which leaves its row in the
    // storage, then with 0 after the sign-in has sent it out and the row has gone.
    void deletionBeforeTheSignInReachesThePeerAfterIt()
    {
        QVERIFY(!f_.frontend.send({{QStringLiteral("op"), QStringLiteral("answers")}, {QStringLiteral("on"), true}})
                     .isEmpty());
        // Listens on the connection itself, where the refusal shows up too. It has to exist before
        // the request, or the first answer could be missed.
        QSignalSpy answers(f_.frontend.connection.get(), &FrontendConnectionInterface::callbackDeleteMessagesResult);
        DeletedMessage message;
        message.senderHash = SendReceivePeerFixture::loginHash(QStringLiteral("bob"));
        message.senderMessageId = 4711;
        f_.api->requestDeleteMessages({message}, true);

        // The connection refuses it before the sign-in; the row waits.
        QTRY_COMPARE_WITH_TIMEOUT(answers.count(), 1, SendReceivePeerFixture::kWaitMs);
        QCOMPARE(answers.at(0).at(1).value<qulonglong>(), qulonglong(kPeerChatStateNotSignedIn));
        QList<CachedRequest> rows = deletionRows();
        QCOMPARE(rows.size(), 1);
        // The answer carries the id of the stored row, which ties the refusal to the request that
        // is still waiting.
        QCOMPARE(answers.at(0).at(0).value<qulonglong>(), qulonglong(rows.at(0).id));

        QVERIFY(f_.signIn());
        // Nothing asks for the deletion again: the sign-in alone must bring this frame out.
        const QJsonObject frame = f_.frontend.peer.takeFrame(kDeleteMessages, SendReceivePeerFixture::kWaitMs);
        QVERIFY2(!frame.isEmpty(), "the deletion did not reach the peer");
        // The frame's opaque is the row id as sixteen zero-padded hex digits, so row 26 would be
        // 000000000000001a.
        QCOMPARE(frame.value(QStringLiteral("opaque")).toString(),
                 QStringLiteral("%1").arg(quint64(rows.at(0).id), 16, 16, QLatin1Char('0')));
        QVERIFY(frame.value(QStringLiteral("payload")).toString().contains(hex(message.senderHash)));
        QTRY_VERIFY_WITH_TIMEOUT(deletionRows().isEmpty(), SendReceivePeerFixture::kWaitMs);
        // One refusal and one success. A further answer would mean that the waiting row was sent
        // more than once.
        QCOMPARE(answers.count(), 2);
        QCOMPARE(answers.at(1).at(1).value<qulonglong>(), qulonglong(0));
    }

    // Bob's message is encrypted for this device, its header is left with the message service and
    // its body goes into the login answer. The client has to report the changed chat, fetch the
    // header by its hash and then deliver the text.
    void encryptedLastMessageOfTheSignInIsDecrypted()
    {
        const PeerDevice bob = f_.addDevice(QStringLiteral("bob"));
        QVERIFY(bob.isValid());
        MessageUploadAttributes attributes;
        attributes.mimeType = "com.zorbel.textmessage";
        attributes.senderDisplayName = "Bob";
        attributes.content = "the last word";
        attributes.receivers = {f_.me.userHash};
        attributes.chatId = kChatId;
        attributes.localChatId = 4;
        attributes.senderMessageId = 91;
        // Only this device's certificate is given, so the message is readable with this device's
        // key.
        const PeerEncrypted encrypted = f_.encrypt(bob, {f_.me.certificatePem}, attributes);
        QCOMPARE(encrypted.result, 0);
        // The login answer brings the body alone. Without the header kept here, the GET checked
        // below would have nothing to return.
        QVERIFY(f_.keepHeader(kChatId, encrypted.headerHash, encrypted.header));

        // Built from whole milliseconds in UTC because the wire form of the time is a count of
        // milliseconds.
        const QDateTime sent = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() - 5000, Qt::UTC);
        // 930 is the message's id on the server and 91 the sender's own id. The first comes back
        // in the last-message signal, the second in the chat info.
        const QString item = modifiedChatHex(930, sent, encrypted.body, bob.userHash, 91);
        QVERIFY(!item.isEmpty());
        // The count has to agree with the number of encoded chats in items, here one.
        const QJsonObject modified {
            {QStringLiteral("result"), 0}, {QStringLiteral("count"), 1}, {QStringLiteral("items"), item}};
        // The login answer is set before signIn, since the sign-in is what consumes it.
        QVERIFY(
            !f_.frontend
                 .send({{QStringLiteral("op"), QStringLiteral("login")}, {QStringLiteral("modified_chats"), modified}})
                 .isEmpty());

        // The modified chats come with the login, before the contour settings name the message
        // service; a client that knows it from before fetches the header at once rather than
        // spending the download's attempts on a service it cannot reach yet.
        auto *client = f_.client.get();
        const CoreApi::ApiEndpointInfo endpoint(QString::fromLatin1(f_.service.baseUrl()));
        // Runs in the client's thread and blocks until it is done, so the endpoint is in place
        // before the sign-in starts. A blocking queued call deadlocks if the client lives in the
        // calling thread.
        QMetaObject::invokeMethod(
            client, [client, endpoint] { client->setApiEndpointInfo(endpoint); }, Qt::BlockingQueuedConnection);

        // The sign-in itself triggers these signals, so the spies are attached before it.
        QSignalSpy chats(f_.api.get(), &MessageSendReceiverApiInterface::callbackModifiedChatsInfo);
        QSignalSpy last(f_.api.get(), &MessageSendReceiverApiInterface::callbackLastMessageReceivedNotify);
        QSignalSpy errors(f_.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        QVERIFY(f_.signIn());

        QTRY_COMPARE_WITH_TIMEOUT(chats.count(), 1, SendReceivePeerFixture::kWaitMs);
        const auto infos = chats.at(0).at(1).value<QList<ChatChangesInfo>>();
        QCOMPARE(infos.size(), 1);
        QCOMPARE(infos.at(0).chatId, kChatId);
        QCOMPARE(infos.at(0).lastMessageSenderMessageId, 91LL);

        QTRY_COMPARE_WITH_TIMEOUT(last.count(), 1, SendReceivePeerFixture::kWaitMs);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(last.at(0).at(0).value<qulonglong>(), qulonglong(930));
        // The request path ends in the chat id and the header hash. Finding a GET there shows that
        // the header came from the message service and was not already on the device.
        QCOMPARE(f_.service
                     .takeRequest(QStringLiteral("/encrypted_header/%1/%2").arg(kChatId).arg(hex(encrypted.headerHash)))
                     .value(QStringLiteral("method"))
                     .toString(),
                 QStringLiteral("GET"));
        const auto message = last.at(0).at(1).value<DownloadedMessage>();
        QCOMPARE(message.content, QByteArray("the last word"));
        QCOMPARE(message.senderHash, bob.userHash);
    }

    // The request's opaque, 0x51, must come back with the answer, along with the link type and
    // address the peer was told to give.
    void instantViewIsAnsweredByThePeer()
    {
        // The explicit length of 26 keeps the zero byte and the three bytes after it, which a
        // plain C string would drop. The client has to end the address at the zero, leaving the
        // first 22 bytes.
        QVERIFY(!f_.frontend
                     .send({{QStringLiteral("op"), QStringLiteral("answers")},
                            {QStringLiteral("link_type"), 2},
                            {QStringLiteral("iv_url"), hex(QByteArray("https://iv.peer.test/a\0pad", 26))}})
                     .isEmpty());
        QVERIFY(f_.signIn());
        // Attaching after the sign-in is early enough here, because the view is asked for only on
        // the next line.
        QSignalSpy views(f_.api.get(), &MessageSendReceiverApiInterface::callbackIVResult);
        f_.api->requestIV(0x51, "https://news.peer.test/a", QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(views.count(), 1, SendReceivePeerFixture::kWaitMs);
        QCOMPARE(views.at(0).at(0).value<qulonglong>(), qulonglong(0x51));
        QCOMPARE(views.at(0).at(1).value<MessageSendReceiverApiInterface::IVResult>(),
                 MessageSendReceiverApiInterface::IVResult::Success);
        const auto info = views.at(0).at(2).value<CoreApi::IVUrlInfo>();
        QCOMPARE(info.url, QStringLiteral("https://iv.peer.test/a"));
        QCOMPARE(info.type, 2);
    }
};

ZORBEL_TEST(TstSendReceivePeerChatState)
#include "tst_send_receive_peer_chat_state.moc"
