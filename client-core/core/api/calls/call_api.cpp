/*
 * Turns requests to place or accept a voice call, and the server connection's signals, into call
 * contexts and messages to the server. Outgoing and incoming calls both go through
 * createCallContext and are then announced by callbackNewCallContextCreated, which this object
 * also listens to so that it can follow each call's end. Requests carry an opaque number by which
 * their answers are recognised, so listeners are connected before a request is posted. When a call
 * dies, onCallDied tells the server if the call has an id, and a watch set up per request covers
 * calls given up before the relay was reached.
 */
#include "core/api/calls/call_api.h"
#include "core/api/calls/calls_log.h"

#include "core/network/frontend_connection_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/corethread.h"
#include "core/utils/make_shared_delete_later.h"

#include <QDateTime>

#include <utility>

using CoreApi::CalledPartyReturnCode;

CallApi::CallApi(const std::shared_ptr<CoreThread> &apiThread, std::shared_ptr<CoreThread> contextThread,
                 std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                 std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
                 std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher, CallContextTiming timing)
    : CallApiBase(apiThread, std::move(contextThread), std::move(frontendConnection), std::move(stateDispatcher))
    , accountModel_(std::move(accountModel))
    , timing_(std::move(timing))
{
    // Queued signal connections copy their arguments through Qt's meta-type system, so both types
    // must be known to it before such a signal is delivered.
    qRegisterMetaType<CallDefinitionParams>("CallDefinitionParams");
    qRegisterMetaType<CoreApi::CalledPartyReturnCode>();
}

bool CallApi::doInitialize()
{
    FrontendConnectionInterface *connection = frontendConnection().get();
    connections_ << connect(connection, &FrontendConnectionInterface::callbackStartRinging, this,
                            &CallApi::onStartRinging);
    // The object listens to its own signal, so one handler wires up incoming and outgoing calls
    // alike. Without this connection no death would reach onCallDied.
    connections_ << connect(this, &CallApiInterface::callbackNewCallContextCreated, this,
                            &CallApi::onNewCallContextCreated);
    connections_ << connect(connection, &FrontendConnectionInterface::callbackStopRinging, this,
                            &CallApi::callbackStopRinging);
    return CallApiBase::doInitialize();
}

// Credentials and whatever `prepare` sets are in place before initialize runs on the context. The
// object must already be owned by a shared_ptr, because shared_from_this is used, so this cannot
// be called from the constructor.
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
    // Announced before anything is sent, so that the death and stop-ringing handlers are asked for
    // ahead of the server's first answer.
    emit callbackNewCallContextCreated(context);
    const quint64 opaque = frontendConnection()->getUniqueOpaque();
    context->setOpaque(opaque);
    connect(frontendConnection().get(), &FrontendConnectionInterface::callbackStartCall, context.get(),
            &CallContext::onCallDefinitionsArrived);
    watchForAnAbandonedDefinition(context, opaque, &FrontendConnectionInterface::callbackStartCall);
    const auto connection = frontendConnection();
    const QByteArray loginHash = callEndPoint.loginHash();
    // Posted last: the context and the watch already listen for the answer and the opaque number
    // is set, so a quick answer is not missed.
    postCall(
        connection.get(), [connection, opaque, loginHash] { connection->sendStartCall(opaque, loginHash); },
        "sendStartCall");
}

// The answer and the death may come in either order, and each handler stores its part in the
// shared Watch and then tries endAtServer. For example, an answer with call id 7 for a living
// context only stores 7; the later death sets `died`, and the error for call 7 goes out if
// takeEndToServer allows it. With the death first, the id is still 0 and nothing is sent until the
// answer brings 7.
void CallApi::watchForAnAbandonedDefinition(const CallContextPtr &context, quint64 opaque,
                                            void (FrontendConnectionInterface::*answered)(CallDefinitionParams))
{
    // A call given up before its side reached the relay has nothing that tells the other side, who
    // waits there: a context dead before the server's answer to its start or its accept came ignores
    // the answer, and one that dies while it connects to the relay never logs in. Once the answer
    // (which names the call) and the death are both in, the server hears that the call failed here,
    // unless the context's login went to the relay first, which then hears of the death.
    struct Watch
    {
        std::weak_ptr<CallContextInterface> party;
        QMetaObject::Connection answer;
        // Zero means that no successful answer has come yet, or that the end was already reported.
        quint64 callId = 0;
        bool died = false;
    };
    const auto watch = std::make_shared<Watch>();
    watch->party = context;
    const auto connection = frontendConnection();
    // Held weakly: the context keeps this through its death signal, and the connection must not be
    // kept by a context, nor a context by the connection through it.
    const std::weak_ptr weakConnection = connection;
    const auto endAtServer = [watch, weakConnection] {
        const auto frontend = weakConnection.lock();
        if (watch->callId == 0 || !frontend)
            return;
        const std::shared_ptr<CallContextInterface> party = watch->party.lock();
        // A context already destroyed counts as dead. For one still there, `died` is tested first,
        // so takeEndToServer is not called on a living call.
        if (party && !(watch->died && party->takeEndToServer()))
            return;
        qCDebug(lcCallsApi) << "a call given up before it reached the relay ends at the server, callId:"
                            << watch->callId;
        // Zeroing the id makes any later run stop at the first check, so this watch reports the
        // call at most once.
        const quint64 callId = std::exchange(watch->callId, 0);
        postCall(
            frontend.get(), [frontend, callId] { frontend->sendCallClientError(callId); }, "sendCallClientError");
    };
    watch->answer
        = connect(connection.get(), answered, this, [watch, opaque, endAtServer](const CallDefinitionParams &params) {
              // The signal is shared by all requests of its kind; the opaque number picks out this
              // one's answer.
              if (params.opaque != opaque)
                  return;
              QObject::disconnect(watch->answer);
              // A failed request leaves the id at 0, so a later death sends nothing from here.
              if (params.resultCode != 0)
                  return;
              watch->callId = params.callId;
              endAtServer();
          });
    // A refusal that ended an outgoing call came from the server. The death is taken after
    // onCallDied has seen it: what that sends tells the server already.
    const bool outgoing = context->contextType() == CallContextType::Outgoing;
    connect(context.get(), &CallContextInterface::callbackDied, this,
            [this, watch, endAtServer, outgoing](const CallContextPtr &, CalledPartyReturnCode code) {
                if (outgoing && (code == CalledPartyReturnCode::Rejected || code == CalledPartyReturnCode::Busy))
                    return;
                zorbel::invokeMethod(
                    this,
                    [watch, endAtServer] {
                        watch->died = true;
                        endAtServer();
                    },
                    Qt::QueuedConnection);
            });
}

