/*
 * Turns a downloaded message into a stored row and a cached record, then settles what was waiting
 * for it. chatMessageReceived has the data decoded by processMessageData and the chat chosen and
 * the row written by storeReceived; then it sets the states, replaces a placeholder, signals, and
 * applies read pointers, held statuses and early edits, which wait in members shared with the
 * other handlers. completeContent works on a message that is already stored, once its file is
 * here, and brings that file into the chat's directory by a link or a move.
 */
#include "core/models/messages/usermessagesmodel.h"

#include "core/api/messages/files_joiner.h"
#include "core/api/messages/text_road_log.h"
#include "core/cryptocontainer/cryptocontainer.h"
#include "core/cryptocontainer/cryptocontainer_interface.h"
#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"
#include "core/models/messages/message_data_codec.h"
#include "core/models/messages/message_mime_type_names.h"
#include "core/models/messages/received_message_fields.h"
#include "core/network/frame_stream_reading.h"
#include "core/utils/text/stringutils.h"
#include "core/utils/text/text_entity_utils.h"

#include <QDataStream>

// One received message into the storage and the cache: duplicates and push placeholders, the
// chat it belongs to, its decoded data and verified preview, and the content a full record brings.

namespace {

// The first type is the one received; storeReceived keeps such a message under the second, with
// the chat's name as its text.
const QByteArray kGroupCreatedV4 = QByteArrayLiteral("com.zorbel.service.groupchat.created.v4");
const QByteArray kGroupCreated = QByteArrayLiteral("com.zorbel.service.groupchat.created");

// The creator and the chat's name at the front of a group's description.
QPair<QByteArray, QString> groupCreator(const QByteArray &payload)
{
    QDataStream stream(payload);
    stream.setVersion(QDataStream::Qt_5_4);
    QByteArray creator;
    qint64 idOnServer = 0;
    QString chatName;
    FrameStream::readBytes(stream, creator);
    // Read only to step over it: the fields have a fixed order and the name comes after the id.
    stream >> idOnServer;
    FrameStream::readString(stream, chatName);
    return qMakePair(creator, chatName);
}

} // namespace

// Looks the message up by sender hash and sender message id, the pair that identifies it here, and
// passes the result on, null when it is new. A caller that already has the result can use the
// overload below.
void UserMessagesModel::chatMessageReceived(const DownloadedMessage &message, bool announce, bool *stored)
{
    chatMessageReceived(message, getMessageBySenderMessageId(message.senderHash, received::senderMessageId(message)),
                        announce, stored);
}

