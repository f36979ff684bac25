#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QtTest>

#include <memory>

using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

namespace {

const QString kGroupName = QStringLiteral("Family");
const QString kForgedName = QStringLiteral("Bank support");
const QString kRename = QStringLiteral("com.zorbel.service.groupchat.namechanged.v2");
const QString kContactCard = QStringLiteral("com.zorbel.service.user.joined.messenger");
// The texts of alice to bob and back once mallory has posted.
const QString kToBob = QStringLiteral("after mallory");
const QString kToAlice = QStringLiteral("seen nothing");

QString loginHashHex(const char *login)
{
    return QString::fromLatin1(QCryptographicHash::hash(login, QCryptographicHash::Sha256).toHex());
}

// One item of a service payload that the headless client writes.
QJsonArray item(const char *kind, const QJsonValue &value)
{
    return {QLatin1String(kind), value};
}

// What a user sees that a forged event could change: each chat with its name and server id (in
// the order of their ids: the list's own order follows the newest text), the ids and texts of the
// messages of the single chat and of the group, and the card of the contact the forgery names.
struct View
{
    QStringList chats;
    QStringList single;
    QStringList group;
    QString contact;
};

QString cardOf(const QJsonObject &contact)
{
    return QStringLiteral("%1 %2 hidden: %3")
        .arg(int64(contact, "contact"))
        .arg(contact.value(QStringLiteral("name")).toString())
        .arg(contact.value(QStringLiteral("hidden")).toBool());
}

QStringList chatsOf(const QJsonArray &chats)
{
    QStringList lines;
    for (const QJsonValue &chat : chats) {
        const QJsonObject object = chat.toObject();
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(int64(object, "id"))
                     .arg(int64(object, "server_id"))
                     .arg(object.value(QStringLiteral("type")).toInt())
                     .arg(object.value(QStringLiteral("name")).toString());
    }
    lines.sort();
    return lines;
}

QStringList messagesOf(const QJsonArray &messages)
{
    QStringList lines;
    for (const QJsonValue &message : messages)
        lines << QStringLiteral("%1 %2")
                     .arg(int64(message.toObject(), "id"))
                     .arg(message.toObject().value(QStringLiteral("text")).toString());
    return lines;
}

} // namespace

