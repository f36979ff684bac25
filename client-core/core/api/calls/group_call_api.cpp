/*
 * Starts outgoing group calls, turns the server's call notices into incoming contexts and answers
 * member queries. Requests are posted to the frontend connection, and an opaque number sent along
 * ties a reply to its request. Both ways of making a context run prepare before initialize, and
 * announce the context only after initialize.
 */
#include "core/api/calls/group_call_api.h"

#include "core/api/calls/group_call_initiator_context.h"
#include "core/network/frontend_connection_interface.h"
#include "core/types/account_model_internal_interface.h"
#include "core/utils/async_utils.h"
#include "core/utils/config/config.h"
#include "core/utils/corethread.h"
#include "core/utils/make_shared_delete_later.h"

#include <QCryptographicHash>

GroupCallApi::GroupCallApi(const std::shared_ptr<CoreThread> &apiThread, std::shared_ptr<CoreThread> contextThread,
                           std::shared_ptr<FrontendConnectionInterface> frontendConnection,
                           std::shared_ptr<CoreApi::AccountModelInternalInterface> accountModel,
                           std::shared_ptr<CoreApi::StateDispatcherInterface> stateDispatcher,
                           std::shared_ptr<GroupCallKeyRecipientsInterface> keyRecipients,
                           GroupCallContextTiming timing)
    : GroupCallApiInterface(apiThread, std::move(contextThread), std::move(frontendConnection),
                            std::move(stateDispatcher))
    , accountModel_(std::move(accountModel))
    , keyRecipients_(std::move(keyRecipients))
    , timing_(std::move(timing))
{
    // Qt needs the type registered by name to carry it as an argument through queued connections
    // between threads.
    qRegisterMetaType<GroupCallServerKeysParams>("GroupCallServerKeysParams");
}

bool GroupCallApi::doInitialize()
{
    FrontendConnectionInterface *connection = frontendConnection().get();
    connections_ << connect(connection, &FrontendConnectionInterface::callbackGroupCallNotify, this,
                            &GroupCallApi::onGroupCallNotify);
    // The call id is dropped here: listeners are told only which group's call has ended.
    connections_ << connect(connection, &FrontendConnectionInterface::callbackGroupCallEndNotify, this,
                            [this](qulonglong, qlonglong groupId) { emit callbackGroupCallEnded(groupId); });
    connections_ << connect(connection, &FrontendConnectionInterface::callbackGroupCallMemberConnected, this,
                            &GroupCallApiInterface::callbackGroupCallMemberConnected);
    connections_ << connect(connection, &FrontendConnectionInterface::callbackGroupCallMemberDisconnected, this,
                            &GroupCallApiInterface::callbackGroupCallMemberDisconnected);
    // The signal's group id is ignored; onActiveMembers takes the one stored with the request.
    connections_ << connect(connection, &FrontendConnectionInterface::callbackGroupCallActiveMembers, this,
                            [this](qulonglong opaqueData, qlonglong, QList<QByteArray> loginHashes) {
                                onActiveMembers(opaqueData, loginHashes);
                            });
    return CallApiBase::doInitialize();
}

void GroupCallApi::doDeinitialize()
{
    {
        // The inner block frees the lock before the base class shuts down. A reply that arrives
        // after the clearing finds no entry and is ignored.
        QMutexLocker locker(&pendingLock_);
        pendingMembers_.clear();
    }
    CallApiBase::doDeinitialize();
}

void GroupCallApi::prepare(GroupCallContext &context) const
{
    // Without an account model the context gets an empty key.
    context.setPrivateKey(accountModel_ ? accountModel_->messageDecryptionKey() : QByteArray());
    context.setKeyRecipients(keyRecipients_);
    context.setKeyTrust({Config::rootCertificate(), frontendConnection()->getServerUntrustedRootCert()});
}

