/*
 * Drives component start-up and shutdown from the test thread, mostly with components that live on
 * worker threads, and checks where each step runs, which queued calls get through, in what order
 * stages come down and how blocked threads are handled. The probe component counts its calls and
 * can write a journal, while reported checks are read from captured stderr. Many tests queue calls
 * and then make a synchronous posted call to the same thread as a barrier: once it returns, the
 * earlier calls have been delivered or dropped and the counters can be compared.
 */
#include "core/components/corecomponent.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "stderr_capture.h"
#include "test_registry.h"

#include <QSemaphore>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// Records what happens to it, in a journal that several components may share.
class ProbeComponent : public CoreComponent
{
    Q_OBJECT
public:
    // A null thread leaves the component on the thread that constructs it, here the test thread.
    // The journal may be null; it is not owned and must outlive the component.
    ProbeComponent(const std::shared_ptr<QThread> &thread, QString name, QStringList *journal,
                   bool dropQueuedCalls = true)
        : CoreComponent(dropQueuedCalls), name_(std::move(name)), journal_(journal), thread_(thread)
    {
        if (thread)
            moveToThread(thread.get());
    }

    using CoreComponent::disableQueuedCallsFilter;

    bool failInitialize = false;
    std::shared_ptr<CoreComponent> dependency;
    bool checkDependency = false;
    // Atomic because the component's thread writes these counters and the test thread reads them.
    std::atomic<int> initializeRuns {0};
    std::atomic<int> deinitializeRuns {0};
    std::atomic<int> pings {0};
    // A plain pointer is enough, as the tests read it after initialize() has returned and the
    // write is done.
    QThread *initializedOn = nullptr;

    // Bypasses the override below and runs the base step on the calling thread, without the switch
    // to the component's thread that initialize() makes.
    void callBaseInitializeHere() { CoreComponent::doInitialize(); }

public slots:
    void ping() { ++pings; }

protected:
    bool doInitialize() override
    {
        // Counted before the failure checks, so initializeRuns holds attempts, while the journal
        // lists the runs that got past both checks.
        ++initializeRuns;
        initializedOn = QThread::currentThread();
        if (checkDependency && !dependenciesReady(dependency))
            return false;
        if (failInitialize)
            return false;
        if (journal_)
            journal_->append(QStringLiteral("init ") + name_);
        return CoreComponent::doInitialize();
    }

    void doDeinitialize() override
    {
        ++deinitializeRuns;
        if (journal_)
            journal_->append(QStringLiteral("deinit ") + name_);
        CoreComponent::doDeinitialize();
    }

private:
    QString name_;
    // No lock guards the list. Components on the worker and on the test thread both append to it,
    // which works because the test waits for each initialize() or deinitialize() to finish before
    // the next step.
    QStringList *journal_;
    // Shares ownership of the thread, so the QThread object is not destroyed while a component
    // still lives on it.
    std::shared_ptr<QThread> thread_;
};

class Signaller : public QObject
{
    Q_OBJECT
signals:
    void fired();
};

} // namespace

class TstCoreComponent : public QObject
{
    Q_OBJECT

    CoreThreadPool pool_;

    std::shared_ptr<QThread> worker() { return pool_.thread(CoreThreadPool::CoreExecutionThread); }

    // Delivers queued signal calls and queued invokeMethod calls, then a posted call.
    static void sendQueuedCalls(ProbeComponent &component, Signaller &signaller)
    {
        // A delivered batch adds three pings when the signal is connected to the component and two
        // when it is not.
        emit signaller.fired();
        QMetaObject::invokeMethod(&component, "ping", Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            &component, [&component] { component.ping(); }, Qt::QueuedConnection);
        postSyncCall(&component, [] {});
    }

private slots:
    void cleanupTestCase() { pool_.dismissThreads(); }

    void initializeOnTheCallersThreadRunsDirectly()
    {
        ProbeComponent component(nullptr, QStringLiteral("a"), nullptr);
        QVERIFY(component.initialize());
        QCOMPARE(component.initializedOn, QThread::currentThread());
        QVERIFY(component.isInitialized());
    }

    void initializeFromAnotherThreadRunsOnTheComponentsThread()
    {
        auto thread = worker();
        auto component = std::make_shared<ProbeComponent>(thread, QStringLiteral("a"), nullptr);
        QVERIFY(component->initialize());
        QCOMPARE(component->initializedOn, thread.get());
        component->deinitialize();
        QCOMPARE(component->deinitializeRuns.load(), 1);
        QVERIFY(!component->isInitialized());
    }

