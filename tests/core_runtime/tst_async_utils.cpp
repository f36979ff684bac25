/*
 * Checks the helpers that post a call to another object's thread or wait for it there, and when
 * they drop it instead. Calls aimed at the test's own thread stay queued until sendPostedEvents()
 * or a waiting sync call delivers them, so a case can look before and after. Calls aimed at a pool
 * thread are held back with semaphores, so that a deletion, a version bump or a quit lands while
 * they are queued. The events version is shared between threads, so a case that bumps it from a
 * helper thread joins that thread before going on.
 */
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/thread_stopping.h"
#include "test_registry.h"
#include "thread_state.h"

#include <QSemaphore>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

namespace {

// Qt calls disconnectNotify() on the sender when one of its connections is broken, so the list
// holds the signal names in the order their connections were cut.
class DisconnectRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList disconnected;

signals:
    void first();
    void second();
    void third();

protected:
    // Runs in the disconnecting thread before the disconnect returns, so the list can be read
    // right afterwards without an event loop.
    void disconnectNotify(const QMetaMethod &signal) override
    {
        disconnected.append(QString::fromLatin1(signal.name()));
    }
};

// Holds a core thread's event loop until released, so calls posted meanwhile wait in its queue.
class ThreadBlocker
{
public:
    // The target must live on another thread with a running loop: the constructor waits until the
    // posted call has begun, and on the caller's own thread that call would sit behind the wait
    // for good.
    explicit ThreadBlocker(QObject *onThreadOf)
    {
        postCall(onThreadOf, [this] {
            entered_.release();
            release_.acquire();
        });
        // Once this returns the loop is occupied, so a call posted next cannot be delivered before
        // release().
        entered_.acquire();
    }
    ~ThreadBlocker() { release(); }
    void release()
    {
        // Lets a case release early and the destructor call this again without handing out a
        // second permit. The flag is a plain bool, so both calls belong on one thread.
        if (!released_) {
            released_ = true;
            release_.release();
        }
    }

private:
    QSemaphore entered_;
    QSemaphore release_;
    bool released_ = false;
};

} // namespace

// Most cases borrow threads from the shared pool_. A case that quits a thread or marks it as
// stopping builds a pool of its own, which leaves the shared threads running for the cases after
// it.
class TstAsyncUtils : public QObject
{
    Q_OBJECT

    CoreThreadPool pool_;

private slots:
    // Qt Test calls this once after the last case, so the pool's threads stay up between cases.
    void cleanupTestCase() { pool_.dismissThreads(); }

    void postCallNeverRunsInlineAndKeepsOrder()
    {
        QObject target;
        QStringList runs;
        postCall(
            &target, [&runs] { runs.append(QStringLiteral("first")); }, "first");
        postCall(&target, [&runs] { runs.append(QStringLiteral("second")); });
        // The caller is already on the target's thread, the one situation where an inline run
        // would be possible, and still nothing has run.
        QVERIFY(runs.isEmpty());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(runs, (QStringList {QStringLiteral("first"), QStringLiteral("second")}));
    }

    void postCallRunsOnTheTargetsThread()
    {
        auto thread = pool_.thread(CoreThreadPool::NetworkThread);
        QObject target;
        target.moveToThread(thread.get());
        // Atomic because the pool thread writes it while this thread polls it.
        std::atomic<QThread *> ranOn {nullptr};
        postCall(&target, [&ranOn] { ranOn = QThread::currentThread(); });
        QTRY_COMPARE(ranOn.load(), static_cast<QThread *>(thread.get()));
        // Qt lets an object be moved away only from the thread it lives in, so the move back runs
        // there. Waiting for it means target belongs to this thread again before it is destroyed
        // at the end of the scope.
        postSyncCall(&target, [&target] { target.moveToThread(QCoreApplication::instance()->thread()); });
    }

