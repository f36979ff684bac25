#include "core/models/messages/usermessagesmodel.h"

#include "core/models/chats/chat_info_interface.h"
#include "core/models/contacts/contact_id_hash_converter_interface.h"

// Delivery statuses from the send and receive service: the end of an upload, transfer errors,
// the receivers' status reports and a sent message's server id. Every change is written to the
// storage first and shown only once it is stored. Read is final.

namespace {

using Status = CoreApi::MessageDeliveryStatus;
using State = CoreApi::MessageContentState;

bool isDeliveryStatus(qint32 value)
{
    return value >= qint32(Status::Uploaded) && value <= qint32(Status::Error);
}

} // namespace

void UserMessagesModel::setDeliveryStatus(MessagePtr message, CoreApi::MessageDeliveryStatus status)
{
    if (!message || message->deliveryStatus == Status::Read)
        return;
    if (!localMessagesStorage_->updateDeliveryStatus(message->senderMessageId, message->senderHash,
                                                     QDateTime::currentDateTime(), status))
        return;
    message->deliveryStatus = status;
    announceDeliveryStatus(message);
}

void UserMessagesModel::announceDeliveryStatus(const MessagePtr &message)
{
    emit callbackMessageDeliveryStatusChanged(message->chatId, message->id);
    const auto last = lastMessageChats_.constFind(message->id);
    if (last != lastMessageChats_.constEnd())
        emit callbackChatLastMessageStatusChanged(last.value(), message->id);
}

