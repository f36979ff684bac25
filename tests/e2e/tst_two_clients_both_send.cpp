/*
 * Floods the service from both ends and judges the result by numbers carried in the texts. Each
 * post returns an id at once, and the ids are kept per client so that every answer can be awaited
 * after the whole batch is out. The arrivals at each side are then followed until all are stored,
 * the faults are switched off, and the announced and stored numbers are compared with the full run
 * from 1.
 */
#include "e2e_processes.h"
#include "numbered_texts.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonDocument>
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

constexpr int kTexts = 200;
// Both directions share one chat, so the two prefixes must differ: they tell whose number a stored
// text carries.
const QString kFromAlice = QStringLiteral("from alice");
const QString kFromBob = QStringLiteral("from bob");

} // namespace

// alice and bob write to each other at once, 200 texts each, every one asked for before the
// first is answered, while the service drops connections and posts at random: each side gets
// every text of the other once and in order, and keeps its own as posted once each.
class TstTwoClientsBothSend : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        QVERIFY(signUpBothAndMeet());
    }

    void cleanupTestCase() { stopAll(); }

    void bothSidesSendingAtOnceUnderFaultsLoseNothing()
    {
        // This has to come before the first post, since bob's texts can reach alice while the loop
        // is still posting.
        alice_->discardEvents();
        bob_->discardEvents();
        // Faults start only now, so signing up and opening the chats ran without them.
        QVERIFY(!service_
                     .command(op("faults",
                                 {{QStringLiteral("drop"), 0.005},
                                  {QStringLiteral("interval_ms"), 5000},
                                  {QStringLiteral("seed"), 46}}))
                     .isEmpty());
        QList<int> aliceAsked;
        QList<int> bobAsked;
        for (int number = 1; number <= kTexts; ++number) {
            aliceAsked.append(alice_->post(op("send",
                                              {{QStringLiteral("chat"), double(aliceChat_)},
                                               {QStringLiteral("text"), numbered(kFromAlice, number)}})));
            bobAsked.append(bob_->post(op(
                "send",
                {{QStringLiteral("chat"), double(bobChat_)}, {QStringLiteral("text"), numbered(kFromBob, number)}})));
        }
        // The wait of kStallMs applies to each id anew, not to the batch.
        for (const auto &[client, asked] : {std::pair {alice_.get(), &aliceAsked}, std::pair {bob_.get(), &bobAsked}}) {
            for (const int id : *asked)
                QVERIFY2(!client->answerTo(id, kStallMs).isEmpty(), qPrintable(client->errorText()));
        }

        Arrivals atBob(*bob_, bobChat_, kFromAlice);
        Arrivals atAlice(*alice_, aliceChat_, kFromBob);
        // The outcomes are held rather than verified here, so that a side falling short still gets
        // the faults switched off and the drop counts printed.
        const bool bobComplete = atBob.takeUntilStored(kTexts);
        const bool aliceComplete = atAlice.takeUntilStored(kTexts);
        const QJsonObject faults = service_.command(op("faults", {{QStringLiteral("on"), false}}));
        qInfo().noquote()
            << "drops:"
            << QJsonDocument(faults.value(QStringLiteral("drops")).toObject()).toJson(QJsonDocument::Compact);
        QVERIFY2(bobComplete, qPrintable(QStringLiteral("at bob: ") + atBob.progressText()));
        QVERIFY2(aliceComplete, qPrintable(QStringLiteral("at alice: ") + atAlice.progressText()));

        const QList<int> expected = oneTo(kTexts);
        // Whole lists are compared, so a lost, repeated or swapped number fails alike: 1, 3, 2 and
        // 1, 2, 2 both differ from 1, 2, 3.
        for (const auto &[side, numbers] :
             {std::pair {"bob announced", atBob.numbers()},
              std::pair {"bob stored", numbersIn(bob_->list(bobChat_), kFromAlice, true)},
              std::pair {"bob stored as sent", numbersIn(bob_->list(bobChat_), kFromBob, false)},
              std::pair {"alice announced", atAlice.numbers()},
              std::pair {"alice stored", numbersIn(alice_->list(aliceChat_), kFromBob, true)},
              std::pair {"alice stored as sent", numbersIn(alice_->list(aliceChat_), kFromAlice, false)}}) {
            QVERIFY2(numbers == expected,
                     qPrintable(QLatin1String(side) + QStringLiteral(": ") + DeliveryTally(numbers, kTexts).text()));
        }
    }
};

ZORBEL_TEST(TstTwoClientsBothSend)
#include "tst_two_clients_both_send.moc"
