#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDateTime>
#include <QJsonArray>
#include <QtTest>

#include <memory>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

const QString kAlicePassword = QStringLiteral("alice's long secret");
const QString kGroupName = QStringLiteral("Before and after");
// The statuses a text shows, as the headless client reports them.
constexpr int kUploaded = 0;
constexpr int kDelivered = 1;
constexpr int kSignedIn = 0;
constexpr int kImportFinished = 3;

} // namespace

// alice chats with bob in their chat and in a group, then signs in again on a fresh profile, as
// the desktop does after Logout: every text after that reaches the other side once, both ways, at
// its own time and with the ticks it has earned. Signed in again and again, each new device
// numbers its texts above every one an earlier device sent. The steps build on each other.
class TstTwoClientsSignInAgain : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    std::unique_ptr<E2eClient> again_;
    int profiles_ = 0;
    qint64 bobChat_ = 0;
    qint64 bobGroup_ = 0;
    // The ids of every text alice sent, from every device she was on.
    QList<qint64> aliceIds_;

    // alice's current device quits and a fresh profile signs in to her account.
    bool signInOnAFreshProfile()
    {
        E2eClient &before = again_ ? *again_ : *alice_;
        if (!before.quit())
            return false;
        again_ = std::make_unique<E2eClient>(QStringLiteral("alice-again"),
                                             root_.filePath(QStringLiteral("again-%1").arg(++profiles_)));
        if (!startClient(*again_))
            return false;
        const QJsonObject signedIn = run(
            *again_,
            op("sign_in",
               {{QStringLiteral("login"), QStringLiteral("alice")}, {QStringLiteral("password"), kAlicePassword}}));
        if (signedIn.value(QStringLiteral("result")).toInt(-1) != kSignedIn)
            return false;
        // As the desktop's import view does before it shows the main window.
        return run(*again_, op("import_account_data"), kStallMs * 2).value(QStringLiteral("state")).toInt(-1)
            == kImportFinished;
    }

    qint64 send(E2eClient &client, qint64 chat, const QString &text)
    {
        return int64(run(client, op("send", {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("text"), text}})),
                     "message");
    }

    // How many times the text is in the chat, as the client shows it.
    static int countOf(E2eClient &client, qint64 chat, const QString &text)
    {
        int count = 0;
        for (const QJsonValue &message : client.list(chat))
            count += message.toObject().value(QStringLiteral("text")).toString() == text ? 1 : 0;
        return count;
    }

    static QJsonObject shown(E2eClient &client, qint64 chat, qint64 id)
    {
        for (const QJsonValue &message : client.list(chat)) {
            if (int64(message.toObject(), "id") == id)
                return message.toObject();
        }
        return {};
    }

    // alice's text reaches bob once in that chat of his, and bob's reply reaches alice once in hers.
    void textsBothWays(qint64 aliceChat, qint64 bobChat, const QString &tag)
    {
        const QString out = QStringLiteral("alice again, %1").arg(tag);
        const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
        bob_->discardEvents();
        const qint64 id = send(*again_, aliceChat, out);
        QVERIFY(id != 0);
        aliceIds_.append(id);
        const QJsonObject reached = bob_->takeMessage(true, kStallMs, bobChat);
        QVERIFY2(!reached.isEmpty(), qPrintable(bob_->errorText()));
        QCOMPARE(reached.value(QStringLiteral("text")).toString(), out);
        QCOMPARE(countOf(*bob_, bobChat, out), 1);
        // The text stands at the service's time of its post, not at an older one; bob has not
        // read it, so it is uploaded or delivered, never read.
        const auto status = [&] { return shown(*again_, aliceChat, id).value(QStringLiteral("status")).toInt(-1); };
        QTRY_VERIFY_WITH_TIMEOUT(status() == kUploaded || status() == kDelivered, kStallMs);
        QTest::qWait(500);
        QVERIFY2(status() == kUploaded || status() == kDelivered, qPrintable(tag));
        const QJsonObject mine = shown(*again_, aliceChat, id);
        QVERIFY(int64(mine, "time_ms") >= sentAt - 5000);

        const QString back = QStringLiteral("bob back, %1").arg(tag);
        again_->discardEvents();
        QVERIFY(send(*bob_, bobChat, back) != 0);
        const QJsonObject answered = again_->takeMessage(true, kStallMs, aliceChat);
        QVERIFY2(!answered.isEmpty(), qPrintable(again_->errorText()));
        QCOMPARE(answered.value(QStringLiteral("text")).toString(), back);
        QCOMPARE(countOf(*again_, aliceChat, back), 1);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        QVERIFY(startClient(*alice_));
        QVERIFY(startClient(*bob_));
        QCOMPARE(alice_->signUp(QStringLiteral("alice"), kAlicePassword, kStallMs), 0);
        QCOMPARE(bob_->signUp(QStringLiteral("bob"), QStringLiteral("bob's long secret"), kStallMs), 0);
    }

    void cleanupTestCase()
    {
        if (again_)
            again_->stop();
        stopAll();
    }

    // Before: three texts in the chat and one in the group, each read by bob.
    void aliceChatsWithBobInTheirChatAndAGroup()
    {
        const qint64 chat = alice_->openChat(QStringLiteral("bob"));
        QVERIFY2(chat != 0, qPrintable(alice_->errorText()));
        for (int i = 1; i <= 3; ++i) {
            aliceIds_.append(send(*alice_, chat, QStringLiteral("before, %1").arg(i)));
            const QJsonObject received = bob_->takeMessage(true, kStallMs);
            QVERIFY2(!received.isEmpty(), qPrintable(bob_->errorText()));
            bobChat_ = int64(received, "chat");
            QVERIFY(
                !run(*bob_, op("mark_read", {{QStringLiteral("message"), double(int64(received, "id"))}})).isEmpty());
        }
        const QJsonObject made = run(*alice_,
                                     op("create_group",
                                        {{QStringLiteral("name"), kGroupName},
                                         {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}));
        const qint64 group = int64(made, "chat");
        QVERIFY(group != 0);
        aliceIds_.append(send(*alice_, group, QStringLiteral("before, in the group")));
        const QJsonObject intoGroup = bob_->takeMessage(true, kStallMs);
        QCOMPARE(intoGroup.value(QStringLiteral("text")).toString(), QStringLiteral("before, in the group"));
        bobGroup_ = int64(intoGroup, "chat");
        QVERIFY(bobGroup_ != bobChat_);
        QVERIFY(!run(*bob_, op("mark_read", {{QStringLiteral("message"), double(int64(intoGroup, "id"))}})).isEmpty());
    }

    void afterSigningInAgainTextsGoBothWaysOnceInTheChat()
    {
        QVERIFY(signInOnAFreshProfile());
        const qint64 chat = again_->openChat(QStringLiteral("bob"));
        QVERIFY2(chat != 0, qPrintable(again_->errorText()));
        textsBothWays(chat, bobChat_, QStringLiteral("in the chat"));
    }

    // The new device meets the group by bob's text into it, then writes there itself.
    void andInTheGroup()
    {
        again_->discardEvents();
        QVERIFY(send(*bob_, bobGroup_, QStringLiteral("bob in the group")) != 0);
        const QJsonObject met = again_->takeMessage(true, kStallMs);
        QVERIFY2(!met.isEmpty(), qPrintable(again_->errorText()));
        QCOMPARE(met.value(QStringLiteral("text")).toString(), QStringLiteral("bob in the group"));
        textsBothWays(int64(met, "chat"), bobGroup_, QStringLiteral("in the group"));
    }

    // Every new device numbers its texts above the ones before it, and bob, who tells texts apart
    // by their sender's account and number, gets each.
    void eachNewDeviceNumbersItsTextsAboveTheEarlierOnes()
    {
        for (int round = 1; round <= 3; ++round) {
            const qint64 highest = *std::max_element(aliceIds_.cbegin(), aliceIds_.cend());
            QVERIFY(signInOnAFreshProfile());
            const qint64 chat = again_->openChat(QStringLiteral("bob"));
            QVERIFY2(chat != 0, qPrintable(again_->errorText()));
            const QString text = QStringLiteral("device %1").arg(round + 2);
            bob_->discardEvents();
            const qint64 id = send(*again_, chat, text);
            QVERIFY2(id > highest, qPrintable(text));
            QVERIFY(id < (qint64(1) << 53));
            aliceIds_.append(id);
            const QJsonObject reached = bob_->takeMessage(true, kStallMs, bobChat_);
            QCOMPARE(reached.value(QStringLiteral("text")).toString(), text);
            QCOMPARE(countOf(*bob_, bobChat_, text), 1);
        }
    }
};

ZORBEL_TEST(TstTwoClientsSignInAgain)
#include "tst_two_clients_sign_in_again.moc"
