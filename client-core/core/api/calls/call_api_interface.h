#pragma once

#include "core/api/calls/call_context_interface.h"

// What a call context asks of the call API that created it: only the call API talks to the
// server about a call. It answers each by letting the context die.
// Any thread.
class CallApiInterface
{
public:
    virtual ~CallApiInterface() = default;
    virtual void accept(const CallContextPtr &context) = 0;
    virtual void reject(const CallContextPtr &context, CoreApi::CalledPartyReturnCode code) = 0;
    virtual void hangup(const CallContextPtr &context) = 0;
};
