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

const QString kFoundAlicePassword = QStringLiteral("alice writes to strangers");
const QString kFoundBobPassword = QStringLiteral("bob is found by search");
const QString kHello = QStringLiteral("Hello from someone you do not know yet");
// The search's answer for a user the server has and the local list does not.
constexpr int kFound = 1;

} // namespace

// alice finds bob by the server's search and writes to him without adding him to her contacts.
// Her chat with him bears his name from the start, and still does after her restart, while he
// stays out of her contact list all along. The steps build on each other and run in order.
class TstFoundUserChat : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    // The name the client shows for its chat, empty while it has none.
    static QString nameOf(E2eClient &client, qint64 chatId)
    {
        for (const QJsonValue &chat : run(client, op("chats")).value(QStringLiteral("chats")).toArray()) {
            if (int64(chat.toObject(), "id") == chatId)
                return chat.toObject().value(QStringLiteral("name")).toString();
        }
        return QString();
    }

    static QJsonArray contactLoginsOf(E2eClient &client)
    {
        return run(client, op("contacts")).value(QStringLiteral("contacts")).toArray();
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        QVERIFY(startClient(*alice_));
        QVERIFY(startClient(*bob_));
        QCOMPARE(alice_->signUp(QStringLiteral("alice"), kFoundAlicePassword, kStallMs), 0);
        QCOMPARE(bob_->signUp(QStringLiteral("bob"), kFoundBobPassword, kStallMs), 0);
    }

    void cleanupTestCase() { stopAll(); }

    void aliceWritesToTheUserSheFound()
    {
        const QJsonObject found = run(
            *alice_,
            op("add_contact", {{QStringLiteral("login"), QStringLiteral("bob")}, {QStringLiteral("add"), false}}));
        QCOMPARE(found.value(QStringLiteral("result")).toInt(-1), kFound);
        const qint64 bob = int64(found, "contact");
        aliceChat_ = int64(run(*alice_, op("open_chat", {{QStringLiteral("contact"), double(bob)}})), "chat");
        QVERIFY(aliceChat_ != 0);
        QCOMPARE(nameOf(*alice_, aliceChat_), QStringLiteral("bob"));
        QVERIFY(!contactLoginsOf(*alice_).contains(QStringLiteral("bob")));

        const QJsonObject sent = run(
            *alice_, op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), kHello}}));
        QVERIFY(!sent.isEmpty());
        const QJsonObject received = bob_->takeMessage(true, kStallMs);
        QCOMPARE(received.value(QStringLiteral("text")).toString(), kHello);
    }

    void herChatKeepsHisNameAfterHerRestart()
    {
        QVERIFY(alice_->quit());
        QVERIFY(startClient(*alice_));
        QCOMPARE(nameOf(*alice_, aliceChat_), QStringLiteral("bob"));
        QVERIFY(!contactLoginsOf(*alice_).contains(QStringLiteral("bob")));
        // The text she sent is still hers in that chat.
        const QJsonArray stored = alice_->list(aliceChat_);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).toObject().value(QStringLiteral("text")).toString(), kHello);
    }
};

ZORBEL_TEST(TstFoundUserChat)
#include "tst_found_user_chat.moc"
