/*
 * Creates a group or channel in two halves joined by the local chat id. requestCreateGroupChatV4
 * reserves the id, checks the input, puts the chat into the model and sends the request;
 * onCallbackCreateGroupChatV3Result takes the server's answer and either removes the chat or has
 * createGroupChatResultOkHandler store it. pendingGroupCreations_ holds the ids still waiting for
 * an answer. Refusals found before sending are reported through the same
 * callbackCreateGroupChatV3Result signal as the server's answers.
 */
#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/storages/chats_local_storage_interface.h"
#include "core/utils/text/validation_utils.h"

#include <QRegularExpression>

// Group chats and channels made by the user: the chat is in the model under a reserved local id
// from the request on, and is stored once the server has made it.

namespace {

using Role = CoreApi::ChatMemberRole;
using NewChatResult = CoreApi::NewChatResult;

} // namespace

QString ChatsModel::clearChatName(const QString &name)
{
    // PCRE's \v is every vertical white space: line and paragraph separators and U+0085 too.
    static const QRegularExpression forbidden(QStringLiteral("\\a|\\cH|\\t|\\n|\\v|\\f|\\r|\\e|\\0"));
    // Inner control characters are deleted, not replaced by a space: "  My\nTeam " is trimmed to
    // "My\nTeam" and ends as "MyTeam".
    QString cleaned = name.trimmed();
    cleaned.remove(forbidden);
    return cleaned;
}

// An avatar of exactly its limit is taken.
bool ChatsModel::avatarsFit(const QByteArray &bigAvatar, const QByteArray &smallAvatar)
{
    return bigAvatar.size() <= getBigAvatarMaxSize() && smallAvatar.size() <= getSmallAvatarMaxSize();
}

qint64 ChatsModel::requestCreateGroupChatV4(const QList<CoreApi::ContactIdWithDescription> &members,
                                            const QString &chatName, const QByteArray &bigAvatar,
                                            const QByteArray &smallAvatar,
                                            const CoreApi::ChatTypeProperties &properties)
{
    const QString name = clearChatName(chatName);
    // The return value does not tell success: a refused request returns its id too, and only the
    // signal carries the outcome. 0 is returned when no id could be reserved.
    qint64 chatId = 0;
    if (!chatsLocalStorage_->reserveNextChatId(chatId)) {
        emit callbackCreateGroupChatV3Result(0, NewChatResult::UnknownError);
        return 0;
    }
    // A refused request has used its id up: the next one reserves another.
    if (!avatarsFit(bigAvatar, smallAvatar)) {
        emit callbackCreateGroupChatV3Result(chatId, NewChatResult::AvatarOversize);
        return chatId;
    }
    // The cleaned name is what gets checked and sent. Avatars are checked first, so a request
    // wrong in both ways reports only AvatarOversize.
    if (!validations::checkChatName(name)) {
        emit callbackCreateGroupChatV3Result(chatId, NewChatResult::UnacceptableGroupName);
        return chatId;
    }
    QList<QPair<QByteArray, QByteArray>> memberPairs;
    // Must run before the analytics event, which looks the chat up in the model for its type, and
    // before the server request, which needs the memberPairs filled here.
    createChatInternal(chatId, memberPairs, members, name, smallAvatar, bigAvatar, properties);
    sendChatCreatedToAnalytics(chatId);
    groupCreationPending_ = true;
    // The id is registered before the request goes out, since an answer whose id is not in the set
    // is dropped.
    pendingGroupCreations_.insert(chatId);
    stateDispatcher_->setFetchingGroupsDataState(true);
    // The creator's description stays empty.
    groupChatServerApi_->requestCreateGroupChatV4(quint64(chatId), name, bigAvatar, smallAvatar, memberPairs,
                                                  packChatPropertiesIntoBits(properties), QString());
    return chatId;
}

