/*
 * Answers questions about a single chat, mostly from the _Chat record held in memory, and passes
 * some values on to the local storage. Lookups go through getChatById, getChatByIdOnServer or
 * singleChatsByHash_, and a chat that is not found yields false, 0 or an empty value, so callers
 * cannot tell it from a real negative answer. First messages and the last read message are written
 * to both memory and storage but read from memory. Certificates, modification times and the last
 * service message id are kept by the storage alone, with no check that the model knows the chat.
 */
#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/storages/chats_local_storage_interface.h"

namespace {

// The chat, or nothing after the warning that names the id looked for.
std::shared_ptr<_Chat> foundOrWarn(const ChatsModel &model, std::shared_ptr<_Chat> chat, const char *notFound,
                                   qint64 id)
{
    // The warning does not change the result: a null chat is passed on, and the caller still has
    // to test for it.
    if (!chat)
        qCWarning(lcChatsModel) << model.objectName() << notFound << id;
    return chat;
}

} // namespace

bool ChatsModel::isChatPrivate(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return false;
    if (chat->type == CoreApi::Private)
        return true;
    // A Single chat whose one member is the user counts as private too: members {me} gives true,
    // {me, 7} and {7} give false. The size test comes first, so constBegin() is not read from an
    // empty table.
    return chat->type == CoreApi::Single && chat->members.size() == 1
        && chat->members.constBegin().key() == contactIdHashConverter_->getMyId();
}

bool ChatsModel::isChatSingle(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat) {
        qCDebug(lcChatsModel) << objectName() << "isChatSingle chat not found, chatid=" << chatId;
        return false;
    }
    // False covers groups, channels, private chats and unknown ids alike, so it does not prove
    // that the chat is a group.
    return chat->type == CoreApi::Single;
}

bool ChatsModel::isChatHidden(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat) {
        qCDebug(lcChatsModel) << objectName() << "isChatHidden"
                              << "chat not found, chatid=" << chatId;
        return false;
    }
    return chat->hidden;
}

bool ChatsModel::isChatUnencrypted(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // Single and Private chats answer false whatever their isUnencrypted property says.
    return chat && (chat->type == CoreApi::Group || chat->type == CoreApi::Channel) && chat->properties.isUnencrypted;
}

bool ChatsModel::isUnencryptedChannelFreeToJoin(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // The type matters here: a group with isFreeToJoin set answers false, although
    // processChatMembers honours that property for other types as well.
    return chat && chat->type == CoreApi::Channel && chat->properties.isFreeToJoin;
}

bool ChatsModel::isChatLocal(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    return chat && chat->properties.isLocal;
}

qint64 ChatsModel::getGroupChatId(qint64 chatIdOnServer)
{
    const std::shared_ptr<_Chat> chat = foundOrWarn(*this, getChatByIdOnServer(chatIdOnServer),
                                                    "getGroupChatId chat not found, chatIdOnServer=", chatIdOnServer);
    // 0 means not found, so callers must not use the result as an id without testing it.
    return chat ? chat->id : 0;
}

qint64 ChatsModel::getChatIdOnServer(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat
        = foundOrWarn(*this, getChatById(chatId), "getChatIdOnServer chat not found, chatId=", chatId);
    return chat ? chat->idOnServer : 0;
}

qint64 ChatsModel::getSingleChatId(const QByteArray &loginHash, bool &created)
{
    if (const std::shared_ptr<_Chat> chat = singleChatsByHash_.value(loginHash)) {
        created = false;
        return chat->id;
    }
    // This says that no chat existed for the hash, not that opening one succeeded; the caller has
    // to check the returned id as well.
    created = true;
    // An unknown hash becomes a contact here, whose profile is then asked for.
    const qint64 chatId = requestOpenSingleChat(contactIdHashConverter_->getId(loginHash));
    // The server id is asked for only when the chat got a usable local id.
    if (chatId > 0)
        requestServerIdOfSingleChat(chatId);
    return chatId;
}

qint64 ChatsModel::getSingleChatIdIfExists(const QByteArray &loginHash)
{
    // Only looks the hash up: unlike getSingleChatId, it opens no chat and adds no contact for an
    // unknown one.
    const std::shared_ptr<_Chat> chat = singleChatsByHash_.value(loginHash);
    return chat ? chat->id : 0;
}

