#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// A QThread that names its operating-system thread, carries a control object living on the thread
// (the target of calls posted to the thread as such) and can run a function once it has ended.
class SafeQThread : public QThread, public std::enable_shared_from_this<SafeQThread>
{
public:
    explicit SafeQThread(const std::string &name, QObject *parent = nullptr);
    ~SafeQThread() override;

    // Any thread.
    QObject *controlObj() const { return controlObject_.get(); }
    const std::string &name() const { return name_; }

    // Gives the calling operating-system thread this thread's name.
    void mark() const;

    // Runs the function once the thread has ended: on the ending thread after its event loop has
    // stopped when called from the thread itself, otherwise on the calling thread after waiting
    // for the end.
    void onThreadExit(std::function<void()> function);

    // Any other thread. Waits until the thread has finished, as wait() does, and then until its
    // operating-system thread has left the process. Qt's threads are detached and wait() returns
    // as soon as the thread reports finished, while the system thread still runs its thread-local
    // destructors and frees its stack; whoever must know the thread gone (a pool being dismissed,
    // a count of the process's threads) waits here.
    void waitUntilGone();

protected:
    void run() override;

private:
    std::unique_ptr<QObject> controlObject_;
    std::string name_;
    // The kernel's id of the system thread of the last start; 0 before the first.
    std::atomic<long> systemThreadId_ {0};
};

namespace zorbel {

// Linux keeps at most 15 bytes of a thread's name; longer names are cut there.
void setCurrentThreadName(const std::string &name);

} // namespace zorbel
