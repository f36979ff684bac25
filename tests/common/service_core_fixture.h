#pragma once

#include "headless_processes.h"
#include "test_peer.h"

#include "core/core.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace CoreApi {
class PlatformInterface;
}

namespace zorbel::test {

// The process's one core, as the application has it: made by the API root's create on a temporary
// profile, pointed at a test service of its own (tests/peer/service.py, started first), started and
// with its container open. The first test that asks brings it up; it is taken down, and the service
// stopped, when the application object goes. A headless client started against service() signs in
// as another user beside it.
// Test thread only, except onCoreThread's function.
class ServiceCoreFixture
{
public:
    // The fixture, brought up on the first call; nullptr when the service or the core did not come
    // up (failure() says why), then and on every later call.
    static ServiceCoreFixture *instance();
    static QString failure();

    const std::shared_ptr<CoreApi::Core> &core() const { return core_; }
    E2eService &service() { return service_; }
    QString profile() const { return root_.filePath(QStringLiteral("core")); }
    // A fresh directory under the fixture's own, e.g. for a headless client's profile.
    QString newDirectory(const QString &name) const;

    // The core's service of that member name, as T; empty when it is not a T.
    template<typename T> std::shared_ptr<T> member(const char *name) const
    {
        return std::dynamic_pointer_cast<T>(core_->member(QLatin1String(name)));
    }

    // Runs the function on the core execution thread and returns once it has run.
    void onCoreThread(const std::function<void()> &function) const;

private:
    ServiceCoreFixture() = default;
    bool bringUp(QString *failure);
    static void takeDown();

    QTemporaryDir root_;
    E2eService service_;
    std::shared_ptr<CoreApi::PlatformInterface> platform_;
    std::shared_ptr<CoreApi::Core> core_;
};

} // namespace zorbel::test
