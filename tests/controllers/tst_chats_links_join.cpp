#include "test_registry.h"

#include "core/controllers/chats_join_wait.h"
#include "core/controllers/chats_waiting_answers.h"

#include <QtTest>

namespace {

// Short enough for a test; the steps wait for it through the event loop, never by sleeping.
constexpr int kShortWaitMs = 15;

QStringList texts(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromLatin1(item);
    return list;
}

} // namespace

// A join by link waits for the core to come online and is answered once: sent, or timed out when
// the wait ends or a newer join replaces it. Answers of a model signal go to the request they name.
class TstChatsLinksJoin : public QObject
{
    Q_OBJECT

private slots:
    void joinWait_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("answers");
        // "join online" / "join offline": a join made then; "online": the core comes online;
        // "wait": the wait runs out, if one is running.
        QTest::newRow("online: sent at once") << texts({"join online"}) << texts({"sent 0"});
        QTest::newRow("offline: timed out after the wait") << texts({"join offline", "wait"}) << texts({"timeout 0"});
        QTest::newRow("online within the wait: sent then")
            << texts({"join offline", "online", "wait"}) << texts({"sent 0"});
        QTest::newRow("replaced: timed out at once") << texts({"join offline", "join offline"}) << texts({"timeout 0"});
        QTest::newRow("replaced, the newer one times out")
            << texts({"join offline", "join offline", "wait"}) << texts({"timeout 0", "timeout 1"});
        QTest::newRow("waiting, then a join while online: each answered once")
            << texts({"join offline", "join online", "online", "wait"}) << texts({"timeout 0", "sent 1"});
        QTest::newRow("a join that ran is not sent again")
            << texts({"join online", "online", "join offline", "online"}) << texts({"sent 0", "sent 1"});
    }

    void joinWait()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, answers);
        ChatsJoinWait wait;
        wait.setWaitMs(kShortWaitMs);
        QStringList heard;
        int joins = 0;
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("join"))) {
                const int number = joins++;
                wait.request(
                    step == QLatin1String("join online"),
                    [&heard, number] { heard << QStringLiteral("sent %1").arg(number); },
                    [&heard, number] { heard << QStringLiteral("timeout %1").arg(number); });
            } else if (step == QLatin1String("online")) {
                wait.onOnline();
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(!wait.isWaiting(), 5000);
            }
        }
        QCOMPARE(heard, answers);
        // Nothing is left that could answer again.
        wait.clear();
        QCOMPARE(heard, answers);
    }

    void waitDefaultsAndClear()
    {
        ChatsJoinWait wait;
        QCOMPARE(wait.waitMs(), ChatsJoinWait::kDefaultWaitMs);
        wait.setWaitMs(0);
        QCOMPARE(wait.waitMs(), 10000);
        int heard = 0;
        wait.request(
            false, [&heard] { ++heard; }, [&heard] { ++heard; });
        QVERIFY(wait.isWaiting());
        wait.clear();
        wait.onOnline();
        QCOMPARE(heard, 0);
    }

    // Overlapping requests: the answer naming one goes to it; one naming none to the oldest
    // request; one naming a request nobody made is nobody's.
    void answersGoToTheirRequest()
    {
        WaitingAnswers<qint64, int> waiting;
        QStringList heard;
        for (const qint64 chat : {7, 8, 9})
            waiting.add([chat](const qint64 &named) { return named == chat; },
                        [&heard, chat](const int &answer) { heard << QStringLiteral("%1:%2").arg(chat).arg(answer); });
        QVERIFY(!waiting.deliver(5, false, 1));
        QVERIFY(waiting.deliver(8, false, 2));
        QVERIFY(waiting.deliver(0, true, 3));
        QVERIFY(!waiting.deliver(8, false, 4));
        QVERIFY(waiting.deliver(9, false, 5));
        QVERIFY(!waiting.deliver(0, true, 6));
        QCOMPARE(heard, texts({"8:2", "7:3", "9:5"}));
    }

    // Requests that name nothing take answers in the order they were made; an answer for one key
    // serves every request of that key, once.
    void unnamedInOrderAndSharedAnswers()
    {
        WaitingAnswers<qint64, int> byUrl;
        QList<int> order;
        byUrl.add({}, [&order](const int &answer) { order << 10 + answer; });
        byUrl.add({}, [&order](const int &answer) { order << 20 + answer; });
        QVERIFY(byUrl.deliver(33, false, 1));
        QVERIFY(byUrl.deliver(44, false, 2));
        QCOMPARE(order, (QList<int> {11, 22}));

        WaitingAnswers<QString, int> comments;
        QStringList heard;
        for (const QString &url : texts({"http://a/", "http://b/", "http://a/"}))
            comments.add([url](const QString &named) { return named == url; },
                         [&heard, url](const int &count) { heard << url + QString::number(count); });
        QCOMPARE(comments.deliverToAllNamed(QStringLiteral("http://c/"), 1), 0);
        QCOMPARE(comments.deliverToAllNamed(QStringLiteral("http://a/"), 2), 2);
        QCOMPARE(comments.deliverToAllNamed(QStringLiteral("http://a/"), 3), 0);
        QCOMPARE(heard, texts({"http://a/2", "http://a/2"}));
        QCOMPARE(comments.size(), 1);
    }
};

ZORBEL_TEST(TstChatsLinksJoin)
#include "tst_chats_links_join.moc"
