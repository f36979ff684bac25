#include "fake_chat_info.h"

#include "core/models/messages/chats_service_messages_interface.h"

FakeChatInfo::Chat &FakeChatInfo::addChat(qint64 id, qint64 serverId)
{
    Chat &chat = chats_[id];
    chat.id = id;
    chat.serverId = serverId;
    chat.firstMessages.chatId = id;
    return chat;
}

FakeChatInfo::Chat *FakeChatInfo::chat(qint64 id)
{
    const auto it = chats_.find(id);
    return it == chats_.end() ? nullptr : &it.value();
}

bool FakeChatInfo::isChatPrivate(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known && known->isPrivate;
}

bool FakeChatInfo::isChatSingle(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known && known->single;
}

bool FakeChatInfo::isChatHidden(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known && known->hidden;
}

bool FakeChatInfo::isChatUnencrypted(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known && known->unencrypted;
}

bool FakeChatInfo::isUnencryptedChannelFreeToJoin(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known && known->freeToJoin;
}

bool FakeChatInfo::isChatLocal(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known && known->local;
}

qint64 FakeChatInfo::getGroupChatId(qint64 chatIdOnServer)
{
    for (const Chat &known : qAsConst(chats_)) {
        // Any chat of that server id, single ones too, as the chats model finds it.
        if (known.serverId == chatIdOnServer && chatIdOnServer != 0)
            return known.id;
    }
    return 0;
}

qint64 FakeChatInfo::getChatIdOnServer(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->serverId : 0;
}

qint64 FakeChatInfo::getSingleChatId(const QByteArray &loginHash, bool &created)
{
    created = false;
    if (const qint64 id = getSingleChatIdIfExists(loginHash))
        return id;
    Chat &chat = addChat(nextChatId++, 0);
    chat.single = true;
    chat.members = {loginHash};
    created = true;
    return chat.id;
}

qint64 FakeChatInfo::getSingleChatIdIfExists(const QByteArray &loginHash)
{
    for (const Chat &known : qAsConst(chats_)) {
        if (known.single && known.members.size() == 1 && known.members.first() == loginHash)
            return known.id;
    }
    return 0;
}

QList<QByteArray> FakeChatInfo::getMembersHashes(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->members : QList<QByteArray>();
}

QString FakeChatInfo::getSenderDisplayName(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->senderDisplayName : QString();
}

QString FakeChatInfo::getChatName(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->name : QString();
}

QList<QPair<quint32, QByteArray>> FakeChatInfo::getKnownCertificates(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->knownCertificates : QList<QPair<quint32, QByteArray>>();
}

void FakeChatInfo::updateKnownCertificates(qint64 chatId, const QList<QPair<quint32, QByteArray>> &certificates)
{
    if (Chat *known = chat(chatId))
        known->knownCertificates = certificates;
}

void FakeChatInfo::setChatModifiedTimestamp(qint64 chatId, const QDateTime &timestamp)
{
    if (Chat *known = chat(chatId))
        known->modified = timestamp;
}

void FakeChatInfo::setChatFirstMessages(const ChatFirstMessagesInfoInt &info)
{
    if (Chat *known = chat(info.chatId))
        known->firstMessages = info;
}

ChatFirstMessagesInfoInt FakeChatInfo::getChatFirstMessages(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->firstMessages : ChatFirstMessagesInfoInt();
}

void FakeChatInfo::setChatLastServiceMessageId(qint64 chatId, const QString &serviceMessageId)
{
    lastServiceMessageIdWrites.append(qMakePair(chatId, serviceMessageId));
    if (Chat *known = chat(chatId))
        known->lastServiceMessageId = serviceMessageId;
}

QString FakeChatInfo::getChatLastServiceMessageId(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->lastServiceMessageId : QString();
}

QDateTime FakeChatInfo::getMaxChatsModifiedTimestamp()
{
    return maxModified;
}

bool FakeChatInfo::setChatLastReadMessage(qint64 chatId, qint64 serverMessageId)
{
    Chat *known = chat(chatId);
    if (!known || serverMessageId <= known->lastReadMessageId)
        return false;
    known->lastReadMessageId = serverMessageId;
    return true;
}

qint64 FakeChatInfo::getChatLastReadMessage(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->lastReadMessageId : 0;
}

