/*
 * Runs LocalMessagesStorage against an SQLite database and checks what it stores, finds, orders
 * and numbers. Each test builds a fixture of its own, puts messages in through it or through the
 * storage, and reads them back with the storage's calls; raw SQL and row counts show what the
 * tables hold where a read would not tell. Tests about reopening put a second storage on the
 * fixture's database and container and call initialize() before using it. Ids in a fresh fixture
 * start at 1 and follow the order of insertion, and many expected values rely on that.
 */
#include "core/utils/text/text_entity.h"
#include "messages_storage_fixture.h"
#include "stored_version_helpers.h"
#include "test_registry.h"

#include <QtTest>

using Fixture = MessagesStorageFixture;

namespace {

// Hides a message from paging only together with the type Service; on an ordinary message it
// changes nothing.
const QByteArray kCreated = QByteArrayLiteral("com.zorbel.service.singlechat.created");
// This kind is enough by itself: message 7 keeps the fixture's default type and is still left out
// of the pages.
const QByteArray kRemovedHidden = QByteArrayLiteral("com.zorbel.removedmessagehidden");

// Chat 1 at seconds 1..10, id = second: 4 is the hidden single-chat creation (type 3), 7 a hidden
// removed message; 5 carries the creation kind without being a service entry and 8 is another
// service entry, both shown. Chat 2 has one message at second 5.
bool fillPagingChat(Fixture &fixture)
{
    // Second and id agree in a fresh fixture, so the expected lists of the paging tests can be
    // read as either. Shown are 1, 2, 3, 5, 6, 8, 9 and 10, eight messages in all.
    for (int second = 1; second <= 10; ++second) {
        Fixture::Data data = Fixture::message(1, second, QStringLiteral("m%1").arg(second));
        qint64 id = 0;
        if (second == 4) {
            data.type = CoreApi::MessageType::Service;
            id = fixture.addWithType(data, kCreated);
        } else if (second == 5) {
            id = fixture.addWithType(data, kCreated);
        } else if (second == 7) {
            id = fixture.addWithType(data, kRemovedHidden);
        } else if (second == 8) {
            data.type = CoreApi::MessageType::Service;
            id = fixture.addWithType(data, QByteArrayLiteral("com.zorbel.service.missedcall"));
        } else {
            id = fixture.add(data);
        }
        // A message that did not get the expected id ends the setup, so the paging tests stop
        // there instead of comparing pages with ids that mean something else.
        if (id != second)
            return false;
    }
    // Ten messages are in, so this one gets id 11. It shares second 5 with a message of chat 1: a
    // query that forgot the chat would let 11 into a page.
    return fixture.add(Fixture::message(2, 5)) == 11;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies the rows for
// the slot named without that ending. A failed QVERIFY or QCOMPARE leaves the slot, so later lines
// may build on earlier checks, as reading message->text builds on QVERIFY(message).
class TstLocalMessagesStorage : public QObject
{
    Q_OBJECT

private slots:
    // Gives many fields a value that an unset column would not return, so a field left out of the
    // insert or of the read shows up in the comparison.
    void aStoredMessageReadsBackWithItsText()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        Fixture::Data data = Fixture::message(3, 42, QStringLiteral("see https://example.org"));
        data.contactId = 9;
        data.destructionDateTime = Fixture::at(99);
        // SQLite integers are signed 64-bit, so a value above 2^63 - 1 has to go in and come out
        // with the same bits. This number and the next one both have the top bit set.
        data.storageFileId = 0xfedcba9876543210ULL; // unsigned values above the signed range survive
        data.senderDevHash = 0x8000000000000001ULL;
        // The largest value that 16 unsigned bits hold; a signed 16-bit step on the way would turn
        // it into -1.
        data.blocksCount = 65535;
        data.storageAddr = QStringLiteral("10.0.0.1");
        data.attributes = 1;
        data.replyMessageId = 17;
        data.replyMessageSenderHash = QByteArrayLiteral("replied");
        data.serverMessageId = 500;
        data.downloadUrl = QStringLiteral("https://files/1");
        data.pushFlag2 = true;
        data.mentioned = true;
        const qint64 id = fixture.add(data);
        QVERIFY(id > 0);

        const Fixture::MessagePtr message = fixture.read(id);
        QVERIFY(message);
        QCOMPARE(message->chatId, 3);
        QCOMPARE(message->contactId, 9);
        QCOMPARE(message->text, data.text);
        QCOMPARE(message->dateTime, data.dateTime);
        QCOMPARE(message->destructionDateTime, data.destructionDateTime);
        QCOMPARE(message->storageFileId, data.storageFileId);
        QCOMPARE(message->senderDevHash, data.senderDevHash);
        QCOMPARE(message->blocksCount, data.blocksCount);
        QCOMPARE(message->storageAddr, data.storageAddr);
        QCOMPARE(message->attributes, data.attributes);
        QCOMPARE(message->replyMessageId, 17);
        QCOMPARE(message->replyMessageSenderHash, data.replyMessageSenderHash);
        QCOMPARE(message->serverMessageId, 500);
        QCOMPARE(message->downloadUrl, data.downloadUrl);
        QVERIFY(message->pushFlag1);
        QVERIFY(message->pushFlag2);
        QVERIFY(message->mentioned);
        // No sender message id given: the message's own id; no status row yet: the defaults.
        QCOMPARE(message->senderMessageId, id);
        QCOMPARE(message->deliveryStatus, CoreApi::MessageDeliveryStatus::Uploading);
        QCOMPARE(message->contentState, CoreApi::MessageContentState::Absent);
        QVERIFY(!message->edited);
        // Entities were not stored, so the link is found in the text.
        const QList<TextEntity> entities = TextEntity::listFromJson(message->textEntities);
        QCOMPARE(entities.size(), 1);
        QCOMPARE(entities.first().type, TextEntity::InlineUrl);
        // The four characters of "see " stand before the link, so it begins at index 4.
        QCOMPARE(entities.first().begin, 4);
        QVERIFY(message->content.fileMimeType.isEmpty());
        QVERIFY(!message->preview);

        Fixture::MessagePtr missing;
        // No message has the id after the only stored one. The call has to return false and leave
        // the pointer null, so a caller can go by either.
        QVERIFY(!fixture.storage().getChatMessage(id + 1, missing));
        QVERIFY(!missing);
    }

    void aStorageOpenedAgainFindsItsMessages()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        const qint64 id = fixture.add(Fixture::message(1, 1, QStringLiteral("kept across restarts")));
        // A second storage on the same database and container stands for the next start of the
        // program: it knows only what was written there.
        LocalMessagesStorage again(nullptr, fixture.database(), fixture.container(), nullptr);
        QVERIFY(again.initialize());
        LocalMessagesStorage::MessagePtr message;
        QVERIFY(again.getChatMessage(id, message));
        QCOMPARE(message->text, QStringLiteral("kept across restarts"));
        QList<qint64> found;
        QVERIFY(again.searchChatMessages(1, QStringLiteral("restarts"), 0, 10, found));
        QCOMPARE(found, QList<qint64> {id});
        // A text for a message that is not there is not kept.
        QVERIFY(again.updateText(id + 1, QStringLiteral("orphan"), QByteArray(), false));
        // Still one row, although updateText returned true. An unknown id is not an error for the
        // caller, but it must not leave a text without a message behind.
        QCOMPARE(fixture.rows(QStringLiteral("MessagesText")), 1);
    }

