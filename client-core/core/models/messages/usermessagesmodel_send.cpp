/*
 * Builds an outgoing message, stores it and hands it to the sending service. A send writes the row
 * and any forwarded preview inside one transaction, puts the message in the cache, passes the
 * upload to the service and commits; only then is the message announced and its id given to the
 * caller. A failed commit takes the message out of the cache again. Messages that are only signals
 * to another user's devices skip the storage and the cache and go straight to the service.
 */
#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_data_codec.h"
#include "core/utils/text/text_entity_utils.h"

#include <QDataStream>
#include <QRegularExpression>

// The outgoing road of a message without a file of its own: stored first, cached, then handed to
// the send and receive service, which reports the delivery later.

namespace {

const QString kTextKind = QStringLiteral("com.zorbel.textmessage");
const QString kTextWithPreviewKind = QStringLiteral("com.zorbel.textmessagewithpreview");
const QString kMiniBubbleKind = QStringLiteral("com.zorbel.minibubble");

// Kinds listed here get a message row alone. Any other kind also gets a content record, whose
// thumbnail id the cached message needs.
bool storedWithoutContent(const QString &mimeType)
{
    return mimeType == kTextKind || mimeType == kTextWithPreviewKind || mimeType == kMiniBubbleKind;
}

QByteArray serializedPreview(const CoreApi::MessagePreviewInfo &preview)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The stream version fixes the byte layout whatever Qt the program runs with. Whoever reads
    // these bytes has to set the same version, so changing it here alone would break the reading
    // side.
    stream.setVersion(QDataStream::Qt_5_4);
    stream << preview;
    return bytes;
}

} // namespace

UserMessagesModel::SendResult UserMessagesModel::sendChatMessage(qint64 chatId, const QString &text,
                                                                 const QString &mimeType,
                                                                 const CoreApi::SendOptions &options, qint64 *messageId)
{
    MessageDataInternal data;
    data.text = text;
    data.mimeType = mimeType;
    data.textEntities = options.textEntities;
    data.replyToMessageId = options.replyToMessageId;
    data.generatePreview = options.generatePreview;
    // Entities given by the caller are taken as they are; detection runs only when there are none,
    // so the two are not mixed.
    if (data.textEntities.isEmpty())
        data.textEntities = TextEntity::listToJson(TextEntityUtils::detectEntities(text, {}), TextEntity::Compact);
    return sendChatMessageInternal(chatId, data, messageId);
}

