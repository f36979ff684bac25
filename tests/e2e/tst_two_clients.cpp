#include "e2e_processes.h"
#include "numbered_texts.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using zorbel::test::Arrivals;
using zorbel::test::DeliveryTally;
using zorbel::test::E2eClient;
using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::numbered;
using zorbel::test::numbersIn;
using zorbel::test::oneTo;
using zorbel::test::op;

namespace {

const QString kAlicePassword = QStringLiteral("alice's long secret");
const QString kBobPassword = QStringLiteral("bob's long secret");
const QString kFirstText = QStringLiteral("Look at https://example.org/route and ask @bob");
const QString kReply = QStringLiteral("Got it, thanks");
const QString kAfterRenewal = QStringLiteral("Still readable after your renewal");
const QString kNumbered = QStringLiteral("numbered text");
constexpr int kNumberedTexts = 300;
// bob is killed once this many of the burst's first half reached him; the second half is sent
// while he is down.
const QString kBurst = QStringLiteral("burst text");
constexpr int kBurstTexts = 60;
constexpr int kBurstKillAfter = 10;
// Sent in one run while bob is stopped: more than one page of what waited for him.
const QString kBacklog = QStringLiteral("backlog text");
constexpr int kBacklogTexts = 200;
const QString kUnreadText = QStringLiteral("One more for your unread count");
const QString kTwoClientsGroupName = QStringLiteral("Weekend");
const QString kGroupRename = QStringLiteral("Weekend trip");
const QString kIntoGroup = QStringLiteral("Who brings the tent?");
const QString kBackInGroup = QStringLiteral("Back again: I bring the tent");
// The chats area's answer to a send into a group the user was removed from.
const QString kUserExcluded = QStringLiteral("not sent: 3");
const QString kRefusalsGroupName = QStringLiteral("Boat club");
const QString kBeforeRefusedEdit = QStringLiteral("The boat is at pier four");
const QString kRefusedEdit = QStringLiteral("The boat is at pier five");
constexpr int kDeliveryError = 4;
// A member's role once removed.
constexpr int kExcluded = 2;
// The delivery statuses of an outgoing text.
constexpr int kUploaded = 0;
constexpr int kRead = 2;
constexpr int kUploading = 3;

// Every file under the directory, whole.
QList<QPair<QString, QByteArray>> filesUnder(const QString &directory)
{
    QList<QPair<QString, QByteArray>> files;
    QDirIterator it(directory, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            files.append({file.fileName(), file.readAll()});
    }
    return files;
}

} // namespace