    // One gap per chat, replaced by the next save, kept across an opening of the storage.
    void chatGapsAreKeptOnePerChatAcrossOpenings()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        // The members are chatId, afterServerMessageId, newestSenderHash and
        // newestSenderMessageId, in that order. Chat 5 is saved twice and chat 6 is removed again,
        // so one gap is left, and it has the 150 and the 9 of the second save.
        QVERIFY(fixture.storage().saveChatGap({5, 100, "peer", 7}));
        QVERIFY(fixture.storage().saveChatGap({6, 200, "other", 8}));
        QVERIFY(fixture.storage().saveChatGap({5, 150, "peer", 9}));
        QVERIFY(fixture.storage().removeChatGap(6));
        LocalMessagesStorage again(nullptr, fixture.database(), fixture.container(), nullptr);
        QVERIFY(again.initialize());
        QList<LocalMessagesStorage::_ChatGap> gaps;
        QVERIFY(again.getChatGaps(gaps));
        QCOMPARE(gaps.size(), 1);
        QCOMPARE(gaps.first().chatId, qint64(5));
        QCOMPARE(gaps.first().afterServerMessageId, qint64(150));
        QCOMPARE(gaps.first().newestSenderHash, QByteArray("peer"));
        QCOMPARE(gaps.first().newestSenderMessageId, qint64(9));
    }

    // What this device received counts first, never a push placeholder; its own posts only in a
    // chat where it received nothing.
    void newestServerMessageId()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        // One number serves as second, sender message id and server message id, so a higher server
        // id is also a later message. A refused insert gives 0, which the lambda turns into false
        // for the QVERIFY around it.
        const auto add = [&fixture](qint64 chatId, qint64 serverId, CoreApi::MessageType type, quint8 pushType) {
            Fixture::Data data = Fixture::message(chatId, serverId);
            data.senderMessageId = serverId;
            data.serverMessageId = serverId;
            data.type = type;
            data.pushType = pushType;
            return fixture.add(data) != 0;
        };
        QVERIFY(add(1, 10, CoreApi::MessageType::Incoming, 0));
        QVERIFY(add(1, 12, CoreApi::MessageType::SentFromOtherDevice, 0));
        QVERIFY(add(1, 15, CoreApi::MessageType::Sent, 0));
        // This one has the highest server id of chat 1 and would win if placeholders counted, as
        // 15 would if the device's own posts counted beside received ones. With both set aside 12
        // is left, ahead of 10.
        QVERIFY(add(1, 16, CoreApi::MessageType::Incoming, 1));
        QVERIFY(add(2, 20, CoreApi::MessageType::Sent, 0));
        // The start value is none of the expected results, so a call that wrote nothing would be
        // noticed. For chat 3, which has no messages, the 20 left by the call before has to be
        // overwritten with 0.
        qint64 newest = -1;
        QVERIFY(fixture.storage().getNewestServerMessageId(1, newest));
        QCOMPARE(newest, qint64(12));
        QVERIFY(fixture.storage().getNewestServerMessageId(2, newest));
        QCOMPARE(newest, qint64(20));
        QVERIFY(fixture.storage().getNewestServerMessageId(3, newest));
        QCOMPARE(newest, qint64(0));
    }

    // A container of an older client holds an index without the chat column and the prefixes, and
    // the version 1; opening it makes the index anew from the stored texts.
    void anOlderSearchIndexIsMadeAnewWhenTheStorageOpens()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        // The chat id is negative, so the remade index has to tell chats apart for such ids too.
        // Chat 6 holds the same word and must stay out of the result.
        const qint64 first = fixture.add(Fixture::message(-5, 1, QStringLiteral("Meeting at noon")));
        const qint64 second = fixture.add(Fixture::message(-5, 2, QStringLiteral("the meeting moved")));
        QVERIFY(fixture.add(Fixture::message(6, 3, QStringLiteral("meeting elsewhere"))) > 0);
        QVERIFY(fixture.add(Fixture::message(-5, 4, QStringLiteral("meeting notice"), CoreApi::MessageType::Service))
                > 0);
        // The fixture's storage has already made the current index, so the older state is built by
        // hand: drop it, create a table with the text as its only column, fill it from the stored
        // texts and set the version back.
        QVERIFY(fixture.run(QStringLiteral("DROP TABLE MessagesSearch")));
        QVERIFY(fixture.run(QStringLiteral("CREATE VIRTUAL TABLE MessagesSearch USING fts5(text, tokenize = "
                                           "'unicode61 remove_diacritics 2')")));
        QVERIFY(fixture.run(QStringLiteral("INSERT INTO MessagesSearch(rowid, text) SELECT messageId, text FROM "
                                           "MessagesText")));
        QVERIFY(stored_version::write(fixture, QStringLiteral("LocalMessagesStorage"), 1));

        LocalMessagesStorage again(nullptr, fixture.database(), fixture.container(), nullptr);
        QVERIFY(again.initialize());
        QCOMPARE(stored_version::read(fixture, QStringLiteral("LocalMessagesStorage")), 2);
        QList<qint64> found;
        // The three letters match the beginning of a word in both texts of the chat, with a
        // capital M in one and a small one in the other. The older table has no chat column to
        // narrow the search by.
        QVERIFY(again.searchChatMessages(-5, QStringLiteral("mee"), 0, 10, found));
        QCOMPARE(found, (QList<qint64> {first, second}));
        // Indexed as new messages are: the service message is not among the entries.
        QCOMPARE(fixture.rows(QStringLiteral("MessagesSearch")), 3);

        // Up to date, the index is left as it is.
        QVERIFY(fixture.run(QStringLiteral("DELETE FROM MessagesSearch WHERE rowid = ?"), {first}));
        // The version says 1 again while the index already has its current form and lacks one
        // entry on purpose. Making it anew would bring the entry back and give 3. The count of 2
        // shows that the older version number alone does not cause the work.
        QVERIFY(stored_version::write(fixture, QStringLiteral("LocalMessagesStorage"), 1));
        LocalMessagesStorage third(nullptr, fixture.database(), fixture.container(), nullptr);
        QVERIFY(third.initialize());
        QCOMPARE(fixture.rows(QStringLiteral("MessagesSearch")), 2);
    }

    // The index the sending and first unread messages are found by is made for a container stored
    // without it too, and the container's messages stay readable.
    void aContainerWithoutTheIndexByTypeGetsItWhenOpened()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        const qint64 id = fixture.add(Fixture::message(4, 1, QString(), CoreApi::MessageType::Sent));
        // sqlite_master has a row for each index of the database, so this count is 1 if the named
        // index exists and 0 if it does not.
        const QString indexes = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
        QVERIFY(fixture.run(QStringLiteral("DROP INDEX MessagesByTypeChatTime")));
        // Proves that the drop took effect. Otherwise the check after the opening could pass on
        // the index that was there before.
        QCOMPARE(fixture.count(indexes, {QStringLiteral("MessagesByTypeChatTime")}), qint64(0));

        LocalMessagesStorage again(nullptr, fixture.database(), fixture.container(), nullptr);
        QVERIFY(again.initialize());
        QCOMPARE(fixture.count(indexes, {QStringLiteral("MessagesByTypeChatTime")}), qint64(1));
        QList<Fixture::MessagePtr> sending;
        // The message has the type Sent and no status row, which reads as Uploading, so it counts
        // as still being sent.
        QVERIFY(again.getChatSendingMessages(4, sending));
        QCOMPARE(Fixture::ids(sending), QList<qint64> {id});
    }

    // The position counts shown messages from the newest, and a page comes back oldest first. For
    // position 2 and count 3, messages 10 and 9 are skipped and 8, 6 and 5 taken, as 7 is hidden,
    // which gives 5, 6, 8. Position 6 skips six of the eight shown messages, so only 1 and 2
    // remain and the page is shorter than asked for.
    void pagingByPosition_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("newest three") << 0 << 3 << QList<qint64> {8, 9, 10};
        QTest::newRow("past a hidden one") << 2 << 3 << QList<qint64> {5, 6, 8};
        QTest::newRow("negative position counts as 0") << -5 << 2 << QList<qint64> {9, 10};
        QTest::newRow("the oldest end") << 6 << 5 << QList<qint64> {1, 2};
        QTest::newRow("beyond the oldest") << 8 << 5 << QList<qint64> {};
        QTest::newRow("no count") << 0 << 0 << QList<qint64> {};
    }

    // Runs once for each row of the table above, on a freshly filled fixture. QFETCH finds its
    // values by name at run time, so names and types have to match the columns there. An empty
    // page is a success: the call has to return true for those rows too.
    void pagingByPosition()
    {
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(QList<qint64>, expected);
        Fixture fixture;
        QVERIFY(fixture.initialized());
        QVERIFY(fillPagingChat(fixture));
        QList<Fixture::MessagePtr> messages;
        QVERIFY(fixture.storage().getChatMessages(1, position, count, messages));
        QCOMPARE(Fixture::ids(messages), expected);
    }

    // The sign of n picks the direction: positive takes the newest messages before the time,
    // negative the oldest after it, and both come back oldest first. Second 6 with 3 takes 5, 3
    // and 2, as 4 is hidden; second 5 with -2 takes 6 and 8, as 7 is. The message at the time
    // itself is in neither page, so a caller can pass the time of the last message it holds
    // without getting that one again.
    void pagingByTime_data()
    {
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("newest before, strictly") << 6 << 3 << QList<qint64> {2, 3, 5};
        QTest::newRow("before the first") << 1 << 3 << QList<qint64> {};
        QTest::newRow("more than there are before") << 3 << 10 << QList<qint64> {1, 2};
        QTest::newRow("oldest after, strictly") << 5 << -2 << QList<qint64> {6, 8};
        QTest::newRow("after, past a hidden one") << 6 << -3 << QList<qint64> {8, 9, 10};
        QTest::newRow("after the last") << 10 << -3 << QList<qint64> {};
        QTest::newRow("zero asks for nothing") << 5 << 0 << QList<qint64> {};
    }

    void pagingByTime()
    {
        QFETCH(int, second);
        QFETCH(int, n);
        QFETCH(QList<qint64>, expected);
        Fixture fixture;
        QVERIFY(fixture.initialized());
        QVERIFY(fillPagingChat(fixture));
        QList<Fixture::MessagePtr> messages;
        // A time as second argument selects this overload; an integer there would be taken as a
        // position.
        QVERIFY(fixture.storage().getChatMessages(1, Fixture::at(second), n, messages));
        QCOMPARE(Fixture::ids(messages), expected);
    }

    // Four messages share second 7 and have the ids 1 to 4. With the time as the only sort key
    // SQLite could return them in any order, and neighbouring pages could repeat or miss one.
    // Ordered by id as well, position 1 skips 4, and the page takes 3 and 2 and returns 2, 3.
    void pagingOrdersEqualTimesById()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        for (int i = 0; i < 4; ++i)
            QVERIFY(fixture.add(Fixture::message(1, 7)) > 0);
        QList<Fixture::MessagePtr> messages;
        QVERIFY(fixture.storage().getChatMessages(1, 1, 2, messages));
        QCOMPARE(Fixture::ids(messages), (QList<qint64> {2, 3}));
    }

    // The first message has the server id 70 and the sender message id 900 while its own id is 1,
    // so a lookup that mixed up the kinds of id would fail. The steps share the three messages and
    // change them on the way, so their order matters.
    void lookups()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        Fixture::Data data = Fixture::message(1, 1);
        data.serverMessageId = 70;
        data.senderMessageId = 900;
        data.downloadUrl = QStringLiteral("https://files/a");
        const qint64 first = fixture.addWithType(data, QByteArrayLiteral("com.zorbel.filemessage"));
        Fixture::Data reply = Fixture::message(1, 2);
        // A reply names its target by sender message id and sender hash, not by the id in this
        // storage: 900 belongs to the first message.
        reply.replyMessageId = 900;
        reply.replyMessageSenderHash = data.senderHash;
        const qint64 second = fixture.add(reply);
        const qint64 third = fixture.addWithType(Fixture::message(1, 3), QByteArrayLiteral("com.zorbel.filemessage"));
        QVERIFY(first > 0 && second > 0 && third > 0);
        LocalMessagesStorage &storage = fixture.storage();

        Fixture::MessagePtr bySender;
        QVERIFY(storage.getChatMessageBySenderMessageId(900, data.senderHash, bySender));
        QCOMPARE(bySender->id, first);
        QVERIFY(!storage.getChatMessageBySenderMessageId(900, QByteArrayLiteral("other"), bySender));
        QCOMPARE(storage.getChatMessageByServerMessageId(1, 70)->id, first);
        QVERIFY(!storage.getChatMessageByServerMessageId(2, 70));

        QList<qint64> ids;
        QVERIFY(storage.getReplyIds(900, ids));
        QCOMPARE(ids, QList<qint64> {second});
        // Makes the replies to 900 from this sender point to 901. The list is emptied before the
        // next lookup, so the id found there can only come from that call.
        QVERIFY(storage.updateReplyToSenderMessageIdOnAllMessagesWith(900, data.senderHash, 901));
        ids.clear();
        QVERIFY(storage.getReplyIds(901, ids));
        QCOMPARE(ids, QList<qint64> {second});

        ids.clear();
        // The first message has this type too, but it is the starting id, which is itself left
        // out, so only the third comes back.
        QVERIFY(storage.getChatMessagesWithMimeType(1, "com.zorbel.filemessage", first, 10, ids));
        QCOMPARE(ids, QList<qint64> {third});

        QVERIFY(storage.updateFileName(third, QStringLiteral("/.chats/1/a.txt")));
        QVERIFY(storage.updateFileSize(third, 1234));
        ids.clear();
        QVERIFY(storage.GetMsgsIdsByFileName(QStringLiteral("/.chats/1/a.txt"), ids));
        QCOMPARE(ids, QList<qint64> {third});
        QCOMPARE(fixture.read(third)->content.contentFileSize, 1234);

        QString url;
        QVERIFY(storage.getMessageDownloadUrl(url, first));
        QCOMPARE(url, data.downloadUrl);
        // Has to stand before the call that logs the warning. Qt Test then keeps the message out
        // of the log, and fails the test if none matching the pattern arrives.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("unable to load message dowloadUrl")));
        QVERIFY(!storage.getMessageDownloadUrl(url, 99));

        // One variable carries the id in and the result out: 3 becomes 2. When nothing comes
        // before the message, the call returns false and leaves the variable alone.
        qint64 before = third;
        QVERIFY(storage.getIncomingMessageIdBeforeThisMessageId(1, before));
        QCOMPARE(before, second);
        qint64 none = first;
        QVERIFY(!storage.getIncomingMessageIdBeforeThisMessageId(1, none));
        QCOMPARE(none, first);

        // From here on the first message is at second 50, later than the other two, so lookups
        // added below no longer find the order of seconds 1, 2, 3.
        QVERIFY(storage.updateDateTime(first, Fixture::at(50)));
        QVERIFY(storage.addServerMessageId(second, 71));
        QVERIFY(storage.updateMime(second, "com.zorbel.textmessage"));
        QCOMPARE(fixture.read(first)->dateTime, Fixture::at(50));
        QCOMPARE(fixture.read(second)->serverMessageId, 71);
        QCOMPARE(fixture.read(second)->content.fileMimeType, QByteArray("com.zorbel.textmessage"));
    }

    void reservedIdsAreNeverGivenToNewMessages()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        // Reserving and storing draw on one counter: 1 is reserved, 2 stored, 3 and 4 reserved,
        // and the next message gets 5. Counting on from the highest stored id would give out 3 a
        // second time.
        QCOMPARE(storage.reserveNextMessageId(), 1);
        QCOMPARE(fixture.add(Fixture::message(1, 1)), 2);
        QCOMPARE(storage.reserveNextMessageId(), 3);
        QCOMPARE(storage.reserveNextMessageId(), 4);
        QCOMPARE(fixture.add(Fixture::message(1, 2)), 5);
    }

    void aNewContainerNumbersItsMessagesFromTheGivenFirstId()
    {
        // A first id as the core gives it: milliseconds since 1970, far above SQLite's own count.
        const qint64 first = 1767000000000;
        Fixture fixture;
        QVERIFY(fixture.initialized());
        // The clock is read when the container is opened: one run signs out and in again onto a new one.
        qint64 clock = first - 500;
        // The clock is captured by reference, so the storage sees the change below if it asks
        // during initialize(). A time read in the constructor would be 500 lower and fail the
        // check of the first id. The fixture has opened this container before, but no message was
        // stored and no id reserved, so it still counts as new.
        LocalMessagesStorage fresh(nullptr, fixture.database(), fixture.container(), nullptr, [&] { return clock; });
        clock = first;
        QVERIFY(fresh.initialize());
        QCOMPARE(fresh.reserveNextMessageId(), first);
        qint64 id = 0;
        // With false as the last argument the storage chooses the id and writes it to the
        // variable.
        QVERIFY(fresh.addNewMessage(Fixture::message(1, 1), id, false));
        QCOMPARE(id, first + 1);
        // Opened again, later: the numbering goes on where it was, not from the new start.
        LocalMessagesStorage again(nullptr, fixture.database(), fixture.container(), nullptr,
                                   [=] { return first + 1000; });
        QVERIFY(again.initialize());
        QCOMPARE(again.reserveNextMessageId(), first + 2);
        // A double holds whole numbers exactly up to 2^53, which is 9007199254740992, so ids of
        // this size can pass through one unchanged.
        QVERIFY(first + 2 < (qint64(1) << 53));
    }

    void aContainerThatHoldsMessagesKeepsItsNumbering()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        QCOMPARE(fixture.add(Fixture::message(1, 1)), 1);
        // The clock offers a high start, but the container already holds message 1, so the
        // numbering goes on with 2 instead of jumping.
        LocalMessagesStorage later(nullptr, fixture.database(), fixture.container(), nullptr,
                                   [] { return qint64(1767000000000); });
        QVERIFY(later.initialize());
        QCOMPARE(later.reserveNextMessageId(), 2);
    }

    void aGivenIdReplacesThePlaceholderStoredUnderIt()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        Fixture::Data placeholder = Fixture::message(1, 1, QStringLiteral("placeholder words"));
        placeholder.pushType = 1;
        placeholder.senderMessageId = 31;
        const qint64 id = fixture.add(placeholder);
        // The status is filed under the sender message id 31 and the sender hash, not under the
        // storage's own id. That is why it can outlive the placeholder's row and be read with the
        // message that replaces it.
        QVERIFY(storage.updateDeliveryStatus(31, placeholder.senderHash, Fixture::at(2),
                                             CoreApi::MessageDeliveryStatus::Read));

        Fixture::Data received = Fixture::message(1, 1, QStringLiteral("the real text"));
        received.senderMessageId = 31;
        qint64 givenId = id;
        // With true the storage takes the id it is given. The row, the text and the search entry
        // under that id are replaced, so one message remains and not two.
        QVERIFY(storage.addNewMessage(received, givenId, true));
        QCOMPARE(givenId, id);

        QCOMPARE(fixture.rows(QStringLiteral("Messages")), 1);
        QCOMPARE(fixture.rows(QStringLiteral("MessagesText")), 1);
        const Fixture::MessagePtr message = fixture.read(id);
        QCOMPARE(message->text, received.text);
        QVERIFY(!message->pushFlag1);
        // The status log is the sender's message's, which the placeholder stood for.
        QCOMPARE(message->deliveryStatus, CoreApi::MessageDeliveryStatus::Read);
        QList<qint64> found;
        // The index has to lose the old words too, or a search would find the message by a text it
        // no longer has.
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("placeholder"), 0, 10, found));
        QVERIFY(found.isEmpty());
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("real"), 0, 10, found));
        QCOMPARE(found, QList<qint64> {id});
    }

    void searchFollowsInsertsEditsAndDeletes()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        const qint64 first = fixture.add(Fixture::message(1, 1, QStringLiteral("Meeting at noon, bring coffee")));
        Fixture::Data other = Fixture::message(1, 2, QStringLiteral("coffee is ready"));
        other.senderMessageId = 77;
        const qint64 second = fixture.add(other);
        QVERIFY(fixture.add(Fixture::message(2, 3, QStringLiteral("coffee elsewhere"))) > 0);

        QList<qint64> ids;
        // Beginnings of words match, so "coff" finds both coffee texts of chat 1, while the one in
        // chat 2 stays out.
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("coff"), 0, 10, ids));
        QCOMPARE(ids, (QList<qint64> {first, second}));

        // An edit has to replace the search entry and not add to it: "coffee" must stop finding
        // this message and "tea" must start to.
        QVERIFY(storage.updateText(first, QStringLiteral("tea at noon"), QByteArray(), false));
        ids.clear();
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("coffee"), 0, 10, ids));
        QCOMPARE(ids, QList<qint64> {second});
        ids.clear();
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("tea"), 0, 10, ids));
        QCOMPARE(ids, QList<qint64> {first});
        QCOMPARE(fixture.read(first)->text, QStringLiteral("tea at noon"));

        // A delete goes by the sender's message id and hash. Here 77 differs from the message's
        // own id, so the test would notice if the wrong one were used.
        QVERIFY(storage.deleteMessage(77, other.senderHash));
        ids.clear();
        QVERIFY(storage.searchChatMessages(1, QStringLiteral("coffee"), 0, 10, ids));
        QVERIFY(ids.isEmpty());
    }

    void previewIsStoredAndItsImageUpdated()
    {
        Fixture fixture;
        QVERIFY(fixture.initialized());
        LocalMessagesStorage &storage = fixture.storage();
        const qint64 id = fixture.add(Fixture::message(1, 1, QStringLiteral("https://example.org")));
        CoreApi::MessagePreviewInfo preview;
        preview.url = QStringLiteral("https://example.org");
        preview.normalizedUrl = QStringLiteral("example.org");
        preview.title = QStringLiteral("Example");
        preview.scaledImage = QByteArrayLiteral("small");
        preview.imageWidth = 64;
        preview.imageHeight = 32;
        preview.imageParam = 3;
        preview.imageUrl = QStringLiteral("https://example.org/i.png");
        preview.description = QStringLiteral("A page");
        preview.valid = true;
        preview.sign = QByteArrayLiteral("signature");
        QVERIFY(storage.addMessagePreview(id, preview));
        Fixture::MessagePtr message = fixture.read(id);
        QVERIFY(message->preview);
        QCOMPARE(*message->preview, preview);
        // The full image is kept apart from scaledImage and stays unset until
        // updateMessagePreviewImage() stores one.
        QVERIFY(!message->previewFullImage);

        QVERIFY(storage.updateMessagePreviewImage(id, QByteArrayLiteral("full image")));
        QCOMPARE(*fixture.read(id)->previewFullImage, QByteArray("full image"));

        // A later preview of the same message takes the place of the first one and its image.
        preview.title = QStringLiteral("Second");
        QVERIFY(storage.addMessagePreview(id, preview));
        message = fixture.read(id);
        QCOMPARE(message->preview->title, QStringLiteral("Second"));
        QVERIFY(!message->previewFullImage);
        QCOMPARE(fixture.rows(QStringLiteral("MessagePreviews")), 1);

        // No row for a message that is not there.
        QVERIFY(storage.addMessagePreview(id + 1, preview));
        // The call for the unknown id returned true, as updateText does for one, so only the row
        // count tells that nothing was stored.
        QCOMPARE(fixture.rows(QStringLiteral("MessagePreviews")), 1);
    }
};

// The class has Q_OBJECT inside a source file, so the code moc generates for it is included below,
// where the class is already known.
ZORBEL_TEST(TstLocalMessagesStorage)
#include "tst_local_messages_storage.moc"
