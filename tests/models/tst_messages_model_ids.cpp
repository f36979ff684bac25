/*
 * Checks which local message ids the messages model gives for questions about one chat, over a
 * storage that each test fills itself. Server ids go in, local ids come back in the same order,
 * and many expectations are indexes into that list, so they don't depend on the numbers the
 * storage hands out. The unread tests set the last read server id on the chats model first and ask
 * afterwards. The model then either answers the delegate before the call returns or leaves one
 * page request with the fake service, which the last test answers under its request id.
 */
#include "test_registry.h"

#include "messages_model_fixture.h"
#include "messages_page_recorder.h"

#include "core/models/messages/page_request_fields.h"

#include <QtTest>

// The smaller questions about a chat's messages over the real storage: a page of ids around a
// message, the messages still being sent, the incoming message before another, and the first
// unread message, with the one-message fetch the last one may need.

namespace {

using ApiResult = CoreApi::ApiV2::MessageSendReceiverApiInterface::ChatMessagesApiResult;
using FirstUnread = std::tuple<int, qint64, qint64>;

// The local chat id is kept different from the server's 500, so a mix-up of the two would show in
// the results.
constexpr qint64 kIdsChat = 5;

// The returned list is parallel to serverIds: index 0 is the local id of the first server id
// given. ownServerId picks the one message that is the user's own; with the default 0 none of the
// ids used here matches.
QList<qint64> timeline(MessagesModelFixture &f, qint64 serverIdOfChat, const QList<qint64> &serverIds,
                       qint64 ownServerId = 0)
{
    return f.timeline(kIdsChat, serverIdOfChat, serverIds, ownServerId);
}

} // namespace

// QtTest runs a slot once per row of the slot with the same name plus _data, so the two names must
// change together.
class TstMessagesModelIds : public QObject
{
    Q_OBJECT

private slots:
    // Ten messages, server ids 101 to 110; the reference is the sixth.
    // What is before each of several messages, read at once, as one message's page of one before
    // it says; a message the model does not know is left out.
    void previousOfSeveralMessages()
    {
        MessagesModelFixture f;
        const QList<qint64> ids = timeline(f, 500, {101, 102, 103, 104, 105, 106});
        // The ids are out of order on purpose, and include the oldest message and one id that was
        // never stored.
        const QList<qint64> asked {ids.at(5), ids.at(2), ids.at(0), ids.at(3), 9999};
        const QHash<qint64, qint64> previous = f.model->previousMessageIds(kIdsChat, asked);
        // The oldest message keeps an entry with 0, while 9999 must have no entry at all: the
        // hashes are equal only when their keys are the same too.
        const QHash<qint64, qint64> expected {
            {ids.at(5), ids.at(4)}, {ids.at(2), ids.at(1)}, {ids.at(0), 0}, {ids.at(3), ids.at(2)}};
        QCOMPARE(previous, expected);
        int position = -1;
        // Offset -1 with count 1 asks for the one older message. For the oldest message the page
        // is empty, and value(0, 0) turns that into the 0 of the expected hash.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(f.model->getChatMessagesFromMessage(kIdsChat, it.key(), -1, 1, position).value(0, 0), it.value());
    }

