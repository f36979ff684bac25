/*
 * Checks how message statuses, kept as timed rows apart from the messages, come back when
 * LocalMessagesStorage reads messages, marks them read or looks for unread and sending ones.
 * Status rows find their message by sender hash and sender message id, so the tests store messages
 * through a fixture and then write rows under the matching pair. Short scripts describe those
 * rows, and a fixed seven-message chat serves the read tests. Each test builds its own fixture,
 * which lets the expected lists name messages by row id, counted from 1 in the order they were
 * added.
 */
#include "messages_storage_fixture.h"
#include "test_registry.h"

#include <QtTest>

using Fixture = MessagesStorageFixture;
using CoreApi::MessageContentState;
using CoreApi::MessageDeliveryStatus;
using CoreApi::MessageType;

namespace {

// Has to equal the sender hash that Fixture::message gives its messages. Otherwise the rows
// written under it belong to no stored message and the tests see the defaults for a message
// without rows.
const QByteArray kLocalMessagesStorageStatusesHash = QByteArrayLiteral("sender");

// Writes a status script: "d2@5" delivery status 2 at second 5, "c3@6" content state 3, "e1@7"
// edited (e0: the edit taken back).
bool writeStatuses(LocalMessagesStorage &storage, qint64 senderMessageId, const QByteArray &hash, const QString &script)
{
    // An empty script has no steps, so nothing is written and the result is true. The "no rows"
    // case and the messages without statuses rely on this.
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The number lies between the letter and the '@', so it may have several digits. For
        // "d2@5" the '@' is at index 2, mid(1, 1) gives 2, and the text after the '@' gives second
        // 5.
        const int value = step.mid(1, step.indexOf(QLatin1Char('@')) - 1).toInt();
        const QDateTime time = Fixture::at(step.mid(step.indexOf(QLatin1Char('@')) + 1).toInt());
        // Stays false for a letter without a case below, so a mistyped script fails instead of
        // being skipped.
        bool written = false;
        switch (step.at(0).toLatin1()) {
        case 'd':
            written = storage.updateDeliveryStatus(senderMessageId, hash, time, MessageDeliveryStatus(value));
            break;
        case 'c':
            written = storage.updateContentState(senderMessageId, hash, time, MessageContentState(value));
            break;
        case 'e':
            written = storage.updateEdited(senderMessageId, hash, time, value != 0);
            break;
        }
        // Stops at the first refused step. The rows of earlier steps stay written.
        if (!written)
            return false;
    }
    return true;
}

// What varies between the messages of fillReadChat. The time, the sender message id and the
// expected row id come from the position in the list.
struct ChatMessage
{
    MessageType type;
    qint64 serverMessageId;
    bool read;
    qint64 chatId;
};

// Messages 1..7 at seconds 1..7, sender message ids 101..107.
bool fillReadChat(Fixture &fixture)
{
    // Message 7 repeats server id 11 of message 2 in another chat, so an update that ignored the
    // chat would mark it too. Message 6 is read from the start and must not be reported as
    // changed.
    const QList<ChatMessage> messages {
        {MessageType::Incoming, 10, false, 1}, {MessageType::Incoming, 11, false, 1},
        {MessageType::Sent, 12, false, 1},     {MessageType::SentFromOtherDevice, 13, false, 1},
        {MessageType::Incoming, -1, false, 1}, // not numbered by the server yet
        {MessageType::Incoming, 14, true, 1},  {MessageType::Incoming, 11, false, 2},
    };
    for (int i = 0; i < messages.size(); ++i) {
        Fixture::Data data = Fixture::message(messages.at(i).chatId, i + 1, QString(), messages.at(i).type);
        data.serverMessageId = messages.at(i).serverMessageId;
        data.senderMessageId = 101 + i;
        // The tests name messages by row id, so the ids must come out as 1 to 7. This needs a
        // fixture with no messages in it yet.
        if (fixture.add(data) != i + 1)
            return false;
        // A message becomes read through a delivery row with status 2, not through a field of its
        // own. Here that is message 6, sender message id 106.
        if (messages.at(i).read
            && !writeStatuses(fixture.storage(), 101 + i, kLocalMessagesStorageStatusesHash, QStringLiteral("d2@1")))
            return false;
    }
    return true;
}

} // namespace

