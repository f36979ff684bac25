#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_mime_type_names.h"

// One message's fields by its local id, as the chats controller hands them on: the cache first,
// then the storage. Nothing here changes a message but setMessagePreviewImage.

namespace {

using Message = UserMessagesModel::_Message;
using MessagesResult = UserMessagesModelInterface::MessagesResult;

const QByteArray kContactMessage = QByteArrayLiteral("com.zorbel.contactmessage");
const QByteArray kNewDeviceAuthorized = QByteArrayLiteral("com.zorbel.service.newdeviceauthorized");

// A login hash is a SHA-256 digest.
constexpr int kLoginHashSize = 32;

template<typename Value, typename Read>
MessagesResult answer(const UserMessagesModel::MessagePtr &message, Value &out, Read read)
{
    if (!message)
        return MessagesResult::NoMessage;
    out = read(*message);
    return MessagesResult::Done;
}

bool isForwarded(const Message &message)
{
    return message.attributes & 1;
}

} // namespace

QByteArray UserMessagesModel::getMimeTypeByMessage(const MessagePtr &message)
{
    const QByteArray &type = message->content.fileMimeType;
    if (type == kRemovedMessage)
        return type;
    if (message->preview && message->preview->valid)
        return kTextWithPreview;
    if (looksLikeMinibubble(message))
        return kMiniBubble;
    if (!type.isEmpty() && type != kTextWithPreview)
        return type;
    return kTextMessage;
}

MessagesResult UserMessagesModel::getMessageType(qint64 messageId, CoreApi::MessageType &type)
{
    return answer(getMessageById(messageId), type, [](const Message &m) { return m.type; });
}

MessagesResult UserMessagesModel::getMessageText(qint64 messageId, QString &text)
{
    return answer(getMessageById(messageId), text, [](const Message &m) { return m.text; });
}

MessagesResult UserMessagesModel::getMessageTextEntities(qint64 messageId, QByteArray &entities)
{
    return answer(getMessageById(messageId), entities, [](const Message &m) { return m.textEntities; });
}

MessagesResult UserMessagesModel::getMessageDateTime(qint64 messageId, QDateTime &dateTime)
{
    return answer(getMessageById(messageId), dateTime, [](const Message &m) { return m.dateTime; });
}

MessagesResult UserMessagesModel::getMessageDestructionDateTime(qint64 messageId, QDateTime &dateTime)
{
    return answer(getMessageById(messageId), dateTime, [](const Message &m) { return m.destructionDateTime; });
}

MessagesResult UserMessagesModel::getMessageContentFileName(qint64 messageId, QString &fileName)
{
    return answer(getMessageById(messageId), fileName, [](const Message &m) { return m.content.contentFileName; });
}

// While the file is on the device its own size; otherwise what a download would bring.
MessagesResult UserMessagesModel::getMessageContentFileSize(qint64 messageId, unsigned long long &size)
{
    using State = CoreApi::MessageContentState;
    return answer(getMessageById(messageId), size, [](const Message &m) {
        const bool onDevice = m.contentState == State::Uploading || m.contentState == State::Available
            || m.contentState == State::AvailableForUpload;
        return onDevice ? static_cast<unsigned long long>(m.content.contentFileSize)
                        : static_cast<unsigned long long>(m.encryptedFileSize);
    });
}

MessagesResult UserMessagesModel::getMessageMimeType(qint64 messageId, QByteArray &mimeType)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    mimeType = getMimeTypeByMessage(message);
    return Done;
}

MessagesResult UserMessagesModel::getMessageFileProgress(qint64 messageId, int &progress)
{
    return answer(getMessageById(messageId), progress, [](const Message &m) { return int(m.progress); });
}

MessagesResult UserMessagesModel::getMessageChatId(qint64 messageId, qint64 &chatId)
{
    return answer(getMessageById(messageId), chatId, [](const Message &m) { return m.chatId; });
}

MessagesResult UserMessagesModel::getMessageContactId(qint64 messageId, qint64 &contactId)
{
    return answer(getMessageById(messageId), contactId, [](const Message &m) { return m.contactId; });
}

MessagesResult UserMessagesModel::getMessageDeliveryStatus(qint64 messageId, CoreApi::MessageDeliveryStatus &status)
{
    return answer(getMessageById(messageId), status, [](const Message &m) { return m.deliveryStatus; });
}

MessagesResult UserMessagesModel::getMessageContentState(qint64 messageId, CoreApi::MessageContentState &state)
{
    return answer(getMessageById(messageId), state, [](const Message &m) { return m.contentState; });
}

// A removed message shows as never edited, whatever its log says.
MessagesResult UserMessagesModel::getMessageEditedFlag(qint64 messageId, bool &edited)
{
    return answer(getMessageById(messageId), edited,
                  [](const Message &m) { return m.edited && m.content.fileMimeType != kRemovedMessage; });
}

MessagesResult UserMessagesModel::getMessageEditedDateTime(qint64 messageId, QDateTime &dateTime)
{
    return answer(getMessageById(messageId), dateTime, [](const Message &m) { return m.editedDateTime; });
}

MessagesResult UserMessagesModel::getMessageForwardedFlag(qint64 messageId, bool &forwarded)
{
    return answer(getMessageById(messageId), forwarded, isForwarded);
}

