#include "models/providers/sort_by_date_time_strategy.h"
#include "scoped_client_root.h"
#include "silent_chat_service.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

namespace sort_by_date_time_strategy_test {

using StrategyIds = QVector<qint64>;

QDateTime strategyMinute(int m)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(m) * 60000, Qt::UTC);
}

// The chat service as the strategy meets it: it keeps each date-time request's continuation until
// the test answers it, in any order, as often as the test likes.
class ScriptedDateTimes : public SilentChatService
{
public:
    void requestChatLastMessageOrCreationDateTime(qint64 chatId, Delegate<long long, const QDateTime &> answer) override
    {
        single.append({chatId, answer});
    }
    void requestChatLastMessageOrCreationDateTime(QSet<long long> chatIds,
                                                  Delegate<const ChatDateTimes &> answer) override
    {
        sets.append({chatIds, answer});
    }

    // Answers the n-th single request with the time; the answer arrives through the event loop.
    void answerSingle(int n, const QDateTime &time) { single.at(n).second(single.at(n).first, time); }
    void answerSet(int n, const ChatDateTimes &times) { sets.at(n).second(times); }

    QList<QPair<qint64, Delegate<long long, const QDateTime &>>> single;
    QList<QPair<QSet<long long>, Delegate<const ChatDateTimes &>>> sets;
};

// The strategy over the scripted service, with every signal it gives recorded as text.
struct StrategyWorld
{
    StrategyWorld()
    {
        QObject::connect(&strategy, &ICollectionSortStrategy::collectionReset,
                         [this] { events << QStringLiteral("reset"); });
        QObject::connect(&strategy, &ICollectionSortStrategy::elementAdded, [this](int pos, qlonglong id) {
            events << QStringLiteral("added %1 at %2").arg(id).arg(pos);
        });
        QObject::connect(&strategy, &ICollectionSortStrategy::elementRemoved, [this](int pos, qlonglong id) {
            events << QStringLiteral("removed %1 at %2").arg(id).arg(pos);
        });
        QObject::connect(&strategy, &ICollectionSortStrategy::elementMoved, [this](int from, int to, qlonglong id) {
            events << QStringLiteral("moved %1 from %2 to %3").arg(id).arg(from).arg(to);
        });
    }

    // Fills the collection through a reset answered with the pairs in their order.
    bool filled(const IChatService::ChatDateTimes &times)
    {
        QSet<qint64> ids;
        for (const auto &pair : times)
            ids.insert(pair.second);
        const int before = service.sets.size();
        strategy.reset(ids);
        if (service.sets.size() != before + 1)
            return false;
        service.answerSet(before, times);
        return QTest::qWaitFor([this] { return events.contains(QStringLiteral("reset")); }, 5000)
            && (events.clear(), true);
    }

    ScriptedDateTimes service;
    ScopedClientRoot root {{[this] { return static_cast<IChatService *>(&service); }, {}, {}, {}}};
    SortByDateTimeStrategy strategy;
    QStringList events;
};

} // namespace sort_by_date_time_strategy_test

using namespace sort_by_date_time_strategy_test;

// The chats ordered by their last activity, newest first, as the chat service's answers arrive:
// resets, additions, moves and removals with their signals, paging around an id, and answers that
// come late, twice, empty or for a collection that has been replaced since.
class TstSortByDateTimeStrategy : public QObject
{
    Q_OBJECT

private slots:
    void resetOrdersNewestFirstAndKeepsTiesInArrivalOrder()
    {
        StrategyWorld world;
        // Nothing to replace and nothing asked: no signal, no request.
        world.strategy.reset({});
        QVERIFY(world.service.sets.isEmpty());
        world.strategy.reset({1, 2, 3, 4});
        QCOMPARE(world.service.sets.size(), 1);
        QCOMPARE(world.service.sets.at(0).first, (QSet<long long> {1, 2, 3, 4}));
        // Until the answer the collection is empty.
        QVERIFY(!world.strategy.canFetchNext(0));
        QVERIFY(world.strategy.fetchNext(0, 10).isEmpty());
        world.service.answerSet(
            0, {{strategyMinute(5), 1}, {strategyMinute(9), 2}, {strategyMinute(5), 3}, {strategyMinute(7), 4}});
        QTRY_COMPARE(world.events, QStringList {QStringLiteral("reset")});
        QCOMPARE(world.strategy.ids(), (StrategyIds {2, 4, 1, 3}));

        // Emptying a filled collection says so at once.
        world.events.clear();
        world.strategy.reset({});
        QCOMPARE(world.events, QStringList {QStringLiteral("reset")});
        QVERIFY(world.strategy.ids().isEmpty());
        QCOMPARE(world.service.sets.size(), 1);
    }