class TstLocalMessagesStorageStatuses : public QObject
{
    Q_OBJECT

private slots:
    void statusesAreRebuiltFromTheLog_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("delivery");
        QTest::addColumn<int>("content");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("editedSecond"); // -1: no edit time
        // Without rows a message has delivery status 3 and content state 4. The other cases show
        // the same defaults for a kind that their script doesn't write.
        QTest::newRow("no rows") << "" << 3 << 4 << false << -1;
        QTest::newRow("delivered") << "d1@1" << 1 << 4 << false << -1;
        // Time decides, not the order of writing: status 1 is written last but carries second 3,
        // so status 2 from second 5 stands.
        QTest::newRow("the latest change wins") << "d0@1 d2@5 d1@3" << 2 << 4 << false << -1;
        // The latest row wins even when it lowers the status; a read message is not held at 2.
        QTest::newRow("read, then marked delivered") << "d2@5 d1@6" << 1 << 4 << false << -1;
        QTest::newRow("content state") << "c0@1 c3@2" << 3 << 3 << false << -1;
        QTest::newRow("edited") << "e1@7" << 3 << 4 << true << 7;
        // Taking the edit back also clears the edit time, which must not stay at 7 or become 8.
        QTest::newRow("edit taken back") << "e1@7 e0@8" << 3 << 4 << false << -1;
        // Each kind is resolved by itself: delivery from second 4, content from second 5, edit
        // from second 3. The content row being the newest doesn't hide the others.
        QTest::newRow("every kind") << "d0@1 c1@2 e1@3 d1@4 c2@5" << 1 << 2 << true << 3;
    }

    void statusesAreRebuiltFromTheLog()
    {
        QFETCH(QString, script);
        QFETCH(int, delivery);
        QFETCH(int, content);
        QFETCH(bool, edited);
        QFETCH(int, editedSecond);
        Fixture fixture;
        QVERIFY(fixture.initialized());
        Fixture::Data data = Fixture::message(1, 1);
        // Set to a number unlike the row id, so rows matched by row id instead of sender message
        // id would be noticed.
        data.senderMessageId = 55;
        const qint64 id = fixture.add(data);
        QVERIFY(writeStatuses(fixture.storage(), 55, kLocalMessagesStorageStatusesHash, script));
        // The same number from another sender, and another number of the same sender, are other messages.
        QVERIFY(
            writeStatuses(fixture.storage(), 55, QByteArrayLiteral("other"), QStringLiteral("d4@100 c6@100 e1@100")));
        // Second 100 is later than every script step. If rows were matched by hash alone or by
        // number alone, these would win and change the result.
        QVERIFY(writeStatuses(fixture.storage(), 56, kLocalMessagesStorageStatusesHash,
                              QStringLiteral("d4@100 c6@100 e1@100")));

        QList<Fixture::MessagePtr> page;
        QVERIFY(fixture.storage().getChatMessages(1, 0, 10, page));
        QCOMPARE(page.size(), 1);
        // Reading one message and reading a page of the chat must rebuild the same statuses.
        for (const Fixture::MessagePtr &message : {fixture.read(id), page.first()}) {
            QCOMPARE(int(message->deliveryStatus), delivery);
            QCOMPARE(int(message->contentState), content);
            QCOMPARE(message->edited, edited);
            QCOMPARE(message->editedDateTime, editedSecond < 0 ? QDateTime() : Fixture::at(editedSecond));
        }
    }

    void aContentStateIsWrittenOnce()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        // No message is stored in this test; status rows are accepted without one.
        QVERIFY(storage.updateContentState(5, kLocalMessagesStorageStatusesHash, Fixture::at(1),
                                           MessageContentState::Downloading));
        // The later time doesn't help: the same state for the same sender and number is refused.
        // Another state, or the same state from another sender, is a new row.
        QVERIFY(!storage.updateContentState(5, kLocalMessagesStorageStatusesHash, Fixture::at(2),
                                            MessageContentState::Downloading));
        QVERIFY(storage.updateContentState(5, kLocalMessagesStorageStatusesHash, Fixture::at(3),
                                           MessageContentState::Available));
        QVERIFY(storage.updateContentState(5, QByteArrayLiteral("other"), Fixture::at(2),
                                           MessageContentState::Downloading));
        // Delivery statuses replace their row instead.
        QVERIFY(storage.updateDeliveryStatus(5, kLocalMessagesStorageStatusesHash, Fixture::at(1),
                                             MessageDeliveryStatus::Delivered));
        QVERIFY(storage.updateDeliveryStatus(5, kLocalMessagesStorageStatusesHash, Fixture::at(2),
                                             MessageDeliveryStatus::Delivered));
        // Three content rows (Downloading and Available for "sender", Downloading for "other") and
        // one delivery row, since the second Delivered took the place of the first.
        QCOMPARE(fixture.rows(QStringLiteral("MessageStatuses")), 4);
    }

    void readPointerMarksTheCoveredMessages_data()
    {
        // The number is cast to MessageType: 0 selects incoming messages, 1 the own ones. The
        // expected values are row ids, not server ids.
        QTest::addColumn<int>("direction");
        QTest::addColumn<qint64>("pointer");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("incoming up to 11") << 0 << qint64(11) << QList<qint64> {1, 2};
        QTest::newRow("incoming up to 10") << 0 << qint64(10) << QList<qint64> {1};
        // Message 5 has server id -1, which is below 100 yet must not count as covered.
        QTest::newRow("incoming, all numbered ones") << 0 << qint64(100) << QList<qint64> {1, 2};
        // The pointer is inclusive: 12 and 13 are both covered. Asking for Sent also takes the
        // message sent from another device.
        QTest::newRow("own messages of both devices") << 1 << qint64(13) << QList<qint64> {3, 4};
        QTest::newRow("own messages, below them") << 1 << qint64(11) << QList<qint64> {};
    }

    void readPointerMarksTheCoveredMessages()
    {
        QFETCH(int, direction);
        QFETCH(qint64, pointer);
        QFETCH(QList<qint64>, expected);
        Fixture fixture;
        QVERIFY(fixture.initialized());
        QVERIFY(fillReadChat(fixture));
        LocalMessagesStorage &storage = fixture.storage();

        QList<qint64> ids;
        QVERIFY(storage.updateReadStatusWithReadPtr(1, kLocalMessagesStorageStatusesHash, pointer, ids,
                                                    MessageType(direction)));
        QCOMPARE(ids, expected);
        // Reads each message again, so that a change reported in ids but not stored would fail.
        for (qint64 id : expected)
            QCOMPARE(fixture.read(id)->deliveryStatus, MessageDeliveryStatus::Read);
        // Message 7 in chat 2 has no delivery row and keeps the default status, even where the
        // pointer covers its server id.
        QCOMPARE(fixture.read(7)->deliveryStatus, MessageDeliveryStatus::Uploading);
        // What is read already does not change again.
        ids.clear();
        QVERIFY(storage.updateReadStatusWithReadPtr(1, kLocalMessagesStorageStatusesHash, pointer, ids,
                                                    MessageType(direction)));
        QVERIFY(ids.isEmpty());
    }

    void readTimeMarksTheMessagesUpToIt_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("second");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("incoming up to 2") << 0 << 2 << QList<qint64> {1, 2};
        // Time needs no server id, so message 5 is included here although a read pointer passes it
        // over. Message 6 lies within the range too, but was read before.
        QTest::newRow("incoming, unnumbered too") << 0 << 6 << QList<qint64> {1, 2, 5};
        // The bound is inclusive: message 3 at second 3 is taken, message 4 at second 4 is not.
        QTest::newRow("own up to 3") << 1 << 3 << QList<qint64> {3};
        QTest::newRow("before every message") << 0 << 0 << QList<qint64> {};
    }

    void readTimeMarksTheMessagesUpToIt()
    {
        QFETCH(int, direction);
        QFETCH(int, second);
        QFETCH(QList<qint64>, expected);
        Fixture fixture;
        QVERIFY(fixture.initialized());
        QVERIFY(fillReadChat(fixture));
        QList<qint64> ids;
        // Unlike the read pointer update, this one takes no sender hash; chat, time and direction
        // select the messages.
        QVERIFY(fixture.storage().updateReadStatusWithDateTime(1, Fixture::at(second), ids, MessageType(direction)));
        QCOMPARE(ids, expected);
        for (qint64 id : expected)
            QCOMPARE(fixture.read(id)->deliveryStatus, MessageDeliveryStatus::Read);
    }

    void sendingMessagesAreTheOwnOnesWithoutAnOutcome()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        // Per message: its type and status script.
        const QList<QPair<MessageType, QString>> messages {
            {MessageType::Sent, QString()},
            {MessageType::Sent, QStringLiteral("d3@1")},
            {MessageType::Sent, QStringLiteral("d0@1")},
            {MessageType::Sent, QStringLiteral("d1@1")},
            {MessageType::Sent, QStringLiteral("d4@1")},
            {MessageType::Sent, QStringLiteral("d2@1")},
            {MessageType::Incoming, QString()},
            {MessageType::Sent, QStringLiteral("c0@1")},
        };
        for (int i = 0; i < messages.size(); ++i) {
            // Times fall as ids rise, from second 10 for id 1 to second 3 for id 8, so ordering by
            // id can't pass for ordering by time.
            const qint64 id = fixture.add(Fixture::message(1, 10 - i, QString(), messages.at(i).first));
            // Uses the row id as sender message id, which holds as long as the fixture gives both
            // the same number when none is set.
            QVERIFY(writeStatuses(fixture.storage(), id, kLocalMessagesStorageStatusesHash, messages.at(i).second));
        }
        // A sending message of another chat, which the query for chat 1 must leave out.
        QVERIFY(fixture.add(Fixture::message(2, 1, QString(), MessageType::Sent)) > 0);
        QList<Fixture::MessagePtr> sending;
        QVERIFY(fixture.storage().getChatSendingMessages(1, sending));
        // Statuses 0, 1, 2 and 4 end the sending; status 3 or no delivery row does not. Message 8
        // has just a content row and so still counts. Oldest first gives 8 at second 3, 2 at
        // second 9 and 1 at second 10.
        QCOMPARE(Fixture::ids(sending), (QList<qint64> {8, 2, 1}));
    }

    // One chat's sending messages and every chat's, in time order across the chats.
    void sendingMessagesOfOneChatOrEvery_data()
    {
        QTest::addColumn<qint64>("chatId"); // 0: every chat
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("first chat") << qint64(1) << QList<qint64> {5, 1};
        QTest::newRow("second chat") << qint64(2) << QList<qint64> {2, 6};
        // By time: 5 at second 1, 2 at second 3, 6 at second 4, 1 at second 5. The chats
        // interleave, so joining the two lists above would give a wrong order.
        QTest::newRow("every chat") << qint64(0) << QList<qint64> {5, 2, 6, 1};
        QTest::newRow("a chat without messages") << qint64(3) << QList<qint64> {};
    }

    void sendingMessagesOfOneChatOrEvery()
    {
        QFETCH(qint64, chatId);
        QFETCH(QList<qint64>, expected);
        Fixture fixture;
        QVERIFY(fixture.initialized());
        struct Stored
        {
            qint64 chatId;
            qint64 second;
            MessageType type;
            QString statuses;
        };
        // Row ids follow the list, from 1. Message 3 is delivered, 4 is incoming and 7 was sent
        // from another device, so none of them is sending.
        const QList<Stored> messages {
            {1, 5, MessageType::Sent, QString()},
            {2, 3, MessageType::Sent, QString()},
            {1, 2, MessageType::Sent, QStringLiteral("d1@2")},
            {2, 1, MessageType::Incoming, QString()},
            {1, 1, MessageType::Sent, QStringLiteral("c0@1")},
            {2, 4, MessageType::Sent, QStringLiteral("d3@4")},
            {1, 6, MessageType::SentFromOtherDevice, QString()},
        };
        for (const Stored &stored : messages) {
            const qint64 id = fixture.add(Fixture::message(stored.chatId, stored.second, QString(), stored.type));
            QVERIFY(writeStatuses(fixture.storage(), id, kLocalMessagesStorageStatusesHash, stored.statuses));
        }
        QList<Fixture::MessagePtr> sending;
        // Chat id 0 is a convention of this test for choosing the call without a chat; it is not
        // passed to the storage.
        QVERIFY(chatId == 0 ? fixture.storage().getSendingMessages(sending)
                            : fixture.storage().getChatSendingMessages(chatId, sending));
        QCOMPARE(Fixture::ids(sending), expected);
    }

    void firstUnreadAndFirstUnreadMention()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        // A chat without messages gives a null result, not an empty message.
        QVERIFY(!storage.getChatFirstUnreadMessage(1));
        QVERIFY(!storage.getChatFirstUnreadMentionMessage(1));

        Fixture::Data readMention = Fixture::message(1, 1);
        readMention.mentioned = true;
        const qint64 first = fixture.add(readMention);
        QVERIFY(storage.updateDeliveryStatus(first, kLocalMessagesStorageStatusesHash, Fixture::at(1),
                                             MessageDeliveryStatus::Read));
        // An own message earlier than the unread one; it must not be taken for the first unread.
        QVERIFY(fixture.add(Fixture::message(1, 2, QString(), MessageType::Sent)) > 0);
        // Delivered is not read, so this message at second 3 comes first, ahead of the unread
        // mention at second 4.
        const qint64 unread = fixture.add(Fixture::message(1, 3));
        QVERIFY(storage.updateDeliveryStatus(unread, kLocalMessagesStorageStatusesHash, Fixture::at(3),
                                             MessageDeliveryStatus::Delivered));
        Fixture::Data mention = Fixture::message(1, 4);
        mention.mentioned = true;
        const qint64 unreadMention = fixture.add(mention);

        QCOMPARE(storage.getChatFirstUnreadMessage(1)->id, unread);
        QCOMPARE(storage.getChatFirstUnreadMentionMessage(1)->id, unreadMention);
        QVERIFY(!storage.getChatFirstUnreadMessage(2));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included below,
// after the definition.
ZORBEL_TEST(TstLocalMessagesStorageStatuses)
#include "tst_local_messages_storage_statuses.moc"
