#include "safe_qthread.h"

#include "dcheck.h"
#include "thread_sanitizer.h"
#include "thread_stopping.h"

#include <QDeadlineTimer>
#include <QtCore/private/qeventdispatcher_unix_p.h>

#include <cerrno>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zorbel {

void setCurrentThreadName(const std::string &name)
{
    constexpr size_t kMaxThreadNameBytes = 15;
    const std::string truncated = name.substr(0, kMaxThreadNameBytes);
    pthread_setname_np(pthread_self(), truncated.c_str());
}

} // namespace zorbel

SafeQThread::SafeQThread(const std::string &name, QObject *parent)
    : QThread(parent), controlObject_(std::make_unique<QObject>()), name_(name)
{
    setObjectName(QString::fromStdString(name_));
    // Qt's poll-based dispatcher rather than the GLib one a QThread gets by default: it wakes the
    // thread once for every call posted to it until the thread runs them, where GLib's context
    // writes its wake-up descriptor for each post. A core thread is posted to several times for
    // every message that passes; nothing on these threads needs a GLib main context.
    setEventDispatcher(new QEventDispatcherUNIX);
    controlObject_->moveToThread(this);
    // Qt's threads are detached and wait() waits on a lock the thread sanitizer does not see: what
    // the thread did reaches its waiters through this release, on the ending thread, and the
    // acquire after their wait.
    connect(
        this, &QThread::finished, this, [this] { zorbel::tsanRelease(this); }, Qt::DirectConnection);
}

SafeQThread::~SafeQThread()
{
    zorbel::clearThreadStopping(this);
    // Qt deletes a thread's dispatcher when the thread finishes; one that never started keeps the
    // dispatcher given to it here, and nothing else would free it.
    if (!isRunning() && !isFinished())
        delete eventDispatcher();
}

void SafeQThread::mark() const
{
    zorbel::setCurrentThreadName(name_);
}

void SafeQThread::run()
{
    systemThreadId_.store(long(::syscall(SYS_gettid)));
    // The stopping mark is not cleared here: the pool hands a thread out once it has signalled its
    // start, which comes before this, and a dismissal marked in between must hold. A thread is never
    // started again once dismissed; its mark goes with the object.
    mark();
    QThread::run();
}

void SafeQThread::waitUntilGone()
{
    // The rest of a system thread's exit takes microseconds, milliseconds under a sanitizer; the
    // bound only keeps a thread that never leaves from hanging the caller.
    constexpr int kExitBoundMs = 10000;
    constexpr unsigned long kPollMicroseconds = 50;
    wait();
    zorbel::tsanAcquire(this);
    long id = systemThreadId_.load();
    if (id == 0)
        return;
    // Signal 0 only asks whether the thread still exists in this process. Thread ids are handed
    // out cyclically, so a new thread does not take this one's id while it is being waited for.
    QDeadlineTimer deadline(kExitBoundMs);
    while (::syscall(SYS_tgkill, long(::getpid()), id, 0) == 0) {
        if (deadline.hasExpired()) {
            DCHECK(false) << "the system thread has not left:" << QString::fromStdString(name_);
            return;
        }
        QThread::usleep(kPollMicroseconds);
    }
    // Once gone, the id may later name another thread: it is not waited for again.
    systemThreadId_.compare_exchange_strong(id, 0);
}

void SafeQThread::onThreadExit(std::function<void()> function)
{
    if (!function)
        throw std::bad_function_call();

    if (QThread::currentThread() == this) {
        // Runs once, on this thread, after its event loop has stopped; then both connections go.
        auto connections = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        connections->first = connect(this, &QThread::finished, this, std::move(function), Qt::DirectConnection);
        connections->second = connect(
            this, &QThread::finished, this,
            [connections] {
                QObject::disconnect(connections->first);
                QObject::disconnect(connections->second);
            },
            Qt::DirectConnection);
        return;
    }

    wait();
    zorbel::tsanAcquire(this);
    DCHECK(!isRunning());
    function();
}
