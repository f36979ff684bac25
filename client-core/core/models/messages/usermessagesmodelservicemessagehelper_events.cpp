#include "core/models/messages/usermessagesmodelservicemessagehelper.h"

#include "core/api/messages/messagesendreceiverapiinterface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/received_message_fields.h"
#include "core/models/messages/service_payload_stream.h"
#include "core/models/messages/service_payloads_events.h"
#include "core/models/messages/usermessagesmodel.h"
#include "core/types/account_model_internal_interface.h"
#include "serialization/chat_message_records.h"
#include "serialization/qdatastream_serializer.h"

#include <QMap>
#include <QPointer>
#include <QThread>

// Contact, profile and device events, and message, screenshot and call events. What a peer's
// payload names is checked against what the service vouches for: the message's own sender and the
// server chat it came through.

namespace {

using Helper = UserMessagesModelServiceMessageHelper;
using MessagePtr = UserMessagesModel::MessagePtr;

// Each chat's messages are removed, and their deletion and new last message announced, under
// that chat.
void removeByChat(UserMessagesModel &model, const QList<MessagePtr> &found)
{
    QMap<qint64, QList<qint64>> byChat;
    for (const MessagePtr &message : found) {
        if (!byChat[message->chatId].contains(message->id))
            byChat[message->chatId].append(message->id);
    }
    for (auto chat = byChat.constBegin(); chat != byChat.constEnd(); ++chat)
        model.removeChatMessagesInternal(chat.key(), chat.value(), false);
}

} // namespace

bool Helper::madeByThisDevice(const Event &event, qint64 deviceId)
{
    const std::shared_ptr<CoreApi::AccountModelInternalInterface> &account = model_.accountModel();
    return fromUser(event) && account && deviceId == account->currentDeviceIdent().deviceHash;
}

// Only a user's own devices tell of the user's profile, so the profile named must be the sender's.
void Helper::onProfileUpdated(const Event &event)
{
    const servicepayload::ProfileUpdated updated = servicepayload::readProfileUpdated(event.payload);
    if (madeByThisDevice(event, updated.deviceId))
        return;
    if (updated.loginHash != event.message.senderHash) {
        qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << "processServiceMessage" << event.typeText
            << "skipped: it names another profile than its sender's";
        return;
    }
    contactIdHashConverter_->onProfileUpdatedV2(updated.loginHash, updated.vCard);
}

void Helper::onContactListUpdated(const Event &event)
{
    if (!madeByThisDevice(event, servicepayload::readContactListUpdated(event.payload).deviceId))
        contactIdHashConverter_->onContactUpdatedOnOtherDevice();
}

void Helper::onContactListImported(const Event &)
{
    contactIdHashConverter_->onContactListImported();
}

void Helper::onUserJoinedMessenger(const Event &event)
{
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText;
    const servicepayload::UserJoined joined = servicepayload::readUserJoined(event.payload);
    if (joined.loginHash.isEmpty())
        return;
    // A card is the sender's own: anyone else's would rewrite and hide a contact of their choosing.
    if (joined.loginHash != event.message.senderHash && !fromUser(event)) {
        qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << "processServiceMessage" << event.typeText
            << "skipped: it names another user than its sender";
        return;
    }
    contactIdHashConverter_->onUserJoinedMessenger(joined.loginHash, joined.vCard);
    // The chat's position moves on only once the line is in the chat: a message whose line is
    // never stored is fetched again.
    event.exitWorkDeferred = true;
    const QPointer<Helper> self(this);
    const Record record = event.record;
    const QByteArray hash = joined.loginHash;
    const QDateTime date = event.date;
    const bool announce = event.announce;
    const DownloadedMessage message = event.message;
    emit model_.callbackUserJoinedMessengerServiceMessageRecieved(hash, [self, record, hash, date, announce, message] {
        if (!self || !record)
            return;
        const std::shared_ptr<ChatInfoInterface> chatInfo = self->chatInfo_.get();
        bool created = false;
        self->store(record, chatInfo ? chatInfo->getSingleChatId(hash, created) : 0, self->contactText(hash),
                    QStringLiteral("com.zorbel.service.user.joined.messenger"), hash, date, announce);
        self->finishServiceMessage(message);
    });
}

// The stored line keeps the whole payload, from which the device's description is read back.
void Helper::onNewDeviceAuthorized(const Event &event)
{
    const CoreApi::MessageNewDeviceInfo info = servicepayload::readNewDevice(event.payload);
    const qint64 myDeviceHash = contactIdHashConverter_->getMyDeviceHash();
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage"
        << "NewDeviceAuthorized from device:" << info.deviceName << "ip:" << info.ipAddress << info.details
        << info.deviceHash << myDeviceHash << QThread::currentThread()->objectName();
    if (!sentByUser(event) || info.deviceHash == myDeviceHash)
        return;
    const QPointer<Helper> self(this);
    const Record record = event.record;
    const QByteArray sender = event.message.senderHash;
    const QString text = QString::fromLatin1(event.payload.toBase64());
    const QDateTime date = event.date;
    emit model_.callbackNewDeviceAuthorized(sender, [self, record, sender, text, date] {
        if (!self || !record)
            return;
        const std::shared_ptr<ChatInfoInterface> chatInfo = self->chatInfo_.get();
        bool created = false;
        record->received = true;
        // Always shown: a device nobody expected must not join the account unseen.
        self->store(record, chatInfo ? chatInfo->getSingleChatId(sender, created) : 0, text,
                    QStringLiteral("com.zorbel.service.newdeviceauthorized"), sender, date, true);
    });
}

