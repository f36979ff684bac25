#include "chats_model_fixture.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>

using namespace chats_model_test;
using Ids = QList<qint64>;

namespace {

using ChatChange = std::function<bool(ChatsModel &, qint64)>;

// A group chat stored with these counters; the model started over it.
struct CountersFixture : ChatsModelFixture
{
    CountersFixture(int unread, int mentions, const Ids &mentionIds, bool hidden = false)
    {
        ChatsLocalStorageInterface::ChatInfo info;
        info.hidden = hidden;
        chatId = addGroup(20, {member(kMyId), member(kAlice)}, info);
        ready = chatId != 0 && chats().updateUnreadMessagesCount(chatId, unread)
            && chats().updateUnreadMentionsCount(chatId, mentions, mentionIds) && start();
        if (ready)
            spy = std::make_unique<QSignalSpy>(model.get(), &ChatsModelInterface::callbackChatUnreadChanged);
    }

    int unread()
    {
        int count = -100;
        model->getChatUnreadMessageCount(chatId, count);
        return count;
    }

    int mentions()
    {
        int count = -100;
        model->getChatUnreadMentionCount(chatId, count);
        return count;
    }

    Ids mentionIds() { return model->getChatById(chatId)->unreadMentionMessageIds; }

    qint64 chatId = 0;
    bool ready = false;
    std::unique_ptr<QSignalSpy> spy;
};

} // namespace

Q_DECLARE_METATYPE(ChatChange)

class TstChatsModelCounters : public QObject
{
    Q_OBJECT

private slots:
    // Every row starts from 3 unread and 2 mentions (messages 7 and 8).
    void setUnreadWritesBothCountersAndSignalsOnce_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<Ids>("ids");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("wantUnread");
        QTest::addColumn<int>("wantMentions");
        QTest::addColumn<Ids>("wantIds");
        QTest::addColumn<int>("signalCount");