MessagesResult UserMessagesModel::getMessageReplyId(qint64 messageId, qint64 &replyId)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    if (message->replyMessageId == -1)
        return ReplyNotFound;
    if (message->replyMessageId == 0) {
        replyId = 0;
        return Done;
    }
    const MessagePtr replied = getMessageBySenderMessageId(message->replyMessageSenderHash, message->replyMessageId);
    if (!replied)
        return ReplyNotFound;
    replyId = replied->id;
    return Done;
}

// The text of a contact message is the contact's login hash in hexadecimal; only a whole hash
// names a contact, so no other text makes one up.
MessagesResult UserMessagesModel::getContactMessageContactId(qint64 messageId, qint64 &contactId)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message || message->content.fileMimeType != kContactMessage)
        return NoMessage;
    const QByteArray hash = QByteArray::fromHex(message->text.toUtf8());
    if (hash.size() != kLoginHashSize)
        return NoMessage;
    contactId = contactIdHashConverter_->getId(hash);
    return Done;
}

MessagesResult UserMessagesModel::getMessageThumbnail(qint64 messageId, QByteArray &thumbnail)
{
    return answer(getMessageById(messageId), thumbnail, [](const Message &m) { return m.content.thumbnail; });
}

MessagesResult UserMessagesModel::getMessageInfo(qint64 messageId, CoreApi::MessageInfo &info, QByteArray &mimeType)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    info.messageId = messageId;
    info.contactId = message->contactId;
    info.chatId = message->chatId;
    if (message->replyMessageId == 0 || message->replyMessageId == -1) {
        info.replyId = message->replyMessageId;
    } else {
        const MessagePtr replied
            = getMessageBySenderMessageId(message->replyMessageSenderHash, message->replyMessageId);
        info.replyId = replied ? replied->id : 0;
    }
    info.text = message->text;
    info.textEntities = message->textEntities;
    info.dateTime = message->dateTime;
    info.forwarded = isForwarded(*message);
    const auto chatInfo = chatInfo_.get();
    const bool oneToOne
        = chatInfo && (chatInfo->isChatSingle(message->chatId) || chatInfo->isChatPrivate(message->chatId));
    info.groupOrChannel = oneToOne ? 0 : 1;
    info.type = qint32(message->type);
    info.deliveryStatus = qint32(message->deliveryStatus);
    info.contentState = qint32(message->contentState);
    info.progress = message->progress;
    info.contentFileName = message->content.contentFileName;
    info.contentFileSize = quint64(message->content.contentFileSize);
    info.fromPush = message->pushFlag1;
    info.pushType2 = message->pushFlag2;
    info.mentioned = message->mentioned;
    mimeType = getMimeTypeByMessage(message);
    return Done;
}

MessagesResult UserMessagesModel::getImageMessageResizes(qint64 messageId, QList<CoreApi::ResizeInfo> &resizes)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    if (message->content.fileMimeType != kImageMessage)
        return WrongKind;
    for (const ResizeInfoInternal &stored : qAsConst(message->content.resizes)) {
        CoreApi::ResizeInfo resize;
        resize.width = stored.width;
        resize.height = stored.height;
        resize.format = stored.format;
        resize.path = stored.path;
        resize.state = stored.state;
        resize.fileSize = stored.fileSize;
        resize.downloadSize = stored.downloadSize;
        resizes.append(resize);
    }
    return Done;
}

// The stored line keeps the whole payload of the service message, in Base64.
MessagesResult UserMessagesModel::getMessageNewDeviceInfo(qint64 messageId, CoreApi::MessageNewDeviceInfo &info)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    if (message->content.fileMimeType != kNewDeviceAuthorized)
        return WrongKind;
    UserMessagesModelServiceMessageHelper::getMessageNewDeviceInfo(QByteArray::fromBase64(message->text.toLatin1()),
                                                                   &info);
    return Done;
}

MessagesResult UserMessagesModel::getMessagePreviewInfo(qint64 messageId, CoreApi::MessagePreviewInfo &preview)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    if (!message->preview)
        return WrongKind;
    preview = *message->preview;
    return Done;
}

MessagesResult UserMessagesModel::getMessagePreviewImage(qint64 messageId, QByteArray &image, QString &imageUrl)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    if (!message->preview)
        return WrongKind;
    imageUrl = message->preview->imageUrl;
    if (!message->previewFullImage)
        return NoPreviewImage;
    image = *message->previewFullImage;
    return Done;
}

// Memory holds the image whatever the storage answers: the preview is shown from it.
MessagesResult UserMessagesModel::setMessagePreviewImage(qint64 messageId, const QByteArray &image)
{
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoMessage;
    if (!message->preview)
        return WrongKind;
    if (message->previewFullImage)
        *message->previewFullImage = image;
    else
        message->previewFullImage = std::make_shared<QByteArray>(image);
    localMessagesStorage_->updateMessagePreviewImage(messageId, image);
    return Done;
}

MessagesResult UserMessagesModel::getMessageSenderId(qint64 messageId, qint64 &senderMessageId)
{
    return answer(getMessageById(messageId), senderMessageId, [](const Message &m) { return m.senderMessageId; });
}

MessagesResult UserMessagesModel::getMessageMentionedFlag(qint64 messageId, bool &mentioned)
{
    return answer(getMessageById(messageId), mentioned, [](const Message &m) { return m.mentioned; });
}

MessagesResult UserMessagesModel::getMessageServerId(qint64 messageId, qint64 &serverMessageId)
{
    return answer(getMessageById(messageId), serverMessageId, [](const Message &m) { return m.serverMessageId; });
}
