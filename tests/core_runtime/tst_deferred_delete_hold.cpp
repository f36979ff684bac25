#include "core/utils/deferred_delete_hold.h"
#include "test_registry.h"

#include <QAbstractEventDispatcher>
#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// What the test sees of a worker, kept outside it so that it survives the worker.
struct WorkerState
{
    std::atomic<bool> working {false};
    std::atomic<bool> finish {false};
    std::atomic<bool> destroyed {false};
    std::atomic<bool> destroyedDuringWork {false};
    std::atomic<bool> workEnded {false};
};

// Works on its own thread and runs that thread's events while it waits, as a job waiting for a
// blocking call into another thread does.
class PumpingWorker : public QObject
{
    Q_OBJECT
public:
    PumpingWorker(bool holdDeletions, WorkerState &state) : holdDeletions_(holdDeletions), state_(state) { }
    ~PumpingWorker() override { state_.destroyed = true; }

    void work()
    {
        WorkerState &state = state_;
        busy_ = true;
        state.working = true;
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        while (!state.finish && !state.destroyed)
            dispatcher->processEvents(QEventLoop::AllEvents);
        if (state.destroyed) {
            // Nothing of the worker may be touched any more.
            state.destroyedDuringWork = true;
            state.workEnded = true;
            return;
        }
        busy_ = false;
        deleteHold_.release(this);
        state.workEnded = true;
    }

protected:
    bool event(QEvent *event) override
    {
        return (holdDeletions_ && deleteHold_.hold(event, busy_)) || QObject::event(event);
    }

private:
    const bool holdDeletions_;
    WorkerState &state_;
    bool busy_ = false;
    DeferredDeleteHold deleteHold_;
};

} // namespace

class TstDeferredDeleteHold : public QObject
{
    Q_OBJECT

private slots:
    // A deletion asked for from another thread while the worker runs its thread's events: without
    // the hold it is delivered inside the work; with it the worker goes once the work is done.
    void deletionWaitsForTheWork_data()
    {
        QTest::addColumn<bool>("holdDeletions");
        QTest::newRow("held") << true;
        QTest::newRow("not held") << false;
    }

    void deletionWaitsForTheWork()
    {
        QFETCH(bool, holdDeletions);
        QThread thread;
        thread.start();
        WorkerState state;
        auto *worker = new PumpingWorker(holdDeletions, state);
        worker->moveToThread(&thread);
        QMetaObject::invokeMethod(worker, [worker] { worker->work(); });
        QTRY_VERIFY(state.working);

        worker->deleteLater();
        if (holdDeletions) {
            QTest::qWait(30);
            QVERIFY(!state.destroyed);
            state.finish = true;
        }
        QTRY_VERIFY(state.destroyed);
        QTRY_VERIFY(state.workEnded);
        QCOMPARE(state.destroyedDuringWork.load(), !holdDeletions);
        thread.quit();
        thread.wait();
    }
};

ZORBEL_TEST(TstDeferredDeleteHold)
#include "tst_deferred_delete_hold.moc"
