#pragma once

#include "safe_qthread.h"

#include <QHash>
#include <QMutex>
#include <QObject>

#include <memory>

class CoreThread;

// Owns the named core threads: starts each on its first request and stops all of them together.
class CoreThreadPool : public QObject
{
    Q_OBJECT
public:
    enum ThreadId : qint32 {
        NonCoreThread = 0,
        CoreExecutionThread = 1,
        NetworkThread = 2,
        ServerConnectionThread = 3,
        DirectConnectionThread = 4,
        UIInterchangeThread = 5,
        CryptoServiceThread = 6,
        MessageServiceClientThread = 7,
        UserThread1 = 257,
        UserThread2 = 258,
        UserThread3 = 259,
        UserThread4 = 260,
        UserThread5 = 261,
        UserThread6 = 262,
        UserThread7 = 263,
        UserThread8 = 264,
        UserThread9 = 265,
    };
    Q_ENUM(ThreadId)

    static constexpr int kDefaultStartTimeoutMs = 3000;

    explicit CoreThreadPool(int startTimeoutMs = kDefaultStartTimeoutMs);
    ~CoreThreadPool() override;

    // Any thread. The running thread of that id, started on first use; empty when it fails to start.
    // The calling thread blocks while a new thread starts and runs none of its own events meanwhile.
    std::shared_ptr<CoreThread> thread(ThreadId id);

    // Any thread. Stops, waits for (except for the calling thread) and releases every thread; the
    // threads waited for have left the process when it returns.
    void dismissThreads();

    // Any thread. Stops and waits for every thread but the calling one, and keeps them: their
    // objects can then be destroyed on any thread, while whoever holds a thread still may.
    void stopThreads();

    // Any thread. The id of a pool thread; NonCoreThread for any other thread.
    static ThreadId getCoreThreadId(QThread *thread);

    static QString threadIdKey(ThreadId id);

private:
    QMutex lock_;
    QHash<ThreadId, std::shared_ptr<CoreThread>> threads_;
    int startTimeoutMs_;
};

// One named core thread of a pool.
class CoreThread : public SafeQThread
{
    Q_OBJECT
public:
    CoreThread(CoreThreadPool *pool, CoreThreadPool::ThreadId id);
    ~CoreThread() override;

    CoreThreadPool::ThreadId id() const { return id_; }
    CoreThreadPool *pool() const { return pool_; }

private:
    CoreThreadPool::ThreadId id_;
    CoreThreadPool *pool_;
};
