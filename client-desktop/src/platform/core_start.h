#pragma once

#include "core/core.h"

#include <QString>

#include <memory>

namespace desktop {

// Takes the core down while the application object still exists: the core's services are deleted
// on their own threads through the application's event machinery, and the exit handlers that would
// otherwise drop the core run after the application is gone. Declare it after the application and
// before every holder of the core, so it runs once they have let go and before the application dies.
class CoreRelease
{
public:
    CoreRelease() = default;
    CoreRelease(const CoreRelease &) = delete;
    CoreRelease &operator=(const CoreRelease &) = delete;
    ~CoreRelease();
};

// The size a container is made with on the profile's first start.
constexpr qint64 kNewContainerSize = 10485760;

// The application's thread, with the core started. Opens the profile's container with the
// password, making it first when the profile has none; waits up to timeoutMs, running the calling
// thread's events. The open's answer (CoreApi::OpenContainerResult), UnknownError when the
// creation failed or the open never reached the container manager, and -1 when no answer came in
// time.
int openOrCreateContainer(CoreApi::Core &core, const QString &password, int timeoutMs);

} // namespace desktop