void UserMessagesModel::chatMessageReceived(const DownloadedMessage &message, const MessagePtr &existing, bool announce,
                                            bool *stored)
{
    // Set first, so that the early returns for a blocked sender, a duplicate or a failed store all
    // report false. It turns true only when the row is written and the record is in the cache.
    if (stored)
        *stored = false;
    // A blocked person's single-chat message is never kept, whichever road brought it: a page of
    // history, a catch-up or a push drops it as the notification does.
    if (received::serverChatId(message) == 0 && contactIdHashConverter_->isContactBlocked(message.senderHash)) {
        qCDebug(lcUserMessagesModel).noquote()
            << logName() << "chatMessageReceived: from a blocked contact, not stored" << message.senderHash.toHex();
        return;
    }
    const qint64 senderMessageId = received::senderMessageId(message);
    // A known message is replaced only while it is a push placeholder. One without pushFlag1 is a
    // duplicate and is dropped, and one marked kRemovedHidden is dropped too, so a removed message
    // does not come back.
    const MessagePtr placeholder
        = existing && existing->pushFlag1 && existing->content.fileMimeType != kRemovedHidden ? existing : nullptr;
    if (existing && !placeholder)
        return;

    LocalMessagesStorageInterface::_MessageData data;
    ContentFileInfo content;
    // Decoded before storeReceived, which writes the row from this data and, for a group's
    // creation, replaces the text, the contact and the mime type.
    processMessageData(message, data, content);
    data.dateTime = received::sendTime(message);
    // storeReceived compares this id with the user's own to tell the direction, so it must be set
    // before that call.
    data.contactId = contactIdHashConverter_->getId(message.senderHash);
    data.storageFileId = quint64(received::storageFileId(message));
    data.storageFileName = quint64(received::storageFileName(message));
    data.encryptedFileSize = quint64(received::encryptedFileSize(message));
    data.storageDevId = quint64(message.storageDevId);
    data.storageAddr = message.storageAddr.toString();
    data.blocksCount = received::blocksCount(message);
    data.downloadUrl = message.downloadUrl;
    data.senderMessageId = senderMessageId;
    data.senderDevHash = quint64(message.senderDevHash);
    data.senderHash = message.senderHash;
    data.attributes = quint64(received::attributes(message));
    data.receiverHash = contactIdHashConverter_->getMyHash();
    data.serverChatId = received::serverChatId(message);
    data.serverMessageId = received::serverMessageId(message);
    data.pushType = received::pushType(message);
    data.pushFlag2 = message.pushFlag2;

    qint64 id = 0;
    // Nothing in the cache has been touched yet: after a failure a placeholder stays as it was.
    if (!storeReceived(message, placeholder, data, content, id))
        return;
    CoreApi::ApiV2::logTextStage("stored", senderMessageId);
    const auto chatInfo = chatInfo_.get();

    const MessagePtr record = makeMessage(id, data, content);
    // The placeholder's status goes first, so a message already read from its push stays read.
    // Otherwise a private chat gives Read, an incoming message Delivered, and one sent from
    // another device Uploaded.
    if (placeholder)
        record->deliveryStatus = placeholder->deliveryStatus;
    else if (chatInfo && chatInfo->isChatPrivate(data.chatId))
        record->deliveryStatus = CoreApi::MessageDeliveryStatus::Read;
    else if (data.type == CoreApi::MessageType::Incoming)
        record->deliveryStatus = CoreApi::MessageDeliveryStatus::Delivered;
    else
        record->deliveryStatus = CoreApi::MessageDeliveryStatus::Uploaded;
    record->contentState = CoreApi::haveContent(QString::fromUtf8(content.fileMimeType))
        ? CoreApi::MessageContentState::AvailableForDownload
        : CoreApi::MessageContentState::Absent;

    // The log keeps the instant alone: the zone's conversion of a local time is not needed here.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    localMessagesStorage_->updateDeliveryStatus(senderMessageId, data.senderHash, now, record->deliveryStatus);
    localMessagesStorage_->updateContentState(senderMessageId, data.senderHash, now, record->contentState);
    const QDateTime &edited = received::editedDateTime(message);
    // A zero instant counts as no edit. It needs its own test, because 1 January 1970 is a valid
    // QDateTime. The record is marked edited only if the storage took the change.
    if (edited.isValid() && edited.toMSecsSinceEpoch() != 0
        && localMessagesStorage_->updateEdited(senderMessageId, data.senderHash, edited, true)) {
        record->edited = true;
        record->editedDateTime = edited;
    }
    if (!message.previewData.isEmpty())
        processPreview(record, message.previewData);

    // The record has the placeholder's id, so the old entry must go first: after appendMessage, a
    // removal by that id would hit the new record.
    if (placeholder)
        removeMessage(placeholder->id);
    appendMessage(record);
    if (stored)
        *stored = true;

    // The message was known by this id already, so it is signalled as changed, not added, and
    // whatever announce says. If the placeholder had been read, one comes off the chat's unread
    // count.
    if (placeholder) {
        if (placeholder->deliveryStatus == CoreApi::MessageDeliveryStatus::Read && chatInfo)
            chatInfo->changeChatUnreadMessages(record->chatId, -1, 0);
        emit callbackMessageChanged(record->chatId, id);
    } else if (holdForCatchUp(record, announce)) {
        // Announced once its chat has caught up, after the messages before it.
    } else if (announce) {
        CoreApi::ApiV2::logTextStage("signalled", senderMessageId);
        emit callbackMessageAdded(record->chatId, id);
    }

    // A read pointer can arrive before the messages it covers. With the pointer at 120, a message
    // numbered 118 has it applied now, and one numbered 121 does not.
    if (chatInfo) {
        const qint64 chatIdOnServer = chatInfo->getChatIdOnServer(record->chatId);
        const auto &pointers
            = record->type != CoreApi::MessageType::Incoming ? outgoingReadPointers_ : incomingReadPointers_;
        const auto pointer = pointers.constFind(chatIdOnServer);
        if (pointer != pointers.constEnd() && pointer->lastReadMessageId >= record->serverMessageId)
            updateStatusesByReadPointerDataInternal(*pointer, nullptr);
    }
    const SenderKey key(data.senderHash, senderMessageId);
    // Must follow appendMessage: the handler looks the message up and would hold the status again
    // if it found none. take() has removed the entry before the handler runs.
    if (pendingStatuses_.contains(key))
        onMessageStatusesReceivedNotify({pendingStatuses_.take(key)});
    // Whichever road brought it: a live notification, a page of the history, the changes.
    replayEarlyEdits(data.senderHash, senderMessageId);
}

