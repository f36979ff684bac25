#include "call_api_base.h"

#include "core/state_dispatcher_interface.h"
#include "core/utils/corethread.h"

CallApiBase::CallApiBase(const std::shared_ptr<CoreThread> &apiThread, std::shared_ptr<CoreThread> contextThread,
                         std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                         std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher)
    : frontendConnection_(std::move(frontendConnection))
    , apiThread_(apiThread)
    , contextThread_(std::move(contextThread))
    , stateDispatcher_(std::move(stateDispatcher))
{
    if (apiThread)
        moveToThread(apiThread.get());
}

bool CallApiBase::doInitialize()
{
    connections_ << connect(this, &CallApiInterface::callbackNewCallContextCreated, this,
                            &CallApiBase::onCallbackNewCallContextCreated);
    return CoreComponent::doInitialize();
}

void CallApiBase::onCallbackNewCallContextCreated(const CallContextPtr &context)
{
    if (!context || !stateDispatcher_)
        return;
    stateDispatcher_->connectState(context.get(), &CallContextInterface::onStateChanged);
}

void CallApiBase::reject(const CallContextPtr &context, CoreApi::CalledPartyReturnCode code)
{
    if (context)
        context->die(code);
}

void CallApiBase::hangup(const CallContextPtr &context)
{
    if (context)
        context->die(CoreApi::CalledPartyReturnCode::NoError);
}

#include "moc_call_api_base.cpp"
