#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QtTest>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

// bob's chat with alice is made at his side by her first text, and only then asks the service for
// its id. bob deletes it for both at once, while the service still keeps that answer back: the
// deletion waits for the id, and alice's chat goes once it came. bob does not get the chat back.
class TstSingleChatDeletedAtOnce : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    // How many answers to that request code the service keeps back.
    int heldAnswers(int code)
    {
        int count = 0;
        for (const QJsonValue &held : service(op("groups_state")).value(QStringLiteral("held")).toArray())
            count += held.toObject().value(QStringLiteral("code")).toInt() == code ? 1 : 0;
        return count;
    }

    static bool lists(E2eClient &client, qint64 chatId)
    {
        for (const QJsonValue &chat : run(client, op("chats")).value(QStringLiteral("chats")).toArray()) {
            if (int64(chat.toObject(), "id") == chatId)
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        QVERIFY(signUpBoth());
    }

    void cleanupTestCase() { stopAll(); }

    void aChatDeletedForBothBeforeItsIdCameGoesAtThePartner()
    {
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY(aliceChat_ != 0);
        // bob's ask for the chat's id is answered, and its answer kept back.
        QVERIFY(!service(op("stateful", {{QStringLiteral("late"), QJsonObject {{QStringLiteral("0x0B2E"), 1}}}}))
                     .isEmpty());
        QVERIFY(
            !run(*alice_,
                 op("send",
                    {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), QStringLiteral("hello")}}))
                 .isEmpty());
        bobChat_ = qint64(bob_->takeMessage(true, kStallMs).value(QStringLiteral("chat")).toDouble());
        QVERIFY(bobChat_ != 0);
        QTRY_COMPARE_WITH_TIMEOUT(heldAnswers(0x0B2E), 1, kStallMs);

        const QJsonObject deleted = run(*bob_, op("delete_chat", {{QStringLiteral("chat"), double(bobChat_)}}));
        QCOMPARE(deleted.value(QStringLiteral("result")).toInt(-1), 0);
        QVERIFY(!lists(*bob_, bobChat_));
        alice_->discardEvents();
        QVERIFY(!service(op("release", {{QStringLiteral("code"), QStringLiteral("0x0B2E")}})).isEmpty());

        QVERIFY(!alice_->takeEvent(QStringLiteral("chat_deleted"), kStallMs).isEmpty());
        QVERIFY(!lists(*alice_, aliceChat_));
        QCOMPARE(heldAnswers(0x0B2E), 0);
        QVERIFY(service(op("groups_state")).value(QStringLiteral("single_chats")).toArray().isEmpty());
        // The id that came made no chat again at bob's.
        QVERIFY(!lists(*bob_, bobChat_));
    }
};

ZORBEL_TEST(TstSingleChatDeletedAtOnce)
#include "tst_single_chat_deleted_at_once.moc"
