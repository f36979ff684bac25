#pragma once

#include "core/network/network_manager_interface.h"

#include <atomic>
#include <memory>

class CoreThread;

// A network manager whose network the test sets: free or held, up or down. It asks no platform and
// keeps no holds: the test says whether the network is free. The getters and setters may be called
// from any thread; the test emits the signals (emit fake.callbackNetworkFree()), which reach
// listeners on other threads queued, like the real manager's.
class FakeNetworkManager : public NetworkManagerInterface
{
    Q_OBJECT
public:
    // Lives on the given thread, or on the constructing one when none is given. Starts reachable
    // and free.
    explicit FakeNetworkManager(const std::shared_ptr<CoreThread> &thread = nullptr);
    ~FakeNetworkManager() override;

    void reload() override { reloads_.fetch_add(1); }
    bool networkReachable() override { return reachable_.load(); }
    bool updateNetworkStateAndCheckReachable() override { return reachable_.load(); }
    bool isNetworkFree() override;

    void setReachable(bool reachable) { reachable_.store(reachable); }
    void setNetworkFree(bool free) { free_.store(free); }

    int reloadCount() const { return reloads_.load(); }
    int isNetworkFreeCount() const { return freeQueries_.load(); }

public slots:
    void networkOffline() override { reachable_.store(false); }
    void networkOnline() override { reachable_.store(true); }
    void networkConfigChanged(const QList<CoreApi::NetworkInterfaceInfo> &) override { }

private:
    std::atomic<bool> reachable_ {true};
    std::atomic<bool> free_ {true};
    std::atomic<int> reloads_ {0};
    mutable std::atomic<int> freeQueries_ {0};
};