void CallApi::onStartRinging(qulonglong callId, QByteArray loginHash, qulonglong callerDeviceHash)
{
    // The caller's device hash names the device whose certificate the relay must hand over.
    const CallEndPoint endPoint(loginHash);
    // The call id is set through `prepare`, so it is known before the context is initialised or
    // announced.
    const auto context = createCallContext(endPoint, true, [callId, callerDeviceHash](CallContext &made) {
        made.setRingingCall(callId, callerDeviceHash);
    });
    connect(frontendConnection().get(), &FrontendConnectionInterface::callbackAcceptCall, context.get(),
            &CallContext::onCallDefinitionsArrived);
    emit callbackNewCallContextCreated(context);
    // The time given is this machine's clock when the ringing is handled, not one sent by the
    // server.
    emit callbackIncomingCall(endPoint, callId, utility::optional<QDateTime>(QDateTime::currentDateTime()));
}

void CallApi::onNewCallContextCreated(CallContextPtr call)
{
    if (!call)
        return;
    const std::weak_ptr<CallContextInterface> weak = call;
    // The weak pointer keeps the connection from holding the call alive, and with the call as
    // receiver Qt drops the connection when the call is destroyed.
    connect(this, &CallApi::callbackStopRinging, call.get(), [weak](qulonglong callId, qulonglong result) {
        const auto context = std::dynamic_pointer_cast<CallContext>(weak.lock());
        // Each context hears every stop: with calls 7 and 9 open, a stop for 9 is ignored by 7, as
        // it is by a call that has no id yet.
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
    // Only the watch is connected here, since onStartRinging already connected the context to
    // callbackAcceptCall.
    watchForAnAbandonedDefinition(context, opaque, &FrontendConnectionInterface::callbackAcceptCall);
    const auto connection = frontendConnection();
    postCall(
        connection.get(), [connection, opaque, callId] { connection->sendAcceptCall(opaque, callId); },
        "sendAcceptCall");
}

// Chooses the message by direction and code: an incoming call refused here sends reject or busy,
// and a network or unknown error sends a client error in either direction. Other endings, such as
// an outgoing call the other side rejected, send nothing from here.
void CallApi::onCallDied(CallContextPtr call, CalledPartyReturnCode code)
{
    // Without an id there is no call to name to the server; if the answer to the request comes
    // later, the watch handles it.
    if (!call || !call->callId())
        return;
    const quint64 callId = *call->callId();
    const auto connection = frontendConnection();
    const bool incoming = call->contextType() == CallContextType::Incoming;
    // What is sent here tells the server already: the abandoned call's watch sends nothing more.
    const auto told = [&call] { call->takeEndToServer(); };
    if (incoming && code == CalledPartyReturnCode::Rejected) {
        told();
        postCall(
            connection.get(), [connection, callId] { connection->sendCallReject(callId); }, "sendCallReject");
        return;
    }
    if (incoming && code == CalledPartyReturnCode::Busy) {
        told();
        postCall(
            connection.get(), [connection, callId] { connection->sendCallBusy(callId); }, "sendCallBusy");
        return;
    }
    if (code == CalledPartyReturnCode::NetworkError || code == CalledPartyReturnCode::UnknownError) {
        told();
        postCall(
            connection.get(), [connection, callId] { connection->sendCallClientError(callId); }, "sendCallClientError");
    }
}

QString CallApi::getVoiceCallInternalInfo()
{
    return QString::fromUtf8("\xF0\x9F\xA4\xA1");
}

#include "moc_call_api.cpp"
