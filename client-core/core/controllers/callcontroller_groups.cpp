/*
 * Turns the call model's group-call events, which name people by login hash, into signals and
 * answers with contact ids. Hashes are looked up in the converter first, and unknown ones are
 * added through the contacts model, which answers later by callback. The table of running calls is
 * shared with checkIfGroupCallExists, which may run on any thread, so it is changed under its
 * mutex and signals are emitted after that. A member list is requested from the model, waits in
 * pendingGroupCallMembers_ and is delivered once its hashes are resolved.
 */
#include "core/controllers/callcontroller.h"

#include "core/models/calls/call_model_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/chats/chatsmodel_interface.h"
#include "core/models/contacts/contactsmodel_interface.h"

#include <QDebug>
#include <QPointer>

// Group calls: members joining and leaving, a call this client started, the end of a call, the
// table of running calls and the member list.
namespace CoreApi {

void CallController::onGroupCallMemberAction(qint64 chatId, const QByteArray &loginHash, GroupCallMemberAction action)
{
    qCDebug(lcCallController).noquote() << objectName() << "onGroupCallMemberAction";
    // Captures by value, since the callback below may use its own copy after this handler has
    // returned.
    const auto announce = [this, chatId, action](qint64 contactId) {
        if (action == MemberConnected)
            emit callbackGroupCallMemberConnected(chatId, contactId);
        else
            emit callbackGroupCallMemberDisconnected(chatId, contactId);
    };
    ContactIdHashConverterInterface::ContactByHashQuery query;
    query.hash = loginHash;
    if (const utility::optional<qint64> contactId = contactIdHashConverter_->getIdQuery(query)) {
        announce(*contactId);
        return;
    }
    contactsModel_->requestAddContactWithDataByOriginHash(
        loginHash,
        [guard = QPointer<CallController>(this), announce](utility::optional<qint64> added) {
            // The contact may arrive after the controller is gone, and announce uses this, so the
            // guard is tested first. If no contact could be added, the member goes unannounced.
            if (guard && added)
                announce(*added);
        },
        true);
}

void CallController::onWeAreGroupCallInitiator(qint64 chatId, const QDateTime &date)
{
    qint64 messageId = 0;
    // Without the chat no message was posted, and there is no id to link the call to.
    if (chatsModel_->sendConferenceCallStarted(chatId, messageId) == ChatsModelResult::Ok)
        callModel_->updateActiveCallMessageId(chatId, messageId);
    {
        std::lock_guard<std::mutex> guard(groupCallsMutex_);
        // Entered before the signal, so that a slot asking checkIfGroupCallExists already finds
        // the call.
        activeGroupCalls_.insert(chatId, date);
    }
    emit callbackGroupCallStarted(chatId);
}

void CallController::onGroupCallEnded(qint64 groupServerId)
{
    // The model speaks of server ids and the table is keyed by chat id. chatInfo_ is optional,
    // which is why it is tested here.
    const qint64 chatId = chatInfo_ ? chatInfo_->getGroupChatId(groupServerId) : 0;
    {
        std::lock_guard<std::mutex> guard(groupCallsMutex_);
        activeGroupCalls_.remove(chatId);
    }
    emit callbackGroupCallEnded(chatId);
}

void CallController::getGroupCallMembers(qint64 chatId, GroupCallMembersDelegate delegate)
{
    if (!checkIfGroupCallExists(chatId)) {
        // The call model's answer for such a chat names the chat where a server id is read: it
        // would find no waiting request.
        pendingGroupCallMembers_.remove(chatId);
        delegate(QList<qint64>());
        return;
    }
    // Stored before the model is asked: an answer given during the call would otherwise find no
    // waiting entry and be dropped.
    pendingGroupCallMembers_.insert(chatId, delegate);
    callModel_->getGroupCallMembers(chatId);
}

void CallController::onGroupCallActiveMembers(qint64 groupServerId, const QList<QByteArray> &loginHashes)
{
    const qint64 chatId = chatInfo_ ? chatInfo_->getGroupChatId(groupServerId) : 0;
    const auto waiting = pendingGroupCallMembers_.find(chatId);
    if (waiting == pendingGroupCallMembers_.end())
        return;
    // Copied and erased before use. The delegate may ask for the same chat again, which changes
    // the hash and would invalidate the iterator.
    const utility::optional<GroupCallMembersDelegate> delegate = waiting.value();
    pendingGroupCallMembers_.erase(waiting);
    if (!delegate)
        return;

    QList<qint64> contactIds;
    QList<QByteArray> unknownHashes;
    for (const QByteArray &hash : loginHashes) {
        ContactIdHashConverterInterface::ContactByHashQuery query;
        query.hash = hash;
        if (const utility::optional<qint64> id = contactIdHashConverter_->getIdQuery(query))
            contactIds.append(*id);
        else
            unknownHashes.append(hash);
    }
    resolveGroupCallMembers(*delegate, contactIds, unknownHashes);
}

// Adds one contact at a time and calls itself from the callback until no hash is left, so the
// delegate gets one complete list. With known contacts 1 and 3 and one hash added as 7, it
// receives 1, 3, 7, whatever the order of the hashes. A hash that yields no contact is left out.
void CallController::resolveGroupCallMembers(GroupCallMembersDelegate delegate, QList<qint64> contactIds,
                                             QList<QByteArray> unknownHashes)
{
    if (unknownHashes.isEmpty()) {
        delegate(contactIds);
        return;
    }
    const QByteArray next = unknownHashes.takeFirst();
    contactsModel_->requestAddContactWithDataByOriginHash(
        next,
        [this, guard = QPointer<CallController>(this), delegate, contactIds,
         unknownHashes](utility::optional<qint64> added) mutable {
            // Without the controller the chain stops and the delegate is not called.
            if (!guard)
                return;
            if (added)
                contactIds.append(*added);
            resolveGroupCallMembers(delegate, contactIds, unknownHashes);
        },
        true);
}

} // namespace CoreApi
