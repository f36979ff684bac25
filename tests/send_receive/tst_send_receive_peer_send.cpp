/*
 * Sends texts through the message API and proves, by decrypting what the test message service
 * recorded, that the right devices can read them. sendText hands a message to the API, the client
 * encrypts and posts it, and callbackUploadingComplete tells the test that the record can be
 * examined. Who can read a message depends on the certificates the frontend peer gives out, so
 * groups and device lists are set up before the sign-in. One test also makes the service reject a
 * post with a longer device list, which must lead to a single repost.
 */
#include "send_receive_peer_fixture.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

using namespace CoreApi::ApiV2;
using zorbel::test::TestMessageService;

namespace {

constexpr quint64 kPeerSendLoginSerial = 0x5E0D0801;
constexpr qint64 kPeerSendChatId = 6001;
constexpr qint64 kLocalChatId = 3;
constexpr qint64 kGroupId = 5101;
const QString kPostPath = QStringLiteral("/encrypted_chat_message_v2");
const QByteArray kPeerSendTextType = QByteArrayLiteral("com.zorbel.textmessage");

// The record holds binary fields as text, so they are turned back into bytes before anything is
// decrypted or searched.
QByteArray peerSendField(const QJsonObject &record, const char *name)
{
    return TestMessageService::bytes(record.value(QLatin1String(name)));
}

// The public header a post carries, which the receiver fetches by its hash.
QByteArray headerOf(const QJsonObject &record)
{
    // The header sits one level deeper than the body: the bytes are in "data" inside the
    // encryptHeader object.
    return peerSendField(record.value(QStringLiteral("encryptHeader")).toObject(), "data");
}

} // namespace

// Messages the service sends leave over the real connection and client, and what the test
// message service keeps of them decrypts with the receiving devices' keys.
class TstSendReceivePeerSend : public QObject
{
    Q_OBJECT

    SendReceivePeerFixture f_;
    PeerDevice bob_;

    // To bob in a single chat, or to the group when one is named.
    void sendText(qint64 senderMessageId, const QByteArray &text, qint64 groupId = 0)
    {
        // A groupId of 0 selects the single chat with bob; any other value is used as the chat id
        // and marks the message as a group message.
        MessageUploadAttributes attributes;
        attributes.mimeType = kPeerSendTextType;
        attributes.senderDisplayName = "Me";
        attributes.content = text;
        attributes.isGroupChat = groupId != 0;
        attributes.chatId = groupId != 0 ? groupId : kPeerSendChatId;
        attributes.localChatId = kLocalChatId;
        attributes.senderMessageId = senderMessageId;
        MessageDestinationInfo destination;
        destination.senderHash = f_.me.userHash;
        // Only a single chat names its receiver, in the attributes and the destination alike. For
        // a group both lists stay empty, and the members have to come from the group the frontend
        // was given.
        if (groupId == 0) {
            attributes.receivers = {bob_.userHash};
            destination.receivers = {bob_.userHash};
        }
        f_.api->requestSendMessage(attributes, destination, false);
    }

    bool makeGroupWithBob()
    {
        // The group holds this account as well as bob.
        const QJsonArray members {QJsonObject {{QStringLiteral("hash"), QString::fromLatin1(f_.me.userHash.toHex())}},
                                  QJsonObject {{QStringLiteral("hash"), QString::fromLatin1(bob_.userHash.toHex())}}};
        // An empty reply counts as a failure, which the caller turns into a failed test.
        return !f_.frontend
                    .send({{QStringLiteral("op"), QStringLiteral("group")},
                           {QStringLiteral("group_id"), QString::number(kGroupId)},
                           {QStringLiteral("members"), members}})
                    .isEmpty();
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
        QVERIFY(f_.prepare(kPeerSendLoginSerial));
        bob_ = f_.addDevice(QStringLiteral("bob"));
        QVERIFY(bob_.isValid());
    }

    void cleanup() { f_.close(); }
    void cleanupTestCase() { f_.stop(); }