// memberPairs is an output for the server request: it gets the named members but no entry for the
// creator, who is added only to the chat. The small avatar comes before the big one here, the
// reverse of requestCreateGroupChatV4, and both have the same type, so the compiler will not
// notice a swap.
void ChatsModel::createChatInternal(qint64 chatId, QList<QPair<QByteArray, QByteArray>> &memberPairs,
                                    const QList<CoreApi::ContactIdWithDescription> &members, const QString &name,
                                    const QByteArray &smallAvatar, const QByteArray &bigAvatar,
                                    const CoreApi::ChatTypeProperties &properties)
{
    auto chat = std::make_shared<_Chat>();
    chat->id = chatId;
    chat->type = properties.isChannel ? CoreApi::Channel : CoreApi::Group;
    chat->chatName = name;
    chat->chatAvatar = smallAvatar;
    chat->chatBigAvatar = bigAvatar;
    chat->properties = properties;
    chat->creationDate = QDateTime::currentDateTime();
    chat->members.insert(contactIdHashConverter_->getMyId(), {Role::Admin, QString()});
    // The user named among the members is taken as they are named.
    for (const CoreApi::ContactIdWithDescription &member : members) {
        // insert replaces an entry with the same key, so a contact named twice keeps the last
        // description in the chat, while memberPairs gets both entries.
        chat->members.insert(member.contactId, {Role::PendingUser, member.description});
        memberPairs.append({contactIdHashConverter_->getHash(member.contactId), member.description.toUtf8()});
    }
    appendChat(chat);
}

void ChatsModel::onCallbackCreateGroupChatV3Result(qlonglong localChatId, qlonglong serverGroupId,
                                                   CoreApi::NewChatResult result)
{
    // A second answer, or one for a chat not requested here, changes nothing and sends no signal.
    if (!pendingGroupCreations_.remove(localChatId))
        return;
    // With two creations under way, the first answer leaves this true and the second clears it.
    groupCreationPending_ = !pendingGroupCreations_.isEmpty();
    NewChatResult reported = result;
    if (result != NewChatResult::Ok)
        removeChat(localChatId);
    else if (!createGroupChatResultOkHandler(localChatId, serverGroupId))
        reported = NewChatResult::UnknownError;
    emit callbackCreateGroupChatV3Result(localChatId, reported);
    publishFetchingState();
}

bool ChatsModel::createGroupChatResultOkHandler(qint64 chatId, qint64 idOnServer)
{
    if (idOnServer == 0) {
        qCCritical(lcChatsModel) << objectName() << "createGroupChatResultOkHandler"
                                 << "idOnServer == 0";
        return false;
    }
    const std::shared_ptr<_Chat> chat = getChatById(chatId);
    if (!chat)
        return false;
    QList<ChatsLocalStorageInterface::MemberInfo> rows;
    // The rows come from the chat's own member table, so the creator is stored along with the
    // invited members.
    for (auto member = chat->members.constBegin(); member != chat->members.constEnd(); ++member)
        rows.append({member.key(), member.value().role, member.value().description});
    const bool stored = chatsLocalStorage_->addNewGroupChatWithId(chat->type, idOnServer, chat->chatName,
                                                                  chat->chatAvatar, chat->properties, chatId);
    // Members are written only once the chat row exists; a failed chat row skips them.
    if (!stored || !chatsLocalStorage_->addMembersToChat(chatId, rows)) {
        // The group is on the server: the next list of the user's groups brings it back.
        qCCritical(lcChatsModel) << objectName() << "createGroupChatResultOkHandler"
                                 << "storing the chat failed, chatId:" << chatId << "idOnServer:" << idOnServer;
        // The chat row went in but its members did not: it is deleted so that no chat without
        // members stays in storage.
        if (stored)
            chatsLocalStorage_->deleteChat(chatId);
        removeChat(chatId);
        return false;
    }
    chat->idOnServer = idOnServer;
    // From here on createChatV5 finds this chat under its server id and does not build a second
    // one.
    chatsByServerId_.insert(idOnServer, chat);
    // Sent before the creation result, which the caller emits after this returns.
    emit callbackChatCreated(chatId, chat->creationDate);
    return true;
}