// Needs contactId and serverChatId set in data; fills in the type, the chat, the content's fields
// and the id. False means the message was dropped or the storage did not take it.
bool UserMessagesModel::storeReceived(const DownloadedMessage &message, const MessagePtr &placeholder,
                                      LocalMessagesStorageInterface::_MessageData &data, ContentFileInfo &content,
                                      qint64 &id)
{
    const auto chatInfo = chatInfo_.get();
    const qint64 serverChatId = data.serverChatId;
    bool created = false;
    // Set ahead of the return for plain texts, because the caller derives the content state from
    // it for every message stored.
    content.fileMimeType = message.mimeType;
    const bool outgoing = data.contactId == contactIdHashConverter_->getMyId();
    if (outgoing) {
        data.type = CoreApi::MessageType::SentFromOtherDevice;
        const QList<QByteArray> &receivers = received::receiverLogins(message);
        if (serverChatId != 0) {
            data.chatId = chatInfo ? chatInfo->getGroupChatId(serverChatId) : 0;
        } else if (receivers.size() == 1) {
            // The sender is this user, so a single chat can only be told by its receiver. With no
            // receiver, or several, the message is dropped.
            data.chatId = chatInfo ? chatInfo->getSingleChatId(receivers.first(), created) : 0;
        } else {
            qCWarning(lcUserMessagesModel).noquote()
                << logName()
                << "chatMessageReceived, single chat message, but receiverLogins.size()==" << receivers.size();
            return false;
        }
        const bool chatUnencrypted = chatInfo && chatInfo->isChatUnencrypted(data.chatId);
        // The two must agree both ways: an unencrypted message is dropped from an encrypted chat,
        // and an encrypted one from an unencrypted chat. Without chat info the chat counts as
        // encrypted.
        if (chatUnencrypted != received::unencrypted(message)) {
            qCDebug(lcUserMessagesModel).noquote()
                << logName() << "chatMessageReceived"
                << "message secret level not agreed with with chat secret level... Dropping message";
            return false;
        }
    } else {
        data.type = CoreApi::MessageType::Incoming;
        // A server chat id of 0 means a single chat, found here by the sender.
        if (chatInfo)
            data.chatId = serverChatId != 0 ? chatInfo->getGroupChatId(serverChatId)
                                            : chatInfo->getSingleChatId(message.senderHash, created);
        qCDebug(lcUserMessagesModel).noquote()
            << logName() << "chatMessageReceived chatId:" << data.chatId << "serverChatId:" << serverChatId
            << "serverMessageId:" << data.serverMessageId;
        // Comes after the direction is settled, as it changes contactId to the creator named in
        // the payload. message.mimeType stays as received, so the message still takes the road
        // with content below.
        if (message.mimeType == kGroupCreatedV4) {
            const QPair<QByteArray, QString> creator = groupCreator(received::data(message));
            data.text = creator.second;
            content.fileMimeType = kGroupCreated;
            data.contactId = contactIdHashConverter_->getId(creator.first);
        }
    }

    // A placeholder's id is used again, so whatever refers to the message by id stays right. For a
    // new message the id starts at 0 and comes back from the storage.
    const bool useGivenId = bool(placeholder);
    id = placeholder ? placeholder->id : 0;
    if (message.mimeType == kTextMessage)
        return localMessagesStorage_->addNewMessage(data, id, useGivenId);
    // A sender's name only ever names a file inside the chat's own directory.
    content.contentFileName = !received::fileName(message).isEmpty()
        ? received::fileName(message)
        : messagedata::plainFileName(QString::fromLatin1(received::fileReference(message)));
    content.contentFileSize = received::encryptedFileSize(message);
    content.thumbnail = message.thumbnail;
    content.thumbnailId = 0;
    qint64 thumbnailId = 0;
    if (!localMessagesStorage_->addNewMessageWithContent(data, content, id, thumbnailId, useGivenId))
        return false;
    // Kept for completeContent, which gives this thumbnail to the file when the id is not 0.
    content.thumbnailId = thumbnailId;
    return true;
}

