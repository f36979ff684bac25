#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_mime_type_names.h"
#include "core/models/messages/received_message_fields.h"
#include "core/utils/text/text_entity_utils.h"

#include <QDataStream>
#include <QDateTime>
#include <QMetaObject>

// A message's text changed: by the user, stored and then sent to the chat's members as an edit of
// that message, or by its sender, whose edit replaces the stored text. The searches over stored
// texts and types sit here too.

namespace {

constexpr quint64 kForwardedAttribute = 1;

// Edits kept for messages not stored yet; the oldest makes room.
constexpr int kMaxEarlyEdits = 100;
// ...and one kept this long is dropped: its message is not coming.
constexpr qint64 kEarlyEditKeptMs = 7LL * 24 * 60 * 60 * 1000;
// The form of a kept edit: what applying an edit reads of it.
constexpr qint32 kEarlyEditForm = 1;

QByteArray earlyEditBytes(const CoreApi::ApiV2::DownloadedMessage &edit)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << kEarlyEditForm << edit.senderHash << edit.metaSenderMessageId << edit.mimeType << edit.content
           << edit.files << edit.messageTime << edit.previewData;
    return bytes;
}

std::shared_ptr<CoreApi::ApiV2::DownloadedMessage> earlyEditOf(const QByteArray &bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    qint32 form = 0;
    stream >> form;
    if (form != kEarlyEditForm)
        return nullptr;
    auto edit = std::make_shared<CoreApi::ApiV2::DownloadedMessage>();
    stream >> edit->senderHash >> edit->metaSenderMessageId >> edit->mimeType >> edit->content >> edit->files
        >> edit->messageTime >> edit->previewData;
    return stream.status() == QDataStream::Ok ? edit : nullptr;
}

enum EditResult : int {
    Edited = 0,
    NoSuchMessage = 1,
    NotEdited = 3,
};

} // namespace

// Only the user's own messages are edited: the members would take an edit of another's message
// for one of the user's.
int UserMessagesModel::editMessage(qint64 messageId, const QString &text, const QByteArray &textEntities)
{
    MessagePtr message = getMessageById(messageId);
    if (!message)
        return NoSuchMessage;
    if ((message->attributes & kForwardedAttribute) != 0 || message->senderHash != contactIdHashConverter_->getMyHash()
        || message->content.fileMimeType == kRemovedHidden)
        return NotEdited;
    return editMessageInternal(message, text, textEntities, message->content.fileMimeType) ? Edited : NotEdited;
}

bool UserMessagesModel::editMessageInternal(MessagePtr &message, const QString &text, const QByteArray &textEntities,
                                            const QByteArray &type)
{
    const QDateTime editedTime = QDateTime::currentDateTime().addMSecs(-messageSendReceiverApi_->getTimeDelta());
    const QByteArray entities = !textEntities.isEmpty()
        ? textEntities
        : TextEntity::listToJson(TextEntityUtils::detectEntities(text, {}), TextEntity::Compact);
    const QByteArray sentType = type.isEmpty() ? kTextMessage : type;
    // The removal is kept here only so that the message is never received again.
    const QByteArray storedType = sentType == kRemovedMessage ? kRemovedHidden : sentType;
    const TextBeforeEdit before {message->text, message->textEntities, message->edited, message->editedDateTime,
                                 message->content.fileMimeType};
    if (!storeEdit(message, text, entities, editedTime, storedType)) {
        qCWarning(lcUserMessagesModel).noquote() << logName() << "editMessageInternal"
                                                 << "unable to store the edit of message" << message->id;
        return false;
    }
    message->text = text;
    message->textEntities = entities;
    message->edited = true;
    message->content.fileMimeType = storedType;
    message->editedDateTime = editedTime;

    const qint64 chatId = message->chatId;
    if (const auto chatInfo = chatInfo_.get()) {
        CoreApi::ApiV2::MessageUploadAttributes attributes;
        CoreApi::ApiV2::MessageDestinationInfo destination;
        attributes.mimeType = sentType;
        attributes.senderDisplayName = chatInfo->getSenderDisplayName(chatId).toUtf8();
        attributes.content = makeMessageData(text, message->replyMessageSenderHash, message->replyMessageId, entities,
                                             QByteArray(), nullptr);
        attributes.messageAttributes = 0;
        attributes.chatId = chatInfo->getChatIdOnServer(chatId);
        attributes.isGroupChat = !chatInfo->isChatSingle(chatId) && !chatInfo->isChatPrivate(chatId);
        attributes.senderMessageId = message->senderMessageId;
        attributes.localChatId = chatId;
        attributes.secretChat = !chatInfo->isChatUnencrypted(chatId);
        // The message on the server that this upload replaces.
        attributes.editMessageId = message->serverMessageId;
        destination.senderHash = contactIdHashConverter_->getMyHash();
        destination.receivers = chatInfo->getMembersHashes(chatId);
        destination.noPush = true;
        // A removal is not put back: the user took the message out of the chat either way.
        if (sentType != kRemovedMessage && !textsBeforeEdits_.contains(message->id))
            textsBeforeEdits_.insert(message->id, before);
        messageSendReceiverApi_->requestSendMessage(attributes, destination, false);
    }

    if (sentType != kRemovedMessage) {
        emit callbackMessageEdited(chatId, message->id);
        if (lastMessageChats_.value(message->id, 0) == chatId)
            emit callbackLastMessageChanged(chatId, message->id);
        informReplyMessages(chatId, message->id);
    }
    return true;
}