    // The column "group" chooses the chat and "receiver" chooses whose key decrypts: bob's when
    // true, this device's own when false. The second row therefore checks that a sender can read
    // the message just sent.
    void textDecryptsOnEveryDevice_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("receiver");
        QTest::newRow("single chat, the receiver's device") << false << true;
        QTest::newRow("single chat, the sender's own device") << false << false;
        QTest::newRow("group, the member's device") << true << true;
    }

    // Sends one text and decrypts the stored record with the device the row selects.
    void textDecryptsOnEveryDevice()
    {
        QFETCH(bool, group);
        QFETCH(bool, receiver);
        // The group is created only in the group row, and before the sign-in.
        QVERIFY(!group || makeGroupWithBob());
        QVERIFY(f_.signIn());
        QSignalSpy completed(f_.api.get(), &MessageSendReceiverApiInterface::callbackUploadingComplete);
        QSignalSpy errors(f_.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        sendText(101, "hello bob", group ? kGroupId : 0);
        // The record is read only after this signal, when the post has been accepted.
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, SendReceivePeerFixture::kWaitMs);
        QCOMPARE(completed.at(0).at(0).toULongLong(), 101ULL);
        QCOMPARE(errors.size(), 0);

        const QJsonArray kept = f_.messagesState().value(QStringLiteral("messages")).toArray();
        QCOMPARE(kept.size(), 1);
        const QJsonObject record = kept.at(0).toObject().value(QStringLiteral("record")).toObject();
        // Going through a variant reads the id whether the JSON holds it as a number or as a
        // string.
        QCOMPARE(record.value(QStringLiteral("chatId")).toVariant().toLongLong(), group ? kGroupId : kPeerSendChatId);
        QCOMPARE(record.value(QStringLiteral("senderMessageId")).toVariant().toLongLong(), 101LL);
        const QByteArray body = peerSendField(record, "encryptedData");
        // Makes sure that the text was not posted in clear, which a successful decryption alone
        // would not tell from the body.
        QVERIFY(!body.contains("hello bob"));
        const PeerDecrypted decrypted = f_.decrypt(receiver ? bob_ : f_.me, headerOf(record), body);
        QCOMPARE(decrypted.result, 0);
        QCOMPARE(decrypted.attributes.content, QByteArray("hello bob"));
        QCOMPARE(decrypted.attributes.mimeType, kPeerSendTextType);
    }

    // The frontend knew one of bob's devices; the message service names a second one, and the
    // message goes out again, once, for both.
    void mismatchGivesOneRepostForTheNewDevice()
    {
        // Added under the same login, so this is another device of bob's account and not another
        // user.
        const PeerDevice second = f_.addDevice(QStringLiteral("bob"));
        QVERIFY(second.isValid());
        // Narrows what the frontend knows of bob to his first certificate, so the first post is
        // encrypted without the second device.
        QVERIFY(!f_.frontend
                     .send({{QStringLiteral("op"), QStringLiteral("user")},
                            {QStringLiteral("login"), QStringLiteral("bob")},
                            {QStringLiteral("certificates"),
                             QJsonArray {QString::fromLatin1(bob_.certificatePem.toHex())}}})
                     .isEmpty());
        // Names both of bob's certificates. With "times" at 1 only the first post is turned down,
        // and the repost gets through.
        const QJsonObject mismatch {{QStringLiteral("certificates"),
                                     QJsonArray {TestMessageService::text(bob_.certificatePem),
                                                 TestMessageService::text(second.certificatePem)}},
                                    {QStringLiteral("times"), 1}};
        QVERIFY(!f_.service.enableMessages({{QStringLiteral("mismatch"), mismatch}}).isEmpty());
        QVERIFY(f_.signIn());
        QSignalSpy completed(f_.api.get(), &MessageSendReceiverApiInterface::callbackUploadingComplete);
        QSignalSpy errors(f_.api.get(), &MessageSendReceiverApiInterface::callbackErrorOccurred);
        sendText(102, "hello both");
        // The two posts must end in one completion, and the rejected one must not surface as an
        // error.
        QTRY_COMPARE_WITH_TIMEOUT(completed.size(), 1, SendReceivePeerFixture::kWaitMs);
        QCOMPARE(errors.size(), 0);

        // The posts are taken in the order they arrived, so the first call gives the rejected one
        // and the second the repost.
        const QJsonObject first = f_.service.takeRequest(kPostPath).value(QStringLiteral("record")).toObject();
        const QJsonObject repost = f_.service.takeRequest(kPostPath).value(QStringLiteral("record")).toObject();
        // Two posts were made but one message is kept: the rejected post left nothing behind.
        QCOMPARE(f_.messagesState().value(QStringLiteral("messages")).toArray().size(), 1);
        QCOMPARE(repost.value(QStringLiteral("senderMessageId")).toVariant().toLongLong(), 102LL);
        // The first post was made before the service named the second device.
        QVERIFY(f_.decrypt(second, headerOf(first), peerSendField(first, "encryptedData")).result != 0);
        // The old device is checked along with the new one, since a repost for the second device
        // alone would leave the first unable to read it.
        for (const PeerDevice &device : {second, bob_}) {
            const PeerDecrypted decrypted
                = f_.decrypt(device, headerOf(repost), peerSendField(repost, "encryptedData"));
            QCOMPARE(decrypted.result, 0);
            QCOMPARE(decrypted.attributes.content, QByteArray("hello both"));
        }
    }
};

ZORBEL_TEST(TstSendReceivePeerSend)
#include "tst_send_receive_peer_send.moc"
