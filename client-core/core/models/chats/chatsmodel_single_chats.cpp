/*
 * Opens one-to-one chats by contact, either locally or through the server, and gives a local chat
 * its server id later. A server open is registered under the contact id in
 * pendingSingleChatOpens_, gets a listening context, and only then sends its request, so that an
 * answer given at once is not missed. The answer, the loss of the connection or a server report of
 * the same chat ends it through endSingleChatOpen, which hands back the delegates still to be
 * called. A server id is written to the storage first and to memory afterwards.
 */
#include "core/models/chats/chatsmodel.h"

#include "core/api/service_info_api/service_info_api_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/chats_service_messages_interface.h"
#include "core/state_dispatcher_interface.h"
#include "core/storages/chats_local_storage_interface.h"

namespace {

// The server pads the service-message horizon with zero bytes; a null one stays null.
QString horizonText(const QByteArray &bytes)
{
    if (bytes.isNull())
        return QString();
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

} // namespace

std::shared_ptr<_Chat> ChatsModel::getSingleChatByContactId(qint64 contactId) const
{
    return singleChatsByContactId_.value(contactId);
}

// The openers call this for a chat they found as well as for one they made, so an event does not
// prove that a chat is new. For a new chat it must follow appendChat, because the type is looked
// up by id alone.
void ChatsModel::sendChatCreatedToAnalytics(qint64 chatId)
{
    if (!serviceInfoApi_)
        return;
    // Private chats count as group chats: only a chat of type Single is a single one here.
    const QString chatType = isChatSingle(chatId) ? QStringLiteral("Single Secret") : QStringLiteral("Group Secret");
    serviceInfoApi_->addAnalyticsEvent(CoreApi::AnalyticsEventType::ChatCreated,
                                       QStringLiteral("{\"Chat Type\": \"%1\"}").arg(chatType), QString());
}

// Works without the server: the storage assigns the id and the chat enters the tables at once. The
// outcome is both emitted and returned, and the signal fires first, so a directly connected
// listener learns the id before the caller does.
qint64 ChatsModel::requestOpenSingleChat(qint64 contactId)
{
    if (const std::shared_ptr<_Chat> existing = getSingleChatByContactId(contactId)) {
        emit callbackOpenSingleChatResult(existing->id, CoreApi::NewChatResult::Ok);
        sendChatCreatedToAnalytics(existing->id);
        return existing->id;
    }
    qint64 chatId = -1;
    if (!chatsLocalStorage_->addNewSingleChat(contactId, chatId)) {
        qCWarning(lcChatsModel) << objectName() << "requestOpenSingleChat"
                                << "addNewSingleChat failed, contactId:" << contactId;
        emit callbackOpenSingleChatResult(chatId, CoreApi::NewChatResult::UnknownError);
        return chatId;
    }
    auto chat = std::make_shared<_Chat>();
    chat->id = chatId;
    chat->type = contactId == contactIdHashConverter_->getMyId() ? CoreApi::Private : CoreApi::Single;
    chat->members.insert(contactId, CoreApi::ChatMemberInfo {CoreApi::ChatMemberRole::User, QString()});
    chat->creationDate = QDateTime::currentDateTime();
    appendChat(chat);
    sendChatCreatedToAnalytics(chatId);
    emit callbackChatCreated(chatId, chat->creationDate);
    emit callbackOpenSingleChatResult(chatId, CoreApi::NewChatResult::Ok);
    return chatId;
}

// The delegate may be called before this returns, when the chat exists or no id can be reserved;
// otherwise it waits for the answer. If contact 7 is asked for three times before the answer, one
// request goes out and three delegates wait in the list.
void ChatsModel::requestOpenSingleChatV2(qint64 contactId, OpenSingleChatDelegate delegate)
{
    if (const std::shared_ptr<_Chat> existing = getSingleChatByContactId(contactId)) {
        delegate.callOnce(CoreApi::OpenSingleChatResult::Ok, existing->id);
        sendChatCreatedToAnalytics(existing->id);
        return;
    }
    // The presence of the key, not the length of the list, means that an open is running, since
    // requestServerIdOfSingleChat registers an empty list.
    const auto waiting = pendingSingleChatOpens_.find(contactId);
    if (waiting != pendingSingleChatOpens_.end()) {
        waiting.value().append(delegate);
        return;
    }
    // Only an id is taken from the storage here. The record is written in
    // onSingleChatOpenAnswered, so a refused open leaves no stored chat behind.
    qint64 chatId = 0;
    if (!chatsLocalStorage_->reserveNextChatId(chatId)) {
        qCWarning(lcChatsModel) << objectName() << "requestOpenSingleChatV2"
                                << "reserveNextChatId failed, contactId:" << contactId;
        delegate.callOnce(CoreApi::OpenSingleChatResult::StorageError, 0);
        return;
    }
    pendingSingleChatOpens_.insert(contactId, {delegate});

    // Kept out of the tables until the server has made it, so a second request joins this one.
    auto chat = std::make_shared<_Chat>();
    chat->id = chatId;
    chat->type = CoreApi::Single;
    chat->properties.isSingle = true;
    if (contactId == contactIdHashConverter_->getMyId()) {
        chat->type = CoreApi::Private;
        chat->properties.isPrivate = true;
    }
    chat->members.insert(contactId, CoreApi::ChatMemberInfo {CoreApi::ChatMemberRole::User, QString()});

    publishFetchingState();
    watchSingleChatOpen(contactId, chat);
    qCDebug(lcChatsModel) << objectName() << "requestOpenSingleChatV2"
                          << "contactId:" << contactId << "local id:" << chatId;
    groupChatServerApi_->requestCreateOrJoinNewSingleChat(chatId, contactIdHashConverter_->getHash(contactId),
                                                          packChatPropertiesIntoBits(chat->properties));
}

// Asks for the server id of a chat that already stands in the tables. It goes on only for a Single
// chat with idOnServer 0 that is not marked local and whose partner is known, and otherwise
// returns silently. Nobody waits for the outcome, so the list registered is empty.
void ChatsModel::requestServerIdOfSingleChat(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    qint64 contactId = 0;
    if (!chat || chat->type != CoreApi::Single || chat->idOnServer != 0 || chat->properties.isLocal
        || getSingleChatMemberId(chatId, contactId) != ChatsModelResult::Ok || contactId == 0)
        return;
    // An open of this contact already asks the server.
    if (pendingSingleChatOpens_.contains(contactId))
        return;
    chat->properties.isSingle = true;
    pendingSingleChatOpens_.insert(contactId, {});
    publishFetchingState();
    watchSingleChatOpen(contactId, chat);
    qCDebug(lcChatsModel) << objectName() << "requestServerIdOfSingleChat"
                          << "contactId:" << contactId << "local id:" << chatId;
    groupChatServerApi_->requestCreateOrJoinNewSingleChat(chatId, contactIdHashConverter_->getHash(contactId),
                                                          packChatPropertiesIntoBits(chat->properties));
}

// The answer's handler holds the chat by shared pointer. A chat from requestOpenSingleChatV2 is in
// no table yet, so this is what keeps it alive until the open ends and the context is deleted.
void ChatsModel::watchSingleChatOpen(qint64 contactId, const std::shared_ptr<_Chat> &chat)
{
    // A child of the model, so the model's end also ends the listening.
    auto *context = new QObject(this);
    // Callers check pendingSingleChatOpens_ first, because a second insert for the contact would
    // replace this pointer and leave the earlier context listening.
    singleChatOpenContexts_.insert(contactId, context);
    connect(groupChatServerApi_.get(), &GroupChatServerApiInterface::callbackNewSingleChatResult, context,
            [this, contactId, chat](qlonglong localChatId, qlonglong serverChatId, CoreApi::NewChatResult result,
                                    qlonglong messageHorizon, const QByteArray &serviceMessageHorizon) {
                // The answer to another contact's open; this one keeps waiting.
                if (localChatId != chat->id)
                    return;
                onSingleChatOpenAnswered(contactId, chat, serverChatId, result, messageHorizon, serviceMessageHorizon);
            });

    // An answer lost with the connection would keep the callers and the fetching state forever:
    // the open ends at the core's next online-to-offline edge, and a late answer finds no listener.
    auto online = std::make_shared<bool>(isOnline());
    // The online flag is shared because the handler is a const lambda that must remember the state
    // between calls. Begun online, the first offline state ends the open. Begun offline, further
    // offline states are passed over, an online one sets the flag, and the next offline one ends
    // the open. A null state counts as offline.
    stateDispatcher_->connectState(
        context,
        [this, contactId, chatId = chat->id, online](std::shared_ptr<CoreApi::CoreStateGeneratedInterface> state) {
            const bool nowOnline = state && state->isOnlineState();
            if (!*online || nowOnline) {
                *online = nowOnline;
                return;
            }
            qCWarning(lcChatsModel) << objectName() << "requestOpenSingleChatV2"
                                    << "went offline while waiting, contactId:" << contactId;
            // Without the id the server cannot be told of the deletion: the partner keeps the chat.
            if (deletionsAwaitingServerId_.remove(chatId))
                qCWarning(lcChatsModel) << objectName() << "requestOpenSingleChatV2"
                                        << "the deletion waiting for the server id is dropped, local id:" << chatId;
            // The open is out of the tables before the first delegate runs, so a delegate may open
            // the same contact again.
            for (const OpenSingleChatDelegate &delegate : endSingleChatOpen(contactId))
                delegate.callOnce(CoreApi::OpenSingleChatResult::ServerError, 0);
        });
}

// Settles one open in one of four ways: the chat was deleted meanwhile, the server refused, the
// chat already stands in the tables, or it has yet to be stored. The chat is taken by value, so it
// does not depend on the handler's copy once the context is deleted.
void ChatsModel::onSingleChatOpenAnswered(qint64 contactId, std::shared_ptr<_Chat> chat, qint64 serverChatId,
                                          CoreApi::NewChatResult result, qint64 messageHorizon,
                                          const QByteArray &serviceMessageHorizon)
{
    const QList<OpenSingleChatDelegate> waiting = endSingleChatOpen(contactId);
    qCDebug(lcChatsModel) << objectName() << "onSingleChatOpenAnswered"
                          << "local id:" << chat->id << "server id:" << serverChatId << result;
    const auto deletion = deletionsAwaitingServerId_.find(chat->id);
    if (deletion != deletionsAwaitingServerId_.end()) {
        // Deleted here meanwhile: the chat is not made again, its deletion goes by the id given.
        const bool forAll = deletion.value();
        deletionsAwaitingServerId_.erase(deletion);
        if (result == CoreApi::NewChatResult::Ok)
            sendChatDeletion(serverChatId, chat->id, forAll);
        else
            qCWarning(lcChatsModel) << objectName() << "onSingleChatOpenAnswered"
                                    << "no server id for the deleted chat, local id:" << chat->id;
        // A request that joined this open gets an error even if the server said Ok, since the id
        // serves only the deletion and there is no chat to name.
        for (const OpenSingleChatDelegate &delegate : waiting)
            delegate.callOnce(CoreApi::OpenSingleChatResult::ServerError, 0);
        return;
    }
    if (result != CoreApi::NewChatResult::Ok) {
        for (const OpenSingleChatDelegate &delegate : waiting)
            delegate.callOnce(CoreApi::OpenSingleChatResult::ServerError, 0);
        return;
    }
    // The same object under this id means that requestServerIdOfSingleChat asked for an existing
    // chat, and only its server id is new. Otherwise the handler alone held the chat, and it is
    // stored and appended below.
    if (getChatById(chat->id) == chat) {
        if (!adoptServerId(chat, serverChatId)) {
            for (const OpenSingleChatDelegate &delegate : waiting)
                delegate.callOnce(CoreApi::OpenSingleChatResult::StorageError, 0);
            return;
        }
        for (const OpenSingleChatDelegate &delegate : waiting)
            delegate.callOnce(CoreApi::OpenSingleChatResult::Ok, chat->id);
        setChatFirstMessages({chat->id, messageHorizon, horizonText(serviceMessageHorizon)});
        return;
    }
    if (!chatsLocalStorage_->addNewSingleChatWithId(chat->id, serverChatId, contactId, chat->properties)) {
        qCWarning(lcChatsModel) << objectName() << "onSingleChatOpenAnswered"
                                << "addNewSingleChatWithId failed, local id:" << chat->id;
        for (const OpenSingleChatDelegate &delegate : waiting)
            delegate.callOnce(CoreApi::OpenSingleChatResult::StorageError, 0);
        return;
    }
    // Set before appendChat, so this chat never stands in the tables without its server id. The
    // delegates come after both and can look the chat up.
    chat->idOnServer = serverChatId;
    chat->creationDate = QDateTime::currentDateTime();
    appendChat(chat);
    sendChatCreatedToAnalytics(chat->id);
    for (const OpenSingleChatDelegate &delegate : waiting)
        delegate.callOnce(CoreApi::OpenSingleChatResult::Ok, chat->id);
    setChatFirstMessages({chat->id, messageHorizon, horizonText(serviceMessageHorizon)});
}

// When the write fails, memory keeps the old idOnServer, so requestServerIdOfSingleChat can ask
// again. The chat must already be in the other tables, as only the index by server id is filled
// here.
bool ChatsModel::adoptServerId(const std::shared_ptr<_Chat> &chat, qint64 serverChatId)
{
    if (!chatsLocalStorage_->updateChatIdOnServer(chat->id, serverChatId)) {
        qCWarning(lcChatsModel) << objectName() << "onSingleChatOpenAnswered"
                                << "updateChatIdOnServer failed, local id:" << chat->id;
        return false;
    }
    chat->idOnServer = serverChatId;
    chatsByServerId_.insert(serverChatId, chat);
    return true;
}

// Finds the chat by its members, as it has no server id to match yet. Own and unresolved hashes
// are skipped and a repeated partner counts once: with own id 5, members 5, 8, 8 lead to the chat
// with 8, while 5, 8, 9 give null. A partnerId of 0 means none found so far.
std::shared_ptr<_Chat> ChatsModel::singleChatWithoutServerId(const QList<GroupChatMemberInfo> &members)
{
    const qint64 myId = contactIdHashConverter_->getMyId();
    qint64 partnerId = 0;
    for (const GroupChatMemberInfo &member : members) {
        const utility::optional<qint64> contactId = knownContact(member.loginHash);
        if (!contactId || *contactId == myId || *contactId == partnerId)
            continue;
        // More than one other party is no chat of two.
        if (partnerId != 0)
            return nullptr;
        partnerId = *contactId;
    }
    const std::shared_ptr<_Chat> chat = partnerId != 0 ? getSingleChatByContactId(partnerId) : nullptr;
    if (!chat || chat->type != CoreApi::Single || chat->idOnServer != 0 || chat->properties.isLocal)
        return nullptr;
    return chat;
}

// Ties a chat reported by the server to the local one with the same partner, so that the two do
// not stand side by side. False leaves the report to the caller; true means it was dealt with,
// also when the storage refused the id.
bool ChatsModel::adoptReportedSingleChat(const _Chat &reported, qint64 idOnServer, const ChatInfoParams &params)
{
    if (reported.type != CoreApi::Single)
        return false;
    const std::shared_ptr<_Chat> chat = singleChatWithoutServerId(params.members);
    if (!chat)
        return false;
    qint64 contactId = 0;
    getSingleChatMemberId(chat->id, contactId);
    qCDebug(lcChatsModel) << objectName() << "adoptReportedSingleChat"
                          << "local id:" << chat->id << "server id:" << idOnServer;
    // An open still waiting for the server ends here: this is the chat its answer would name.
    const QList<OpenSingleChatDelegate> waiting = endSingleChatOpen(contactId);
    if (!adoptServerId(chat, idOnServer)) {
        for (const OpenSingleChatDelegate &delegate : waiting)
            delegate.callOnce(CoreApi::OpenSingleChatResult::StorageError, 0);
        checkWaitingForChat(nullptr, idOnServer);
        endChatWait(idOnServer);
        return true;
    }
    chat->properties.isSingle = reported.properties.isSingle;
    const qint64 myId = contactIdHashConverter_->getMyId();
    // Only the user's own entry counts for the mute. The flag in memory changes only after a
    // successful write, and an unknown hash gives an empty optional, which never equals the own
    // id.
    for (const GroupChatMemberInfo &member : params.members) {
        if (knownContact(member.loginHash) == utility::optional<qint64>(myId) && member.muted != chat->muted
            && chatsLocalStorage_->updateChatMuted(chat->id, member.muted))
            chat->muted = member.muted;
    }
    for (const OpenSingleChatDelegate &delegate : waiting)
        delegate.callOnce(CoreApi::OpenSingleChatResult::Ok, chat->id);
    dropPendingInfoRequests(idOnServer);
    checkWaitingForChat(chat, idOnServer);
    runChatCreationWaiters(idOnServer);
    chatsServiceMessages_->groupChatCreated(idOnServer, true);
    return true;
}

// A contact without an open does no harm: take() then gives a null context, whose deletion does
// nothing, and an empty list. The caller must call the delegates it receives, as they are no
// longer kept here.
QList<ChatsModel::OpenSingleChatDelegate> ChatsModel::endSingleChatOpen(qint64 contactId)
{
    // Deleting the context ends both of its connections, also while one of them is running.
    delete singleChatOpenContexts_.take(contactId);
    const QList<OpenSingleChatDelegate> waiting = pendingSingleChatOpens_.take(contactId);
    publishFetchingState();
    return waiting;
}

// Ends all opens without calling their delegates or publishing the fetching state. The contexts
// are deleted before the table is cleared, since clear() only forgets the pointers.
void ChatsModel::dropSingleChatOpens()
{
    qDeleteAll(singleChatOpenContexts_);
    singleChatOpenContexts_.clear();
    pendingSingleChatOpens_.clear();
}
