#pragma once

#include "core/api/calls/call_api_interface.h"

#include <memory>

class CoreThread;
class FrontendConnectionInterface;
namespace CoreApi {
class StateDispatcherInterface;
}

// What the one-to-one and the group call API share: the server connection, the API's and the
// contexts' threads, the state dispatcher every new context follows, and reject and hang-up, which
// let the context die.
// The API's thread.
class CallApiBase : public CallApiInterface
{
    Q_OBJECT
public:
    // Moves the object to apiThread.
    CallApiBase(const std::shared_ptr<CoreThread> &apiThread, std::shared_ptr<CoreThread> contextThread,
                std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher);

public slots:
    void reject(const CallContextPtr &context, CoreApi::CalledPartyReturnCode code) override;
    void hangup(const CallContextPtr &context) override;

protected:
    bool doInitialize() override;

    const std::shared_ptr<FrontendConnectionInterface> &frontendConnection() const { return frontendConnection_; }
    const std::shared_ptr<CoreThread> &apiThread() const { return apiThread_; }
    const std::shared_ptr<CoreThread> &contextThread() const { return contextThread_; }
    const std::shared_ptr<CoreApi::StateDispatcherInterface> &stateDispatcher() const { return stateDispatcher_; }

private:
    // Every new context follows the core's state changes (online, offline).
    void onCallbackNewCallContextCreated(const CallContextPtr &context);

    std::shared_ptr<FrontendConnectionInterface> frontendConnection_;
    std::shared_ptr<CoreThread> apiThread_;
    std::shared_ptr<CoreThread> contextThread_;
    std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher_;
};