    // The expected numbers are indexes into the ten ids, and position is where the reference,
    // index 5, sits in the returned page, or -1 when it isn't there.
    void pageAroundAMessage_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("expected");
        QTest::addColumn<int>("position");
        // The page starts at 5 - 2 = 3 and runs for five messages, so the reference is at 5 - 3 =
        // 2.
        QTest::newRow("around") << -2 << 5 << QList<int> {3, 4, 5, 6, 7} << 2;
        QTest::newRow("from the reference") << 0 << 3 << QList<int> {5, 6, 7} << 0;
        QTest::newRow("after the reference") << 1 << 2 << QList<int> {6, 7} << -1;
        // The three older messages asked for by the offset all come, although count is 2, and the
        // reference itself does not.
        QTest::newRow("older ones only") << -3 << 2 << QList<int> {2, 3, 4} << -1;
        // From index 4 only six messages are left, so a count of 10 gives a shorter page and no
        // failure.
        QTest::newRow("to the end") << -1 << 10 << QList<int> {4, 5, 6, 7, 8, 9} << 1;
        // Messages 7 to 9 exist, yet an offset above 1 gives nothing, just as a negative count
        // does.
        QTest::newRow("offset 2") << 2 << 2 << QList<int>() << -1;
        QTest::newRow("count -1") << 0 << -1 << QList<int>() << -1;
    }

    void pageAroundAMessage()
    {
        QFETCH(int, offset);
        QFETCH(int, count);
        QFETCH(QList<int>, expected);
        QFETCH(int, position);
        MessagesModelFixture f;
        QList<qint64> serverIds;
        for (qint64 id = 101; id <= 110; ++id)
            serverIds.append(id);
        const QList<qint64> ids = timeline(f, 500, serverIds);
        // No row expects -5, so a position left unwritten by the model would fail the comparison.
        int got = -5;
        QCOMPARE(f.model->getChatMessagesFromMessage(kIdsChat, ids.at(5), offset, count, got),
                 MessagesModelFixture::pick(ids, expected));
        QCOMPARE(got, position);
        QVERIFY(f.model->getChatMessagesFromMessage(kIdsChat, 9999, 0, 3, got).isEmpty());
        QCOMPARE(got, -1);
    }

    // Of the own messages not yet on the server, those that failed are left out, also when only
    // memory knows of the failure.
    void sendingMessagesLeaveOutFailures()
    {
        MessagesModelFixture f;
        f.singleChat(kIdsChat, 500, f.peerHash());
        QList<qint64> ids;
        for (qint64 senderMessageId = 1; senderMessageId <= 5; ++senderMessageId)
            ids.append(f.storeSending(kIdsChat, senderMessageId));
        // Sender message ids were given out from 1, so the message at index i has the number i +
        // 1.
        const auto status = [&](int index, CoreApi::MessageDeliveryStatus value) {
            return f.storage->updateDeliveryStatus(index + 1, f.myHash(), QDateTime::currentDateTime(), value);
        };
        QVERIFY(status(2, CoreApi::MessageDeliveryStatus::Uploaded));
        QVERIFY(status(3, CoreApi::MessageDeliveryStatus::Error));
        // This writes through the pointer the model hands out and makes no storage call, so the
        // failure exists only on the object in memory.
        f.model->getMessageById(ids.at(4))->deliveryStatus = CoreApi::MessageDeliveryStatus::Error;

        // The 77 shows that ids are appended to the caller's list, which is not cleared first.
        QList<qint64> sending {77};
        f.model->getChatSendingMessages(kIdsChat, sending);
        QCOMPARE(sending, (QList<qint64> {77, ids.at(0), ids.at(1)}));
        QSignalSpy result(f.model.get(), &UserMessagesModelInterface::callbackChatSendingMessagesResult);
        f.model->requestChatSendingMessages(kIdsChat);
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().at(0).toLongLong(), kIdsChat);
        QCOMPARE(result.first().at(1).value<QList<qint64>>(), MessagesModelFixture::pick(ids, {0, 1}));
    }

    void incomingMessageBefore()
    {
        MessagesModelFixture f;
        const QList<qint64> ids = timeline(f, 500, {101, 102, 103, 104}, 103);
        // The id is both input and output. The message just before 104 is the own 103, which is
        // skipped, so the answer is 102 at index 1.
        qint64 id = ids.at(3);
        QVERIFY(f.model->getIncomingMessageIdBeforeThisMessageId(id));
        QCOMPARE(id, ids.at(1));
        // When there is no earlier incoming message, or the id is unknown, the call returns false
        // and leaves the id as it was.
        id = ids.at(0);
        QVERIFY(!f.model->getIncomingMessageIdBeforeThisMessageId(id));
        QCOMPARE(id, ids.at(0));
        id = 9999;
        QVERIFY(!f.model->getIncomingMessageIdBeforeThisMessageId(id));
        QCOMPARE(id, qint64(9999));
    }

    void firstUnreadFromTheStorage()
    {
        MessagesModelFixture f;
        const QList<qint64> ids = timeline(f, 500, {101, 102, 103});
        QSignalSpy result(f.model.get(), &UserMessagesModelInterface::callbackChatFirstUnreadMessageResult);
        QCOMPARE(f.model->getChatFirstUnreadMessage(kIdsChat), ids.at(0));
        QList<qint64> read;
        // Reading up to server id 102 covers 101 and 102, which leaves 103 at index 2 as the first
        // unread.
        QVERIFY(
            f.storage->updateReadStatusWithReadPtr(kIdsChat, f.peerHash(), 102, read, CoreApi::MessageType::Incoming));
        f.model->requestChatFirstUnreadMessage(kIdsChat);
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().at(1).toLongLong(), ids.at(2));
        QCOMPARE(f.model->getChatFirstUnreadMessage(6), qint64(0));
    }

    // Answered at once from what the chats model and the storage know, else fetched.
    void firstUnreadWithItsContinuation_data()
    {
        QTest::addColumn<qint64>("serverIdOfChat");
        QTest::addColumn<QList<qint64>>("serverIds");
        QTest::addColumn<qint64>("ownServerId");
        QTest::addColumn<qint64>("lastRead");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("index");
        const QList<qint64> five {101, 102, 103, 104, 105};
        QTest::newRow("no chat on the server") << qint64(0) << five << qint64(0) << qint64(0) << 2 << -1;
        QTest::newRow("nothing read yet") << qint64(500) << five << qint64(0) << qint64(0) << 0 << 0;
        QTest::newRow("nothing at all") << qint64(500) << QList<qint64>() << qint64(0) << qint64(0) << 1 << -1;
        QTest::newRow("the last message is the last read")
            << qint64(500) << five << qint64(0) << qint64(105) << 1 << -1;
        // The last read id is 102, so 103 is looked for and found at index 2.
        QTest::newRow("the next message is stored") << qint64(500) << five << qint64(0) << qint64(102) << 0 << 2;
        // Own messages are never unread: the server is asked for the message after it.
        QTest::newRow("the next message is own") << qint64(500) << five << qint64(103) << qint64(102) << -1 << -1;
    }

    void firstUnreadWithItsContinuation()
    {
        QFETCH(qint64, serverIdOfChat);
        QFETCH(QList<qint64>, serverIds);
        QFETCH(qint64, ownServerId);
        QFETCH(qint64, lastRead);
        QFETCH(int, result);
        QFETCH(int, index);
        MessagesModelFixture f;
        const QList<qint64> ids = timeline(f, serverIdOfChat, serverIds, ownServerId);
        f.chats->chat(kIdsChat)->lastReadMessageId = lastRead;
        f.chats->chat(kIdsChat)->firstMessages.firstMessageId = 50;
        f.api->nextOpaque = 300;
        FirstUnreadRecorder first;
        f.model->requestChatFirstUnreadMessageV2(kIdsChat, first.delegate());
        if (result >= 0) {
            QCOMPARE(first.got, QList<FirstUnread> {std::make_tuple(result, kIdsChat, index >= 0 ? ids.at(index) : 0)});
            QVERIFY(f.api->pageRequests().isEmpty());
            return;
        }
        QVERIFY(first.got.isEmpty());
        QCOMPARE(f.api->pageRequests().size(), 1);
        const CoreApi::ApiV2::GetChatMessagesRequestParams params = f.api->pageRequests().first();
        QCOMPARE(pagerequest::requestId(params), quint64(300));
        QCOMPARE(pagerequest::chatIdOnServer(params), serverIdOfChat);
        // The fetch starts right after the last read message, at 103 in the one row that gets
        // here, and asks for a single message.
        QCOMPARE(pagerequest::fromServerMessageId(params), lastRead + 1);
        QCOMPARE(pagerequest::fromMessageId(params), qint64(-1));
        QCOMPARE(int(pagerequest::serverCount(params)), 1);
        QCOMPARE(pagerequest::serverOffset(params), 0);
        QCOMPARE(int(pagerequest::count(params)), 1);
        QCOMPARE(pagerequest::firstMessageId(params), qint64(50));
    }

    // The message after the last read one is the user's own, so one message is fetched.
    void firstUnreadFetched_data()
    {
        QTest::addColumn<int>("apiResult");
        QTest::addColumn<QList<qint64>>("fetched");
        QTest::addColumn<int>("result");
        QTest::addColumn<qint64>("expectedServerId");
        // Storage was never told that anything was read, so on a time-out the answer falls back to
        // 101, although the chats model has 102 as last read.
        QTest::newRow("time-out") << int(ApiResult::ConnectionError) << QList<qint64>() << 3 << qint64(101);
        QTest::newRow("nothing after it") << int(ApiResult::Success) << QList<qint64>() << 1 << qint64(0);
        QTest::newRow("fetched and stored") << int(ApiResult::Success) << QList<qint64> {104, 105} << 0 << qint64(104);
        // Message 102 is in storage already, so the fetch brings nothing new: the result is 4 and
        // no id is given.
        QTest::newRow("fetched, stored before") << int(ApiResult::Success) << QList<qint64> {102} << 4 << qint64(0);
        QTest::newRow("failed") << int(ApiResult::Error) << QList<qint64>() << 4 << qint64(0);
    }

    void firstUnreadFetched()
    {
        QFETCH(int, apiResult);
        QFETCH(QList<qint64>, fetched);
        QFETCH(int, result);
        QFETCH(qint64, expectedServerId);
        MessagesModelFixture f;
        timeline(f, 500, {101, 102, 103}, 103);
        f.chats->chat(kIdsChat)->lastReadMessageId = 102;
        FirstUnreadRecorder first;
        f.model->requestChatFirstUnreadMessageV2(kIdsChat, first.delegate());
        QCOMPARE(f.api->pageRequests().size(), 1);
        QList<CoreApi::ApiV2::DownloadedMessage> answer;
        for (const qint64 serverId : fetched)
            answer.append(f.fetched(serverId));
        f.api->answerPage(pagerequest::requestId(f.api->pageRequests().first()), ApiResult(apiResult), answer);
        QCOMPARE(first.got.size(), 1);
        qint64 expectedId = 0;
        if (expectedServerId != 0) {
            // The lookup has to follow the answer, because message 104 has no local id until the
            // model has stored it.
            const auto message = f.storage->getChatMessageByServerMessageId(kIdsChat, expectedServerId);
            QVERIFY(message);
            expectedId = message->id;
        }
        QCOMPARE(first.got.first(), std::make_tuple(result, kIdsChat, expectedId));
        // Only the first fetched message is taken.
        QCOMPARE(f.rows(QStringLiteral("Messages")), qint64(result == 0 ? 4 : 3));
    }
};

ZORBEL_TEST(TstMessagesModelIds)

#include "tst_messages_model_ids.moc"