    void resetAnswerFilesOnlyWhatWasAskedOnce()
    {
        StrategyWorld world;
        world.strategy.reset({1, 2});
        // The same id twice and one nobody asked for: each asked id once.
        world.service.answerSet(
            0, {{strategyMinute(1), 1}, {strategyMinute(3), 1}, {strategyMinute(2), 7}, {strategyMinute(4), 2}});
        QTRY_COMPARE(world.events.size(), 1);
        QCOMPARE(world.strategy.ids(), (StrategyIds {2, 1}));
        // An empty answer files nothing and still says the collection was replaced.
        world.events.clear();
        world.strategy.reset({5});
        world.service.answerSet(1, {});
        QTRY_COMPARE(world.events, QStringList {QStringLiteral("reset")});
        QVERIFY(world.strategy.ids().isEmpty());
    }

    void addMoveAndRemoveReportTheirPositions()
    {
        StrategyWorld world;
        QVERIFY(world.filled({{strategyMinute(9), 1}, {strategyMinute(5), 2}, {strategyMinute(1), 3}}));
        world.strategy.add(4);
        QCOMPARE(world.service.single.last().first, 4);
        world.service.answerSingle(0, strategyMinute(5));
        QTRY_COMPARE(world.events, QStringList {QStringLiteral("added 4 at 2")});
        QCOMPARE(world.strategy.ids(), (StrategyIds {1, 2, 4, 3}));

        // Newer: to the front; the same time again or a place that stays: no signal.
        world.events.clear();
        world.strategy.move(3);
        world.strategy.move(1);
        world.strategy.move(2);
        world.service.answerSingle(1, strategyMinute(10));
        world.service.answerSingle(2, strategyMinute(9));
        world.service.answerSingle(3, strategyMinute(8));
        QTRY_COMPARE(world.events, QStringList {QStringLiteral("moved 3 from 3 to 0")});
        QCOMPARE(world.strategy.ids(), (StrategyIds {3, 1, 2, 4}));

        // A second element of an id present; removal takes the front one, an absent id nothing.
        world.events.clear();
        world.strategy.add(1);
        world.service.answerSingle(4, strategyMinute(2));
        QTRY_COMPARE(world.events.size(), 1);
        QCOMPARE(world.strategy.ids(), (StrategyIds {3, 1, 2, 4, 1}));
        world.strategy.remove(1);
        world.strategy.remove(99);
        QCOMPARE(world.events.mid(1), QStringList {QStringLiteral("removed 1 at 1")});
        QCOMPARE(world.strategy.ids(), (StrategyIds {3, 2, 4, 1}));

        // A move answered for an id that has gone since does nothing.
        world.events.clear();
        world.strategy.move(4);
        world.strategy.remove(4);
        world.service.answerSingle(5, strategyMinute(30));
        QCoreApplication::processEvents();
        QCOMPARE(world.events, QStringList {QStringLiteral("removed 4 at 2")});
        QCOMPARE(world.strategy.ids(), (StrategyIds {3, 2, 1}));
    }