UserMessagesModel::SendResult UserMessagesModel::sendChatMessageInternal(qint64 chatId, const MessageDataInternal &data,
                                                                         qint64 *messageId)
{
    const auto chatInfo = chatInfo_.get();
    const qint64 chatIdOnServer = chatInfo ? chatInfo->getChatIdOnServer(chatId) : 0;
    // Missing chat information also ends here, because it leaves the server id at 0. The code
    // further down relies on this and uses chatInfo without another check.
    if (chatIdOnServer == 0)
        return SendResult::NotStored;

    const QByteArray myHash = contactIdHashConverter_->getMyHash();
    LocalMessagesStorageInterface::_MessageData row;
    row.chatId = chatId;
    row.contactId = contactIdHashConverter_->getMyId();
    row.text = data.text;
    row.textEntities = data.textEntities;
    row.type = CoreApi::MessageType::Sent;
    // The row is dated by the local clock corrected by the service's time difference: with a
    // difference of 3000 the message is dated three seconds before the device's own time.
    row.dateTime = QDateTime::currentDateTime().addMSecs(-messageSendReceiverApi_->getTimeDelta());
    row.senderHash = myHash;
    row.attributes = quint64(data.attributes);
    row.serverChatId = chatIdOnServer;
    // Not on the server yet.
    row.serverMessageId = 0;

    if (data.replyToMessageId != 0) {
        if (const MessagePtr replied = getMessageById(data.replyToMessageId)) {
            // A reply names its target by the sender's hash and the sender's number for it, since
            // the local id means nothing on other devices. When the target is not found both stay
            // unset and the message goes out as an ordinary one.
            row.replyMessageId = replied->senderMessageId;
            row.replyMessageSenderHash = replied->senderHash;
        } else {
            qCWarning(lcUserMessagesModel).noquote()
                << logName() << "SendChatMessage, replyToMessageId passed but message not found, replyToMessageId="
                << data.replyToMessageId;
        }
    }

    // The row, a forwarded preview's copy and the service's upload record land together or not at
    // all: a process killed between them would leave a message that never goes out.
    const bool copiesPreview = data.sourceMessage && data.sourceMessage->preview;
    if (!localMessagesStorage_->beginTransaction())
        return SendResult::NotStored;
    ContentFileInfo content;
    content.fileMimeType = data.mimeType.toUtf8();
    qint64 id = 0;
    bool stored = false;
    if (storedWithoutContent(data.mimeType)) {
        stored = localMessagesStorage_->addNewMessage(row, id, false);
    } else {
        qint64 thumbnailId = 0;
        stored = localMessagesStorage_->addNewMessageWithContent(row, content, id, thumbnailId, false);
        content.thumbnailId = thumbnailId;
    }
    // The preview copy needs the id the row has just received, so it comes second. A failure of
    // either leaves nothing behind, as the cache has not been touched yet.
    if (!stored || (copiesPreview && !copyForwardedPreview(id, data.sourceMessage))) {
        localMessagesStorage_->rollbackTransaction();
        return SendResult::NotStored;
    }

    const MessagePtr message = makeMessage(id, row, content);
    if (copiesPreview) {
        message->preview = data.sourceMessage->preview;
        message->previewFullImage = data.sourceMessage->previewFullImage;
    }
    // The cached message and its row get the same two states, one here and one through the storage
    // calls below. A change to either has to be made in both places.
    message->deliveryStatus = CoreApi::MessageDeliveryStatus::Uploading;
    message->contentState = CoreApi::MessageContentState::Absent;

    const QDateTime now = QDateTime::currentDateTime();
    localMessagesStorage_->updateDeliveryStatus(id, myHash, now, CoreApi::MessageDeliveryStatus::Uploading);
    localMessagesStorage_->updateContentState(id, myHash, now, CoreApi::MessageContentState::Absent);
    // The message enters the cache before the commit, which is why commitSend has to remove it
    // when the commit fails.
    appendMessage(message);

    CoreApi::ApiV2::MessageUploadAttributes attributes;
    CoreApi::ApiV2::MessageDestinationInfo destination;
    attributes.mimeType = data.mimeType.toUtf8();
    attributes.senderDisplayName = chatInfo->getSenderDisplayName(chatId).toUtf8();
    // Besides the encoded body this call fills the destination's mention list, so the destination
    // has to exist by now.
    attributes.content = makeMessageData(data.text, row.replyMessageSenderHash, row.replyMessageId, data.textEntities,
                                         QByteArray(), &destination.mentionList);
    attributes.messageAttributes = data.attributes;
    attributes.chatId = chatIdOnServer;
    // The local row id doubles as the sender's number for the message; together with the sender's
    // hash it identifies the message on every device.
    attributes.senderMessageId = id;
    attributes.localChatId = chatId;
    attributes.isGroupChat = !chatInfo->isChatSingle(chatId) && !chatInfo->isChatPrivate(chatId);
    attributes.secretChat = !chatInfo->isChatUnencrypted(chatId);
    // A preview is asked for only when the whole text is one address and the kind is plain text.
    // An address inside a sentence does not count.
    if (data.generatePreview && data.mimeType == kTextKind && isOnlyUrl(data.text))
        attributes.previewUrl = data.text.toUtf8();
    if (data.mimeType == kTextWithPreviewKind && copiesPreview) {
        attributes.previewId = data.sourceMessage->preview->normalizedUrl.toUtf8();
        attributes.previewData = serializedPreview(*data.sourceMessage->preview);
    }

    destination.senderHash = myHash;
    // Receivers are listed one by one outside group chats; for a group the list stays empty and
    // the chat's server id tells where the message goes. The user's own hash is dropped except in
    // a private chat, where it may stay among the receivers.
    if (!attributes.isGroupChat) {
        destination.receivers = chatInfo->getMembersHashes(chatId);
        if (!chatInfo->isChatPrivate(chatId))
            destination.receivers.removeAll(myHash);
    }
    destination.noPush = isNoPush(attributes.mimeType);
    // Called before the commit so that the service's upload record belongs to the same transaction
    // as the row. The last argument is true for a message made from another one.
    messageSendReceiverApi_->requestSendMessage(attributes, destination, bool(data.sourceMessage));
    if (!commitSend(id, "SendChatMessage"))
        return SendResult::NotStored;

    // Reached only after the commit, so listeners and the caller never get the id of a message
    // that was rolled back. On NotStored the caller's messageId is left unchanged.
    announceSent(chatId, id);
    if (messageId)
        *messageId = id;
    return SendResult::Sent;
}

// Finishes the transaction opened by the sender; the operation name is used for the log alone.
// After false the id is no longer valid, in the storage or in the cache.
bool UserMessagesModel::commitSend(qint64 id, const char *operation)
{
    if (localMessagesStorage_->commitTransaction())
        return true;
    // The service holds the upload in memory only; the message goes out but is not kept here.
    qCWarning(lcUserMessagesModel).noquote()
        << logName() << QString::fromLatin1(operation) + QStringLiteral(", commit failed, id=") << id;
    localMessagesStorage_->rollbackTransaction();
    removeMessage(id);
    return false;
}

// Expects a source that has a preview and a transaction opened by the caller, who rolls back on
// false. A source without a full image is a success once the preview itself is stored.
bool UserMessagesModel::copyForwardedPreview(qint64 id, const MessagePtr &source)
{
    if (!localMessagesStorage_->addMessagePreview(id, *source->preview))
        return false;
    return !source->previewFullImage || localMessagesStorage_->updateMessagePreviewImage(id, *source->previewFullImage);
}

