#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"

#include <QPointer>

// The contacts of a chat's unknown members are loaded before the chat is built, one contact at a
// time and chat after chat, in two queues: chats from information answers and chats from service
// messages. Only the head of each queue loads; the hashes still to load are in
// unknownMemberHashes_ under the chat's server id.

void ChatsModel::loadContact(const QByteArray &loginHash, ContactLoaded done)
{
    auto returned = std::make_shared<bool>(false);
    QPointer<ChatsModel> self(this);
    contactIdHashConverter_->requestAddContactAndUpdate(
        loginHash,
        [self, returned, done](utility::optional<qint64> contactId) {
            // Answers that find the model gone or down belong to work that was dropped with it.
            if (!self || !self->isInitialized() || !done)
                return;
            if (*returned)
                done(contactId);
            else
                self->loadsAnsweredAtOnce_.append({done, contactId});
        },
        true);
    *returned = true;
    // An answer that starts the next load queues behind this loop instead of nesting in it.
    if (runningLoadsAnsweredAtOnce_)
        return;
    runningLoadsAnsweredAtOnce_ = true;
    while (!loadsAnsweredAtOnce_.isEmpty()) {
        const QPair<ContactLoaded, utility::optional<qint64>> answer = loadsAnsweredAtOnce_.takeFirst();
        answer.first(answer.second);
    }
    runningLoadsAnsweredAtOnce_ = false;
}

void ChatsModel::loadNextUnknownMember(qint64 idOnServer, const ContactLoaded &continuation)
{
    // The newest hash of the chat; a member listed twice leaves with all its entries, loaded once.
    const QByteArray hash = unknownMemberHashes_.value(idOnServer);
    unknownMemberHashes_.remove(idOnServer, hash);
    loadContact(hash, continuation);
}

void ChatsModel::loadContactsThanCallback(qint64 cachedId, qint64 idOnServer, QList<GroupChatMemberInfo> members,
                                          AfterContactsLoadingCallback callback)
{
    if (cachedId != 0)
        pendingInfoRequests_.insert(idOnServer, cachedId);
    // The load under way for this chat ends in a build of its own.
    if (unknownMemberHashes_.contains(idOnServer))
        return;
    for (const GroupChatMemberInfo &member : qAsConst(members)) {
        if (!knownContact(member.loginHash))
            unknownMemberHashes_.insert(idOnServer, member.loginHash);
    }
    if (!unknownMemberHashes_.contains(idOnServer)) {
        if (callback)
            callback();
        return;
    }
    if (!deferredContactLoadedContinuation_)
        deferredContactLoadedContinuation_ = [this](utility::optional<qint64> id) { onDeferredContactLoaded(id); };
    deferredContactLoads_.append({idOnServer, std::move(callback)});
    if (deferredContactLoads_.size() == 1)
        loadNextUnknownMember(idOnServer, deferredContactLoadedContinuation_);
}

void ChatsModel::loadContactsAndCreateChat(qint64 cachedId, qint64 idOnServer, ChatInfoParams params)
{
    const QList<GroupChatMemberInfo> members = params.members;
    loadContactsThanCallback(cachedId, idOnServer, members,
                             [this, idOnServer, params] { createChatV5(idOnServer, params); });
}

void ChatsModel::onChatForCreateContactLoaded(utility::optional<qint64> contactId)
{
    onQueuedContactLoaded(chatsForCreate_, contactLoadedContinuation_, contactId,
                          [this](const ChatForCreate &head) { createChatV4(head.idOnServer, head.params); });
}

void ChatsModel::onDeferredContactLoaded(utility::optional<qint64> contactId)
{
    onQueuedContactLoaded(deferredContactLoads_, deferredContactLoadedContinuation_, contactId,
                          [](const DeferredContactLoad &head) {
                              if (head.callback)
                                  head.callback();
                          });
}

template<typename Entry, typename RunHead>
void ChatsModel::onQueuedContactLoaded(QList<Entry> &queue, const ContactLoaded &continuation,
                                       utility::optional<qint64> contactId, RunHead runHead)
{
    if (queue.isEmpty()) {
        qCWarning(lcChatsModel) << objectName() << "chatsForCreate_.isEmpty!";
        abandonChatBuilds();
        return;
    }
    const qint64 head = queue.first().idOnServer;
    if (contactId) {
        unknownMemberHashes_.remove(head, contactIdHashConverter_->getHash(*contactId));
    } else if (!isOnline()) {
        qCDebug(lcChatsModel) << objectName() << "contact profile loading failed, aborting chat creation!";
        queue.clear();
        abandonChatBuilds();
        return;
    }
    // Online, a member whose load failed is skipped: its hash left the table when it was asked for.
    if (!unknownMemberHashes_.contains(head)) {
        const Entry entry = queue.first();
        runHead(entry);
        // The build may have changed the queue; only the entry it ran leaves.
        if (!queue.isEmpty() && queue.first().idOnServer == head)
            queue.removeFirst();
    }
    while (!queue.isEmpty()) {
        const qint64 next = queue.first().idOnServer;
        if (unknownMemberHashes_.contains(next)) {
            loadNextUnknownMember(next, continuation);
            return;
        }
        // Its hashes were dropped at an online edge: the chat is asked for again from there.
        queue.removeFirst();
        chatCreationWaiters_.remove(next);
    }
}

// The waiters go uncalled: nothing builds their chats any more.
void ChatsModel::abandonChatBuilds()
{
    unknownMemberHashes_.clear();
    pendingInfoRequests_.clear();
    chatCreationWaiters_.clear();
}
