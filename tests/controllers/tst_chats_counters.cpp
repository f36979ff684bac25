/*
 * Checks alice's unread counters by difference: each data row snapshots them, lets one event
 * happen, and compares a second snapshot with the first plus the row's deltas. The session is
 * shared and counts carry over between rows and tests, so absolute values mean little here. The
 * calls seeded at the start must exist before the notice rows name them. Two further tests watch
 * the database commit that stores a received text, and delete messages in a muted group while the
 * total must stand still. Core objects are reached through onCore, whose results are read right
 * after it returns.
 */
#include "test_registry.h"
#include "tst_chats_events_support.h"

#include "commit_watch.h"

#include "core/cryptocontainer/cryptocontainer.h"
#include "core/models/chats/chatsmodel.h"

#include <QtTest>

#include <atomic>

using CoreApi::CallResult;
using zorbel::test::AddedSignals;
using zorbel::test::ChatsSession;
using zorbel::test::kStallMs;

namespace {

// The call every bad notice names: a notice read leniently would be taken for its answered
// call's and left out.
const QString kAnsweredCall = QStringLiteral("call-answered-0001");
// Seeded as missed, so its notice counts as unread, where the notice of the answered call does
// not.
const QString kMissedCall = QStringLiteral("call-missed-0002");

// One snapshot: unread and mentions belong to alice's chat with bob, while total spans her chats.
struct Counters
{
    int unread = 0;
    int mentions = 0;
    int total = 0;
};

// Well-formed JSON with the answered call's id in plain sight: 2000 opening brackets matched by
// 2000 closing ones, so depth is all that sets it apart from a good notice.
QString deeplyNested()
{
    return QStringLiteral("{\"id\":\"%1\",\"x\":%2%3}")
        .arg(kAnsweredCall, QString(2000, QLatin1Char('[')), QString(2000, QLatin1Char(']')));
}

// Also well-formed and naming the answered call; 2 << 20 makes a pad of 2,097,152 characters, so
// size is the only oddity.
QString megabytes()
{
    return QStringLiteral("{\"id\":\"%1\",\"pad\":\"%2\"}").arg(kAnsweredCall, QString(2 << 20, QLatin1Char('p')));
}

} // namespace