// The server answers an import this device started, on the user's own account; done takes the
// chat's position on once the contacts model has taken the cards.
void Helper::onImportContactsFromAddressbook(const Event &event)
{
    if (!sentByUser(event))
        return;
    const servicepayload::ImportedContacts imported = servicepayload::readImportedContacts(event.payload);
    if (!contactIdHashConverter_->isImportSessionKnown(imported.sessionId)) {
        qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << "processServiceMessage" << event.typeText
            << "skipped: no import session of this device has the id" << imported.sessionId;
        return;
    }
    const QPointer<Helper> self(this);
    const DownloadedMessage message = event.message;
    contactIdHashConverter_->onImportContactsFromAddressbookData(imported.sessionId, imported.cards, [self, message] {
        if (self)
            self->finishServiceMessage(message);
    });
}

// Who took the screenshot is the sender, or the user on another device; a group's notice comes from
// a member through that group, a single chat's names the chat between the sender and the user.
bool Helper::screenshotTakenBySender(const Event &event, const servicepayload::ScreenshotTaken &taken)
{
    const QByteArray &sender = event.message.senderHash;
    const bool byUser = fromUser(event);
    bool allowed = false;
    if (taken.takerHash == sender && !sender.isEmpty()) {
        if (taken.groupIdOnServer != 0)
            return cameThroughNamedChat(event, taken.groupIdOnServer)
                && senderMay(event, taken.groupIdOnServer, ServiceMessageChange::MemberChange);
        allowed = received::serverChatId(event.message) == 0
            && (byUser || taken.partnerHash == sender || taken.partnerHash == myHash());
    }
    if (!allowed)
        qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << "processServiceMessage" << event.typeText
            << "skipped: it credits another user than its sender, or a chat the sender is not in";
    return allowed;
}

void Helper::onScreenshotTaken(const Event &event)
{
    const servicepayload::ScreenshotTaken taken = servicepayload::readScreenshotTaken(event.payload);
    if (!screenshotTakenBySender(event, taken))
        return;
    if (event.record) {
        const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
        bool created = false;
        const qint64 chatId = !chatInfo  ? 0
            : taken.groupIdOnServer != 0 ? chatInfo->getGroupChatId(taken.groupIdOnServer)
                                         : chatInfo->getSingleChatId(taken.partnerHash, created);
        store(event.record, chatId, contactText(taken.takerHash), QStringLiteral("com.zorbel.service.screenshot.taken"),
              taken.takerHash, event.date, event.announce);
    }
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText << "; user: " << taken.takerHash.toHex()
        << "server group id: " << taken.groupIdOnServer;
    emit model_.callbackScreenshotTaken(taken.groupIdOnServer, taken.takerHash, taken.partnerHash, event.date);
}

// Found by the sender's own pairs: a sender deletes only their own messages, wherever they are.
void Helper::onMessagesDeleted(const Event &event)
{
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText;
    const servicepayload::MessagesDeleted deleted = servicepayload::readMessagesDeleted(event.payload);
    QList<MessagePtr> found;
    for (const qint64 senderMessageId : deleted.senderMessageIds) {
        if (const MessagePtr message = model_.getMessageBySenderMessageId(event.message.senderHash, senderMessageId))
            found.append(message);
    }
    removeByChat(model_, found);
}

// An entry is taken from its own sender, from the user's other devices, from an administrator of
// the group chat the message came through for that group's messages, or from either user of a
// single chat for that chat's messages.
void Helper::onMessagesDeletedV2(const Event &event)
{
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName() << "processServiceMessage" << event.typeText;
    const QList<DeletedMessage> entries = servicepayload::readMessagesDeletedV2(event.payload);
    QList<MessagePtr> found;
    for (const DeletedMessage &entry : entries) {
        const MessagePtr message = model_.getMessageBySenderMessageId(entry.senderHash, entry.senderMessageId);
        if (!message)
            continue;
        if (!mayDeleteMessage(event, entry, *message)) {
            qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
                << objectName() << "processServiceMessage" << event.typeText
                << "entry skipped: another sender's message its sender may not delete" << entry.senderMessageId;
            continue;
        }
        found.append(message);
    }
    removeByChat(model_, found);
}

