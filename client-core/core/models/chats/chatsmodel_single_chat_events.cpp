#include "core/models/chats/chatsmodel.h"

#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/storages/chats_local_storage_interface.h"

// The service messages about single chats: a contact joined the messenger, a new device of the
// account was authorized (announced in the local device-bot chat), and a single chat's messages
// were deleted on another device.

void ChatsModel::onCallbackUserJoinedMessengerServiceMessageRecieved(QByteArray joinedUserLoginHash,
                                                                     std::function<void()> onSuccess)
{
    const qint64 contactId = contactIdHashConverter_->getId(joinedUserLoginHash);
    // No contact, no chat to show the message in.
    if (contactId == 0) {
        qCWarning(lcChatsModel) << objectName() << "onCallbackUserJoinedMessengerServiceMessageRecieved"
                                << "no contact for hash:" << joinedUserLoginHash;
        return;
    }
    // Posted back to this thread, so onSuccess runs in a later event than the request.
    requestOpenSingleChatV2(
        contactId, OpenSingleChatDelegate(this, [this, onSuccess](CoreApi::OpenSingleChatResult result, qint64 chatId) {
            if (result != CoreApi::OpenSingleChatResult::Ok)
                return;
            emit callbackUserJoinedMessengerServiceMessageRecieved(chatId);
            if (onSuccess)
                onSuccess();
        }));
}

void ChatsModel::onCallbackNewDeviceAuthorized(QByteArray botsLoginHash, std::function<void()> onSuccess)
{
    const qint64 botContactId = contactIdHashConverter_->addHiddenContact(botsLoginHash, QStringLiteral("Device Bot"),
                                                                          QStringLiteral("Zorbel"));
    if (!getSingleChatByContactId(botContactId))
        createDeviceBotChat(botContactId);
    if (onSuccess)
        onSuccess();
}

void ChatsModel::createDeviceBotChat(qint64 botContactId)
{
    // Without a reserved id the storage would take 0 as the chat's id, and without a contact the
    // chat would have no member.
    if (deviceBotChatId_ == 0 || botContactId == 0) {
        qCWarning(lcChatsModel) << objectName() << "createDeviceBotChat"
                                << "no chat id or contact, chat id:" << deviceBotChatId_ << "contact:" << botContactId;
        return;
    }
    CoreApi::ChatTypeProperties properties;
    properties.flag0 = true;
    properties.isChannel = true;
    properties.isSingle = true;
    properties.isLocal = true;
    if (!chatsLocalStorage_->addNewSingleChatWithId(deviceBotChatId_, 0, botContactId, properties)) {
        qCWarning(lcChatsModel) << objectName() << "createDeviceBotChat"
                                << "addNewSingleChatWithId failed, chat id:" << deviceBotChatId_;
        return;
    }
    auto chat = std::make_shared<_Chat>();
    chat->id = deviceBotChatId_;
    chat->type = CoreApi::Single;
    chat->properties = properties;
    chat->members.insert(botContactId, CoreApi::ChatMemberInfo {CoreApi::ChatMemberRole::User, QString()});
    chat->creationDate = QDateTime::currentDateTime();
    appendChat(chat);
    sendChatCreatedToAnalytics(chat->id);
    emit callbackChatCreated(chat->id, chat->creationDate);
    emit callbackGroupChatAdded(chat->id);
}

void ChatsModel::onCallbackSingleChatMessagesDeletedByServiceMessage(QByteArray contactHash)
{
    const qint64 contactId = contactIdHashConverter_->getId(contactHash);
    qint64 chatId = 0;
    if (getSingleChatId(contactId, chatId) != ChatsModelResult::Ok)
        return;
    removeChat(chatId);
    chatsLocalStorage_->deleteChat(chatId);
    emit callbackChatDeletedOnOtherDevice(chatId);
    qCDebug(lcChatsModel) << objectName() << "onCallbackSingleChatMessagesDeletedByServiceMessage"
                          << " contact hash: " << contactHash << " local id: " << chatId;
}
