#include "corethread.h"

#include "dcheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QTimer>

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

    QTimer timer;
    timer.setSingleShot(true);
    QEventLoop loop;
    connect(coreThread.get(), &QThread::started, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    coreThread->start(QThread::NormalPriority);
    timer.start(startTimeoutMs_);
    loop.exec();

    if (!coreThread->isRunning()) {
        DCHECK(false) << "Unable to start thread...";
        return {};
    }
    threads_.insert(id, coreThread);
    return coreThread;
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
    for (const auto &coreThread : qAsConst(dismissed)) {
        if (coreThread)
            coreThread->quit();
    }
    QThread *const current = QThread::currentThread();
    std::shared_ptr<CoreThread> callingThread;
    for (auto it = dismissed.cbegin(); it != dismissed.cend(); ++it) {
        if (it.value() && it.value().get() == current)
            callingThread = it.value();
        else if (it.value())
            it.value()->wait();
    }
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
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [callingThread] { callingThread->wait(); }, Qt::QueuedConnection);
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