// What alice's unread counters make of what she receives: the chat's unread and mention counts and
// the announced total, before and after each event, through her chats API.
class TstChatsCounters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        session_ = ChatsSession::instance();
        QVERIFY2(session_, qPrintable(ChatsSession::failure()));
        chats_ = session_->chats();
        added_ = std::make_unique<AddedSignals>(chats_.get());
        // Seeding returns 0 on failure. Without this record the answered notice would have no
        // answered call to match, and its row expects a delta of 0.
        QVERIFY(zorbel::test::seedCall(*session_, session_->aliceChat(), kAnsweredCall, CallResult::IncomingAnswered)
                != 0);
        QVERIFY(zorbel::test::seedCall(*session_, session_->aliceChat(), kMissedCall, CallResult::IncomingMissed) != 0);
    }

    // The numbers are changes against the snapshot taken just before the event, not final counts.
    void countsWhatAliceReceives_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<int>("total");
        // First: a read covers every earlier incoming message of the chat.
        QTest::newRow("two read through the API") << "read two" << -2 << 0 << -2;
        QTest::newRow("an unread text") << "text" << 1 << 0 << 1;
        QTest::newRow("a mention") << "mention" << 1 << 1 << 1;
        QTest::newRow("her own message") << "own" << 0 << 0 << 0;
        QTest::newRow("the notice of an answered call") << "notice:answered" << 0 << 0 << 0;
        QTest::newRow("the notice of an unanswered call") << "notice:missed" << 1 << 0 << 1;
        QTest::newRow("a notice that is no JSON") << "notice:not json" << 1 << 0 << 1;
        QTest::newRow("a notice without an id") << "notice:no id" << 1 << 0 << 1;
        QTest::newRow("a notice with a number for its id") << "notice:number id" << 1 << 0 << 1;
        QTest::newRow("a notice nested too deeply") << "notice:deep" << 1 << 0 << 1;
        QTest::newRow("a notice of megabytes") << "notice:megabytes" << 1 << 0 << 1;
        // The count is already 0 when the read comes, so it must stay there and not drop to -1.
        QTest::newRow("a read in a chat at 0") << "read at zero" << 0 << 0 << 0;
    }

    // Messages a row needs beforehand are sent before the first snapshot, the event itself after
    // it. A filled read list marks the two read rows; the others leave it empty and produce a
    // message id instead.
    void countsWhatAliceReceives()
    {
        QFETCH(QString, event);
        QFETCH(int, unread);
        QFETCH(int, mentions);
        QFETCH(int, total);
        const qint64 chat = session_->aliceChat();
        QList<qint64> read;
        if (event == QLatin1String("read two")) {
            read << zorbel::test::bobSends(*session_, QStringLiteral("Read me first"))
                 << zorbel::test::bobSends(*session_, QStringLiteral("Read me second"));
            QVERIFY(!read.contains(0));
            // Both texts must be counted before the snapshot below, or the expected -2 would start
            // from too low a number.
            QVERIFY(added_->awaitAll(read.at(1)));
        } else if (event == QLatin1String("read at zero")) {
            read << zorbel::test::bobSends(*session_, QStringLiteral("Read me at zero"));
            QVERIFY(read.first() != 0 && added_->awaitAll(read.first()));
            // The counter goes to 0 while the message itself stays unread.
            const auto chatsModel = session_->chatsModel();
            session_->onCore([&] { chatsModel->setChatUnreadMessages(chat, 0, -1, {}); });
            QCOMPARE(counters().unread, 0);
        }
        // Taken after the preparation: with two texts waiting and nothing else unread, this holds
        // 2 and the read row expects 0.
        const Counters before = counters();

        qint64 messageId = 0;
        if (event == QLatin1String("text")) {
            messageId = zorbel::test::bobSends(*session_, QStringLiteral("Are you there?"));
        } else if (event == QLatin1String("mention")) {
            messageId
                = zorbel::test::bobSends(*session_, QStringLiteral("@alice look at this"), ChatsSession::aliceLogin());
        } else if (event == QLatin1String("own")) {
            const ChatsSession::Sent sent = session_->sendText(chat, QStringLiteral("My own words"));
            QCOMPARE(int(sent.result), int(CoreApi::SendMessageResult::Ok));
            messageId = sent.messageId;
        } else if (event.startsWith(QLatin1String("notice:"))) {
            // "notice:" is 7 characters long, so "notice:deep" passes on "deep".
            messageId
                = zorbel::test::seedNotice(*session_, chat, zorbel::test::kMissedCallKind, noticeText(event.mid(7)));
        }
        // An id of 0 means a read row or a send that failed; the check for a non-empty list in the
        // other branch turns the failed send into a test failure.
        if (messageId != 0) {
            QVERIFY(added_->awaitAll(messageId));
        } else {
            QVERIFY(!read.isEmpty());
            session_->onCore([&] {
                for (const qint64 id : read)
                    chats_->setMessageReadStatus(id, true);
            });
        }
        const Counters expected {before.unread + unread, before.mentions + mentions, before.total + total};
        // Reads are counted out once their status change comes back, queued; the rest is counted
        // before it is announced.
        if (messageId == 0) {
            // The comparisons below tell what did not come.
            const bool settled = QTest::qWaitFor(
                [&] { return counters().unread == expected.unread && counters().total == expected.total; }, kStallMs);
            Q_UNUSED(settled)
        }
        const Counters after = counters();
        QCOMPARE(after.unread, expected.unread);
        QCOMPARE(after.mentions, expected.mentions);
        QCOMPARE(after.total, expected.total);
        // The total announced through the API must also agree with the one the model holds.
        QCOMPARE(after.total, modelTotal());
        if (event == QLatin1String("mention")) {
            const auto chatsModel = session_->chatsModel();
            qint64 listed = 0;
            qint64 serverId = 0;
            session_->onCore([&] {
                listed = chatsModel->getChatFirstUnreadMentionServerMessageId(chat);
                session_->messagesModel()->getMessageServerId(messageId, serverId);
            });
            // Both ids start at 0, so without this check a lookup that found nothing on either
            // side would compare equal.
            QVERIFY(serverId != 0);
            QCOMPARE(listed, serverId);
        }
    }

    // A received text, its count and the release of its download are one commit: a kill after it
    // keeps all of them, one before it none. The count is neither a commit of its own after the
    // text's nor one that ends the text's transaction before the release.
    void aReceivedTextIsCommittedWithItsCountAndRelease()
    {
        std::unique_ptr<CommitWatch> watch;
        // The watch is created and destroyed on the core, since Qt allows a database connection to
        // be used only from the thread that created it.
        session_->onCore([&] { watch = std::make_unique<CommitWatch>(session_->container()->getSqlDatabase()); });
        QVERIFY(watch && watch->isWatching());
        const int unreadBefore = counters().unread;

        const qint64 messageId = zorbel::test::bobSends(*session_, QStringLiteral("Count me with my row"));
        QVERIFY(messageId != 0 && added_->awaitAll(messageId));
        QCOMPARE(counters().unread, unreadBefore + 1);
        QList<CommitWatch::Commit> commits;
        // Copying the list and dropping the watch in one visit leaves no room for later commits to
        // slip in.
        session_->onCore([&] {
            commits = watch->commits();
            watch.reset();
        });

        QList<CommitWatch::Commit> storing;
        for (const CommitWatch::Commit &commit : commits) {
            if (commit.inserted.contains(QStringLiteral("Messages")))
                storing.append(commit);
        }
        // Exactly one commit may insert into Messages; the same one must also update Chats, for
        // the count, and delete from CachedRequests, for the release.
        QCOMPARE(storing.size(), 1);
        QVERIFY(storing.first().updated.contains(QStringLiteral("Chats")));
        QVERIFY(storing.first().deleted.contains(QStringLiteral("CachedRequests")));
    }

    // A muted chat never added to the total, so deleting its unread messages takes nothing from it.
    void deletingInAMutedChatKeepsTheTotal()
    {
        const qint64 group = session_->group(false);
        QVERIFY2(group != 0, qPrintable(session_->groupFailure()));
        // Something in the total that the deletion could wrongly take away.
        QVERIFY(zorbel::test::bobSends(*session_, QStringLiteral("Keep me unread")) != 0);
        // Two messages are deleted below, so at least 2 must be in the total for a full wrong
        // subtraction to show.
        QVERIFY(QTest::qWaitFor([&] { return counters().total >= 2; }, kStallMs));
        bool muted = false;
        session_->onCore([&] { muted = chats_->setChatMuted(group, true); });
        QVERIFY(muted);
        // Read after muting, so that whatever muting itself does to the total is already in the
        // baseline.
        const int totalBefore = counters().total;
        QList<qint64> unread;
        for (const QString &text : {QStringLiteral("Muted one"), QStringLiteral("Muted two")}) {
            // Noted before the send, because the new message is recognised by not being among
            // these.
            const QList<qint64> known = session_->messagesOf(group);
            QVERIFY(!session_->bob()
                         .command(zorbel::test::op(
                             "send",
                             {{QStringLiteral("chat"), double(session_->bobGroup())}, {QStringLiteral("text"), text}}))
                         .isEmpty());
            const qint64 id = session_->awaitNewMessage(group, known);
            QVERIFY(id != 0 && added_->awaitAll(id));
            unread << id;
        }
        // The muted group still counts its own unread messages; only the total leaves them out.
        QCOMPARE(unreadOf(group) >= 2, true);
        QCOMPARE(counters().total, totalBefore);

        // -1 stands for no answer yet: if the delegate has not run by the time onCore returns, the
        // comparison with Ok fails.
        std::atomic<int> answered {-1};
        session_->onCore([&] {
            chats_->removeChatMessages(
                group, unread,
                CoreApi::ChatsGeneratedInterface::RemoveChatMessagesResultDelegate::direct(
                    [&](CoreApi::RemoveChatMessagesResult result, const QList<CoreApi::MessageRemoveResultStruct> &) {
                        answered = int(result);
                    }));
        });
        QCOMPARE(answered.load(), int(CoreApi::RemoveChatMessagesResult::Ok));
        QCOMPARE(counters().total, totalBefore);
        QCOMPARE(counters().total, modelTotal());
        session_->onCore([&] { chats_->setChatMuted(group, false); });
    }

