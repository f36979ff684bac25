#include "platform/core_start.h"

#include "core/container_manager.h"
#include "core/utils/async_utils.h"

#include <QEventLoop>
#include <QTimer>

namespace desktop {

CoreRelease::~CoreRelease()
{
    CoreApi::ApiGeneratedInterface::release();
}

int openOrCreateContainer(CoreApi::Core &core, const QString &password, int timeoutMs)
{
    QEventLoop loop;
    int openResult = -1;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    auto manager = std::static_pointer_cast<CoreApi::ContainerManager>(core.getContainerManager());
    const auto opened = CoreApi::OpenContainerDelegate(&loop, [&](CoreApi::OpenContainerResult result) {
        openResult = result;
        loop.quit();
    });
    postCall(manager.get(), [manager, password, opened] {
        if (manager->isContainerExists()) {
            manager->openContainer(password, opened);
            return;
        }
        manager->createContainer(password, kNewContainerSize,
                                 CoreApi::CreateContainerDelegate::direct(
                                     [manager, password, opened](CoreApi::ContainerCreationResult result) {
                                         if (result == CoreApi::Created)
                                             manager->openContainer(password, opened);
                                         else
                                             opened(CoreApi::UnknownError);
                                     }),
                                 CoreApi::ContainerProgressDelegate());
    });
    loop.exec();
    return openResult;
}

} // namespace desktop