bool Helper::mayDeleteMessage(const Event &event, const DeletedMessage &entry,
                              const LocalMessagesStorageInterface::_Message &message)
{
    const QByteArray &sender = event.message.senderHash;
    if (sender.isEmpty())
        return false;
    if (entry.senderHash == sender || fromUser(event))
        return true;
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    if (!chatInfo)
        return false;
    const qint64 serverChatId = received::serverChatId(event.message);
    if (chatInfo->isChatSingle(message.chatId))
        return serverChatId == 0 && chatInfo->getMembersHashes(message.chatId).contains(sender);
    // Another member's message of a group: by an administrator, through that very group.
    return serverChatId != 0 && groupChatId(serverChatId) == message.chatId
        && ::senderMayChange(ServiceMessageChange::DeleteOthersMessages, false,
                             chatInfo->getMemberRole(message.chatId, sender));
}

// The partner wipes the chat they share with the user, or the user from another device.
void Helper::onSingleChatMessagesDeleted(const Event &event)
{
    qCDebug(lcUserMessagesModelServiceMessageHelper).noquote()
        << objectName()
        << "void UserMessagesModelServiceMessageHelper::processServiceMessage(const CoreApi::ApiV2::DownloadedMessage "
           "&, bool *, bool, bool, bool)"
        << event.typeText;
    const QByteArray partner = servicepayload::readSingleChatMessagesDeleted(event.payload);
    const QByteArray &sender = event.message.senderHash;
    if (sender.isEmpty() || (sender != partner && sender != myHash())) {
        qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << "processServiceMessage" << event.typeText
            << "skipped: its sender is neither the partner it names nor the user";
        return;
    }
    emit model_.callbackSingleChatMessagesDeletedByServiceMessage(partner);
}

// The send and receive service decodes the edit; an edit made on this very device is applied
// already. The edit names its message by that message's sender, who must be the edit's own.
void Helper::onMessageEditedV2(const Event &event)
{
    if (madeByThisDevice(event, event.message.senderDevHash))
        return;
    Messenger::SerializedChatMessageData_v2 edited;
    Messenger::QDataStreamDeserializer reader;
    const bool read = !event.payload.isEmpty() && reader.initialize(event.payload.constData(), event.payload.size())
        && edited.deserialize(&reader, nullptr);
    if (!read || edited.senderId.isEmpty() || edited.senderId != event.message.senderHash) {
        qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
            << objectName() << "processServiceMessage" << event.typeText
            << (read ? "skipped: it edits a message of another sender than its own"
                     : "skipped: the edit does not read");
        return;
    }
    emit model_.callbackMessageEditedRawData(received::serverChatId(event.message), event.payload);
}

void Helper::onMissedCall(const Event &event)
{
    const std::shared_ptr<ChatInfoInterface> chatInfo = chatInfo_.get();
    if (!chatInfo)
        return;
    const DownloadedMessage &message = event.message;
    const qint64 serverChatId = received::serverChatId(message);
    bool created = false;
    qint64 chatId = 0;
    if (serverChatId != 0) {
        chatId = chatInfo->getGroupChatId(serverChatId);
    } else if (contactIdHashConverter_->getId(message.senderHash) != contactIdHashConverter_->getMyId()) {
        chatId = chatInfo->getSingleChatId(message.senderHash, created);
    } else {
        // The user's own call, told by another device: the chat is the one with its receiver.
        const QList<QByteArray> &receivers = received::receiverLogins(message);
        if (receivers.size() != 1) {
            qCWarning(lcUserMessagesModelServiceMessageHelper).noquote()
                << objectName()
                << "processServiceMessage, single chat message, but receiverLogins.size()==" << receivers.size();
            return;
        }
        chatId = chatInfo->getSingleChatId(receivers.first(), created);
    }
    if (chatId == 0)
        return;

    const QPointer<Helper> self(this);
    const Record record = event.record;
    const QString data = servicepayload::textUpToZero(event.payload);
    const CoreApi::MessageType type = event.messageType;
    const QString mimeType = event.typeText;
    const QByteArray sender = message.senderHash;
    const QDateTime date = event.date;
    const bool announce = event.announce;
    emit model_.callbackVoiceCallService(
        chatId, data, date, type,
        [self, record, chatId, data, type, mimeType, sender, date, announce](std::function<void(qint64)> stored) {
            if (!self || !record || !stored)
                return;
            record->type = type;
            record->received = true;
            stored(self->store(record, chatId, data, mimeType, sender, date, announce));
        });
}

void Helper::onConferenceCallStarted(const Event &event)
{
    if (!event.record || !cameThroughNamedChat(event, received::serverChatId(event.message)))
        return;
    event.record->type = event.messageType;
    event.record->received = true;
    store(event.record, groupChatId(received::serverChatId(event.message)), servicepayload::textUpToZero(event.payload),
          event.typeText, event.message.senderHash, event.date, event.announce);
}

// Credited to nobody, which the stored line shows as the user's own.
void Helper::onGroupCallEnded(const Event &event)
{
    const servicepayload::GroupCallEnded ended = servicepayload::readGroupCallEnded(event.payload);
    setHandled(event, false);
    if (!event.record || !cameThroughNamedChat(event, ended.idOnServer))
        return;
    event.record->type = CoreApi::MessageType::Service;
    event.record->received = true;
    store(event.record, groupChatId(ended.idOnServer), QString::number(ended.value),
          QStringLiteral("com.zorbel.service.groupchat.callended"), QByteArray(), event.date, event.announce);
}
