#pragma once

// The two call APIs as the call model meets them, for the tests of the model and of what stands
// on it. Each logs in `log` what it was asked ("startNewVoiceCall" with the end point's text,
// "accept", "reject" with the code as an int, "hangup", "getGroupCallMembers" with call id and
// group id); reject and hang-up let the context die as the real APIs do (with the code, with
// NoError). The test makes the APIs speak:
//
//   auto api = std::make_shared<FakeCallApi>();
//   api->initialize();
//   api->announce(context);                  // callbackNewCallContextCreated
//   api->ring(endPoint, 0x2a, startDate);    // callbackIncomingCall
//   emit groupApi->callbackGroupCallEnded(7);
//
// Made without a thread, they live on the test's thread, which is where they must be used.

#include "call_log.h"
#include "core/api/calls/group_call_api_interface.h"

// The behaviour both fakes share, over either base.
template<typename Base> class FakeCallApiOf : public Base
{
public:
    template<typename... Args> explicit FakeCallApiOf(Args &&...args) : Base(std::forward<Args>(args)...) { }

    CallLog log;

    void startNewVoiceCall(CallEndPoint callEndPoint) override
    {
        log.record("startNewVoiceCall", {callEndPoint.toString()}, true);
    }
    void accept(const CallContextPtr &) override { log.record("accept", {}, true); }
    void reject(const CallContextPtr &context, CoreApi::CalledPartyReturnCode code) override
    {
        log.record("reject", {int(code)}, true);
        if (context)
            context->die(code);
    }
    void hangup(const CallContextPtr &context) override
    {
        log.record("hangup", {}, true);
        if (context)
            context->die(CoreApi::CalledPartyReturnCode::NoError);
    }
    QString getVoiceCallInternalInfo() override { return QStringLiteral("fake"); }

    void announce(const CallContextPtr &context) { emit this->callbackNewCallContextCreated(context); }
    void ring(const CallEndPoint &endPoint, CallId callId, const utility::optional<QDateTime> &startDate = {})
    {
        emit this->callbackIncomingCall(endPoint, callId, startDate);
    }
};

class FakeCallApi : public FakeCallApiOf<CallApiInterface>
{
    Q_OBJECT
};

class FakeGroupCallApi : public FakeCallApiOf<GroupCallApiInterface>
{
    Q_OBJECT
public:
    FakeGroupCallApi() : FakeCallApiOf<GroupCallApiInterface>(nullptr, nullptr, nullptr, nullptr) { }

    void getGroupCallMembers(qulonglong callId, qlonglong groupId) override
    {
        log.record("getGroupCallMembers", {callId, groupId}, true);
    }
};
