#include "core/controllers/callcontroller.h"

#include "core/models/calls/call_model_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"
#include "core/utils/async_utils.h"

#include <QDebug>

// The calls the call model delivers: a busy line, blocked and unknown callers, the caller's chat
// opened and the call announced, as an announced push call when a push told of it first.
namespace CoreApi {

void CallController::reportIncoming(CallState2 previous, CallState2 state, qint64 chatId)
{
    onStateVoiceChanged2(CallDirection::Incoming, previous, state, CallError::NoError, chatId);
}

void CallController::onIncomingSingleCall(const QByteArray &loginHash, CallId callId)
{
    // A login hash comes from the server: only its head goes to the log, whatever its length.
    qCDebug(lcCallController).noquote() << objectName() << "onIncomingSingleCall"
                                        << "callId: " << callId
                                        << "loginHash:" << QString::fromLatin1(loginHash.left(8).toHex());
    ContactIdHashConverterInterface::ContactByHashQuery query;
    query.hash = loginHash;
    const utility::optional<qint64> contactId = contactIdHashConverter_->getIdQuery(query);

    if (activeCallIsLive() && *activeCallChatId_ != 0) {
        callModel_->rejectPeerIncomingConnection(CallEndPoint(loginHash), CalledPartyReturnCode::Busy);
        return;
    }

    if (contactId) {
        bool blocked = false;
        contactsModel_->isContactBlocked(*contactId, blocked);
        if (blocked) {
            callModel_->rejectPeerIncomingConnection(CallEndPoint(loginHash), CalledPartyReturnCode::Unauthorized);
            if (isShownPushCall(callId)) {
                shownPushCallId_ = 0;
                reportIncoming(CallState2::Connecting, CallState2::ConnectingFailed, 0);
            }
            return;
        }
        const qint64 chatId = chatsModel_->requestOpenSingleChat(*contactId);
        setUpSingleCall(*contactId, loginHash, callId, [this, callId, chatId](bool setUp) {
            const bool shown = isShownPushCall(callId);
            if (!setUp) {
                if (shown) {
                    shownPushCallId_ = 0;
                    reportIncoming(CallState2::Connecting, CallState2::ConnectingFailed, chatId);
                }
                return;
            }
            if (shown) {
                shownPushCallId_ = 0;
            } else {
                reportIncoming(CallState2::NoConnection, CallState2::ViaPush, 0);
                reportIncoming(CallState2::ViaPush, CallState2::Connecting, chatId);
            }
            reportIncoming(CallState2::Connecting, CallState2::IncomingCall, chatId);
        });
        return;
    }

    if (isShownPushCall(callId)) {
        shownPushCallId_ = 0;
    } else {
        reportIncoming(CallState2::NoConnection, CallState2::ViaPush, 0);
        reportIncoming(CallState2::ViaPush, CallState2::ConnectingUnknown, 0);
    }
    unknownCallerHash_ = loginHash;
    reportIncoming(CallState2::ConnectingUnknown, CallState2::FetchingUnknown, 0);
    contactsModel_->requestAddContactWithDataByOriginHash(
        loginHash,
        [this, guard = QPointer<CallController>(this), loginHash, callId](utility::optional<qint64> added) {
            if (!guard)
                return;
            const qint64 id = added ? *added : contactIdHashConverter_->getId(loginHash);
            setUpSingleCall(id, loginHash, callId, [this, id](bool setUp) {
                if (setUp)
                    reportIncoming(CallState2::FetchingUnknown, CallState2::IncomingCall,
                                   chatsModel_->requestOpenSingleChat(id));
                else
                    reportIncoming(CallState2::FetchingUnknown, CallState2::CallEnded, 0);
            });
        },
        true);
}

void CallController::setUpSingleCall(qint64 contactId, const QByteArray &loginHash, CallId callId,
                                     Completion completion)
{
    chatsModel_->requestOpenSingleChatV2(
        contactId,
        Delegate<OpenSingleChatResult, qint64>(
            this, [this, loginHash, callId, completion](OpenSingleChatResult result, qint64 chatId) {
                if (result != OpenSingleChatResult::Ok)
                    return;
                if (activeCallIsLive()) {
                    if (*activeCallChatId_ != chatId)
                        callModel_->rejectPeerIncomingConnection(CallEndPoint(loginHash), CalledPartyReturnCode::Busy);
                    completion(false);
                    return;
                }
                if (!callModel_->cacheIncomingCall(chatId, callId, CallEndPoint(loginHash)))
                    return;
                onStateVoiceChanged(chatId, CallState::NoConnection, CallState::Incoming,
                                    CalledPartyReturnCode::NoError);
                emitIncomingCall(chatId, callId);
                completion(true);
            }));
}

void CallController::onIncomingGroupCall(qint64 groupServerId, CallId callId, const QDateTime &startDate)
{
    const qint64 chatId = chatInfo_ ? chatInfo_->getGroupChatId(groupServerId) : 0;
    if (chatId == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(groupCallsMutex_);
        activeGroupCalls_.insert(chatId, startDate);
    }
    emit callbackGroupCallStarted(chatId);
    if (!callModel_->cacheIncomingCall(chatId, callId, CallEndPoint(groupServerId))) {
        dropActiveCall(chatId);
        return;
    }
    if (activeCallIsLive())
        return;
    if (callModel_->checkWasDeclinedBefore(callId))
        return;
    onStateVoiceChanged(chatId, CallState::NoConnection, CallState::Incoming, CalledPartyReturnCode::NoError);
    emitIncomingCall(chatId, callId);
}

void CallController::emitIncomingCall(qint64 chatId, CallId callId)
{
    setActiveCall(chatId);
    // After the current work: the reports of the set-up reach the application first.
    postCall(
        this,
        [this, chatId, callId] {
            if (!callModel_->checkCallStillActiveByCallId(chatId, callId))
                return;
            if (pendingVoicePushCalls_.contains(callId)) {
                pushCallChats_.insert(callId, chatId);
                qCDebug(lcCallController).noquote() << objectName() << "operator()"
                                                    << "callsDebug callbackIncomingCallViaPush  callId: " << callId;
                emit callbackIncomingCallViaPush(chatId);
                return;
            }
            qCDebug(lcCallController).noquote() << objectName() << "operator()"
                                                << "callsDebug callbackIncomingCall:"
                                                << "callId: " << callId;
            emit callbackIncomingCall(chatId);
        },
        "CallController::emitIncomingCall");
}

void CallController::onUnknownCallDroppedWithId(CallId callId)
{
    if (!pendingVoicePushCalls_.contains(callId))
        return;
    forgetPendingPushCall(callId);
    emit callbackIncomingCallViaPushDropped(QString::number(callId));
}

} // namespace CoreApi
