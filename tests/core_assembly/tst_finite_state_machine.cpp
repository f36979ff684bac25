/*
 * Drives the state machine template over a four-value enum: guarded moves, moves from a set of
 * states, per-state handlers and the unconditional setter. Results, the state left behind and the
 * captured stderr are compared together, because refused moves differ in whether they leave a
 * check line. Each test builds its own machine, so no state carries over between them.
 */
#include "core/utils/finite_state_machine.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QtTest>

namespace {

// The data rows carry these numbers as plain ints, and a default-built machine is expected to
// start in Idle.
enum class Phase : int { Idle = 0, Opening = 1, Open = 2, Closing = 3 };

using Machine = FiniteStateMachine<Phase, FSMReadLocker, FSMWriteLocker>;

} // namespace

class TstFiniteStateMachine : public QObject
{
    Q_OBJECT

private slots:
    void guardedTransitions_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<int>("after");
        QTest::addColumn<int>("checks");
        QTest::newRow("in from state") << 0 << 0 << 1 << true << 1 << 0;
        QTest::newRow("already in to state") << 1 << 0 << 1 << false << 1 << 0;
        // Closing (3) is neither the from state nor the target, so the move is refused, the state
        // stays 3 and one check line is expected. The row above is refused quietly, since its
        // machine already stands in the target.
        QTest::newRow("in another state") << 3 << 0 << 1 << false << 3 << 1;
        QTest::newRow("to itself") << 2 << 2 << 2 << true << 2 << 0;
    }

    void guardedTransitions()
    {
        QFETCH(int, current);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, moved);
        QFETCH(int, after);
        QFETCH(int, checks);
        Machine machine(static_cast<Phase>(current));
        // Has to exist before the transition, or the check line would be written uncaptured.
        StderrCapture capture;
        QCOMPARE(machine.transition(static_cast<Phase>(from), static_cast<Phase>(to)), moved);
        QCOMPARE(int(machine.state()), after);
        const QStringList lines = capture.dcheckLines();
        QCOMPARE(lines.size(), checks);
        if (checks)
            QVERIFY(lines.first().endsWith(QStringLiteral("]: Wrong state expected")));
    }

    void transitionFromAnyOfSeveral()
    {
        Machine machine(Phase::Opening);
        StderrCapture capture;
        QVERIFY(machine.transitionFromAny({Phase::Open, Phase::Opening}, Phase::Idle));
        QCOMPARE(machine.state(), Phase::Idle);
        // The machine is Idle by now, which the list does not hold. Unlike transition(), this
        // refusal writes nothing, as the empty capture at the end shows.
        QVERIFY(!machine.transitionFromAny({Phase::Open, Phase::Opening}, Phase::Idle));
        QCOMPARE(machine.state(), Phase::Idle);
        QVERIFY(!machine.transitionFromAny({}, Phase::Open));
        QCOMPARE(capture.text(), QString());
    }

    void handlersOfTheCurrentState()
    {
        Machine machine(Phase::Open);
        QStringList ran;
        QVERIFY(machine.invokeForState({
            {Phase::Idle, [&ran] { ran.append(QStringLiteral("idle")); }},
            {Phase::Open, [&ran] { ran.append(QStringLiteral("first")); }},
            {Phase::Open, [&ran] { ran.append(QStringLiteral("second")); }},
        }));
        // Both handlers listed for Open run, in list order, and the Idle one does not.
        QCOMPARE(ran, (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
        QVERIFY(!machine.invokeForState({{Phase::Idle, [&ran] { ran.append(QStringLiteral("idle")); }}}));
        QVERIFY(!machine.invokeForState({}));
        QCOMPARE(ran.size(), 2);
    }

    void setStateIsUnconditional()
    {
        Machine machine;
        QCOMPARE(machine.state(), Phase::Idle);
        machine.setState(Phase::Closing);
        QCOMPARE(machine.state(), Phase::Closing);
    }
};

ZORBEL_TEST(TstFiniteStateMachine)
#include "tst_finite_state_machine.moc"