private:
    // Turns the part of the event after its prefix into a notice text. A kind not matched by name
    // falls through to the oversized one, which is how "megabytes" gets there.
    QString noticeText(const QString &kind) const
    {
        if (kind == QLatin1String("answered"))
            return zorbel::test::missedCallText(kAnsweredCall);
        if (kind == QLatin1String("missed"))
            return zorbel::test::missedCallText(kMissedCall);
        // Holds the right id but does not parse as JSON, so a plain text search would wrongly
        // match the answered call.
        if (kind == QLatin1String("not json"))
            return QStringLiteral("id=") + kAnsweredCall;
        // The answered call's id sits under another key, so only a lookup of "id" itself tells
        // this notice apart.
        if (kind == QLatin1String("no id"))
            return QStringLiteral("{\"call\":\"%1\"}").arg(kAnsweredCall);
        if (kind == QLatin1String("number id"))
            return QStringLiteral("{\"id\":1}");
        if (kind == QLatin1String("deep"))
            return deeplyNested();
        return megabytes();
    }

    int unreadOf(qint64 chatId) const { return zorbel::test::unreadOf(*session_, chatId); }

    // All three values are read in one visit to the core, so they describe the same moment.
    Counters counters() const
    {
        Counters now;
        session_->onCore([&] {
            now.unread = chats_->getChatUnreadMessageCount(session_->aliceChat()).value;
            now.mentions = chats_->getChatUnreadMentionCount(session_->aliceChat()).value;
            now.total = chats_->getTotalUnreadMessagesCount();
        });
        return now;
    }

    // Asks the model directly, bypassing the chats API that counters() uses, to give the
    // comparisons a second source.
    int modelTotal() const
    {
        int total = 0;
        const auto chatsModel = session_->chatsModel();
        session_->onCore([&] { total = chatsModel->getTotalUnreadMessagesCount(); });
        return total;
    }

    ChatsSession *session_ = nullptr;
    std::shared_ptr<CoreApi::ChatsGeneratedInterface> chats_;
    // Built on the raw pointer of chats_ and declared after it: members are destroyed in reverse
    // order, so this goes before that reference is released.
    std::unique_ptr<AddedSignals> added_;
};

ZORBEL_TEST(TstChatsCounters)
#include "tst_chats_counters.moc"
