#include "corethread.h"

#include "dcheck.h"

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
    QMutexLocker locker(&lock_);
    for (const auto &coreThread : qAsConst(threads_)) {
        if (coreThread)
            coreThread->quit();
    }
    QThread *const current = QThread::currentThread();
    for (const auto &coreThread : qAsConst(threads_)) {
        if (coreThread && coreThread.get() != current)
            coreThread->wait();
    }
    for (auto it = threads_.cbegin(); it != threads_.cend(); ++it) {
        const long useCount = it.value().use_count();
        DCHECK(useCount == 1) << QStringLiteral("Thread \"%1\" is used by someone, use_count: %2")
                                     .arg(threadIdKey(it.key()))
                                     .arg(useCount);
    }
    threads_.clear();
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
