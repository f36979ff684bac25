#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QtTest>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

// The timeline's line that tells the user he was removed from a group, and the read status.
constexpr int kLineYouAreExcluded = 11;
constexpr qint64 kRead = 2;

} // namespace

// bob's unread counts of a group (its making's notice and three texts of alice) and of his single
// chat with alice are what they were before he quit or was killed and started again: the report of
// the chats changed since his last login counts the group's notice as he did. What he read stays
// read over the next restart.
class TstTwoClientsUnreadRestart : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    qint64 aliceGroup_ = 0;
    qint64 aliceChat_ = 0;
    qint64 bobGroup_ = 0;
    qint64 bobChat_ = 0;

    // Three texts in each chat, all taken by bob.
    bool sendTexts()
    {
        bob_->discardEvents();
        for (int text = 1; text <= 3; ++text) {
            for (const auto &[chat, prefix] : {std::pair {aliceGroup_, "group"}, std::pair {aliceChat_, "chat"}}) {
                const QJsonObject sent
                    = run(*alice_,
                          op("send",
                             {{QStringLiteral("chat"), double(chat)},
                              {QStringLiteral("text"), QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(text)}}));
                if (int64(sent, "message") == 0)
                    return false;
            }
        }
        for (int received = 0; received < 6; ++received) {
            const QJsonObject message = bob_->takeMessage(true, kStallMs);
            if (message.isEmpty()) {
                qWarning().noquote() << bob_->errorText();
                return false;
            }
            const bool group = message.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("group"));
            (group ? bobGroup_ : bobChat_) = int64(message, "chat");
        }
        return true;
    }

    // settleMs < 0: a quit; else a kill that many ms after the last text came.
    bool restartBob(int settleMs)
    {
        QTest::qWait(qMax(settleMs, 0));
        if (settleMs < 0)
            bob_->quit();
        else
            bob_->kill();
        return startClient(*bob_);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        QVERIFY(startClient(*alice_));
        QVERIFY(startClient(*bob_));
        QCOMPARE(alice_->signUp(QStringLiteral("alice"), QStringLiteral("alice's long secret"), kStallMs), 0);
        QCOMPARE(bob_->signUp(QStringLiteral("bob"), QStringLiteral("bob's long secret"), kStallMs), 0);
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY(aliceChat_ != 0);
        const QJsonObject made = run(*alice_,
                                     op("create_group",
                                        {{QStringLiteral("name"), QStringLiteral("Counted")},
                                         {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}));
        aliceGroup_ = int64(made, "chat");
        QVERIFY(aliceGroup_ != 0);
    }

    void cleanupTestCase() { stopAll(); }

    void theUnreadCountsStayOverARestart_data()
    {
        QTest::addColumn<int>("settleMs");
        QTest::newRow("quit as the texts arrive") << -1;
        QTest::newRow("killed as the texts arrive") << 0;
        QTest::newRow("killed once they settled") << 1500;
    }

    void theUnreadCountsStayOverARestart()
    {
        QFETCH(int, settleMs);
        QVERIFY(sendTexts());
        const int groupBefore = bob_->unread(bobGroup_);
        const int chatBefore = bob_->unread(bobChat_);
        // The group's notice of its making counts too, in the first round.
        QVERIFY2(groupBefore > chatBefore, qPrintable(QStringLiteral("%1 %2").arg(groupBefore).arg(chatBefore)));
        QVERIFY(restartBob(settleMs));
        // The sign-in's report of the changed chats comes within this.
        QTest::qWait(1500);
        QCOMPARE(bob_->unread(bobGroup_), groupBefore);
        QCOMPARE(bob_->unread(bobChat_), chatBefore);
    }

    // bob reads every line of both chats, the group's notice too: nothing unread after a restart.
    void whatWasReadStaysReadOverARestart()
    {
        QVERIFY(sendTexts());
        for (const qint64 chat : {bobGroup_, bobChat_}) {
            for (const QJsonValue line : bob_->list(chat)) {
                if (!line.toObject().value(QStringLiteral("incoming")).toBool())
                    continue;
                QVERIFY(
                    !run(*bob_,
                         op("mark_read", {{QStringLiteral("message"), line.toObject().value(QStringLiteral("id"))}}))
                         .isEmpty());
            }
            QCOMPARE(bob_->unread(chat), 0);
        }
        // The service has heard of the reads before the kill.
        QVERIFY(restartBob(1500));
        QTest::qWait(1500);
        QCOMPARE(bob_->unread(bobGroup_), 0);
        QCOMPARE(bob_->unread(bobChat_), 0);
    }

    // alice removes bob from the group: the line that tells him so is the chat's newest and counts
    // unread. Read, it leaves nothing unread, also over the next restart.
    void theLineOfARemovalIsReadAndStaysRead()
    {
        QVERIFY(bobGroup_ != 0);
        for (const QJsonValue line : bob_->list(bobGroup_))
            run(*bob_, op("mark_read", {{QStringLiteral("message"), line.toObject().value(QStringLiteral("id"))}}));
        QCOMPARE(bob_->unread(bobGroup_), 0);

        const QJsonObject removed = run(
            *alice_,
            op("remove_member",
               {{QStringLiteral("chat"), double(aliceGroup_)}, {QStringLiteral("login"), QStringLiteral("bob")}}));
        QCOMPARE(removed.value(QStringLiteral("result")).toInt(-1), 0);
        QJsonObject newest;
        QTRY_VERIFY_WITH_TIMEOUT(
            (newest = bob_->list(bobGroup_).last().toObject()).value(QStringLiteral("service")).toInt(-1)
                == kLineYouAreExcluded,
            kStallMs);
        QTRY_VERIFY_WITH_TIMEOUT(bob_->unread(bobGroup_) > 0, kStallMs);

        QVERIFY(
            !run(*bob_, op("mark_read", {{QStringLiteral("message"), newest.value(QStringLiteral("id"))}})).isEmpty());
        QCOMPARE(bob_->unread(bobGroup_), 0);
        QCOMPARE(int64(bob_->list(bobGroup_).last().toObject(), "status"), qint64(kRead));
        // The service has heard of the read before the kill.
        QVERIFY(restartBob(1500));
        QTest::qWait(1500);
        QCOMPARE(bob_->unread(bobGroup_), 0);
    }
};

ZORBEL_TEST(TstTwoClientsUnreadRestart)
#include "tst_two_clients_unread_restart.moc"