// Two real clients talk through the whole test service, each a process with its own profile and
// container: both sign up from nothing, alice's text reaches bob decrypted with its link and
// mention and stays in bob's container across his restart, bob's reply waits for alice's next
// start, numbered texts survive faults and kills of either side, and a receiver back from a backlog
// catches up on all of it. The steps build on each other and run in order.
class TstTwoClients : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    // The text alice sent after bob's renewal: her local id and his.
    QPair<qint64, qint64> afterRenewal_;
    // alice's join link of the group, which no file may hold.
    QString joinUrl_;

    void signUp(E2eClient &client, const QString &login, const QString &password)
    {
        const int result = client.signUp(login, password, kStallMs);
        QVERIFY2(result >= 0, qPrintable(client.errorText()));
        QCOMPARE(result, 0);
    }

    // The client's answer to the command, its failure shown.
    static QJsonObject run(E2eClient &client, const QJsonObject &command)
    {
        const QJsonObject done = client.command(command, kStallMs);
        if (done.isEmpty())
            qWarning().noquote() << client.errorText();
        return done;
    }

    // bob's unread count of his chat with alice and his total.
    QPair<int, int> bobsUnread()
    {
        const QJsonObject counts = run(*bob_, op("unread", {{QStringLiteral("chat"), double(bobChat_)}}));
        return {counts.value(QStringLiteral("unread")).toInt(-1), counts.value(QStringLiteral("total")).toInt(-1)};
    }

    // The chat with that server id in the client's list: its id and name; 0 and empty without one.
    static QPair<qint64, QString> chatOnServer(E2eClient &client, qint64 idOnServer)
    {
        for (const QJsonValue &chat : run(client, op("chats")).value(QStringLiteral("chats")).toArray()) {
            if (int64(chat.toObject(), "server_id") == idOnServer)
                return {int64(chat.toObject(), "id"), chat.toObject().value(QStringLiteral("name")).toString()};
        }
        return {0, QString()};
    }

    // The server id the client holds for its chat, 0 while it has none.
    static qint64 serverIdOf(E2eClient &client, qint64 chatId)
    {
        for (const QJsonValue &chat : run(client, op("chats")).value(QStringLiteral("chats")).toArray()) {
            if (int64(chat.toObject(), "id") == chatId)
                return int64(chat.toObject(), "server_id");
        }
        return 0;
    }

    void sendNumbered(const QString &prefix, int number)
    {
        const QJsonObject sent = alice_->command(
            op("send",
               {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), numbered(prefix, number)}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(alice_->errorText()));
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        // Every area logs to the profile's log file, so the last step reads what a log holds.
        for (const E2eClient *client : {alice_.get(), bob_.get()})
            QVERIFY(zorbel::test::writeLogSettings(client->profile() + QStringLiteral("/logs"),
                                                   {"front", "smapi", "utils", "accnt", "chats", "cntcs", "devcs",
                                                    "files", "srinf", "stngs", "state", "ucnts", "mesgs", "other"}));
    }

    void cleanupTestCase() { stopAll(); }

    void bothSignUpFromNothing()
    {
        QVERIFY(startClient(*alice_));
        QVERIFY(startClient(*bob_));
        signUp(*alice_, QStringLiteral("alice"), kAlicePassword);
        signUp(*bob_, QStringLiteral("bob"), kBobPassword);

        // The service issued each of them certificates for their keys.
        const QJsonArray users = service_.command(op("accounts_state")).value(QStringLiteral("users")).toArray();
        QCOMPARE(users.size(), 2);
        for (const QJsonValue &user : users)
            QVERIFY(!user.toObject().value(QStringLiteral("cert_ids")).toArray().isEmpty());
    }

    void aliceTextReachesBobWithItsEntitiesAndStaysInHisContainer()
    {
        QVERIFY(!alice_->command(op("add_contact", {{QStringLiteral("login"), QStringLiteral("bob")}})).isEmpty());
        aliceChat_ = alice_->openChat(QStringLiteral("bob"));
        QVERIFY2(aliceChat_ != 0, qPrintable(alice_->errorText()));
        const QJsonObject sent = alice_->command(op("send",
                                                    {{QStringLiteral("chat"), double(aliceChat_)},
                                                     {QStringLiteral("text"), kFirstText},
                                                     {QStringLiteral("mention"), QStringLiteral("bob")}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(alice_->errorText()));

        const QJsonObject received = bob_->takeMessage(true, kStallMs);
        QVERIFY(!received.isEmpty());
        QCOMPARE(received.value(QStringLiteral("text")).toString(), kFirstText);
        bobChat_ = int64(received, "chat");
        QVERIFY(bobChat_ != 0);
        const QString entities = received.value(QStringLiteral("entities")).toString();
        // The link where it stands, and the mention of bob as bob's own contact.
        const QJsonArray list
            = QJsonDocument::fromJson(entities.toUtf8()).object().value(QStringLiteral("entities")).toArray();
        QCOMPARE(list.size(), 2);
        const QJsonObject link = list.at(0).toObject();
        QCOMPARE(link.value(QStringLiteral("type")).toString(), QStringLiteral("InlineUrl"));
        QCOMPARE(
            kFirstText.mid(link.value(QStringLiteral("begin")).toInt(),
                           link.value(QStringLiteral("end")).toInt() - link.value(QStringLiteral("begin")).toInt()),
            QStringLiteral("https://example.org/route"));
        const QJsonObject mention = list.at(1).toObject();
        QCOMPARE(mention.value(QStringLiteral("type")).toString(), QStringLiteral("Mention"));
        const qint64 self
            = int64(bob_->command(op("add_contact", {{QStringLiteral("login"), QStringLiteral("bob")}})), "contact");
        QCOMPARE(
            qint64(mention.value(QStringLiteral("mention")).toObject().value(QStringLiteral("contactId")).toDouble()),
            self);

        // From bob's container after his restart: the same text and entities.
        QVERIFY(bob_->quit());
        QVERIFY(startClient(*bob_));
        const QJsonArray stored = bob_->list(bobChat_);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.at(0).toObject().value(QStringLiteral("text")).toString(), kFirstText);
        QCOMPARE(stored.at(0).toObject().value(QStringLiteral("entities")).toString(), entities);
    }

    void bobsReplyWaitsForAlicesNextStart()
    {
        QVERIFY(alice_->quit());
        // The chat that opened on bob's side for alice's text is the one he opens with her.
        QCOMPARE(bob_->openChat(QStringLiteral("alice")), bobChat_);
        // That chat asked the server for its id when alice's text made it, and bob's restart can
        // come before the answer; the server's report of his chats brings it then. A text goes out
        // only in a chat that has it.
        QTRY_VERIFY_WITH_TIMEOUT(serverIdOf(*bob_, bobChat_) != 0, kStallMs);
        const QJsonObject sent
            = bob_->command(op("send", {{QStringLiteral("chat"), double(bobChat_)}, {QStringLiteral("text"), kReply}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(bob_->errorText()));
        QTRY_COMPARE_WITH_TIMEOUT(service_.command(op("routing_state")).value(QStringLiteral("held_messages")).toInt(),
                                  1, kStallMs);

        QVERIFY(startClient(*alice_));
        const QJsonObject reply = alice_->takeMessage(true, kStallMs);
        QCOMPARE(reply.value(QStringLiteral("text")).toString(), kReply);
        QCOMPARE(int64(reply, "chat"), aliceChat_);
    }

    // bob's device renews its keys; alice still holds his previous certificate in the key set of
    // the chat, and what she encrypts for it is still read by bob.
    void aTextForBobsPreviousCertificateIsStillRead()
    {
        const auto bobsCertificates = [this] {
            for (const QJsonValue &user :
                 service_.command(op("accounts_state")).value(QStringLiteral("users")).toArray()) {
                if (user.toObject().value(QStringLiteral("credential")).toString() == QLatin1String("bob"))
                    return user.toObject().value(QStringLiteral("cert_ids")).toArray().size();
            }
            return -1;
        };
        const int before = bobsCertificates();
        QVERIFY(before > 0);
        QVERIFY(!service_.command(op("stateful", {{QStringLiteral("cert_days"), 1}})).isEmpty());
        const QJsonObject renewed = bob_->command(op("renew_keys"), kStallMs);
        QVERIFY2(!renewed.isEmpty(), qPrintable(bob_->errorText()));
        QCOMPARE(renewed.value(QStringLiteral("result")).toInt(), 0);
        QCOMPARE(bobsCertificates(), before + 1);

        const QJsonObject sent = alice_->command(
            op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), kAfterRenewal}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(alice_->errorText()));
        const QJsonObject received = bob_->takeMessage(true, kStallMs, bobChat_);
        QCOMPARE(received.value(QStringLiteral("text")).toString(), kAfterRenewal);
        afterRenewal_ = {int64(sent, "message"), int64(received, "id")};
    }

    // bob reads the text: his read pointer reaches alice, whose copy is shown read. Her copy went
    // uploading, uploaded ("Sent"), read, in that order: no receiver reports a delivery, so no
    // "delivered" comes between. (The status a new message is announced with is read when the
    // client prints it, by which time the upload may be done; tst_service_restarts.cpp sees a text
    // uploading while no service takes it.)
    void bobReadingTheTextShowsItReadToAlice()
    {
        const auto ofTheText = [this](const QJsonObject &event) { return int64(event, "id") == afterRenewal_.first; };
        // alice's client reads a status when it prints it: its announcement of the upload, were it
        // still queued when bob's read comes, would print the read in its place. So bob reads once
        // she has shown the text uploaded.
        const auto shownUploaded = [&] {
            for (const QJsonObject &event : alice_->pendingEvents(QStringLiteral("message"), ofTheText)
                     + alice_->pendingEvents(QStringLiteral("status"), ofTheText)) {
                if (event.value(QStringLiteral("status")).toInt() == kUploaded)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(shownUploaded(), kStallMs);
        const QJsonObject marked
            = bob_->command(op("mark_read", {{QStringLiteral("message"), double(afterRenewal_.second)}}));
        QVERIFY2(!marked.isEmpty(), qPrintable(bob_->errorText()));
        const QJsonObject read = alice_->takeEvent(QStringLiteral("status"), kStallMs, [&](const QJsonObject &event) {
            return ofTheText(event) && event.value(QStringLiteral("status")).toInt() == kRead;
        });
        QVERIFY(!read.isEmpty());
        // The status it was added with, then each change, a repeat taken once.
        QList<int> statuses;
        for (const QJsonObject &event : alice_->pendingEvents(QStringLiteral("message"), ofTheText)
                 + alice_->pendingEvents(QStringLiteral("status"), ofTheText) + QList<QJsonObject> {read}) {
            const int status = event.value(QStringLiteral("status")).toInt();
            if (statuses.isEmpty() || statuses.last() != status)
                statuses.append(status);
        }
        QList<int> expected {kUploaded, kRead};
        if (!statuses.isEmpty() && statuses.first() == kUploading)
            expected.prepend(kUploading);
        QCOMPARE(statuses, expected);
        alice_->discardEvents();
    }

    // The service drops connections and posts at random while alice sends numbered texts, and
    // alice is killed in the middle: every text reaches bob once, in order, and none is lost
    // from alice's queue. However long the texts take, only a stall of kStallMs fails.
    void numberedTextsSurviveFaultsAndAKill()
    {
        bob_->discardEvents();
        QVERIFY(!service_
                     .command(op("faults",
                                 {{QStringLiteral("drop"), 0.005},
                                  {QStringLiteral("interval_ms"), 5000},
                                  {QStringLiteral("seed"), 44}}))
                     .isEmpty());
        for (int number = 1; number <= kNumberedTexts; ++number) {
            if (number == kNumberedTexts / 2) {
                alice_->kill();
                QVERIFY(startClient(*alice_));
            }
            sendNumbered(kNumbered, number);
        }

        Arrivals arrivals(*bob_, bobChat_, kNumbered);
        const bool complete = arrivals.takeUntilStored(kNumberedTexts);
        const QJsonObject faults = service_.command(op("faults", {{QStringLiteral("on"), false}}));
        qInfo().noquote()
            << "drops:"
            << QJsonDocument(faults.value(QStringLiteral("drops")).toObject()).toJson(QJsonDocument::Compact);
        QVERIFY2(complete, qPrintable(arrivals.progressText()));

        // What bob announced and stored and what alice keeps as sent are the same texts, once each.
        const QList<int> expected = oneTo(kNumberedTexts);
        for (const auto &[side, numbers] :
             {std::pair {"bob announced", arrivals.numbers()},
              std::pair {"bob stored", numbersIn(bob_->list(bobChat_), kNumbered, true)},
              std::pair {"alice stored as sent", numbersIn(alice_->list(aliceChat_), kNumbered, false)}}) {
            QVERIFY2(
                numbers == expected,
                qPrintable(QLatin1String(side) + QStringLiteral(": ") + DeliveryTally(numbers, kNumberedTexts).text()));
        }
    }

    // bob is killed twice while a burst of alice's texts comes to him: while its first half
    // arrives text by text, and the moment the service hands him its second half, which waited for
    // him while he was down. After his restart he has every text once, in the order sent, and
    // announced none twice or out of order.
    void aReceiverKilledInTheMiddleOfABurstGetsEveryTextOnce()
    {
        bob_->discardEvents();
        Arrivals arrivals(*bob_, bobChat_, kBurst);
        for (int number = 1; number <= kBurstTexts / 2; ++number)
            sendNumbered(kBurst, number);
        QVERIFY2(arrivals.takeUntil([&] { return arrivals.numbers().size() >= kBurstKillAfter; }),
                 qPrintable(arrivals.progressText()));
        bob_->kill();
        for (int number = kBurstTexts / 2 + 1; number <= kBurstTexts; ++number)
            sendNumbered(kBurst, number);
        QTRY_VERIFY_WITH_TIMEOUT(zorbel::test::allPosted(alice_->list(aliceChat_)), kStallMs);
        const auto held
            = [this] { return service_.command(op("routing_state")).value(QStringLiteral("held_messages")).toInt(); };
        QVERIFY(held() >= kBurstTexts / 2);

        QVERIFY(startClient(*bob_));
        QTRY_COMPARE_WITH_TIMEOUT(held(), 0, kStallMs);
        bob_->kill();
        QVERIFY(startClient(*bob_));
        arrivals.restarted();
        const bool complete = arrivals.takeUntilStored(kBurstTexts);

        const QList<int> stored = numbersIn(bob_->list(bobChat_), kBurst, true);
        const QString tally = QStringLiteral("bob stored: ") + DeliveryTally(stored, kBurstTexts).text();
        // Texts the service had written to bob's socket when he died never reached his client: the
        // login's report names the chat's newest text, and the client fills the gap from the chat's
        // history pages.
        QVERIFY2(complete, qPrintable(arrivals.progressText() + QStringLiteral("; ") + tally));
        QVERIFY2(stored == oneTo(kBurstTexts), qPrintable(tally));
        // A kill between storing texts and announcing them leaves those unannounced; nothing else
        // may be missing, and nothing is announced twice, out of order or unsent.
        const DeliveryTally announced(arrivals.numbers(), kBurstTexts);
        QVERIFY2(announced.duplicated == 0 && announced.outOfOrder == 0 && announced.foreign == 0,
                 qPrintable(announced.text()));
    }

    // bob is stopped while alice sends a backlog in one run; once the service holds every text of it
    // for him he starts again and catches up: he stores each text once, in the order sent, and
    // announces every one of them once and in that order.
    void aReceiverBackFromABacklogGetsEveryTextOnceInOrder()
    {
        QVERIFY(bob_->quit());
        const QJsonObject sent = alice_->command(op("send_texts",
                                                    {{QStringLiteral("chat"), double(aliceChat_)},
                                                     {QStringLiteral("prefix"), kBacklog},
                                                     {QStringLiteral("count"), kBacklogTexts}}),
                                                 kStallMs);
        QVERIFY2(!sent.isEmpty(), qPrintable(alice_->errorText()));
        const auto held
            = [this] { return service_.command(op("routing_state")).value(QStringLiteral("held_messages")).toInt(); };
        QTRY_VERIFY_WITH_TIMEOUT(held() >= kBacklogTexts, kStallMs);

        QVERIFY(startClient(*bob_));
        Arrivals arrivals(*bob_, bobChat_, kBacklog);
        const bool complete = arrivals.takeUntilStored(kBacklogTexts);
        const QList<int> stored = numbersIn(bob_->list(bobChat_), kBacklog, true);
        const QString tally = QStringLiteral("bob stored: ") + DeliveryTally(stored, kBacklogTexts).text();
        QVERIFY2(complete, qPrintable(arrivals.progressText() + QStringLiteral("; ") + tally));
        QVERIFY2(stored == oneTo(kBacklogTexts), qPrintable(tally));
        const DeliveryTally announced(arrivals.numbers(), kBacklogTexts);
        QVERIFY2(announced.lost == 0 && announced.duplicated == 0 && announced.outOfOrder == 0
                     && announced.foreign == 0,
                 qPrintable(QStringLiteral("bob announced: ") + announced.text()));
    }

    // bob's unread count of the chat and his total go to 1 with alice's next text, and back to 0
    // once he reads it.
    void bobsUnreadCountsFollowATextAndItsReading()
    {
        // Everything before it read first: the burst left his counts high.
        const QJsonArray before = bob_->list(bobChat_);
        QVERIFY(!before.isEmpty());
        QVERIFY(
            !run(*bob_,
                 op("mark_read", {{QStringLiteral("message"), before.last().toObject().value(QStringLiteral("id"))}}))
                 .isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(bobsUnread(), qMakePair(0, 0), kStallMs);
        bob_->discardEvents();

        QVERIFY(!run(*alice_,
                     op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), kUnreadText}}))
                     .isEmpty());
        const QJsonObject received = bob_->takeMessage(true, kStallMs, bobChat_);
        QCOMPARE(received.value(QStringLiteral("text")).toString(), kUnreadText);
        const auto totalBecomes = [this](int count) {
            return !bob_->takeEvent(QStringLiteral("total_unread"), kStallMs,
                                    [count](const QJsonObject &event) {
                                        return event.value(QStringLiteral("count")).toInt() == count;
                                    })
                        .isEmpty();
        };
        QVERIFY(totalBecomes(1));
        QCOMPARE(bobsUnread(), qMakePair(1, 1));

        QVERIFY(!run(*bob_, op("mark_read", {{QStringLiteral("message"), double(int64(received, "id"))}})).isEmpty());
        QVERIFY(totalBecomes(0));
        QCOMPARE(bobsUnread(), qMakePair(0, 0));
    }

    // alice makes a group with bob and renames it, and bob sees it under its new name; once she has
    // removed him his send into it is refused, her join link answers him with that group, and his
    // next text into it reaches her.
    void aGroupIsRenamedLeftAndJoinedAgainByItsLink()
    {
        const QJsonObject made = run(*alice_,
                                     op("create_group",
                                        {{QStringLiteral("name"), kTwoClientsGroupName},
                                         {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}));
        const qint64 aliceGroup = int64(made, "chat");
        const qint64 onServer = int64(made, "server_id");
        QVERIFY(aliceGroup != 0 && onServer != 0);
        const QJsonObject renamed = run(
            *alice_,
            op("rename_group", {{QStringLiteral("chat"), double(aliceGroup)}, {QStringLiteral("name"), kGroupRename}}));
        QCOMPARE(renamed.value(QStringLiteral("result")).toInt(-1), 0);

        // bob learns of the group from the service at its making, or from alice's first text into it.
        QVERIFY(!run(*alice_,
                     op("send", {{QStringLiteral("chat"), double(aliceGroup)}, {QStringLiteral("text"), kIntoGroup}}))
                     .isEmpty());
        const QJsonObject intoGroup = bob_->takeMessage(true, kStallMs);
        QCOMPARE(intoGroup.value(QStringLiteral("text")).toString(), kIntoGroup);
        const qint64 bobGroup = int64(intoGroup, "chat");
        QVERIFY(bobGroup != bobChat_);
        // bob, who may have met the group under its first name, has the new one from the service's
        // notice or when he asks what changed in the group.
        QVERIFY(!run(*bob_, op("refresh", {{QStringLiteral("chat"), double(bobGroup)}})).isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(chatOnServer(*bob_, onServer), qMakePair(bobGroup, kGroupRename), kStallMs);

        bob_->discardEvents();
        const QJsonObject removed
            = run(*alice_,
                  op("remove_member",
                     {{QStringLiteral("chat"), double(aliceGroup)}, {QStringLiteral("login"), QStringLiteral("bob")}}));
        QCOMPARE(removed.value(QStringLiteral("result")).toInt(-1), 0);
        // bob has it from the service's notice or when he asks what changed in the group.
        QVERIFY(!run(*bob_, op("refresh", {{QStringLiteral("chat"), double(bobGroup)}})).isEmpty());
        // Told either way: as kicked, or as his role turned Excluded.
        QVERIFY(!bob_->takeEvent(QString(), kStallMs,
                                 [bobGroup](const QJsonObject &event) {
                                     const QString name = event.value(QStringLiteral("event")).toString();
                                     return int64(event, "chat") == bobGroup
                                         && (name == QLatin1String("kicked")
                                             || (name == QLatin1String("role")
                                                 && event.value(QStringLiteral("role")).toInt() == kExcluded));
                                 })
                     .isEmpty());
        const QJsonObject refused = bob_->command(
            op("send", {{QStringLiteral("chat"), double(bobGroup)}, {QStringLiteral("text"), kIntoGroup}}));
        QVERIFY(refused.isEmpty());
        QCOMPARE(bob_->errorText(), kUserExcluded);

        const QJsonObject link = run(*alice_, op("join_url", {{QStringLiteral("chat"), double(aliceGroup)}}));
        QCOMPARE(link.value(QStringLiteral("result")).toInt(-1), 0);
        joinUrl_ = link.value(QStringLiteral("url")).toString();
        QVERIFY(!joinUrl_.isEmpty());
        // The link's page hands the application its own link to the chat.
        const QString internal = zorbel::test::internalJoinLink(joinUrl_);
        QVERIFY(!internal.isEmpty());
        const QJsonObject joined = run(*bob_, op("join", {{QStringLiteral("url"), internal}}));
        QCOMPARE(joined.value(QStringLiteral("result")).toInt(-1), 0);
        QCOMPARE(int64(joined, "chat"), bobGroup);

        // A member again: his next text into the group reaches alice.
        alice_->discardEvents();
        const QJsonObject back = run(
            *bob_, op("send", {{QStringLiteral("chat"), double(bobGroup)}, {QStringLiteral("text"), kBackInGroup}}));
        QVERIFY(!back.isEmpty());
        const QJsonObject reached = alice_->takeMessage(true, kStallMs, aliceGroup);
        QCOMPARE(reached.value(QStringLiteral("text")).toString(), kBackInGroup);
    }

    // bob, removed from a group while his edit of his text in it waits to go out (it went out
    // after the removal here), has his edit refused by the service: his text reads as before,
    // not edited, with its failure shown, and alice still reads it as it was.
    void anEditTheServiceRefusesLeavesTheTextAsItWas()
    {
        const QJsonObject made = run(*alice_,
                                     op("create_group",
                                        {{QStringLiteral("name"), kRefusalsGroupName},
                                         {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}));
        const qint64 aliceGroup = int64(made, "chat");
        const qint64 onServer = int64(made, "server_id");
        QVERIFY(aliceGroup != 0 && onServer != 0);
        qint64 bobGroup = 0;
        QTRY_VERIFY_WITH_TIMEOUT((bobGroup = chatOnServer(*bob_, onServer).first) != 0, kStallMs);
        const QJsonObject sent = run(
            *bob_,
            op("send", {{QStringLiteral("chat"), double(bobGroup)}, {QStringLiteral("text"), kBeforeRefusedEdit}}));
        const qint64 bobText = int64(sent, "message");
        QVERIFY(bobText != 0);
        const QJsonObject received = alice_->takeMessage(true, kStallMs, aliceGroup);
        QCOMPARE(received.value(QStringLiteral("text")).toString(), kBeforeRefusedEdit);
        const qint64 aliceText = int64(received, "id");
        QTRY_COMPARE_WITH_TIMEOUT(
            zorbel::test::listedMessage(*bob_, bobGroup, bobText).value(QStringLiteral("status")).toInt(-1), kUploaded,
            kStallMs);

        QCOMPARE(
            run(*alice_,
                op("remove_member",
                   {{QStringLiteral("chat"), double(aliceGroup)}, {QStringLiteral("login"), QStringLiteral("bob")}}))
                .value(QStringLiteral("result"))
                .toInt(-1),
            0);
        alice_->discardEvents();
        QCOMPARE(run(*bob_,
                     op("edit", {{QStringLiteral("message"), double(bobText)}, {QStringLiteral("text"), kRefusedEdit}}))
                     .value(QStringLiteral("result"))
                     .toInt(-1),
                 0);
        // The service refuses each attempt; the last one ends the edit.
        QJsonObject line;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         line = zorbel::test::listedMessage(*bob_, bobGroup, bobText);
                         return line.value(QStringLiteral("status")).toInt(-1) == kDeliveryError;
                     },
                     kStallMs),
                 QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        QCOMPARE(line.value(QStringLiteral("text")).toString(), kBeforeRefusedEdit);
        QCOMPARE(line.value(QStringLiteral("edited")).toBool(true), false);
        const QJsonObject atAlice = zorbel::test::listedMessage(*alice_, aliceGroup, aliceText);
        QCOMPARE(atAlice.value(QStringLiteral("text")).toString(), kBeforeRefusedEdit);
        QCOMPARE(atAlice.value(QStringLiteral("edited")).toBool(true), false);
        QVERIFY(alice_->takeEvent(QStringLiteral("changed"), 0).isEmpty());
    }

    // alice's device list starts with the device she is on; her contact list holds bob and her
    // block list is empty.
    void alicesDevicesAndContactLists()
    {
        // The service lists the account's devices from its script: first another one, which
        // tells alice's own hash, then that one before hers.
        const QJsonObject phone {{QStringLiteral("hash"), QStringLiteral("227")},
                                 {QStringLiteral("name"), QStringLiteral("phone")}};
        QVERIFY(!service_
                     .command(
                         op("devices", {{QStringLiteral("devices"), QJsonArray {phone}}, {QStringLiteral("on"), true}}))
                     .isEmpty());
        const QString current = run(*alice_, op("devices")).value(QStringLiteral("current")).toString();
        QVERIFY(!current.isEmpty());
        const QJsonObject own {{QStringLiteral("hash"), current}, {QStringLiteral("name"), QStringLiteral("headless")}};
        QVERIFY(!service_.command(op("devices", {{QStringLiteral("devices"), QJsonArray {phone, own}}})).isEmpty());
        const QJsonObject devices = run(*alice_, op("devices"));
        QCOMPARE(devices.value(QStringLiteral("result")).toInt(-1), 0);
        QStringList hashes;
        for (const QJsonValue &device : devices.value(QStringLiteral("devices")).toArray())
            hashes << device.toObject().value(QStringLiteral("hash")).toString();
        QCOMPARE(hashes, (QStringList {current, QStringLiteral("227")}));

        const QJsonObject contacts = run(*alice_, op("contacts"));
        QVERIFY(contacts.value(QStringLiteral("contacts")).toArray().contains(QStringLiteral("bob")));
        QCOMPARE(contacts.value(QStringLiteral("blocked")).toArray(), QJsonArray());
    }

    // Neither the service's state nor a client's files hold a text, a password or a key in the
    // clear, nor a client's files the group's join link.
    void nothingInTheClearOnDisk()
    {
        QVERIFY(!service_.command(op("save")).isEmpty());
        QVERIFY(!joinUrl_.isEmpty());
        const QList<QByteArray> secrets {kFirstText.toUtf8(),
                                         kReply.toUtf8(),
                                         kAfterRenewal.toUtf8(),
                                         numbered(kNumbered, kNumberedTexts / 2).toUtf8(),
                                         numbered(kBurst, kBurstTexts / 2).toUtf8(),
                                         kAlicePassword.toUtf8(),
                                         kBobPassword.toUtf8(),
                                         QByteArrayLiteral("PRIVATE KEY"),
                                         kUnreadText.toUtf8(),
                                         kIntoGroup.toUtf8(),
                                         kBackInGroup.toUtf8()};
        const QList<QPair<QString, QByteArray>> files = filesUnder(root_.path());
        int logs = 0;
        for (const auto &file : files)
            logs += file.first.endsWith(QLatin1String("/logs/debug.log")) && !file.second.isEmpty() ? 1 : 0;
        QCOMPARE(logs, 2);
        for (const auto &file : files) {
            for (const QByteArray &secret : secrets)
                QVERIFY2(!file.second.contains(secret),
                         qPrintable(file.first + QLatin1String(": ") + QString::fromUtf8(secret)));
            // The service issued the join link and keeps it; no client writes it down.
            const bool service = file.first.startsWith(root_.filePath(QStringLiteral("service")));
            QVERIFY2(service || !file.second.contains(joinUrl_.toUtf8()), qPrintable(file.first));
        }
    }
};

ZORBEL_TEST(TstTwoClients)
#include "tst_two_clients.moc"
