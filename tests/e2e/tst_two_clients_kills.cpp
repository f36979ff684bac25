#include "e2e_processes.h"
#include "numbered_texts.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QtTest>

using zorbel::test::Arrivals;
using zorbel::test::DeliveryTally;
using zorbel::test::E2eClient;
using zorbel::test::kStallMs;
using zorbel::test::numbered;
using zorbel::test::numbersIn;
using zorbel::test::oneTo;
using zorbel::test::op;

namespace {

const QString kLoop = QStringLiteral("kill loop text");
// Asked for at once, so that they queue at alice and share commits, after a first few answered
// stored.
constexpr int kKilledBurstTexts = 40;
constexpr int kAnsweredBeforeKill = 3;
// About 130 texts in 20 bursts, a kill after each.
constexpr int kKills = 20;
constexpr int kBurstMin = 3;
constexpr int kBurstMax = 9;
// The draws of the bursts, the kills' moments and their victims (this one kills each client ten
// times); the service's faults have their own.
constexpr quint32 kKillSeed = 13;
constexpr int kFaultSeed = 45;
constexpr double kGetDrop = 0.02;

} // namespace

// alice sends bursts of numbered texts to bob while the service drops connections, posts and
// message-service downloads at random, and after each burst one of the two, drawn at random, is
// killed with SIGKILL and started again: before the burst reached bob, in the middle of its way,
// or after it. At the end alice's storage holds every text sent, once each, in order and posted;
// bob's holds the same; and bob announced none twice or out of order.
class TstTwoClientsKills : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    bool send(const QString &text)
    {
        const QJsonObject sent = alice_->command(
            op("send", {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), text}}));
        if (sent.isEmpty())
            qWarning().noquote() << alice_->errorText();
        return !sent.isEmpty();
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        // bob's side of the chat opens with alice's first text.
        QVERIFY(signUpBothAndMeet());
    }

    void cleanupTestCase() { stopAll(); }

    void bothClientsKilledAtRandomLoseNothing()
    {
        QElapsedTimer took;
        took.start();
        const QJsonObject faultsOn = service_.command(op("faults",
                                                         {{QStringLiteral("drop"), 0.005},
                                                          {QStringLiteral("interval_ms"), 5000},
                                                          {QStringLiteral("seed"), kFaultSeed},
                                                          {QStringLiteral("get_drop"), kGetDrop}}));
        QVERIFY2(!faultsOn.isEmpty(), qPrintable(service_.errorText()));
        QRandomGenerator random(kKillSeed);
        Arrivals arrivals(*bob_, bobChat_, kLoop);
        int sent = 0;
        int bobKills = 0;
        for (int kill = 0; kill < kKills; ++kill) {
            const int burst = int(random.bounded(kBurstMin, kBurstMax + 1));
            for (int i = 0; i < burst; ++i)
                QVERIFY(send(numbered(kLoop, ++sent)));
            // Her answers and status changes are not read here; they would only pile up.
            alice_->discardEvents();
            // None, some or all of the burst reaches bob before the kill.
            const int reached = sent - burst + int(random.bounded(burst + 1));
            QVERIFY2(arrivals.takeUntil([&] { return arrivals.highest() >= reached; }),
                     qPrintable(arrivals.progressText()));
            const bool killBob = random.bounded(2) == 1;
            E2eClient &victim = killBob ? *bob_ : *alice_;
            victim.kill();
            QVERIFY(startClient(victim));
            if (killBob) {
                ++bobKills;
                arrivals.restarted();
            }
        }
        const bool complete = arrivals.takeUntilStored(sent);
        const QJsonObject faults = service_.command(op("faults", {{QStringLiteral("on"), false}}));
        const QJsonObject drops = faults.value(QStringLiteral("drops")).toObject();
        qInfo().noquote() << sent << "texts," << bobKills << "kills of bob," << kKills - bobKills << "of alice, in"
                          << took.elapsed() << "ms; drops:" << QJsonDocument(drops).toJson(QJsonDocument::Compact);
        // Alice's list is in the service's post times once every text is posted; one still waiting
        // for its post sits at its own creation time, so the order is read after that.
        QTRY_VERIFY_WITH_TIMEOUT(zorbel::test::allPosted(alice_->list(aliceChat_)), kStallMs);
        const QList<int> aliceSent = numbersIn(alice_->list(aliceChat_), kLoop, false);
        const QList<int> bobStored = numbersIn(bob_->list(bobChat_), kLoop, true);
        const QString tallies = QStringLiteral("alice stored as sent: %1; bob stored: %2")
                                    .arg(DeliveryTally(aliceSent, sent).text(), DeliveryTally(bobStored, sent).text());
        QVERIFY2(complete, qPrintable(arrivals.progressText() + QStringLiteral("; ") + tallies));
        QVERIFY2(aliceSent == oneTo(sent), qPrintable(tallies));
        QVERIFY2(bobStored == aliceSent, qPrintable(tallies));
        // A kill between storing texts and announcing them leaves those unannounced; nothing else
        // may be missing, and nothing is announced twice or out of order.
        const DeliveryTally announced(arrivals.numbers(), sent);
        QVERIFY2(announced.duplicated == 0 && announced.outOfOrder == 0 && announced.foreign == 0,
                 qPrintable(QStringLiteral("announced: ") + announced.text()));
        // The faults fell, and the service dropped the receiving side's GETs too. Texts make few
        // GETs (a header once per key set, pages only to catch up), so those drops are logged, not
        // counted on.
        QVERIFY(drops.value(QStringLiteral("frontend")).toInt() + drops.value(QStringLiteral("posts")).toInt() > 0);
        QCOMPARE(faultsOn.value(QStringLiteral("get_drop")).toDouble(), kGetDrop);
    }

    // A kill while a burst of texts is being stored: every text answered stored is kept, and of
    // the others a shared commit keeps all its texts or none, so alice holds the burst's first
    // texts, each once and in order, and bob gets the same. Killed as the rest are asked for, she
    // keeps only the first few; killed once the next is answered, its commit kept those sharing it.
    void aliceKilledInABurstKeepsItsFirstTexts_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("afterTheNextAnswer");
        QTest::addColumn<int>("atLeast");
        QTest::newRow("as the rest are asked")
            << QStringLiteral("burst killed at once") << false << kAnsweredBeforeKill;
        QTest::newRow("once the next is answered")
            << QStringLiteral("burst killed after an answer") << true << kAnsweredBeforeKill + 1;
    }

    void aliceKilledInABurstKeepsItsFirstTexts()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, afterTheNextAnswer);
        QFETCH(int, atLeast);
        const auto ask = [&](int number) {
            return alice_->post(
                op("send",
                   {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), numbered(prefix, number)}}));
        };
        QList<int> asked;
        for (int number = 1; number <= kAnsweredBeforeKill; ++number)
            asked.append(ask(number));
        for (const int id : qAsConst(asked))
            QVERIFY2(!alice_->answerTo(id, kStallMs).isEmpty(), qPrintable(alice_->errorText()));
        const int next = ask(kAnsweredBeforeKill + 1);
        for (int number = kAnsweredBeforeKill + 2; number <= kKilledBurstTexts; ++number)
            ask(number);
        if (afterTheNextAnswer)
            QVERIFY2(!alice_->answerTo(next, kStallMs).isEmpty(), qPrintable(alice_->errorText()));
        alice_->kill();
        QVERIFY(startClient(*alice_));

        QTRY_VERIFY_WITH_TIMEOUT(zorbel::test::allPosted(alice_->list(aliceChat_)), kStallMs);
        const QList<int> kept = numbersIn(alice_->list(aliceChat_), prefix, false);
        qInfo().noquote() << kept.size() << "of" << kKilledBurstTexts << "texts kept through the kill";
        QVERIFY2(kept.size() >= atLeast, qPrintable(DeliveryTally(kept, kKilledBurstTexts).text()));
        QVERIFY2(kept == oneTo(kept.size()), qPrintable(DeliveryTally(kept, kKilledBurstTexts).text()));
        Arrivals arrivals(*bob_, bobChat_, prefix);
        QVERIFY2(arrivals.takeUntilStored(kept.size()), qPrintable(arrivals.progressText()));
        QCOMPARE(numbersIn(bob_->list(bobChat_), prefix, true), kept);
    }

    // The answers to a run of posts share one commit, made once the run ends. A kill before it,
    // while bob is halfway through the burst, takes the answered texts back to unposted: alice
    // posts them again under the same sender message ids, the service answers them as the first
    // time, and each text still reaches bob once, in order.
    void aliceKilledBeforeHerAnswersCommitSendsEachOnce()
    {
        const QString prefix = QStringLiteral("answered before the kill");
        const int repeatsBefore = service_.command(op("routing_state")).value(QStringLiteral("repeats")).toInt();
        QList<int> asked;
        for (int number = 1; number <= kKilledBurstTexts; ++number)
            asked.append(alice_->post(op(
                "send",
                {{QStringLiteral("chat"), double(aliceChat_)}, {QStringLiteral("text"), numbered(prefix, number)}})));
        for (const int id : qAsConst(asked))
            QVERIFY2(!alice_->answerTo(id, kStallMs).isEmpty(), qPrintable(alice_->errorText()));
        Arrivals arrivals(*bob_, bobChat_, prefix);
        QVERIFY2(arrivals.takeUntil([&] { return arrivals.highest() >= kKilledBurstTexts / 2; }),
                 qPrintable(arrivals.progressText()));
        alice_->kill();
        QVERIFY(startClient(*alice_));

        QTRY_VERIFY_WITH_TIMEOUT(zorbel::test::allPosted(alice_->list(aliceChat_)), kStallMs);
        QVERIFY2(arrivals.takeUntilStored(kKilledBurstTexts), qPrintable(arrivals.progressText()));
        const int repeats
            = service_.command(op("routing_state")).value(QStringLiteral("repeats")).toInt() - repeatsBefore;
        // How many answers the kill took back depends on the moment it fell; logged, not counted on.
        qInfo().noquote() << repeats << "texts posted again after the kill";
        const QList<int> aliceSent = numbersIn(alice_->list(aliceChat_), prefix, false);
        const QList<int> bobStored = numbersIn(bob_->list(bobChat_), prefix, true);
        QVERIFY2(aliceSent == oneTo(kKilledBurstTexts), qPrintable(DeliveryTally(aliceSent, kKilledBurstTexts).text()));
        QVERIFY2(bobStored == aliceSent, qPrintable(DeliveryTally(bobStored, kKilledBurstTexts).text()));
        const DeliveryTally announced(arrivals.numbers(), kKilledBurstTexts);
        QVERIFY2(announced.duplicated == 0 && announced.outOfOrder == 0 && announced.foreign == 0,
                 qPrintable(QStringLiteral("announced: ") + announced.text()));
    }
};

ZORBEL_TEST(TstTwoClientsKills)
#include "tst_two_clients_kills.moc"