    void invokeHelpersRunOnTheTargetsThread_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::newRow("queued") << false;
        QTest::newRow("blocking") << true;
    }

    // Qt's invocations through the helpers that order them for the thread sanitizer: the call runs
    // on the target's thread, sees what the caller wrote before it, and the blocking one returns
    // after it has run.
    void invokeHelpersRunOnTheTargetsThread()
    {
        QFETCH(bool, blocking);
        auto thread = pool_.thread(CoreThreadPool::NetworkThread);
        QObject target;
        target.moveToThread(thread.get());
        const int given = 42;
        int seen = 0;
        QThread *ranOn = nullptr;
        std::atomic<bool> ran {false};
        // ran is set last: its atomic store publishes the plain writes to seen and ranOn, so the
        // queued row may read both once it has seen ran become true.
        const auto call = [&] {
            seen = given;
            ranOn = QThread::currentThread();
            ran = true;
        };
        if (blocking) {
            QVERIFY(invokeBlocking(&target, call));
            // Checked without polling, since a blocking call that returned before the run would
            // show up here as false.
            QVERIFY(ran.load());
        } else {
            QVERIFY(zorbel::invokeMethod(&target, call, Qt::QueuedConnection));
            QTRY_VERIFY(ran.load());
        }
        QCOMPARE(seen, given);
        QCOMPARE(ranOn, static_cast<QThread *>(thread.get()));
        postSyncCall(&target, [&target] { target.moveToThread(QCoreApplication::instance()->thread()); });
    }

    void deletedTargetRunsNothing()
    {
        bool ran = false;
        auto *target = new QObject;
        postCall(target, [&ran] { ran = true; });
        // Both calls are queued while the target is alive. The deletion below comes before
        // delivery, so neither has a receiver left when the queue is processed.
        postWeak(QPointer<QObject>(target), [&ran] { ran = true; });
        delete target;
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);

        // The other half of the weak case: the pointer is null at the time of posting, not cleared
        // while a call is pending.
        QPointer<QObject> gone;
        postWeak(gone, [&ran] { ran = true; });
        QCoreApplication::sendPostedEvents();
        QVERIFY(!ran);
    }

    void versionBumpCancelsEarlierPostsOnly()
    {
        QObject target;
        QStringList runs;
        postCall(&target, [&runs] { runs.append(QStringLiteral("before")); });
        const int version = currentEventsVersion();
        // Both calls are still queued when delivery starts, so what tells them apart is the
        // version they were posted under. If it is 7 at first, "before" goes out under 7 and
        // "after" under 8, and only "after" runs.
        markEventsVersionUp();
        // The exact step of one holds because no other thread bumps the version during this case.
        QCOMPARE(currentEventsVersion(), version + 1);
        postCall(&target, [&runs] { runs.append(QStringLiteral("after")); });
        QCoreApplication::sendPostedEvents();
        QCOMPARE(runs, QStringList {QStringLiteral("after")});
    }

    void syncCallRunsAtOnceWhenItCannotBePosted_data()
    {
        QTest::addColumn<int>("where"); // 0 caller's own thread, 1 a stopped thread
        QTest::newRow("own thread") << 0;
        QTest::newRow("stopped thread") << 1;
    }

    void syncCallRunsAtOnceWhenItCannotBePosted()
    {
        QFETCH(int, where);
        // Not started, so it has no event loop and a call queued for it would keep the caller
        // waiting for good.
        QThread stopped;
        QObject target;
        if (where == 1)
            target.moveToThread(&stopped);
        QThread *ranOn = nullptr;
        postSyncCall(&target, [&ranOn] { ranOn = QThread::currentThread(); });
        // In both rows the call has to run right here on the caller's thread, which is also why
        // ranOn needs no atomic.
        QCOMPARE(ranOn, QThread::currentThread());
        if (where == 1)
            target.moveToThread(QThread::currentThread());
    }

    void syncCallFromTheGuiThreadKeepsItsEventsFlowing()
    {
        auto thread = pool_.thread(CoreThreadPool::NetworkThread);
        QObject coreObject;
        coreObject.moveToThread(thread.get());
        QObject guiObject;
        std::atomic<bool> guiEventRan {false};
        QThread *ranOn = nullptr;

        // The call occupies the core thread until an event on the caller's own thread has run. A
        // caller that merely slept would leave each side waiting for the other.
        postSyncCall(&coreObject, [&] {
            ranOn = QThread::currentThread();
            // Only a caller that processes its own events while waiting lets this through.
            postCall(&guiObject, [&guiEventRan] { guiEventRan = true; });
            // Bounds the spin to five seconds, so a caller that does not process its events fails
            // the check below instead of hanging the run.
            QDeadlineTimer deadline(5000);
            while (!guiEventRan && !deadline.hasExpired())
                QThread::usleep(100);
        });
        QCOMPARE(ranOn, static_cast<QThread *>(thread.get()));
        QVERIFY(guiEventRan.load());
        postSyncCall(&coreObject, [&coreObject] { coreObject.moveToThread(QCoreApplication::instance()->thread()); });
    }

    void syncCallFromTheCoreExecutionThreadBlocksItsEvents()
    {
        auto thread = pool_.thread(CoreThreadPool::CoreExecutionThread);
        QObject guiObject;
        QStringList order; // touched on the core thread only, read after it is done
        std::atomic<bool> done {false};

        postCallInThread(thread.get(), [&] {
            // Queued before the sync call is made, so it is ready to run during the wait. If the
            // core thread processed its events there, "core event" would get in ahead of
            // "returned".
            postCallInThread(thread.get(), [&] { order.append(QStringLiteral("core event")); });
            // This append runs on guiObject's thread while the core thread is blocked in the sync
            // call, so the list has one writer at a time.
            postSyncCall(&guiObject, [&] { order.append(QStringLiteral("gui call")); });
            order.append(QStringLiteral("returned"));
            // Queued behind "core event", so once done is true all three appends are finished and
            // the locals captured by reference are no longer used.
            postCallInThread(thread.get(), [&] { done = true; });
        });
        // The polling also processes this thread's events, and without that "gui call" would not
        // be delivered and the core thread would stay blocked.
        QTRY_VERIFY(done.load());
        QCOMPARE(order,
                 (QStringList {QStringLiteral("gui call"), QStringLiteral("returned"), QStringLiteral("core event")}));
    }

    void versionBumpReleasesWaitingSyncCalls_data()
    {
        // The rows differ in who calls: the test's own thread, which handles its events while it
        // waits, or a bare std::thread, which sleeps.
        QTest::addColumn<bool>("pumping");
        QTest::newRow("pumping caller") << true;
        QTest::newRow("blocking caller") << false;
    }

    void versionBumpReleasesWaitingSyncCalls()
    {
        QFETCH(bool, pumping);
        auto thread = pool_.thread(CoreThreadPool::UserThread4);
        QObject target;
        target.moveToThread(thread.get());
        std::atomic<bool> ran {false};
        {
            // Keeps the target's thread busy, so the sync call can return only because of a bump
            // and not because it was run.
            ThreadBlocker blocker(&target);
            std::atomic<bool> returned {false};
            // Bumps until the caller is back, whenever it started to wait.
            std::thread bumper([&returned] {
                while (!returned) {
                    markEventsVersionUp();
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
            if (pumping) {
                postSyncCall(&target, [&ran] { ran = true; });
            } else {
                std::thread([&] { postSyncCall(&target, [&ran] { ran = true; }); }).join();
            }
            // The bumper has to be stopped before the next sync call, or a further bump could
            // cancel the move back as well.
            returned = true;
            bumper.join();
        }
        // The blocker's scope has ended, so the thread works through its queue again. This call is
        // queued behind the abandoned one, which has therefore had its chance to run by the time
        // ran is checked. The check comes last because QVERIFY returns on failure and would skip
        // the move.
        postSyncCall(&target, [&target] { target.moveToThread(QCoreApplication::instance()->thread()); });
        QVERIFY(!ran.load());
    }

    void syncCallReturnsWhenItsTargetDiesFirst_data()
    {
        QTest::addColumn<bool>("pumping");
        QTest::newRow("pumping caller") << true;
        QTest::newRow("blocking caller") << false;
    }

    void syncCallReturnsWhenItsTargetDiesFirst()
    {
        QFETCH(bool, pumping);
        auto thread = pool_.thread(CoreThreadPool::UserThread5);
        // On the heap because the pool thread deletes it, and that happens while the caller is
        // still waiting on it.
        auto *target = new QObject;
        target->moveToThread(thread.get());
        std::atomic<bool> ran {false};
        QSemaphore release;
        // Runs before the sync call's event, on the same thread, and destroys the target.
        postCallInThread(thread.get(), [&release, target] {
            release.acquire();
            delete target;
        });
        if (pumping) {
            // Delivered by the caller's own wait, so only once the sync call is posted.
            QObject here;
            postCall(&here, [&release] { release.release(); });
            postSyncCall(target, [&ran] { ran = true; });
        } else {
            bool asleep = false;
            std::thread waiting
                = startAndWaitUntilAsleep([&] { postSyncCall(target, [&ran] { ran = true; }); }, &asleep);
            release.release();
            waiting.join();
            // Checked after the join: QVERIFY returns on failure, and destroying a std::thread
            // that is still joinable ends the process. A false value would mean the target died
            // before the caller was waiting, which is not the situation under test.
            QVERIFY(asleep);
        }
        QVERIFY(!ran.load());
    }

    // The target's thread leaves its event loop with the call still queued, which it will never
    // deliver: the caller is released at once, the call not run, and the pool can be dismissed.
    void syncCallReturnsWhenItsTargetThreadEnds_data()
    {
        QTest::addColumn<bool>("pumping");
        QTest::newRow("pumping caller") << true;
        QTest::newRow("blocking caller") << false;
    }

    void syncCallReturnsWhenItsTargetThreadEnds()
    {
        QFETCH(bool, pumping);
        // A pool of its own, since the thread taken from it quits here.
        CoreThreadPool pool;
        auto thread = pool.thread(CoreThreadPool::UserThread6);
        QObject target;
        target.moveToThread(thread.get());
        std::atomic<bool> ran {false};
        QSemaphore entered;
        QSemaphore release;
        // The thread quits while it handles this, so the sync call posted meanwhile stays queued:
        // a batch of posted events does not take in those posted while it runs.
        postCall(&target, [&entered, &release] {
            entered.release();
            release.acquire();
            QThread::currentThread()->quit();
        });
        // Makes sure the handler is already running, so that the sync call lands behind the
        // current batch and is left over when the loop quits.
        entered.acquire();
        std::atomic<bool> returned {false};
        if (pumping) {
            QObject here;
            // The caller's own wait delivers this, so the thread cannot quit before the sync call
            // has been queued.
            postCall(&here, [&release] { release.release(); });
            postSyncCall(&target, [&ran] { ran = true; });
            returned = true;
        } else {
            bool asleep = false;
            std::thread waiting = startAndWaitUntilAsleep(
                [&] {
                    postSyncCall(&target, [&ran] { ran = true; });
                    returned = true;
                },
                &asleep);
            release.release();
            QVERIFY(QTest::qWaitFor([&] { return returned.load(); }, 5000));
            waiting.join();
        }
        QVERIFY(returned.load());
        QVERIFY(!ran.load());
        // The thread has to leave its loop by itself after quit(); the test then drops its own
        // handle before the pool dismisses its threads.
        thread->wait();
        thread.reset();
        pool.dismissThreads();
    }

    // A pool that dismisses its threads marks them first: a call towards one of them, which may
    // already have left its loop, is given up instead of waited for. The pool hands a thread out
    // as soon as it has signalled its start, so a mark can come before the thread's own start has
    // run: many fresh threads, each marked at once, show that the mark holds.
    void syncCallToAStoppingThreadIsGivenUp()
    {
        constexpr int kThreads = 200;
        for (int attempt = 0; attempt < kThreads; ++attempt) {
            CoreThreadPool pool;
            auto thread = pool.thread(CoreThreadPool::UserThread8);
            // Set right after the pool hands the thread out, to catch a thread start that would
            // wipe an earlier mark.
            zorbel::markThreadStopping(thread.get());
            QObject target;
            target.moveToThread(thread.get());
            bool ran = false;
            postSyncCall(&target, [&ran] { ran = true; });
            // The attempt number goes into the failure message because a lost mark depends on
            // timing and may show in just one of the 200 rounds.
            QVERIFY2(!ran, qPrintable(QString::number(attempt)));
            // The same rule for a call addressed to the thread itself instead of to an object
            // living on it.
            postSyncCallInThread(thread.get(), [&ran] { ran = true; });
            QVERIFY2(!ran, qPrintable(QString::number(attempt)));
            thread.reset();
            pool.dismissThreads();
        }
    }

    void blockingCallsMayDestroyEachOthersTargets()
    {
        auto thread = pool_.thread(CoreThreadPool::UserThread7);
        QObject first;
        first.moveToThread(thread.get());
        auto *second = new QObject;
        second->moveToThread(thread.get());
        std::atomic<bool> secondRan {false};
        // Clears itself when the object is destroyed, which proves that the first call really ran
        // and deleted the second target.
        QPointer<QObject> secondGuard(second);
        {
            ThreadBlocker blocker(&first);
            bool firstAsleep = false;
            bool secondAsleep = false;
            // Each sender is asleep before the next step, which fixes the queue order: the call
            // that deletes second stands ahead of the call to second. When the thread resumes, the
            // first call destroys the object the other caller is waiting on, and that caller must
            // still come back.
            std::thread a
                = startAndWaitUntilAsleep([&] { postSyncCall(&first, [second] { delete second; }); }, &firstAsleep);
            std::thread b = startAndWaitUntilAsleep([&] { postSyncCall(second, [&secondRan] { secondRan = true; }); },
                                                    &secondAsleep);
            // Must come before the joins: both senders wait for the held thread, and the blocker's
            // destructor would not run until the end of the scope.
            blocker.release();
            a.join();
            b.join();
            QVERIFY(firstAsleep && secondAsleep);
        }
        QVERIFY(secondGuard.isNull());
        QVERIFY(!secondRan.load());
        postSyncCall(&first, [&first] { first.moveToThread(QCoreApplication::instance()->thread()); });
    }

    void syncCallNeverRunsAfterItsCallerReturned()
    {
        auto thread = pool_.thread(CoreThreadPool::UserThread8);
        QObject target;
        target.moveToThread(thread.get());
        std::atomic<bool> stop {false};
        // Bumps without a pause, so that over 20000 rounds a cancellation can hit a call at many
        // points: before it starts, as it starts or while it runs.
        std::thread bumper([&stop] {
            while (!stop)
                markEventsVersionUp();
        });
        // Shared ownership, as are the per-round flags: a late call would run after its round has
        // ended, and references to locals would then dangle.
        auto lateRuns = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < 20000; ++i) {
            auto returned = std::make_shared<std::atomic<bool>>(false);
            // The flag turns true as soon as postSyncCall() is back, so a call that finds it set
            // has outlived its caller and is counted.
            postSyncCall(&target, [returned, lateRuns] {
                if (*returned)
                    ++*lateRuns;
            });
            *returned = true;
        }
        stop = true;
        bumper.join();
        // With the bumper joined nothing cancels this call. It is queued behind whatever the loop
        // left over, so the count is final when it returns.
        postSyncCall(&target, [&target] { target.moveToThread(QCoreApplication::instance()->thread()); });
        QCOMPARE(lateRuns->load(), 0);
    }

    void manySendersLoseNothingAndKeepTheirOrder()
    {
        constexpr int kSenders = 8;
        constexpr int kCallsPerSender = 100000;
        auto thread = pool_.thread(CoreThreadPool::UserThread6);
        QObject target;
        target.moveToThread(thread.get());
        // Written on the target's thread only.
        std::vector<int> lastSeen(kSenders, -1);
        // lastSeen starts at -1 so that each sender's first call, number 0, already counts as the
        // expected successor.
        std::vector<int> outOfOrder(kSenders, 0);
        std::vector<int> received(kSenders, 0);

        std::vector<std::thread> senders;
        for (int sender = 0; sender < kSenders; ++sender) {
            senders.emplace_back([&, sender] {
                for (int i = 0; i < kCallsPerSender; ++i) {
                    // sender and i are copied because the call runs after the loop has moved on;
                    // the vectors are captured by reference and outlive the calls.
                    postCall(&target, [&, sender, i] {
                        // If 4 arrives right after 2, it differs from the expected 3 and counts
                        // once; lastSeen becomes 4, so a following 5 is in order again. A call
                        // lost at the end of a run leaves no gap here, which is why received is
                        // counted too.
                        if (i != lastSeen[sender] + 1)
                            ++outOfOrder[sender];
                        lastSeen[sender] = i;
                        ++received[sender];
                    });
                }
            });
        }
        for (auto &sender : senders)
            sender.join();
        // All senders have been joined, so this call is last in the queue. When it returns, the
        // 800000 posts before it have been handled and the vectors can be read here.
        postSyncCall(&target, [&target] { target.moveToThread(QCoreApplication::instance()->thread()); });
        for (int sender = 0; sender < kSenders; ++sender) {
            QCOMPARE(received[sender], kCallsPerSender);
            QCOMPARE(outOfOrder[sender], 0);
        }
    }

    void freeFunctionHookRunsBeforeItReturns()
    {
        QThread *ranOn = nullptr;
        // No event processing stands between this call and the check, so a version that queued the
        // function would leave ranOn null.
        postPlatformDependentFreeFunction([&ranOn] { ranOn = QThread::currentThread(); });
        QCOMPARE(ranOn, QThread::currentThread());
    }

    void objectMethodHookPostsOnlyToALiveReceiver()
    {
        bool ran = false;
        QPointer<QObject> gone;
        postPlatformDependentObjectMethod(gone, [&ran] { ran = true; });
        QObject receiver;
        postPlatformDependentObjectMethod(&receiver, [&ran] { ran = true; });
        // Rules out an inline run for both calls; the live receiver's call still waits for the
        // delivery on the next line.
        QVERIFY(!ran);
        QCoreApplication::sendPostedEvents();
        QVERIFY(ran);
    }

    // An answer from another thread to a receiver of the application's thread is posted without
    // reading the receiver there: it runs on the receiver's thread in its place among the posts to
    // the receiver, not at all once the receiver is gone, and on the receiver's new thread when the
    // receiver has moved meanwhile.
    void objectMethodHookFromAnotherThreadReachesOnlyALiveReceiver()
    {
        auto *receiver = new QObject;
        QPointer<QObject> watched(receiver);
        QStringList ran;
        QThread *ranOn = nullptr;
        // The worker is joined before answer() returns, so successive answers are queued in the
        // order of the calls. watched is copied into the worker on each call, which lets the later
        // part point it at another receiver.
        const auto answer = [&](const QString &name) {
            std::thread([&, name, watched] {
                postPlatformDependentObjectMethod(watched, QCoreApplication::instance()->thread(), [&, name] {
                    ran << name;
                    ranOn = QThread::currentThread();
                });
            }).join();
        };
        answer(QStringLiteral("first"));
        // Posted from the receiver's own thread between two foreign answers, to show that both
        // kinds share one order.
        postCall(receiver, [&ran] { ran << QStringLiteral("own"); });
        answer(QStringLiteral("second"));
        QVERIFY(ran.isEmpty());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ran, QStringList({QStringLiteral("first"), QStringLiteral("own"), QStringLiteral("second")}));
        QCOMPARE(ranOn, QThread::currentThread());

        ran.clear();
        answer(QStringLiteral("after its deletion"));
        // The answer was posted while the receiver was alive, so the check for life has to be made
        // at delivery and not just at posting.
        delete receiver;
        QCoreApplication::sendPostedEvents();
        QVERIFY(ran.isEmpty());

        QThread other;
        other.start();
        auto *moving = new QObject;
        watched = moving;
        answer(QStringLiteral("moved"));
        moving->moveToThread(&other);
        // The answer was addressed to this thread, but its receiver has moved on. Delivering it
        // here must pass it on to the new thread, whose run the next line waits for.
        QCoreApplication::sendPostedEvents();
        QTRY_COMPARE(ran, QStringList({QStringLiteral("moved")}));
        QCOMPARE(ranOn, &other);
        // The object is deleted on the thread it lives in, and before quit(): afterwards no loop
        // would be left to run the deletion and this blocking call would not return.
        QMetaObject::invokeMethod(
            moving, [moving] { delete moving; }, Qt::BlockingQueuedConnection);
        other.quit();
        other.wait();
    }

    void connectionsBankBreaksLastKeptFirst()
    {
        DisconnectRecorder sender;
        // One round breaks the connections through flush(), the other by letting the bank go out
        // of scope; the order must be the same.
        for (const bool byDestructor : {false, true}) {
            sender.disconnected.clear();
            {
                ConnectionsBank bank;
                bank += connect(&sender, &DisconnectRecorder::first, this, [] {});
                bank += connect(&sender, &DisconnectRecorder::second, this, [] {});
                bank += connect(&sender, &DisconnectRecorder::third, this, [] {});
                if (!byDestructor)
                    bank.flush();
            }
            // The bank is already destroyed in both rounds. The exact list of three names also
            // shows that a flushed bank does not report its connections a second time in its
            // destructor.
            QCOMPARE(sender.disconnected,
                     (QStringList {QStringLiteral("third"), QStringLiteral("second"), QStringLiteral("first")}));
        }
    }

    void condVarPairIsOnePerThread()
    {
        QThread a;
        QThread b;
        // Compares addresses, not contents: a second lookup has to return the very same object, or
        // a waiter and its waker would use different pairs. Neither thread needs to be started for
        // that.
        QCOMPARE(&zorbel::getCondVarPairForThread(&a), &zorbel::getCondVarPairForThread(&a));
        QVERIFY(&zorbel::getCondVarPairForThread(&a) != &zorbel::getCondVarPairForThread(&b));
    }
};

ZORBEL_TEST(TstAsyncUtils)
#include "tst_async_utils.moc"