    void paging_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("count");
        QTest::addColumn<StrategyIds>("next");
        QTest::addColumn<StrategyIds>("previous");
        QTest::addColumn<bool>("canNext");
        QTest::addColumn<bool>("canPrevious");
        // The collection is 1 2 3 1 4 (front to back).
        QTest::newRow("no id, 2") << qint64(0) << 2 << StrategyIds {1, 2} << StrategyIds {1, 4} << true << true;
        QTest::newRow("no id, above the size")
            << qint64(0) << 9 << StrategyIds {1, 2, 3, 1, 4} << StrategyIds {1, 2, 3, 1, 4} << true << true;
        QTest::newRow("count 0") << qint64(3) << 0 << StrategyIds {} << StrategyIds {} << true << true;
        QTest::newRow("count -1") << qint64(3) << -1 << StrategyIds {} << StrategyIds {} << true << true;
        QTest::newRow("second at 1, 3") << qint64(2) << 3 << StrategyIds {3, 1, 4} << StrategyIds {1} << true << true;
        // Forward from the first 1, back from the last.
        QTest::newRow("repeated id") << qint64(1) << 2 << StrategyIds {2, 3} << StrategyIds {2, 3} << true << true;
        QTest::newRow("last, above the size")
            << qint64(4) << 9 << StrategyIds {} << StrategyIds {1, 2, 3, 1} << false << true;
        QTest::newRow("absent") << qint64(8) << 3 << StrategyIds {} << StrategyIds {} << false << false;
    }
    void paging()
    {
        QFETCH(qint64, id);
        QFETCH(int, count);
        StrategyWorld world;
        QVERIFY(world.filled(
            {{strategyMinute(9), 1}, {strategyMinute(8), 2}, {strategyMinute(7), 3}, {strategyMinute(6), 4}}));
        world.strategy.add(1);
        world.service.answerSingle(0, strategyMinute(7));
        QTRY_COMPARE(world.strategy.ids(), (StrategyIds {1, 2, 3, 1, 4}));
        QTEST(world.strategy.fetchNext(id, count), "next");
        QTEST(world.strategy.fetchPrevious(id, count), "previous");
        QTEST(world.strategy.canFetchNext(id), "canNext");
        QTEST(world.strategy.canFetchPreviuos(id), "canPrevious");
    }

    void emptyCollectionPagesNothing()
    {
        StrategyWorld world;
        QVERIFY(!world.strategy.canFetchNext(0));
        QVERIFY(!world.strategy.canFetchPreviuos(0));
        QVERIFY(world.strategy.fetchNext(0, 5).isEmpty());
        QVERIFY(world.strategy.fetchPrevious(0, 5).isEmpty());
        QVERIFY(!world.strategy.canFetchNext(1));
    }

    void answersForAReplacedCollectionAreDropped()
    {
        StrategyWorld world;
        QVERIFY(world.filled({{strategyMinute(9), 1}}));
        world.strategy.add(2);
        world.strategy.move(1);
        // Two resets whose answers cross: only the last one's fills the collection.
        world.strategy.reset({3});
        world.strategy.reset({4});
        world.service.answerSet(2, {{strategyMinute(5), 4}});
        world.service.answerSet(1, {{strategyMinute(6), 3}});
        // The add and the move asked before the resets, answered after them.
        world.service.answerSingle(0, strategyMinute(7));
        world.service.answerSingle(1, strategyMinute(1));
        QTRY_COMPARE(world.events, QStringList {QStringLiteral("reset")});
        QCoreApplication::processEvents();
        QCOMPARE(world.events, QStringList {QStringLiteral("reset")});
        QCOMPARE(world.strategy.ids(), (StrategyIds {4}));
        // The same answer delivered again is as late as the first.
        world.service.answerSet(1, {{strategyMinute(6), 3}});
        QCoreApplication::processEvents();
        QCOMPARE(world.strategy.ids(), (StrategyIds {4}));
    }

    void withoutAChatServiceNothingIsFiled()
    {
        SortByDateTimeStrategy strategy;
        QSignalSpy resets(&strategy, &ICollectionSortStrategy::collectionReset);
        strategy.reset({1, 2});
        strategy.add(3);
        QCOMPARE(resets.count(), 0);
        QVERIFY(strategy.ids().isEmpty());
    }
};

ZORBEL_TEST(TstSortByDateTimeStrategy)
#include "tst_sort_by_date_time_strategy.moc"
