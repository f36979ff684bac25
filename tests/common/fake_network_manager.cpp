#include "fake_network_manager.h"

#include "core/utils/corethread.h"

FakeNetworkManager::FakeNetworkManager(const std::shared_ptr<CoreThread> &thread) : NetworkManagerInterface(false)
{
    if (thread)
        moveToThread(thread.get());
    // Direct: the holds are recorded on the emitting thread, before the emit returns.
    connect(
        this, &NetworkManagerInterface::sigNeedHoldCurrentNetwork, this,
        [this](const QString &tag) {
            const std::lock_guard<std::mutex> guard(lock_);
            heldTags_.append(tag);
        },
        Qt::DirectConnection);
    connect(
        this, &NetworkManagerInterface::sigCanSwitchCurrentNetwork, this,
        [this](const QString &tag) {
            const std::lock_guard<std::mutex> guard(lock_);
            heldTags_.removeOne(tag);
        },
        Qt::DirectConnection);
}

FakeNetworkManager::~FakeNetworkManager() = default;

bool FakeNetworkManager::isNetworkFree()
{
    freeQueries_.fetch_add(1);
    return free_.load();
}

QStringList FakeNetworkManager::heldTags() const
{
    const std::lock_guard<std::mutex> guard(lock_);
    return heldTags_;
}