    void secondInitializeIsReportedAndRunsNothing()
    {
        ProbeComponent component(worker(), QStringLiteral("a"), nullptr);
        QVERIFY(component.initialize());
        // Created after the first initialize(), so the one expected line can only come from the
        // second.
        StderrCapture capture;
        QVERIFY(component.initialize());
        QCOMPARE(component.initializeRuns.load(), 1);
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(capture.dcheckLines().first().endsWith(QStringLiteral("]: re-initialization here")));
        component.deinitialize();
    }

    void deinitializeOfAComponentNeverInitializedDoesNothing()
    {
        ProbeComponent component(worker(), QStringLiteral("a"), nullptr);
        component.deinitialize();
        QCOMPARE(component.deinitializeRuns.load(), 0);
    }

    void queuedCallsFollowTheLifecycle()
    {
        ProbeComponent component(worker(), QStringLiteral("a"), nullptr);
        Signaller signaller;
        connect(&signaller, &Signaller::fired, &component, &ProbeComponent::ping, Qt::QueuedConnection);

        // Each delivered batch adds three: the count goes to 3 and 6, stays at 6 while the
        // component is down, becomes 7 with one posted call and reaches 10 after the restart.
        sendQueuedCalls(component, signaller);
        QCOMPARE(component.pings.load(), 3); // before the first initialization

        QVERIFY(component.initialize());
        sendQueuedCalls(component, signaller);
        QCOMPARE(component.pings.load(), 6);

        component.deinitialize();
        sendQueuedCalls(component, signaller);
        QCOMPARE(component.pings.load(), 6); // dropped while down
        postSyncCall(&component, [&component] { component.ping(); });
        QCOMPARE(component.pings.load(), 7); // posted calls are never dropped

        QVERIFY(component.initialize());
        sendQueuedCalls(component, signaller);
        QCOMPARE(component.pings.load(), 10);
        component.deinitialize();
    }

    void failedInitializeDropsQueuedCalls()
    {
        ProbeComponent component(worker(), QStringLiteral("a"), nullptr);
        Signaller signaller;
        component.failInitialize = true;
        QVERIFY(!component.initialize());
        // A component that was never initialized still receives queued calls; one whose
        // initialization failed drops them.
        sendQueuedCalls(component, signaller);
        QCOMPARE(component.pings.load(), 0);
        component.failInitialize = false;
        QVERIFY(component.initialize());
        component.deinitialize();
    }

    void unfilteredComponentsKeepTheirQueuedCalls_data()
    {
        QTest::addColumn<bool>("dropFlag");
        QTest::addColumn<bool>("disableFilter");
        QTest::newRow("flag false") << false << false;
        QTest::newRow("filter disabled by the constructor") << true << true;
    }

    void unfilteredComponentsKeepTheirQueuedCalls()
    {
        QFETCH(bool, dropFlag);
        QFETCH(bool, disableFilter);
        ProbeComponent component(worker(), QStringLiteral("a"), nullptr, dropFlag);
        // The second row constructs the component with filtering on and then turns it off, so both
        // ways of opting out have to give the same result.
        if (disableFilter)
            component.disableQueuedCallsFilter();
        Signaller signaller;
        QVERIFY(component.initialize());
        component.deinitialize();
        sendQueuedCalls(component, signaller);
        QCOMPARE(component.pings.load(), 2); // no signal connected here
    }

    void stagesComeDownHighestFirstEachInReverse()
    {
        QStringList journal;
        auto thread = worker();
        ProbeComponent parent(nullptr, QStringLiteral("parent"), &journal);
        auto a = std::make_shared<ProbeComponent>(thread, QStringLiteral("a0"), &journal);
        auto b = std::make_shared<ProbeComponent>(thread, QStringLiteral("b0"), &journal);
        auto c = std::make_shared<ProbeComponent>(thread, QStringLiteral("c1"), &journal);
        auto d = std::make_shared<ProbeComponent>(thread, QStringLiteral("d1"), &journal);
        auto failing = std::make_shared<ProbeComponent>(thread, QStringLiteral("failing"), &journal);
        failing->failInitialize = true;

        QVERIFY(parent.initialize());
        QVERIFY(parent.initializeStagedComponent(0, a));
        QVERIFY(parent.initializeStagedComponent(0, b));
        // A component that fails is not kept for teardown: it must be missing from the journal
        // below, and the stage still accepts further components.
        QVERIFY(!parent.initializeStagedComponent(1, failing));
        QVERIFY(parent.initializeStagedComponent(1, c));
        QVERIFY(parent.initializeStagedComponent(1, d));
        // Drops the init entries, so the comparison sees the teardown alone.
        journal.clear();

        parent.deinitialize();
        // Stage 1 comes down before stage 0, and within a stage the last one in goes first. The
        // parent's entry is last although its doDeinitialize() writes it before calling the base,
        // so the stages must be down before that override runs.
        QCOMPARE(journal,
                 (QStringList {QStringLiteral("deinit d1"), QStringLiteral("deinit c1"), QStringLiteral("deinit b0"),
                               QStringLiteral("deinit a0"), QStringLiteral("deinit parent")}));
        QCOMPARE(failing->deinitializeRuns.load(), 0);
    }

