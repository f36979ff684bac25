#pragma once

// The container steps of a core's first start, as the application takes them through the
// container manager. Each waits for the manager's answer and returns it.

#include "core/container_manager.h"
#include "core/core.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/utils/async_utils.h"

#include <memory>

inline std::shared_ptr<CoreApi::ContainerManager> managerOf(CoreApi::Core &core)
{
    return std::static_pointer_cast<CoreApi::ContainerManager>(core.getContainerManager());
}

// Creates a small container with the default password and closes it again, as a first start
// leaves it; the answer of the creation.
inline int createClosedContainer(CoreApi::Core &core)
{
    const auto manager = managerOf(core);
    int created = -1;
    postSyncCall(manager.get(), [&] {
        manager->createContainer(
            CoreApi::Core::defaultContainerPassword(), 1 << 20,
            CoreApi::CreateContainerDelegate::direct([&](CoreApi::ContainerCreationResult r) { created = r; }),
            CoreApi::ContainerProgressDelegate());
    });
    // A new container is left open; the user's first open starts from a closed one.
    postSyncCall(core.cryptoContainer().get(), [&] { core.cryptoContainer()->closeDB(); });
    return created;
}

// Opens the container through the manager, as the application does; the answer of the open.
inline int openContainer(CoreApi::Core &core)
{
    const auto manager = managerOf(core);
    int opened = -1;
    postSyncCall(manager.get(), [&] {
        manager->openContainer(
            CoreApi::Core::defaultContainerPassword(),
            CoreApi::OpenContainerDelegate::direct([&](CoreApi::OpenContainerResult r) { opened = r; }));
    });
    return opened;
}
