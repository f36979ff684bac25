#include "real_core_profile.h"

#include "platform/core_start.h"
#include "platform/platform_interface_linux.h"

#include "core/core.h"
#include "core/utils/debug/debug_tools.h"

#include <QTcpServer>

namespace {

constexpr int kOpenTimeoutMs = 60000;

// A loopback port that nothing listens on: bound, read and let go.
quint16 closedLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

RealCoreProfile::RealCoreProfile(quint16 servicePort, std::shared_ptr<CoreApi::PlatformAudioPlug> audioPlug)
    : audioPlug_(std::move(audioPlug))
{
    // Read by the configuration whenever the connection looks for its server.
    qputenv("ZORBEL_TEST_FORCE_TEST_SERVERS", "127.0.0.1");
    qputenv("ZORBEL_TEST_FORCE_TEST_PORT", QByteArray::number(servicePort != 0 ? servicePort : closedLoopbackPort()));
}

RealCoreProfile::~RealCoreProfile()
{
    core_.reset();
    CoreApi::ApiGeneratedInterface::release();
}

std::shared_ptr<CoreApi::ApiGeneratedInterface> RealCoreProfile::core()
{
    if (!core_) {
        core_ = CoreApi::ApiGeneratedInterface::create(std::make_shared<PlatformInterfaceLinux>(directory_.path()),
                                                       audioPlug_);
        // The core asks for every line on the console; the tests keep it to the worst.
        CDebugTools::verboseLevel.store(0);
    }
    return core_;
}

bool RealCoreProfile::makeContainer(const QString &password)
{
    auto root = std::dynamic_pointer_cast<CoreApi::Core>(core());
    if (!root)
        return false;
    root->startCore();
    if (!root->isCoreStarted())
        return false;
    const int opened = desktop::openOrCreateContainer(*root, password, kOpenTimeoutMs);
    root->stopCore(CoreApi::OpResultDelegate());
    return opened == CoreApi::Ok && !root->isCoreStarted();
}