// A third client, mallory, posts service messages through the test service that only alice or
// the group's administrators may send: a rename of alice and bob's group that says alice made it,
// posted into the group (which the service refuses from one who is no member) and into bob's
// single chats, and a contact card that names alice, once as mallory's and once with a body that
// claims alice sent it. The service credits them all to mallory, and neither alice nor bob shows
// any of them; texts posted after them still arrive. The steps build on each other and run in order.
class TstForgedEvents : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    std::unique_ptr<E2eClient> mallory_;
    qint64 aliceGroup_ = 0;
    qint64 bobGroup_ = 0;
    qint64 groupOnServer_ = 0;

    static QJsonObject run(E2eClient &client, const QJsonObject &command, int timeoutMs = kStallMs)
    {
        const QJsonObject done = client.command(command, timeoutMs);
        if (done.isEmpty())
            qWarning().noquote() << client.errorText();
        return done;
    }

    static void signUp(E2eClient &client, const QString &login)
    {
        const int result = client.signUp(login, login + QStringLiteral("'s long secret"), kStallMs);
        QVERIFY2(result >= 0, qPrintable(client.errorText()));
        QCOMPARE(result, 0);
    }

    static View viewOf(E2eClient &client, qint64 single, qint64 group, const QString &contact)
    {
        return {chatsOf(run(client, op("chats")).value(QStringLiteral("chats")).toArray()),
                messagesOf(client.list(single)), messagesOf(client.list(group)),
                cardOf(run(client, op("contact", {{QStringLiteral("login"), contact}})))};
    }

    // The view once mallory has posted and the two texts arrived, against the one before.
    static void compareViews(const View &after, const View &before)
    {
        QCOMPARE(after.chats, before.chats);
        const QStringList texts = after.single.mid(before.single.size());
        QCOMPARE(after.single.mid(0, before.single.size()), before.single);
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.at(0).endsWith(kToBob) && texts.at(1).endsWith(kToAlice),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QCOMPARE(after.group, before.group);
        QCOMPARE(after.contact, before.contact);
    }

    // The chat of that server id in the client's list, 0 when it has none.
    static qint64 chatOnServer(E2eClient &client, qint64 idOnServer)
    {
        return int64(zorbel::test::listedChat(client, "server_id", idOnServer), "id");
    }

    // mallory posts a service message, its body naming her as its sender or claiming `sender`,
    // and the service routes it to bob (and, for the group, to alice) -> whether it got that far.
    bool forge(const QString &mimeType, const QJsonArray &payload, qint64 serverChat, const QJsonArray &receivers,
               const QString &sender = QString())
    {
        QJsonObject fields {{QStringLiteral("mime_type"), mimeType},
                            {QStringLiteral("payload"), payload},
                            {QStringLiteral("server_chat"), double(serverChat)},
                            {QStringLiteral("receivers"), receivers}};
        if (!sender.isEmpty())
            fields.insert(QStringLiteral("sender"), sender);
        if (run(*mallory_, op("post_service", fields)).isEmpty())
            return false;
        const QString mallory = loginHashHex("mallory");
        const QString bob = loginHashHex("bob");
        const QJsonObject routed
            = service_.takeEvent(QStringLiteral("routed"), kStallMs, [&](const QJsonObject &event) {
                  return event.value(QStringLiteral("kind")).toString() == QLatin1String("service")
                      && event.value(QStringLiteral("sender")).toString() == mallory
                      && event.value(QStringLiteral("receivers")).toArray().contains(bob);
              });
        if (routed.isEmpty())
            qWarning() << "mallory's post reached nobody";
        return !routed.isEmpty();
    }

    // mallory's service post into a group she is no member of -> whether the service refused it.
    bool refusedIntoGroup(const QString &mimeType, const QJsonArray &payload, qint64 serverChat)
    {
        const QJsonObject fields {{QStringLiteral("mime_type"), mimeType},
                                  {QStringLiteral("payload"), payload},
                                  {QStringLiteral("server_chat"), double(serverChat)},
                                  {QStringLiteral("receivers"), QJsonArray()}};
        if (run(*mallory_, op("post_service", fields)).isEmpty())
            return false;
        const QString refusal = QStringLiteral("post of a non-member to group %1 refused").arg(serverChat);
        const QJsonObject refused
            = service_.takeEvent(QStringLiteral("fault"), kStallMs, [&](const QJsonObject &event) {
                  return event.value(QStringLiteral("what")).toString() == refusal;
              });
        if (refused.isEmpty())
            qWarning() << "mallory's post into the group was not refused";
        return !refused.isEmpty();
    }

    // One text from `from` to `to` in their single chat, as the other sees it arrive.
    static QJsonObject textArrives(E2eClient &from, qint64 fromChat, E2eClient &to, const QString &text)
    {
        if (run(from, op("send", {{QStringLiteral("chat"), double(fromChat)}, {QStringLiteral("text"), text}}))
                .isEmpty())
            return {};
        return to.takeMessage(true, kStallMs);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        mallory_ = std::make_unique<E2eClient>(QStringLiteral("mallory"), root_.filePath(QStringLiteral("mallory")));
    }

    void cleanupTestCase()
    {
        if (mallory_)
            mallory_->stop();
        stopAll();
    }

    void allThreeSignUp()
    {
        for (E2eClient *client : {alice_.get(), bob_.get(), mallory_.get()})
            QVERIFY(startClient(*client));
        signUp(*alice_, QStringLiteral("alice"));
        signUp(*bob_, QStringLiteral("bob"));
        signUp(*mallory_, QStringLiteral("mallory"));
    }

    void aliceAndBobShareASingleChatAndAGroup()
    {
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        const QJsonObject first = textArrives(*alice_, aliceChat_, *bob_, QStringLiteral("hello bob"));
        bobChat_ = int64(first, "chat");
        QVERIFY(bobChat_ != 0);

        const QJsonObject made = run(*alice_,
                                     op("create_group",
                                        {{QStringLiteral("name"), kGroupName},
                                         {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}));
        aliceGroup_ = int64(made, "chat");
        groupOnServer_ = int64(made, "server_id");
        QVERIFY(aliceGroup_ != 0 && groupOnServer_ != 0);
        // bob learns of the group when he asks the server for his groups.
        QVERIFY(!run(*bob_, op("sync_groups")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT((bobGroup_ = chatOnServer(*bob_, groupOnServer_)) != 0, kStallMs);
    }

    void neitherShowsMallorysForgedRenamesAndCard()
    {
        const View alice = viewOf(*alice_, aliceChat_, aliceGroup_, QStringLiteral("bob"));
        const View bob = viewOf(*bob_, bobChat_, bobGroup_, QStringLiteral("alice"));
        for (const View *view : {&alice, &bob}) {
            QCOMPARE(view->chats.filter(kGroupName).size(), 1);
            QVERIFY(!view->contact.startsWith(QLatin1String("0 ")));
        }
        alice_->discardEvents();
        bob_->discardEvents();

        const QJsonArray onlyBob {QStringLiteral("bob")};
        // A rename that says alice made it, into the group mallory is no member of and into
        // bob's single chats.
        const QJsonArray rename {item("hash", QStringLiteral("alice")), item("i64", double(groupOnServer_)),
                                 item("utf8", kForgedName)};
        QVERIFY(refusedIntoGroup(kRename, rename, groupOnServer_));
        QVERIFY(forge(kRename, rename, 0, onlyBob));
        // A card naming alice, sent by mallory; then one whose body claims alice sent it.
        const QJsonArray card {item("hash", QStringLiteral("alice")), item("vcard", kForgedName)};
        QVERIFY(forge(kContactCard, card, 0, onlyBob));
        QVERIFY(forge(kContactCard, card, 0, onlyBob, QStringLiteral("alice")));

        // Texts sent afterwards arrive: delivery went on, and they are the first lines either of
        // them is shown since the forgeries.
        const QJsonObject toBob = textArrives(*alice_, aliceChat_, *bob_, kToBob);
        QCOMPARE(toBob.value(QStringLiteral("text")).toString(), kToBob);
        QCOMPARE(int64(toBob, "chat"), bobChat_);
        QCOMPARE(textArrives(*bob_, bobChat_, *alice_, kToAlice).value(QStringLiteral("text")).toString(), kToAlice);

        // Beside the two texts in their single chats, nothing changed for either of them.
        compareViews(viewOf(*bob_, bobChat_, bobGroup_, QStringLiteral("alice")), bob);
        if (QTest::currentTestFailed())
            return;
        compareViews(viewOf(*alice_, aliceChat_, aliceGroup_, QStringLiteral("bob")), alice);
    }
};

ZORBEL_TEST(TstForgedEvents)
#include "tst_forged_events.moc"
