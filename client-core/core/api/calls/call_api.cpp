#include "core/api/calls/call_api.h"
#include "core/api/calls/calls_log.h"

#include "core/network/frontend_connection_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/make_shared_delete_later.h"

#include <QDateTime>

using CoreApi::CalledPartyReturnCode;

CallApi::CallApi(const std::shared_ptr<CoreThread> &apiThread, std::shared_ptr<CoreThread> contextThread,
                 std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                 std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
                 std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher, CallContextTiming timing)
    : CallApiBase(apiThread, std::move(contextThread), std::move(frontendConnection), std::move(stateDispatcher))
    , accountModel_(std::move(accountModel))
    , timing_(std::move(timing))
{
    qRegisterMetaType<CallDefinitionParams>("CallDefinitionParams");
    qRegisterMetaType<CoreApi::CalledPartyReturnCode>();
}

bool CallApi::doInitialize()
{
    FrontendConnectionInterface *connection = frontendConnection().get();
    connections_ << connect(connection, &FrontendConnectionInterface::callbackStartRinging, this,
                            &CallApi::onStartRinging);
    connections_ << connect(this, &CallApiInterface::callbackNewCallContextCreated, this,
                            &CallApi::onNewCallContextCreated);
    connections_ << connect(connection, &FrontendConnectionInterface::callbackStopRinging, this,
                            &CallApi::callbackStopRinging);
    return CallApiBase::doInitialize();
}

std::shared_ptr<CallContext> CallApi::createCallContext(const CallEndPoint &endPoint, bool incoming,
                                                        const std::function<void(CallContext &)> &prepare)
{
    const std::shared_ptr<CallApiInterface> self = shared_from_this();
    auto context = make_shared_delete_later<CallContext>(
        endPoint, self, contextThread(), incoming ? CallContextType::Incoming : CallContextType::Outgoing, timing_);
    context->setCredentials(frontendConnection()->getServerUntrustedRootCert(),
                            accountModel_ ? accountModel_->privateKey() : QByteArray(),
                            accountModel_ ? accountModel_->certificate() : QByteArray());
    if (prepare)
        prepare(*context);
    postSyncCall(
        context.get(), [context] { context->initialize(); }, "CallContext::initialize");
    return context;
}

void CallApi::startNewVoiceCall(CallEndPoint callEndPoint)
{
    const auto context = createCallContext(callEndPoint, false);
    emit callbackNewCallContextCreated(context);
    const quint64 opaque = frontendConnection()->getUniqueOpaque();
    context->setOpaque(opaque);
    connect(frontendConnection().get(), &FrontendConnectionInterface::callbackStartCall, context.get(),
            &CallContext::onCallDefinitionsArrived);
    watchForAnAbandonedDefinition(context, opaque, &FrontendConnectionInterface::callbackStartCall);
    const auto connection = frontendConnection();
    const QByteArray loginHash = callEndPoint.loginHash();
    postCall(
        connection.get(), [connection, opaque, loginHash] { connection->sendStartCall(opaque, loginHash); },
        "sendStartCall");
}

void CallApi::watchForAnAbandonedDefinition(const CallContextPtr &context, quint64 opaque,
                                            void (FrontendConnectionInterface::*answered)(CallDefinitionParams))
{
    // A call hung up before the server's answer to its start or its accept came has nothing that
    // tells the other side: the dead context ignores the answer and never reaches the relay, where
    // the other side waits. The answer names the call, which the server then hears failed here.
    const std::weak_ptr<CallContextInterface> weak = context;
    const auto once = std::make_shared<QMetaObject::Connection>();
    const auto connection = frontendConnection();
    *once = connect(connection.get(), answered, this,
                    [weak, opaque, once, connection](const CallDefinitionParams &params) {
                        if (params.opaque != opaque)
                            return;
                        QObject::disconnect(*once);
                        const std::shared_ptr<CallContextInterface> party = weak.lock();
                        if (params.resultCode != 0 || (party && party->alive()))
                            return;
                        qCDebug(lcCallsApi) << "a call given up before its definition came ends at the server, callId:"
                                            << params.callId;
                        const quint64 callId = params.callId;
                        postCall(
                            connection.get(), [connection, callId] { connection->sendCallClientError(callId); },
                            "sendCallClientError");
                    });
}

void CallApi::onStartRinging(qulonglong callId, QByteArray loginHash, qulonglong callerDeviceHash)
{
    // The caller's device hash names the device whose certificate the relay must hand over.
    const CallEndPoint endPoint(loginHash);
    const auto context = createCallContext(endPoint, true, [callId, callerDeviceHash](CallContext &made) {
        made.setRingingCall(callId, callerDeviceHash);
    });
    connect(frontendConnection().get(), &FrontendConnectionInterface::callbackAcceptCall, context.get(),
            &CallContext::onCallDefinitionsArrived);
    emit callbackNewCallContextCreated(context);
    emit callbackIncomingCall(endPoint, callId, utility::optional<QDateTime>(QDateTime::currentDateTime()));
}

void CallApi::onNewCallContextCreated(CallContextPtr call)
{
    if (!call)
        return;
    const std::weak_ptr<CallContextInterface> weak = call;
    connect(this, &CallApi::callbackStopRinging, call.get(), [weak](qulonglong callId, qulonglong result) {
        const auto context = std::dynamic_pointer_cast<CallContext>(weak.lock());
        if (context && context->callId() && *context->callId() == callId)
            context->onStopRinging(result);
    });
    connect(call.get(), &CallContextInterface::callbackDied, this, &CallApi::onCallDied);
}

void CallApi::accept(const CallContextPtr &context)
{
    if (!context)
        return;
    const quint64 opaque = frontendConnection()->getUniqueOpaque();
    context->setOpaque(opaque);
    const quint64 callId = context->callId().value_or(0);
    watchForAnAbandonedDefinition(context, opaque, &FrontendConnectionInterface::callbackAcceptCall);
    const auto connection = frontendConnection();
    postCall(
        connection.get(), [connection, opaque, callId] { connection->sendAcceptCall(opaque, callId); },
        "sendAcceptCall");
}

void CallApi::onCallDied(CallContextPtr call, CalledPartyReturnCode code)
{
    if (!call || !call->callId())
        return;
    const quint64 callId = *call->callId();
    const auto connection = frontendConnection();
    const bool incoming = call->contextType() == CallContextType::Incoming;
    if (incoming && code == CalledPartyReturnCode::Rejected) {
        postCall(
            connection.get(), [connection, callId] { connection->sendCallReject(callId); }, "sendCallReject");
        return;
    }
    if (incoming && code == CalledPartyReturnCode::Busy) {
        postCall(
            connection.get(), [connection, callId] { connection->sendCallBusy(callId); }, "sendCallBusy");
        return;
    }
    if (code == CalledPartyReturnCode::NetworkError || code == CalledPartyReturnCode::UnknownError)
        postCall(
            connection.get(), [connection, callId] { connection->sendCallClientError(callId); }, "sendCallClientError");
}

QString CallApi::getVoiceCallInternalInfo()
{
    return QString::fromUtf8("\xF0\x9F\xA4\xA1");
}

#include "moc_call_api.cpp"
