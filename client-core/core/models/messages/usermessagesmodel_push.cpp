#include "core/models/messages/usermessagesmodel.h"

#include "core/models/messages/message_mime_type_names.h"
#include "core/storages/push_messages_storage_interface.h"

// Pushes that reached the device before their messages were downloaded: each becomes a placeholder
// of its message, shown at once and replaced under the same id when the message itself arrives.

namespace {

// The received record a push stands for, under the service's field names (received_message_fields.h
// says which is which): the send time goes in microseconds, the rest keep their defaults.
CoreApi::ApiV2::DownloadedMessage pushRecord(const PushMessage &push,
                                             const UserMessagesModel::Api::PushMessageDecrypted &decrypted)
{
    CoreApi::ApiV2::DownloadedMessage message;
    message.mimeType = decrypted.mimeType.isEmpty() ? kTextMessage : decrypted.mimeType;
    message.thumbnail = decrypted.thumbnail;
    // A flagged image push carries no usable data, only its thumbnail.
    if (!(decrypted.decryptionFlag && message.mimeType == kImageMessage))
        message.content = decrypted.content;
    message.messageAttributes = decrypted.messageAttributes;
    message.metaSenderMessageId = decrypted.pushValue;
    message.downloadId = push.timestamp.toMSecsSinceEpoch() * 1000;
    message.metaChatId = push.chatId;
    message.senderHash = decrypted.pushData;
    message.serverMessageIdOnServer = push.messageId;
    message.pushFlag1 = true;
    message.pushFlag2 = decrypted.decryptionFlag;
    return message;
}

} // namespace

void UserMessagesModel::processPushMessages()
{
    if (!pushMessagesStorage_)
        return;
    bool somethingStored = false;
    const QList<PushMessage> pushes = pushMessagesStorage_->getReceivedPushMessages();
    for (const PushMessage &push : pushes) {
        if (push.chatId == 0 || push.messageId == 0 || push.timestamp.isNull() || push.data.isEmpty())
            continue;
        const QByteArray::FromBase64Result payload
            = QByteArray::fromBase64Encoding(push.data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        Api::PushMessageDecrypted decrypted;
        if (!payload || !messageSendReceiverApi_->processPushMessage(*payload, decrypted))
            continue;
        bool stored = false;
        chatMessageReceived(pushRecord(push, decrypted), true, &stored);
        somethingStored = somethingStored || stored;
        // Pages are answered from the local store until the core is online again.
        if (somethingStored)
            messagesCacheMode_ = true;
    }
    // Used or not, a push is never read twice.
    pushMessagesStorage_->removeAll();
}
