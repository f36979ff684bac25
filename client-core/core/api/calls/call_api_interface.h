#pragma once

#include "core/api/calls/call_context_interface.h"
#include "core/components/corecomponent.h"
#include "core/utils/optional.h"

#include <QDateTime>
#include <QString>

#include <memory>

// A chat's local id, as the call signals carry it.
using ChatId = qint64;

Q_DECLARE_METATYPE(utility::optional<QDateTime>)

// What the call model asks of a call API, one-to-one or group: it makes the call contexts and is
// the only one that talks to the server about a call. A context's own accept, reject and hang-up
// end here too. Always owned by a shared pointer.
// The API's thread (the core execution thread) for the slots and signals; the operations may be
// called directly from the call model's thread.
class CallApiInterface : public CoreComponent, public std::enable_shared_from_this<CallApiInterface>
{
    Q_OBJECT
public:
    CallApiInterface();
    ~CallApiInterface() override = default;

public slots:
    virtual void startNewVoiceCall(CallEndPoint callEndPoint) = 0;
    virtual void accept(const CallContextPtr &context) = 0;
    virtual void reject(const CallContextPtr &context, CoreApi::CalledPartyReturnCode code) = 0;
    virtual void hangup(const CallContextPtr &context) = 0;
    virtual QString getVoiceCallInternalInfo() = 0;

signals:
    // A call rings for this device.
    void callbackIncomingCall(CallEndPoint callEndPoint, CallId serverCallId, utility::optional<QDateTime> startDate);
    // A context was made, incoming or outgoing.
    void callbackNewCallContextCreated(CallContextPtr call);
};