// The entities come by value because mentions are rewritten in them: contact ids known only to
// this device become hashes that others can resolve. With no entities the mention list is not even
// cleared, so the caller should pass an empty one.
QByteArray UserMessagesModel::makeMessageData(QString text, const QByteArray &replySenderHash, qint64 replyMessageId,
                                              QByteArray textEntities, QByteArray extraData,
                                              QList<QByteArray> *mentionedHashes)
{
    if (!textEntities.isEmpty()) {
        const auto hashOf = [this](qint64 contactId) { return contactIdHashConverter_->getHash(contactId); };
        // Returns the contacts it replaced, and their hashes are then looked up again for the
        // mention list. The rewrite has to come before the encoding below, or the local ids would
        // be sent.
        const QList<qint64> mentioned = TextEntity::replaceMentionedContactIdsToHashes(&textEntities, hashOf);
        if (mentionedHashes) {
            mentionedHashes->clear();
            for (const qint64 contactId : mentioned)
                mentionedHashes->append(hashOf(contactId));
        }
    }
    return messagedata::encode(text, replySenderHash, replyMessageId, textEntities, extraData);
}

// The service messages whose change the receivers need not be woken for.
bool UserMessagesModel::isNoPush(const QByteArray &mimeType)
{
    return mimeType == "com.zorbel.service.groupchat.namechanged"
        || mimeType == "com.zorbel.service.groupchat.avatarchanged"
        || mimeType == "com.zorbel.service.chat.messagesdeleted" || mimeType == "com.zorbel.service.chat.chatdeleted";
}

bool UserMessagesModel::isOnlyUrl(const QString &text)
{
    // The anchors make the address fill the whole text, so a leading word or a trailing space
    // fails. The scheme is required, the host needs at least two characters and a port has one to
    // five digits. Matching uses a lower-cased copy, which lets a scheme in capitals pass.
    static const QRegularExpression onlyUrl(QStringLiteral(
        "^(((?:http|https)://)((?:[^: \\t]+:)?[^ \\t@]+@)?[[:alnum:]]{1}[[:word:]\\-.]{0,}[[:alnum:]]{1,}"
        "(:[[:digit:]]{1,5})?(/[[:word:]\\-./&?=()#%+:\\{\\}]{0,}[[:word:]#/\\{\\}]{0,})?)$"));
    return onlyUrl.match(text.toLower()).hasMatch();
}

QString UserMessagesModel::getFirstUrl(const QString &text)
{
    // Without anchors the address may stand anywhere. The path has to end in a letter, digit,
    // underscore, slash, hash or brace, so the punctuation after it is left out: a path written as
    // /page). gives /page, and a single slash after the host is dropped.
    static const QRegularExpression firstUrl(
        QStringLiteral("((?:http|https)://)((?:[^: \\t]+:)?[^ \\t@]+@)?[[:alnum:]]{1}[[:word:]\\-.]{0,}[[:alnum:]]{1,}"
                       "(:[[:digit:]]{1,5})?(/[[:word:]\\-./&?=()#%+:\\{\\}]{0,}[[:word:]#/\\{\\}]{1,})?"));
    // The result comes from the lower-cased copy and is empty when the text has no address.
    return firstUrl.match(text.toLower()).captured(0);
}

// Nothing is stored: the message only tells the receiver's devices something.
void UserMessagesModel::sendSingleServiceMessage(const QByteArray &receiverHash, const QByteArray &data,
                                                 const QByteArray &mimeType)
{
    CoreApi::ApiV2::MessageUploadAttributes attributes;
    attributes.mimeType = mimeType;
    attributes.content = data;
    // There is no row to take an id from, so a number is reserved; it keeps this message apart
    // from stored ones that use their row id as the sender's number.
    attributes.senderMessageId = localMessagesStorage_->reserveNextMessageId();
    attributes.chatId = 0;
    attributes.isGroupChat = false;
    attributes.secretChat = true;

    CoreApi::ApiV2::MessageDestinationInfo destination;
    destination.senderHash = contactIdHashConverter_->getMyHash();
    destination.receivers = {receiverHash};

    ContactIdHashConverterInterface::ContactByHashQuery query;
    query.hash = receiverHash;
    const auto chatInfo = chatInfo_.get();
    // The local chat is filled in only when the receiver is a known contact and a chat with them
    // already exists. A signal of this sort does not create a chat, and without one it is still
    // sent.
    if (chatInfo && contactIdHashConverter_->getIdQuery(query)) {
        if (const qint64 chatId = chatInfo->getSingleChatIdIfExists(receiverHash))
            attributes.localChatId = chatId;
    }
    destination.noPush = isNoPush(mimeType);
    messageSendReceiverApi_->requestSendMessage(attributes, destination, false);
}
