#include "service_core_fixture.h"

#include "platform/core_start.h"
#include "platform/platform_interface_linux.h"

#include "core/utils/async_utils.h"
#include "core/utils/debug/debug_tools.h"

#include <QCoreApplication>
#include <QDir>

namespace zorbel::test {

namespace {

constexpr int kOpenTimeoutMs = 60000;

ServiceCoreFixture *sFixture = nullptr;
bool sTried = false;
QString sFailure;

} // namespace

ServiceCoreFixture *ServiceCoreFixture::instance()
{
    if (sTried)
        return sFixture;
    sTried = true;
    auto *fixture = new ServiceCoreFixture;
    // Before the application object goes: the core's services are deleted on their own threads.
    qAddPostRoutine(&ServiceCoreFixture::takeDown);
    sFixture = fixture;
    if (!fixture->bringUp(&sFailure)) {
        takeDown();
        sFixture = nullptr;
    }
    return sFixture;
}

QString ServiceCoreFixture::failure()
{
    return sFailure;
}

bool ServiceCoreFixture::bringUp(QString *failure)
{
    if (!root_.isValid()) {
        *failure = QStringLiteral("no temporary directory");
        return false;
    }
    if (!service_.start(newDirectory(QStringLiteral("service")))) {
        *failure = QStringLiteral("the service did not start: ") + service_.errorText();
        return false;
    }
    // Read by the configuration whenever the connection looks for its server.
    qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
    qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(service_.port()));
    platform_ = std::make_shared<PlatformInterfaceLinux>(newDirectory(QStringLiteral("core")));
    core_ = std::dynamic_pointer_cast<CoreApi::Core>(CoreApi::ApiGeneratedInterface::create(platform_));
    if (!core_) {
        *failure = QStringLiteral("the API root made no core");
        return false;
    }
    // The core asks for every line on the console; the tests keep it to the worst.
    CDebugTools::verboseLevel.store(0);
    core_->startCore();
    if (!core_->isCoreStarted()) {
        *failure = QStringLiteral("the core did not start");
        return false;
    }
    const int opened
        = desktop::openOrCreateContainer(*core_, CoreApi::Core::defaultContainerPassword(), kOpenTimeoutMs);
    if (opened != CoreApi::Ok) {
        *failure = QStringLiteral("the container did not open: %1").arg(opened);
        return false;
    }
    afterContainerOpened();
    return true;
}

void ServiceCoreFixture::takeDown()
{
    ServiceCoreFixture *fixture = sFixture;
    sFixture = nullptr;
    if (!fixture)
        return;
    fixture->core_.reset();
    fixture->platform_.reset();
    CoreApi::ApiGeneratedInterface::release();
    fixture->service_.stop();
    delete fixture;
}

void ServiceCoreFixture::afterContainerOpened() const
{
    // The open is answered inside the container's emission, which then brings up the services of
    // the container: a call queued behind it runs once they are up.
    onCoreThread([] {});
}

QString ServiceCoreFixture::newDirectory(const QString &name) const
{
    const QString path = root_.filePath(name);
    QDir().mkpath(path);
    return path;
}

void ServiceCoreFixture::onCoreThread(const std::function<void()> &function) const
{
    postSyncCall(core_.get(), std::function<void()>(function), "test");
}

} // namespace zorbel::test
