#include "e2e_processes.h"
#include "test_peer.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QtTest>

using zorbel::test::int64;
using zorbel::test::kStallMs;
using zorbel::test::op;

// alice's text in a group reaches bob although the service answers his first asks for its header
// with a failure: he asks again after a pause that grows each time, one ask at a time, and the
// text shows once when the header comes.
class TstTwoClientsHeaderFailures : public zorbel::test::TwoClientsFixture
{
    Q_OBJECT

    // More than the five asks a message once had before it was dropped.
    static constexpr int kFailures = 5;
    int round_ = 0;

    static bool isText(const QJsonObject &event, const QString &text)
    {
        return event.value(QStringLiteral("text")).toString() == text;
    }

private slots:
    void initTestCase()
    {
        ZORBEL_SKIP_WITHOUT_TEST_PEER();
        QVERIFY(startService());
        QVERIFY(signUpBoth());
    }

    void cleanupTestCase() { stopAll(); }

    void aTextWhoseHeaderFailsComesLaterOnce_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("not found") << QJsonObject {{QStringLiteral("status"), 404},
                                                   {QStringLiteral("content_type"), QJsonValue::Null}};
        QTest::newRow("a body that is no record")
            << QJsonObject {{QStringLiteral("status"), 200}, {QStringLiteral("body"), QStringLiteral("garbage")}};
        QTest::newRow("a header that is not the message's") << QJsonObject {
            {QStringLiteral("record"),
             QJsonObject {{QStringLiteral("type"), QStringLiteral("GetEncryptHeaderResponseData_v1")},
                          {QStringLiteral("fields"),
                           QJsonObject {{QStringLiteral("encryptHeader"), QStringLiteral("garbage")}}}}}};
    }

    void aTextWhoseHeaderFailsComesLaterOnce()
    {
        QFETCH(QJsonObject, answer);
        ++round_;
        // A group of its own: its texts have a header bob never saw, so he has to ask for it.
        const QJsonObject made = run(*alice_,
                                     op("create_group",
                                        {{QStringLiteral("name"), QStringLiteral("Headers %1").arg(round_)},
                                         {QStringLiteral("members"), QJsonArray {QStringLiteral("bob")}}}));
        const qint64 aliceGroup = int64(made, "chat");
        QVERIFY(aliceGroup != 0);
        QJsonObject rule = answer;
        rule.insert(QStringLiteral("op"), QStringLiteral("on"));
        rule.insert(QStringLiteral("service"), QStringLiteral("messages"));
        rule.insert(QStringLiteral("prefix"), QStringLiteral("/encrypted_header/"));
        rule.insert(QStringLiteral("method"), QStringLiteral("GET"));
        rule.insert(QStringLiteral("times"), kFailures);
        QVERIFY2(!service_.command(rule).isEmpty(), qPrintable(service_.errorText()));
        bob_->discardEvents();

        const QString text = QStringLiteral("text %1").arg(round_);
        QVERIFY(
            !run(*alice_, op("send", {{QStringLiteral("chat"), double(aliceGroup)}, {QStringLiteral("text"), text}}))
                 .isEmpty());
        const QJsonObject message = bob_->takeEvent(QStringLiteral("message"), kStallMs,
                                                    [&text](const QJsonObject &event) { return isText(event, text); });
        QVERIFY2(!message.isEmpty(), qPrintable(bob_->errorText()));
        // Shown once, and asked for no more.
        QTest::qWait(4 * kRetryMs);
        QVERIFY(bob_->pendingEvents(QStringLiteral("message"),
                                    [&text](const QJsonObject &event) { return isText(event, text); })
                    .isEmpty());
        int shown = 0;
        for (const QJsonValue line : bob_->list(int64(message, "chat")))
            shown += isText(line.toObject(), text) ? 1 : 0;
        QCOMPARE(shown, 1);

        // The failed asks, then the one the service answered with the header.
        QJsonObject report;
        for (const QJsonValue kept :
             service_.command(op("rules", {{QStringLiteral("service"), QStringLiteral("messages")}}))
                 .value(QStringLiteral("rules"))
                 .toArray()) {
            if (kept.toObject().value(QStringLiteral("prefix")).toString() == QStringLiteral("/encrypted_header/"))
                report = kept.toObject();
        }
        QList<double> asked;
        for (const QJsonValue at : report.value(QStringLiteral("taken_ms")).toArray())
            asked.append(at.toDouble());
        QCOMPARE(asked.size(), kFailures);
        const QJsonArray passed = report.value(QStringLiteral("passed_ms")).toArray();
        QCOMPARE(passed.size(), 1);
        asked.append(passed.first().toDouble());
        // Each ask waits the clients' retry pause doubled at each failure (its random part aside),
        // so none follows the one before at once.
        for (int ask = 1; ask < asked.size(); ++ask) {
            const double leastMs = double(qint64(kRetryMs) << (ask - 1)) * 0.9;
            QVERIFY2(asked.at(ask) - asked.at(ask - 1) >= leastMs,
                     qPrintable(QStringLiteral("ask %1 came %2 ms after the one before, not %3")
                                    .arg(ask + 1)
                                    .arg(asked.at(ask) - asked.at(ask - 1))
                                    .arg(leastMs)));
        }
    }
};

ZORBEL_TEST(TstTwoClientsHeaderFailures)
#include "tst_two_clients_header_failures.moc"
