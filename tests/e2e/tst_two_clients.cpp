#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using zorbel::test::E2eClient;
using zorbel::test::E2eService;
using zorbel::test::op;

namespace {

constexpr int kWaitMs = 20000;
const QString kAlicePassword = QStringLiteral("alice's long secret");
const QString kBobPassword = QStringLiteral("bob's long secret");
const QString kFirstText = QStringLiteral("Look at https://example.org/route and ask @bob");
const QString kReply = QStringLiteral("Got it, thanks");
const QString kAfterRenewal = QStringLiteral("Still readable after your renewal");
constexpr int kNumberedTexts = 300;
// The clients retry a failed post after this, not the service's 2.5 to 5 s, to keep the budget.
constexpr int kRetryMs = 200;
constexpr qint64 kFaultsWaitMs = 40000;

QString numbered(int number)
{
    return QStringLiteral("numbered text %1").arg(number, 3, 10, QLatin1Char('0'));
}

// The number of a numbered text, 0 for any other.
int numberOf(const QString &text)
{
    return text.startsWith(QLatin1String("numbered text ")) ? text.mid(14).toInt() : 0;
}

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
// start. The steps build on each other and run in order.
class TstTwoClients : public QObject
{
    Q_OBJECT

    QTemporaryDir root_;
    E2eService service_;
    std::unique_ptr<E2eClient> alice_;
    std::unique_ptr<E2eClient> bob_;
    qint64 aliceChat_ = 0;
    qint64 bobChat_ = 0;
    // The text alice sent after bob's renewal: her local id and his.
    QPair<qint64, qint64> afterRenewal_;

    bool startClient(E2eClient &client) { return client.startAgainst(service_, kRetryMs); }

    void signUp(E2eClient &client, const QString &login, const QString &password)
    {
        const QJsonObject done = client.command(
            op("sign_up", {{QStringLiteral("login"), login}, {QStringLiteral("password"), password}}), kWaitMs);
        QVERIFY2(!done.isEmpty(), qPrintable(client.errorText()));
        QCOMPARE(done.value(QStringLiteral("result")).toInt(), 0);
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(root_.isValid());
        QVERIFY2(service_.start(root_.filePath(QStringLiteral("service"))), qPrintable(service_.errorText()));
        alice_ = std::make_unique<E2eClient>(QStringLiteral("alice"), root_.filePath(QStringLiteral("alice")));
        bob_ = std::make_unique<E2eClient>(QStringLiteral("bob"), root_.filePath(QStringLiteral("bob")));
        // Every area logs to the profile's log file, so the last step reads what a log holds.
        for (const E2eClient *client : {alice_.get(), bob_.get()})
            QVERIFY(writeLogSettings(client->profile() + QStringLiteral("/logs")));
    }

    void cleanupTestCase()
    {
        zorbel::test::stopAll(service_, {alice_.get(), bob_.get()});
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
        const QJsonObject opened = alice_->command(op("open_chat", {{QStringLiteral("login"), QStringLiteral("bob")}}));
        QVERIFY2(!opened.isEmpty(), qPrintable(alice_->errorText()));
        aliceChat_ = int64(opened, "chat");
        const QJsonObject sent = alice_->command(op("send", {{QStringLiteral("chat"), double(aliceChat_)},
                                                             {QStringLiteral("text"), kFirstText},
                                                             {QStringLiteral("mention"), QStringLiteral("bob")}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(alice_->errorText()));

        const QJsonObject received = bob_->takeMessage(true, kWaitMs);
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
        const QJsonObject opened = bob_->command(op("open_chat", {{QStringLiteral("login"), QStringLiteral("alice")}}));
        QVERIFY2(!opened.isEmpty(), qPrintable(bob_->errorText()));
        QCOMPARE(int64(opened, "chat"), bobChat_);
        const QJsonObject sent = bob_->command(
            op("send", {{QStringLiteral("chat"), double(bobChat_)}, {QStringLiteral("text"), kReply}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(bob_->errorText()));
        QTRY_COMPARE_WITH_TIMEOUT(service_.command(op("routing_state")).value(QStringLiteral("held_messages")).toInt(), 1,
                                  kWaitMs);

        QVERIFY(startClient(*alice_));
        const QJsonObject reply = alice_->takeMessage(true, kWaitMs);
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
        const QJsonObject renewed = bob_->command(op("renew_keys"), kWaitMs);
        QVERIFY2(!renewed.isEmpty(), qPrintable(bob_->errorText()));
        QCOMPARE(renewed.value(QStringLiteral("result")).toInt(), 0);
        QCOMPARE(bobsCertificates(), before + 1);

        const QJsonObject sent = alice_->command(
            op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), kAfterRenewal}}));
        QVERIFY2(!sent.isEmpty(), qPrintable(alice_->errorText()));
        const QJsonObject received = bob_->takeMessage(true, kWaitMs, bobChat_);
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
        const QJsonObject read = alice_->takeEvent(QStringLiteral("status"), kWaitMs, [this](const QJsonObject &event) {
            return int64(event, "id") == afterRenewal_.first && event.value(QStringLiteral("status")).toInt() == 2;
        });
        QVERIFY(!read.isEmpty());
    }

    // The service drops connections and posts at random while alice sends numbered texts, and
    // alice is killed in the middle: every text reaches bob once, in order, and none is lost
    // from alice's queue.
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
            const QJsonObject sent = alice_->command(
                op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), numbered(number)}}));
            QVERIFY2(!sent.isEmpty(), qPrintable(alice_->errorText()));
        }

        QList<int> arrived;
        QElapsedTimer waited;
        waited.start();
        while (arrived.size() < kNumberedTexts && waited.elapsed() < kFaultsWaitMs) {
            const QJsonObject message = bob_->takeMessage(true, int(kFaultsWaitMs - waited.elapsed()), bobChat_);
            if (message.isEmpty())
                break;
            arrived.append(numberOf(message.value(QStringLiteral("text")).toString()));
        }
        const QJsonObject faults = service_.command(op("faults", {{QStringLiteral("on"), false}}));
        qInfo().noquote() << "drops:" << QJsonDocument(faults.value(QStringLiteral("drops")).toObject()).toJson(QJsonDocument::Compact);

        QList<int> expected;
        for (int number = 1; number <= kNumberedTexts; ++number)
            expected.append(number);
        QCOMPARE(arrived, expected);
        // What bob stored and what alice keeps as sent are the same texts, once each.
        const auto numbersIn = [](const QJsonArray &messages, bool incoming) {
            QList<int> numbers;
            for (const QJsonValue &message : messages) {
                const int number = numberOf(message.toObject().value(QStringLiteral("text")).toString());
                if (number > 0 && message.toObject().value(QStringLiteral("incoming")).toBool() == incoming)
                    numbers.append(number);
            }
            return numbers;
        };
        QCOMPARE(numbersIn(bob_->list(bobChat_), true), expected);
        QCOMPARE(numbersIn(alice_->list(aliceChat_), false), expected);
    }

    // Neither the service's state nor a client's files hold a text, a password or a key in the
    // clear.
    void nothingInTheClearOnDisk()
    {
        QVERIFY(!service_.command(op("save")).isEmpty());
        const QList<QByteArray> secrets {kFirstText.toUtf8(), kReply.toUtf8(), kAfterRenewal.toUtf8(),
                                         numbered(kNumberedTexts / 2).toUtf8(), kAlicePassword.toUtf8(),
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
