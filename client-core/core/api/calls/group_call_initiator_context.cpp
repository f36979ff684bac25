/*
 * Starts a group call and settles which part this client plays in it. The result of the start
 * request fixes the role, a later notification brings the server's call id, and with that id the
 * server keys are requested through the base class. A member who joins afterwards moves a waiting
 * initiator on to Established. The role and the call id live in the base class, where these
 * handlers share them.
 */
#include "core/api/calls/group_call_initiator_context.h"

#include "core/api/calls/group_call_api_interface.h"
#include "core/network/frontend_connection_interface.h"

using CoreApi::CalledPartyReturnCode;
using CoreApi::CallState;

namespace {

// The group already has a running call: this client joins it as a member.
constexpr qlonglong kCallAlreadyRunning = qlonglong(0x4000000800000005ULL);

} // namespace

GroupCallInitiatorContext::GroupCallInitiatorContext(CallEndPoint endPoint,
                                                     const std::shared_ptr<GroupCallApiInterface> &api,
                                                     const std::shared_ptr<CoreThread> &thread,
                                                     GroupCallContextTiming timing)
    : GroupCallContext(std::move(endPoint), api, thread, CallContextType::Outgoing, std::move(timing))
{ }

void GroupCallInitiatorContext::connectToFc(std::shared_ptr<FrontendConnectionInterface> connection)
{
    if (!connection)
        return;
    // Taken before the shared pointer is moved into the base class at the end, which leaves
    // connection empty.
    FrontendConnectionInterface *server = connection.get();
    connect(server, &FrontendConnectionInterface::callbackStartGroupCallResult, this,
            &GroupCallInitiatorContext::onStartGroupCallResult);
    connect(server, &FrontendConnectionInterface::callbackGroupCallInitiatorNotify, this,
            &GroupCallInitiatorContext::onGroupCallInitiatorNotify);
    // The group's general notification takes the same path, so the call id is also learned from
    // it; its byte array is not used.
    connect(server, &FrontendConnectionInterface::callbackGroupCallNotify, this,
            [this](qulonglong callId, qlonglong groupId, QByteArray, QDateTime startDate) {
                onGroupCallInitiatorNotify(callId, groupId, startDate);
            });
    GroupCallContext::connectToFc(std::move(connection));
}

void GroupCallInitiatorContext::onStartGroupCallResult(qulonglong opaqueData, qlonglong resultCode, qlonglong)
{
    // A result with another opaque value answers some other request and must not change this
    // call's role.
    if (opaqueData != opaque() || !alive())
        return;
    if (resultCode == 0) {
        setInitiator(true);
        takeNewSessionKey();
        // Asked again after the key step, so a call that ended during it does not report Ok.
        if (alive())
            emit callbackStartNewVoiceCallResult(CoreApi::StartNewCallResult::Ok);
        return;
    }
    if (resultCode == kCallAlreadyRunning) {
        setInitiator(false);
        emit callbackStartNewVoiceCallResult(CoreApi::StartNewCallResult::Ok);
        return;
    }
    emit callbackStartNewVoiceCallResult(CoreApi::StartNewCallResult::Unreachable);
    die(CalledPartyReturnCode::NetworkError);
}

void GroupCallInitiatorContext::onGroupCallInitiatorNotify(qulonglong callId, qlonglong groupId, QDateTime startDate)
{
    if (!alive() || groupId != callEndPoint().groupChatServerId())
        return;
    // Stored before the Reconnecting check: a reconnecting call takes the new id but neither
    // announces itself again nor requests server keys from here.
    setCallId(callId);
    if (state() == CallState::Reconnecting)
        return;
    if (isInitiator()) {
        if (const auto api = groupApi())
            emit api->callbackWeAreGroupCallInitiator(groupId, startDate);
    }
    requestServerKeys();
}

void GroupCallInitiatorContext::onGroupCallMemberConnected(qulonglong, qlonglong groupId, QByteArray loginHash)
{
    // The account's own login joining, for example from a second device, leaves the initiator
    // waiting.
    if (groupId == callEndPoint().groupChatServerId() && isInitiator() && state() == CallState::Establishing
        && loginHash != currentSessionLoginHash_)
        setCallState(CallState::Established, CalledPartyReturnCode::NoError);
}

#include "moc_group_call_initiator_context.cpp"
