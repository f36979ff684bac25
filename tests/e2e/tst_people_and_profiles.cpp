#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

const QString kNewName = QStringLiteral("Alice Pleasance");
const QString kNewColour = QStringLiteral("#2a7f3c");
const QString kWhileBlocked = QStringLiteral("written while bob blocked me");
const QString kAfterUnblock = QStringLiteral("written once he unblocked me");

QStringList textsOf(const QJsonArray &messages)
{
    QStringList texts;
    for (const QJsonValue &message : messages)
        texts << message.toObject().value(QStringLiteral("text")).toString();
    return texts;
}

} // namespace

// What a person sees of the people he writes with: alice's new name and avatar reach bob, who is
// online, and carol, who signs in only later, in the rows of their chats with her; a text alice
// sends while bob blocks her never shows on his side, neither then nor after he unblocked her and
// restarted; a contact shared into a chat arrives as that contact's card, one who wrote first and
// was then opened by his login too; and the "@" list of a group offers its other members, never
// the user himself. The steps build on each other and run in order.
class TstPeopleAndProfiles : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    std::unique_ptr<E2eClient> carol_;
    qint64 carolChat_ = 0;

    // Polls the chat's row until it shows that name and avatar -> the last row read.
    static QJsonObject awaitCard(E2eClient &client, qint64 chat, const QString &name, const QString &avatar)
    {
        QJsonObject card;
        const bool shown = QTest::qWaitFor(
            [&] {
                card = run(client, op("chat_card", {{QStringLiteral("chat"), double(chat)}}));
                return card.value(QStringLiteral("name")).toString() == name
                    && card.value(QStringLiteral("avatar")).toString() == avatar;
            },
            kStallMs);
        if (!shown)
            qWarning() << "the chat shows" << card;
        return card;
    }

    bool restart(E2eClient &client) { return client.quit() && startClient(client); }

    // A block or a card request made before the core is online is not answered by the server.
    static bool awaitOnline(E2eClient &client)
    {
        return QTest::qWaitFor([&] { return run(client, op("state")).value(QStringLiteral("online")).toBool(); },
                               kStallMs);
    }

    static qint64 openChat(E2eClient &client, const QString &login)
    {
        return int64(run(client, op("open_chat", {{QStringLiteral("login"), login}})), "chat");
    }

    static QJsonObject send(E2eClient &client, qint64 chat, const QString &text)
    {
        return run(client, op("send", {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("text"), text}}));
    }

    // alice shares the contact into her chat; the receiver takes the card in his chat with her and
    // polls what his core makes of it until that field reads the value -> the last answer read
    // (empty when no card came).
    QJsonObject shareAndReceive(qint64 chat, qint64 contact, E2eClient &receiver, qint64 receiverChat,
                                const char *field, const QString &value)
    {
        const QJsonObject shared
            = run(*alice_,
                  op("share_contact",
                     {{QStringLiteral("chat"), double(chat)}, {QStringLiteral("contact"), double(contact)}}));
        if (int64(shared, "contact") != contact)
            return {};
        const QJsonObject card = receiver.takeMessage(true, kStallMs, receiverChat);
        if (int64(card, "id") == 0)
            return {};
        QJsonObject read;
        const bool readAsWanted = QTest::qWaitFor(
            [&] {
                read = run(receiver, op("shared_contact", {{QStringLiteral("message"), double(int64(card, "id"))}}));
                return read.value(QLatin1String(field)).toString() == value;
            },
            kStallMs);
        if (!readAsWanted)
            qWarning() << "the shared card reads" << read;
        return read;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        carol_ = std::make_unique<E2eClient>(QStringLiteral("carol"), root_.filePath(QStringLiteral("carol")));
        for (E2eClient *client : {alice_.get(), bob_.get(), carol_.get()})
            QVERIFY(startClient(*client));
        QCOMPARE(alice_->signUp(QStringLiteral("alice"), QStringLiteral("alice's long secret"), kStallMs), 0);
        QCOMPARE(bob_->signUp(QStringLiteral("bob"), QStringLiteral("bob's long secret"), kStallMs), 0);
        QCOMPARE(carol_->signUp(QStringLiteral("carol"), QStringLiteral("carol's long secret"), kStallMs), 0);
        // bob and carol each write to alice first: she knows both, and each has her chat.
        bobChat_ = openChat(*bob_, QStringLiteral("alice"));
        carolChat_ = openChat(*carol_, QStringLiteral("alice"));
        QVERIFY(bobChat_ != 0 && carolChat_ != 0);
        QVERIFY(!send(*bob_, bobChat_, QStringLiteral("hello from bob")).isEmpty());
        QVERIFY(!alice_->takeMessage(true, kStallMs).isEmpty());
        QVERIFY(!send(*carol_, carolChat_, QStringLiteral("hello from carol")).isEmpty());
        QVERIFY(!alice_->takeMessage(true, kStallMs).isEmpty());
        aliceChat_ = openChat(*alice_, QStringLiteral("bob"));
        QVERIFY(aliceChat_ != 0);
    }

    void cleanupTestCase()
    {
        if (carol_)
            carol_->stop();
        stopAll();
    }

    void aNewNameAndAvatarReachAContactOnlineAndOneWhoSignsInLater()
    {
        QCOMPARE(awaitCard(*bob_, bobChat_, QStringLiteral("alice"), QString()).value(QStringLiteral("name")),
                 QStringLiteral("alice"));
        QVERIFY(carol_->quit());
        const QJsonObject published = run(
            *alice_, op("set_profile", {{QStringLiteral("name"), kNewName}, {QStringLiteral("color"), kNewColour}}));
        QCOMPARE(published.value(QStringLiteral("result")).toInt(-1), 0);
        const QString avatar = published.value(QStringLiteral("avatar")).toString();
        QVERIFY(!avatar.isEmpty());

        const QJsonObject seenByBob = awaitCard(*bob_, bobChat_, kNewName, avatar);
        QCOMPARE(seenByBob.value(QStringLiteral("name")).toString(), kNewName);
        QCOMPARE(seenByBob.value(QStringLiteral("avatar")).toString(), avatar);

        QVERIFY(startClient(*carol_));
        QVERIFY(awaitOnline(*carol_));
        const QJsonObject seenByCarol = awaitCard(*carol_, carolChat_, kNewName, avatar);
        QCOMPARE(seenByCarol.value(QStringLiteral("name")).toString(), kNewName);
        QCOMPARE(seenByCarol.value(QStringLiteral("avatar")).toString(), avatar);

        // He keeps it across a restart, before his core is even online.
        QVERIFY(restart(*bob_));
        const QJsonObject afterRestart = run(*bob_, op("chat_card", {{QStringLiteral("chat"), double(bobChat_)}}));
        QCOMPARE(afterRestart.value(QStringLiteral("name")).toString(), kNewName);
        QCOMPARE(afterRestart.value(QStringLiteral("avatar")).toString(), avatar);
        QVERIFY(awaitOnline(*bob_));
    }

    void aTextSentWhileBlockedNeverShows()
    {
        const QJsonObject blocked = run(
            *bob_, op("block", {{QStringLiteral("login"), QStringLiteral("alice")}, {QStringLiteral("on"), true}}));
        QCOMPARE(blocked.value(QStringLiteral("blocked")).toBool(), true);
        QVERIFY(!send(*alice_, aliceChat_, kWhileBlocked).isEmpty());
        // carol's text, sent after alice's, arriving at bob says alice's was his to show by then.
        const qint64 bobToCarol = openChat(*bob_, QStringLiteral("carol"));
        const qint64 carolToBob = openChat(*carol_, QStringLiteral("bob"));
        QVERIFY(bobToCarol != 0 && carolToBob != 0);
        QVERIFY(!send(*carol_, carolToBob, QStringLiteral("carol's marker")).isEmpty());
        const QJsonObject marker = bob_->takeMessage(true, kStallMs, bobToCarol);
        QCOMPARE(marker.value(QStringLiteral("text")).toString(), QStringLiteral("carol's marker"));
        QVERIFY(!textsOf(bob_->list(bobChat_)).contains(kWhileBlocked));

        const QJsonObject unblocked = run(
            *bob_, op("block", {{QStringLiteral("login"), QStringLiteral("alice")}, {QStringLiteral("on"), false}}));
        QCOMPARE(unblocked.value(QStringLiteral("blocked")).toBool(), false);
        QVERIFY(!send(*alice_, aliceChat_, kAfterUnblock).isEmpty());
        const QJsonObject after = bob_->takeMessage(true, kStallMs, bobChat_);
        QCOMPARE(after.value(QStringLiteral("text")).toString(), kAfterUnblock);
        QVERIFY(!textsOf(bob_->list(bobChat_)).contains(kWhileBlocked));

        // The chat reopened pages what the service holds, then and after a restart: never that text.
        for (const bool restarted : {false, true}) {
            if (restarted) {
                QVERIFY(restart(*bob_));
                QVERIFY(awaitOnline(*bob_));
            }
            const QJsonObject page = run(*bob_, op("page", {{QStringLiteral("chat"), double(bobChat_)}}));
            QCOMPARE(page.value(QStringLiteral("result")).toInt(-1), 0);
            const QStringList texts = textsOf(page.value(QStringLiteral("messages")).toArray());
            QVERIFY2(texts.contains(kAfterUnblock) && !texts.contains(kWhileBlocked), qPrintable(texts.join(u'|')));
        }
    }

    void aSharedContactArrivesAsItsCard()
    {
        // alice opens carol's card, as the desktop's "Share" starts from it.
        const QJsonObject found = run(
            *alice_,
            op("add_contact", {{QStringLiteral("login"), QStringLiteral("carol")}, {QStringLiteral("add"), false}}));
        const qint64 carol = int64(found, "contact");
        QVERIFY(carol != 0);
        // bob learns whom the card names from carol's own card, which his core fetches.
        const QJsonObject contact
            = shareAndReceive(aliceChat_, carol, *bob_, bobChat_, "name", QStringLiteral("carol"));
        QCOMPARE(contact.value(QStringLiteral("name")).toString(), QStringLiteral("carol"));
        QVERIFY(int64(contact, "contact") != 0);
    }

    // bob wrote to alice before she opened his chat by his login: he is still a person whose card
    // can be sent.
    void aPersonWhoWroteFirstAndWasOpenedByLoginCanBeShared()
    {
        const qint64 aliceToCarol = openChat(*alice_, QStringLiteral("carol"));
        const qint64 bob
            = int64(run(*alice_, op("contact", {{QStringLiteral("login"), QStringLiteral("bob")}})), "contact");
        QVERIFY(aliceToCarol != 0 && bob != 0);
        const QJsonObject contact
            = shareAndReceive(aliceToCarol, bob, *carol_, carolChat_, "login", QStringLiteral("bob"));
        QCOMPARE(contact.value(QStringLiteral("login")).toString(), QStringLiteral("bob"));
    }

    void theMentionListOffersTheOtherMembersOnly()
    {
        const QJsonObject made = run(*alice_,
                                     op("create_group",
                                        {{QStringLiteral("name"), QStringLiteral("Tea party")},
                                         {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}));
        const qint64 group = int64(made, "chat");
        QVERIFY(group != 0);
        const qint64 bob
            = int64(run(*alice_, op("contact", {{QStringLiteral("login"), QStringLiteral("bob")}})), "contact");
        QCOMPARE(
            run(*alice_, op("mentions", {{QStringLiteral("chat"), double(group)}, {QStringLiteral("part"), QString()}}))
                .value(QStringLiteral("contacts"))
                .toArray(),
            (QJsonArray {double(bob)}));
        // Her own name matches nothing, though she is a member.
        QCOMPARE(run(*alice_,
                     op("mentions",
                        {{QStringLiteral("chat"), double(group)}, {QStringLiteral("part"), QStringLiteral("Pleas")}}))
                     .value(QStringLiteral("contacts"))
                     .toArray(),
                 QJsonArray());
    }
};

ZORBEL_TEST(TstPeopleAndProfiles)
#include "tst_people_and_profiles.moc"