void UserMessagesModel::onChatMessageEdited(const std::shared_ptr<DownloadedMessage> &downloadedMsg)
{
    if (!downloadedMsg)
        return;
    const DownloadedMessage &edit = *downloadedMsg;
    const qint64 senderMessageId = received::senderMessageId(edit);
    // Found by the sender's own pair: nobody but the sender can edit a message.
    const MessagePtr message = getMessageBySenderMessageId(edit.senderHash, senderMessageId);
    if (!message) {
        qCWarning(lcUserMessagesModel).noquote()
            << logName()
            << "Received chat message edit event, message not found, kept for it, senderMessageId=" << senderMessageId;
        keepEarlyEdit(downloadedMsg);
        return;
    }
    if (message->content.fileMimeType == kRemovedHidden)
        return;

    LocalMessagesStorageInterface::_MessageData data;
    ContentFileInfo content;
    processMessageData(edit, data, content);
    const QDateTime &editedTime = received::editedDateTime(edit);
    // What the message was before, to tell the sender's own preview edit from one the user made.
    const std::shared_ptr<CoreApi::MessagePreviewInfo> previousPreview = message->preview;
    const bool wasEdited = message->edited;
    const bool sameText = message->text == data.text && message->textEntities == data.textEntities;
    if (!storeEdit(message, data.text, data.textEntities, editedTime, edit.mimeType)) {
        qCWarning(lcUserMessagesModel).noquote() << logName() << "onChatMessageEdited"
                                                 << "unable to store the edit of message" << message->id;
        return;
    }
    message->text = data.text;
    message->textEntities = data.textEntities;
    message->edited = true;
    message->editedDateTime = editedTime;
    message->content.fileMimeType = edit.mimeType;

    // The sender's side adds a link preview to a sent message as an edit: not one the user made. The
    // message itself may have carried the preview already when it came after the post was made;
    // the edit that repeats it changes nothing either.
    if (!edit.previewData.isEmpty() && processPreview(message, edit.previewData)
        && (!previousPreview || (!wasEdited && sameText && *previousPreview == *message->preview))) {
        message->edited = false;
        localMessagesStorage_->updateEdited(message->senderMessageId, message->senderHash, editedTime, false);
    }

    const qint64 chatId = message->chatId;
    if (edit.mimeType != kRemovedMessage && message->edited)
        emit callbackMessageEdited(chatId, message->id);
    else
        emit callbackMessageChanged(chatId, message->id);
    if (lastMessageChats_.value(message->id, 0) == chatId)
        emit callbackLastMessageChanged(chatId, message->id);
    informReplyMessages(chatId, message->id);
}

// The receive road decrypts a message and the edit close behind it side by side, and a message
// may wait for the rest of its pack: the edit can come first (the sender's link preview, made as
// the post is answered, mostly does), or come with the changes while its message comes later with
// a page of the chat's history. It is stored, so that a restart keeps it, and applied once the
// message is stored, by whichever road it comes.
void UserMessagesModel::keepEarlyEdit(const std::shared_ptr<DownloadedMessage> &edit)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    localMessagesStorage_->dropEarlyEditsKeptBefore(now - kEarlyEditKeptMs);
    if (!localMessagesStorage_->keepEarlyEdit(edit->senderHash, received::senderMessageId(*edit), earlyEditBytes(*edit),
                                              now, kMaxEarlyEdits))
        qCWarning(lcUserMessagesModel).noquote() << logName() << "keepEarlyEdit"
                                                 << "unable to keep the edit of" << received::senderMessageId(*edit);
}

