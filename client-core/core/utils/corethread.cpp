#include "corethread.h"

#include "async_utils.h"
#include "dcheck.h"
#include "thread_stopping.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QSemaphore>

QString CoreThreadPool::threadIdKey(ThreadId id)
{
    return QString::fromLatin1(QMetaEnum::fromType<ThreadId>().valueToKey(id));
}

CoreThreadPool::CoreThreadPool(int startTimeoutMs) : startTimeoutMs_(startTimeoutMs)
{ }

CoreThreadPool::~CoreThreadPool()
{
    dismissThreads();
}

std::shared_ptr<CoreThread> CoreThreadPool::thread(ThreadId id)
{
    QMutexLocker locker(&lock_);
    if (auto found = threads_.find(id); found != threads_.end())
        return found.value();

    auto coreThread = std::make_shared<CoreThread>(this, id);
    // Queued calls to the thread object itself then run on the thread.
    coreThread->moveToThread(coreThread.get());

    // No event loop runs here while the thread starts: an event of the calling thread run inside
    // it could ask for a lock its caller holds (the core's own, while the core is being made).
    const auto started = std::make_shared<QSemaphore>();
    connect(
        coreThread.get(), &QThread::started, coreThread.get(), [started] { started->release(); }, Qt::DirectConnection);
    coreThread->start(QThread::NormalPriority);

    if (!started->tryAcquire(1, startTimeoutMs_) || !coreThread->isRunning()) {
        DCHECK(false) << "Unable to start thread...";
        // A thread that starts late is stopped again: its object must not die while it runs.
        coreThread->quit();
        coreThread->waitUntilGone();
        return {};
    }
    threads_.insert(id, coreThread);
    return coreThread;
}

namespace {

// Stops the threads and waits for all but the calling one, which is returned.
std::shared_ptr<CoreThread> stopAndWait(const QHash<CoreThreadPool::ThreadId, std::shared_ptr<CoreThread>> &threads)
{
    // Marked first, all of them: a thread that waits in a synchronous call for another one must
    // not wait for a thread that has already left its event loop.
    for (const auto &coreThread : threads) {
        if (coreThread)
            zorbel::markThreadStopping(coreThread.get());
    }
    for (const auto &coreThread : threads) {
        if (coreThread)
            coreThread->quit();
    }
    QThread *const current = QThread::currentThread();
    std::shared_ptr<CoreThread> callingThread;
    for (const auto &coreThread : threads) {
        if (coreThread && coreThread.get() == current)
            callingThread = coreThread;
        else if (coreThread)
            coreThread->waitUntilGone();
    }
    return callingThread;
}

} // namespace

void CoreThreadPool::stopThreads()
{
    QHash<ThreadId, std::shared_ptr<CoreThread>> running;
    {
        QMutexLocker locker(&lock_);
        running = threads_;
    }
    stopAndWait(running);
}

void CoreThreadPool::dismissThreads()
{
    // The table is taken out under the lock and the threads are stopped outside it: a thread that
    // asks this pool for another thread before it ends would otherwise wait on the lock for ever.
    QHash<ThreadId, std::shared_ptr<CoreThread>> dismissed;
    {
        QMutexLocker locker(&lock_);
        dismissed.swap(threads_);
    }
    const std::shared_ptr<CoreThread> callingThread = stopAndWait(dismissed);
    for (auto it = dismissed.cbegin(); it != dismissed.cend(); ++it) {
        // The calling thread is held once more here, to outlive its own event loop (below).
        const long useCount = it.value().use_count() - (it.value() == callingThread && callingThread ? 1 : 0);
        DCHECK(useCount == 1) << QStringLiteral("Thread \"%1\" is used by someone, use_count: %2")
                                     .arg(threadIdKey(it.key()))
                                     .arg(useCount);
    }
    dismissed.clear();
    if (callingThread && QCoreApplication::instance()) {
        // A thread cannot outlive its own object: the last reference goes to the application's
        // thread, which drops it once this thread has ended.
        zorbel::invokeMethod(
            QCoreApplication::instance(), [callingThread] { callingThread->waitUntilGone(); }, Qt::QueuedConnection);
    }
}

CoreThreadPool::ThreadId CoreThreadPool::getCoreThreadId(QThread *thread)
{
    if (auto coreThread = qobject_cast<CoreThread *>(thread))
        return coreThread->id();
    return NonCoreThread;
}

CoreThread::CoreThread(CoreThreadPool *pool, CoreThreadPool::ThreadId id)
    : SafeQThread(CoreThreadPool::threadIdKey(id).toStdString()), id_(id), pool_(pool)
{ }

CoreThread::~CoreThread() = default;

#include "moc_corethread.cpp"