    void oneStageComesDownAlone()
    {
        QStringList journal;
        auto thread = worker();
        ProbeComponent parent(nullptr, QStringLiteral("parent"), &journal);
        auto a = std::make_shared<ProbeComponent>(thread, QStringLiteral("a0"), &journal);
        auto c = std::make_shared<ProbeComponent>(thread, QStringLiteral("c1"), &journal);
        QVERIFY(parent.initialize());
        QVERIFY(parent.initializeStagedComponent(0, a));
        QVERIFY(parent.initializeStagedComponent(1, c));

        parent.deinitializeStagedComponents(1);
        QVERIFY(!c->isInitialized());
        QVERIFY(a->isInitialized());
        parent.deinitializeStagedComponents(1); // forgotten: nothing more happens
        QCOMPARE(c->deinitializeRuns.load(), 1);

        // Takes down what is left, stage 0, and must not reach c a second time.
        parent.deinitialize();
        QVERIFY(!a->isInitialized());
        QCOMPARE(c->deinitializeRuns.load(), 1);
    }

    void dependencyChecks_data()
    {
        QTest::addColumn<int>("dependencyState"); // 0 missing, 1 not initialized, 2 initialized
        QTest::addColumn<bool>("initializes");
        QTest::addColumn<QString>("check");
        QTest::newRow("missing") << 0 << false
                                 << QStringLiteral("an instance of a dependent core component has not been created");
        QTest::newRow("not initialized") << 1 << false
                                         << QStringLiteral(
                                                "an instance of a dependent core component has not been initialized");
        QTest::newRow("ready") << 2 << true << QString();
    }

    void dependencyChecks()
    {
        QFETCH(int, dependencyState);
        QFETCH(bool, initializes);
        QFETCH(QString, check);
        auto dependency = std::make_shared<ProbeComponent>(nullptr, QStringLiteral("dep"), nullptr);
        // State 1 passes on a dependency that exists but was never initialized; state 0 leaves the
        // component's pointer null.
        if (dependencyState == 2)
            QVERIFY(dependency->initialize());
        ProbeComponent component(worker(), QStringLiteral("a"), nullptr);
        component.checkDependency = true;
        if (dependencyState > 0)
            component.dependency = dependency;

        StderrCapture capture;
        QCOMPARE(component.initialize(), initializes);
        const QStringList checks = capture.dcheckLines();
        if (check.isEmpty()) {
            QVERIFY(checks.isEmpty());
        } else {
            QCOMPARE(checks.size(), 1);
            QVERIFY(checks.first().endsWith(QStringLiteral("]: ") + check));
        }
        component.deinitialize();
    }

    void baseInitializeOffItsThreadIsReportedAndGoesOn()
    {
        ProbeComponent component(worker(), QStringLiteral("a"), nullptr);
        StderrCapture capture;
        // Runs on the test thread although the component lives on the worker. The check is logged,
        // and the initialization still takes effect.
        component.callBaseInitializeHere();
        QVERIFY(component.isInitialized());
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(capture.dcheckLines().first().endsWith(
            QStringLiteral("]: CoreComponent::initialize should be called from own thread")));
    }

    void blockingCallToAStoppedThreadRefusesAtOnce()
    {
        QThread stopped;
        QObject target;
        // This thread is never started, so no event loop would pick the call up and a plain
        // blocking call would wait forever.
        target.moveToThread(&stopped);
        bool ran = false;
        StderrCapture capture;
        QVERIFY(!invokeBlockedQueuedConnectionWithoutDeadlock(&target, [&ran] { ran = true; }));
        QVERIFY(!ran);
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(capture.dcheckLines().first().endsWith(QStringLiteral("]: thread is not running")));
    }

    void blockingCallToABusyThreadIsCancelledAfterTheTimeOut()
    {
        auto thread = pool_.thread(CoreThreadPool::UserThread1);
        ProbeComponent target(thread, QStringLiteral("busy"), nullptr);
        QSemaphore release;
        // Occupies the worker until the semaphore is released, so the blocking call below is still
        // queued when its 50 ms run out.
        postCall(&target, [&release] { release.acquire(); });

        std::atomic<bool> ran {false};
        StderrCapture capture;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!invokeBlockedQueuedConnectionWithoutDeadlock(
            &target, [&ran] { ran = true; }, nullptr, 50));
        QVERIFY(timer.elapsed() >= 50);
        QCOMPARE(capture.dcheckLines().size(), 1);
        QVERIFY(
            capture.dcheckLines().first().endsWith(QStringLiteral("]: Possible deadlock found for ProbeComponent")));