        QTest::newRow("nothing unread takes the mentions along")
            << false << 0 << 5 << Ids {11, 12} << true << 0 << 0 << Ids {11, 12} << 1;
        QTest::newRow("mentions -1 stay as they are")
            << false << 4 << -1 << Ids {11} << true << 4 << 2 << Ids {7, 8} << 1;
        QTest::newRow("both change") << false << 5 << 3 << Ids {9} << true << 5 << 3 << Ids {9} << 1;
        QTest::newRow("the same counts change nothing")
            << false << 3 << 2 << Ids {99} << true << 3 << 2 << Ids {7, 8} << 0;
        QTest::newRow("hidden chat refused") << true << 0 << 0 << Ids {} << false << 3 << 2 << Ids {7, 8} << 0;
    }

    void setUnreadWritesBothCountersAndSignalsOnce()
    {
        QFETCH(bool, hidden);
        QFETCH(int, unread);
        QFETCH(int, mentions);
        QFETCH(Ids, ids);
        QFETCH(bool, result);
        QFETCH(int, wantUnread);
        QFETCH(int, wantMentions);
        QFETCH(Ids, wantIds);
        QFETCH(int, signalCount);

        CountersFixture f(3, 2, {7, 8}, hidden);
        QVERIFY(f.ready);
        QCOMPARE(f.model->setChatUnreadMessages(f.chatId, unread, mentions, ids), result);
        QCOMPARE(f.unread(), wantUnread);
        QCOMPARE(f.mentions(), wantMentions);
        QCOMPARE(f.mentionIds(), wantIds);
        QCOMPARE(f.spy->count(), signalCount);
        const _Chat stored = f.stored(f.chatId);
        QCOMPARE(stored.unreadMessagesCount, wantUnread);
        QCOMPARE(stored.unreadMentionsCount, wantMentions);
        QCOMPARE(stored.unreadMentionMessageIds, wantIds);
    }

    void changeUnreadNeverGoesBelowZero_data()
    {
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<int>("deltaUnread");
        QTest::addColumn<int>("deltaMentions");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("wantUnread");
        QTest::addColumn<int>("wantMentions");
        QTest::addColumn<int>("signalCount");

        QTest::newRow("-10 on 3 and 2: nothing unread, no mention")
            << 3 << 2 << false << -10 << 0 << true << 0 << 0 << 1;
        QTest::newRow("both up") << 3 << 2 << false << 2 << 1 << true << 5 << 3 << 1;
        QTest::newRow("mentions unchanged") << 3 << 2 << false << 1 << 0 << true << 4 << 2 << 1;
        QTest::newRow("mentions below zero") << 3 << 2 << false << 0 << -5 << true << 3 << 0 << 1;
        QTest::newRow("negative stored counts start from zero") << -4 << -1 << false << 1 << 0 << true << 1 << 0 << 1;
        QTest::newRow("hidden chat refused") << 3 << 2 << true << 1 << 1 << false << 3 << 2 << 0;
    }

    void changeUnreadNeverGoesBelowZero()
    {
        QFETCH(int, unread);
        QFETCH(int, mentions);
        QFETCH(bool, hidden);
        QFETCH(int, deltaUnread);
        QFETCH(int, deltaMentions);
        QFETCH(bool, result);
        QFETCH(int, wantUnread);
        QFETCH(int, wantMentions);
        QFETCH(int, signalCount);

        CountersFixture f(unread, mentions, {7, 8}, hidden);
        QVERIFY(f.ready);
        QCOMPARE(f.model->changeChatUnreadMessages(f.chatId, deltaUnread, deltaMentions), result);
        QCOMPARE(f.unread(), wantUnread);
        QCOMPARE(f.mentions(), wantMentions);
        QCOMPARE(f.spy->count(), signalCount);
        QCOMPARE(f.stored(f.chatId).unreadMessagesCount, result ? wantUnread : unread);
        QVERIFY(!f.model->changeChatUnreadMessages(f.chatId + 1, 1, 1));
    }

    void changeMentionsMovesTheCountAlone_data()
    {
        QTest::addColumn<int>("mentions");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("wantMentions");
        QTest::addColumn<Ids>("wantIds");

        QTest::newRow("-5 on 2: none left, no id left") << 2 << false << -5 << 0 << Ids {};
        QTest::newRow("one more") << 2 << false << 1 << 3 << Ids {7, 8};
        QTest::newRow("hidden chats too") << 2 << true << 1 << 3 << Ids {7, 8};
        QTest::newRow("negative stored count starts from zero") << -3 << false << 1 << 1 << Ids {};
    }

    void changeMentionsMovesTheCountAlone()
    {
        QFETCH(int, mentions);
        QFETCH(bool, hidden);
        QFETCH(int, delta);
        QFETCH(int, wantMentions);
        QFETCH(Ids, wantIds);

        CountersFixture f(3, mentions, {7, 8}, hidden);
        QVERIFY(f.ready);
        QVERIFY(f.model->changeChatUnreadMentions(f.chatId, delta));
        QCOMPARE(f.mentions(), wantMentions);
        QCOMPARE(f.mentionIds(), wantIds);
        QCOMPARE(f.unread(), 3);
        QCOMPARE(f.spy->count(), 1);
        QCOMPARE(f.stored(f.chatId).unreadMentionsCount, wantMentions);
        QCOMPARE(f.stored(f.chatId).unreadMentionMessageIds, wantIds);
    }

    void mentionListKeepsEveryEntryAndTheOldestFirst()
    {
        CountersFixture f(3, 1, {7});
        QVERIFY(f.ready);
        QVERIFY(f.model->addMentionedMessageToUnreadList(f.chatId, 9));
        QVERIFY(f.model->addMentionedMessageToUnreadList(f.chatId, 9));
        QCOMPARE(f.stored(f.chatId).unreadMentionMessageIds, (Ids {7, 9, 9}));
        QCOMPARE(f.model->getChatFirstUnreadMentionServerMessageId(f.chatId), qint64(7));

        QVERIFY(f.model->removeMentionedMessageFromUnreadList(f.chatId, 9));
        QCOMPARE(f.stored(f.chatId).unreadMentionMessageIds, Ids {7});
        QVERIFY(!f.model->removeMentionedMessageFromUnreadList(f.chatId, 9));
        QVERIFY(f.model->removeMentionedMessageFromUnreadList(f.chatId, 7));
        QCOMPARE(f.model->getChatFirstUnreadMentionServerMessageId(f.chatId), qint64(0));
        QCOMPARE(f.stored(f.chatId).unreadMentionsCount, 1);
        QCOMPARE(f.spy->count(), 0);
        QVERIFY(!f.model->addMentionedMessageToUnreadList(f.chatId + 1, 9));
    }

    void totalUnreadCountsShownChatsThatAreNotMuted()
    {
        ChatsModelFixture f;
        ChatsLocalStorageInterface::ChatInfo hidden;
        hidden.hidden = true;
        const qint64 plain = f.addGroup(20, {member(kMyId)});
        const qint64 muted = f.addGroup(21, {member(kMyId)});
        const qint64 hiddenChat = f.addGroup(22, {member(kMyId)}, hidden);
        const qint64 negative = f.addGroup(23, {member(kMyId)});
        const qint64 own = f.addSingle(kMyId);
        QVERIFY(f.chats().updateUnreadMessagesCount(plain, 2) && f.chats().updateUnreadMessagesCount(muted, 7)
                && f.chats().updateChatMuted(muted, true) && f.chats().updateUnreadMessagesCount(hiddenChat, 5)
                && f.chats().updateUnreadMessagesCount(negative, -4) && f.chats().updateUnreadMessagesCount(own, 1));
        QVERIFY(f.start());
        // Temporary chats are purged at start; one opened since counts.
        auto temporary = std::make_shared<_Chat>();
        temporary->id = 900;
        temporary->type = CoreApi::Group;
        temporary->idOnServer = 90;
        temporary->temporary = true;
        temporary->unreadMessagesCount = 3;
        f.model->appendChat(temporary);

        QCOMPARE(f.model->getTotalUnreadMessagesCount(), 2 + 1 + 3);
    }

    // Each row makes one column refuse its writes; the record keeps what is stored.
    void failedWriteAnswersFalseAndKeepsTheRecord_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<ChatChange>("change");
        QTest::addColumn<ChatChange>("unchanged");

        QTest::newRow("unread count") << QStringLiteral("unreadMessagesCount")
                                      << ChatChange([](ChatsModel &m, qint64 id) {
                                             return m.setChatUnreadMessages(id, 9, -1, {});
                                         })
                                      << ChatChange([](ChatsModel &m, qint64 id) {
                                             int count = 0;
                                             m.getChatUnreadMessageCount(id, count);
                                             return count == 3;
                                         });
        QTest::newRow("mention count") << QStringLiteral(
            "unreadMentionsCount") << ChatChange([](ChatsModel &m, qint64 id) {
            return m.setChatUnreadMessages(id, 3, 5, {1});
        }) << ChatChange([](ChatsModel &m, qint64 id) { return m.getChatFirstUnreadMentionServerMessageId(id) == 7; });
        QTest::newRow("mention count by a change")
            << QStringLiteral("unreadMentionsCount")
            << ChatChange([](ChatsModel &m, qint64 id) { return m.changeChatUnreadMentions(id, 1); })
            << ChatChange([](ChatsModel &m, qint64 id) {
                   int count = 0;
                   m.getChatUnreadMentionCount(id, count);
                   return count == 2;
               });
        QTest::newRow("draft") << QStringLiteral("draft") << ChatChange([](ChatsModel &m, qint64 id) {
            return m.setChatDraftV2(id, {QStringLiteral("lost"), 0, 0, {}});
        }) << ChatChange([](ChatsModel &m, qint64 id) {
            CoreApi::ChatDraftV2 draft;
            m.getChatDraftV2(id, draft);
            return draft.text.isEmpty();
        });
        QTest::newRow("mute") << QStringLiteral("options")
                              << ChatChange([](ChatsModel &m, qint64 id) { return m.setChatMuted(id, true); })
                              << ChatChange([](ChatsModel &m, qint64 id) {
                                     bool muted = true;
                                     m.getChatMuted(id, muted);
                                     return !muted;
                                 });
        QTest::newRow("missed calls") << QStringLiteral("missedCallsCount") << ChatChange([](ChatsModel &m, qint64 id) {
            return m.setChatMissedCalls(id, 4);
        }) << ChatChange([](ChatsModel &m, qint64 id) {
            int count = -1;
            m.getChatMissedCallsCount(id, count);
            return count == 0;
        });
        QTest::newRow("sender display name")
            << QStringLiteral("senderDisplayName")
            << ChatChange([](ChatsModel &m, qint64 id) { return m.setChatSenderDisplayName(id, QStringLiteral("me")); })
            << ChatChange([](ChatsModel &m, qint64 id) { return m.getSenderDisplayName(id).isEmpty(); });
    }

    void failedWriteAnswersFalseAndKeepsTheRecord()
    {
        QFETCH(QString, column);
        QFETCH(ChatChange, change);
        QFETCH(ChatChange, unchanged);

        CountersFixture f(3, 2, {7, 8});
        QVERIFY(f.ready);
        QVERIFY(f.run(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF ") + column
                      + QStringLiteral(" ON Chats BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        QSignalSpy drafts(f.model.get(), &ChatsModelInterface::callbackChatDraftChanged);
        QSignalSpy mutes(f.model.get(), &ChatsModelInterface::callbackChatMuteChanged);

        QVERIFY(!change(*f.model, f.chatId));
        QVERIFY(unchanged(*f.model, f.chatId));
        QCOMPARE(f.spy->count() + drafts.count() + mutes.count(), 0);
        QCOMPARE(f.groupChats->log.calls().size(), 0);
        QCOMPARE(f.serviceMessages->log.calls().size(), 0);
    }
};

ZORBEL_TEST(TstChatsModelCounters)
#include "tst_chats_model_counters.moc"