void UserMessagesModel::processMessageData(const DownloadedMessage &message,
                                           LocalMessagesStorageInterface::_MessageData &data, ContentFileInfo &content)
{
    messagedata::Decoded decoded = messagedata::decode(received::data(message), message.files);
    // Decoding ended at the unknown tag, but the message is not lost: what was decoded is still
    // used below.
    if (decoded.stoppedAtUnknownTag)
        qCWarning(lcUserMessagesModel).noquote() << logName() << "processMessageData"
                                                 << "Unknown message service data type:" << decoded.unknownTag;
    data.text = decoded.text;
    data.replyMessageId = decoded.replyMessageId;
    data.replyMessageSenderHash = decoded.replySenderHash;
    content.displayName = decoded.displayName;
    content.resizes = decoded.resizes;
    if (decoded.hasEntities) {
        const auto resolve = [this](const QByteArray &hash) { return contactIdHashConverter_->getIdAndName(hash); };
        // The entities and the text go in by pointer and may both change as mentions are matched
        // to contacts, so the entities are copied into data only afterwards.
        const QList<qint64> mentioned
            = TextEntity::processMentionedContacts(&decoded.textEntities, &data.text, resolve);
        data.textEntities = decoded.textEntities;
        data.mentioned = mentioned.contains(contactIdHashConverter_->getMyId());
    } else if (message.mimeType == kTextMessage) {
        // Only a plain text that came without entities has them detected here; other types without
        // entities get none.
        data.textEntities = TextEntity::listToJson(TextEntityUtils::detectEntities(data.text, {}), TextEntity::Compact);
    }
}

void UserMessagesModel::fixUtf8String(QByteArray &bytes)
{
    messagedata::fixUtf8String(bytes);
}

