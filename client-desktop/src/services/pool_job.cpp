#include "services/pool_job.h"

#include "core/utils/thread_sanitizer.h"

#include <QRunnable>
#include <QThreadPool>

#include <chrono>

void RunningJobs::started()
{
    const std::lock_guard<std::mutex> locker(mutex_);
    ++count_;
}

void RunningJobs::ended()
{
    const std::lock_guard<std::mutex> locker(mutex_);
    if (--count_ == 0)
        none_.notify_all();
}

bool RunningJobs::waitForNone(int timeoutMs)
{
    std::unique_lock<std::mutex> locker(mutex_);
    return none_.wait_for(locker, std::chrono::milliseconds(timeoutMs), [this] { return count_ == 0; });
}

namespace {

// Qt 5's QtConcurrent::run gives a job no promise of its own to report into: this runnable holds one.
class PoolJobRunnable : public QRunnable
{
public:
    PoolJobRunnable(PoolJob job, std::shared_ptr<RunningJobs> jobs) : job_(std::move(job)), jobs_(std::move(jobs))
    {
        promise_.setRunnable(this);
        promise_.reportStarted();
        jobs_->started();
    }

    QFuture<QByteArray> future() { return promise_.future(); }

    // A thread of Qt's pool, which hands the runnable over under its own lock, unseen by the thread
    // sanitizer: acquired here, released where it was started.
    void run() override
    {
        zorbel::tsanAcquire(this);
        {
            // What the job holds (the core's files area among it) goes before anyone learns it ended.
            const PoolJob job = std::move(job_);
            if (!promise_.isCanceled())
                job(promise_);
        }
        promise_.reportFinished();
        jobs_->ended();
    }

private:
    PoolJob job_;
    QFutureInterface<QByteArray> promise_;
    const std::shared_ptr<RunningJobs> jobs_;
};

} // namespace

QFuture<QByteArray> startPoolJob(PoolJob job, std::shared_ptr<RunningJobs> jobs)
{
    auto *runnable = new PoolJobRunnable(std::move(job), std::move(jobs));
    QFuture<QByteArray> future = runnable->future();
    zorbel::tsanRelease(runnable);
    QThreadPool::globalInstance()->start(runnable);
    return future;
}
