// Start-up costs of the core: from create to CoreStarted, and from the open request to the end of
// the second stage, on a fresh and on an existing container (Argon2 included). Run by hand.
#include "core/container_manager.h"
#include "core/core.h"
#include "core/utils/async_utils.h"
#include "platform/platform_interface_linux.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Returns the milliseconds from posting the request until the open delegate is called, running a
// local event loop meanwhile. With create set, the time covers making the container as well as
// opening it.
double openOnce(CoreApi::Core &core, bool create)
{
    auto manager = std::static_pointer_cast<CoreApi::ContainerManager>(core.getContainerManager());
    const QString password = CoreApi::Core::defaultContainerPassword();
    QEventLoop loop;
    // The result is not looked at: whatever it is, the loop quits and the time is taken.
    const auto opened = CoreApi::OpenContainerDelegate(&loop, [&loop](CoreApi::OpenContainerResult) { loop.quit(); });
    QElapsedTimer timer;
    timer.start();
    // The lambda holds its own copies of the manager pointer, the password and the delegate, since
    // it runs later than this statement.
    postCall(manager.get(), [manager, password, opened, create] {
        if (!create) {
            manager->openContainer(password, opened);
            return;
        }
        // The open is requested from the creation's callback, so it cannot start before the
        // creation has answered.
        manager->createContainer(password, 10485760,
                                 CoreApi::CreateContainerDelegate::direct(
                                     [manager, password, opened](auto) { manager->openContainer(password, opened); }),
                                 CoreApi::ContainerProgressDelegate());
    });
    loop.exec();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir profile;
    // The order matters: the first pass creates the container in the shared profile directory, and
    // the second opens that same one with a new Core.
    for (const bool fresh : {true, false}) {
        QElapsedTimer timer;
        timer.start();
        CoreApi::Core core(std::make_shared<PlatformInterfaceLinux>(profile.path()));
        core.startCore();
        const double started = timer.nsecsElapsed() / 1e6;
        const double opened = openOnce(core, fresh);
        std::printf("%-9s container: create to CoreStarted %7.1f ms, open request to stage two done %7.1f ms\n",
                    fresh ? "fresh" : "existing", started, opened);
        // Stops this core before the next pass starts another on the same profile.
        core.stopCore(CoreApi::OpResultDelegate());
    }
    return 0;
}