// A resize index at or past the list's end does nothing; the last resize is also the content.
void UserMessagesModel::completeContent(const DownloadedMessage &message, const MessagePtr &stored)
{
    // Below 0 the file is the content itself. With three resizes, 0 and 1 complete just that
    // resize, 2 completes the resize and the content, and 3 returns with nothing changed.
    const int index = received::resizeIndex(message);
    QString linked;
    if (index >= 0) {
        if (index >= stored->content.resizes.size())
            return;
        ResizeInfoInternal &resize = stored->content.resizes[index];
        resize.path = received::fileName(message);
        resize.state = int(CoreApi::MessageResizeState::Present);
        localMessagesStorage_->updateResize(stored->id, qint8(index), CoreApi::MessageResizeState::Present,
                                            resize.path);
        if (index != stored->content.resizes.size() - 1) {
            emit callbackMessageResizeStateChanged(stored->chatId, stored->id, qint8(index));
            emit resizeDownloadingResult(stored->id, qint8(index), Done);
            return;
        }
        linked = linkResizeIntoChat(stored, resize.path);
    } else if (!received::fileName(message).isEmpty()) {
        linked = moveIntoChat(stored, received::fileName(message));
    }

    stored->content.contentFileSize = received::encryptedFileSize(message);
    // When no link could be made, the content is the file at the path where it was received.
    stored->content.contentFileName = linked.isEmpty() ? received::fileName(message) : linked;
    localMessagesStorage_->updateFileSize(stored->id, quint64(stored->content.contentFileSize));
    localMessagesStorage_->updateFileName(stored->id, stored->content.contentFileName);
    // These attributes are set by path, so they come after the link or move has settled the file's
    // final name.
    if (cryptoContainer_) {
        const QString &file = stored->content.contentFileName;
        cryptoContainer_->setExtAttributes(file, QStringLiteral("sourceID"),
                                           QString::number(contactIdHashConverter_->getId(message.senderHash)));
        cryptoContainer_->setExtAttributes(file, QStringLiteral("messageID"), QString::number(stored->id));
        if (stored->content.thumbnailId != 0)
            cryptoContainer_->setThumbnailForFileWithExistingThumbnailId(file, stored->content.thumbnailId);
    }
    // Comes after the name and size are stored, so that a message shown as available already leads
    // to its file.
    setContentState(stored, CoreApi::MessageContentState::Available);
    if (index >= 0) {
        emit callbackMessageResizeStateChanged(stored->chatId, stored->id, qint8(index));
        emit resizeDownloadingResult(stored->id, qint8(index), Done);
    }
}

// Empty when the link cannot be made, or the content's name would leave the chat's directory.
QString UserMessagesModel::linkResizeIntoChat(const MessagePtr &stored, const QString &resizePath)
{
    const QString name = messagedata::plainFileName(stored->content.contentFileName);
    if (!cryptoContainer_ || name.isEmpty())
        return QString();
    // The service writes what it receives under the chat's server id: the local chat's own
    // directory may not be there yet.
    const QString directory = chatDirectory(stored->chatId);
    if (!ensureDirectory(directory))
        return QString();
    QString path = directory + QLatin1Char('/') + name;
    // A file already in the chat is not replaced: names are tried one after another until a free
    // one is found.
    while (cryptoContainer_->fileExist(path))
        path = stringutils::nextSuitableNameForFile(path);
    // A hard link gives the same data a second name, so the resize keeps its own path while the
    // content gets one in the chat.
    return cryptoContainer_->makeHardLink(resizePath, path) ? path : QString();
}

// Returns the new path only after a successful move. In the other cases, such as no container, a
// file already in place, no usable name or a failed move, it returns joinedPath, where the file
// still is.
QString UserMessagesModel::moveIntoChat(const MessagePtr &stored, const QString &joinedPath)
{
    const QString directory = chatDirectory(stored->chatId);
    if (!cryptoContainer_ || CoreApi::CryptoContainer::parentPath(joinedPath) == directory)
        return joinedPath;
    // The service numbers a name that is taken where it joins, as by the file a killed join left
    // there: in the chat the file has the message's name, numbered only by the chat's own files.
    const QString own = messagedata::plainFileName(stored->content.contentFileName);
    // The message's own name wins: a.jpg, joined under a numbered name, becomes a.jpg again if the
    // chat has no such file. The joined file's name serves only when the message has none.
    const QString name
        = own.isEmpty() ? messagedata::plainFileName(joinedPath) : CoreApi::ApiV2::FilesJoiner::cleanFileName(own);
    if (name.isEmpty() || !ensureDirectory(directory)) {
        qCWarning(lcUserMessagesModel).noquote()
            << logName() << "the received file stays where it was joined, message" << stored->id;
        return joinedPath;
    }
    const QString path = freeFileName(directory + QLatin1Char('/') + name);
    if (!cryptoContainer_->moveFile(joinedPath, path)) {
        qCWarning(lcUserMessagesModel).noquote()
            << logName() << "the received file could not move into its chat, message" << stored->id;
        return joinedPath;
    }
    return path;
}