// A message is sent in one transaction with its upload record, and the record goes only once
// the upload has ended; a message still sending without one lost its end to a kill (or was a
// forwarded image still waiting for its source's copies). Numbered by the server, it was posted;
// otherwise it is failed, for the user to send again, rather than uploading for ever.
void UserMessagesModel::settleSendsWithoutUpload()
{
    // Without the service's restored queues nothing is known of any upload: nothing is settled.
    QSet<qint64> queued;
    if (!messageSendReceiverApi_->getQueuedUploadIds(queued)) {
        qCWarning(lcUserMessagesModel).noquote()
            << logName() << "uploads not restored, sending messages left as they are";
        return;
    }
    QList<MessagePtr> sending;
    if (!localMessagesStorage_->getSendingMessages(sending) || sending.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const bool inTransaction = localMessagesStorage_->beginTransaction();
    for (const MessagePtr &message : qAsConst(sending)) {
        if (queued.contains(message->senderMessageId))
            continue;
        const bool posted = message->serverMessageId > 0;
        qCWarning(lcUserMessagesModel).noquote() << logName() << "sending message without an upload, id=" << message->id
                                                 << (posted ? "posted already" : "failed");
        Status status = Status::Error;
        if (posted) {
            const auto chatInfo = chatInfo_.get();
            status = chatInfo && chatInfo->isChatPrivate(message->chatId) ? Status::Read : Status::Uploaded;
        }
        localMessagesStorage_->updateDeliveryStatus(message->senderMessageId, message->senderHash, now, status);
        if (message->contentState == State::Uploading)
            localMessagesStorage_->updateContentState(message->senderMessageId, message->senderHash, now,
                                                      posted ? State::Available : State::AvailableForUpload);
    }
    if (inTransaction && !localMessagesStorage_->commitTransaction())
        localMessagesStorage_->rollbackTransaction();
}

void UserMessagesModel::onUploadingComplete(qulonglong senderMessageId, const QDateTime &created)
{
    const MessagePtr message
        = getMessageBySenderMessageId(contactIdHashConverter_->getMyHash(), qint64(senderMessageId));
    if (!message) {
        qCWarning(lcUserMessagesModel).noquote()
            << logName() << "onUploadingComplete for unknown senderMessageId=" << senderMessageId;
        return;
    }
    // An edit of it that was on its way is the message's text now.
    textsBeforeEdits_.remove(message->id);
    // Its answer was another message's: neither sent nor at that message's time.
    if (answeredAsAnother_.remove(message->id))
        return;
    const auto chatInfo = chatInfo_.get();
    setDeliveryStatus(message, chatInfo && chatInfo->isChatPrivate(message->chatId) ? Status::Read : Status::Uploaded);
    // The server's time orders the chat as every member sees it.
    const QDateTime time
        = created.isValid() ? created : QDateTime::currentDateTime().addMSecs(-messageSendReceiverApi_->getTimeDelta());
    if (!message->edited && localMessagesStorage_->updateDateTime(message->id, time))
        message->dateTime = time;
    setContentState(message, State::Available);
}

void UserMessagesModel::onErrorOccurred(Api::OperationType opcode, qulonglong senderMessageId, Api::Result errcode,
                                        const QByteArray &senderHash)
{
    qCDebug(lcUserMessagesModel).noquote()
        << logName() << "onErrorOccurred" << senderMessageId << "error:" << int(errcode);
    if (opcode == Api::OperationType::Upload) {
        const MessagePtr message
            = getMessageBySenderMessageId(contactIdHashConverter_->getMyHash(), qint64(senderMessageId));
        if (!message) {
            qCWarning(lcUserMessagesModel).noquote()
                << logName() << "onErrorOccurred for unknown senderMessageId=" << senderMessageId;
            return;
        }
        // A private chat has no receiving device: the message is the user's own note, and done.
        const auto chatInfo = chatInfo_.get();
        if (errcode == Api::EmptyOwnCertificatesInPrivateChat && chatInfo && chatInfo->isChatPrivate(message->chatId)) {
            textsBeforeEdits_.remove(message->id);
            setDeliveryStatus(message, Status::Read);
            setContentState(message, State::Available);
        } else {
            // An edit the server refused leaves the members with the text before it: so does
            // this device, and the failure shows on the message.
            putBackTextBeforeEdit(message);
            setDeliveryStatus(message, Status::Error);
            setContentState(message, State::AvailableForUpload);
        }
        return;
    }
    if (opcode != Api::OperationType::Download)
        return;
    if (const MessagePtr message = getMessageBySenderMessageId(senderHash, qint64(senderMessageId))) {
        setContentState(message, errcode == Api::Stopped ? State::AvailableForDownload : State::DownloadError);
        return;
    }
    const SenderKey key(senderHash, qint64(senderMessageId));
    if (pendingVoiceMessages_.contains(key)) {
        chatMessageReceived(pendingVoiceMessages_.take(key), true, nullptr);
        return;
    }
    qCWarning(lcUserMessagesModel).noquote()
        << logName() << "onErrorOccurred for unknown senderMessageId=" << senderMessageId;
}

// Statuses come from the receivers' devices: values outside the delivery statuses would be
// written into the log as other kinds of change, and are dropped.
void UserMessagesModel::onMessageStatusesReceivedNotify(const QList<_MessageStatusV2> &statuses)
{
    localMessagesStorage_->beginTransaction();
    for (const _MessageStatusV2 &status : statuses) {
        if (!isDeliveryStatus(status.status)) {
            qCWarning(lcUserMessagesModel).noquote() << logName() << "onMessageStatusesReceivedNotify"
                                                     << "unknown status" << status.status;
            continue;
        }
        const MessagePtr message = getMessageBySenderMessageId(status.senderHash, status.senderMessageId);
        if (!message) {
            holdPendingStatus(status);
            continue;
        }
        applyReportedStatus(message, Status(status.status));
    }
    localMessagesStorage_->commitTransaction();
}

// Incoming messages take only their read report; delivered does not go back to uploaded.
void UserMessagesModel::applyReportedStatus(const MessagePtr &message, CoreApi::MessageDeliveryStatus reported)
{
    const Status current = message->deliveryStatus;
    const bool outgoing = message->type != CoreApi::MessageType::Incoming;
    if (reported == current || current == Status::Read || !(outgoing || reported == Status::Read)
        || (reported == Status::Uploaded && current == Status::Delivered))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    if (!localMessagesStorage_->updateDeliveryStatus(message->senderMessageId, message->senderHash, now, reported))
        return;
    if (reported == Status::Delivered && current == Status::Uploading) {
        // Delivered before the upload was told complete: it is on the server, and the chat's newest.
        message->deliveryStatus = Status::Uploaded;
        const auto last = chatLastMessages_.constFind(message->chatId);
        if (last == chatLastMessages_.constEnd() || last->second < now) {
            chatLastMessages_.insert(message->chatId, qMakePair(message->id, now));
            lastMessageChats_.insert(message->id, message->chatId);
            emit callbackLastMessageChanged(message->chatId, message->id);
        }
    }
    message->deliveryStatus = reported;
    announceDeliveryStatus(message);
}

// The message has not arrived: its status waits for it, and is in the storage already, so the
// message shows it once stored. The earliest waiting status makes room for a new one.
void UserMessagesModel::holdPendingStatus(const _MessageStatusV2 &status)
{
    const SenderKey key(status.senderHash, status.senderMessageId);
    if (pendingStatuses_.size() >= maxPendingStatuses_) {
        auto earliest = pendingStatuses_.begin();
        for (auto it = std::next(pendingStatuses_.begin()); it != pendingStatuses_.end(); ++it) {
            if (!earliest->lastStatusChange.isValid() || it->lastStatusChange < earliest->lastStatusChange)
                earliest = it;
        }
        pendingStatuses_.erase(earliest);
    }
    pendingStatuses_.insert(key, status);
    localMessagesStorage_->updateDeliveryStatus(status.senderMessageId, status.senderHash, status.lastStatusChange,
                                                Status(status.status));
}

bool UserMessagesModel::answeredAsAnotherMessage(const _Message &message, qint64 serverMessageId)
{
    // An edit's answer names the message's own number again. Ids grow in the order messages are
    // stored, and the service numbers its messages in the order it takes them: one that reached
    // this device before the message was written was taken before this message's post.
    if (message.type == CoreApi::MessageType::Incoming || serverMessageId <= 0 || message.serverMessageId > 0)
        return false;
    return localMessagesStorage_->incomingStoredBeforeAboveServerId(message.chatId, message.id, serverMessageId);
}

void UserMessagesModel::onServerMessageIdRecieved(qlonglong messageId, qlonglong serverMessageId)
{
    qCDebug(lcUserMessagesModel).noquote() << logName() << "onServerMessageIdRecieved"
                                           << "messageId:" << messageId << "serverMessageId:" << serverMessageId;
    if (const MessagePtr sent = getMessageById(messageId); sent && answeredAsAnotherMessage(*sent, serverMessageId)) {
        // Taken, the other message's number would show this one delivered and read by that
        // message's receipts, and at its time, while nobody has it: it failed instead.
        qCWarning(lcUserMessagesModel).noquote()
            << logName() << "onServerMessageIdRecieved"
            << "answered with an earlier message's server id, id:" << messageId << "server id:" << serverMessageId;
        answeredAsAnother_.insert(messageId);
        setDeliveryStatus(sent, Status::Error);
        setContentState(sent, State::AvailableForUpload);
        return;
    }
    localMessagesStorage_->addServerMessageId(messageId, serverMessageId);
    const MessagePtr message = getMessageById(messageId);
    if (!message)
        return;
    message->serverMessageId = serverMessageId;
    const auto chatInfo = chatInfo_.get();
    if (!chatInfo)
        return;
    const qint64 chatIdOnServer = chatInfo->getChatIdOnServer(message->chatId);
    // A read pointer that came first covers the new number already.
    const auto pointer = outgoingReadPointers_.constFind(chatIdOnServer);
    if (pointer != outgoingReadPointers_.constEnd() && pointer->lastReadMessageId >= serverMessageId)
        updateStatusesByReadPointerDataInternal(*pointer, nullptr);
    // The user has read the chat up to what the user wrote.
    if (chatInfo->setChatLastReadMessage(message->chatId, serverMessageId))
        messageSendReceiverApi_->updateChatLastReadPtr(quint64(chatIdOnServer), serverMessageId);
}
