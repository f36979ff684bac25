#include "platform/core_start.h"

#include "base/core_post.h"

#include "core/container_manager.h"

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
    // An open that does not reach the container manager (a stop cancelled it) fails at once.
    CorePost::toArea(
        manager,
        [manager, password](CoreApi::ContainerManager &container, const auto &answer) {
            const CoreApi::OpenContainerDelegate open = answer.handOver();
            if (container.isContainerExists()) {
                container.openContainer(password, open);
                return;
            }
            container.createContainer(password, kNewContainerSize,
                                      CoreApi::CreateContainerDelegate::direct(
                                          [manager, password, open](CoreApi::ContainerCreationResult result) {
                                              if (result == CoreApi::Created)
                                                  manager->openContainer(password, open);
                                              else
                                                  open(CoreApi::UnknownError);
                                          }),
                                      CoreApi::ContainerProgressDelegate());
        },
        OnceAnswer(opened, CoreApi::UnknownError));
    loop.exec();
    return openResult;
}

} // namespace desktop
