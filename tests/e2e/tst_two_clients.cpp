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
using zorbel::test::kStallMs;
using zorbel::test::numbered;
using zorbel::test::numbersIn;
using zorbel::test::op;
using zorbel::test::oneTo;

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

qint64 int64(const QJsonObject &object, const char *key)
{
    return qint64(object.value(QLatin1String(key)).toDouble());
}

bool writeLogSettings(const QString &directory)
{
    if (!QDir().mkpath(directory))
        return false;
    QFile file(directory + QStringLiteral("/logs.ini"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray settings = "[General]\nlogsCount=3\n";
    for (const char *area : {"front", "smapi", "utils", "accnt", "chats", "cntcs", "devcs", "files", "srinf", "stngs",
                             "state", "ucnts", "mesgs", "other"})
        settings += QByteArray("category_") + area + "=1\n";
    return file.write(settings) == settings.size();
}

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
// start, and numbered texts survive faults and kills of either side. The steps build on each other
// and run in order.
class TstTwoClients : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    // The text alice sent after bob's renewal: her local id and his.
    QPair<qint64, qint64> afterRenewal_;

    void signUp(E2eClient &client, const QString &login, const QString &password)
    {
        const int result = client.signUp(login, password, kStallMs);
        QVERIFY2(result >= 0, qPrintable(client.errorText()));
        QCOMPARE(result, 0);
    }

    void sendNumbered(const QString &prefix, int number)
    {
        const QJsonObject sent = alice_->command(
            op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), numbered(prefix, number)}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(alice_->errorText()));
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        // Every area logs to the profile's log file, so the last step reads what a log holds.
        for (const E2eClient *client : {alice_.get(), bob_.get()})
            QVERIFY(writeLogSettings(client->profile() + QStringLiteral("/logs")));
    }

    void cleanupTestCase()
    {
        stopAll();
    }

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
        const QJsonObject sent = alice_->command(op("send", {{QStringLiteral("chat"), double(aliceChat_)},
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
        QCOMPARE(kFirstText.mid(link.value(QStringLiteral("begin")).toInt(),
                                link.value(QStringLiteral("end")).toInt() - link.value(QStringLiteral("begin")).toInt()),
                 QStringLiteral("https://example.org/route"));
        const QJsonObject mention = list.at(1).toObject();
        QCOMPARE(mention.value(QStringLiteral("type")).toString(), QStringLiteral("Mention"));
        const qint64 self
            = int64(bob_->command(op("add_contact", {{QStringLiteral("login"), QStringLiteral("bob")}})), "contact");
        QCOMPARE(qint64(mention.value(QStringLiteral("mention")).toObject().value(QStringLiteral("contactId")).toDouble()),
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
        const QJsonObject sent = bob_->command(
            op("send", {{QStringLiteral("chat"), double(bobChat_)}, {QStringLiteral("text"), kReply}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(bob_->errorText()));
        QTRY_COMPARE_WITH_TIMEOUT(service_.command(op("routing_state")).value(QStringLiteral("held_messages")).toInt(), 1,
                                  kStallMs);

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
            for (const QJsonValue &user : service_.command(op("accounts_state")).value(QStringLiteral("users")).toArray()) {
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

    // bob reads the text: his read pointer reaches alice, whose copy is shown read.
    void bobReadingTheTextShowsItReadToAlice()
    {
        alice_->discardEvents();
        const QJsonObject marked
            = bob_->command(op("mark_read", {{QStringLiteral("message"), double(afterRenewal_.second)}}));
        QVERIFY2(!marked.isEmpty(), qPrintable(bob_->errorText()));
        const QJsonObject read = alice_->takeEvent(QStringLiteral("status"), kStallMs, [this](const QJsonObject &event) {
            return int64(event, "id") == afterRenewal_.first && event.value(QStringLiteral("status")).toInt() == 2;
        });
        QVERIFY(!read.isEmpty());
    }

    // The service drops connections and posts at random while alice sends numbered texts, and
    // alice is killed in the middle: every text reaches bob once, in order, and none is lost
    // from alice's queue. However long the texts take, only a stall of kStallMs fails.
    void numberedTextsSurviveFaultsAndAKill()
    {
        bob_->discardEvents();
        QVERIFY(!service_.command(op("faults", {{QStringLiteral("drop"), 0.005},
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
        qInfo().noquote() << "drops:" << QJsonDocument(faults.value(QStringLiteral("drops")).toObject()).toJson(QJsonDocument::Compact);
        QVERIFY2(complete, qPrintable(arrivals.progressText()));

        // What bob announced and stored and what alice keeps as sent are the same texts, once each.
        const QList<int> expected = oneTo(kNumberedTexts);
        for (const auto &[side, numbers] :
             {std::pair {"bob announced", arrivals.numbers()},
              std::pair {"bob stored", numbersIn(bob_->list(bobChat_), kNumbered, true)},
              std::pair {"alice stored as sent", numbersIn(alice_->list(aliceChat_), kNumbered, false)}}) {
            QVERIFY2(numbers == expected,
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
        const auto held = [this] {
            return service_.command(op("routing_state")).value(QStringLiteral("held_messages")).toInt();
        };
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

    // Neither the service's state nor a client's files hold a text, a password or a key in the
    // clear.
    void nothingInTheClearOnDisk()
    {
        QVERIFY(!service_.command(op("save")).isEmpty());
        const QList<QByteArray> secrets {kFirstText.toUtf8(), kReply.toUtf8(), kAfterRenewal.toUtf8(),
                                         numbered(kNumbered, kNumberedTexts / 2).toUtf8(),
                                         numbered(kBurst, kBurstTexts / 2).toUtf8(), kAlicePassword.toUtf8(),
                                         kBobPassword.toUtf8(), QByteArrayLiteral("PRIVATE KEY")};
        const QList<QPair<QString, QByteArray>> files = filesUnder(root_.path());
        int logs = 0;
        for (const auto &file : files)
            logs += file.first.endsWith(QLatin1String("/logs/debug.log")) && !file.second.isEmpty() ? 1 : 0;
        QCOMPARE(logs, 2);
        for (const auto &file : files) {
            for (const QByteArray &secret : secrets)
                QVERIFY2(!file.second.contains(secret), qPrintable(file.first + QLatin1String(": ") + QString::fromUtf8(secret)));
        }
    }
};

ZORBEL_TEST(TstTwoClients)
#include "tst_two_clients.moc"