bool FakeChatInfo::setChatUnreadMessages(qint64 chatId, int unread, int mentions, QList<qint64> mentionIds)
{
    Chat *known = chat(chatId);
    if (!known)
        return false;
    known->unread = unread;
    known->unreadMentions = mentions;
    known->unreadMentionIds = mentionIds;
    return true;
}

bool FakeChatInfo::changeChatUnreadMessages(qint64 chatId, int deltaUnread, int deltaMentions)
{
    unreadChanges.append(std::make_tuple(chatId, deltaUnread, deltaMentions));
    Chat *known = chat(chatId);
    if (!known)
        return false;
    known->unread += deltaUnread;
    known->unreadMentions += deltaMentions;
    return true;
}

bool FakeChatInfo::changeChatUnreadMentions(qint64 chatId, int delta)
{
    Chat *known = chat(chatId);
    if (!known)
        return false;
    known->unreadMentions += delta;
    return true;
}

qint64 FakeChatInfo::getChatFirstUnreadMentionServerMessageId(qint64 chatId)
{
    const Chat *known = chat(chatId);
    return known ? known->firstUnreadMentionId : 0;
}

bool FakeChatInfo::addMentionedMessageToUnreadList(qint64 chatId, qint64 serverMessageId)
{
    Chat *known = chat(chatId);
    if (!known || known->unreadMentionIds.contains(serverMessageId))
        return false;
    known->unreadMentionIds.append(serverMessageId);
    return true;
}

bool FakeChatInfo::removeMentionedMessageFromUnreadList(qint64 chatId, qint64 serverMessageId)
{
    Chat *known = chat(chatId);
    return known && known->unreadMentionIds.removeAll(serverMessageId) > 0;
}

utility::optional<CoreApi::ChatMemberRole> FakeChatInfo::getMemberRole(qint64 chatId, const QByteArray &loginHash)
{
    const Chat *known = chat(chatId);
    if (!known || !known->roles.contains(loginHash))
        return {};
    return known->roles.value(loginHash);
}

void FakeChatInfo::continuation(const std::function<void()> &onSuccess)
{
    onSuccesses.append(onSuccess);
    if (callOnSuccess && onSuccess)
        onSuccess();
}

namespace {

QVariantList rolePairs(const QList<QPair<QByteArray, quint8>> &pairs)
{
    QVariantList list;
    for (const auto &pair : pairs)
        list.append(QVariant(QVariantList {pair.first, int(pair.second)}));
    return list;
}

} // namespace