void UserMessagesModel::replayEarlyEdits(const QByteArray &senderHash, qint64 senderMessageId)
{
    const QByteArray kept = localMessagesStorage_->takeEarlyEdit(senderHash, senderMessageId);
    if (kept.isEmpty())
        return;
    const std::shared_ptr<DownloadedMessage> edit = earlyEditOf(kept);
    if (!edit || edit->senderHash != senderHash || received::senderMessageId(*edit) != senderMessageId) {
        qCWarning(lcUserMessagesModel).noquote() << logName() << "replayEarlyEdits"
                                                 << "a kept edit does not read, dropped:" << senderMessageId;
        return;
    }
    // After the transaction the message was stored in, which its pack may still hold open.
    zorbel::invokeMethod(
        this, [this, edit] { onChatMessageEdited(edit); }, Qt::QueuedConnection);
}

// A reply names the quoted message by its sender's pair; for the user's own messages the sender
// message id is the local id.
void UserMessagesModel::informReplyMessages(qint64 chatId, qint64 messageId)
{
    const MessagePtr quoted = getMessageById(messageId);
    QList<qint64> ids;
    if (!quoted || !localMessagesStorage_->getReplyIds(quoted->senderMessageId, ids))
        return;
    for (const qint64 id : qAsConst(ids)) {
        const MessagePtr reply = getMessageById(id);
        if (reply && reply->replyMessageSenderHash == quoted->senderHash)
            emit callbackMessageReplyContentChanged(chatId, id);
    }
}

bool UserMessagesModel::storeEdit(const MessagePtr &message, const QString &text, const QByteArray &textEntities,
                                  const QDateTime &editedTime, const QByteArray &storedType)
{
    if (!localMessagesStorage_->beginTransaction())
        return false;
    if (localMessagesStorage_->updateText(message->id, text, textEntities, message->mentioned)
        && localMessagesStorage_->updateEdited(message->senderMessageId, message->senderHash, editedTime, true)
        && localMessagesStorage_->updateMime(message->id, storedType) && localMessagesStorage_->commitTransaction())
        return true;
    localMessagesStorage_->rollbackTransaction();
    return false;
}

bool UserMessagesModel::putBackTextBeforeEdit(const MessagePtr &message)
{
    const auto kept = textsBeforeEdits_.constFind(message->id);
    if (kept == textsBeforeEdits_.constEnd())
        return false;
    const TextBeforeEdit before = kept.value();
    textsBeforeEdits_.erase(kept);
    // A text sent here may carry no type in memory, which the edit stored as a text's.
    const QByteArray mimeType = before.mimeType.isEmpty() ? message->content.fileMimeType : before.mimeType;
    // The failure comes while the upload queue's writes may hold the container's transaction open:
    // the writes then go with them.
    const bool ownTransaction = localMessagesStorage_->beginTransaction();
    bool stored = localMessagesStorage_->updateText(message->id, before.text, before.textEntities, message->mentioned)
        && localMessagesStorage_->updateEdited(message->senderMessageId, message->senderHash, before.editedDateTime,
                                               before.edited)
        && localMessagesStorage_->updateMime(message->id, mimeType);
    if (ownTransaction)
        stored = stored && localMessagesStorage_->commitTransaction();
    if (!stored) {
        if (ownTransaction)
            localMessagesStorage_->rollbackTransaction();
        qCWarning(lcUserMessagesModel).noquote()
            << logName() << "putBackTextBeforeEdit"
            << "unable to store the text before the edit of message" << message->id;
        return false;
    }
    message->text = before.text;
    message->textEntities = before.textEntities;
    message->edited = before.edited;
    message->editedDateTime = before.editedDateTime;
    message->content.fileMimeType = mimeType;
    const qint64 chatId = message->chatId;
    emit callbackMessageChanged(chatId, message->id);
    if (lastMessageChats_.value(message->id, 0) == chatId)
        emit callbackLastMessageChanged(chatId, message->id);
    informReplyMessages(chatId, message->id);
    return true;
}

bool UserMessagesModel::searchChatMessages(qint64 chatId, const QString &text, qint64 fromMessageId, qint64 limit,
                                           QList<qint64> &messagesIds)
{
    return localMessagesStorage_->searchChatMessages(chatId, text, fromMessageId, limit, messagesIds);
}

bool UserMessagesModel::getChatMessagesWithMimeType(qint64 chatId, const QByteArray &mimeType, qint64 fromMessageId,
                                                    qint64 limit, QList<qint64> &messagesIds)
{
    return localMessagesStorage_->getChatMessagesWithMimeType(chatId, mimeType, fromMessageId, limit, messagesIds);
}
