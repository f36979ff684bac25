/*
 * Adds service messages to a chat and compares the stored row, the cache, the signals and the
 * requests that reach the fake service, which together tell a message only stored from one also
 * announced or sent. The later tests call the model's senders for calls, mutes and group changes
 * and read the attributes and destination of the single request each makes. Every test starts from
 * a fresh fixture, so the counts of rows and requests are absolute. Only the refusal test needs
 * the fault layer, which initTestCase installs first.
 */
#include "test_registry.h"

#include "fault_vfs.h"
#include "messages_model_fixture.h"

#include <QtTest>

// Service messages stored in a chat's timeline and, when they start here, sent; and the small
// service messages other components raise, with the attributes the service is handed.

namespace {

// A fixed moment in UTC, so the stored time can be compared exactly instead of within a tolerance.
const QDateTime kWhen = QDateTime::fromMSecsSinceEpoch(1700000500000, Qt::UTC);

// A complete record with the announcement asked for. It leaves `received` at its default, and the
// tests that want a message started here set it to false themselves.
UserMessagesModelInterface::SeviceMessageData peerJoined(MessagesModelFixture &f, qint64 senderMessageId)
{
    UserMessagesModelInterface::SeviceMessageData data;
    data.chatId = 5;
    data.payload = QStringLiteral("Peer joined");
    data.mimeType = QStringLiteral("com.zorbel.service.groupchat.userjoined");
    data.contactId = f.contacts->getId(f.peerHash());
    data.senderHash = f.peerHash();
    data.senderMessageId = senderMessageId;
    data.serverMessageId = 900;
    data.dateTime = kWhen;
    data.announce = true;
    return data;
}

// Counts by the sender's message id alone, without the sender's hash, which is enough while a test
// stores a single message.
qint64 statusRows(MessagesModelFixture &f, qint64 senderMessageId)
{
    return f.scalar(QStringLiteral("SELECT COUNT(*) FROM MessageStatuses WHERE senderMessageId = ?"), {senderMessageId})
        .toLongLong();
}

} // namespace

class TstMessagesModelServiceOut : public QObject
{
    Q_OBJECT

private slots:
    // Has to come before the first fixture, since the layer can't be put under a container layer
    // that is already registered.
    void initTestCase() { faultLayer_ = faultvfs::installUnderSecurefs(); }

    void receivedServiceMessageIsStored_data()
    {
        QTest::addColumn<qint64>("senderMessageId");
        QTest::newRow("the sender's id") << qint64(17);
        // 0 means that the sender gave no id. The row's own id then takes its place, so the pair
        // of sender and message id still names one message.
        QTest::newRow("none: the new local id") << qint64(0);
    }

    // Delivered and without content from the start, under the sender's pair; nothing is sent.
    void receivedServiceMessageIsStored()
    {
        QFETCH(qint64, senderMessageId);
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);