void FakeChatInfo::listenTo(ChatsServiceMessagesInterface *serviceMessages)
{
    using CSM = ChatsServiceMessagesInterface;
    const auto record
        = [this](const char *name, QVariantList arguments) { events.record(name, std::move(arguments), true); };
    QObject::connect(serviceMessages, &CSM::callbackCreatedV2,
                     [this, record](qint64 id, QByteArray creator, ChatInfoParams params, std::function<void()> done) {
                         record("callbackCreatedV2", {id, creator, QVariant::fromValue(params)});
                         continuation(done);
                     });
    QObject::connect(serviceMessages, &CSM::callbackUserAdded,
                     [this, record](qint64 id, QByteArray initiator, QByteArray added, QString description,
                                    QDateTime date, std::function<void()> done, bool forceContact) {
                         record("callbackUserAdded", {id, initiator, added, description, date, forceContact});
                         continuation(done);
                     });
    QObject::connect(serviceMessages, &CSM::callbackUserRemoved,
                     [record](qint64 id, QByteArray initiator, QByteArray removed, QDateTime date, QByteArray sender) {
                         record("callbackUserRemoved", {id, initiator, removed, date, sender});
                     });
    QObject::connect(serviceMessages, &CSM::callbackLeaved,
                     [record](qint64 id, QByteArray leaved, QDateTime date, QByteArray sender) {
                         record("callbackLeaved", {id, leaved, date, sender});
                     });
    QObject::connect(serviceMessages, &CSM::callbackNameChanged,
                     [record](qint64 id, QByteArray initiator, QString name, QDateTime date, QByteArray sender) {
                         record("callbackNameChanged", {id, initiator, name, date, sender});
                     });
    QObject::connect(serviceMessages, &CSM::callbackAvatarChanged,
                     [record](qint64 id, QByteArray initiator, QByteArray avatar, QDateTime date, QByteArray sender) {
                         record("callbackAvatarChanged", {id, initiator, avatar, date, sender});
                     });
    QObject::connect(
        serviceMessages, &CSM::callbackSetRights,
        [this, record](qint64 id, QByteArray initiator, QByteArray member, CoreApi::ChatMemberRole role, QDateTime date,
                       std::function<void()> done, QList<QPair<QByteArray, quint8>> notAdmins) {
            record("callbackSetRights", {id, initiator, member, int(role), date, QVariant(rolePairs(notAdmins))});
            continuation(done);
        });
    QObject::connect(serviceMessages, &CSM::callbackYouAdded,
                     [this, record](qint64 id, QByteArray added, ChatInfoParams params, std::function<void()> done) {
                         record("callbackYouAdded", {id, added, QVariant::fromValue(params)});
                         continuation(done);
                     });
    QObject::connect(serviceMessages, &CSM::callbackExcluded,
                     [record](qint64 id, QByteArray initiator, QDateTime date, QByteArray sender) {
                         record("callbackExcluded", {id, initiator, date, sender});
                     });
    QObject::connect(serviceMessages, &CSM::callbackUserJoined,
                     [record](qint64 id, QByteArray initiator, QDateTime date) {
                         record("callbackUserJoined", {id, initiator, date});
                     });
    QObject::connect(serviceMessages, &CSM::callbackClosed,
                     [record](qint64 id, QByteArray initiator, QDateTime date, QByteArray sender) {
                         record("callbackClosed", {id, initiator, date, sender});
                     });
    QObject::connect(serviceMessages, &CSM::callbackScreenshotTaken,
                     [record](qint64 groupId, QByteArray taker, QByteArray mate, QDateTime date) {
                         record("callbackScreenshotTaken", {groupId, taker, mate, date});
                     });
    QObject::connect(serviceMessages, &CSM::callbackVoiceCallService,
                     [this, record](qint64 chatId, QString data, QDateTime date, CoreApi::MessageType type,
                                    std::function<void(std::function<void(qint64)>)> addMessage) {
                         record("callbackVoiceCallService", {chatId, data, date, int(type)});
                         addMessageCallbacks.append(addMessage);
                         if (callOnSuccess && addMessage)
                             addMessage([](qint64) {});
                     });
    QObject::connect(serviceMessages, &CSM::callbackGroupChatMuteChanged, [record](qint64 chatId, bool muted) {
        record("callbackGroupChatMuteChanged", {chatId, muted});
    });
    QObject::connect(serviceMessages, &CSM::callbackMessageFromUnknownGroupChat,
                     [record](qint64 id) { record("callbackMessageFromUnknownGroupChat", {id}); });
    QObject::connect(serviceMessages, &CSM::callbackMessageEditedRawData, [record](qint64 id, QByteArray data) {
        record("callbackMessageEditedRawData", {id, data});
    });
    QObject::connect(serviceMessages, &CSM::callbackGroupChatDeletedByServiceMessage,
                     [record](qint64 id) { record("callbackGroupChatDeletedByServiceMessage", {id}); });
    QObject::connect(serviceMessages, &CSM::callbackGroupChatDeletedByAdminServiceMessage,
                     [record](qint64 id, QByteArray sender) {
                         record("callbackGroupChatDeletedByAdminServiceMessage", {id, sender});
                     });
    QObject::connect(
        serviceMessages, &CSM::callbackSingleChatMessagesDeletedByServiceMessage,
        [record](QByteArray hash) { record("callbackSingleChatMessagesDeletedByServiceMessage", {hash}); });
    QObject::connect(serviceMessages, &CSM::callbackUserJoinedMessengerServiceMessageRecieved,
                     [this, record](QByteArray hash, std::function<void()> done) {
                         record("callbackUserJoinedMessengerServiceMessageRecieved", {hash});
                         continuation(done);
                     });
    QObject::connect(serviceMessages, &CSM::callbackNewDeviceAuthorized,
                     [this, record](QByteArray hash, std::function<void()> done) {
                         record("callbackNewDeviceAuthorized", {hash});
                         continuation(done);
                     });
}
