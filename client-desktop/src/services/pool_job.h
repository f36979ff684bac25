#pragma once

#include <QByteArray>
#include <QFuture>
#include <QFutureInterface>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// The jobs of one owner that run on Qt's global pool, counted so that the owner can wait for them
// before what they use goes away. Any thread: started and ended on the pool's threads, waitForNone
// on the owner's; a standard lock, so that the thread sanitizer sees the count handed over.
class RunningJobs
{
public:
    void started();
    void ended();
    // Whether none runs any more, waiting at most timeoutMs.
    bool waitForNone(int timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable none_;
    int count_ = 0;
};

// One copy job: reports its result into the future, or no result for a failure, and looks at the
// future's canceled flag between its steps.
using PoolJob = std::function<void(QFutureInterface<QByteArray> &promise)>;

// Runs the job on Qt's global pool and returns its future, started at once and finished when the
// job has returned and let go of what it holds; a future canceled before the job begins skips it.
// The job counts as running in jobs until then. GUI thread (any thread the caller likes).
QFuture<QByteArray> startPoolJob(PoolJob job, std::shared_ptr<RunningJobs> jobs);