        release.release();
        // Runs behind the timed-out call in the same queue. If ran is still false after this
        // returns, that call was cancelled and not merely late.
        postSyncCall(&target, [] {});
        QVERIFY(!ran.load());
    }

    void blockingCallThatBeganIsWaitedForToItsEnd()
    {
        auto thread = pool_.thread(CoreThreadPool::UserThread1);
        ProbeComponent target(thread, QStringLiteral("slow"), nullptr);
        constexpr int kTimeoutMs = 500;
        QElapsedTimer sinceCall;
        sinceCall.start();
        int result = 0;
        // The callable starts at once and outlasts the time-out.
        QVERIFY(invokeBlockedQueuedConnectionWithoutDeadlock(
            &target,
            [&sinceCall] {
                // Ends 600 ms after sinceCall started, 100 ms past the 500 ms limit. The caller
                // must keep waiting for a callable that has begun and get true and the result 7,
                // not a time-out.
                while (sinceCall.elapsed() < kTimeoutMs + 100)
                    QThread::msleep(5);
                return 7;
            },
            &result, kTimeoutMs));
        QCOMPARE(result, 7);
        QVERIFY(sinceCall.elapsed() >= kTimeoutMs + 100);
    }

    void callsQueuedWhileDownStayDroppedWhenItComesBack_data()
    {
        QTest::addColumn<bool>("ownThread");
        QTest::newRow("component on another thread") << false;
        QTest::newRow("component on the caller's thread") << true;
    }

    void callsQueuedWhileDownStayDroppedWhenItComesBack()
    {
        QFETCH(bool, ownThread);
        auto thread = pool_.thread(CoreThreadPool::UserThread3);
        ProbeComponent component(ownThread ? nullptr : thread, QStringLiteral("a"), nullptr);
        QVERIFY(component.initialize());
        component.deinitialize();
        if (ownThread) {
            // Waits in the test thread's own queue until sendPostedEvents(), so it is delivered
            // after the restart and must still be dropped.
            QMetaObject::invokeMethod(&component, "ping", Qt::QueuedConnection);
            QVERIFY(component.initialize());
            QCoreApplication::sendPostedEvents();
        } else {
            QSemaphore release;
            postCall(&component, [&release] { release.acquire(); });
            // Queued behind the blocker, so still waiting when the component comes back.
            QMetaObject::invokeMethod(&component, "ping", Qt::QueuedConnection);
            // initialize() blocks the test thread while it waits for the worker, so a third thread
            // has to release the blocker.
            std::thread releaser([&release] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                release.release();
            });
            QVERIFY(component.initialize());
            // The thread refers to the local semaphore, so it must end before this block does;
            // destroying a std::thread that is still joinable would also terminate the program.
            releaser.join();
            postSyncCall(&component, [] {});
        }
        QCOMPARE(component.pings.load(), 0);
        // A call queued after the restart goes through, so what counts is when a call was queued
        // and not when it is delivered.
        QMetaObject::invokeMethod(&component, "ping", Qt::QueuedConnection);
        postSyncCall(&component, [] {});
        // Needed for the row on the caller's thread, where the ping sits in this thread's queue.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(component.pings.load(), 1);
        component.deinitialize();
    }

    void initializeThatTimesOutFailsAndFilters()
    {
        auto thread = pool_.thread(CoreThreadPool::UserThread2);
        ProbeComponent component(thread, QStringLiteral("late"), nullptr);
        component.setBlockingCallTimeout(30);
        QSemaphore release;
        // Holds the worker past the 30 ms limit set above, so initialize() gives up while its call
        // is still queued.
        postCall(&component, [&release] { release.acquire(); });
        StderrCapture capture;
        QVERIFY(!component.initialize());
        release.release();
        Signaller signaller;
        // Ends with a synchronous call behind the abandoned initialization, so an initializeRuns
        // of 0 means that it was cancelled and did not run late. The pings stay at 0 because a
        // time-out filters queued calls as a failed initialization does.
        sendQueuedCalls(component, signaller);
        QCOMPARE(component.pings.load(), 0);
        QCOMPARE(component.initializeRuns.load(), 0);
    }
};

// Qt Test finds the test functions through the meta-object. The Q_OBJECT classes are declared in
// this .cpp file, so the moc output has to be included after them.
ZORBEL_TEST(TstCoreComponent)
#include "tst_corecomponent.moc"
