#include "safe_qthread.h"

#include "dcheck.h"

#include <pthread.h>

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
    controlObject_->moveToThread(this);
}

SafeQThread::~SafeQThread() = default;

void SafeQThread::mark() const
{
    zorbel::setCurrentThreadName(name_);
}

void SafeQThread::run()
{
    mark();
    QThread::run();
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
    DCHECK(!isRunning());
    function();
}
