/*
 * Moves the fake to the given thread, so queued slot calls run there, and counts each free-network
 * query before answering it.
 */
#include "fake_network_manager.h"

#include "core/utils/corethread.h"

FakeNetworkManager::FakeNetworkManager(const std::shared_ptr<CoreThread> &thread) : NetworkManagerInterface(false)
{
    if (thread)
        moveToThread(thread.get());
}

FakeNetworkManager::~FakeNetworkManager() = default;

bool FakeNetworkManager::isNetworkFree()
{
    freeQueries_.fetch_add(1);
    return free_.load();
}

#include "moc_fake_network_manager.cpp"
