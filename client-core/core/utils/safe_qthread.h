#pragma once

#include <QObject>
#include <QThread>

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

protected:
    void run() override;

private:
    std::unique_ptr<QObject> controlObject_;
    std::string name_;
};

namespace zorbel {

// Linux keeps at most 15 bytes of a thread's name; longer names are cut there.
void setCurrentThreadName(const std::string &name);

} // namespace zorbel
