#include "services/pool_job.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QRunnable>
#include <QThreadPool>

void RunningJobs::started()
{
    const QMutexLocker locker(&mutex_);
    ++count_;
}

void RunningJobs::ended()
{
    const QMutexLocker locker(&mutex_);
    if (--count_ == 0)
        none_.wakeAll();
}

bool RunningJobs::waitForNone(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QMutexLocker locker(&mutex_);
    while (count_ > 0) {
        if (!none_.wait(&mutex_, deadline))
            return count_ == 0;
    }
    return true;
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

    void run() override
    {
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
    QThreadPool::globalInstance()->start(runnable);
    return future;
}
