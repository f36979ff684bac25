/*
 * Drives the removal and clearing of alice's messages on the shared ChatsSession and checks what
 * remains of messages, drafts, calls and counters. The session and its chats API are fetched once
 * in initTestCase. The slots then act through remove, setDraft or onCore, since the API is called
 * on the core's thread, and compare the captured results on the test thread. They share one
 * session, so each seeds the messages and call ids it needs, and the slot that empties the group
 * comes last, as Qt Test runs slots in declaration order.
 */
#include "test_registry.h"
#include "tst_chats_events_support.h"

#include "core/models/chats/chatsmodel.h"

#include <QtTest>

using CoreApi::ChatDraftV2;
using CoreApi::MessageRemoveResultStruct;
using CoreApi::RemoveChatMessagesResult;
using zorbel::test::ChatsSession;

namespace {

// What one removal call answered. The defaults differ from a good answer: a delegate that never
// ran shows as 0 answers with ChatNotFound, not as Ok with an empty list.
struct Removal
{
    // Counted rather than flagged, so that a second answer to the same call would show as 2.
    int answers = 0;
    RemoveChatMessagesResult result = RemoveChatMessagesResult::ChatNotFound;
    QList<MessageRemoveResultStruct> results;
};

// Ids no message of these tests reaches.
QList<qint64> unknownIds(int count)
{
    // Consecutive from 900000000: a count of 3 gives 900000000, 900000001 and 900000002. Equal
    // counts give equal lists, which lets the draft test name the same unknown id in the draft and
    // in the removal.
    QList<qint64> ids;
    for (int i = 0; i < count; ++i)
        ids << 900000000 + i;
    return ids;
}

// Keeps the order of the answers, so one comparison checks the ids, their results and their order
// together.
QList<QPair<qint64, int>> pairsOf(const QList<MessageRemoveResultStruct> &results)
{
    QList<QPair<qint64, int>> pairs;
    for (const MessageRemoveResultStruct &each : results)
        pairs << qMakePair(each.messageId, each.result);
    return pairs;
}

} // namespace

