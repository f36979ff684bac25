/*
 * Sends service messages by two roads. addChatServiceMessage stores a row, caches the message,
 * asks the service to upload it if it starts here, and signals it last; the call helpers only fill
 * in its argument. Group notices and the mute notice add no row in this code: they go out as bytes
 * with a mime type. The storage comes before the upload on both roads, because it gives the row or
 * the reserved id.
 */
#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"

#include <QDataStream>

// Service messages into a chat's timeline, sent when they start here, and the small service
// messages other components raise: a missed call, a started conference call, a group muted on
// this device.

namespace {

const QString kSingleChatCreated = QStringLiteral("com.zorbel.service.singlechat.created");
const QString kMissedCall = QStringLiteral("com.zorbel.service.missedcall");
const QString kConferenceCallStarted = QStringLiteral("com.zorbel.service.conferencecall.started");
// Bytes, unlike the three strings above: those are compared with or put into SeviceMessageData's
// string type, while this one is passed on for sending as it is.
const QByteArray kGroupChatMuteChanged = QByteArrayLiteral("com.zorbel.service.groupchat.mutechanged");

} // namespace

// Returns the new row's id, or 0 when the storage does not take it; then nothing is cached,
// uploaded or signalled.
qint64 UserMessagesModel::addChatServiceMessage(const SeviceMessageData &data)
{
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "addChatServiceMessage"
        << "chat: " << data.chatId << "server message id: " << data.serverMessageId
        << "sender hash: " << data.senderHash.toHex() << "sender message id: " << data.senderMessageId
        << "mimeType: " << data.mimeType << "payload: " << data.payload;

    const auto chatInfo = chatInfo_.get();
    const QByteArray myHash = contactIdHashConverter_->getMyHash();
    LocalMessagesStorageInterface::_MessageData row;
    row.chatId = data.chatId;
    row.text = data.payload;
    row.type = data.type;
    // Without a valid time the row gets this device's clock less the service's time delta: with a
    // delta of 5000 ms, 12:00:05 here is stored as 12:00:00.
    row.dateTime = data.dateTime.isValid()
        ? data.dateTime
        : QDateTime::currentDateTime().addMSecs(-messageSendReceiverApi_->getTimeDelta());
    // A contact id of 0 and an empty sender hash both stand for this user, so callers may leave
    // them unset.
    row.contactId = data.contactId != 0 ? data.contactId : contactIdHashConverter_->getMyId();
    row.senderHash = !data.senderHash.isEmpty() ? data.senderHash : myHash;
    row.senderMessageId = data.senderMessageId;
    row.serverMessageId = data.serverMessageId;
    const UploadRoute route = uploadRoute(data.chatId);
    row.serverChatId = route.chatIdOnServer;
    // With no chat id on the server the chat is known by its people: the first member becomes the
    // row's receiver, and an empty list leaves it unset.
    if (route.chatIdOnServer == 0 && chatInfo) {
        const QList<QByteArray> members = chatInfo->getMembersHashes(data.chatId);
        if (!members.isEmpty())
            row.receiverHash = members.first();
    }

    ContentFileInfo content;
    content.fileMimeType = data.mimeType.toUtf8();
    qint64 id = 0;
    qint64 thumbnailId = 0;
    if (!localMessagesStorage_->addNewMessageWithContent(row, content, id, thumbnailId, false))
        return 0;
    content.thumbnailId = thumbnailId;
    // Kept for the chat's history only: it is never shown.
    if (data.mimeType == kSingleChatCreated)
        return id;

    const MessagePtr message = makeMessage(id, row, content);
    // Set at once, without waiting for the upload: the message starts as delivered and has no
    // content to transfer. The same two values go to the storage below, so that the cache and the
    // log agree.
    message->deliveryStatus = CoreApi::MessageDeliveryStatus::Delivered;
    message->contentState = CoreApi::MessageContentState::Absent;
    const QDateTime now = QDateTime::currentDateTime();
    localMessagesStorage_->updateDeliveryStatus(message->senderMessageId, message->senderHash, now,
                                                CoreApi::MessageDeliveryStatus::Delivered);
    localMessagesStorage_->updateContentState(message->senderMessageId, message->senderHash, now,
                                              CoreApi::MessageContentState::Absent);
    appendMessage(message);

    // Received data ends with the row and the cache; uploading it would send the message out
    // again.
    if (!data.received) {
        CoreApi::ApiV2::MessageUploadAttributes attributes;
        attributes.mimeType = content.fileMimeType;
        attributes.senderDisplayName = route.senderDisplayName;
        attributes.content = data.payload.toUtf8();
        attributes.chatId = route.chatIdOnServer;
        attributes.isGroupChat = route.isGroupChat;
        attributes.senderMessageId = message->senderMessageId;
        attributes.localChatId = data.chatId;
        CoreApi::ApiV2::MessageDestinationInfo destination;
        destination.senderHash = myHash;
        destination.receivers = route.receivers;
        destination.noPush = !data.withPush;
        messageSendReceiverApi_->requestSendMessage(attributes, destination, false);
    }
    // Signalled only after appendMessage, so a slot that looks the id up finds the message.
    if (data.announce)
        emit callbackMessageAdded(data.chatId, id);
    return id;
}

