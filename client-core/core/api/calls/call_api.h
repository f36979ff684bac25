#pragma once

#include "core/api/calls/call_api_base.h"
#include "core/api/calls/call_context.h"

#include <memory>

namespace CoreApi {
class AccountModelInternalInterface;
}

// The one-to-one call API: it makes the call contexts, turns a ringing notice of the server into an
// incoming context, places and accepts calls at the server, and tells the server when an incoming
// call was rejected, was busy or failed. It keeps no list of its contexts: the call model owns
// them, and what is connected per context ends with the context.
// The API's thread (the core execution thread), except the operations of CallApiInterface that
// the call model calls directly.
class CallApi : public CallApiBase
{
    Q_OBJECT
public:
    // timing: the clock and intervals of the contexts it makes.
    CallApi(const std::shared_ptr<CoreThread> &apiThread, std::shared_ptr<CoreThread> contextThread,
            std::shared_ptr<FrontendConnectionInterface> frontendConnection,
            std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
            std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher, CallContextTiming timing = {});

public slots:
    void startNewVoiceCall(CallEndPoint callEndPoint) override;
    void accept(const CallContextPtr &context) override;
    QString getVoiceCallInternalInfo() override;

    void onStartRinging(qulonglong callId, QByteArray loginHash, qulonglong callerDeviceHash);
    void onNewCallContextCreated(CallContextPtr call);
    void onCallDied(CallContextPtr call, CoreApi::CalledPartyReturnCode code);

signals:
    void callbackStopRinging(qulonglong callId, qulonglong result);

protected:
    bool doInitialize() override;

private:
    // Blocks until the context has initialized on its own thread.
    std::shared_ptr<CallContext> createCallContext(const CallEndPoint &endPoint, bool incoming,
                                                   const std::function<void(CallContext &)> &prepare = {});
    // From the start of an outgoing call or the accept of an incoming one (the server's answer
    // signal given) to the context's death: a context that died before its login went to the relay
    // (hung up while the request or the relay connection was on its way) ends the call at the
    // server once the answer has named it.
    void watchForAnAbandonedDefinition(const CallContextPtr &context, quint64 opaque,
                                       void (FrontendConnectionInterface::*answered)(CallDefinitionParams));

    std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel_;
    CallContextTiming timing_;
};