// Removing chosen messages and clearing a chat through alice's chats API, with the call history,
// the draft and the counters that go with them.
class TstChatsRemoval : public QObject
{
    Q_OBJECT

private slots:
    // When a check fails here, Qt Test runs none of the test slots, so they use session_ and
    // chats_ without looking for null.
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        chats_ = session_->chats();
    }

    void theListIsCheckedBeforeTheChat_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("knownChat");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("results");
        QTest::newRow("100 ids") << 100 << true << int(RemoveChatMessagesResult::Ok) << 100;
        // Both faults at once: the answer is TooManyMessages and not ChatNotFound, which shows
        // that the length is looked at first. The last row but one has a short list, and there the
        // unknown chat is reported.
        QTest::newRow("101 ids of an unknown chat")
            << 101 << false << int(RemoveChatMessagesResult::TooManyMessages) << 0;
        QTest::newRow("101 ids of a known chat") << 101 << true << int(RemoveChatMessagesResult::TooManyMessages) << 0;
        QTest::newRow("one id of an unknown chat") << 1 << false << int(RemoveChatMessagesResult::ChatNotFound) << 0;
        // An empty list is accepted and gives an empty result list; it is not an error.
        QTest::newRow("no ids") << 0 << true << int(RemoveChatMessagesResult::Ok) << 0;
    }

    void theListIsCheckedBeforeTheChat()
    {
        QFETCH(int, count);
        QFETCH(bool, knownChat);
        QFETCH(int, result);
        QFETCH(int, results);
        // The rows of 100 and 101 ids sit on either side of this limit, so it is pinned first;
        // with another limit they would no longer test the boundary.
        int max = 0;
        session_->onCore([&] { max = chats_->getRemoveChatMessagesMax(); });
        QCOMPARE(max, 100);
        const Removal removal = remove(knownChat ? session_->aliceChat() : 987654321, unknownIds(count));
        // Read straight after the call without waiting: the answer has to come within
        // removeChatMessages, exactly once.
        QCOMPARE(removal.answers, 1);
        QCOMPARE(int(removal.result), result);
        QCOMPARE(removal.results.size(), results);
        // Unknown ids do not fail the whole request. With 100 of them the call is still Ok, and
        // each id gets its own result 2.
        for (const MessageRemoveResultStruct &each : removal.results)
            QCOMPARE(each.result, 2);
    }

    void anIdOfAnotherChatIsLeftAlone()
    {
        const qint64 first = zorbel::test::bobSends(*session_, QStringLiteral("Remove me"));
        const qint64 second = zorbel::test::bobSends(*session_, QStringLiteral("Remove me too"));
        const ChatsSession::Sent note = session_->sendText(session_->privateChat(), QStringLiteral("Keep this note"));
        // An unanswered sendText leaves messageId at -1, so the note is checked with > 0 where !=
        // 0 would let it through.
        QVERIFY(first != 0 && second != 0 && note.messageId > 0);

        const Removal removal = remove(session_->aliceChat(), {first, note.messageId, second});
        QCOMPARE(int(removal.result), int(RemoveChatMessagesResult::Ok));
        // The foreign id stands between two good ones: its 2 must not stop the removal of the
        // second message, and the results must keep the order of the request.
        const QList<QPair<qint64, int>> expected {{first, 0}, {note.messageId, 2}, {second, 0}};
        QCOMPARE(pairsOf(removal.results), expected);
        const QList<qint64> left = session_->messagesOf(session_->aliceChat());
        QVERIFY(!left.contains(first) && !left.contains(second));
        QVERIFY(session_->messagesOf(session_->privateChat()).contains(note.messageId));
    }

    // Three removals against one chat's draft: from another chat, of an unknown id, and of the
    // answered message itself. Only the last may change the draft.
    void theDraftLosesItsReplyOnlyWithItsMessage()
    {
        const qint64 chat = session_->aliceChat();
        const qint64 answered = zorbel::test::bobSends(*session_, QStringLiteral("What do you think?"));
        QVERIFY(answered != 0);
        const ChatDraftV2 reply {QStringLiteral("I think"), 1, answered, QByteArray()};
        QVERIFY(setDraft(chat, reply));

        // Named in another chat's removal, the message stays, and so does the reply.
        const Removal elsewhere = remove(session_->privateChat(), {answered});
        QCOMPARE(pairsOf(elsewhere.results), (QList<QPair<qint64, int>> {{answered, 2}}));
        QCOMPARE(draftOf(chat), reply);
        // A draft of the chat that names a message the removal did not take keeps it too.
        const ChatDraftV2 foreign {QStringLiteral("I think"), 1, unknownIds(1).first(), QByteArray()};
        QVERIFY(setDraft(chat, foreign));
        const Removal unknown = remove(chat, unknownIds(1));
        QCOMPARE(pairsOf(unknown.results), (QList<QPair<qint64, int>> {{unknownIds(1).first(), 2}}));
        QCOMPARE(draftOf(chat), foreign);

        // The previous step replaced the draft, so the reply to bob's message is stored again
        // before that message is removed.
        QVERIFY(setDraft(chat, reply));
        const Removal removed = remove(chat, {answered});
        QCOMPARE(pairsOf(removed.results), (QList<QPair<qint64, int>> {{answered, 0}}));
        // The typed text survives. Only the two reply fields go back to 0, from 1 and the id of
        // the answered message.
        QCOMPARE(draftOf(chat), (ChatDraftV2 {QStringLiteral("I think"), 0, 0, QByteArray()}));
    }

    void aMissedCallNoticeTakesItsCallAlong()
    {
        const QString callId = QStringLiteral("removed-call-0001");
        const QString keptId = QStringLiteral("kept-call-0002");
        QVERIFY(zorbel::test::seedCall(*session_, session_->aliceChat(), callId, CoreApi::CallResult::IncomingMissed)
                != 0);
        QVERIFY(zorbel::test::seedCall(*session_, session_->aliceChat(), keptId, CoreApi::CallResult::IncomingMissed)
                != 0);
        const qint64 notice = zorbel::test::seedNotice(*session_, session_->aliceChat(), zorbel::test::kMissedCallKind,
                                                       zorbel::test::missedCallText(callId));
        // The same text as a plain message names no call.
        const qint64 plain = zorbel::test::bobSends(*session_, zorbel::test::missedCallText(keptId));
        QVERIFY(notice != 0 && plain != 0);

        // One request takes both messages, so the different fate of the two calls can come only
        // from the kind of the message that carried the id.
        const Removal removal = remove(session_->aliceChat(), {notice, plain});
        QCOMPARE(int(removal.result), int(RemoveChatMessagesResult::Ok));
        QVERIFY(!zorbel::test::hasCall(*session_, callId));
        QVERIFY(zorbel::test::hasCall(*session_, keptId));
    }

    // Last: it empties the group.
    void clearingLeavesTheCreationMarker()
    {
        const qint64 group = session_->group(false);
        QVERIFY2(group != 0, qPrintable(session_->groupFailure()));
        const QString callId = QStringLiteral("group-call-0001");
        // The group gets a call and a draft, and must hold at least one message, so that clearing
        // has something of each to take away and the checks below cannot pass on a group that was
        // empty already.
        QVERIFY(zorbel::test::seedCall(*session_, group, callId, CoreApi::CallResult::IncomingMissed) != 0);
        QVERIFY(setDraft(group, ChatDraftV2 {QStringLiteral("Unsent"), 0, 0, QByteArray()}));
        QVERIFY(!session_->messagesOf(group).isEmpty());
        // Read before the clearing, as the time the surviving marker must still carry afterwards.
        CoreApi::DateTimeResult created;
        session_->onCore([&] { created = chats_->getChatCreationDate(group); });
        QCOMPARE(int(created.result), int(CoreApi::APIResult::Ok));

        bool cleared = false;
        session_->onCore([&] { cleared = chats_->clearChatMessages(group); });
        QVERIFY(cleared);
        // Pages leave the marker out: it is looked for by its kind.
        QVERIFY(session_->messagesOf(group).isEmpty());
        const std::shared_ptr<UserMessagesModel> messages = session_->messagesModel();
        QList<qint64> markers;
        QDateTime markedAt;
        session_->onCore([&] {
            messages->getChatMessagesWithMimeType(group, QByteArrayLiteral("com.zorbel.service.singlechat.created"), 0,
                                                  100, markers);
            // Guards first(), which needs a non-empty list. The count itself is compared outside
            // the lambda, because a failing QCOMPARE returns only from the function it stands in.
            if (markers.size() == 1)
                messages->getMessageDateTime(markers.first(), markedAt);
        });
        QCOMPARE(markers.size(), 1);
        QCOMPARE(markedAt.toMSecsSinceEpoch(), created.value.toMSecsSinceEpoch());
        QCOMPARE(draftOf(group), ChatDraftV2());
        CoreApi::IntResult unread;
        session_->onCore([&] { unread = chats_->getChatUnreadMessageCount(group); });
        QCOMPARE(unread.value, 0);
        QVERIFY(!zorbel::test::hasCall(*session_, callId));

        // Starts as true, so the false checked below must have come from the call.
        bool unknownCleared = true;
        session_->onCore([&] { unknownCleared = chats_->clearChatMessages(987654321); });
        QVERIFY(!unknownCleared);
    }

private:
    // The delegate writes into a local through a reference. This holds only while
    // removeChatMessages answers before it returns; an answer after that would write into an
    // object that is gone.
    Removal remove(qint64 chatId, const QList<qint64> &ids)
    {
        Removal removal;
        session_->onCore([&] {
            chats_->removeChatMessages(
                chatId, ids,
                CoreApi::ChatsGeneratedInterface::RemoveChatMessagesResultDelegate::direct(
                    [&](RemoveChatMessagesResult result, const QList<MessageRemoveResultStruct> &results) {
                        ++removal.answers;
                        removal.result = result;
                        removal.results = results;
                    }));
        });
        return removal;
    }

    bool setDraft(qint64 chatId, const ChatDraftV2 &draft)
    {
        bool stored = false;
        session_->onCore([&] { stored = chats_->updateChatDraftV2Struct(chatId, draft); });
        return stored;
    }

    ChatDraftV2 draftOf(qint64 chatId) { return zorbel::test::draftOf(*session_, chatId); }

    // Not owned: the session belongs to the whole process and is not deleted here.
    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
};

ZORBEL_TEST(TstChatsRemoval)
#include "tst_chats_removal.moc"
