#include "core/controllers/callcontroller.h"

#include "core/models/calls/call_model_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/network/directconnection/call_timers.h"
#include "core/state_dispatcher_interface.h"
#include "core/utils/dcheck.h"

#include <QDebug>

// Placing a call, and the user's answers to calls: accept, reject and hang up.
namespace CoreApi {

void CallController::startNewVoiceCall(qint64 chatId, StartNewCallDelegate delegate)
{
    qCDebug(lcCallController).noquote() << objectName() << "callsDebug:"
                                        << "startNewVoiceCall"
                                        << "chatId: " << chatId;
    setActiveCall(chatId);

    const utility::optional<CallEndPoint> endPoint = endPointOfChat(chatId);
    if (!endPoint) {
        failStart(chatId, delegate);
        return;
    }

    // A start still waiting for the network is replaced, and its time-out with it.
    leaveWaitingForNetwork();
    pendingStart_ = [this, chatId, endPoint = *endPoint, delegate] {
        if (!activeCallChatId_ || *activeCallChatId_ != chatId)
            return;
        pendingStartDelegates_.insert(chatId, delegate);
        callModel_->startNewVoiceCall(chatId, endPoint);
    };

    const std::shared_ptr<CoreStateGeneratedInterface> state = stateDispatcher_->getCurrentState();
    if (state && state->isOnlineState()) {
        const std::function<void()> start = std::move(pendingStart_);
        pendingStart_ = nullptr;
        start();
        return;
    }
    startTimeout_ = [this, chatId, delegate] { onStartTimedOut(chatId, delegate); };
    if (startTimer_)
        startTimer_->start(timings_.startWaitMs);
}

utility::optional<CallEndPoint> CallController::endPointOfChat(qint64 chatId)
{
    QList<qint64> members;
    if (chatsModel_->getChatMembersList(chatId, members) != ChatsModelResult::Ok) {
        DCHECK(false) << "Are we supposed to be here?";
        return utility::optional<CallEndPoint>();
    }
    ChatType type = Single;
    ChatTypeProperties properties;
    if (chatsModel_->getChatType(chatId, type, properties) != ChatsModelResult::Ok) {
        DCHECK(false) << "Are we supposed to be here?";
        return utility::optional<CallEndPoint>();
    }
    switch (type) {
    case Single: {
        qint64 contactId = 0;
        const ChatsModelResult result = chatsModel_->getSingleChatMemberId(chatId, contactId);
        qCDebug(lcCallController).noquote()
            << objectName() << "startNewVoiceCall"
            << "new call from contact: " << contactId << "contact result: " << int(result);
        if (result != ChatsModelResult::Ok) {
            qCCritical(lcCallController).noquote() << objectName() << "startNewVoiceCall"
                                                   << "invalid single chat member result" << int(result);
            return utility::optional<CallEndPoint>();
        }
        return CallEndPoint(contactIdHashConverter_->getHash(contactId));
    }
    case Group:
        return CallEndPoint(chatInfo_ ? chatInfo_->getChatIdOnServer(chatId) : 0);
    case Private:
    case Channel:
        DCHECK(false) << "Unexpected chat type";
        return utility::optional<CallEndPoint>();
    }
    DCHECK(false) << "Are we supposed to be here?";
    return utility::optional<CallEndPoint>();
}

void CallController::failStart(qint64 chatId, const StartNewCallDelegate &delegate)
{
    // Nothing will run for the chat: its hold and the raised priority go at once.
    dropActiveCall(chatId);
    delegate(chatId, StartNewCallResult::Undefined);
    onStateVoiceChanged2(CallDirection::Outgoing, CallState2::NoConnection, CallState2::RingingFailed,
                         CallError::UnknownError, chatId);
}

void CallController::leaveWaitingForNetwork()
{
    startTimeout_ = nullptr;
    if (startTimer_ && startTimer_->isActive())
        startTimer_->stop();
}

void CallController::onStartTimedOut(qint64 chatId, StartNewCallDelegate delegate)
{
    qCDebug(lcCallController).noquote() << objectName() << "operator()"
                                        << "callsDebug: Unable to start new voice call. User is offline. Timeout.";
    pendingStart_ = nullptr;
    delegate.callOnce(chatId, StartNewCallResult::NetworkError);
    if (activeCallChatId_ && *activeCallChatId_ == chatId) {
        dropActiveCall(chatId);
        emit callbackStateVoiceChanged(chatId, CallState::NoConnection, CallState::NoConnection,
                                       CalledPartyReturnCode::NetworkError);
        onStateVoiceChanged2(CallDirection::Outgoing, CallState2::NoConnection, CallState2::RingingFailed,
                             CallError::NetworkError, chatId);
    }
}

void CallController::onStartNewVoiceCallResult(qint64 chatId, StartNewCallResult result)
{
    qCDebug(lcCallController).noquote() << objectName() << "onStartNewVoiceCallResult"
                                        << "callsDebug: chatId: " << chatId;
    const auto found = pendingStartDelegates_.find(chatId);
    if (found == pendingStartDelegates_.end())
        return;
    const StartNewCallDelegate delegate = found.value();
    pendingStartDelegates_.erase(found);
    delegate(chatId, result);
}

void CallController::acceptVoiceCall(qint64 chatId)
{
    qCDebug(lcCallController).noquote() << objectName() << "acceptVoiceCall"
                                        << "callsDebug: chatId: " << chatId;
    if (shownPushCallId_ != 0 && chatId == shownPushCallChatId_) {
        // The announced call's real call has not arrived: there is nothing to accept yet.
        qCWarning(lcCallController).noquote() << objectName() << "callsDebug: must call acceptVoiceCallViaPush! "
                                              << "acceptVoiceCall"
                                              << "chatId: " << chatId;
        onStateVoiceChanged2(CallDirection::Incoming, CallState2::Connecting, CallState2::ConnectingFailed,
                             CallError::NoError, shownPushCallChatId_);
        shownPushCallId_ = 0;
        return;
    }
    callModel_->acceptVoiceCall(chatId);
}

void CallController::rejectVoiceCall(qint64 chatId)
{
    qCDebug(lcCallController).noquote() << objectName() << "rejectVoiceCall"
                                        << "callsDebug: chatId: " << chatId;
    dropActiveCall(chatId);
    if (chatId != 0) {
        if (shownPushCallId_ != 0 && chatId == shownPushCallChatId_) {
            shownPushCallId_ = 0;
            onStateVoiceChanged2(CallDirection::Incoming, CallState2::Connecting, CallState2::CallEnded,
                                 CallError::NoError, 0);
        } else {
            callModel_->rejectVoiceCall(chatId);
        }
        return;
    }
    if (shownPushCallId_ != 0) {
        shownPushCallId_ = 0;
        onStateVoiceChanged2(CallDirection::Incoming, CallState2::ConnectingUnknown, CallState2::CallEnded,
                             CallError::NoError, 0);
    } else if (!unknownCallerHash_.isEmpty()) {
        callModel_->rejectVoiceCallByCallEndPoint(CallEndPoint(unknownCallerHash_));
        onStateVoiceChanged2(CallDirection::Incoming, CallState2::FetchingUnknown, CallState2::CallEnded,
                             CallError::NoError, 0);
    }
}

void CallController::hangup(qint64 chatId)
{
    qCDebug(lcCallController).noquote() << objectName() << "hangup"
                                        << "callsDebug: chatId: " << chatId;
    if (activeCallChatId_ && *activeCallChatId_ == chatId && !callModel_->checkCallStillActive(chatId)) {
        // The call model has no call to end: the start still waits for the network, or its call is
        // gone. The end is reported here.
        emit callbackStateVoiceChanged(chatId, CallState::NoConnection, CallState::NoConnection,
                                       CalledPartyReturnCode::NetworkError);
        onStateVoiceChanged2(CallDirection::Outgoing, CallState2::NoConnection, CallState2::CallEnded,
                             CallError::NoError, chatId);
        leaveWaitingForNetwork();
    }
    dropActiveCall(chatId);
    callModel_->hangup(chatId);
}

} // namespace CoreApi