void GroupCallApi::startNewVoiceCall(CallEndPoint callEndPoint)
{
    const auto self = std::dynamic_pointer_cast<GroupCallApiInterface>(shared_from_this());
    auto context = make_shared_delete_later<GroupCallInitiatorContext>(callEndPoint, self, contextThread(), timing_);
    // The same number goes to the context and into the start request, so the answer can be matched
    // to this call.
    const quint64 opaque = frontendConnection()->getUniqueOpaque();
    prepare(*context);
    context->setOpaque(opaque);
    const QString origin = accountModel_ ? accountModel_->currentCredOrigin() : QString();
    context->setCurrentSessionLoginHash(QCryptographicHash::hash(origin.toUtf8(), QCryptographicHash::Sha256));
    postSyncCall(
        context.get(), [context] { context->initialize(); }, "GroupCallInitiatorContext::initialize");
    emit callbackNewCallContextCreated(context);
    connect(frontendConnection().get(), &FrontendConnectionInterface::callbackGroupCallMemberConnected, context.get(),
            &GroupCallInitiatorContext::onGroupCallMemberConnected);
    // Connected before the request is posted below; otherwise a quick answer could arrive with
    // nobody listening.
    context->connectToFc(frontendConnection());
    const auto connection = frontendConnection();
    const qint64 groupId = callEndPoint.groupChatServerId();
    // The lambda holds a shared pointer, which keeps the connection alive while the call waits in
    // the queue.
    postCall(
        connection.get(), [connection, opaque, groupId] { connection->sendStartGroupCall(opaque, groupId); },
        "sendStartGroupCall");
}

void GroupCallApi::onGroupCallNotify(qulonglong callId, qlonglong groupId, QByteArray, QDateTime startDate)
{
    qCDebug(lcCallsApi) << objectName() << "onGroupCallNotify" << startDate;
    const auto self = std::dynamic_pointer_cast<GroupCallApiInterface>(shared_from_this());
    const CallEndPoint endPoint(static_cast<qint64>(groupId));
    auto context = make_shared_delete_later<GroupCallContext>(endPoint, self, contextThread(),
                                                              CallContextType::Incoming, timing_);
    // The notice already carries the call id, whereas a call started here has only its opaque
    // number at first.
    context->setIncomingCallId(callId);
    prepare(*context);
    context->connectToFc(frontendConnection());
    postSyncCall(
        context.get(), [context] { context->initialize(); }, "GroupCallContext::initialize");
    // The context is announced before the incoming call, so a listener that collects contexts
    // already has this one when the call is reported.
    emit callbackNewCallContextCreated(context);
    emit callbackIncomingCall(endPoint, callId, utility::optional<QDateTime>(startDate));
}

void GroupCallApi::accept(const CallContextPtr &)
{ }

// The entry is stored before the request goes out, or a fast reply would find nothing. With opaque
// number 7 and group 42, the map holds 7 to 42; the reply carrying 7 is reported for group 42.
void GroupCallApi::getGroupCallMembers(qulonglong callId, qlonglong groupId)
{
    const quint64 opaque = frontendConnection()->getUniqueOpaque();
    {
        QMutexLocker locker(&pendingLock_);
        pendingMembers_[opaque] = groupId;
    }
    const auto connection = frontendConnection();
    postCall(
        connection.get(), [connection, opaque, callId] { connection->sendGetGroupCallActiveMembers(opaque, callId); },
        "sendGetGroupCallActiveMembers");
}

void GroupCallApi::onActiveMembers(qulonglong opaqueData, QList<QByteArray> loginHashes)
{
    utility::optional<qint64> groupId;
    {
        QMutexLocker locker(&pendingLock_);
        const auto found = pendingMembers_.find(opaqueData);
        // An unknown number belongs to a request not made here, or to one already answered or
        // cleared.
        if (found == pendingMembers_.end())
            return;
        groupId = found.value();
        // Removed with the first reply, so a repeated one is not reported twice.
        pendingMembers_.erase(found);
    }
    // Emitted after the lock is released, so a directly connected slot may call
    // getGroupCallMembers, which takes the same lock.
    if (groupId)
        emit callbackGroupCallActiveMembers(*groupId, loginHashes);
}

QString GroupCallApi::getVoiceCallInternalInfo()
{
    return QString::fromUtf8("\xF0\x9F\x8C\x9A");
}

#include "moc_group_call_api.cpp"