qint64 UserMessagesModel::sendVoiceCallService(qint64 chatId, QString data, bool noPush)
{
    SeviceMessageData message;
    message.chatId = chatId;
    message.payload = data;
    message.mimeType = kMissedCall;
    message.contactId = contactIdHashConverter_->getMyId();
    message.type = CoreApi::MessageType::Sent;
    message.received = false;
    // The flag is turned round here and again in addChatServiceMessage: noPush true gives withPush
    // false, and so noPush true on the destination.
    message.withPush = !noPush;
    message.dateTime = QDateTime::currentDateTime();
    message.announce = true;
    return addChatServiceMessage(message);
}

// Always without a push: the call itself rings.
qint64 UserMessagesModel::sendConferenceCallStarted(qint64 chatId)
{
    SeviceMessageData message;
    message.chatId = chatId;
    // The row's text and the uploaded body, so the body is not empty.
    message.payload = QStringLiteral("none");
    message.mimeType = kConferenceCallStarted;
    message.contactId = contactIdHashConverter_->getMyId();
    message.type = CoreApi::MessageType::Service;
    message.received = false;
    message.withPush = false;
    message.dateTime = QDateTime::currentDateTime();
    message.announce = true;
    return addChatServiceMessage(message);
}

// The user's other devices learn that the group was muted here.
void UserMessagesModel::sendGroupChatMuted(qint64 chatIdOnServer, bool muted)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // Version and byte order are part of the format, and a reader must use the same. The body is
    // nine bytes, eight for the id and one for the flag: id 5, muted, gives seven zero bytes, then
    // 5, then 1.
    stream.setVersion(QDataStream::Qt_5_4);
    stream.setByteOrder(QDataStream::BigEndian);
    stream << chatIdOnServer << muted;
    sendSingleServiceMessage(contactIdHashConverter_->getMyHash(), data, kGroupChatMuteChanged);
}

// An empty body goes as one zero byte: a message is never sent without one.
void UserMessagesModel::sendGroupServiceMessage(qint64 chatIdOnServer, const QByteArray &data,
                                                const QByteArray &mimeType)
{
    CoreApi::ApiV2::MessageUploadAttributes attributes;
    attributes.mimeType = mimeType;
    attributes.content = data.isEmpty() ? QByteArray(1, '\0') : data;
    // No row is inserted that would bring an id, so one is reserved in the storage.
    attributes.senderMessageId = localMessagesStorage_->reserveNextMessageId();
    attributes.chatId = chatIdOnServer;
    attributes.isGroupChat = true;
    if (const auto chatInfo = chatInfo_.get()) {
        // An id of 0 means the group has no local chat; localChatId then keeps its default.
        if (const qint64 chatId = chatInfo->getGroupChatId(chatIdOnServer))
            attributes.localChatId = chatId;
    }
    CoreApi::ApiV2::MessageDestinationInfo destination;
    destination.senderHash = contactIdHashConverter_->getMyHash();
    // The mime type alone decides about the push here, not a flag from the caller.
    destination.noPush = isNoPush(mimeType);
    messageSendReceiverApi_->requestSendMessage(attributes, destination, false);
}