        const qint64 id = f.model->addChatServiceMessage(peerJoined(f, senderMessageId));
        QVERIFY(id > 0);
        // With 17 given, 17 is expected whatever id the row gets; with 0 given and a row stored
        // under id 1, 1 is expected.
        const qint64 expected = senderMessageId != 0 ? senderMessageId : id;
        const auto stored = f.readStored(id);
        QCOMPARE(stored->senderMessageId, expected);
        QCOMPARE(stored->senderHash, f.peerHash());
        QCOMPARE(stored->text, QStringLiteral("Peer joined"));
        QCOMPARE(stored->content.fileMimeType, QByteArray("com.zorbel.service.groupchat.userjoined"));
        QCOMPARE(stored->type, CoreApi::MessageType::Service);
        QCOMPARE(stored->serverMessageId, qint64(900));
        QCOMPARE(stored->dateTime, kWhen);
        QCOMPARE(stored->deliveryStatus, CoreApi::MessageDeliveryStatus::Delivered);
        QCOMPARE(stored->contentState, CoreApi::MessageContentState::Absent);
        QCOMPARE(statusRows(f, expected), qint64(2));
        // The cache must find the message under the id actually stored, including the one filled
        // in for 0.
        QCOMPARE(f.model->getMessageBySenderMessageId(f.peerHash(), expected)->id, id);
        QCOMPARE(added.size(), 1);
        QVERIFY(f.api->sentMessages().isEmpty());
    }

    // Without a sender the user is one, dated on the server's clock; unannounced, nothing is emitted.
    void theUserByDefault()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        // In milliseconds: the server's clock is a minute behind the local one.
        f.api->timeDelta = 60000;
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        // Sender, contact, date and announcement are all left unset, so the checks below see what
        // the model fills in.
        UserMessagesModelInterface::SeviceMessageData data;
        data.chatId = 5;
        data.mimeType = QStringLiteral("com.zorbel.service.screenshot");
        const qint64 id = f.model->addChatServiceMessage(data);
        const auto stored = f.readStored(id);
        QCOMPARE(stored->senderHash, f.myHash());
        QCOMPARE(stored->contactId, f.contacts->getMyId());
        // At 12:01:00 local time the row should say 12:00:00, which makes msecsTo 60000. The 5
        // seconds allow for the time the test itself takes.
        QVERIFY(qAbs(stored->dateTime.msecsTo(QDateTime::currentDateTime()) - 60000) < 5000);
        QVERIFY(added.isEmpty());
    }

    // Kept for the chat's history only: never in the cache, never announced, never sent.
    void singleChatCreatedIsOnlyStored()
    {
        MessagesModelFixture f;
        f.singleChat(5, 500, f.peerHash());
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        QSignalSpy last(f.model.get(), &UserMessagesModelInterface::callbackLastMessageChanged);
        UserMessagesModelInterface::SeviceMessageData data = peerJoined(f, 0);
        // The record still asks to be announced and isn't marked as received, so it is this type
        // alone that keeps it from being shown and sent.
        data.mimeType = QStringLiteral("com.zorbel.service.singlechat.created");
        data.received = false;
        const qint64 id = f.model->addChatServiceMessage(data);
        QVERIFY(id > 0);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(1));
        // The record came with 0 as the sender's id, so the row's own id is the one to look under.
        // No delivery or content status is written for this type.
        QCOMPARE(statusRows(f, id), qint64(0));
        QVERIFY(added.isEmpty());
        QVERIFY(last.isEmpty());
        QVERIFY(f.api->sentMessages().isEmpty());
    }

    void refusedByTheStorage()
    {
        if (!faultLayer_)
            QSKIP("the container layer was registered in this process before the fault layer could go under it");
        MessagesModelFixture f(MessagesModelFixture::FaultyWrites);
        f.singleChat(5, 500, f.peerHash());
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);
        UserMessagesModelInterface::SeviceMessageData data = peerJoined(f, 17);
        // A message started here would be sent once stored, so the empty list of requests at the
        // end shows that the refusal stopped it before that.
        data.received = false;
        // Every write fails from the first one on, so trying again can't succeed either.
        faultvfs::arm(faultvfs::Fault::FailFromThenOn, 1);
        QCOMPARE(f.model->addChatServiceMessage(data), qint64(0));
        // Lifted before the rows are counted, so the checks run on a working database.
        faultvfs::reset();
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
        QVERIFY(f.model->getMessageBySenderMessageId(f.peerHash(), 17) == nullptr);
        QVERIFY(added.isEmpty());
        QVERIFY(f.api->sentMessages().isEmpty());
    }

    void callNotices_data()
    {
        QTest::addColumn<bool>("conference");
        QTest::addColumn<bool>("noPush");
        QTest::addColumn<bool>("sentWithoutPush");
        QTest::newRow("missed call with a push") << false << false << false;
        QTest::newRow("missed call without a push") << false << true << true;
        // The call for a conference takes no push argument, so the false in the second column
        // isn't used and the request must still be marked noPush.
        QTest::newRow("conference call: never a push") << true << false << true;
    }

    // Stored, announced and sent to the chat's members.
    void callNotices()
    {
        QFETCH(bool, conference);
        QFETCH(bool, noPush);
        QFETCH(bool, sentWithoutPush);
        MessagesModelFixture f;
        FakeChatInfo::Chat &chat = f.singleChat(5, 500, f.peerHash());
        // Set through the reference into the fixture's chat before the send, because the request's
        // display name is read from there.
        chat.senderDisplayName = QStringLiteral("Me");
        QSignalSpy added(f.model.get(), &UserMessagesModelInterface::callbackMessageAdded);

        const qint64 id = conference ? f.model->sendConferenceCallStarted(5)
                                     : f.model->sendVoiceCallService(5, QStringLiteral("{\"duration\":0}"), noPush);
        QVERIFY(id > 0);
        QCOMPARE(added.size(), 1);
        const auto stored = f.readStored(id);
        // Both leave as service types, but in the local timeline a missed call is an ordinary Sent
        // message and a conference call is a Service one.
        QCOMPARE(stored->type, conference ? CoreApi::MessageType::Service : CoreApi::MessageType::Sent);
        QCOMPARE(stored->senderHash, f.myHash());
        QVERIFY(qAbs(stored->dateTime.secsTo(QDateTime::currentDateTime())) < 5);

        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        QCOMPARE(sent.destination.noPush, sentWithoutPush);
        QCOMPARE(sent.attributes.mimeType,
                 conference ? QByteArray("com.zorbel.service.conferencecall.started")
                            : QByteArray("com.zorbel.service.missedcall"));
        // The missed call's JSON goes out unchanged. A conference has no payload of its own and
        // sends the word "none".
        QCOMPARE(sent.attributes.content, conference ? QByteArray("none") : QByteArray("{\"duration\":0}"));
        // A message started here uses its local row id as the sender's message id.
        QCOMPARE(sent.attributes.senderMessageId, id);
        QCOMPARE(sent.attributes.senderDisplayName, QByteArray("Me"));
        // The two ids mustn't be mixed up: 500 is the chat on the server, 5 the chat in the local
        // database.
        QCOMPARE(sent.attributes.chatId, qint64(500));
        QCOMPARE(sent.attributes.localChatId, qint64(5));
        QVERIFY(!sent.attributes.isGroupChat);
        QVERIFY(sent.attributes.secretChat);
        QCOMPARE(sent.destination.senderHash, f.myHash());
        QCOMPARE(sent.destination.receivers, QList<QByteArray> {f.peerHash()});
    }

    // Only the user's own devices hear of it; nothing is stored.
    void muteGoesToTheUsersDevices()
    {
        MessagesModelFixture f;
        f.model->sendGroupChatMuted(700, true);
        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        QCOMPARE(sent.attributes.mimeType, QByteArray("com.zorbel.service.groupchat.mutechanged"));
        // The chat id as eight bytes, highest first, then one byte for the flag: 700 is 2 * 256 +
        // 188, or 0x02bc, and muted gives 01.
        QCOMPARE(sent.attributes.content.toHex(), QByteArray("00000000000002bc01"));
        QCOMPARE(sent.destination.receivers, QList<QByteArray> {f.myHash()});
        QVERIFY(!sent.attributes.isGroupChat);
        // The muted chat is named only in the content; the attributes carry no chat, and the
        // message isn't marked as a group's.
        QCOMPARE(sent.attributes.chatId, qint64(0));
        // An id is still needed for the request, although there is no row to take it from.
        QVERIFY(sent.attributes.senderMessageId > 0);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
    }

    void groupServiceMessage_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("mimeType");
        QTest::addColumn<qint64>("chatIdOnServer");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("localChatId");
        QTest::addColumn<bool>("noPush");
        // Empty data is replaced by a single zero byte, so the content that goes out is never
        // empty. The name change goes without a push, the leaving with one.
        QTest::newRow("empty: one zero byte") << QByteArray() << QByteArray("com.zorbel.service.groupchat.namechanged")
                                              << qint64(700) << QByteArray(1, '\0') << qint64(7) << true;
        // No local chat has the server id 800, so the local id is 0, and the message is sent all
        // the same.
        QTest::newRow("a chat not known here") << QByteArray("x") << QByteArray("com.zorbel.service.groupchat.left")
                                               << qint64(800) << QByteArray("x") << qint64(0) << false;
    }

    void groupServiceMessage()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, mimeType);
        QFETCH(qint64, chatIdOnServer);
        QFETCH(QByteArray, content);
        QFETCH(qint64, localChatId);
        QFETCH(bool, noPush);
        MessagesModelFixture f;
        // Known here as 7 and on the server as 700, which is how the first row finds its local id.
        f.chats->addChat(7, 700).members = {f.peerHash()};
        f.model->sendGroupServiceMessage(chatIdOnServer, data, mimeType);
        QCOMPARE(f.api->sentMessages().size(), 1);
        const auto sent = f.api->sentMessages().first();
        QCOMPARE(sent.attributes.content, content);
        QCOMPARE(sent.attributes.mimeType, mimeType);
        QVERIFY(sent.attributes.isGroupChat);
        QCOMPARE(sent.attributes.chatId, chatIdOnServer);
        QCOMPARE(sent.attributes.localChatId, localChatId);
        QVERIFY(sent.attributes.senderMessageId > 0);
        // Empty even for chat 7, which has a member: a group message carries the chat's server id
        // and the group flag instead of a list of people.
        QVERIFY(sent.destination.receivers.isEmpty());
        QCOMPARE(sent.destination.senderHash, f.myHash());
        QCOMPARE(sent.destination.noPush, noPush);
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(0));
    }

private:
    // Stays false unless initTestCase could install the layer; refusedByTheStorage then skips
    // itself.
    bool faultLayer_ = false;
};

ZORBEL_TEST(TstMessagesModelServiceOut)

#include "tst_messages_model_service_out.moc"