QList<QByteArray> ChatsModel::getMembersHashes(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat
        = foundOrWarn(*this, getChatById(chatId), "getMembersHashes chat not found, chatId=", chatId);
    if (!chat)
        return {};
    QList<QByteArray> hashes;
    for (auto member = chat->members.constBegin(); member != chat->members.constEnd(); ++member)
        hashes.append(contactIdHashConverter_->getHash(member.key()));
    return hashes;
}

QString ChatsModel::getSenderDisplayName(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat
        = foundOrWarn(*this, getChatById(chatId), "getSenderDisplayName chat not found, chatId=", chatId);
    return chat ? chat->senderDisplayName : QString();
}

QString ChatsModel::getChatName(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat
        = foundOrWarn(*this, getChatById(chatId), "getChatName chat not found, chatId=", chatId);
    return chat ? chat->chatName : QString();
}

QList<QPair<quint32, QByteArray>> ChatsModel::getKnownCertificates(qint64 chatId)
{
    QList<QPair<quint32, QByteArray>> certificates;
    chatsLocalStorage_->getChatCachedCertificates(chatId, certificates);
    return certificates;
}

void ChatsModel::updateKnownCertificates(qint64 chatId, const QList<QPair<quint32, QByteArray>> &certificates)
{
    chatsLocalStorage_->updateChatCachedCertificates(chatId, certificates);
}

void ChatsModel::setChatModifiedTimestamp(qint64 chatId, const QDateTime &timestamp)
{
    chatsLocalStorage_->setChatModifiedTimestamp(chatId, timestamp);
}

QDateTime ChatsModel::getMaxChatsModifiedTimestamp()
{
    return chatsLocalStorage_->getMaxChatsModifiedTimestamp();
}

void ChatsModel::setChatLastServiceMessageId(qint64 chatId, const QString &serviceMessageId)
{
    chatsLocalStorage_->setChatLastServiceMessageId(chatId, serviceMessageId);
}

QString ChatsModel::getChatLastServiceMessageId(qint64 chatId)
{
    return chatsLocalStorage_->getChatLastServiceMessageId(chatId);
}

void ChatsModel::setChatFirstMessages(const ChatFirstMessagesInfoInt &info)
{
    // Memory is updated only if the chat is loaded, while the storage is called either way.
    // getChatFirstMessages reads the memory copy, so both have to be set together.
    if (const std::shared_ptr<_Chat> chat = getChatById(info.chatId))
        chat->firstMessages = info;
    chatsLocalStorage_->setChatFirstMessages(info.chatId, info.firstMessageId, info.firstServiceMessageId);
}

ChatInfoInterface::ChatFirstMessagesInfoInt ChatsModel::getChatFirstMessages(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    return chat ? chat->firstMessages : ChatFirstMessagesInfoInt();
}

bool ChatsModel::setChatLastReadMessage(qint64 chatId, qint64 serverMessageId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // The read mark only moves forward. With 50 recorded, 50 and 40 return false and write
    // nothing; 51 is recorded and returns true.
    if (!chat || chat->lastReadServerMessageId >= serverMessageId)
        return false;
    chat->lastReadServerMessageId = serverMessageId;
    chatsLocalStorage_->setChatLastReadMessage(chatId, serverMessageId);
    return true;
}

qint64 ChatsModel::getChatLastReadMessage(qint64 chatId)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    return chat ? chat->lastReadServerMessageId : 0;
}

utility::optional<CoreApi::ChatMemberRole> ChatsModel::getMemberRole(qint64 chatId, const QByteArray &loginHash)
{
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    // An empty result stands for an unknown chat, an empty hash, a hash without a contact or a
    // contact that is not a member.
    if (!chat || loginHash.isEmpty())
        return {};
    ContactIdHashConverterInterface::ContactByHashQuery query;
    query.hash = loginHash;
    const utility::optional<qint64> contactId = contactIdHashConverter_->getIdQuery(query);
    if (!contactId)
        return {};
    // constFind keeps a missing member apart from a real one; value() would hand back a default
    // entry whose role looks genuine.
    const auto member = chat->members.constFind(*contactId);
    if (member == chat->members.constEnd())
        return {};
    return member.value().role;
}
