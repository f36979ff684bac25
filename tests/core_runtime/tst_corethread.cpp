/*
 * Exercises the pool of named threads, the thread class beneath it and the shared mutex, using
 * real threads. Most tests build a local pool, request threads by id, run code on them through
 * posted or synchronous calls, then dismiss the pool and check what is left. Handles are shared
 * pointers, so whether a test still holds one decides whether the dismissal reports that thread on
 * stderr, which StderrCapture collects. Semaphores and atomics fix the order of events between the
 * test thread and the threads under test.
 */
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/shared_mutex.h"
#include "stderr_capture.h"
#include "test_registry.h"
#include "thread_state.h"

#include <QtTest>

#include <pthread.h>

#include <mutex>
#include <shared_mutex>
#include <thread>

namespace {

// Linux lists each live thread of the process under /proc/self/task. The entry can outlast
// QThread's finished state, because thread-local destructors still run after that.
bool systemThreadExists(pid_t tid)
{
    return QFileInfo::exists(QStringLiteral("/proc/self/task/%1").arg(tid));
}

// A thread-local object whose destructor holds its thread's exit: it runs after the thread's loop
// has ended and its QThread reports finished, while the system thread is still there.
struct HeldExit
{
    // A destructor takes no arguments, so the semaphores reach it through static pointers. Both
    // must be set before a thread creates its object and must outlive that thread's exit.
    static QSemaphore *exiting;
    static QSemaphore *leave;
    ~HeldExit()
    {
        exiting->release();
        leave->acquire();
    }
};
QSemaphore *HeldExit::exiting = nullptr;
QSemaphore *HeldExit::leave = nullptr;

// Reads the name on the thread itself, so the thread's event loop must be running. The synchronous
// call keeps the captured reference to the local string valid.
QString osThreadName(SafeQThread *thread)
{
    QString name;
    postSyncCallInThread(thread, [&name] {
        // Zero-filled, so a failed lookup gives an empty name and the comparison fails cleanly.
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = QString::fromLatin1(buffer);
    });
    return name;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name without the suffix, which
// then runs once per row.
class TstCoreThread : public QObject
{
    Q_OBJECT

private slots:
    void sameIdGivesTheSameRunningThread()
    {
        CoreThreadPool pool;
        auto first = pool.thread(CoreThreadPool::NetworkThread);
        auto second = pool.thread(CoreThreadPool::NetworkThread);
        QVERIFY(first);
        QCOMPARE(first.get(), second.get());
        QVERIFY(first->isRunning());
        QVERIFY(first.get() != pool.thread(CoreThreadPool::CryptoServiceThread).get());
        first.reset();
        second.reset();
    }

    void namesAndIds_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("osName");
        QTest::newRow("user thread") << int(CoreThreadPool::UserThread3) << QStringLiteral("UserThread3")
                                     << QStringLiteral("UserThread3");
        // Linux keeps 16 bytes for a thread name including the final zero. The 19 characters of
        // CoreExecutionThread are therefore cut to 15, while the Qt object name stays whole.
        QTest::newRow("long name cut to 15 bytes")
            << int(CoreThreadPool::CoreExecutionThread) << QStringLiteral("CoreExecutionThread")
            << QStringLiteral("CoreExecutionTh");
        QTest::newRow("last user thread") << 265 << QStringLiteral("UserThread9") << QStringLiteral("UserThread9");
    }

    void namesAndIds()
    {
        QFETCH(int, id);
        QFETCH(QString, name);
        QFETCH(QString, osName);
        CoreThreadPool pool;
        auto thread = pool.thread(static_cast<CoreThreadPool::ThreadId>(id));
        QVERIFY(thread);
        QCOMPARE(thread->objectName(), name);
        QCOMPARE(QString::fromStdString(thread->name()), name);
        QCOMPARE(int(thread->id()), id);
        QCOMPARE(osThreadName(thread.get()), osName);
        QCOMPARE(int(CoreThreadPool::getCoreThreadId(thread.get())), id);
        // The control object lives on the thread it belongs to, so a timer given it as context
        // fires there.
        QCOMPARE(thread->controlObj()->thread(), thread.get());
        thread.reset();
    }

    void threadIdsOfOtherThreads()
    {
        QCOMPARE(CoreThreadPool::getCoreThreadId(QThread::currentThread()), CoreThreadPool::NonCoreThread);
        // This thread is not started and belongs to no pool. Its lookup must give the same answer
        // as the test's own thread and a null pointer.
        SafeQThread plain("plain");
        QCOMPARE(CoreThreadPool::getCoreThreadId(&plain), CoreThreadPool::NonCoreThread);
        QCOMPARE(CoreThreadPool::getCoreThreadId(nullptr), CoreThreadPool::NonCoreThread);
    }

    void dismissingAThreadStillHeldWritesOneCheckAndStopsIt()
    {
        CoreThreadPool pool;
        auto held = pool.thread(CoreThreadPool::ServerConnectionThread);
        // The returned handle is dropped at once, so this thread must not be reported. Only the
        // one behind held may produce a line.
        pool.thread(CoreThreadPool::NetworkThread);
        StderrCapture capture;
        pool.dismissThreads();
        const QStringList checks = capture.dcheckLines();
        QCOMPARE(checks.size(), 1);
        QVERIFY2(checks.first().endsWith(
                     QStringLiteral("]: Thread \"ServerConnectionThread\" is used by someone, use_count: 2")),
                 qPrintable(checks.first()));
        // The shared pointer keeps the stopped thread object alive after the dismissal, so it can
        // still be queried here and compared by address below.
        QVERIFY(held->isFinished());
        // A new request starts a new thread of the same id.
        auto again = pool.thread(CoreThreadPool::ServerConnectionThread);
        QVERIFY(again && again.get() != held.get() && again->isRunning());
        again.reset();
    }

    void dismissingFromAPoolThreadDoesNotWaitForIt()
    {
        CoreThreadPool pool;
        auto caller = pool.thread(CoreThreadPool::UIInterchangeThread);
        auto other = pool.thread(CoreThreadPool::NetworkThread);
        // A QPointer turns null when its object is destroyed and does not count as a holder, so it
        // can observe the release without delaying it.
        const QPointer<QThread> otherWatch = other.get();
        other.reset();
        StderrCapture capture;
        bool otherGoneOnReturn = false;
        // Had the dismissal waited for its own thread, this call would never come back.
        postSyncCallInThread(caller.get(), [&] {
            pool.dismissThreads();
            otherGoneOnReturn = otherWatch.isNull();
        });
        // The caller's loop can end only after the call that ran the dismissal has returned, so
        // its end is waited for separately.
        QVERIFY(caller->wait(5000));
        // The other thread was stopped, waited for and released before the dismissal returned.
        QVERIFY(otherGoneOnReturn);
        // Only the caller, still held here, is reported.
        QCOMPARE(capture.dcheckLines().size(), 1);
    }

    void dismissingFromAPoolThreadNobodyElseHolds()
    {
        CoreThreadPool pool;
        // The temporary handle dies with this statement, leaving the QPointer as the test's only
        // view of the thread.
        QPointer<QThread> caller = pool.thread(CoreThreadPool::UIInterchangeThread).get();
        StderrCapture capture;
        postCallInThread(static_cast<SafeQThread *>(static_cast<CoreThread *>(caller.data())),
                         [&pool] { pool.dismissThreads(); });
        // The thread object goes once the thread has ended, on this thread.
        QTRY_VERIFY(caller.isNull());
        QCOMPARE(capture.dcheckLines().size(), 0);
    }

    void threadRequestedDuringDismissalDoesNotDeadlock()
    {
        CoreThreadPool pool;
        auto asker = pool.thread(CoreThreadPool::UserThread1);
        QSemaphore ready;
        QSemaphore go;
        std::atomic<bool> got {false};
        postCallInThread(asker.get(), [&] {
            ready.release();
            go.acquire();
            got = pool.thread(CoreThreadPool::UserThread2) != nullptr;
        });
        // The asker is now inside its posted call, so its request for a second thread can overlap
        // the dismissal that follows.
        ready.acquire();
        go.release();
        asker.reset();
        pool.dismissThreads();
        // The late request may start its thread after the first dismissal has collected its
        // threads. The second call covers that case.
        pool.dismissThreads();
        QVERIFY(got.load());
    }

    void startingAThreadRunsNoneOfTheCallersEvents()
    {
        CoreThreadPool pool;
        QObject context;
        bool ran = false;
        // A zero timer fires only when this thread processes events, so the flag stays false
        // unless starting a pool thread spins the caller's event loop.
        QTimer::singleShot(0, &context, [&ran] { ran = true; });
        QVERIFY(pool.thread(CoreThreadPool::UserThread5));
        // An event run inside the start could ask for a lock the caller holds.
        QVERIFY(!ran);
        QTRY_VERIFY(ran);
    }

    void dismissalReturnsOnceTheSystemThreadsAreGone()
    {
        // Declared before the pool, so they outlive the thread whose exit uses them.
        QSemaphore exiting;
        QSemaphore leave;
        HeldExit::exiting = &exiting;
        HeldExit::leave = &leave;
        CoreThreadPool pool;
        auto thread = pool.thread(CoreThreadPool::UserThread4);
        pid_t tid = 0;
        postSyncCallInThread(thread.get(), [&tid] {
            tid = currentTid();
            // Constructed when this thread first reaches the line, which also registers the
            // destructor to run at this thread's exit.
            static thread_local HeldExit held;
            Q_UNUSED(held)
        });
        thread.reset();

        std::atomic<bool> dismissed {false};
        bool presentOnReturn = true;
        // The dismissal needs a thread of its own, because the test thread has to let the held
        // exit go while the dismissal is waiting.
        std::thread dismisser([&] {
            pool.dismissThreads();
            presentOnReturn = systemThreadExists(tid);
            dismissed = true;
        });
        exiting.acquire();
        // The thread counts as finished now; a dismissal that trusts that alone returns here.
        const bool returnedDuringTheExit = QTest::qWaitFor([&] { return dismissed.load(); }, 100);
        // This must precede the join, since the dismisser cannot return while the exit is held.
        // The checks follow the join because a failing QVERIFY leaves the function, and destroying
        // a joinable std::thread terminates the process.
        leave.release();
        dismisser.join();
        QVERIFY(!returnedDuringTheExit);
        QVERIFY(!presentOnReturn);
    }

    void dismissingAnEmptyPoolWritesNothing()
    {
        CoreThreadPool pool;
        StderrCapture capture;
        pool.dismissThreads();
        pool.dismissThreads();
        QCOMPARE(capture.text(), QString());
    }

    void exitCallbackFromTheThreadRunsOnceAfterItsLoop()
    {
        SafeQThread thread("exiting");
        thread.start();
        std::atomic<int> runs {0};
        std::atomic<bool> ranOnThread {false};
        postSyncCallInThread(&thread, [&] {
            // Registered from the thread itself, the callback is deferred until the loop has ended
            // instead of blocking its own thread.
            thread.onThreadExit([&] {
                ++runs;
                ranOnThread = QThread::currentThread() == &thread;
            });
        });
        QCOMPARE(runs.load(), 0);
        thread.quit();
        QVERIFY(thread.wait(5000));
        QCOMPARE(runs.load(), 1);
        QVERIFY(ranOnThread.load());
        // A second run of the same thread must not repeat the callback, so the count stays at 1.
        thread.start();
        thread.quit();
        QVERIFY(thread.wait(5000));
        QCOMPARE(runs.load(), 1);
    }

    void exitCallbackFromAnotherThreadWaitsForTheEnd()
    {
        SafeQThread thread("exiting");
        thread.start();
        QTimer::singleShot(20, thread.controlObj(), [&thread] { thread.quit(); });
        bool finishedBefore = false;
        // Called from outside, onThreadExit blocks until the thread has finished and then runs the
        // callback on the calling thread. The flag can therefore be checked on the next line
        // without a wait.
        thread.onThreadExit([&] { finishedBefore = thread.isFinished() && QThread::currentThread() != &thread; });
        QVERIFY(finishedBefore);
        QVERIFY_EXCEPTION_THROWN(thread.onThreadExit({}), std::bad_function_call);
    }

    void sharedMutexExcludesWritersFromReaders()
    {
        zorbel::shared_mutex mutex;
        std::shared_lock<zorbel::shared_mutex> reader(mutex);
        // The flags start at the opposite of the expected results, so an attempt that never ran
        // would fail the checks.
        bool writerGot = true;
        bool readerGot = false;
        // The attempts come from another thread, because trying to lock a shared mutex the same
        // thread already holds is undefined behaviour.
        std::thread([&] {
            writerGot = mutex.try_lock();
            readerGot = mutex.try_lock_shared();
            if (readerGot)
                mutex.unlock_shared();
        }).join();
        QVERIFY(!writerGot);
        QVERIFY(readerGot);
        reader.unlock();
        std::unique_lock<zorbel::shared_mutex> writer(mutex);
        std::thread([&] { readerGot = mutex.try_lock_shared(); }).join();
        QVERIFY(!readerGot);
    }
};

ZORBEL_TEST(TstCoreThread)
#include "tst_corethread.moc"
